#include "engine/run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "base/io.h"
#include "engine/synthetic_loop_test.h"
#include "testkit/matchers.h"

namespace quorvelin::engine {
namespace {

using testkit::HasMessage;
using testkit::IsOk;
using testing::HasSubstr;
using testing::StartsWith;

// n records of mixed ages and counts under three plans.
std::vector<ModelPoint> records(int n) {
  std::vector<ModelPoint> mps;
  for (int i = 0; i < n; ++i) {
    ModelPoint mp = synthetic::record("P" + std::to_string(i), 1 + (i % 7) * 0.37, 25 + (i % 40));
    mp.PlanCode = std::string(1, static_cast<char>('A' + i % 3));
    mps.push_back(std::move(mp));
  }
  return mps;
}

bool sameColumns(const Aggregate& a, const Aggregate& b) {
  std::vector<std::pair<const MonthVector*, const MonthVector*>> cols = {
      {&a.InForce, &b.InForce}, {&a.Deaths, &b.Deaths}, {&a.Lapses, &b.Lapses}, {&a.Premiums, &b.Premiums},
      {&a.DeathBenefits, &b.DeathBenefits}};
  for (auto [x, y] : cols) {
    if (x->size() != y->size() || std::memcmp(x->data(), y->data(), x->size() * sizeof(double)) != 0) return false;
  }
  return a.Records == b.Records && std::memcmp(&a.Policies, &b.Policies, sizeof(double)) == 0 &&
         std::memcmp(&a.EndInForce, &b.EndInForce, sizeof(double)) == 0;
}

RunOptions byPlan(int64_t workers, int64_t batch) {
  return RunOptions{.Workers = workers,
                    .BatchSize = batch,
                    .GroupBy = [](const ModelPoint& mp) { return mp.PlanCode; }};
}

TEST(CheckRunSizes, RefusesWorkersFirstThenBatch) {
  struct Case {
    int64_t workers, batch;
    std::string want;  // empty: accepted
  };
  const Case cases[] = {
      {0, 0, ""},
      {256, 100'000, ""},
      {257, 100'000, "workers = 257 is over the limit of 256 (use fewer workers (-workers, or workers in the run "
                     "file); 0 uses every CPU)"},
      {257, 100'001, "workers = 257 is over the limit of 256 (use fewer workers (-workers, or workers in the run "
                     "file); 0 uses every CPU)"},
      {8, 100'001, "batch = 100001 is over the limit of 100000 (use a smaller batch (-batch); the default is 1000)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    if (c.want.empty()) {
      EXPECT_THAT(CheckRunSizes(c.workers, c.batch), IsOk());
    } else {
      EXPECT_THAT(CheckRunSizes(c.workers, c.batch), HasMessage(c.want));
    }
  }
}

// The same records give the same bits in every group, the same callback
// order and the same error for any number of workers.
TEST(Run, SameBitsForAnyWorkers) {
  const Engine e = synthetic::termEngine(60);
  std::vector<RunResult> results;
  std::vector<std::vector<std::string>> orders;
  for (int64_t w : {1, 2, 8, 16}) {
    SCOPED_TRACE(w);
    synthetic::listSource src(records(2'345));
    RunOptions opts = byPlan(w, 100);
    std::vector<std::string> order;
    opts.OnPolicy = [&order](const Summary& s) {
      order.push_back(s.ModelPoint.ID);
      return base::Error{};
    };
    base::Result<RunResult> r = e.Run({}, src, opts);
    ASSERT_THAT(r, IsOk());
    EXPECT_EQ(r->GroupKeys(), (std::vector<std::string>{"A", "B", "C", TotalKey}));
    EXPECT_EQ(r->Groups.at(TotalKey).Records, 2'345);
    results.push_back(std::move(*r));
    orders.push_back(std::move(order));
  }
  for (size_t i = 1; i < results.size(); ++i) {
    for (const std::string& k : results[0].GroupKeys()) {
      EXPECT_TRUE(sameColumns(results[0].Groups.at(k), results[i].Groups.at(k))) << i << " " << k;
    }
    EXPECT_EQ(orders[i], orders[0]);
  }
}

TEST(Run, Batches) {
  const Engine e = synthetic::termEngine(12);
  struct Case {
    int n;
    std::vector<int64_t> batches;
  };
  const Case cases[] = {{0, {}}, {2'000, {1'000, 1'000}}, {2'001, {1'000, 1'000, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    synthetic::listSource src(records(c.n));
    std::vector<int64_t> got;
    RunOptions opts{.Workers = 3, .BatchSize = 1'000};
    opts.OnBatch = [&got](int64_t n) { got.push_back(n); };
    base::Result<RunResult> r = e.Run({}, src, opts);
    ASSERT_THAT(r, IsOk());
    EXPECT_EQ(got, c.batches);
    ASSERT_EQ(r->Groups.size(), 1u);  // the total alone, added once
    EXPECT_EQ(r->Groups.at(TotalKey).Records, c.n);
  }
}

TEST(Run, FirstFailureInReadingOrder) {
  const Engine e = synthetic::termEngine(12);
  std::vector<ModelPoint> mps = records(50);
  mps[33].ID = "fail33";  // batch 3
  mps[12].ID = "fail12";  // batch 1
  for (int64_t w : {1, 8}) {
    synthetic::listSource src(mps);
    EXPECT_THAT(e.Run({}, src, RunOptions{.Workers = w, .BatchSize = 10}), HasMessage("fail12: refused"));
  }
}

// A table gap met in batch 2 with 7 later records of its combination (2 in
// its batch, 5 later): More is 7 for any number of workers, however far the
// other batches got before the gap was known.
TEST(Run, TableGapCountsTheInForce) {
  const Engine e = synthetic::termEngine(12);
  std::vector<ModelPoint> mps = records(60);
  for (ModelPoint& mp : mps) mp.UWClass = "preferred";
  mps[23].ID = "gap23";
  mps[23].Sex = assumptions::Sex::Female;
  for (int i : {25, 28, 31, 40, 44, 52, 59}) mps[i].Sex = assumptions::Sex::Female;
  mps[5].Sex = assumptions::Sex::Female;  // an earlier record does not count
  mps[45].Sex = assumptions::Sex::Female;
  mps[45].UWClass = "standard";  // another class does not count
  for (int64_t w : {1, 8, 16}) {
    SCOPED_TRACE(w);
    synthetic::listSource src(mps);
    base::Result<RunResult> r = e.Run({}, src, RunOptions{.Workers = w, .BatchSize = 10});
    ASSERT_FALSE(r);
    const TableGapError* g = base::As<TableGapError>(r.error());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Policy, "gap23");
    EXPECT_EQ(g->More, 7);
  }
  // A table keyed on sex alone counts the other class too.
  mps[23].ID = "sexgap23";
  synthetic::listSource src(mps);
  base::Result<RunResult> r = e.Run({}, src, RunOptions{.Workers = 4, .BatchSize = 10});
  ASSERT_FALSE(r);
  EXPECT_EQ(base::As<TableGapError>(r.error())->More, 8);
}

TEST(Run, DeferredFailures) {
  const Engine e = synthetic::termEngine(12);
  std::vector<ModelPoint> mps = records(40);
  mps[31].ID = "fail31";
  mps[7].ID = "fail7";
  synthetic::listSource src(mps);
  std::mutex mu;
  std::vector<std::string> told;
  RunOptions opts{.Workers = 4, .BatchSize = 10};
  opts.OnProjectionError = [&](const ModelPoint& mp, const base::Error&) {
    std::lock_guard lock(mu);
    told.push_back(mp.ID);
  };
  opts.DeferProjectionError = [](const ModelPoint&, const base::Error&) { return true; };
  EXPECT_THAT(e.Run({}, src, opts), HasMessage("fail7: refused"));
  std::sort(told.begin(), told.end());
  EXPECT_EQ(told, (std::vector<std::string>{"fail31", "fail7"}));
}

TEST(Run, Cancelled) {
  const Engine e = synthetic::termEngine(12);
  synthetic::listSource src(records(500));
  std::stop_source caller;
  RunOptions opts{.Workers = 2, .BatchSize = 10};
  opts.OnBatch = [&caller](int64_t) { caller.request_stop(); };
  base::Result<RunResult> r = e.Run(caller.get_token(), src, opts);
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), base::ErrCanceled()));
  EXPECT_EQ(r.error().Message(), "context canceled");
}

// A broken invariant inside a worker is the run's error, with its stack.
TEST(Run, InternalErrorWithStack) {
  Engine e = synthetic::termEngine(12);
  e.SetProductLoop([](const Engine&, const assumptions::PolicyBasis&, CashFlows&,
                      const ModelPoint& mp) -> base::Result<Summary> {
    if (mp.ID == "P3") throw base::InternalError("projection: month 99 outside a column of 12");
    return Summary{};
  });
  synthetic::listSource src(records(10));
  base::Result<RunResult> r = e.Run({}, src, RunOptions{.Workers = 2, .BatchSize = 4});
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error().Message(), StartsWith("P3: internal error: projection: month 99 outside a column of 12\n0# "));
}

TEST(Formats, CountsAndBytes) {
  EXPECT_EQ(fmtCount(1'234'567), "1,234,567");
  EXPECT_EQ(fmtCount(-123), "-123");
  EXPECT_EQ(fmtCount(-123'456), "-123,456");
  EXPECT_EQ(fmtBytes(512), "0 KB");
  EXPECT_EQ(fmtBytes(1'048'576), "1 MB");
  EXPECT_EQ(fmtBytes(1'073'741'824), "1.0 GB");
  EXPECT_EQ(fmtBytes(4'294'967'296), "4.0 GB");
}

// The group limit is checked on the counts, never by allocating groups.
TEST(Memory, GroupsAndDetailInFlight) {
  RunResult r;
  r.Groups.emplace(TotalKey, Aggregate::New(12));
  r.Groups.emplace("a", Aggregate{});
  const std::vector<std::string> keys = {"a", "b", "c"};
  RunOptions opts;
  opts.GroupByName = "policy_number";
  // 3 groups, and as many in flight: 6 must fit.
  EXPECT_THAT(checkGroups(r, keys, 6, 1'000, opts), IsOk());
  base::Error err = checkGroups(r, keys, 5, 1'000, opts);
  const TooManyGroupsError* tm = base::As<TooManyGroupsError>(err);
  ASSERT_NE(tm, nullptr);
  EXPECT_EQ(tm->Groups, 3);
  EXPECT_THAT(err.Message(), StartsWith("3 groups (policy_number has 3 values: is the policy number mapped to "
                                        "policy_number?): with the batches in flight, more than the 5 group "
                                        "aggregates of about "));
  EXPECT_THAT(err.Message(), HasSubstr("that the memory limit (4.0 GB) holds"));
  EXPECT_THAT(checkGroups(r, keys, 3, 1, RunOptions{}), HasMessage(HasSubstr("the grouping field has 3 values")));

  const Engine e = synthetic::termEngine(240);
  EXPECT_GT(e.AggregateBytes(), 37 * 240 * 8);
  EXPECT_EQ(e.MaxGroups(), 4'294'967'296 / e.AggregateBytes());
  RunOptions detail{.Detail = [](const ModelPoint&) { return true; }};
  auto [need, each] = e.InFlightDetail(8, 1'000, detail);
  EXPECT_GT(each, 75 * 240 * 8);  // a buffer's columns at least
  EXPECT_EQ(need, 16'000 * each);
  detail.Records = 50;
  EXPECT_EQ(e.InFlightDetail(8, 1'000, detail).first, 50 * each);
  EXPECT_THAT(e.CheckInFlight(8, 1'000, detail), IsOk());
  detail.Records = 0;
  EXPECT_THAT(e.CheckInFlight(256, 100'000, detail),
              HasMessage(StartsWith("monthly detail with batch 100000 × 256 workers × 2 needs about ")));
  detail.DetailValues = true;
  EXPECT_THAT(e.CheckInFlight(256, 100'000, detail),
              HasMessage(HasSubstr("over the limit of 4.0 GB: use a smaller batch or fewer workers")));
  EXPECT_EQ(e.InFlightDetail(8, 1'000, RunOptions{}).first, 0);
}

TEST(Memory, SizeOfCountsCapacityAndTexts) {
  std::vector<double> v;
  v.reserve(10);
  v.push_back(1);
  EXPECT_EQ(sizeOf(v), static_cast<int64_t>(sizeof(v) + 10 * sizeof(double)));
  ModelPoint a, b;
  b.ID = std::string(100, 'x');
  EXPECT_EQ(ModelPointBytes(b) - ModelPointBytes(a), 100);
  const CashFlows cf = newCashFlows(12);
  EXPECT_GT(sizeOf(cf), sizeOf(newCashFlows(6)));
}

}  // namespace
}  // namespace quorvelin::engine
