#include "products/traditional/eti.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "assumptions/basis/basis.h"
#include "assumptions/varying/select_ultimate.h"
#include "engine/aggregate.h"
#include "engine/columns.h"
#include "engine/nonforfeiture.h"
#include "products/traditional/traditional.h"
#include "testkit/matchers.h"

namespace quorvelin::engine {
namespace {

using testkit::HasMessage;
using testkit::IsOk;

// Term cover of 1 costs 0.001 a month up to End (month 240); a pure
// endowment of 1 at End costs 0.2 from any month.
class fakeETIValues final : public projection::ETIValues, public projection::PureEndowmentCap {
 public:
  explicit fakeETIValues(bool caps = false) : caps_(caps) {}
  int64_t End() const override { return 240; }
  double EndowmentNSP(int64_t k) const override { return k <= 240 ? 0.2 : 0; }
  double TermNSP(int64_t k, int64_t m) const override {
    if (m <= 0 || k >= 240) return 0;
    return 0.001 * static_cast<double>(m < 240 - k ? m : 240 - k);
  }
  bool CapsPureEndowment() const override { return caps_; }

 private:
  bool caps_;
};

etiPolicy policyOn(std::shared_ptr<const projection::ETIValues> vals, bool capped = false) {
  etiPolicy p;
  p.vals = std::move(vals);
  p.election = 1;
  p.fullFace = true;
  p.face0 = 1000;
  p.capped = capped;
  return p;
}

TEST(ExtendedTerm, PurchaseByCashValue) {
  // Bought at month 12 after a lapse in month 11, face 1,000: cover to End
  // costs 228, each month 1, and an endowment of 1,000 costs 200.
  struct Case {
    const char* name;
    double cash;
    bool capped;
    double bought;
    int64_t expiry;
    double endow, aboveFace, cappedElect, unused;
  };
  const std::vector<Case> cases = {
      {"no cash value", 0, false, 0, 0, 0, 0, 0, 0},
      {"negative net cash value", -5, false, 0, 0, 0, 0, 0, 0},
      {"less than a month's price", 0.5, false, 0, 0, 0, 0, 0, 0},
      {"five and a half months", 5.5, false, 2, 17, 0, 0, 0, 0},
      {"just below cover to End", 228 * (1 - 1e-13), false, 2, 240, 0, 0, 0, 0},
      {"an endowment of 500", 328, false, 2, 240, 1000, 0, 0, 0},
      {"an endowment above the face", 628, false, 2, 240, 4000, 2, 0, 0},
      {"capped at the face", 628, true, 2, 240, 2000, 0, 2, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    etiPolicy p = policyOn(std::make_shared<fakeETIValues>(), c.capped);
    EXPECT_EQ(p.buy(11, 12, 2, c.cash, 1000, 0), c.bought);
    if (c.bought == 0) {
      EXPECT_TRUE(p.groups.empty());
      continue;
    }
    ASSERT_EQ(p.groups.size(), 1u);
    EXPECT_EQ(p.groups[0].expiry, c.expiry);
    EXPECT_EQ(p.groups[0].lives, 2);
    EXPECT_EQ(p.groups[0].amount, 2000);
    EXPECT_NEAR(p.groups[0].endow, c.endow, 1e-9);
    EXPECT_EQ(p.aboveFace, c.aboveFace);
    EXPECT_EQ(p.cappedElect, c.cappedElect);
    EXPECT_NEAR(p.unused, c.unused, 1e-9);
  }
  // A lapse before the premium buys from its own month: one month of cover
  // ends at dur + 1 and buys nothing.
  etiPolicy p = policyOn(std::make_shared<fakeETIValues>());
  EXPECT_EQ(p.buy(11, 11, 2, 1.5, 1000, 0), 0);
  // Purchases that end in the same month share one cohort.
  EXPECT_EQ(p.buy(11, 12, 1, 5.5, 1000, 0), 1);
  EXPECT_EQ(p.buy(12, 13, 1, 4.5, 1000, 0), 1);
  ASSERT_EQ(p.groups.size(), 1u);
  EXPECT_EQ(p.groups[0].lives, 2);
}

TEST(ExtendedTerm, ElectsOnlyInThePremiumPeriod) {
  struct Case {
    int64_t dur;
    bool single, before;
    int64_t k;
    bool allowed;
  };
  for (const Case c : std::vector<Case>{{118, false, false, 119, true},
                                        {119, false, false, 120, false},
                                        {119, false, true, 119, true},
                                        {120, false, true, 120, false},
                                        {10, true, false, 11, false}}) {
    SCOPED_TRACE(c.dur);
    EXPECT_EQ(etiPurchaseMonth(c.dur, 10, c.single, c.before), std::make_pair(c.k, c.allowed));
  }
}

TEST(ExtendedTerm, MonthOfTheCohorts) {
  assumptions::ExperienceMortality m;
  m.Table = assumptions::SelectUltimateTable::fromRates("flat", 0, 0, {}, std::vector<double>(121, 0.12), true);
  projection::ETIFlows out;
  etiFlowCols().alloc(out, 3);
  etiPolicy p = policyOn(std::make_shared<fakeETIValues>());
  p.out = &out;
  p.add({.expiry = 14, .lives = 2, .amount = 2000, .endow = 100});
  {
    SCOPED_TRACE("a scalar of 1 keeps the loop's monthly rate; no paid-up lapse, no surrender value");
    const etiMonth r = etiStep(&p, 0, 12, m, 1000, 0.12, 0.01, 0, 0.5);
    EXPECT_EQ(r.livesAtStart, 2);
    EXPECT_DOUBLE_EQ(r.deathBenefits, 2000 * 0.01);
    EXPECT_EQ(r.surrenderValue, 0);
    EXPECT_EQ(r.maturing, 0);
    EXPECT_DOUBLE_EQ(out.Deaths[0], 0.02);
    EXPECT_DOUBLE_EQ(p.inForce(), 2 * 0.99);
  }
  {
    SCOPED_TRACE("the last month: survivors expire and take the endowment");
    p.scalar = 2;
    const double qm = m.MonthlyQ(0.24, 13 % 12);
    const etiMonth r = etiStep(&p, 1, 13, m, 1000, 0.12, 0.01, 0.1, 0.5);
    EXPECT_DOUBLE_EQ(out.Deaths[1], 2 * 0.99 * qm);
    EXPECT_GT(r.surrenderValue, 0);
    EXPECT_DOUBLE_EQ(out.Expiries[1], 2 * 0.99 * (1 - 0.1) * (1 - qm));
    EXPECT_DOUBLE_EQ(r.maturing, 100 * 0.99 * (1 - 0.1) * (1 - qm));
    EXPECT_TRUE(p.groups.empty());
  }
}

class etiNonforfeiture final : public NonforfeitureBasis {
 public:
  explicit etiNonforfeiture(bool eti) : eti_(eti) {}
  ReserveLabel Label() const override { return {"term", "test", "none"}; }
  base::Error PolicyValues(const ModelPoint& mp, NonforfeitureSchedule& out) const override {
    for (size_t i = 0; i < out.CashValue.size(); i++)
      out.CashValue[i] = 10.0 * static_cast<double>(mp.DurationMonths + static_cast<int64_t>(i));
    if (eti_ && out.WantETI) out.ETI = std::make_shared<fakeETIValues>();
    return {};
  }

 private:
  bool eti_;
};

struct etiLine {
  Engine e;
  assumptions::PolicyBasis pb;
};

etiLine electingLine(bool etiValues) {
  assumptions::Basis b;
  b.DiscountRate = 0.04;
  base::Result<Engine> e = NewEngine(std::make_shared<const assumptions::Basis>(std::move(b)),
                                     Config{.HorizonMonths = 24, .ValuationDate = std::nullopt, .Product = "term", .CashFlowTiming = 0.5});
  if (!e) throw base::InternalError(e.error().Message());
  e->SetNonforfeitureBasis(std::make_shared<etiNonforfeiture>(etiValues));
  assumptions::PolicyBasis pb;
  pb.Mortality.Table = assumptions::SelectUltimateTable::fromRates("flat", 0, 0, {}, std::vector<double>(121, 0.01), true);
  pb.Lapse.ByPolicyYear = assumptions::RepeatingVector(std::vector<double>{0.1});
  pb.PaidUpLapse.ByPolicyYear = assumptions::RepeatingVector(std::vector<double>{});
  pb.ETIElection = 1;
  pb.ETIAmount = "face";
  return {std::move(*e), std::move(pb)};
}

ModelPoint payer() {
  ModelPoint mp;
  mp.ID = "E1";
  mp.IssueAge = 40;
  mp.Face = 100000;
  mp.PolicyCount = 1;
  mp.PremiumMode = "monthly";
  mp.PayYears = 20;
  mp.ModalPremium = 50;
  mp.Traditional.CoverageYears = 20;
  mp.DurationMonths = 12;
  mp.PaidMonths = 12;
  return mp;
}

TEST(ExtendedTerm, SetUpRefusals) {
  ModelPoint onETI = payer();
  onETI.Traditional.ETI = std::make_shared<projection::ETIStatus>(projection::ETIStatus{.Amount = 100000, .ExpiryMonth = 12});
  struct Case {
    const char* name;
    bool etiValues;
    double election;
    ModelPoint mp;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"no extended term values", false, 1, payer(),
       "E1: eti_election needs a nonforfeiture basis that gives extended term values"},
      {"on extended term without the election", true, 0, onETI,
       "E1: eti_amount: a record on extended term needs a line with eti_election above 0"},
      {"expiry at the valuation month", true, 1, onETI,
       "E1: eti_expiry_month 12 is not after the policy month at the valuation date (12)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    etiLine l = electingLine(c.etiValues);
    l.pb.ETIElection = c.election;
    std::unique_ptr<CashFlows> cf = l.e.NewCashFlows();
    EXPECT_THAT(l.e.projectTraditional(l.pb, c.mp, *cf), HasMessage(c.err));
  }
}

TEST(ExtendedTerm, LapsesElectAndRecordsOnExtendedTermRunOff) {
  etiLine l = electingLine(true);
  std::unique_ptr<CashFlows> cf = l.e.NewCashFlows();
  cf->mayStop = false;
  ASSERT_THAT(l.e.projectTraditional(l.pb, payer(), *cf), IsOk());
  // Cash value 130 at month 13 buys one month of 100,000 at 100 a month.
  ASSERT_TRUE(cf->ETI.has_value());
  EXPECT_GT(cf->Lapses[0], 0);
  EXPECT_DOUBLE_EQ(cf->ETI->Elections[0], cf->Lapses[0]);
  EXPECT_DOUBLE_EQ(cf->Surrenders[0], 0);
  EXPECT_DOUBLE_EQ(cf->ETI->InForce[1], cf->Lapses[0]);
  EXPECT_DOUBLE_EQ(cf->ETI->Deaths[1], cf->Lapses[0] * cf->QxMonthly[1]);

  // Already on extended term, ending next month with an endowment of 10.
  ModelPoint onETI = payer();
  onETI.PolicyCount = 3;
  onETI.Traditional.ETI =
      std::make_shared<projection::ETIStatus>(projection::ETIStatus{.Amount = 50000, .ExpiryMonth = 13, .Endowment = 10});
  base::Result<Summary> s = l.e.projectTraditional(l.pb, onETI, *cf);
  ASSERT_THAT(s, IsOk());
  EXPECT_EQ(cf->InForce[0], 0);
  EXPECT_EQ(cf->Premiums[0], 0);
  EXPECT_EQ(cf->ETI->InForce[0], 3);
  EXPECT_DOUBLE_EQ(cf->ETI->AmountInForce[0], 150000);
  EXPECT_DOUBLE_EQ(cf->DeathBenefits[0], 150000 * cf->QxMonthly[0]);
  EXPECT_DOUBLE_EQ(cf->ETI->Expiries[0], 3 * (1 - cf->QxMonthly[0]));
  EXPECT_DOUBLE_EQ(cf->Maturities[0], 30 * (1 - cf->QxMonthly[0]));
  EXPECT_EQ(cf->ETI->InForce[1], 0);
  EXPECT_EQ(s->EndETIInForce, 0);
  // The group sums the record's extended-term columns.
  Aggregate g = Aggregate::New(24);
  g.AddPolicy(*cf, *s);
  g.AddPolicy(*cf, *s);
  ASSERT_TRUE(g.ETI.has_value());
  EXPECT_EQ(g.ETI->InForce[0], 6);
  EXPECT_DOUBLE_EQ(g.ETI->Expiries[0], 2 * cf->ETI->Expiries[0]);
}

TEST(ExtendedTerm, EligibilityForTheReserves) {
  // Pay years 20: the last purchase month is 239.
  struct Case {
    const char* name;
    int64_t dur, paid;
    bool before, want;
  };
  for (const Case c : std::vector<Case>{{"mid-term", 12, 12, false, true},
                                        {"last month, after the premium", 239, 239, false, false},
                                        {"last month, before its premium", 239, 239, true, true},
                                        {"last month, premium paid ahead", 239, 240, true, false}}) {
    SCOPED_TRACE(c.name);
    ModelPoint mp = payer();
    mp.DurationMonths = c.dur;
    mp.PaidMonths = c.paid;
    EXPECT_EQ(mp.canElectExtendedTerm(c.before), c.want);
    projection::ETIFlows f{.lapseBeforePremium = c.before};
    EXPECT_EQ(f.CanElect(mp), c.want);
  }
  etiLine l = electingLine(true);
  EXPECT_TRUE(l.e.CanElectExtendedTerm(payer(), l.pb));
  ModelPoint single = payer();
  single.PremiumMode = "single";
  EXPECT_FALSE(l.e.CanElectExtendedTerm(single, l.pb));
  l.pb.ETIElection = 0;
  EXPECT_FALSE(l.e.CanElectExtendedTerm(payer(), l.pb));
}

}  // namespace
}  // namespace quorvelin::engine
