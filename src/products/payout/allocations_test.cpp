// Heap allocations per record once a worker's buffer has seen the horizon,
// through the engine's dispatch, whatever the record's states, refund or
// second life: none but the summary's own copy of a word too long to sit
// inside its string ("installment_refund", "return_of_premium"). This
// program counts every allocation (it replaces the global operator new).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assumptions/basis/basis.h"
#include "engine/aggregate.h"
#include "engine/buffer.h"
#include "engine/project.h"
#include "modelpoint/annuity.h"
#include "modelpoint/annuity_records_test.h"
#include "products/payout/annuity.h"
#include "testkit/heap_allocs.h"
#include "testkit/matchers.h"

namespace quorvelin::engine {
namespace {

using testkit::IsOk;

Engine flatLine(int64_t months) {
  base::Result<assumptions::Basis> b = assumptions::LoadBasisWith(QV_TESTDATA "/flat.yaml", {});
  if (!b) throw base::InternalError(b.error().Message());
  base::Result<Engine> e = NewEngine(std::make_shared<const assumptions::Basis>(std::move(*b)),
                                     Config{.HorizonMonths = months, .ValuationDate = std::nullopt, .Product = "spia",
                                            .CashFlowTiming = 0.5});
  if (!e) throw base::InternalError(e.error().Message());
  return std::move(*e);
}

// Single and joint lives, a period certain, cash and installment refunds
// (the joint reduced one on the ledger), lump sums and a deferral.
std::vector<ModelPoint> annuityBook() {
  std::vector<ModelPoint> book;
  auto add = [&book](auto&& edit) {
    ModelPoint mp = projection::testrecords::lifeAnnuity(1000, 150000);
    mp.ID = "P" + std::to_string(book.size());
    edit(mp);
    book.push_back(std::move(mp));
  };
  add([](ModelPoint&) {});
  add([](ModelPoint& mp) { mp.Annuity.CertainYears = 10; });
  add([](ModelPoint& mp) { mp.Annuity.Refund = "cash_refund"; });
  add([](ModelPoint& mp) {
    mp.Annuity.Joint = true;
    mp.Annuity.JointIssueAge = 67;
    mp.Annuity.JointSex = assumptions::Sex::Female;
    mp.Annuity.SurvivorPct = 0.5;
    mp.Annuity.Refund = "installment_refund";
  });
  add([](ModelPoint& mp) {
    mp.Annuity.Joint = true;
    mp.Annuity.JointIssueAge = 72;
    mp.Annuity.SurvivorPct = 1;
  });
  add([](ModelPoint& mp) { mp.Annuity.LumpSums = projection::ParseLumpSums("6:4000;12:5000:life").value(); });
  add([](ModelPoint& mp) {
    mp.Annuity.DeferralGiven = true;
    mp.Annuity.DeferralMonths = 12;
    mp.Annuity.DeferralDeathBenefit = "return_of_premium";
  });
  return book;
}

TEST(Allocations, NonePerAnnuityRecordThroughTheDispatch) {
  const Engine e = flatLine(120);
  const std::vector<ModelPoint> book = annuityBook();
  std::unique_ptr<CashFlows> cf = e.NewCashFlows();
  Aggregate g = Aggregate::New(120);
  for (int pass = 0; pass < 2; pass++) {  // the first pass sizes the scratch
    for (const ModelPoint& mp : book) {
      SCOPED_TRACE(mp.ID);
      // Matchers allocate: the result is checked once the count is taken.
      uint64_t before = heapAllocs;
      base::Result<Summary> s = e.ProjectInto(*cf, mp);
      uint64_t allocs = heapAllocs - before;
      ASSERT_THAT(s, IsOk());
      before = heapAllocs;
      g.AddPolicy(*cf, *s);
      allocs += heapAllocs - before;
      if (pass == 1) {
        const bool longWord = mp.Annuity.Refund.size() > 15 || mp.Annuity.DeferralDeathBenefit.size() > 15;
        EXPECT_EQ(allocs, longWord ? 1u : 0u);
      }
    }
  }
}

}  // namespace
}  // namespace quorvelin::engine
