#include "assumptions/blocks/premium.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "assumptions/varying/policy.h"
#include "assumptions/varying/varying_test_helpers.h"
#include "base/format.h"
#include "testkit/matchers.h"
#include "yamlx/decode.h"

namespace quorvelin::assumptions {
namespace {

using testkit::HasMessage;
using testkit::IsOk;
using testutil::rulesOf;

using Lists = std::vector<std::vector<double>>;

TEST(PremiumBlock, ModifiedAndSteppedPatterns) {
  Premium p;
  EXPECT_FALSE(p.Modified());
  p.ScaleByPolicyYear = rulesOf<std::vector<double>>({{1}, {1, 1}});
  EXPECT_FALSE(p.Modified());
  p.ScaleByPolicyYear = rulesOf<std::vector<double>>({{1}, {1, 1.1}});
  EXPECT_TRUE(p.Modified());

  p.Type = "fixed_pct";
  p.PctOf = "face";
  p.PctByPolicyYear = rulesOf<std::vector<double>>({{0.02, 0.02}});
  EXPECT_FALSE(p.SteppedPct());
  p.PctByPolicyYear = rulesOf<std::vector<double>>({{0.02, 0.02}, {0.02, 0.03}});
  EXPECT_TRUE(p.SteppedPct());
  p.PctOf = "account_value";
  EXPECT_FALSE(p.SteppedPct());

  const PremiumRateTable level = PremiumRateTable::Grid("L", 0, Lists{{1, 1}, {2, 2}});
  const PremiumRateTable stepped = PremiumRateTable::Grid("S", 0, Lists{{1, 1}, {2, 2.5}});
  EXPECT_FALSE(level.Stepped());
  EXPECT_TRUE(stepped.Stepped());
  p.Type = "rate_per_1000";
  p.RateTable = rulesOf<PremiumRateTable>({level});
  EXPECT_FALSE(p.SteppedRates());
  p.RateTable = rulesOf<PremiumRateTable>({level, stepped});
  EXPECT_TRUE(p.SteppedRates());
  p.Type = "fixed_amount";
  EXPECT_FALSE(p.SteppedRates());
}

TEST(PremiumBlock, GivesModeAndRates) {
  EXPECT_FALSE(GivesMode(nullptr));
  Premium p;
  EXPECT_FALSE(GivesMode(&p));
  p.Mode = rulesOf<std::string>({""});
  EXPECT_FALSE(GivesMode(&p));
  p.Mode = rulesOf<std::string>({"", "monthly"});
  EXPECT_TRUE(GivesMode(&p));

  const PremiumRateTable t = PremiumRateTable::Grid("T1", 18, Lists{{1.5, 1.5}, {1.6, 1.7}});
  Policy at19;
  at19.IssueAge = 19;
  EXPECT_EQ(t.Rates(at19).value(), (std::vector<double>{1.6, 1.7}));
  Policy at20;
  at20.IssueAge = 20;
  EXPECT_EQ(t.Rates(at20).error().Message(),
            "rate_table T1 has no row for issue age 20 (its issue ages are 18 to 19)");
}


// The block where a liability file holds it, so that paths are real.
struct premiumHolder {
  std::optional<premiumFile> premium{};
  template <class V>
  void visitFields(V&& v) {
    v("premium", premium);
  }
};

// The block decoded and built; its tables stand for names without a file.
base::Outcome<Premium> premiumBuilt(std::string_view yaml) {
  premiumHolder h;
  if (base::Error err = yamlx::Decode("premium:\n" + std::string(yaml), h)) return err;
  const tableLoader<PremiumRateTable> open = [](std::string_view name) -> loadedTable<PremiumRateTable> {
    return {std::make_shared<const PremiumRateTable>(namedZeroPremiumRateTable(std::string(name))), base::Error{}};
  };
  return buildWith(h.premium.value_or(premiumFile{}), open);
}

std::string premiumMessage(const base::Error& err) { return err ? err.Message() : ""; }

TEST(PremiumBuild, WordsListsAndRateInputs) {
  struct Case {
    const char* yaml;
    const char* type;  // the type built
    const char* err;
  };
  const Case cases[] = {
      {"  {}\n", "fixed_amount", ""},
      {"  type: ' Fixed_PCT '\n  pct_of: Face\n  pct_by_policy_year: [0.02]\n", "fixed_pct", ""},
      {"  type: rate_per_1000\n  rate_table: t.csv\n  policy_fee_annual: 60\n  modal_factors: {monthly: 0.09}\n",
       "rate_per_1000", ""},
      // Solved keeps fixed_amount, by which the rate table is judged too.
      {"  type: SOLVED\n  rate_table: t.csv\n", "fixed_amount",
       "premium.type: solved is not supported yet (see the product backlog); use fixed_amount, fixed_pct or "
       "rate_per_1000\npremium.rate_table applies to type: rate_per_1000 only; this one is type: fixed_amount"},
      {"  type: level\n", "fixed_amount",
       "premium.type \"level\" must be fixed_amount, fixed_pct or rate_per_1000"},
      // The rate_per_1000 keys of another type, in the keys' order.
      {"  type: fixed_pct\n  pct_of: face\n  pct_by_policy_year: [0.02]\n  rate_table: t.csv\n"
       "  policy_fee_annual: 60\n",
       "fixed_pct",
       "premium.policy_fee_annual applies to type: rate_per_1000 only; this one is type: fixed_pct\n"
       "premium.rate_table applies to type: rate_per_1000 only; this one is type: fixed_pct"},
      {"  pct_by_policy_year: [0.1]\n", "fixed_amount",
       "premium.pct_by_policy_year applies to type fixed_pct only; leave it [] for fixed_amount"},
      {"  type: fixed_pct\n", "fixed_pct",
       "premium.type fixed_pct needs premium.pct_of: face or account_value\npremium.type fixed_pct needs "
       "premium.pct_by_policy_year: the annual premium as a share of the face or account value, by policy year"},
      {"  type: fixed_pct\n  pct_of: account_value\n  pct_by_policy_year: []\n", "fixed_pct",
       "premium.type fixed_pct needs premium.pct_by_policy_year: the annual premium as a share of the account value, "
       "by policy year"},
      {"  type: fixed_pct\n  pct_of: face\n  pct_by_policy_year: [0.5, 1.2]\n", "fixed_pct",
       "premium.pct_by_policy_year[1] = 1.2 is outside [0, 1]"},
      {"  type: fixed_pct\n  pct_of: face\n  pct_by_policy_year: [0.02]\n  scale_by_policy_year: [1, 1.1]\n",
       "fixed_pct",
       "premium.scale_by_policy_year: a fixed_pct premium is already a pattern by policy year (pct_by_policy_year); "
       "leave the scale out"},
      {"  scale_by_policy_year: [1, -0.5]\n", "fixed_amount",
       "premium.scale_by_policy_year[1] = -0.5 must not be negative"},
      {"  type: rate_per_1000\n  pct_of: face\n", "rate_per_1000",
       "premium.pct_of applies to type fixed_pct only; leave it out for rate_per_1000 (the premium is per 1,000 of "
       "the face)"},
      {"  type: rate_per_1000\n  policy_fee_annual: -1\n", "rate_per_1000",
       "premium.policy_fee_annual = -1 must not be negative"},
      {"  type: rate_per_1000\n  modal_factors: {annual: 0}\n", "rate_per_1000",
       "premium.modal_factors: annual = 0 must be positive"},
      {"  mode: weekly\n", "fixed_amount",
       "premium.mode \"weekly\" must be annual, semiannual, quarterly, monthly or single"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    base::Outcome<Premium> p = premiumBuilt(c.yaml);
    ASSERT_TRUE(p.has_value()) << premiumMessage(p.error());
    EXPECT_EQ(premiumMessage(p.error()), c.err);
    EXPECT_EQ(p->Type, c.type);
  }
}

TEST(PremiumBuild, QuestionsLookAtEveryValue) {
  struct Case {
    const char* yaml;
    bool modified, givesMode, charges;
  };
  const Case cases[] = {
      {"  {}\n", false, false, false},
      {"  scale_by_policy_year: []\n", false, false, false},  // reads [1]
      {"  scale_by_policy_year: [1, 1]\n", false, false, false},
      {"  scale_by_policy_year: [{plan: A, value: [1]}, {value: [1, 1.1]}]\n", true, false, false},
      {"  mode: ' Monthly'\n", false, true, false},
      {"  front_end_load_by_policy_year: [0, 0]\n  bonus_by_policy_year: [0, 0.01]\n", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    base::Outcome<Premium> p = premiumBuilt(c.yaml);
    ASSERT_THAT(p.error(), IsOk());
    EXPECT_EQ(p->Modified(), c.modified);
    EXPECT_EQ(GivesMode(&*p), c.givesMode);
    EXPECT_EQ(p->HasCharges(), c.charges);
  }
  base::Outcome<Premium> monthly = premiumBuilt("  mode: Monthly\n");
  EXPECT_EQ(monthly->Mode.Values(), std::vector<std::string>{"monthly"});
  EXPECT_EQ(premiumBuilt("  scale_by_policy_year: []\n")->ScaleByPolicyYear.Values(),
            std::vector<std::vector<double>>{{1}});
}

Policy premiumPolicy(std::string plan) {
  Policy p;
  p.IssueAge = 40;
  p.PlanCode = std::move(plan);
  p.UWClass = "standard";
  p.Smoker = "nonsmoker";
  return p;
}

TEST(PremiumFor, ResolvesWhatTheTypeReads) {
  struct Case {
    const char* yaml;
    const char* plan;
    std::vector<double> rates;
    double fee;
    ModalFactors factors;
    const char* err;
  };
  const Case cases[] = {
      {"  pct_by_policy_year: []\n", "A", {}, 0, {}, ""},
      {"  type: rate_per_1000\n  rate_table: t.csv\n  policy_fee_annual: 60\n"
       "  modal_factors: [{plan: A, value: {annual: 1, monthly: 0.09}}]\n",
       "A", {0}, 60, {.Annual = 1, .Monthly = 0.09}, ""},
      {"  type: rate_per_1000\n  modal_factors: [{plan: A, value: {annual: 1, monthly: 0.09}}]\n", "B", {}, 0, {},
       "premium: premium.modal_factors: no rule matches sex M, issue age 40, plan \"B\", uw class \"standard\", "
       "smoker \"nonsmoker\", cohort \"\""},
      // The lists fail first, and alone: the rate inputs are not resolved.
      {"  type: rate_per_1000\n  bonus_by_policy_year: [{plan: A, value: [0.01]}]\n"
       "  policy_fee_annual: [{plan: A, value: 60}]\n",
       "B", {}, 0, {},
       "premium.bonus_by_policy_year: no rule matches sex M, issue age 40, plan \"B\", uw class \"standard\", "
       "smoker \"nonsmoker\", cohort \"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    base::Outcome<Premium> p = premiumBuilt(c.yaml);
    ASSERT_THAT(p.error(), IsOk());
    base::Result<PolicyPremium> pp = p->For(premiumPolicy(c.plan));
    if (*c.err != '\0') {
      EXPECT_THAT(pp, HasMessage(c.err));
      continue;
    }
    ASSERT_THAT(pp, IsOk());
    EXPECT_EQ(pp->Type, p->Type);
    EXPECT_EQ(pp->RatePer1000, RepeatingVector(c.rates));
    EXPECT_EQ(pp->PolicyFee, c.fee);
    for (int64_t n : {1, 2, 4, 12}) EXPECT_EQ(pp->ModalFactors.Factor(n), c.factors.Factor(n)) << n;
  }
}

TEST(PremiumFor, ListsAreSharedWithTheirRules) {
  base::Outcome<Premium> p = premiumBuilt(
      "  type: fixed_pct\n  pct_of: face\n  pct_by_policy_year: [0.05, 0.03]\n"
      "  front_end_load_by_policy_year: [0.06]\n");
  ASSERT_THAT(p.error(), IsOk());
  base::Result<PolicyPremium> pp = p->For(premiumPolicy("A"));
  ASSERT_THAT(pp, IsOk());
  EXPECT_EQ(pp->PctByPolicyYear.data(), p->PctByPolicyYear.rules->front().value.data());
  EXPECT_EQ(pp->PctByPolicyYear.At(5), 0.03);
  EXPECT_EQ(pp->ScaleByPolicyYear, RepeatingVector({1}));
  EXPECT_EQ(pp->FrontEndLoad.AtMonth(pp->FrontEndLoadIndex, 30), 0.06);
  EXPECT_TRUE(pp->RatePer1000.empty());
}

TEST(PremiumRead, ThePagesReadNoFile) {
  base::Outcome<Premium> p = ReadPremium("type: rate_per_1000\nrate_table: ' /etc/passwd '\n");
  ASSERT_THAT(p.error(), IsOk());
  const std::vector<PremiumRateTable> tables = p->RateTable.Values();
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].Name(), "/etc/passwd");
  Policy old;
  old.IssueAge = 200;
  EXPECT_EQ(tables[0].Rates(old).value(), std::vector<double>{0});
  EXPECT_THAT(ReadPremium("type: fixed_pct\nbogus: 1\n").error(), HasMessage(testing::HasSubstr("bogus")));
  EXPECT_FALSE(ReadPremium("type: fixed_pct\nbogus: 1\n").has_value());
}

// The product a premium block must fit, as the basis's other blocks describe it.
struct premiumProductCase {
  const char* name;
  const char* yaml;
  premiumProduct product;
  const char* err;
};

TEST(PremiumChecks, AgainstTheProduct) {
  ContractTerms single;
  ContractTerms flexible;
  flexible.PremiumType = "flexible";
  const premiumProduct fda{.deferredAnnuity = &single, .deferredAnnuityKey = "account_value"};
  const premiumProduct fia{.deferredAnnuity = &single, .deferredAnnuityKey = "fixed_indexed_annuity"};
  const premiumProduct flexibleFDA{.deferredAnnuity = &flexible, .deferredAnnuityKey = "account_value"};
  const premiumProduct ul{.universalLife = true};
  const premiumProduct iul{.indexedUniversalLife = true};
  const premiumProduct iswl{.interestSensitiveWholeLife = true};
  const premiumProduct iswlAndUL{.universalLife = true, .interestSensitiveWholeLife = true};
  const premiumProduct term{.postLevelTerm = true};
  const char* pctOfFace = "  type: fixed_pct\n  pct_of: face\n  pct_by_policy_year: [0.02]\n";
  const char* pctOfAV = "  type: fixed_pct\n  pct_of: account_value\n  pct_by_policy_year: [0.02]\n";
  const premiumProductCase cases[] = {
      {"fia has no face", pctOfFace, fia,
       "premium.pct_of face: an FDA has no face; use account_value\npremium: a single premium annuity takes only "
       "front_end_load_by_policy_year and bonus_by_policy_year from the premium block (its premium is the record's, "
       "at issue); leave out type fixed_pct and scale_by_policy_year, or set fixed_indexed_annuity.premium_type: "
       "flexible"},
      {"iswl before ul", pctOfAV, iswlAndUL,
       "premium.pct_of account_value: interest-sensitive whole life is a fixed-premium contract, so its premium "
       "cannot be a share of its policy fund (interest_sensitive_whole_life); use face"},
      {"ul has an account value", pctOfAV, ul, ""},
      {"whole life has none", pctOfAV, {},
       "premium.pct_of account_value needs an account value (an account_value, fixed_indexed_annuity, "
       "universal_life or indexed_universal_life block); use face"},
      {"whole life, zero loads", "  front_end_load_by_policy_year: [0, 0]\n", {}, ""},
      {"whole life, a load", "  front_end_load_by_policy_year: [0, 0.02]\n", {},
       "premium.front_end_load_by_policy_year and premium.bonus_by_policy_year apply to account value contracts "
       "(FDA, FIA, UL and IUL) only; leave them []"},
      {"iswl, load and bonus", "  front_end_load_by_policy_year: [0.02]\n  bonus_by_policy_year: [0.01]\n", iswl,
       "premium.front_end_load_by_policy_year: interest-sensitive whole life takes its premium load from "
       "interest_sensitive_whole_life.premium_load_by_policy_year; leave it []\npremium.bonus_by_policy_year: "
       "interest-sensitive whole life takes no premium bonus; leave it []"},
      {"ul, a load", "  front_end_load_by_policy_year: [0.02]\n", ul,
       "premium.front_end_load_by_policy_year: universal life takes its premium load from "
       "universal_life.charges.premium_load_by_policy_year; leave it []"},
      {"iul, a load", "  front_end_load_by_policy_year: [0.02]\n", iul,
       "premium.front_end_load_by_policy_year: indexed universal life takes its premium load from "
       "indexed_universal_life.charges.premium_load_by_policy_year; leave it []"},
      {"post-level term, a scale", "  scale_by_policy_year: [1, 1.2]\n", term,
       "premium.scale_by_policy_year: post-level term premiums (ART) are already a pattern of their own; leave the "
       "scale out of a line with post_level_term"},
      {"post-level term, no scale", "  scale_by_policy_year: [1]\n", term, ""},
      {"whole life, single", "  mode: [{plan: A, value: annual}, {value: single}]\n", {},
       "premium.mode single applies to a deferred annuity (FDA, FIA) only; a single premium policy here is "
       "premium_mode single on its record, or use annual, semiannual, quarterly or monthly"},
      {"fda, single", "  mode: single\n", fda, ""},
      {"single premium fda", pctOfAV, fda,
       "premium: a single premium annuity takes only front_end_load_by_policy_year and bonus_by_policy_year from the "
       "premium block (its premium is the record's, at issue); leave out type fixed_pct and scale_by_policy_year, or "
       "set account_value.premium_type: flexible"},
      {"flexible premium fda", pctOfAV, flexibleFDA, ""},
  };
  for (const premiumProductCase& c : cases) {
    SCOPED_TRACE(c.name);
    base::Outcome<Premium> p = premiumBuilt(c.yaml);
    ASSERT_THAT(p.error(), IsOk());
    EXPECT_EQ(premiumMessage(validatePremium(&*p, c.product)), c.err);
  }
  EXPECT_EQ(premiumMessage(validatePremium(nullptr, fia)), "");
}

}  // namespace
}  // namespace quorvelin::assumptions
