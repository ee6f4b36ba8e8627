#include "assumptions/blocks/post_level_term.h"

#include <gtest/gtest.h>

#include "assumptions/varying/blockleaves.h"
#include "assumptions/varying/policy.h"
#include "assumptions/varying/select_ultimate.h"
#include "assumptions/varying/varying_tables.h"
#include "testkit/temp_dir.h"
#include "yamlx/decode.h"

namespace quorvelin::assumptions {
namespace {

TEST(DeterioratedQ, StayersMortality) {
  struct Case {
    double q, s, k, e, want;
  };
  const Case cases[] = {
      {0.01, 0.004, 0.5, 1, 0.016},
      {0.01, 0.004, 0.5, 0.5, 0.013},
      {0.01, 0.02, 0.5, 1, 0.01},  // select above base: no deterioration
      {0.01, 0.004, 0, 1, 0.01},
      {0.01, 0.004, 0.5, 0, 0.01},
      {0.01, 0.004, 1, 1, 1},
      {0.6, 0, 0.5, 1, 1},  // capped
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(DeterioratedQ(c.q, c.s, c.k, c.e), c.want, 1e-15) << c.q << " " << c.s << " " << c.k << " " << c.e;
  }
}

TEST(PostLevelTermChecks, MultiplesAndReferenceRates) {
  EXPECT_EQ(checkMultiples({}).Message(), "needs at least one multiple");
  EXPECT_EQ(checkMultiples({1.1, 0}).Message(), "multiple 2 = 0 must be positive");
  EXPECT_FALSE(checkMultiples({1.1}));
  EXPECT_EQ(checkRates({0.05, 1}).Message(), "rate 2 = 1 is outside [0, 1)");
  EXPECT_FALSE(checkRates({}));
}

// The block decoded from its YAML and built.
std::pair<std::optional<PostLevelTerm>, std::string> pltBuilt(std::string_view text) {
  pltFile f;
  if (base::Error err = yamlx::Decode(text, f)) return {std::nullopt, "decode: " + err.Message()};
  auto [plt, err] = build(f);
  return {std::move(plt), err ? err.Message() : ""};
}

Policy pltPolicy(int age, std::initializer_list<std::pair<const std::string, std::string>> attrs = {}) {
  Policy p;
  p.IssueAge = age;
  p.PlanCode = "A";
  p.LevelMonths = 120;
  p.Attrs = MakeAttrs(attrs);
  return p;
}

TEST(PostLevelTermBlock, NoKeysLoadsEveryDefault) {
  auto [plt, err] = pltBuilt("{}\n");
  ASSERT_TRUE(plt.has_value()) << err;
  EXPECT_EQ(err, "");
  auto [pp, shock, perr] = plt->For(pltPolicy(40));
  ASSERT_FALSE(perr) << perr.Message();
  EXPECT_EQ(pp.ART.StartAge, 0);
  EXPECT_EQ(pp.ART.Rates, std::vector<double>(121, 0.0));
  EXPECT_EQ(pp.ART.EndAge(), 120);
  EXPECT_EQ(pp.ARTFee, 0);
  EXPECT_EQ(pp.LevelFee, 0);
  EXPECT_FALSE(pp.ModalFactors.Factor(12).second);
  EXPECT_EQ(pp.JumpBasis, "gross_annual");
  EXPECT_EQ(pp.Method, "static");
  EXPECT_EQ(pp.DeteriorationEffectiveness, 0);
  EXPECT_TRUE(pp.FlatMultiple.empty());
  EXPECT_FALSE(pp.HasGuaranteed);
  EXPECT_TRUE(pp.GuaranteedART.Rates.empty());
  EXPECT_EQ(pp.GuaranteedFee, 0);
  EXPECT_EQ(shock->Mode, "first_jump");
  EXPECT_EQ(shock->Basis, "excess");
  EXPECT_EQ(shock->Rate(3), 0);  // rate and cap 0: no shock
}

TEST(PostLevelTermBlock, Refusals) {
  struct Case {
    const char* text;
    const char* want;  // the whole joined message
    bool built;        // a block comes back (the range checks of a built block)
  };
  const Case cases[] = {
      {"shock_lapse_by_jump_ratio: [[1.5, 0.2], [1.2, 0.1]]\nshock_lapse_max: 0.3\n",
       "post_level_term.shock_lapse_by_jump_ratio cannot go with shock_lapse_per_jump_ratio or shock_lapse_max: "
       "give one or the other\npost_level_term.shock_lapse_by_jump_ratio: ",
       false},
      {"shock_lapse_max: 1\n", "post_level_term.shock_lapse_max = 1 is outside [0, 1) (some policies must persist)",
       true},
      {"shock_lapse_per_jump_ratio: -0.1\n", "post_level_term.shock_lapse_per_jump_ratio = -0.1 must not be negative",
       true},
      {"deterioration_effectiveness: 1.2\n",
       "post_level_term.deterioration_effectiveness = 1.2 is outside [0, 1]", true},
      {"deterioration_effectiveness: -0.1\nshock_lapse_by_jump_ratio: [[1.5, 0.2]]\n",
       "post_level_term.deterioration_effectiveness = -0.1 is outside [0, 1]", true},
      {"art_premium_per_1000: {start_age: 45, rates: [1, 2, -3]}\n",
       "post_level_term.art_premium_per_1000: rates[2] (age 47) = -3 must not be negative", false},
      {"art_premium_per_1000: {start_age: -1, rates: [1]}\n",
       "post_level_term.art_premium_per_1000: start_age = -1 must not be negative", false},
      {"art_premium_per_1000: [{plan: A, value: {rates: [1]}}, {value: {rates: [-1]}}]\n",
       "post_level_term.art_premium_per_1000: rule 2: rates[0] (age 0) = -1 must not be negative", false},
      {"art_modal_factors: {monthly: 0}\n", "post_level_term.art_modal_factors: monthly = 0 must be positive", false},
      {"art_modal_factors: {annual: -1, monthly: 0}\n",
       "post_level_term.art_modal_factors: annual = -1 must be positive\nmonthly = 0 must be positive", false},
      {"art_modal_factors: [{plan: B, value: {annual: 1}}, {value: {annual: 0}}]\n",
       "post_level_term.art_modal_factors: rule 2: annual = 0 must be positive", false},
      {"shock_lapse_basis: total_year\n",
       "post_level_term.shock_lapse_basis: total_year goes with shock_lapse_by_jump_ratio only: the linear shock "
       "(shock_lapse_per_jump_ratio, shock_lapse_max) is an excess over the base lapse; give the total year's lapse "
       "as a table, or leave shock_lapse_basis out",
       false},
      {"deterioration_method: dynamic\n",
       "post_level_term.deterioration_method \"dynamic\" must be static, cohort or flat_multiple", false},
      {"deterioration_method: flat_multiple\n",
       "post_level_term.deterioration_method flat_multiple needs post_level_term.flat_multiple", false},
      {"flat_multiple: [1.2]\ndeterioration_method: cohort\n",
       "post_level_term.flat_multiple goes with deterioration_method: flat_multiple only", false},
      {"excess_lapse_reference: [0.05]\n",
       "post_level_term.excess_lapse_reference goes with deterioration_method: cohort only", false},
      {"flat_multiple: [0]\ndeterioration_method: flat_multiple\n",
       "post_level_term.flat_multiple: multiple 1 = 0 must be positive", false},
      {"excess_lapse_reference: [0.05, 1]\ndeterioration_method: cohort\n",
       "post_level_term.excess_lapse_reference: rate 2 = 1 is outside [0, 1)", false},
      {"jump_ratio_lapse: sometimes\n",
       "post_level_term.jump_ratio_lapse \"sometimes\" must be first_jump, every_jump or none", false},
      {"guaranteed_art_policy_fee_annual: -5\n",
       "post_level_term.guaranteed_art_policy_fee_annual goes with guaranteed_art_premium_per_1000: give the "
       "guaranteed scale too\npost_level_term.guaranteed_art_policy_fee_annual = -5 must not be negative",
       false},
      {"art_policy_fee_annual: -1\nlevel_policy_fee_annual: -2\n",
       "post_level_term.art_policy_fee_annual = -1 must not be negative\n"
       "post_level_term.level_policy_fee_annual = -2 must not be negative",
       false},
      // Step 15 runs only on a block that passed the steps before it.
      {"shock_lapse_max: 1\ndeterioration_method: dynamic\n",
       "post_level_term.deterioration_method \"dynamic\" must be static, cohort or flat_multiple", false},
  };
  for (const Case& c : cases) {
    auto [plt, err] = pltBuilt(c.text);
    EXPECT_EQ(plt.has_value(), c.built) << c.text;
    EXPECT_EQ(err.substr(0, std::string_view(c.want).size()), c.want) << c.text;
    if (std::string_view(c.want).back() != ' ') {
      EXPECT_EQ(err, c.want) << c.text;
    }
  }
}

TEST(PostLevelTermBlock, TheTableOwnErrorsStillReported) {
  auto [plt, err] = pltBuilt("shock_lapse_by_jump_ratio: [[1.5, 0.2], [1.2, 0.1]]\nshock_lapse_per_jump_ratio: 0.1\n");
  EXPECT_FALSE(plt.has_value());
  const std::string first =
      "post_level_term.shock_lapse_by_jump_ratio cannot go with shock_lapse_per_jump_ratio or shock_lapse_max: give "
      "one or the other\n";
  ASSERT_EQ(err.substr(0, first.size()), first);
  EXPECT_NE(err.find("post_level_term.shock_lapse_by_jump_ratio: ", first.size()), std::string::npos) << err;
}

TEST(PostLevelTermBlock, LoadsWordsTablesAndEdges) {
  auto [plt, err] = pltBuilt(
      "jump_ratio_basis: ' Per_1000_Excluding_Fee '\njump_ratio_lapse: Every_Jump\n"
      "shock_lapse_by_jump_ratio: [[1.5, 0.2], [3, 0.5]]\nshock_lapse_basis: total_year\n"
      "deterioration_effectiveness: 1\nart_modal_factors: {monthly: 0.0875}\n"
      "excess_lapse_reference: [0.05, 0.04]\ndeterioration_method: cohort\n");
  ASSERT_TRUE(plt.has_value()) << err;
  EXPECT_EQ(err, "");
  EXPECT_EQ(plt->JumpBasis, "per_1000_excluding_fee");
  EXPECT_EQ(plt->JumpLapse, "every_jump");
  EXPECT_FALSE(plt->ShockLapseMax.IsSet());
  auto [pp, shock, perr] = plt->For(pltPolicy(40));
  ASSERT_FALSE(perr) << perr.Message();
  EXPECT_EQ(pp.DeteriorationEffectiveness, 1);
  EXPECT_EQ(pp.ModalFactors.Factor(12), (std::pair<double, bool>{0.0875, true}));
  for (int64_t n : {1, 2, 4}) EXPECT_FALSE(pp.ModalFactors.Factor(n).second) << n;
  EXPECT_EQ(shock->Table->size(), 2u);
  EXPECT_TRUE(shock->Table.Stored());  // the rule's own table, not a copy
  EXPECT_EQ(shock->Basis, "total_year");
  EXPECT_EQ(pp.ExcessLapseReference, RepeatingVector({0.05, 0.04}));

  // A cap of 0 loads, and so does a rate without a cap (no shock then).
  auto [linear, lerr] = pltBuilt("shock_lapse_per_jump_ratio: 0.1\n");
  ASSERT_TRUE(linear.has_value()) << lerr;
  auto [lp, lshock, lperr] = linear->For(pltPolicy(40));
  EXPECT_EQ(lshock->Rate(2.5), 0);

  // A blank flat multiple reads as [1]; start_age without rates: 121 zeros from 0.
  auto [flat, ferr] =
      pltBuilt("flat_multiple: [{plan: A, value: ~}]\ndeterioration_method: flat_multiple\nart_premium_per_1000: {start_age: 45}\n");
  ASSERT_TRUE(flat.has_value()) << ferr;
  auto [fp, fshock, fperr] = flat->For(pltPolicy(40));
  ASSERT_FALSE(fperr) << fperr.Message();
  EXPECT_EQ(fp.FlatMultiple, RepeatingVector({1}));
  EXPECT_EQ(fp.ART.StartAge, 0);
  EXPECT_EQ(fp.ART.Rates.size(), 121u);
}

TEST(PostLevelTermForOnePolicy, FeesScalesAndGuaranteed) {
  struct Case {
    const char* text;
    double levelFee;
  };
  const Case fees[] = {
      {"art_policy_fee_annual: 60\n", 60},
      {"art_policy_fee_annual: 60\nlevel_policy_fee_annual: 40\n", 40},
  };
  for (const Case& c : fees) {
    auto [plt, err] = pltBuilt(c.text);
    ASSERT_TRUE(plt.has_value()) << err;
    auto [pp, shock, perr] = plt->For(pltPolicy(35));
    EXPECT_EQ(pp.ARTFee, 60);
    EXPECT_EQ(pp.LevelFee, c.levelFee) << c.text;
  }

  // A scale by attained age keeps its start age; one by policy year starts
  // at the policy's issue age.
  auto [plt, err] = pltBuilt(
      "art_premium_per_1000: {start_age: 40, rates: [1, 2, 3]}\n"
      "guaranteed_art_premium_per_1000: {rates: [4, 5]}\nguaranteed_art_policy_fee_annual: 30\n");
  ASSERT_TRUE(plt.has_value()) << err;
  auto [pp, shock, perr] = plt->For(pltPolicy(35));
  ASSERT_FALSE(perr) << perr.Message();
  EXPECT_EQ(pp.ART.StartAge, 40);
  EXPECT_EQ(pp.ART.Rate(42), (std::pair<double, bool>{3, true}));
  EXPECT_FALSE(pp.ART.Rate(39).second);
  EXPECT_FALSE(pp.ART.Rate(43).second);
  EXPECT_EQ(pp.ART.EndAge(), 42);
  EXPECT_TRUE(pp.HasGuaranteed);
  EXPECT_EQ(pp.GuaranteedART.Rates, (std::vector<double>{4, 5}));
  EXPECT_EQ(pp.GuaranteedFee, 30);

  PostLevelTerm byYear = *plt;
  rule<ARTScale> r;
  r.value = *artFile::FromList({2.5, 2.7})->build();
  byYear.ARTPer1000.rules = std::make_shared<const std::vector<rule<ARTScale>>>(std::vector{r});
  auto [yp, yshock, yerr] = byYear.For(pltPolicy(35));
  EXPECT_EQ(yp.ART.StartAge, 35);
  EXPECT_EQ(yp.ART.Rate(36), (std::pair<double, bool>{2.7, true}));
}

TEST(PostLevelTermForOnePolicy, ModeFactorsAndShockTablesByRule) {
  auto [plt, err] = pltBuilt(
      "art_modal_factors: [{plan: A, value: {annual: 1, monthly: 0.09}}]\n"
      "shock_lapse_by_jump_ratio: [{plan: A, value: [[1.5, 0.2], [3, 0.5]]}]\n");
  ASSERT_TRUE(plt.has_value()) << err;
  auto [pp, shock, perr] = plt->For(pltPolicy(40));
  ASSERT_FALSE(perr) << perr.Message();
  EXPECT_EQ(pp.ModalFactors.Factor(1), (std::pair<double, bool>{1, true}));
  EXPECT_FALSE(pp.ModalFactors.Factor(2).second);
  EXPECT_EQ(pp.ModalFactors.Factor(12), (std::pair<double, bool>{0.09, true}));
  EXPECT_NEAR(shock->Rate(2), 0.3, 1e-15);
  Policy b = pltPolicy(40);
  b.PlanCode = "B";
  auto [bp, bs, berr] = plt->For(b);
  // The shock table is resolved before the mode factors.
  EXPECT_EQ(berr.Message(),
            "post_level_term.shock_lapse_by_jump_ratio: no rule matches sex M, issue age 40, plan \"B\", uw class \"\", "
            "smoker \"\", cohort \"\"\npost_level_term.art_modal_factors: no rule matches sex M, issue age 40, plan "
            "\"B\", uw class \"\", smoker \"\", cohort \"\"");
}

TEST(PostLevelTermForOnePolicy, EveryFailingKeyReported) {
  auto [plt, err] = pltBuilt(
      "art_premium_per_1000: [{plan: B, value: {rates: [1]}}]\n"
      "art_policy_fee_annual: [{plan: B, value: 5}]\n");
  ASSERT_TRUE(plt.has_value()) << err;
  auto [pp, shock, perr] = plt->For(pltPolicy(35));
  ASSERT_TRUE(perr);
  const std::string m = perr.Message();
  EXPECT_EQ(m.rfind("post_level_term.art_premium_per_1000: no rule matches", 0), 0u) << m;
  EXPECT_NE(m.find("\npost_level_term.art_policy_fee_annual: no rule matches"), std::string::npos) << m;
}

TEST(PostLevelTermCheckSelect, UltimateOnlyTablesRefuseDeterioration) {
  auto table = [](int select) {
    auto t = std::make_shared<SelectUltimateTable>();
    t->SelectPeriod = select;
    return std::shared_ptr<const SelectUltimateTable>(t);
  };
  auto mortality = [](std::shared_ptr<const SelectUltimateTable> t) {
    Varying<std::shared_ptr<const SelectUltimateTable>> v;
    rule<std::shared_ptr<const SelectUltimateTable>> r;
    r.value = std::move(t);
    v.rules = std::make_shared<const std::vector<rule<std::shared_ptr<const SelectUltimateTable>>>>(std::vector{r});
    return v;
  };
  struct Case {
    const char* text;
    int select;
    bool refused;
  };
  const Case cases[] = {
      {"deterioration_effectiveness: 0.5\n", 0, true},
      {"deterioration_effectiveness: 0.5\n", 10, false},
      {"deterioration_effectiveness: 0\n", 0, false},
      {"deterioration_effectiveness: 0.5\ndeterioration_method: flat_multiple\nflat_multiple: [1.1]\n", 0, false},
      {"deterioration_effectiveness: {from_inforce: e}\n", 0, false},  // read per policy: the projection's test
  };
  for (const Case& c : cases) {
    auto [plt, err] = pltBuilt(c.text);
    ASSERT_TRUE(plt.has_value()) << err;
    base::Error got = checkSelect(&*plt, mortality(table(c.select)));
    EXPECT_EQ(base::Is(got, ErrDeteriorationNeedsSelect), c.refused) << c.text << c.select;
  }
  EXPECT_FALSE(checkSelect(nullptr, mortality(table(0))));
}

TEST(ARTScaleValues, StartAgeReadPerPolicy) {
  struct Case {
    const char* read;  // how start_age is written
    const char* age;   // the attribute's text
    int64_t want;
    const char* fails;  // the whole message, or null
  };
  const Case cases[] = {
      {"{from_inforce: art_age}", "65", 65, nullptr},
      {"{from_inforce: art_age}", "65.5", 0,
       "post_level_term.art_premium_per_1000: start_age: in-force attribute art_age = \"65.5\" is not a whole number"},
      {"{from_inforce: art_age, apply: [{times: 0.5}]}", "60", 30, nullptr},
      {"{from_inforce: art_age, apply: [{times: 0.5}]}", "61", 0,
       "post_level_term.art_premium_per_1000: start_age: in-force attribute art_age = \"61\" is not a whole number"},
  };
  for (const Case& c : cases) {
    auto [plt, err] = pltBuilt(base::Sprintf("art_premium_per_1000: {start_age: %s, rates: [1, 2]}\n", c.read));
    ASSERT_TRUE(plt.has_value()) << err;
    auto [pp, shock, perr] = plt->For(pltPolicy(40, {{"art_age", c.age}}));
    if (c.fails != nullptr) {
      EXPECT_EQ(perr.Message(), c.fails) << c.read << " " << c.age;
      continue;
    }
    ASSERT_FALSE(perr) << perr.Message();
    EXPECT_EQ(pp.ART.StartAge, c.want) << c.read << " " << c.age;
    EXPECT_EQ(pp.ART.Rates, (std::vector<double>{1, 2}));
  }
  // A default that is not whole is refused as the file is read.
  auto [bad, berr] = pltBuilt("art_premium_per_1000: {start_age: {from_inforce: a, default: 64.5}}\n");
  EXPECT_FALSE(bad.has_value());
  EXPECT_NE(berr.find("default 64.5 is not a whole number"), std::string::npos) << berr;
}

TEST(ARTScaleValues, AttributeUsesOfTheBuiltScale) {
  auto [plain, err] = pltBuilt("art_premium_per_1000: [{plan: A, value: {rates: [1]}}, {value: {rates: [2]}}]\n");
  ASSERT_TRUE(plain.has_value()) << err;
  EXPECT_TRUE(plain->ARTPer1000.attributeUses().empty());
  const std::vector<AttributeUse> builtins = plain->ARTPer1000.builtinUses();
  ASSERT_EQ(builtins.size(), 1u);
  EXPECT_EQ(builtins[0].Key, "post_level_term.art_premium_per_1000");
  EXPECT_EQ(builtins[0].Attribute, "plan_code");

  auto [read, rerr] = pltBuilt(
      "art_premium_per_1000: [{band: [x], value: {rates: [1], start_age: {from_inforce: art_age}}}, "
      "{band: {between: [1, 2]}, value: {rates: [2]}}, {band: [x, y], value: {rates: [3]}}]\n");
  ASSERT_TRUE(read.has_value()) << rerr;
  const std::vector<AttributeUse> uses = read->ARTPer1000.attributeUses();
  ASSERT_EQ(uses.size(), 3u);
  EXPECT_EQ(uses[0].Attribute, "art_age");
  EXPECT_EQ(uses[0].Key, "post_level_term.art_premium_per_1000.start_age");
  EXPECT_TRUE(uses[0].FromInforce);
  EXPECT_EQ(uses[1].Attribute, "band");
  EXPECT_FALSE(uses[1].Range);  // listed values before the range
  EXPECT_TRUE(uses[2].Range);
  EXPECT_FALSE(read->ARTPer1000.checkPolicy(pltPolicy(40, {{"band", "x"}, {"art_age", "50"}})));
  EXPECT_TRUE(read->ARTPer1000.checkPolicy(pltPolicy(40, {{"band", "x"}})));
}

class ARTScaleTables : public testkit::TempDirTest {
 protected:
  // The block where a liability file holds it, its tables read, then built.
  struct pltOnly {
    pltFile post_level_term;
    template <class V>
    void visitFields(V&& v) {
      v("post_level_term", post_level_term);
    }
  };
  std::pair<std::optional<PostLevelTerm>, std::string> load(std::string_view yaml) {
    pltOnly f;
    if (base::Error e = yamlx::Decode("post_level_term:\n  " + std::string(yaml), f))
      return {std::nullopt, "decode: " + e.Message()};
    std::string out;
    for (const base::Error& e : resolveTables(f, path("m/base.yaml"))) out += (out.empty() ? "" : "\n") + e.Message();
    if (!out.empty()) return {std::nullopt, out};
    auto [plt, err] = build(f.post_level_term);
    return {std::move(plt), err ? err.Message() : ""};
  }
};

TEST_F(ARTScaleTables, ATableBySexGivesARulePerSex) {
  write("m/art.csv", "sex,policy_year,rate\nM,1,2.5\nM,2,2.7\nF,1,2.1\nF,2,2.2\n");
  auto [plt, err] = load("art_premium_per_1000: {from_table: art.csv}\n");
  ASSERT_TRUE(plt.has_value()) << err;
  ASSERT_EQ(plt->ARTPer1000.rules->size(), 2u);
  Policy f = pltPolicy(35);
  f.Sex = Sex::Female;
  auto [fp, fs, ferr] = plt->For(f);
  ASSERT_FALSE(ferr) << ferr.Message();
  EXPECT_EQ(fp.ART.StartAge, 35);  // by policy year: from the issue age
  EXPECT_EQ(fp.ART.Rates, (std::vector<double>{2.1, 2.2}));
  Policy m = pltPolicy(50);
  m.Sex = Sex::Male;
  auto [mp, ms, merr] = plt->For(m);
  EXPECT_EQ(mp.ART.StartAge, 50);
  EXPECT_EQ(mp.ART.Rates, (std::vector<double>{2.5, 2.7}));

  write("m/value.csv", "sex,policy_year,value\nM,1,2.5\n");
  auto [v, verr] = load("art_premium_per_1000: {from_table: value.csv}\n");
  EXPECT_FALSE(v.has_value());
  EXPECT_NE(verr.find("no rate column"), std::string::npos) << verr;
}

TEST_F(ARTScaleTables, ARuleTableSplitsWithItsClosingMiss) {
  write("m/t10.csv", "sex,policy_year,rate\nM,1,3\nM,2,3.5\n");
  auto [plt, err] =
      load("art_premium_per_1000: [{plan: T10, from_table: t10.csv}, {value: {start_age: 0, rates: [9]}}]\n");
  ASSERT_TRUE(plt.has_value()) << err;
  ASSERT_EQ(plt->ARTPer1000.rules->size(), 3u);  // T10 male, T10's closing miss, the rest
  Policy m = pltPolicy(40);
  m.PlanCode = "T10";
  m.Sex = Sex::Male;
  auto [mp, ms, merr] = plt->For(m);
  ASSERT_FALSE(merr) << merr.Message();
  EXPECT_EQ(mp.ART.Rates, (std::vector<double>{3, 3.5}));
  Policy f = m;
  f.Sex = Sex::Female;  // stops at T10's closing rule, never reaching the last rule
  auto [fp, fs, ferr] = plt->For(f);
  EXPECT_NE(fp.ART.Rates, std::vector<double>{9});
  Policy other = pltPolicy(40);
  auto [op, os, oerr] = plt->For(other);
  EXPECT_EQ(op.ART.Rates, std::vector<double>{9});
}

TEST_F(ARTScaleTables, AGridGivesRatesByPolicyYear) {
  std::string csv = "issue_age,policy_year,rate\n";
  for (int age : {30, 40})
    for (int y = 1; y <= 5; ++y) csv += base::Sprintf("%d,%d,%v\n", age, y, age / 10.0 + y);
  write("m/grid.csv", csv);
  auto [plt, err] = load("art_premium_per_1000: {from_table: grid.csv}\n");
  ASSERT_TRUE(plt.has_value()) << err;
  auto [pp, shock, perr] = plt->For(pltPolicy(40));
  ASSERT_FALSE(perr) << perr.Message();
  ASSERT_EQ(pp.ART.Rates.size(), 151u);
  EXPECT_EQ(pp.ART.Rates[0], 5);
  EXPECT_EQ(pp.ART.Rates[1], 6);
  EXPECT_EQ(pp.ART.StartAge, 40);
  EXPECT_TRUE(pp.ART.policyYear);
}

TEST_F(ARTScaleTables, AMissedLeafFailsThePolicyNamingItsTable) {
  // A missed start_age would silently move the scale to age 0.
  write("m/ages.csv", "plan,value\nA,45\n");
  auto [plt, err] = load("art_premium_per_1000: {start_age: {from_table: ages.csv}, rates: [1, 2]}\n");
  ASSERT_TRUE(plt.has_value()) << err;
  auto [ap, as, aerr] = plt->For(pltPolicy(40));
  ASSERT_FALSE(aerr) << aerr.Message();
  EXPECT_EQ(ap.ART.StartAge, 45);
  Policy b = pltPolicy(40);
  b.PlanCode = "B";
  auto [bp, bs, berr] = plt->For(b);
  EXPECT_EQ(berr.Message(), "post_level_term.art_premium_per_1000: start_age: the table ages.csv has no row for the policy");
}

TEST_F(ARTScaleTables, AMissedModeFactorFailsThePolicyRatherThanDroppingTheMode) {
  write("m/mfac.csv", "plan,value\nA,0.09\n");
  auto [plt, err] = load("art_modal_factors: {annual: 1, monthly: {from_table: mfac.csv}}\n");
  ASSERT_TRUE(plt.has_value()) << err;
  auto [ap, as, aerr] = plt->For(pltPolicy(40));
  ASSERT_FALSE(aerr) << aerr.Message();
  EXPECT_EQ(ap.ModalFactors.Factor(12), (std::pair<double, bool>{0.09, true}));
  Policy b = pltPolicy(40);
  b.PlanCode = "B";
  auto [bp, bs, berr] = plt->For(b);
  EXPECT_EQ(berr.Message(),
            "post_level_term.art_modal_factors: monthly from table mfac.csv: monthly = 0 must be positive");
  EXPECT_FALSE(bp.ModalFactors.Factor(12).second);
}

}  // namespace
}  // namespace quorvelin::assumptions

namespace quorvelin::assumptions {
namespace {

TEST(ModalFactorsPerPolicy, ReadFromAnAttributeAndChecked) {
  struct Case {
    const char* read;
    const char* mfac;  // null: the attribute absent
    double monthly;
    const char* err;
  };
  const Case cases[] = {
      {"{from_inforce: mfac, default: 0.09, apply: [{times: 2}]}", "", 0.09, ""},
      {"{from_inforce: mfac, default: 0.09, apply: [{times: 2}]}", " 0.085 ", 0.17, ""},
      {"{from_inforce: mfac}", "-1", 0,
       "post_level_term.art_modal_factors: monthly read from in-force attribute mfac = -1: monthly = -1 must be "
       "positive"},
      {"{from_inforce: mfac}", nullptr, 0,
       "post_level_term.art_modal_factors: monthly: in-force attribute mfac is blank, and from_inforce has no "
       "default"},
  };
  for (const Case& c : cases) {
    auto [plt, err] = pltBuilt(base::Sprintf("art_modal_factors: {annual: 1, monthly: %s}\n", c.read));
    ASSERT_TRUE(plt.has_value()) << err;
    Policy p = c.mfac != nullptr ? pltPolicy(40, {{"mfac", c.mfac}}) : pltPolicy(40);
    auto [pp, shock, perr] = plt->For(p);
    EXPECT_EQ(perr ? perr.Message() : "", c.err) << c.read;
    if (*c.err != '\0') continue;
    EXPECT_EQ(pp.ModalFactors.Factor(1), (std::pair<double, bool>{1, true})) << c.read;
    EXPECT_EQ(pp.ModalFactors.Factor(12), (std::pair<double, bool>{c.monthly, true})) << c.read;
  }
}

TEST(ModalFactorsPerPolicy, BuiltValuesTakeNoNumberFromAColumn) {
  auto [plt, err] = pltBuilt("art_modal_factors: {monthly: {from_inforce: mfac}}\n");
  ASSERT_TRUE(plt.has_value()) << err;
  base::Result<ModalFactors> built = plt->ARTModalFactors.convert(0.09);
  ASSERT_FALSE(built.has_value());
  EXPECT_NE(built.error().Message().find("takes no number from the in-force file"), std::string::npos)
      << built.error().Message();
  EXPECT_FALSE(Varying<modalFactorsFile>{}.convert(0.09).has_value());
  EXPECT_FALSE(Varying<JumpTable>{}.convert(1.5).has_value());
}

}  // namespace
}  // namespace quorvelin::assumptions

namespace quorvelin::assumptions {
namespace {

TEST_F(ARTScaleTables, ModeFactorTablesLoadOnlyForOneFactor) {
  struct Case {
    const char* yaml;
    const char* loadErr;
    const char* left;  // what the walks for tables never read and unused operators find
  };
  const Case cases[] = {
      // The whole-value table is taken before it is refused: never opened, not reported again.
      {"{from_table: a.csv}",
       "post_level_term.art_modal_factors: from_table takes a number, a text or a list by policy year; this key's "
       "value is none of them",
       ""},
      {"[{plan: A, from_table: a.csv}]",
       "post_level_term.art_modal_factors rule 1: from_table takes a number, a text or a list by policy year; this "
       "key's value is none of them",
       "post_level_term.art_modal_factors rule 1: the table a.csv was not read"},
      // Operators over a base that does not set the key fail the load too.
      {"{times: 1.1}", "",
       "post_level_term.art_modal_factors: {times: 1.1} has nothing to apply to (the base does not set it)"},
  };
  for (const Case& c : cases) {
    pltOnly f;
    ASSERT_FALSE(yamlx::Decode("post_level_term:\n  art_modal_factors: " + std::string(c.yaml) + "\n", f));
    std::string got;
    for (const base::Error& e : resolveTables(f, path("m/base.yaml"))) got += (got.empty() ? "" : "\n") + e.Message();
    EXPECT_EQ(got, c.loadErr) << c.yaml;
    std::string left;
    for (const base::Error& e : PendingTables(f)) left += (left.empty() ? "" : "\n") + e.Message();
    for (const base::Error& e : unusedOperators(f).errors) left += (left.empty() ? "" : "\n") + e.Message();
    EXPECT_EQ(left, c.left) << c.yaml;
  }

  write("m/mfac.csv", "plan,value\nA,0.09\n");
  auto [plt, err] = load("art_modal_factors: {annual: 1, monthly: {from_table: mfac.csv}}\n");
  ASSERT_TRUE(plt.has_value()) << err;
  EXPECT_EQ(plt->ARTModalFactors.readTables().size(), 1u);
}

}  // namespace
}  // namespace quorvelin::assumptions

namespace quorvelin::assumptions {
namespace {

TEST(ModalFactorsListings, UsesSortByAttributeThenReadsThenRanges) {
  struct Case {
    const char* rules;
    std::vector<std::string> uses;  // key, attribute, from in-force, range
  };
  const Case cases[] = {
      {"[{band: [x], value: {monthly: {from_inforce: mfac}}}]",
       {"post_level_term.art_modal_factors band false false",
        "post_level_term.art_modal_factors.monthly mfac true false"}},
      // A condition on a field comes before the in-force read of that field.
      {"[{term_code: [T10], value: {monthly: {from_inforce: term_code}}}]",
       {"post_level_term.art_modal_factors term_code false false",
        "post_level_term.art_modal_factors.monthly term_code true false"}},
      // A field compared by value comes before the same field tested as a range.
      {"[{band: {between: [1, 5]}, value: {annual: 1}}, {band: [x], value: {annual: 1}}]",
       {"post_level_term.art_modal_factors band false false", "post_level_term.art_modal_factors band false true"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rules);
    auto [plt, err] = pltBuilt(std::string("art_modal_factors: ") + c.rules + "\n");
    ASSERT_TRUE(plt.has_value()) << err;
    std::vector<std::string> got;
    for (const AttributeUse& u : plt->ARTModalFactors.attributeUses())
      got.push_back(base::Sprintf("%s %s %t %t", u.Key, u.Attribute, u.FromInforce, u.Range));
    EXPECT_EQ(got, c.uses);
  }
}

}  // namespace
}  // namespace quorvelin::assumptions
