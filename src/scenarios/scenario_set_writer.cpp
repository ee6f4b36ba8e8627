#include "scenarios/scenario_set_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "base/format.h"
#include "base/path.h"
#include "base/strconv.h"
#include "base/strings.h"
#include "platform/atomic_write.h"
#include "platform/files.h"
#include "scenarios/curve.h"
#include "scenarios/interest_rates.h"
#include "yamlx/checks.h"
#include "yamlx/limits.h"
#include "yamlx/text/emit.h"

namespace quorvelin::scenarios {

namespace {

constexpr std::string_view headerTitle = "# Interest rate scenarios written from a market data snapshot: do not edit.";
constexpr std::string_view headerDate = "# snapshot valuation date: ";
constexpr std::string_view headerNames = "# scenarios: ";
constexpr std::string_view headerConstant = "# each curve is constant across months";
constexpr std::string_view headerForward = "# month t holds the forward curve at t";

// The CSV is handed to the writer in pieces of about this size.
constexpr size_t setWriteChunk = 1 << 20;

// One scenario of the set: a curve, or a shock on its base curve.
struct setScenario {
  const std::string* name;
  const NamedCurve* curve;
  const ShockDef* shock;  // null for a curve
};

// The files of a set being written. The previous files, when there are
// any, are kept aside under a second name (not in memory: a rolled set runs
// to gigabytes) until the new pair has loaded, and put back in place when
// it does not; files that did not exist before are removed.
class keptSetFiles {
 public:
  explicit keptSetFiles(std::string dir) : dir_(std::move(dir)) {}
  keptSetFiles(const keptSetFiles&) = delete;
  keptSetFiles& operator=(const keptSetFiles&) = delete;
  ~keptSetFiles() {
    if (!done_) restore();
  }

  // Keeps what is at `path` now, before it is replaced.
  base::Error keep(const std::string& path) {
    base::Result<platform::FileInfo> info = platform::Lstat(path);
    if (!info) {
      if (!base::Is(info.error(), platform::ErrNotExist())) return info.error();
      entries_.push_back({path, ""});
      return {};
    }
    if (info->IsDir) return {};  // the write over it fails and leaves it as it is
    if (keepDir_.empty()) {
      QV_ASSIGN_OR_RETURN(keepDir_, platform::MkdirTemp(dir_, ".scenario-set-keep-*"));
    }
    std::string kept = keepDir_ + "/" + std::to_string(entries_.size());
    // A second name keeps the old file whole while the new one is renamed
    // over it; where links are not supported the old file moves aside.
    if (platform::Link(path, kept)) QV_TRY(platform::Rename(path, kept));
    entries_.push_back({path, std::move(kept)});
    return {};
  }

  // Puts the previous files back and removes new ones.
  void restore() {
    done_ = true;
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
      if (!it->kept.empty()) (void)platform::Rename(it->kept, it->path);
      else if (platform::Exists(it->path)) (void)platform::Remove(it->path);
    }
    dropKeepDir();
  }

  // The new files stay; the previous ones go.
  void discard() {
    done_ = true;
    dropKeepDir();
  }

 private:
  void dropKeepDir() {
    if (!keepDir_.empty()) (void)platform::RemoveAll(keepDir_);
  }

  struct entry {
    std::string path;
    std::string kept;  // empty: there was no file
  };
  std::string dir_;
  std::string keepDir_;
  std::vector<entry> entries_;
  bool done_ = false;
};

// The column label of a term: years when whole, else months.
std::string setColumnLabel(int64_t months) {
  return months % 12 == 0 ? base::Sprintf("%dy", months / 12) : base::Sprintf("%dm", months);
}

// Looks up every name as a shock and as a curve.
base::Result<std::vector<setScenario>> setScenarios(const Snapshot& snap, std::span<const std::string> names) {
  std::vector<setScenario> out;
  out.reserve(names.size());
  for (const std::string& name : names) {
    const ShockDef* shock = snap.shockNamed(name);
    const NamedCurve* curve = snap.curveNamed(name);
    if (shock != nullptr && curve != nullptr) return base::Errorf("%q names both a curve and a shock", name);
    if (shock != nullptr) {
      QV_ASSIGN_OR_RETURN(const NamedCurve* base, snap.Curve(shock->Base));
      out.push_back({&name, base, shock});
    } else if (curve != nullptr) {
      out.push_back({&name, curve, nullptr});
    } else {
      return base::Errorf("%q is neither a curve nor a shock of the snapshot", name);
    }
    // The header lists the names on one comment line.
    if (name.find_first_of("\r\n") != std::string::npos)
      return base::Errorf("%q cannot be written in the set's header: it holds a line break", name);
  }
  return out;
}

// Hands the buffer to the writer once it has grown past a chunk, keeping
// its capacity for the next rows.
base::Error flushSetRows(std::string& buf, platform::AtomicWriter& w) {
  if (buf.size() < setWriteChunk) return {};
  QV_TRY(w.Write(buf));
  buf.clear();
  return {};
}

// "%d,%d" of the scenario number and the time.
void appendSetRowStart(std::string& buf, size_t number, int64_t t) {
  char tmp[48];
  char* p = std::to_chars(tmp, tmp + 20, number).ptr;
  *p++ = ',';
  p = std::to_chars(p, tmp + sizeof tmp, t).ptr;
  buf.append(tmp, p);
}

// Appends the rows of one scenario to `buf`, writing it out whenever it
// grows past a chunk.
base::Error writeSetRows(const Snapshot& snap, const setScenario& sc, size_t number, std::span<const Tenor> columns,
                         int64_t horizon, int64_t reach, bool forward, std::string& buf, platform::AtomicWriter& w) {
  base::Result<std::vector<double>> spots =
      sc.shock != nullptr ? snap.shocked(*sc.shock, reach, forward) : sc.curve->build(nullptr, reach, forward);
  if (!spots) return base::Errorf("%s: %w", *sc.name, spots.error());
  if (spots->size() <= static_cast<size_t>(reach))
    throw base::InternalError(base::Sprintf("scenario %s: %d months built, %d asked", *sc.name, spots->size(), reach));

  auto cell = [&](double v, int64_t t, const Tenor& col) -> base::Error {
    if (!std::isfinite(v)) return base::Errorf("%s: month %d %s rate is not a finite number", *sc.name, t, col.Label);
    buf += ',';
    AppendFileNumber(buf, v);
    return {};
  };
  if (!forward) {
    appendSetRowStart(buf, number, 0);
    for (const Tenor& col : columns) QV_TRY(cell((*spots)[static_cast<size_t>(col.Months)], 0, col));
    buf += '\n';
    return flushSetRows(buf, w);
  }
  const std::vector<double> d = Discounts(*spots, reach);  // months 0 to reach = horizon + the longest column
  if (d.size() <= static_cast<size_t>(reach))
    throw base::InternalError(base::Sprintf("scenario %s: %d discounts, %d asked", *sc.name, d.size(), reach));
  for (int64_t t = 0; t <= horizon; ++t) {
    appendSetRowStart(buf, number, t);
    const double dt = d[static_cast<size_t>(t)];
    for (const Tenor& col : columns) {
      const double ratio = d[static_cast<size_t>(t + col.Months)] / dt;
      QV_TRY(cell(std::pow(ratio, -12.0 / static_cast<double>(col.Months)) - 1, t, col));
    }
    buf += '\n';
    QV_TRY(flushSetRows(buf, w));
  }
  return {};
}

std::string setLayout(const Snapshot& snap, std::span<const std::string> names, std::string_view base, bool forward,
                      std::span<const Tenor> columns) {
  std::string out;
  out += std::string(headerTitle) + "\n";
  out += std::string(headerDate) + snap.ValuationDate.String() + "\n";
  out += std::string(headerNames) + base::Join(std::vector<std::string>(names.begin(), names.end()), ", ") + "\n";
  out += std::string(forward ? headerForward : headerConstant) + "\n";
  out += base::Sprintf("name: %q\n", base);
  out += "file:\n";
  out += "  path: " + yamlx::EmitText(std::string(base) + ".csv", false) + "\n";
  out += "scenario: {column: scenario}\n";
  out += "time: {column: time}\n";
  out += "rates: {type: spot, compounding: annual}\n";
  out += "tenors:\n";
  for (const Tenor& col : columns) out += base::Sprintf("  - {tenor: %s, column: %s}\n", col.Label, col.Label);
  return out;
}

}  // namespace

base::Result<ScenarioSet> WriteScenarioSet(const Snapshot& snap, std::span<const std::string> names, int64_t horizon,
                                           const std::string& dir, std::string_view base, std::string_view roll) {
  if (names.empty()) return base::Errorf("name at least one curve or shock");
  if (names.size() > static_cast<size_t>(yamlx::MaxScenarios))
    return yamlx::OverLimit("scenarios", names.size(), yamlx::MaxScenarios, "write fewer");
  if (horizon < 0) return base::Errorf("horizon_months must not be negative");
  if (horizon > yamlx::MaxMonths)
    return yamlx::OverLimit("horizon_months", horizon, yamlx::MaxMonths, "a projection runs at most 150 years");
  if (!roll.empty() && roll != "forward") return yamlx::ChoiceError("roll", roll, {"forward"});
  const bool forward = roll == "forward";
  const std::string baseName = base.empty() ? std::string("scenarios") : std::string(base);
  // The base name becomes a file name in the caller's folder, never a path.
  if (baseName.find_first_of(std::string_view("/\0", 2)) != std::string::npos || baseName == "." ||
      baseName == "..")
    return base::Errorf("base name %q must be one file name: no / or NUL, not . or ..", baseName);

  QV_ASSIGN_OR_RETURN(std::vector<setScenario> scenarios, setScenarios(snap, names));

  std::vector<int64_t> months;
  for (const setScenario& sc : scenarios) {
    for (const Tenor& t : sc.curve->Tenors) months.push_back(t.Months);
  }
  std::sort(months.begin(), months.end());
  months.erase(std::unique(months.begin(), months.end()), months.end());
  if (months.empty() || months.front() < 1)
    throw base::InternalError("WriteScenarioSet: a curve without a tenor of at least one month");
  if (months.back() > yamlx::MaxMonths)
    return yamlx::OverLimit("tenor", months.back(), yamlx::MaxMonths, "a curve runs at most 150 years");
  std::vector<Tenor> columns;
  columns.reserve(months.size());
  for (int64_t m : months) columns.push_back({setColumnLabel(m), m});
  const int64_t reach = months.back() + (forward ? horizon : 0);

  ScenarioSet set;
  set.Data = base::filepath::Join({dir, baseName + ".csv"});
  set.Layout = base::filepath::Join({dir, baseName + ".yaml"});
  const std::string folder = dir.empty() ? std::string(".") : dir;
  set.Tenors = columns;
  set.Scenarios.assign(names.begin(), names.end());

  QV_ASSIGN_OR_RETURN(platform::AtomicWriter w, platform::CreateAtomic(folder));
  std::string buf = "scenario,time";
  buf.reserve(setWriteChunk + 64 * 1024);
  for (const Tenor& col : columns) buf += "," + col.Label;
  buf += '\n';
  for (size_t k = 0; k < scenarios.size(); ++k)
    QV_TRY(writeSetRows(snap, scenarios[k], k + 1, columns, horizon, reach, forward, buf, w));
  QV_TRY(w.Write(buf));

  keptSetFiles files(folder);
  QV_TRY(files.keep(set.Data));
  QV_TRY(files.keep(set.Layout));
  QV_TRY(w.Commit(set.Data));
  QV_TRY(platform::WriteFileAtomic(set.Layout, setLayout(snap, names, baseName, forward, columns), 0644));
  if (base::Result<InterestRatesPtr> loaded = LoadInterestRates(set.Layout); !loaded)
    return base::Errorf("the written scenario file does not load: %w", loaded.error());
  files.discard();
  return set;
}

std::optional<SetHeader> ReadSetHeader(std::string_view layout) {
  // Only the first four lines matter; a carriage return ends a line only
  // with the line feed after it.
  std::string_view lines[4];
  std::string_view rest = layout;
  for (int i = 0; i < 4; ++i) {
    const size_t nl = rest.find('\n');
    if (nl == std::string_view::npos) {
      if (i < 3) return std::nullopt;  // fewer than four lines
      lines[i] = rest;
      break;
    }
    std::string_view line = rest.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines[i] = line;
    rest.remove_prefix(nl + 1);
  }
  if (lines[0] != headerTitle || !lines[1].starts_with(headerDate) || !lines[2].starts_with(headerNames) ||
      lines[2].size() == headerNames.size())
    return std::nullopt;
  SetHeader h;
  if (lines[3] == headerForward) h.Roll = "forward";
  else if (lines[3] != headerConstant) return std::nullopt;
  h.Date = std::string(lines[1].substr(headerDate.size()));
  h.Names = base::Split(lines[2].substr(headerNames.size()), ", ");
  return h;
}

}  // namespace quorvelin::scenarios
