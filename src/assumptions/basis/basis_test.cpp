#include "assumptions/basis/basis.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

#include "assumptions/basis/attributes.h"
#include "assumptions/basis/liability_file.h"
#include "assumptions/varying/block.h"
#include "base/fields.h"
#include "base/format.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"
#include "yamlx/decode.h"
#include "yamlx/errors.h"
#include "yamlx/open.h"

namespace quorvelin::assumptions {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testkit::HasMessage;
using testkit::IsOk;

// A line's folder with its liability file and tables.
class BasisLoad : public ::testing::Test {
 protected:
  testkit::TempDir dir;

  std::string file(std::string_view yaml) { return dir.write("lob/liability.yaml", yaml); }
  base::Result<Basis> load(std::string_view yaml, const LoadOptions& opts = {}) {
    return LoadBasisWith(file(yaml), opts);
  }
  // The message of a failed load without the file's path in front.
  std::string failure(std::string_view yaml, const LoadOptions& opts = {}) {
    base::Result<Basis> b = load(yaml, opts);
    if (b) return "(loaded)";
    const std::string msg = b.error().Message();
    const std::string path = dir.path("lob/liability.yaml");
    return msg.starts_with(path) ? msg.substr(path.size()) : msg;
  }
  // A failed load's errors, each as its group, ": " and its message.
  std::string grouped(std::string_view yaml, const LoadOptions& opts = {}) {
    base::Result<Basis> b = load(yaml, opts);
    if (b) return "(loaded)";
    const yamlx::LayeredError* l = base::As<yamlx::LayeredError>(b.error());
    if (l == nullptr) return "(not grouped) " + b.error().Message();
    std::string out;
    for (const yamlx::LayerErrors& g : l->Layers) {
      for (const base::Error& e : g.Errs) out += (out.empty() ? "" : "\n") + g.Name + ": " + e.Message();
    }
    return out;
  }
};

const Policy& anyPolicy() {
  static const Policy p = [] {
    Policy q;
    q.IssueAge = 40;
    return q;
  }();
  return p;
}

template <class T>
T fixed(const Varying<T>& v) {
  base::Result<Resolved<T>> r = v.For(anyPolicy());
  if (!r) throw base::InternalError(r.error().Message());
  return **r;
}

TEST(Basis, WalksListTheInputsAndLeaveOutTheUndeclaredBlocks) {
  const base::FieldTable& t = base::fieldTable<Basis>();
  std::vector<std::string> keys;
  for (const base::FieldInfo& f : t.fields) keys.emplace_back(f.key);
  EXPECT_EQ(keys.front(), "name");
  EXPECT_EQ(keys.back(), "riders");
  // The members left out are the ones the skip list names, each with its reason.
  for (const skippedMember& s : WalkSkips) {
    EXPECT_EQ(std::count(keys.begin(), keys.end(), s.key), 0) << s.key;
    EXPECT_FALSE(s.reason.empty()) << s.key;
  }
}

TEST_F(BasisLoad, AFileThatSetsNothingLoadsTheDefaults) {
  for (const char* yaml : {"", "format_version: 1\n"}) {
    SCOPED_TRACE(yaml);
    base::Result<Basis> b = load(yaml);
    ASSERT_THAT(b, IsOk());
    EXPECT_TRUE(b->NoMortalityTable);
    EXPECT_FALSE(b->PrudentMortality);
    EXPECT_EQ(b->MortalityTable.Key(), "no mortality table (no deaths)");
    std::shared_ptr<const SelectUltimateTable> t = fixed(b->MortalityTable);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Qx(40, 1), 0);
    EXPECT_TRUE(fixed(b->LapseByPolicyYear).empty());
    EXPECT_TRUE(fixed(b->PaidUpLapseByPolicyYear).empty());
    EXPECT_TRUE(fixed(b->LapseSkew).empty());
    EXPECT_EQ(fixed(b->LapseScalar), 1);
    EXPECT_EQ(fixed(b->PaidUpLapseScalar), 1);
    EXPECT_EQ(fixed(b->MortalityScalar), 1);
    EXPECT_EQ(fixed(b->LapseAdditive), 0);
    EXPECT_EQ(fixed(b->MortalityAdditive), 0);
    EXPECT_EQ(fixed(b->ExpensePerPolicyPA), 0);
    EXPECT_EQ(fixed(b->CommissionUpfront), 0);
    const MortalityImprovement imp = fixed(b->Improvement);
    EXPECT_EQ(imp.Rate, 0);
    EXPECT_EQ(imp.Type, ImprovementType::Generational);
    EXPECT_EQ(imp.BaseYear, 2015);
    EXPECT_EQ(b->ETIAmount, ETIAmount::FaceLessDebt);
    EXPECT_EQ(b->MortalityMonthly, MonthlyMethod::Exponential);
    EXPECT_EQ(b->LapseMonthly, MonthlyMethod::Exponential);
    EXPECT_FALSE(b->ETIMortalityScalar.IsSet());
    EXPECT_FALSE(b->LapseAtHorizon);
    EXPECT_FALSE(b->LapseBeforePremium);
    EXPECT_FALSE(b->Chargebacks.has_value());
    EXPECT_FALSE(b->PostLevelTerm.has_value());
    EXPECT_EQ(b->FormatVersion, 1);
    EXPECT_EQ(b->SourceFile, dir.path("lob/liability.yaml"));
    EXPECT_EQ(b->SourceSHA256.size(), 64u);
    EXPECT_TRUE(b->Warnings.empty());
  }
}

TEST_F(BasisLoad, ReadsTheLoadersOwnKeys) {
  base::Result<Basis> b = load(
      "basis_name: term 20\n"
      "discount_rate: 0.04\n"
      "lapse_at_horizon: YES\n"
      "eti_amount: ' Face '\n"
      "eti_mortality_scalar: 1.2\n"
      "lapse:\n  monthly_conversion: Constant_Force\n  on_due_date: before_premium\n  scalar: 0.9\n"
      "mortality:\n  monthly_conversion: UDD\n  scalar: 1.1\n"
      "commissions:\n  chargebacks: {base: all, death_by_policy_year: [0.5, 0.25]}\n");
  ASSERT_THAT(b, IsOk());
  EXPECT_EQ(b->Name, "term 20");
  EXPECT_EQ(b->DiscountRate, 0.04);
  EXPECT_TRUE(b->LapseAtHorizon);
  EXPECT_EQ(b->ETIAmount, ETIAmount::Face);
  EXPECT_EQ(fixed(b->ETIMortalityScalar), 1.2);
  EXPECT_EQ(b->LapseMonthly, MonthlyMethod::Exponential);
  EXPECT_TRUE(b->LapseBeforePremium);
  EXPECT_EQ(fixed(b->LapseScalar), 0.9);
  EXPECT_EQ(b->LapseScalar.Key(), "lapse.scalar");
  EXPECT_EQ(b->MortalityMonthly, MonthlyMethod::UDD);
  EXPECT_EQ(fixed(b->MortalityScalar), 1.1);
  ASSERT_TRUE(b->Chargebacks.has_value());
  EXPECT_EQ(fixed(b->Chargebacks->Death), (std::vector<double>{0.5, 0.25}));
}

TEST_F(BasisLoad, WordAndSwitchErrorsAreRequiredKeys) {
  struct Case {
    const char* yaml;
    const char* want;
  };
  const Case cases[] = {
      {"lapse:\n  monthly_conversion: daily\n",
       "required keys: lapse.monthly_conversion \"daily\" must be exponential or udd"},
      {"mortality:\n  monthly_conversion: weekly\n",
       "required keys: mortality.monthly_conversion \"weekly\" must be exponential or udd"},
      {"eti_amount: cash\n", "required keys: eti_amount \"cash\" must be face_less_debt or face"},
      {"lapse:\n  on_due_date: never\n",
       "required keys: lapse.on_due_date \"never\" must be after_premium or before_premium"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    EXPECT_EQ(grouped(c.yaml), c.want);
  }
  // A switch that is neither yes nor no fails the load too.
  EXPECT_THAT(failure("lapse_at_horizon: maybe\n"), HasSubstr("\"maybe\" must be true or false"));
}

TEST_F(BasisLoad, ReducedPaidUpIsRefusedUnlessElectionIsZero) {
  EXPECT_THAT(load("rpu_election: 0\n"), IsOk());
  EXPECT_THAT(load("rpu_election:\n  - {sex: F, value: 0}\n  - {value: 0}\n"), IsOk());
  const std::string refusal =
      "reduced paid-up is not supported; a lapse takes the cash value or extended term (eti_election 0 or 1)";
  struct Case {
    const char* yaml;
    const char* key;
  };
  const Case cases[] = {
      {"rpu_election: 1\n", "rpu_election"},
      {"rpu_election:\n  - {sex: F, value: 0}\n  - {value: 1}\n", "rpu_election"},
      {"rpu_election: {from_inforce: rpu}\n", "rpu_election"},
      {"rpu_basis: cso\n", "rpu_basis"},
      {"rpu_min_premium_years: 0\n", "rpu_min_premium_years"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    EXPECT_EQ(grouped(c.yaml), base::Sprintf("required keys: %s: %s", c.key, refusal));
  }
}

TEST_F(BasisLoad, RatesTableAndListTogetherAreRefused) {
  dir.write("lob/lapse.csv", "policy_year,rate\n1,0.1\n2,0.05\n");
  EXPECT_EQ(grouped("lapse:\n  rates_by_policy_year: [0.1]\n  rates_table: lapse.csv\n"),
            "required keys: give lapse.rates_by_policy_year or lapse.rates_table, not both");
  base::Result<Basis> b = load("lapse:\n  rates_table: lapse.csv\n");
  ASSERT_THAT(b, IsOk());
  EXPECT_EQ(fixed(b->LapseByPolicyYear), (std::vector<double>{0.1, 0.05}));
  // A mapping without its file names the key it lacks.
  EXPECT_THAT(failure("lapse: {rates_table: {columns: {SEG: issue_state}}}\n"),
              EndsWith(": file: give the table's CSV file"));
}

TEST_F(BasisLoad, EachLaterBlockIsRefusedWithItsOneMessage) {
  const char* keys[] = {"account_value", "universal_life", "fixed_indexed_annuity", "interest_sensitive_whole_life",
                        "indexed_universal_life", "dividends", "riders", "policy_loans"};
  for (const char* key : keys) {
    SCOPED_TRACE(key);
    EXPECT_EQ(grouped(base::Sprintf("%s: {anything: [1, 2]}\n", key)),
              base::Sprintf("assumption blocks: %s: this version does not read this block yet", key));
  }
  // A required block the file lacks is built empty, and so refused too; a
  // name outside the six that may be required is ignored.
  LoadOptions opts{.Blocks = {"account_value", "premium", "nonsense"}};
  EXPECT_EQ(grouped("", opts), "assumption blocks: account_value: this version does not read this block yet");
}

TEST_F(BasisLoad, SecondaryGuaranteeLapseKeysNeedAUniversalLifeBlock) {
  EXPECT_EQ(grouped("lapse:\n  scalar_while_guaranteed: 0.5\n"),
            "assumption blocks: lapse.when_guaranteed_zero_av_by_policy_year and "
            "lapse.scalar_while_guaranteed apply to universal life secondary guarantees (a universal_life or "
            "indexed_universal_life block)");
}

TEST_F(BasisLoad, ManyErrorsAreGroupedAndChecksOnFailedKeysDropped) {
  LoadOptions opts;
  opts.Check = [](const Basis&) {
    return base::Join({base::Errorf("cash_values.kind must be given for a whole life product"),
                       base::Errorf("the product needs lapse rates"),
                       base::Errorf("universal_life.corridor must be gpt or none")});
  };
  const std::string yaml =
      "unknown_key: 1\n"
      "rpu_basis: x\n"
      "cash_values: {}\n"
      "universal_life: {}\n";
  EXPECT_EQ(failure(yaml, opts),
            ": 5 errors\n"
            "  keys:\n"
            "    " + dir.path("lob/liability.yaml") + ": [1:1] unknown field \"unknown_key\"\n"
            "  required keys:\n"
            "    rpu_basis: reduced paid-up is not supported; a lapse takes the cash value or extended term "
            "(eti_election 0 or 1)\n"
            "  assumption blocks:\n"
            "    cash_values: give one of nonforfeiture_minimum, pct_of_face, greatest_of or least_of\n"
            "    universal_life: this version does not read this block yet\n"
            "  product:\n"
            "    the product needs lapse rates");
}

TEST_F(BasisLoad, OneErrorReadsWithThePath) {
  LoadOptions opts{.Check = [](const Basis& b) {
    return b.Name.empty() ? base::Errorf("the product needs a basis name") : base::Error{};
  }};
  base::Result<Basis> b = load("", opts);
  ASSERT_FALSE(b);
  EXPECT_THAT(b.error(), HasMessage(dir.path("lob/liability.yaml") + ": the product needs a basis name"));
  EXPECT_THAT(load("basis_name: x\n", opts), IsOk());
}

TEST_F(BasisLoad, AChainAndLayersAreMergedWithTheirOperators) {
  dir.write("lob/base.yaml", "basis_name: base\nlapse:\n  scalar: 0.9\n");
  const std::string layer = dir.write("lob/layer.yaml", "expenses:\n  per_policy_annual: {plus: 5}\n");
  dir.write("lob/tables/q.csv", "issue_age,policy_year,rate\n40,1,0.001\n");
  LoadOptions opts{.Layers = {{.Path = layer, .Edit = {}}}};
  base::Result<Basis> b = load(
      "extends: base.yaml\nlapse:\n  scalar: {times: 1.1}\nexpenses:\n  per_policy_annual: 40\n"
      "mortality:\n  table: tables/q.csv\n",
      opts);
  ASSERT_THAT(b, IsOk());
  EXPECT_EQ(b->Name, "base");
  EXPECT_DOUBLE_EQ(fixed(b->LapseScalar), 0.99);
  EXPECT_EQ(fixed(b->ExpensePerPolicyPA), 45);
  EXPECT_EQ(b->SourceFiles, (std::vector<std::string>{layer, dir.path("lob/liability.yaml"), dir.path("lob/base.yaml")}));
  EXPECT_EQ(b->Operators.size(), 2u);
  ASSERT_EQ(b->InputFiles.size(), 1u);
  EXPECT_EQ(b->InputFiles[0].Key, "mortality.table");
  // An operator over a key the base leaves out applies to its default, and
  // says so; over a key without a default it is refused with the keys.
  base::Result<Basis> over = load("extends: base.yaml\nmortality:\n  scalar: {times: 2}\n");
  ASSERT_THAT(over, IsOk());
  EXPECT_EQ(fixed(over->MortalityScalar), 2);
  EXPECT_EQ(over->Operators.size(), 1u);
  EXPECT_THAT(over->Operators.back(), HasSubstr("mortality.scalar"));
  EXPECT_THAT(grouped("extends: base.yaml\neti_mortality_scalar: {times: 2}\n"),
              StartsWith("keys: eti_mortality_scalar"));
}

TEST_F(BasisLoad, AMovedTableMissingIsTheFileErrorAlone) {
  dir.write("lob/tables/.keep", "");
  base::Result<Basis> b = load("rpu_basis: x\nmortality:\n  table: tables/2015_vbt_anb.csv\n");
  ASSERT_FALSE(b);
  EXPECT_NE(base::As<yamlx::FileError>(b.error()), nullptr);
  EXPECT_THAT(b.error().Message(), StartsWith("the file "));
  EXPECT_THAT(b.error().Message(), EndsWith("2015_vbt_anb.csv cannot be found (moved to tables/USA_Mortality/ in October 2026)"));
}

TEST_F(BasisLoad, ADeprecatedKeyLoadsWithAWarningLedByTheFileName) {
  base::Result<Basis> b = load("lapse_scalar: 1.1\n");
  ASSERT_THAT(b, IsOk());
  EXPECT_EQ(fixed(b->LapseScalar), 1.1);
  ASSERT_EQ(b->Warnings.size(), 1u);
  EXPECT_THAT(b->Warnings[0], StartsWith("liability.yaml"));
  EXPECT_THAT(b->Warnings[0], HasSubstr("lapse.scalar"));
  EXPECT_THAT(failure("lapse_scalar: 1.1\nlapse:\n  scalar: 1.2\n"), HasSubstr("lapse_scalar"));
}

TEST_F(BasisLoad, ATableNamedByManyRulesIsOpenedOncePerLoad) {
  const std::string table = dir.write("lob/q.csv", "issue_age,policy_year,rate\n40,1,0.001\n40,2,0.002\n");
  std::string yaml = "mortality:\n  table:\n";
  for (int i = 0; i < 5; ++i) yaml += base::Sprintf("    - {issue_age: [%d, %d], value: q.csv}\n", i, i);
  yaml += "    - {value: ' q.csv '}\n";
  const std::string path = file(yaml);
  std::map<std::string, int> opens;
  auto restore = yamlx::SetOpenHook([&](std::string_view p) { opens[std::string(p)]++; });
  for (int load = 1; load <= 2; ++load) {
    base::Result<Basis> b = LoadBasisWith(path, {});
    ASSERT_THAT(b, IsOk());
    EXPECT_EQ(opens[table], load);
    EXPECT_EQ(fixed(b->MortalityTable)->Qx(40, 2), 0.002);
    EXPECT_EQ(b->MortalityTable.Key(), "mortality.table");
  }
  restore();
}

TEST_F(BasisLoad, LoadsAtOnceKeepTheirOwnCaches) {
  const std::string table = dir.write("lob/q.csv", "issue_age,policy_year,rate\n40,1,0.001\n");
  const std::string path = file("mortality:\n  table:\n    - {sex: F, value: q.csv}\n    - {value: q.csv}\n");
  std::atomic<int> opens{0};
  auto restore = yamlx::SetOpenHook([&](std::string_view p) {
    if (p == table) opens++;
  });
  constexpr int kLoads = 4;
  std::atomic<int> loaded{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kLoads; ++i) {
    threads.emplace_back([&] {
      if (LoadBasisWith(path, {})) loaded++;
    });
  }
  for (std::thread& t : threads) t.join();
  restore();
  EXPECT_EQ(loaded, kLoads);
  EXPECT_EQ(opens, kLoads);
}

TEST_F(BasisLoad, AFailedTableIsReportedOnce) {
  dir.write("lob/bad.csv", "issue_age,policy_year,rate\n40,1,x\n");
  const std::string msg =
      failure("mortality:\n  table:\n    - {sex: F, value: bad.csv}\n    - {value: bad.csv}\n");
  EXPECT_THAT(msg, StartsWith(": mortality.table: "));
  EXPECT_EQ(msg.find("bad.csv"), msg.rfind("bad.csv")) << msg;
}

TEST_F(BasisLoad, DecodingErrorsAreKeysAndTheRestStillLoads) {
  const std::string msg = failure("lapse:\n  scalar: [1]\neti_amount: cash\n");
  EXPECT_THAT(msg, StartsWith(": 2 errors\n  keys:\n    " + dir.path("lob/liability.yaml") +
                              ":2: lapse.scalar takes one value (a number), not a list\n"));
  EXPECT_THAT(msg, HasSubstr("\n  required keys:\n    eti_amount \"cash\" must be face_less_debt or face"));
}

TEST_F(BasisLoad, ChargebackErrorsAreRequiredKeysAndChecksNamingThemStay) {
  // The chargebacks are inputs of the file, not a block that fails as a
  // whole: their errors sit with the other inputs', and a check that names
  // the block is not taken for an echo of a failed block.
  LoadOptions named{.Check = [](const Basis&) {
    return base::Errorf("commissions.chargebacks: the product pays no commission to charge back");
  }};
  struct Case {
    std::string yaml;
    LoadOptions opts;
    std::string want;
  } cases[] = {
      {"commissions:\n  chargebacks: {death_by_policy_year: [0.5, 1.2, 1.5], lapse_by_policy_year: [0, 0]}\n"
       "mortality: {monthly_conversion: weekly}\n",
       {},
       "required keys: commissions.chargebacks.death_by_policy_year[1] = 1.2 is outside [0, 1]\n"
       "required keys: mortality.monthly_conversion \"weekly\" must be exponential or udd"},
      {"commissions:\n  chargebacks: {base: first_year}\n", named,
       "required keys: commissions.chargebacks.base \"first_year\" must be upfront or all\n"
       "product: commissions.chargebacks: the product pays no commission to charge back"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    EXPECT_EQ(grouped(c.yaml, c.opts), c.want);
  }
}

TEST_F(BasisLoad, CashValuesAndTheDeathBenefitAreBuiltRuleByRule) {
  base::Result<Basis> b = load(
      "cash_values:\n"
      "- {plan: A, value: {greatest_of: [{nonforfeiture_minimum: {}}, {pct_of_face: {by_policy_year: [0.1]}}]}}\n"
      "- value: {pct_of_face: {by_policy_year: {from_inforce: cv, default: 0.2}}}\n"
      "death_benefit: {face_growth: {step: annual}}\n");
  ASSERT_THAT(b, IsOk());
  Policy a = anyPolicy();
  a.PlanCode = "A";
  base::Result<PolicyBasis> pa = b->For(a);
  base::Result<PolicyBasis> pa2 = b->For(a);
  base::Result<PolicyBasis> pz = b->For(anyPolicy());
  ASSERT_THAT(pa, IsOk());
  ASSERT_THAT(pa2, IsOk());
  ASSERT_THAT(pz, IsOk());
  // A fixed rule hands every policy its own spec; a rule with a read builds one per policy.
  EXPECT_EQ(pa->CashValues, pa2->CashValues);
  EXPECT_EQ(pa->CashValues->Kind, "greatest_of");
  EXPECT_EQ(pz->CashValues->ByPolicyYear, (RepeatingVector{0.2}));
  EXPECT_NE(pz->CashValues.get(), &b->CashValues.rules->back().value);
  EXPECT_EQ(pa->DeathBenefit, pz->DeathBenefit);
  EXPECT_TRUE(pa->DeathBenefit->Annual);
  EXPECT_EQ(b->CashValues.Key(), "cash_values");
  EXPECT_EQ(b->DeathBenefit.Key(), "death_benefit");
}

TEST_F(BasisLoad, LimitedDeathBenefitAndAccidentalShare) {
  // A full-face benefit without a share gets one open band of 0.
  base::Result<Basis> b = load(
      "limited_death_benefit:\n"
      "- {plan: A, value: none}\n"
      "- value: {accidental_deaths: full_face, periods: [{to_month: 24, face_share: 0.5}]}\n");
  ASSERT_THAT(b, IsOk());
  Policy a = anyPolicy();
  a.PlanCode = "A";
  base::Result<PolicyBasis> pa = b->For(a);
  base::Result<PolicyBasis> pz = b->For(anyPolicy());
  ASSERT_THAT(pa, IsOk());
  ASSERT_THAT(pz, IsOk());
  EXPECT_EQ(pa->LimitedDeathBenefit, nullptr);
  ASSERT_NE(pz->LimitedDeathBenefit, nullptr);
  EXPECT_EQ(pz->LimitedDeathBenefit->End(), 24);
  EXPECT_EQ(pz->AccidentalDeathShare, (AccidentalDeathShare{{.ToAge = -1, .Share = 0}}));

  b = load(
      "limited_death_benefit: {accidental_deaths: full_face, periods: [{face_share: 0.5}]}\n"
      "accidental_death_share: [{to_age: 64, share: 0.10}, {share: 0.04}]\n");
  ASSERT_THAT(b, IsOk());
  pz = b->For(anyPolicy());
  ASSERT_THAT(pz, IsOk());
  EXPECT_EQ(pz->AccidentalDeathShare.At(64), 0.10);

  // A failing input is a block failure under its key.
  EXPECT_EQ(grouped("limited_death_benefit: {periods: []}\naccidental_death_share: [{share: 2}]\n"),
            "assumption blocks: limited_death_benefit: periods: give at least one period (to_month, face_share)\n"
            "assumption blocks: accidental_death_share: [0].share = 2 is outside [0, 1]");
}

TEST_F(BasisLoad, Endowment) {
  // A required endowment block the file lacks is built empty.
  LoadOptions opts{.Blocks = {"endowment"}};
  base::Result<Basis> b = load("", opts);
  ASSERT_THAT(b, IsOk());
  ASSERT_NE(b->Endowment, nullptr);
  base::Result<PolicyBasis> pb = b->For(anyPolicy());
  ASSERT_THAT(pb, IsOk());
  ASSERT_NE(pb->Endowment, nullptr);
  EXPECT_EQ(pb->Endowment->MaturityPct, 1);
  EXPECT_TRUE(pb->Endowment->SurvivalBenefits->empty());
  EXPECT_EQ(load("")->Endowment, nullptr);

  // A share above 1 warns once, through the basis.
  b = load(
      "endowment:\n"
      "  death_benefit: none\n"
      "  survival_benefits:\n"
      "  - {plan: A, value: [{policy_year: 3, pct_of_face: 1.5}]}\n"
      "  - {value: [{policy_year: 3, pct_of_face: 1.5}]}\n");
  ASSERT_THAT(b, IsOk());
  EXPECT_EQ(std::count(b->Warnings.begin(), b->Warnings.end(),
                       "endowment.survival_benefits[0]: pct_of_face 1.5 is above 1 of the face (a 5% benefit is 0.05)"),
            1);
  pb = b->For(anyPolicy());
  ASSERT_THAT(pb, IsOk());
  EXPECT_TRUE(pb->Endowment->NoDeathBenefit);

  // The schedule's conditions are among what the basis reads from a record.
  b = load("endowment:\n  survival_benefits:\n  - {band: [1], value: []}\n  - {value: []}\n");
  ASSERT_THAT(b, IsOk());
  EXPECT_EQ(AttributeUsesOf(*b).Names(), (std::vector<std::string>{"band"}));
  EXPECT_EQ(pb->Endowment->SurvivalBenefits->at(0).PctOfFace, 1.5);

  // A failing block is listed under its key; a schedule's table is refused, not passed over.
  EXPECT_EQ(grouped("endowment: {death_benefit: cash}\n"),
            "assumption blocks: endowment.death_benefit \"cash\" must be face or none");
  EXPECT_EQ(grouped("endowment: {survival_benefits: {from_table: sb.csv}}\n"),
            "required keys: endowment.survival_benefits: from_table takes a number, a text or a list by policy year; this "
            "key's value is none of them");
}

TEST_F(BasisLoad, CashValueAndDeathBenefitRefusals) {
  struct Case {
    const char* yaml;
    const char* want;
  };
  const Case cases[] = {
      // The table is refused before its file (absent here) is opened.
      {"cash_values: {from_table: cv.csv}\n",
       "keys: cash_values: from_table takes a number, a text or a list by policy year; this key's value is none of "
       "them"},
      {"cash_values:\n- {plan: A, value: {nonforfeiture_minimum: {}}}\n- {plan: B, from_table: t.csv}\n",
       "keys: cash_values rule 2: the table t.csv was not read\n"
       "required keys: cash_values rule 2: from_table takes a number, a text or a list by policy year; this key's "
       "value is none of them\n"
       "assumption blocks: cash_values: rule 2: give one of nonforfeiture_minimum, pct_of_face, greatest_of or "
       "least_of"},
      {"cash_values:\n- {plan: A, value: {nonforfeiture_minimum: {}}}\n- {plan: B, from_inforce: cv}\n",
       ": rule 2: cash_values takes from_inforce only for a number or a list by policy year; for text use "
       "codes (from_inforce with codes)"},
      {"extends: base.yaml\ncash_values: {times: 1.1}\n",
       "keys: cash_values: {times: 1.1} has nothing to apply to (the base does not set it)"},
      {"death_benefit: {face_by_policy_year: [1, -1], face_growth: {}}\n",
       "assumption blocks: death_benefit: give face_growth or face_by_policy_year, not both"},
      {"death_benefit:\n  face_growth: {basis: bad, step: x, to_policy_year: -1, max_multiple: -2}\n",
       "assumption blocks: death_benefit: face_growth.basis \"bad\" must be compound or simple\n"
       "face_growth.step \"x\" must be monthly or annual\n"
       "face_growth.to_policy_year = -1 must not be negative\n"
       "face_growth.max_multiple = -2 must not be negative"},
  };
  dir.write("lob/base.yaml", "basis_name: base\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    EXPECT_THAT(grouped(c.yaml), testing::EndsWith(c.want));
  }
}

TEST_F(BasisLoad, DynamicLapseIsBuiltRuleByRule) {
  base::Result<Basis> b = load("lapse:\n  dynamic: {sensitivity: 2, floor: 0.5}\n");
  ASSERT_THAT(b, IsOk());
  std::shared_ptr<const DynamicLapse> d = fixed(b->DynamicLapse);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Sensitivity, 2);
  EXPECT_EQ(b->DynamicLapse.Key(), "lapse.dynamic");
}

TEST_F(BasisLoad, TheAttributesABasisReadsAreFoundByTheWalk) {
  dir.write("lob/bad.csv", "policy_year,rate\n1,x\n");
  base::Result<Basis> b = load(
      "lapse:\n  scalar:\n    - {channel: web, value: 0.8}\n    - {value: 1}\n"
      "expenses:\n  per_policy_annual: {from_inforce: expense, default: 40}\n");
  ASSERT_THAT(b, IsOk());
  EXPECT_EQ(AttributeUsesOf(*b).Names(), (std::vector<std::string>{"channel", "expense"}));
  // A table that fails to read is reported once, under its key.
  const std::string msg = grouped("lapse:\n  skew_by_policy_year: {from_table: bad.csv}\n");
  EXPECT_THAT(msg, StartsWith("required keys: lapse.skew_by_policy_year"));
  EXPECT_EQ(msg.find('\n'), std::string::npos) << msg;
}

TEST_F(BasisLoad, PostLevelTermIsBuiltAndItsFailureSilencesChecksAboutIt) {
  base::Result<Basis> b = load("post_level_term:\n  shock_lapse_per_jump_ratio: 0.1\n  shock_lapse_max: 0.5\n");
  ASSERT_THAT(b, IsOk());
  ASSERT_TRUE(b->PostLevelTerm.has_value());
  EXPECT_EQ(fixed(b->PostLevelTerm->ShockLapseMax), 0.5);
  ASSERT_EQ(b->Warnings.size(), 1u);
  EXPECT_THAT(b->Warnings[0], StartsWith("post_level_term.shock_lapse_per_jump_ratio: the shock lapse is now "));

  LoadOptions opts{.Check = [](const Basis&) {
    return base::Join({base::Errorf("post_level_term: the product has no level period"),
                       base::Errorf("the product needs a basis name")});
  }};
  const std::string msg = grouped("post_level_term:\n  deterioration_effectiveness: 2\n", opts);
  EXPECT_THAT(msg, StartsWith("assumption blocks: "));
  EXPECT_THAT(msg, HasSubstr("deterioration_effectiveness"));
  EXPECT_THAT(msg, EndsWith("\nproduct: the product needs a basis name"));
  EXPECT_EQ(msg.find("no level period"), std::string::npos) << msg;
}

TEST_F(BasisLoad, PremiumIsBuiltResolvedAndCheckedAgainstTheProduct) {
  dir.write("lob/rates.csv", "sex,issue_age,policy_year,rate\nM,40,1,2\nM,40,2,2.5\n");
  base::Result<Basis> b = load(
      "premium:\n  type: rate_per_1000\n  rate_table: [{band: [x], value: rates.csv}, {value: 3}]\n"
      "  policy_fee_annual: 60\n  modal_factors: {monthly: {from_inforce: mfac, default: 0.09}}\n");
  ASSERT_THAT(b, IsOk());
  ASSERT_NE(b->Premium, nullptr);
  EXPECT_TRUE(b->Premium->SteppedRates());
  Policy p = anyPolicy();
  p.Attrs = MakeAttrs({{"band", "x"}});
  base::Result<PolicyBasis> pb = b->For(p);
  ASSERT_THAT(pb, IsOk());
  ASSERT_NE(pb->Premium, nullptr);
  EXPECT_EQ(pb->Premium->RatePer1000, RepeatingVector({2, 2.5}));
  EXPECT_EQ(pb->Premium->PolicyFee, 60);
  EXPECT_EQ(pb->Premium->ModalFactors.Monthly, 0.09);
  // The walks see the premium's inputs: its conditions, in-force reads and keyed table.
  EXPECT_EQ(AttributeUsesOf(*b).Names(), (std::vector<std::string>{"band", "mfac"}));
  EXPECT_EQ(AttributeUsesOf(*b).BuiltinNames(), std::vector<std::string>{"sex"});
  // A policy that no block of the keyed table takes reads the blank table's
  // rate 0, no error: the basis's tally of table misses reports it.
  Policy female = p;
  female.Sex = Sex::Female;
  pb = b->For(female);
  ASSERT_THAT(pb, IsOk());
  EXPECT_EQ(pb->Premium->RatePer1000, RepeatingVector({0}));
  std::unique_ptr<TableMisses> misses = AttributeUsesOf(*b).TableMisses();
  ASSERT_NE(misses, nullptr);
  EXPECT_FALSE(misses->Add("P1", p));
  EXPECT_TRUE(misses->Add("P2", female));
  EXPECT_THAT(misses->Notes(), testing::ElementsAre(HasSubstr("rates.csv")));

  // A failing block is one failure, under its key.
  EXPECT_EQ(grouped("premium:\n  type: SOLVED\n"),
            "assumption blocks: premium.type: solved is not supported yet (see the product backlog); use "
            "fixed_amount, fixed_pct or rate_per_1000");
  // A block that does not fit the product is refused among the checks.
  EXPECT_EQ(grouped("post_level_term: {}\npremium:\n  scale_by_policy_year: [1, 1.2]\n"),
            "checks: premium.scale_by_policy_year: post-level term premiums (ART) are already a pattern of their "
            "own; leave the scale out of a line with post_level_term");
  EXPECT_THAT(load("post_level_term: {}\npremium:\n  scale_by_policy_year: [1]\n"), IsOk());
}

TEST(BasisPremiumChecks, TheAccountValueBlockGivesTheDeferredAnnuityTerms) {
  Basis b;
  EXPECT_FALSE(b.validatePremium());
  auto premium = std::make_shared<Premium>();
  premium->Type = "fixed_pct";
  premium->PctOf = "account_value";
  b.Premium = premium;
  b.FixedIndexedAnnuity.emplace();
  EXPECT_THAT(b.validatePremium(), HasMessage(EndsWith("or set fixed_indexed_annuity.premium_type: flexible")));
  b.AccountValue.emplace();
  EXPECT_THAT(b.validatePremium(), HasMessage(EndsWith("or set account_value.premium_type: flexible")));
  b.AccountValue->Contract.PremiumType = "flexible";
  EXPECT_FALSE(b.validatePremium());
  // The basis's validation runs it.
  b.AccountValue->Contract.PremiumType = "single";
  EXPECT_THAT(b.validate(), HasMessage(HasSubstr("account_value.premium_type: flexible")));
}

TEST_F(BasisLoad, TowardWithoutATableGivesTheBlendedIndustryTable) {
  dir.write("lob/ind.csv", "issue_age,policy_year,rate\n40,1,0.001\n40,2,0.002\n");
  base::Result<Basis> b = load("mortality:\n  toward: {table: ind.csv, margins: none, credibility: 0}\n");
  ASSERT_THAT(b, IsOk());
  EXPECT_TRUE(b->PrudentMortality);
  EXPECT_FALSE(b->NoMortalityTable);
  std::shared_ptr<const SelectUltimateTable> t = fixed(b->MortalityTable);
  ASSERT_NE(t, nullptr);
  EXPECT_GT(t->Qx(40, 2), 0);
}

TEST(BasisMentions, KeysAreMatchedAtWordEdges) {
  struct Case {
    const char* msg;
    const char* key;
    bool want;
  };
  const Case cases[] = {
      {"lapse.dynamic.market_rate: no tenor", "lapse.dynamic", true},
      {"post_level_term: shock lapse", "post_level_term", true},
      {"universal_life.corridor must be gpt", "corridor", false},
      {"see lapse.dynamic", "lapse.dynamic", true},
      {"lapse.dynamics is not a key", "lapse.dynamic", false},
      {"xpremium is", "premium", false},
      {"not premium_tax but premium", "premium", true},
      {"anything", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(mentionsKey(c.msg, c.key), c.want) << c.msg << " / " << c.key;
}

TEST(BasisShortLists, LeftOutStrategiesAreExplainedOnce) {
  const std::vector<base::Error> failures = {
      base::Join({base::Errorf("fixed_indexed_annuity.default_premium_allocation: cap is not in strategies"),
                  base::Errorf("fixed_indexed_annuity.default_premium_allocation: par is not in strategies"),
                  base::Errorf("fixed_indexed_annuity.default_premium_allocation: kept is not in strategies")}),
      base::Errorf("policy_loans: other"),
  };
  std::vector<yamlx::ShortList> shortened = {
      {.Key = "fixed_indexed_annuity.strategies", .File = "/m/lob/over.yaml", .Left = {"cap", "par"}},
      {.Key = "riders", .File = "/m/lob/over.yaml", .Left = {"wop"}},
  };
  std::vector<std::string> got;
  for (const base::Error& e : explainShortLists(failures, shortened, "/m/lob/liability.yaml"))
    got.push_back(e.Message());
  EXPECT_EQ(got, (std::vector<std::string>{
                     "fixed_indexed_annuity.default_premium_allocation: kept is not in strategies",
                     "policy_loans: other",
                     "fixed_indexed_annuity.strategies: the strategies list in over.yaml replaces the base list "
                     "(lists replace under extends); it leaves out cap and par, which "
                     "fixed_indexed_annuity.default_premium_allocation uses: list every strategy, or leave "
                     "fixed_indexed_annuity.strategies out to keep the base's",
                 }));
  // No shortened list: the failures as they are, not flattened.
  EXPECT_EQ(explainShortLists(failures, {}, "/m/lob/liability.yaml").size(), 2u);
}

}  // namespace
}  // namespace quorvelin::assumptions
