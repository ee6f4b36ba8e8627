#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "assumptions/basis/basis.h"
#include "assumptions/varying/basis_test_inputs.h"
#include "yamlx/test_helpers.h"

namespace quorvelin::assumptions {
namespace {

using basistest::columnRule;
using basistest::fixedRules;
using basistest::planRule;
using yamlx::testutil::msg;

// The table every rule subject here finds its deaths in.
SelectUltimateTable flatTable(std::string name, double q) {
  return SelectUltimateTable::fromRates(std::move(name), 0, 0, {}, std::vector<double>(121, q), false);
}

// A basis as the loader leaves one that sets nothing but a mortality table.
Basis plainBasis() {
  Basis b;
  b.MortalityTable = fixedRules<std::shared_ptr<const SelectUltimateTable>>("mortality.table", {std::make_shared<const SelectUltimateTable>(flatTable("q.csv", 0.01))});
  return b;
}

Policy planA() {
  Policy p;
  p.IssueAge = 40;
  p.PlanCode = "A";
  return p;
}

// Chargebacks whose death shares exist for plan Z only: a policy of plan A fails them.
Chargebacks failingChargebacks() {
  Chargebacks c;
  c.Base = fixedRules<ChargebackBase>("commissions.chargebacks.base", {ChargebackBase{"upfront"}});
  c.Death = planRule<std::vector<double>>("commissions.chargebacks.death_by_policy_year", "Z", {0.5});
  return c;
}

TEST(BasisFor, APlainBasisResolvesWithTheAbsentScalarsAtOne) {
  Basis b = plainBasis();
  b.LapseByPolicyYear = fixedRules<std::vector<double>>("lapse.rates_by_policy_year", {{0.1, 0.05}});
  b.MaturityAge = fixedRules<double>("maturity_age", {95});
  base::Result<PolicyBasis> pb = b.For(planA());
  ASSERT_TRUE(pb) << msg(pb.error());
  EXPECT_EQ(pb->Lapse.Scalar, 1);
  EXPECT_EQ(pb->PaidUpLapse.Scalar, 1);
  EXPECT_EQ(pb->ETIMortalityScalar, 1);
  EXPECT_EQ(pb->Lapse.ByPolicyYear, (RepeatingVector{{0.1, 0.05}}));
  EXPECT_EQ(pb->MaturityAge, 95);
  EXPECT_EQ(pb->ETIAmount, "face_less_debt");
  EXPECT_EQ(pb->Mortality.Table.Qx(40, 1), 0.01);
  EXPECT_FALSE(pb->Chargebacks);
  EXPECT_EQ(pb->PLT, nullptr);
}

// Every policy's lists are the rule's own numbers, not copies of them: a
// million policies hold one lapse list.
TEST(BasisFor, ResolvedListsShareTheRulesStorage) {
  Basis b = plainBasis();
  b.LapseByPolicyYear = fixedRules<std::vector<double>>("lapse.rates_by_policy_year", {{0.1, 0.05}});
  b.PaidUpLapseByPolicyYear = fixedRules<std::vector<double>>("paid_up_lapse_by_policy_year", {{0.2}});
  b.LapseSkew = fixedRules<std::vector<double>>("lapse.skew_by_policy_year", {{0.5, 0.25}});
  b.CommissionTrail = fixedRules<std::vector<double>>("commissions.trail_pct_of_premium_by_policy_year", {{0.05, 0.02}});
  b.CommissionTrailPctAV = fixedRules<std::vector<double>>("commissions.trail_pct_of_av_by_policy_year", {{0.01}});
  Chargebacks cb;
  cb.Base = fixedRules<ChargebackBase>("commissions.chargebacks.base", {ChargebackBase{"upfront"}});
  cb.Death = fixedRules<std::vector<double>>("commissions.chargebacks.death_by_policy_year", {{0.5, 0.25}});
  b.Chargebacks = cb;
  const auto ruleData = [](const Varying<std::vector<double>>& v) { return v.rules->front().value.data(); };
  Policy other = planA();
  other.IssueAge = 60;
  for (const Policy& p : {planA(), other}) {
    base::Result<PolicyBasis> pb = b.For(p);
    ASSERT_TRUE(pb) << msg(pb.error());
    EXPECT_EQ(pb->Lapse.ByPolicyYear.data(), ruleData(b.LapseByPolicyYear));
    EXPECT_EQ(pb->PaidUpLapse.ByPolicyYear.data(), ruleData(b.PaidUpLapseByPolicyYear));
    EXPECT_EQ(pb->Lapse.Skew.data(), ruleData(b.LapseSkew));
    EXPECT_EQ(pb->CommissionTrail.data(), ruleData(b.CommissionTrail));
    EXPECT_EQ(pb->CommissionTrailPctAV.data(), ruleData(b.CommissionTrailPctAV));
    ASSERT_TRUE(pb->Chargebacks);
    EXPECT_EQ(pb->Chargebacks->Death.data(), ruleData(b.Chargebacks->Death));
    EXPECT_TRUE(pb->Chargebacks->Lapse.empty());
    // A copy of the resolved record (as a schedule takes) shares them too.
    const PolicyBasis copy = *pb;
    EXPECT_EQ(copy.Lapse.ByPolicyYear.data(), ruleData(b.LapseByPolicyYear));
    EXPECT_EQ(copy.Lapse.Skew, (EndingVector{0.5, 0.25}));
  }
  // The lists are views: resolving a policy and copying its basis write no
  // reference count of the basis's inputs, so workers resolving at once
  // share no counter.
  const auto counts = [&b] {
    return std::vector<long>{b.LapseByPolicyYear.rules.use_count(), b.LapseSkew.rules.use_count(),
                             b.CommissionTrail.rules.use_count(), b.MortalityTable.rules.use_count()};
  };
  const std::vector<long> before = counts();
  base::Result<PolicyBasis> kept = b.For(planA());
  ASSERT_TRUE(kept) << msg(kept.error());
  const PolicyBasis copy = *kept;
  EXPECT_EQ(counts(), before);
  EXPECT_EQ(copy.CommissionRate(3), 0.02);
}

TEST(BasisFor, PlainFailuresAreJoinedInTheirOrderAndNoBlockIsResolved) {
  Basis b = plainBasis();
  // Given in the reverse of the order the error lists them.
  b.ExpenseInflation = planRule<double>("expenses.inflation", "Z", 0.02);
  b.LapseScalar = planRule<double>("lapse.scalar", "Z", 1.1);
  b.ExpensePerPolicyPA = planRule<double>("expenses.per_policy_annual", "Z", 50);
  b.Chargebacks = failingChargebacks();
  base::Result<PolicyBasis> pb = b.For(planA());
  ASSERT_FALSE(pb);
  const std::string subject = planA().String();
  EXPECT_EQ(msg(pb.error()), "expenses.per_policy_annual: no rule matches " + subject +
                                 "\nlapse.scalar: no rule matches " + subject +
                                 "\nexpenses.inflation: no rule matches " + subject);
}

TEST(BasisFor, NoMortalityTableIsReportedAfterTheBlocks) {
  Basis b;  // no table at all
  b.Chargebacks = failingChargebacks();
  base::Result<PolicyBasis> pb = b.For(planA());
  ASSERT_FALSE(pb);
  EXPECT_NE(msg(pb.error()).find("commissions.chargebacks.death_by_policy_year: no rule matches"), std::string::npos)
      << msg(pb.error());

  b.Chargebacks.reset();
  pb = b.For(planA());
  ASSERT_FALSE(pb);
  EXPECT_EQ(msg(pb.error()), "no mortality table for " + planA().String());
}

TEST(BasisFor, ChargebacksResolveForThePolicy) {
  Basis b = plainBasis();
  Chargebacks c;
  c.Base = fixedRules<ChargebackBase>("commissions.chargebacks.base", {ChargebackBase{"all"}});
  c.Lapse = fixedRules<std::vector<double>>("commissions.chargebacks.lapse_by_policy_year", {{1, 0.5}});
  b.Chargebacks = c;
  base::Result<PolicyBasis> pb = b.For(planA());
  ASSERT_TRUE(pb) << msg(pb.error());
  ASSERT_TRUE(pb->Chargebacks);
  EXPECT_EQ(pb->Chargebacks->Base.text, "all");
  EXPECT_EQ(pb->Chargebacks->Lapse.At(2), 0.5);
  EXPECT_EQ(pb->Chargebacks->Lapse.At(3), 0);
}

TEST(BasisFor, CommissionRatesByPolicyYear) {
  Basis b = plainBasis();
  b.CommissionUpfront = fixedRules<double>("commissions.upfront_pct_of_premium", {0.9});
  b.CommissionTrail = fixedRules<std::vector<double>>("commissions.trail_pct_of_premium_by_policy_year", {{0.05, 0.02}});
  base::Result<PolicyBasis> pb = b.For(planA());
  ASSERT_TRUE(pb) << msg(pb.error());
  for (auto [year, want] : std::vector<std::pair<int64_t, double>>{{0, 0.9}, {1, 0.9}, {2, 0.05}, {3, 0.02}, {10, 0.02}}) {
    SCOPED_TRACE(year);
    EXPECT_EQ(pb->CommissionRate(year), want);
  }
  // An empty trail pays nothing after the first year.
  EXPECT_EQ(pb->CommissionRateAV(1), 0);
  EXPECT_EQ(pb->CommissionRateAV(2), 0);
  PolicyBasis none;
  none.CommissionUpfront = 0.5;
  EXPECT_EQ(none.CommissionRate(5), 0);
}

TEST(BasisFor, MaturityAgeReadPerRecordIsTruncatedOnlyWhenItIsAnAge) {
  Basis b = plainBasis();
  b.MaturityAge = columnRule("maturity_age", "mat");
  struct Case {
    std::string cell;
    std::string want;  // the age, or the error
  };
  const std::string refused = " must be a whole age from 1 to 150 (or 0 for none)";
  for (const Case& c : std::vector<Case>{{"85.9", "85"},
                                         {"0", "0"},
                                         {"150", "150"},
                                         {"151", "maturity_age = 151" + refused},
                                         {"-1", "maturity_age = -1" + refused},
                                         {"1e300", "maturity_age = 1e+300" + refused}}) {
    SCOPED_TRACE(c.cell);
    Policy p = planA();
    p.Attrs = MakeAttrs({{"mat", c.cell}});
    base::Result<PolicyBasis> pb = b.For(p);
    EXPECT_EQ(pb ? std::to_string(pb->MaturityAge) : msg(pb.error()), c.want);
  }
}

TEST(BasisFor, AccidentalFullFaceNeedsAnAccidentalShare) {
  Basis b = plainBasis();
  b.LimitedDeathBenefit = fixedRules<LimitedDeathBenefit>(
      "limited_death_benefit",
      {LimitedDeathBenefit{.AccidentalFullFace = true, .Periods = {{.ToMonth = 24, .FaceShare = 0.5}}}});
  base::Result<PolicyBasis> pb = b.For(planA());
  ASSERT_FALSE(pb);
  EXPECT_EQ(msg(pb.error()),
            "limited_death_benefit: accidental_deaths full_face needs accidental_death_share (the share of deaths "
            "that are accidental by attained age)");

  b.AccidentalDeathShare = fixedRules<AccidentalDeathShare>(
      "accidental_death_share", {AccidentalDeathShare{{.ToAge = 40, .Share = 0.3}, {.ToAge = -1, .Share = 0.1}}});
  pb = b.For(planA());
  ASSERT_TRUE(pb) << msg(pb.error());
  ASSERT_NE(pb->LimitedDeathBenefit, nullptr);
  EXPECT_TRUE(pb->LimitedDeathBenefit->AccidentalFullFace);
  ASSERT_EQ(pb->AccidentalDeathShare.size(), 2u);
  EXPECT_EQ(pb->AccidentalDeathShare[1].Share, 0.1);

  // The resolved benefit is the basis's own record, not a copy.
  EXPECT_EQ(pb->LimitedDeathBenefit.get(), &b.LimitedDeathBenefit.rules->front().value);

  // The value written `none` (no periods) is no limit, and asks for no share.
  Basis none = plainBasis();
  none.LimitedDeathBenefit =
      fixedRules<LimitedDeathBenefit>("limited_death_benefit", {LimitedDeathBenefit{.AccidentalFullFace = false}});
  pb = none.For(planA());
  ASSERT_TRUE(pb) << msg(pb.error());
  EXPECT_EQ(pb->LimitedDeathBenefit, nullptr);
}

TEST(BasisFor, AFixedFullFaceBenefitWithoutAShareGetsNoAccidentalDeaths) {
  Basis b = plainBasis();
  b.LimitedDeathBenefit = fixedRules<LimitedDeathBenefit>(
      "limited_death_benefit", {LimitedDeathBenefit{}, LimitedDeathBenefit{.AccidentalFullFace = true}});
  defaultAccidentalShare(b);
  EXPECT_EQ(b.AccidentalDeathShare.Key(), "accidental_death_share");
  EXPECT_EQ(b.AccidentalDeathShare.Values(), (std::vector<AccidentalDeathShare>{{{.ToAge = -1, .Share = 0}}}));

  // A share given, or no full-face benefit, is left alone.
  Basis given = plainBasis();
  given.LimitedDeathBenefit = b.LimitedDeathBenefit;
  given.AccidentalDeathShare = fixedRules<AccidentalDeathShare>("accidental_death_share", {{{.ToAge = -1, .Share = 0.2}}});
  defaultAccidentalShare(given);
  EXPECT_EQ(given.AccidentalDeathShare.Values().at(0).at(0).Share, 0.2);
  Basis plain = plainBasis();
  defaultAccidentalShare(plain);
  EXPECT_FALSE(plain.AccidentalDeathShare.IsSet());
}

TEST(BasisFor, ImprovementWithoutAScaleForTheSexKeepsItsTypeAndBaseYear) {
  auto female = std::make_shared<ImprovementScale>();
  auto bySex = std::make_shared<ImprovementScale>();
  bySex->bySex[Sex::Female] = female;
  MortalityImprovement imp;
  imp.Scale = bySex;
  imp.Type = ImprovementType::Generational;
  imp.BaseYear = 2019;
  imp.LastYear = 2030;
  Basis b = plainBasis();
  b.Improvement = fixedRules<MortalityImprovement>("mortality.improvement", {imp});

  Policy man = planA();
  base::Outcome<ExperienceMortality> m = b.MortalityFor(man);
  ASSERT_TRUE(m.ok()) << msg(m.error());
  EXPECT_EQ(m->Improvement.Scale, nullptr);
  EXPECT_EQ(m->Improvement.Rate, 0);
  EXPECT_EQ(m->Improvement.BaseYear, 2019);
  EXPECT_EQ(m->Improvement.Type, ImprovementType::Generational);
  EXPECT_EQ(m->Improvement.LastYear, 0);

  Policy woman = planA();
  woman.Sex = Sex::Female;
  m = b.MortalityFor(woman);
  ASSERT_TRUE(m.ok()) << msg(m.error());
  EXPECT_EQ(m->Improvement.Scale, female);
  EXPECT_TRUE(b.HasImprovement());
}

TEST(BasisFor, ETIElectionIsZeroOrOne) {
  EXPECT_EQ(msg(CheckETIElection(0)), "");
  EXPECT_EQ(msg(CheckETIElection(1)), "");
  EXPECT_EQ(msg(CheckETIElection(0.5)),
            "eti_election = 0.5 must be 0 or 1: 0, a lapse takes the cash value; 1, a lapse during the premium period "
            "takes extended term (reduced paid-up is not supported; a lapse takes the cash value or extended term "
            "(eti_election 0 or 1))");

  Basis b;
  EXPECT_FALSE(b.ElectsETI());
  b.ETIElection = fixedRules<double>("eti_election", {0, 1});
  EXPECT_TRUE(b.ElectsETI());
  // Read per record, it elects even when every record may hold 0.
  b.ETIElection = columnRule("eti_election", "eti");
  EXPECT_TRUE(b.ElectsETI());
  b.MaturityAge = fixedRules<double>("maturity_age", {0});
  EXPECT_FALSE(b.matures());
  b.MaturityAge = columnRule("maturity_age", "mat");
  EXPECT_TRUE(b.matures());
}

TEST(BasisFor, IssueAgeTablesInOrderLeavingOutWhatDoesNotResolve) {
  auto table = [](std::string name) { return std::make_shared<const SelectUltimateTable>(flatTable(name, 0.01)); };
  Basis b;
  b.MortalityTable = fixedRules<std::shared_ptr<const SelectUltimateTable>>("mortality.table", {table("mort")});
  UniversalLife ul;
  ul.COITable = table("coi");
  ul.GuaranteedCOITable = table("gcoi");
  ul.SecondaryGuarantees = {{.Name = "nlg", .HasCOITable = true, .COITable = table("sg1")},
                            {.Name = "ssg", .HasCOITable = false, .COITable = table("sg2")}};
  b.UniversalLife = ul;
  InterestSensitiveWholeLife iswl;
  iswl.COITable = table("iswl");
  b.ISWL = iswl;

  auto names = [](const std::vector<SelectUltimateTable>& ts) {
    std::vector<std::string> out;
    for (const SelectUltimateTable& t : ts) out.emplace_back(t.Name);
    return out;
  };
  EXPECT_EQ(names(b.IssueAgeTablesFor(planA(), {})), (std::vector<std::string>{"mort", "coi", "gcoi", "sg1", "iswl"}));

  // The indexed UL's own part takes the place of the universal life block;
  // a mortality table that does not resolve for the policy is left out.
  IndexedUniversalLife iul;
  iul.UL.COITable = table("iul-coi");
  b.IndexedUniversalLife = iul;
  b.MortalityTable = planRule<std::shared_ptr<const SelectUltimateTable>>("mortality.table", "Z", table("mort"));
  EXPECT_EQ(names(b.IssueAgeTablesFor(planA(), {})), (std::vector<std::string>{"iul-coi", "iswl"}));

  // The same order from a resolved basis.
  PolicyBasis pb;
  pb.Mortality.Table = flatTable("mort", 0.01);
  auto pul = std::make_shared<PolicyUniversalLife>();
  pul->COITable = table("coi");
  pul->SecondaryGuarantees = {{.Guarantee = &ul.SecondaryGuarantees[0], .COITable = table("sg1")},
                              {.Guarantee = &ul.SecondaryGuarantees[1], .COITable = table("sg2")}};
  pb.UniversalLife = pul;
  std::vector<std::string> each;
  pb.EachIssueAgeTable([&each](const SelectUltimateTable& t) { each.emplace_back(t.Name); });
  EXPECT_EQ(each, (std::vector<std::string>{"mort", "coi", "sg1"}));
}

// One basis, read without locks by many workers at once (run under the
// sanitizers): every worker gets the same answers.
TEST(BasisFor, ManyThreadsResolveOneBasis) {
  Basis b = plainBasis();
  b.LapseScalar = fixedRules<double>("lapse.scalar", {1.2});
  b.CommissionTrail = fixedRules<std::vector<double>>("commissions.trail_pct_of_premium_by_policy_year", {{0.05}});
  b.MaturityAge = columnRule("maturity_age", "mat");
  Chargebacks c;
  c.Death = fixedRules<std::vector<double>>("commissions.chargebacks.death_by_policy_year", {{0.5}});
  b.Chargebacks = c;
  const Basis& shared = b;
  std::vector<int64_t> ages(8);
  {
    std::vector<std::jthread> workers;
    for (size_t t = 0; t < ages.size(); ++t) {
      workers.emplace_back([&, t] {
        Policy p = planA();
        p.Attrs = MakeAttrs({{"mat", std::to_string(80 + t)}});
        for (int i = 0; i < 200; ++i) {
          base::Result<PolicyBasis> pb = shared.For(p);
          if (!pb || pb->Lapse.Scalar != 1.2 || pb->CommissionRate(5) != 0.05) return;
          ages[t] = pb->MaturityAge;
        }
      });
    }
  }
  for (size_t t = 0; t < ages.size(); ++t) EXPECT_EQ(ages[t], static_cast<int64_t>(80 + t));
}

}  // namespace
}  // namespace quorvelin::assumptions
