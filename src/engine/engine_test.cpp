#include "engine/engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "assumptions/varying/basis_test_inputs.h"
#include "modelpoint/modelpoint.h"
#include "modelpoint/premium_schedule.h"
#include "settings/settings.h"
#include "testkit/matchers.h"

namespace quorvelin::engine {
namespace {

using assumptions::Basis;
using assumptions::CashValueSpec;
using testkit::HasMessage;
using testkit::IsOk;

base::Date day(int y, int m, int d) { return *base::Date::FromYMD(y, m, d); }

std::shared_ptr<const Basis> shared(Basis b) { return std::make_shared<const Basis>(std::move(b)); }

Config dated(int64_t months, std::optional<double> timing = std::nullopt) {
  return Config{.HorizonMonths = months, .ValuationDate = day(2024, 12, 31), .Product = "term", .CashFlowTiming = timing};
}
Config undated(int64_t months, std::string product = "term", std::optional<double> timing = std::nullopt) {
  return Config{.HorizonMonths = months, .ValuationDate = std::nullopt, .Product = product, .CashFlowTiming = timing};
}

// A scenario set of `count` scenarios behind an account-value block that
// names scenario `def`.
Basis withScenarios(int count, int64_t def) {
  auto rates = std::make_shared<scenarios::InterestRates>();
  rates->Scenarios.resize(static_cast<size_t>(count));
  rates->LayoutFile = "scenarios/base.yaml";
  Basis b;
  b.AccountValue = assumptions::AccountValue{};
  b.AccountValue->Contract.InterestRates = rates;
  b.AccountValue->Contract.Scenario = def;
  return b;
}

TEST(NewEngine, Checks) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Basis avEqual;
  avEqual.AccountValue = assumptions::AccountValue{.Timing = 0.5};
  Basis avOther;
  avOther.AccountValue = assumptions::AccountValue{.Timing = 0.25};
  Basis avNaN;
  avNaN.AccountValue = assumptions::AccountValue{.Timing = nan};
  Basis single;
  single.UniversalLife = assumptions::UniversalLife{.SingleSecondaryGuarantee = true};
  Basis improving;
  improving.Improvement = assumptions::basistest::fixedRules<assumptions::MortalityImprovement>(
      "improvement", {assumptions::MortalityImprovement{.Rate = 0.01}});

  // Three cash-value rules; the second reads a column without a default, so
  // the third is the second value built.
  Basis threeRules;
  {
    std::vector<assumptions::rule<CashValueSpec>> rules(3);
    rules[0].value = CashValueSpec{.Kind = "pct_of_face", .ByPolicyYear = {0.1}};
    rules[1].from = "cv_kind";
    rules[2].value = CashValueSpec{.Kind = "pct_of_face"};
    threeRules.CashValues.rules = std::make_shared<const std::vector<assumptions::rule<CashValueSpec>>>(rules);
  }
  Basis badFace;
  badFace.DeathBenefit = assumptions::basistest::fixedRules<assumptions::DeathBenefitSpec>(
      "death_benefit", {assumptions::DeathBenefitSpec{}, assumptions::DeathBenefitSpec{.ToPolicyYear = -1}});

  const std::string deprecated =
      "account_value.timing is deprecated and will be removed: cash_flow_timing in projection.yaml sets the timing "
      "of every cash flow";
  struct Case {
    const char* name;
    Basis basis;
    Config cfg;
    std::string err{};  // empty: built
    double tau = 0.5;
    std::vector<std::string> warnings = {};
  };
  const std::vector<Case> cases = {
      {"unknown product, before the timing", {}, undated(12, "annuity", 1.5),
       "product \"annuity\" must be preneed, whole_life, term, spia, fda, ul, fia, endowment, iswl or iul"},
      {"timing absent", {}, dated(12), "", 0.5},
      {"timing 0", {}, dated(12, 0), "", 0},
      {"timing 1", {}, dated(12, 1), "", 1},
      {"timing 1.5", {}, dated(12, 1.5), "cash_flow_timing = 1.5 is outside [0, 1]"},
      {"timing NaN", {}, dated(12, nan), "cash_flow_timing = NaN is outside [0, 1]"},
      {"account_value.timing equal", avEqual, dated(12), "", 0.5, {deprecated}},
      {"account_value.timing unequal", avOther, dated(12),
       "account_value.timing = 0.25 differs from cash_flow_timing = 0.5; every product now pays every cash flow at "
       "cash_flow_timing (projection.yaml), so remove account_value.timing"},
      {"account_value.timing NaN", avNaN, dated(12),
       "account_value.timing = NaN differs from cash_flow_timing = 0.5; every product now pays every cash flow at "
       "cash_flow_timing (projection.yaml), so remove account_value.timing"},
      {"single secondary guarantee", single, dated(12), "", 0.5,
       {"universal_life.secondary_guarantee is deprecated and will be removed: give the guarantee as the one item of "
        "universal_life.secondary_guarantees"}},
      {"improvement undated", improving, undated(12),
       "mortality improvement needs a valuation date"},
      {"improvement dated", improving, dated(12), ""},
      {"cash_values position", threeRules, dated(12),
       "cash_values rule 2: cash value pct of face: give the share of face by policy year"},
      {"death_benefit position", badFace, dated(12),
       "death_benefit rule 2: growth to policy year = -1 must not be negative"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base::Result<Engine> e = NewEngine(shared(c.basis), c.cfg);
    if (!c.err.empty()) {
      EXPECT_THAT(e, HasMessage(c.err));
      continue;
    }
    ASSERT_THAT(e, IsOk());
    EXPECT_EQ(e->CashFlowTiming(), c.tau);
    EXPECT_EQ(e->Warnings(), c.warnings);
  }
}

TEST(NewEngine, SpecMapsKeyedByRuleIdentity) {
  Basis b;
  b.CashValues = assumptions::basistest::fixedRules<CashValueSpec>(
      "cash_values", {CashValueSpec{.Kind = "pct_of_face", .ByPolicyYear = {0.1}},
                      CashValueSpec{.Kind = "pct_of_face", .ByPolicyYear = {0.1}}});
  b.DeathBenefit =
      assumptions::basistest::fixedRules<assumptions::DeathBenefitSpec>("death_benefit", {{.Annual = true}});
  const auto basis = shared(b);
  base::Result<Engine> e = NewEngine(basis, dated(12));
  ASSERT_THAT(e, IsOk());
  const std::vector<const CashValueSpec*> values = basis->CashValues.ValuePtrs();
  // Equal values of two rules still get a basis each.
  ASSERT_NE(e->specCV(values[0]), nullptr);
  ASSERT_NE(e->specCV(values[1]), nullptr);
  EXPECT_NE(e->specCV(values[0]), e->specCV(values[1]));
  const CashValueSpec copy = *values[0];
  EXPECT_EQ(e->specCV(&copy), nullptr);
  const FacePattern* face = e->specFace(basis->DeathBenefit.ValuePtrs()[0]);
  ASSERT_NE(face, nullptr);
  EXPECT_TRUE(face->Annual);
}

TEST(Grid, Dated) {
  Basis b;
  b.DiscountRate = 0.05;
  b.ExpenseInflation = assumptions::basistest::fixedRules<double>("expense_inflation", {0.03, 0.07});
  base::Result<Engine> e =
      NewEngine(shared(b), {.HorizonMonths = 30, .ValuationDate = day(2024, 1, 30), .Product = "term",
                            .CashFlowTiming = 0.25});
  ASSERT_THAT(e, IsOk());
  ASSERT_EQ(e->PeriodStarts().size(), 30u);
  EXPECT_EQ(e->PeriodStarts()[0].String(), "2024-01-31");
  EXPECT_EQ(e->PeriodStarts()[1].String(), "2024-02-29");
  EXPECT_EQ(e->PeriodStarts()[2].String(), "2024-03-31");
  EXPECT_EQ(e->PeriodStarts()[11].String(), "2024-12-31");
  EXPECT_EQ(e->calYear()[11], 2024);
  EXPECT_EQ(e->calYear()[12], 2025);
  EXPECT_EQ(e->monthStart(-1)->String(), "2023-12-31");
  EXPECT_EQ(e->calYearOf(24)(36), 2025);  // policy month 36 of a record 24 months in force is month 12

  const double v = std::pow(1.05, -1.0 / 12);
  EXPECT_EQ(e->discBOM()[0], 1);
  EXPECT_EQ(e->disc()[0], std::pow(1.05, -0.25 / 12));
  double D = 1;
  double X = 1;
  const double g = std::pow(1.03, 1.0 / 12);  // the first value of the inflation rules
  for (size_t t = 0; t < 30; t++) {
    SCOPED_TRACE(t);
    EXPECT_EQ(e->discBOM()[t], D);
    EXPECT_EQ(e->disc()[t], std::pow(1.05, -0.25 / 12) * D);
    EXPECT_EQ(e->expenseIdx()[t], X);
    D = D * v;
    X = X * g;
  }
  EXPECT_EQ(e->discEnd(), D);
  EXPECT_EQ(e->inflation(), 0.03);
}

TEST(Grid, NoMonthsAndUndated) {
  base::Result<Engine> none = NewEngine(shared({}), dated(-5));
  ASSERT_THAT(none, IsOk());
  EXPECT_EQ(none->Months(), 0);
  EXPECT_TRUE(none->disc().empty());
  EXPECT_TRUE(none->PeriodStarts().empty());
  EXPECT_EQ(none->discEnd(), 1);

  base::Result<Engine> noDates = NewEngine(shared({}), undated(3));
  ASSERT_THAT(noDates, IsOk());
  EXPECT_TRUE(noDates->PeriodStarts().empty());  // no month has a date
  EXPECT_FALSE(noDates->monthStart(0).has_value());
  EXPECT_EQ(noDates->calYear().size(), 3u);
  EXPECT_EQ(noDates->calYear()[2], 0);
  EXPECT_EQ(noDates->calYearOf(5)(7), 0);
  EXPECT_EQ(noDates->disc().size(), 3u);
}

TEST(Config, SetScenario) {
  struct Case {
    const char* name;
    int scenarios;  // 0: the basis reads none
    int64_t k;
    std::string err;
  };
  for (const Case& c : std::vector<Case>{
           {"0 with scenarios", 5, 0, ""},
           {"the last", 5, 5, ""},
           {"past the last", 5, 6, "scenario 6 is not in scenarios/base.yaml (it has 5)"},
           {"negative", 5, -1, "scenario -1 must be 1 or more"},
           {"without scenarios", 0, 0, ""},
           {"any k without scenarios", 0, 17, ""},
           {"negative without scenarios", 0, -2, "scenario -2 must be 1 or more"},
       }) {
    SCOPED_TRACE(c.name);
    base::Result<Engine> e = NewEngine(shared(c.scenarios > 0 ? withScenarios(c.scenarios, 0) : Basis{}), dated(12));
    ASSERT_THAT(e, IsOk());
    ASSERT_THAT(e->SetScenario(2 <= c.scenarios ? 2 : 0), IsOk());
    const int64_t before = e->RunSettings().scenario;
    base::Error err = e->SetScenario(c.k);
    if (c.err.empty()) {
      EXPECT_THAT(err, IsOk());
      EXPECT_EQ(e->RunSettings().scenario, c.k);
    } else {
      EXPECT_THAT(err, HasMessage(c.err));
      EXPECT_EQ(e->RunSettings().scenario, before);
    }
  }
}

TEST(Config, ScenarioInForce) {
  base::Result<Engine> e = NewEngine(shared(withScenarios(5, 3)), dated(12));
  ASSERT_THAT(e, IsOk());
  EXPECT_TRUE(e->UsesScenarios());
  EXPECT_EQ(e->Scenarios(), 5);
  EXPECT_EQ(e->Scenario(), 3);  // the block's default
  ASSERT_THAT(e->SetScenario(4), IsOk());
  EXPECT_EQ(e->Scenario(), 4);
  ASSERT_THAT(e->SetScenario(0), IsOk());
  EXPECT_EQ(e->Scenario(), 3);

  base::Result<Engine> none = NewEngine(shared({}), dated(12));
  ASSERT_THAT(none, IsOk());
  ASSERT_THAT(none->SetScenario(7), IsOk());
  EXPECT_EQ(none->Scenario(), 0);  // reads no scenarios at all
  EXPECT_FALSE(none->UsesScenarios());
}

// Index scenarios count when the engine reads no interest scenarios.
TEST(Config, IndexScenarios) {
  auto levels = std::make_shared<scenarios::IndexLevels>();
  levels->Scenarios.resize(4);
  levels->LayoutFile = "scenarios/index.yaml";
  Basis b;
  b.FixedIndexedAnnuity = assumptions::FixedIndexedAnnuity{};
  b.FixedIndexedAnnuity->IndexLevels = levels;
  base::Result<Engine> e = NewEngine(shared(b), dated(12));
  ASSERT_THAT(e, IsOk());
  EXPECT_FALSE(e->UsesScenarios());
  EXPECT_EQ(e->Scenarios(), 4);
  EXPECT_THAT(e->SetScenario(5), HasMessage("scenario 5 is not in scenarios/index.yaml (it has 4)"));
  ASSERT_THAT(e->SetScenario(2), IsOk());
  EXPECT_EQ(e->Scenario(), 2);

  Basis both = withScenarios(5, 1);
  both.FixedIndexedAnnuity = b.FixedIndexedAnnuity;
  base::Result<Engine> interest = NewEngine(shared(both), dated(12));
  ASSERT_THAT(interest, IsOk());
  EXPECT_EQ(interest->Scenarios(), 5);
  EXPECT_EQ(interest->ScenarioFile(), "scenarios/base.yaml");
}

TEST(Config, EarnedPathAndRunSettings) {
  base::Result<Engine> e = NewEngine(shared(withScenarios(5, 0)), dated(4));
  ASSERT_THAT(e, IsOk());
  ASSERT_THAT(e->SetEarnedPath(std::vector<double>{0.01, 0.02, 0.03, 0.04}, std::vector<double>{1, 2, 3, 4, 5}),
              IsOk());
  const engine::RunSettings saved = e->RunSettings();
  ASSERT_NE(saved.earnedPath.Net, nullptr);
  EXPECT_EQ(*saved.earnedPath.Net, (std::vector<double>{0.01, 0.02, 0.03, 0.04, 0.04}));
  EXPECT_EQ(*saved.earnedPath.Gross, (std::vector<double>{1, 2, 3, 4, 5, 5}));

  // A short path changes nothing, whichever of the two it is.
  EXPECT_THAT(e->SetEarnedPath(std::vector<double>{0.01, 0.02, 0.03}, std::nullopt),
              HasMessage("the earned rate for 3 months, but the projection has 4"));
  EXPECT_THAT(e->SetEarnedPath(std::nullopt, std::vector<double>{}),
              HasMessage("the earned rate for 0 months, but the projection has 4"));
  EXPECT_EQ(e->EarnedPath().Net, saved.earnedPath.Net);
  EXPECT_EQ(e->EarnedPath().Gross, saved.earnedPath.Gross);

  // An absent gross path clears the stored one.
  ASSERT_THAT(e->SetScenario(5), IsOk());
  ASSERT_THAT(e->SetEarnedPath(std::vector<double>{9, 9, 9, 9}, std::nullopt), IsOk());
  EXPECT_EQ(e->EarnedPath().Gross, nullptr);
  EXPECT_EQ(e->EarnedPath().Net->size(), 5u);

  ASSERT_THAT(e->RestoreRunSettings(saved), IsOk());
  EXPECT_EQ(e->RunSettings().scenario, 0);
  EXPECT_EQ(e->EarnedPath().Net, saved.earnedPath.Net);
  EXPECT_EQ(e->EarnedPath().Gross, saved.earnedPath.Gross);
}

TEST(Config, InflationIndex) {
  Basis b;
  b.ExpenseInflation = assumptions::basistest::fixedRules<double>("expense_inflation", {0.03});
  base::Result<Engine> e = NewEngine(shared(b), dated(24));
  ASSERT_THAT(e, IsOk());
  std::vector<double> buf;
  std::span<const double> own = e->inflationIndex(buf, 0.03);
  EXPECT_EQ(own.data(), e->expenseIdx().data());  // the shared index
  EXPECT_TRUE(buf.empty());

  std::span<const double> other = e->inflationIndex(buf, 0.06);
  ASSERT_EQ(other.size(), 24u);
  EXPECT_EQ(other.data(), buf.data());
  const double g = std::pow(1.06, 1.0 / 12);
  double X = 1;
  for (size_t t = 0; t < 24; t++) {
    EXPECT_EQ(other[t], X) << t;
    X = X * g;
  }
  const double* first = buf.data();
  e->inflationIndex(buf, 0.02);
  EXPECT_EQ(buf.data(), first);  // reused, not grown
}

// A basis of cash values that a traditional contract cannot have.
struct AccountValueRule final : CashValue {
  std::string Name() const override { return "surrender value"; }
  base::Error Validate() const override { return {}; }
  bool readsAccountValue() const override { return true; }
};

TEST(Config, SetCashValueBasis) {
  base::Result<Engine> e = NewEngine(shared({}), dated(12));
  ASSERT_THAT(e, IsOk());
  auto pct = std::make_shared<PctOfFace>();
  pct->ByPolicyYear = {0.5};
  auto good = std::make_shared<const CashValueBasis>(CashValueBasis{.Paid = pct});
  ASSERT_THAT(e->SetCashValueBasis(good), IsOk());
  EXPECT_EQ(e->CashValueBasis(), good);

  auto av = std::make_shared<const CashValueBasis>(CashValueBasis{.Paid = std::make_shared<AccountValueRule>()});
  EXPECT_THAT(e->SetCashValueBasis(av),
              HasMessage("cash value basis: surrender value needs an account value, which a traditional contract "
                         "has none of"));
  EXPECT_THAT(e->SetCashValueBasis(nullptr), HasMessage("cash value basis: give the cash value paid on surrender"));
  EXPECT_EQ(e->CashValueBasis(), good);
}

struct LoanReserves final : ReserveBasis, LoanValuer {
  bool loans = false;
  explicit LoanReserves(bool l) : loans(l) {}
  std::string Name() const override { return "pv of cash flows"; }
  base::Result<double> PolicyReserves(const Summary&, CashFlows&) const override { return 0.0; }
  bool ValuesLoans() const override { return loans; }
};

TEST(Config, ReserveBasisAsksForLoansOnce) {
  base::Result<Engine> e = NewEngine(shared({}), dated(12));
  ASSERT_THAT(e, IsOk());
  e->SetReserveBasis(std::make_shared<LoanReserves>(true));
  EXPECT_TRUE(e->CededByFlows());
  e->SetReserveBasis(std::make_shared<LoanReserves>(false));
  EXPECT_FALSE(e->CededByFlows());
  e->SetReserveBasis(nullptr);
  EXPECT_FALSE(e->CededByFlows());
}

struct StepRefusingNonforfeiture final : NonforfeitureBasis {
  ReserveLabel Label() const override { return {"term", "CSO 2017", "SNFL"}; }
  base::Error PolicyValues(const ModelPoint&, NonforfeitureSchedule&) const override { return {}; }
};

// The per-record check finds the basis built for the record's own rule by
// the rule value's identity.
TEST(Config, ModifiedPremiumsByRule) {
  Basis b;
  b.CashValues = assumptions::basistest::fixedRules<CashValueSpec>(
      "cash_values", {CashValueSpec{.Kind = "pct_of_face", .ByPolicyYear = {0.1}},
                      CashValueSpec{.Kind = "nonforfeiture_minimum"}});
  const auto basis = shared(b);
  base::Result<Engine> e = NewEngine(basis, dated(12));
  ASSERT_THAT(e, IsOk());
  ModelPoint mp;
  mp.ID = "P1";
  mp.IssueAge = 40;
  mp.Face = 1000;
  mp.PremiumMode = "annual";
  mp.PayYears = 10;
  mp.Premium = std::make_shared<const projection::PremiumPattern>(
      projection::PremiumPattern{.Type = "fixed_pct", .PctOf = "face", .PctByPolicyYear = {0.02, 0.03}});
  const std::vector<const CashValueSpec*> rules = basis->CashValues.ValuePtrs();
  EXPECT_THAT(e->checkModifiedNonforfeiture(mp, rules[0]), IsOk());  // no nonforfeiture basis yet
  e->SetNonforfeitureBasis(std::make_shared<StepRefusingNonforfeiture>());
  EXPECT_THAT(e->checkModifiedNonforfeiture(mp, rules[0]), IsOk());  // a share of face
  EXPECT_THAT(e->checkModifiedNonforfeiture(mp, rules[1]),
              HasMessage(std::string("P1: premium pct_by_policy_year steps: ") + std::string(snflModifiedRefusal)));
}

TEST(Config, UnitRules) {
  base::Result<Engine> e = NewEngine(shared({}), dated(12));
  ASSERT_THAT(e, IsOk());
  base::Result<projection::UnitRules> rules =
      projection::ParseUnitRules("units:\n  name: lines\n  key: [{line: name}, {line: product}]\n", "units.yaml");
  ASSERT_THAT(rules, IsOk());
  projection::Line line;
  line.Name = "wl_2024";
  line.Product = "whole_life";
  e->SetUnitRules(std::make_shared<const projection::UnitRules>(*rules), {}, nullptr, line);
  ASSERT_NE(e->Units(), nullptr);
  projection::ModelPoint mp;
  mp.ID = "P1";
  base::Result<std::string> unit = projection::UnitOf(e->Units(), mp);
  ASSERT_THAT(unit, IsOk());
  EXPECT_EQ(*unit, "wl_2024/whole_life");
  e->SetUnitRules(nullptr, {}, nullptr, line);
  EXPECT_EQ(e->Units(), nullptr);
}

TEST(Engine, ForRoll) {
  base::Result<Engine> e = NewEngine(shared({}), dated(12));
  ASSERT_THAT(e, IsOk());
  for (int64_t t : {0, 12, -1}) {
    EXPECT_THAT(e->ForRoll(t),
                HasMessage(base::Sprintf("rolled snapshot: month %d is outside the projection's months 1 to 11", t)));
  }
  base::Result<Engine> roll = e->ForRoll(11);
  ASSERT_THAT(roll, IsOk());
  EXPECT_EQ(roll->RollAt(), 11);
  EXPECT_EQ(e->RollAt(), 0);
  EXPECT_EQ(roll->disc().data(), e->disc().data());  // the month vectors are shared
  EXPECT_EQ(roll->NewCashFlows()->InForce.size(), 12u);
}

// Readers on eight threads while roll copies are made and dropped: the
// attribute inventory is worked out once, whoever asks first.
TEST(Engine, ConcurrentReaders) {
  Basis b;
  b.DiscountRate = 0.04;
  b.LapseScalar = assumptions::basistest::columnRule("lapse_scalar", "lapse_factor");
  base::Result<Engine> built = NewEngine(shared(b), dated(240));
  ASSERT_THAT(built, IsOk());
  const Engine& e = *built;
  std::vector<std::jthread> readers;
  std::vector<double> sums(8);
  for (size_t w = 0; w < 8; w++) {
    readers.emplace_back([&e, &sums, w] {
      std::vector<double> buf;
      double sum = 0;
      for (int64_t i = 1; i < 200; i++) {
        base::Result<Engine> roll = e.ForRoll(i);
        if (!roll) return;
        sum += roll->disc()[static_cast<size_t>(i)] + e.inflationIndex(buf, 0.01)[static_cast<size_t>(i)];
        sum += static_cast<double>(e.Attributes().Names().size() + e.calYearOf(3)(i));
      }
      sums[w] = sum;
    });
  }
  readers.clear();
  for (size_t w = 1; w < 8; w++) EXPECT_EQ(sums[w], sums[0]);
  EXPECT_GT(sums[0], 0);
}

}  // namespace
}  // namespace quorvelin::engine
