#include "engine/run.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "assumptions/varying/select_ultimate.h"
#include "base/format.h"
#include "base/io.h"
#include "engine/buffer.h"
#include "yamlx/limits.h"

namespace quorvelin::engine {

base::Error CheckRunSizes(int64_t workers, int64_t batch) {
  if (workers > yamlx::MaxWorkers) {
    return yamlx::OverLimit("workers", workers, yamlx::MaxWorkers,
                            "use fewer workers (-workers, or workers in the run file); 0 uses every CPU");
  }
  if (batch > yamlx::MaxBatch) {
    return yamlx::OverLimit("batch", batch, yamlx::MaxBatch,
                            base::Sprintf("use a smaller batch (-batch); the default is %d", DefaultBatchSize));
  }
  return {};
}

std::string fmtCount(int64_t n) {
  const std::string digits = std::to_string(n);
  const size_t start = (n < 0) ? 1 : 0;
  std::string out = digits.substr(0, start);
  const size_t len = digits.size() - start;
  for (size_t i = 0; i < len; ++i) {
    if (i > 0 && (len - i) % 3 == 0) out += ',';
    out += digits[start + i];
  }
  return out;
}

std::string fmtBytes(int64_t b) {
  const double x = static_cast<double>(b);
  if (b >= (int64_t{1} << 30)) return base::Sprintf("%.1f GB", x / static_cast<double>(int64_t{1} << 30));
  if (b < (int64_t{1} << 20)) return base::Sprintf("%.0f KB", x / 1024.0);
  return base::Sprintf("%.0f MB", x / static_cast<double>(int64_t{1} << 20));
}

std::string TooManyGroupsError::Message() const {
  const std::string field = Field.empty() ? "the grouping field" : Field;
  return base::Sprintf(
      "%s groups (%s has %s values: is the policy number mapped to %s?): with the batches in flight, more than the %s "
      "group aggregates of about %s each that the memory limit (%s) holds",
      fmtCount(Groups), field, fmtCount(Groups), field, fmtCount(Limit), fmtBytes(Each),
      fmtBytes(yamlx::MaxInFlightBytes));
}

// ---- memory measure ----

namespace {

bool measuredEach(const base::TypeDesc& e) {
  switch (e.kind) {
    case base::FieldKind::Pointer:
    case base::FieldKind::Map:
    case base::FieldKind::Vector:
    case base::FieldKind::String:
    case base::FieldKind::Record: return true;
    default: return e.capacity != nullptr;  // a list of its own
  }
}

void addMapEntry(void* ctx, std::string_view key, const void* value);
struct mapWalk {
  const base::TypeDesc* value;
  int64_t sum;
};

}  // namespace

int64_t sizeOfValue(const base::TypeDesc& t, const void* p) {
  const auto self = static_cast<int64_t>(t.self);
  switch (t.kind) {
    case base::FieldKind::Pointer: {
      const void* q = t.get(p);
      return q == nullptr ? 0 : self + sizeOfValue(*t.elem, q);
    }
    case base::FieldKind::Optional: {
      const void* q = t.get(p);
      if (q == nullptr) return self;
      return self - static_cast<int64_t>(t.elem->self) + sizeOfValue(*t.elem, q);
    }
    case base::FieldKind::String: return self + static_cast<int64_t>(static_cast<const std::string*>(p)->size());
    case base::FieldKind::Vector: {
      int64_t sum = self;
      if (measuredEach(*t.elem) && t.citem != nullptr) {
        const size_t n = t.size(p);
        for (size_t i = 0; i < n; ++i) sum += sizeOfValue(*t.elem, t.citem(p, i));
        return sum;
      }
      const auto cap = static_cast<int64_t>(t.capacity(p));
      return sum + (t.bits ? (cap + 7) / 8 : cap * static_cast<int64_t>(t.elemSize));
    }
    case base::FieldKind::Array: {
      int64_t sum = 0;
      for (size_t i = 0; i < t.length; ++i) sum += sizeOfValue(*t.elem, t.citem(p, i));
      return sum;
    }
    case base::FieldKind::Map: {
      if (t.forEach == nullptr) return self;
      mapWalk w{t.elem, self};
      t.forEach(p, &w, addMapEntry);
      return w.sum;
    }
    case base::FieldKind::Record: {
      int64_t sum = 0;
      for (const base::FieldInfo& f : t.fields().fields) sum += sizeOfValue(*f.type, f.at(p));
      return sum;
    }
    default:
      if (t.capacity != nullptr) return self + static_cast<int64_t>(t.capacity(p) * t.elemSize);
      return self;
  }
}

namespace {
void addMapEntry(void* ctx, std::string_view key, const void* value) {
  auto* w = static_cast<mapWalk*>(ctx);
  w->sum += static_cast<int64_t>(sizeof(std::string) + key.size()) + sizeOfValue(*w->value, value);
}
}  // namespace

int64_t ModelPointBytes(const ModelPoint& mp) { return sizeOf(mp); }

namespace {

// A group aggregate's bytes: the record and its monthly columns.
int64_t sizeOfAggregate(const Aggregate& g) {
  const auto months = static_cast<int64_t>(g.Len());
  int64_t cols = static_cast<int64_t>(aggregateCols().size());
  if (g.AV) cols += static_cast<int64_t>(avAggCols().size());
  return static_cast<int64_t>(sizeof(Aggregate)) + cols * months * static_cast<int64_t>(sizeof(double));
}

}  // namespace

int64_t Engine::AggregateBytes() const {
  // A fresh group: sub-records and treaties appear only with the policies
  // that carry them.
  return sizeOfAggregate(Aggregate::New(n_));
}

int64_t Engine::MaxGroups() const {
  int64_t each = AggregateBytes();
  if (each <= 0) each = 1;
  return yamlx::MaxInFlightBytes / each;
}

std::pair<int64_t, int64_t> Engine::InFlightDetail(int64_t workers, int64_t size, const RunOptions& opts) const {
  if (!opts.Detail) return {0, 0};
  int64_t r = 2 * workers * size;
  if (opts.Records > 0 && opts.Records < r) r = opts.Records;
  if (opts.DetailMax > 0 && opts.DetailMax < r) r = opts.DetailMax;
  int64_t each = 0;
  if (opts.DetailValues) {
    each = static_cast<int64_t>(sizeof(RecordValues));
  } else {
    std::unique_ptr<CashFlows> cf = NewCashFlows();
    each = sizeOf(*cf);
  }
  return {r * each, each};
}

base::Error Engine::CheckInFlight(int64_t workers, int64_t size, const RunOptions& opts) const {
  const auto [need, each] = InFlightDetail(workers, size, opts);
  if (need <= yamlx::MaxInFlightBytes) return {};
  if (opts.DetailValues) {
    return base::Errorf(
        "the values kept per record with batch %d × %d workers × 2 need about %s (%s a policy), over the limit of %s: "
        "use a smaller batch or fewer workers",
        size, workers, fmtBytes(need), fmtBytes(each), fmtBytes(yamlx::MaxInFlightBytes));
  }
  return base::Errorf(
      "monthly detail with batch %d × %d workers × 2 needs about %s (%s a policy over %d months), over the limit of "
      "%s: use a smaller batch (-batch 100), fewer workers, or list fewer detail policies",
      size, workers, fmtBytes(need), fmtBytes(each), n_, fmtBytes(yamlx::MaxInFlightBytes));
}

base::Error checkGroups(const RunResult& results, std::span<const std::string> keys, int64_t maxGroups,
                        int64_t inFlight, const RunOptions& opts) {
  int64_t g = static_cast<int64_t>(results.Groups.size()) - (results.Groups.contains(TotalKey) ? 1 : 0);
  for (const std::string& k : keys) {
    if (!results.Groups.contains(k)) ++g;
  }
  if (maxGroups >= g + std::min(g, inFlight)) return {};
  const auto total = results.Groups.find(TotalKey);
  const int64_t each = total == results.Groups.end() ? 0 : sizeOfAggregate(total->second);
  return base::MakeError<TooManyGroupsError>(g, maxGroups, opts.GroupByName, each);
}

}  // namespace quorvelin::engine

// ---- the run ----

namespace quorvelin::engine {

namespace {

// A table key and how many in-force records have it.
struct keyCount {
  assumptions::TableKey key;
  int64_t n = 0;
};

// Adds one record's count under its key; keys are few, so a short list.
void countKey(std::vector<keyCount>& counts, const ModelPoint& mp) {
  const int64_t n = mp.Records < 1 ? 1 : mp.Records;
  for (keyCount& c : counts) {
    if (c.key.Sex == mp.Sex && c.key.Smoker == mp.Smoker && c.key.UWClass == mp.UWClass) {
      c.n += n;
      return;
    }
  }
  counts.push_back({mp.TableKey(), n});
}

struct batch {
  int64_t seq = 0;
  std::vector<ModelPoint> mps;
  std::vector<Summary> sums;
  std::vector<Result> details;
  std::vector<RecordValues> values;
  std::unordered_map<std::string, Aggregate> groups;
  base::Error err;
  base::Error recordErr;
  // The records by table key from the one that met a table gap on.
  std::vector<keyCount> gapKeys;
  // Every record of the batch by table key. A gap counts every later
  // batch whole, whether it was projected before the gap mark fell or not,
  // so the count is the same for any number of workers.
  std::vector<keyCount> allKeys;
};

// A queue between tasks. Its length is bounded by the run's slots, so
// putting never waits.
template <class T>
class taskQueue {
 public:
  void put(T v) {
    {
      std::lock_guard lock(mu_);
      items_.push_back(std::move(v));
    }
    cv_.notify_one();
  }
  // The next item; none once the queue is closed and empty.
  std::optional<T> take() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return !items_.empty() || closed_; });
    if (items_.empty()) return std::nullopt;
    T v = std::move(items_.front());
    items_.pop_front();
    return v;
  }
  void close() {
    {
      std::lock_guard lock(mu_);
      closed_ = true;
    }
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<T> items_;
  bool closed_ = false;
};

// Tokens of batches read and not yet handled; at most `cap`.
class slotTokens {
 public:
  explicit slotTokens(int64_t cap) : cap_(cap) {}
  // False when stopped before a token was free.
  bool put(std::stop_token stop) {
    std::unique_lock lock(mu_);
    if (!cv_.wait(lock, stop, [&] { return used_ < cap_; })) return false;
    ++used_;
    return true;
  }
  void take() {
    {
      std::lock_guard lock(mu_);
      --used_;
    }
    cv_.notify_one();
  }
  int64_t used() {
    std::lock_guard lock(mu_);
    return used_;
  }

 private:
  std::mutex mu_;
  std::condition_variable_any cv_;
  int64_t cap_;
  int64_t used_ = 0;
};

// "internal error: <what>", a line break and the stack: where an
// InternalError was thrown, else where the failure was caught.
base::Error internalError(std::string_view prefix) {
  std::string what = "unknown exception";
  base::StackTrace stack;
  try {
    throw;
  } catch (const base::InternalError& e) {
    what = e.what();
    stack = e.Stack();
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  if (stack.Empty()) stack = base::StackTrace::Capture(1);
  return base::Errorf("%sinternal error: %s\n%s", prefix, what, stack.String());
}

struct runShared {
  const Engine& e;
  const RunOptions& opts;
  const std::function<std::string(const ModelPoint&)>& groupOf;
  std::atomic<int64_t> gapAt{std::numeric_limits<int64_t>::max()};
};

RecordValues valuesOf(const std::string& id, const Summary& s, const CashFlows& cf) {
  RecordValues v{.ModelPointID = id, .Summary = s};
  if (cf.NPR) {
    const projection::NPRFlows& npr = *cf.NPR;
    v.NPR = true;
    v.OpeningCredit = npr.OpeningCredit;
    v.DETDeathsPE = npr.DETDeathsPE;
    v.DETDeathsCSO = npr.DETDeathsCSO;
    if (npr.MinimumNPR.size() == npr.DETNetPremiums.size()) {
      v.DET = true;
      for (size_t t = 0; t < npr.DETNetPremiums.size(); ++t) {
        v.DETNet += npr.DETNetPremiums[t];
        v.DETGross += npr.DETGrossPremiums.at(t);
      }
    }
  }
  if (cf.DeferredPremium) {
    v.DeferredPremium = true;
    v.DeferredPremiumOpening = cf.DeferredPremium->Opening;
  }
  return v;
}

void lowerGapMark(std::atomic<int64_t>& mark, int64_t seq) {
  int64_t cur = mark.load();
  while (seq < cur && !mark.compare_exchange_weak(cur, seq)) {
  }
}

// Projects one batch into its own aggregates; true when a failure was
// caught inside it (the worker then takes a fresh buffer).
bool projectBatch(batch& b, CashFlows& cf, runShared& sh) {
  const RunOptions& opts = sh.opts;
  b.groups.clear();
  for (const ModelPoint& mp : b.mps) countKey(b.allKeys, mp);
  if (sh.gapAt.load() < b.seq) {
    b.mps.clear();
    return false;
  }
  size_t i = 0;
  bool caught = false;
  std::string id;  // of the record being projected, for a failure caught
  try {
    for (; i < b.mps.size(); ++i) {
      ModelPoint& mp = b.mps[i];
      const bool detail = opts.Detail && opts.Detail(mp);
      cf.mayStop = !(detail && !opts.DetailValues);
      id = mp.ID;
      const keyCount own{mp.TableKey(), mp.Records < 1 ? 1 : mp.Records};
      base::Result<Summary> s = sh.e.ProjectInto(cf, mp);
      if (!s) {
        const ModelPoint& failed = b.mps[i];
        if (opts.OnProjectionError) opts.OnProjectionError(failed, s.error());
        if (opts.DeferProjectionError && opts.DeferProjectionError(failed, s.error())) {
          if (!b.recordErr) b.recordErr = s.error();
          continue;
        }
        if (base::Error gap = tableGap(s.error(), id)) {
          b.gapKeys.push_back(own);
          for (size_t j = i + 1; j < b.mps.size(); ++j) countKey(b.gapKeys, b.mps[j]);
          lowerGapMark(sh.gapAt, b.seq);
          b.err = gap;
        } else {
          b.err = s.error();
        }
        break;
      }
      std::string key = sh.groupOf(s->ModelPoint);
      auto it = b.groups.find(key);
      if (it == b.groups.end()) it = b.groups.emplace(std::move(key), Aggregate::New(sh.e.Months())).first;
      it->second.AddPolicy(cf, *s);
      if (detail) {
        if (opts.DetailValues) {
          b.values.push_back(valuesOf(id, *s, cf));
        } else {
          Result r;
          r.ModelPointID = id;
          r.ModelPoint = s->ModelPoint;
          r.Flows = cloneCashFlows(cf);
          r.PV = s->PV;
          r.EndInForce = s->EndInForce;
          r.Summary = *s;
          b.details.push_back(std::move(r));
        }
      }
      if (opts.OnPolicy) b.sums.push_back(std::move(*s));
    }
  } catch (...) {
    b.err = internalError(base::Sprintf("%s: ", id));
    caught = true;
  }
  b.mps.clear();
  b.mps.shrink_to_fit();
  return caught;
}

// Adds the batch's counts that match the gap to `more`.
void countGap(const assumptions::NoBlockError* gap, const std::vector<keyCount>& counts, int64_t& more) {
  if (gap == nullptr) return;
  for (const keyCount& c : counts) {
    if (gap->SameCombination(c.key.Sex, c.key.Smoker, c.key.UWClass)) more += c.n;
  }
}

base::Error mergeBatch(RunResult& results, batch& b, int64_t months, int64_t maxGroups, int64_t inFlight,
                       const RunOptions& opts) {
  std::vector<std::string> keys;
  keys.reserve(b.groups.size());
  for (const auto& [k, g] : b.groups) keys.push_back(k);
  std::sort(keys.begin(), keys.end());
  QV_TRY(checkGroups(results, keys, maxGroups, inFlight, opts));
  Aggregate& total = results.Groups.at(TotalKey);
  int64_t records = 0;
  for (const std::string& k : keys) {
    const Aggregate& g = b.groups.at(k);
    records += g.Records;
    auto it = results.Groups.find(k);
    if (it == results.Groups.end()) it = results.Groups.emplace(k, Aggregate::New(months)).first;
    it->second.Merge(g);
    if (k != TotalKey) total.Merge(g);
  }
  b.groups.clear();
  if (opts.OnBatch) opts.OnBatch(records);
  if (opts.OnPolicy) {
    for (const Summary& s : b.sums) QV_TRY(opts.OnPolicy(s));
  }
  if (opts.OnDetail) {
    for (const Result& r : b.details) {
      if (base::Error err = opts.OnDetail(r)) return base::Errorf("%s: %w", r.ModelPointID, err);
    }
  }
  if (opts.OnValues) {
    for (const RecordValues& v : b.values) {
      if (base::Error err = opts.OnValues(v)) return base::Errorf("%s: %w", v.ModelPointID, err);
    }
  }
  return {};
}

base::Error safeMerge(RunResult& results, batch& b, int64_t months, int64_t maxGroups, int64_t inFlight,
                      const RunOptions& opts) {
  try {
    return mergeBatch(results, b, months, maxGroups, inFlight, opts);
  } catch (...) {
    return internalError("");
  }
}

}  // namespace

base::Result<RunResult> Engine::Run(std::stop_token stop, projection::Source& src, const RunOptions& opts) const {
  QV_TRY(CheckRunSizes(opts.Workers, opts.BatchSize));
  int64_t workers = opts.Workers;
  if (workers < 1) workers = std::max<int64_t>(1, std::thread::hardware_concurrency());
  const int64_t size = opts.BatchSize < 1 ? DefaultBatchSize : opts.BatchSize;
  QV_TRY(CheckInFlight(workers, size, opts));
  const int64_t maxGroups = MaxGroups();
  const std::function<std::string(const ModelPoint&)> groupOf =
      opts.GroupBy ? opts.GroupBy : [](const ModelPoint&) { return TotalKey; };

  std::stop_source child;
  std::stop_callback onCaller(stop, [&child] { child.request_stop(); });
  taskQueue<batch> jobs, done;
  slotTokens slots(2 * workers);
  runShared shared{*this, opts, groupOf};
  base::Error readErr;

  std::jthread reader([&] {
    std::stop_token cancel = child.get_token();
    try {
      for (int64_t seq = 0;; ++seq) {
        batch b;
        b.seq = seq;
        b.mps.reserve(static_cast<size_t>(size));
        bool failed = false;
        while (static_cast<int64_t>(b.mps.size()) < size) {
          base::Result<ModelPoint> mp = src.Next();
          if (!mp) {
            if (!base::Is(mp.error(), base::ErrEOF())) {
              readErr = mp.error();
              failed = true;
            }
            break;
          }
          b.mps.push_back(std::move(*mp));
        }
        if (failed) {
          child.request_stop();
          break;
        }
        const bool last = static_cast<int64_t>(b.mps.size()) < size;
        if (b.mps.empty()) break;
        if (!slots.put(cancel)) break;
        if (cancel.stop_requested()) break;
        jobs.put(std::move(b));
        if (last) break;
      }
    } catch (...) {
      readErr = internalError("reading the in-force: ");
      child.request_stop();
    }
    jobs.close();
  });

  std::vector<std::jthread> pool;
  pool.reserve(static_cast<size_t>(workers));
  for (int64_t w = 0; w < workers; ++w) {
    pool.emplace_back([&] {
      std::unique_ptr<CashFlows> cf = NewCashFlows();
      while (std::optional<batch> b = jobs.take()) {
        if (projectBatch(*b, *cf, shared)) cf = NewCashFlows();
        done.put(std::move(*b));
      }
    });
  }
  std::jthread closer([&] {
    for (std::jthread& t : pool) t.join();
    done.close();
  });

  RunResult results;
  results.Groups.emplace(TotalKey, Aggregate::New(n_));
  std::map<int64_t, batch> pending;
  int64_t next = 0;
  bool failed = false;
  base::Error runErr;
  const projection::TableGapError* gap = nullptr;
  base::Error gapErr;
  int64_t more = 0;
  base::Error deferred;
  const int64_t inFlight = 2 * workers * size;
  while (std::optional<batch> got = done.take()) {
    if (failed) continue;
    pending.emplace(got->seq, std::move(*got));
    for (auto it = pending.find(next); it != pending.end(); it = pending.find(next)) {
      batch b = std::move(it->second);
      pending.erase(it);
      slots.take();
      ++next;
      if (gap != nullptr) {
        countGap(base::As<assumptions::NoBlockError>(gap->Gap), b.allKeys, more);
        continue;
      }
      if (b.err) {
        if (base::Error g = tableGap(b.err, "")) {
          gapErr = g;
          gap = base::As<projection::TableGapError>(g);
          more = gap->More;
          countGap(base::As<assumptions::NoBlockError>(gap->Gap), b.gapKeys, more);
          more -= 1;
          continue;
        }
        runErr = b.err;
        failed = true;
        child.request_stop();
        break;
      }
      if (!deferred && b.recordErr) deferred = b.recordErr;
      if (deferred) continue;
      if (base::Error err = safeMerge(results, b, n_, maxGroups, inFlight, opts)) {
        runErr = err;
        failed = true;
        child.request_stop();
        break;
      }
    }
  }
  closer.join();
  reader.join();
  child.request_stop();
  if (readErr && gap == nullptr && !runErr) runErr = readErr;
  if (gap != nullptr) {
    if (more < 0) more = 0;
    return std::unexpected(
        base::MakeError<projection::TableGapError>(gap->Gap, gap->Policy, gap->Product, more));
  }
  if (runErr) return std::unexpected(runErr);
  if (stop.stop_requested()) return std::unexpected(base::ErrCanceled());
  if (deferred) return std::unexpected(deferred);
  return results;
}

}  // namespace quorvelin::engine
