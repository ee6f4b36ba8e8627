#include "products/traditional/cashvalue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "assumptions/basis/basis.h"
#include "engine/engine.h"
#include "engine/project.h"
#include "testkit/matchers.h"

namespace quorvelin::engine {
namespace {

using testkit::HasMessage;
using testkit::IsOk;

CashValueBasis pctBasis(std::vector<double> by, bool interpolate = false) {
  auto r = std::make_shared<PctOfFace>();
  r->ByPolicyYear = assumptions::RepeatingVector(std::move(by));
  r->Interpolate = interpolate;
  return CashValueBasis{.Paid = r};
}

ModelPoint record(int64_t duration) {
  ModelPoint mp;
  mp.ID = "P1";
  mp.IssueAge = 40;
  mp.Face = 1000;
  mp.PolicyCount = 1;
  mp.DurationMonths = duration;
  return mp;
}

TEST(TraditionalCashValues, PolicyYearOfAPoint) {
  const CashValueBasis stepped = pctBasis({0.1, 0.2});
  struct Case {
    int64_t duration;
    bool afterPremium, start;
    double first;  // the value at the projection start
  };
  for (const Case& c : std::vector<Case>{{12, false, false, 100},  // an anniversary ends the year just completed
                                         {12, false, true, 200},
                                         {12, true, false, 200},
                                         {0, false, false, 100},
                                         {0, false, true, 100}}) {
    SCOPED_TRACE(testing::Message() << c.duration << " " << c.afterPremium << " " << c.start);
    base::Result<std::vector<double>> v =
        traditionalCashValuesN(record(c.duration), stepped, nullptr, c.afterPremium, c.start, 14);
    ASSERT_THAT(v, IsOk());
    EXPECT_EQ((*v)[0], c.first);
  }
  // From issue the step falls a point later without the start flag.
  base::Result<std::vector<double>> ended = traditionalCashValuesN(record(0), stepped, nullptr, false, false, 14);
  base::Result<std::vector<double>> begun = traditionalCashValuesN(record(0), stepped, nullptr, false, true, 14);
  ASSERT_THAT(ended, IsOk());
  ASSERT_THAT(begun, IsOk());
  EXPECT_EQ((*ended)[12], 100);
  EXPECT_EQ((*ended)[13], 200);
  EXPECT_EQ((*begun)[12], 200);
  // Interpolated shares do not step: both ways agree.
  const CashValueBasis smooth = pctBasis({0.1, 0.2}, true);
  EXPECT_EQ(*traditionalCashValuesN(record(0), smooth, nullptr, false, false, 14),
            *traditionalCashValuesN(record(0), smooth, nullptr, false, true, 14));
}

TEST(TraditionalCashValues, EndOfCover) {
  ModelPoint term = record(0);
  term.Traditional.CoverageYears = 10;
  term.Traditional.CoverageToAge = 45;  // the earlier end: policy month 60
  base::Result<std::vector<double>> v = traditionalCashValuesN(term, pctBasis({0.5}), nullptr, false, false, 121);
  ASSERT_THAT(v, IsOk());
  EXPECT_EQ((*v)[59], 500);
  EXPECT_EQ((*v)[60], 0);
  EXPECT_EQ((*v)[120], 0);
  base::Result<std::vector<double>> whole = traditionalCashValuesN(record(0), pctBasis({0.5}), nullptr, false, false, 121);
  ASSERT_THAT(whole, IsOk());
  EXPECT_EQ((*whole)[120], 500);
}

TEST(TraditionalCashValues, NonforfeitureMinimum) {
  const CashValueBasis nfm{.Paid = std::make_shared<NonforfeitureMinimum>()};
  EXPECT_THAT(traditionalCashValuesN(record(0), nfm, nullptr, false, false, 5),
              HasMessage("cash value nonforfeiture minimum: needs a nonforfeiture basis, and the engine has none"));
  projection::NonforfeitureSchedule nf{.CashValue = {1, 2, 3}};
  EXPECT_THAT(traditionalCashValuesN(record(0), nfm, &nf, false, false, 5),
              HasMessage("cash value nonforfeiture minimum: 3 values for 5 points"));
  nf.CashValue = {1, 2, 3, 4, 5};
  nf.AfterPremium() = {6, 7, 8, 9, 10};
  EXPECT_EQ(*traditionalCashValuesN(record(0), nfm, &nf, false, false, 5), (std::vector<double>{1, 2, 3, 4, 5}));
  EXPECT_EQ(*traditionalCashValuesN(record(0), nfm, &nf, true, false, 5), (std::vector<double>{6, 7, 8, 9, 10}));
}

// A nonforfeiture basis whose value per policy is 10 a policy month, 5 more
// just after a premium.
class fakeNonforfeiture final : public NonforfeitureBasis {
 public:
  ReserveLabel Label() const override { return {"term", "test", "none"}; }
  base::Error PolicyValues(const ModelPoint& mp, NonforfeitureSchedule& out) const override {
    std::vector<double>& ap = out.AfterPremium();
    for (size_t i = 0; i < out.CashValue.size(); i++) {
      out.CashValue[i] = 10.0 * static_cast<double>(mp.DurationMonths + static_cast<int64_t>(i));
      ap[i] = out.CashValue[i] + 5;
    }
    out.AdjustedPremium = 12;
    return {};
  }
};

TEST(TraditionalCashValues, ProjectedWithANonforfeitureBasis) {
  assumptions::Basis line;
  base::Result<Engine> made = NewEngine(std::make_shared<const assumptions::Basis>(std::move(line)),
                                        Config{.HorizonMonths = 36, .ValuationDate = std::nullopt,
                                               .Product = "term", .CashFlowTiming = 0.5});
  ASSERT_THAT(made, IsOk());
  Engine e = std::move(*made);
  e.SetNonforfeitureBasis(std::make_shared<fakeNonforfeiture>());
  assumptions::PolicyBasis pb;
  pb.Mortality.Table = assumptions::SelectUltimateTable::fromRates("flat", 0, 0, {}, std::vector<double>(121, 0.01), true);
  pb.Lapse.ByPolicyYear = assumptions::RepeatingVector(std::vector<double>{0.1});
  ModelPoint mp = record(6);
  mp.PolicyCount = 2;
  mp.PremiumMode = "monthly";
  mp.PayYears = 2;
  mp.ModalPremium = 25;
  mp.PaidMonths = 6;
  mp.Traditional.CoverageYears = 2;
  std::unique_ptr<CashFlows> cf = e.NewCashFlows();
  base::Result<Summary> s = e.projectTraditional(pb, mp, *cf);
  ASSERT_THAT(s, IsOk());
  EXPECT_EQ(s->OpeningCashValue, 2 * 60);
  EXPECT_EQ(s->AdjustedPremium, 12);
  EXPECT_EQ(cf->CashValueBOM[0], 60);
  EXPECT_EQ(cf->CashValue[0], 70);
  // A due month pays lapses the mid-month value from just after the premium.
  EXPECT_DOUBLE_EQ(cf->Surrenders[0], cf->Lapses[0] * (0.5 * 70 + 0.5 * 65));
  EXPECT_DOUBLE_EQ(cf->CashValueInForce[0], cf->InForce[1] * 70);
  EXPECT_EQ(cf->CashValue[17], 0);  // policy month 24 ends the cover
  EXPECT_EQ(cf->CashValueEOM[16], cf->CashValue[16]);

  // The minimum without a nonforfeiture basis fails the record, under its ID.
  e.SetNonforfeitureBasis(nullptr);
  ASSERT_THAT(e.SetCashValueBasis(std::make_shared<const CashValueBasis>(
                  CashValueBasis{.Paid = std::make_shared<NonforfeitureMinimum>()})),
              IsOk());
  EXPECT_THAT(e.projectTraditional(pb, mp, *cf),
              HasMessage("P1: cash value nonforfeiture minimum: needs a nonforfeiture basis, and the engine has none"));
}

TEST(IssueCashValues, FromIssueForTheReserves) {
  auto lineEngine = [](bool nonforfeiture) {
    base::Result<assumptions::Basis> line = assumptions::LoadBasisWith(QV_TESTDATA "/hand/liability.yaml", {});
    if (!line) throw base::InternalError(line.error().Message());
    base::Result<Engine> made = NewEngine(std::make_shared<const assumptions::Basis>(std::move(*line)),
                                          Config{.HorizonMonths = 12, .ValuationDate = std::nullopt,
                                                 .Product = "term", .CashFlowTiming = 0.5});
    if (!made) throw base::InternalError(made.error().Message());
    if (nonforfeiture) made->SetNonforfeitureBasis(std::make_shared<fakeNonforfeiture>());
    return std::move(*made);
  };
  ModelPoint term = record(60);
  term.PremiumMode = "monthly";
  term.PayYears = 20;
  term.ModalPremium = 10;
  term.Traditional.CoverageYears = 20;
  assumptions::PolicyBasis pb;
  {
    SCOPED_TRACE("a 20-year term from issue: 241 values, 0 at the end of the term");
    const Engine e = lineEngine(true);
    ModelPoint mp = term;
    auto [issue, ready] = e.PrepareTermIssueCashValues(mp, pb);
    ASSERT_TRUE(ready);
    base::Result<std::vector<double>> v = issue.Values(mp, 240);
    ASSERT_THAT(v, IsOk());
    ASSERT_EQ(v->size(), 241u);
    EXPECT_EQ((*v)[120], 1200);  // from issue, not from the valuation date
    EXPECT_EQ(v->back(), 0);
    ModelPoint ended = term;
    ended.DurationMonths = 240;
    EXPECT_FALSE(e.PrepareTermIssueCashValues(ended, pb).second);
  }
  {
    SCOPED_TRACE("no cash-value or nonforfeiture basis");
    const Engine e = lineEngine(false);
    ModelPoint mp = term;
    EXPECT_FALSE(e.PrepareTermIssueCashValues(mp, pb).second);
    base::Result<std::vector<double>> v = IssueCashValues{&e}.Values(mp, 240);
    ASSERT_THAT(v, IsOk());
    EXPECT_TRUE(v->empty());
    EXPECT_TRUE(IssueCashValues{}.Values(mp, 240)->empty());
  }
}

}  // namespace
}  // namespace quorvelin::engine
