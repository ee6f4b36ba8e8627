// Heap allocations per record once a worker's buffer has seen the horizon:
// none, through the engine's dispatch as in the loop alone. This program
// counts every allocation (it replaces the global operator new).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assumptions/basis/basis.h"
#include "base/format.h"
#include "engine/buffer.h"
#include "engine/project.h"
#include "products/traditional/traditional.h"
#include "testkit/heap_allocs.h"
#include "testkit/matchers.h"

namespace quorvelin::engine {
namespace {

using testkit::IsOk;

Engine selectLine(int64_t months) {
  base::Result<assumptions::Basis> b = assumptions::LoadBasisWith(QV_TESTDATA "/select/liability.yaml", {});
  if (!b) throw base::InternalError(b.error().Message());
  base::Result<Engine> e = NewEngine(std::make_shared<const assumptions::Basis>(std::move(*b)),
                                     Config{.HorizonMonths = months, .ValuationDate = std::nullopt, .Product = "term",
                                            .CashFlowTiming = 0.5});
  if (!e) throw base::InternalError(e.error().Message());
  return std::move(*e);
}

// Twenty-year term records over the table's issue ages and several
// durations.
std::vector<ModelPoint> termBook() {
  std::vector<ModelPoint> book;
  for (int64_t i = 0; i < 24; i++) {
    ModelPoint mp;
    mp.ID = base::Sprintf("P%d", i);
    mp.IssueAge = 30 + i % 6;
    mp.Face = 100000 + 25000.0 * static_cast<double>(i % 5);
    mp.PolicyCount = 1;
    mp.PremiumMode = i % 3 == 0 ? "annual" : "monthly";
    mp.PayYears = 20;
    mp.ModalPremium = 20 + static_cast<double>(i);
    mp.Traditional.CoverageYears = 20;
    mp.DurationMonths = 7 * (i % 4);
    mp.PaidMonths = mp.DurationMonths;
    book.push_back(std::move(mp));
  }
  return book;
}

TEST(Allocations, NonePerTermRecordOnceTheBufferHasSeenTheHorizon) {
  const Engine e = selectLine(240);
  const std::vector<ModelPoint> book = termBook();
  std::vector<assumptions::PolicyBasis> bases;
  for (const ModelPoint& mp : book) bases.push_back(e.GetBasis().For(e.policyOf(mp)).value());
  std::unique_ptr<CashFlows> cf = e.NewCashFlows();
  Aggregate g = Aggregate::New(240);
  for (const ModelPoint& mp : book) {  // warm-up: the buffer sees the horizon
    base::Result<Summary> s = e.ProjectInto(*cf, mp);
    ASSERT_THAT(s, IsOk());
    g.AddPolicy(*cf, *s);
  }
  // Matchers allocate: each result is checked once the count is taken.
  uint64_t dispatch = 0, loop = 0;
  for (size_t i = 0; i < book.size(); i++) {
    uint64_t before = heapAllocs;
    {
      base::Result<Summary> s = e.ProjectInto(*cf, book[i]);
      dispatch += heapAllocs - before;
      ASSERT_THAT(s, IsOk());
      before = heapAllocs;
      g.AddPolicy(*cf, *s);
      dispatch += heapAllocs - before;
    }
    before = heapAllocs;
    {
      base::Result<Summary> s = e.projectTraditional(bases[i], book[i], *cf);
      loop += heapAllocs - before;
      ASSERT_THAT(s, IsOk());
    }
  }
  EXPECT_EQ(dispatch, 0u);
  EXPECT_EQ(loop, 0u);
}

}  // namespace
}  // namespace quorvelin::engine
