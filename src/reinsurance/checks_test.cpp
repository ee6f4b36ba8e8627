#include "reinsurance/checks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "scenarios/interest_rates.h"
#include "testkit/matchers.h"

namespace quorvelin::reinsurance {
namespace {

using testkit::HasMessage;
using testkit::IsOk;
using ::testing::StartsWith;

Treaty treaty(std::string name, std::string form) {
  Treaty t;
  t.Name = std::move(name);
  t.Form = std::move(form);
  t.File = "d.yaml";
  return t;
}

Treaties setOf(std::vector<Treaty> ts) {
  Treaties s;
  s.Treaties = std::move(ts);
  s.SourceFile = "re.yaml";
  return s;
}

TEST(CheckTreaties, FormsRetentionsAndLayers) {
  Treaty inDeal = treaty("T", "yrt");
  inDeal.Deal = "D";
  Treaty both = treaty("C", "coinsurance");
  both.ExcessOfRetention = 100000;
  both.LayerLimit = 500000;
  Treaty yrtRetention = treaty("Y", "yrt");
  yrtRetention.ExcessOfRetention = 100000;
  Treaty dealLayer = treaty("L", "modco");
  dealLayer.Deal = "D";
  dealLayer.LayerLimit = 500000;
  struct testCase {
    const char* product;
    std::vector<Treaty> treaties;
    std::string want;  // "" for none
  };
  const testCase cases[] = {
      {"fda", {}, ""},
      {"fda", {inDeal}, "deal D (d.yaml) can't cover fda: its treaty T is YRT, which fda doesn't take"},
      {"fda", {treaty("T", "yrt")}, "treaty T: product fda does not take yrt reinsurance"},
      {"fia", {both},
       "treaty C: product fia has no face to hold a retention on (its death benefit is the account value), so "
       "excess_of_retention is not supported; give a quota_share\n"
       "treaty C: product fia has no face to hold a layer on (its death benefit is the account value), so "
       "layer_limit is not supported; give a quota_share"},
      {"fda", {yrtRetention}, "treaty Y: product fda does not take yrt reinsurance"},
      {"fda", {dealLayer},
       "deal D (d.yaml) can't cover fda: its treaty L has a layer_limit, which fda doesn't take (it has no face to "
       "hold a layer on); give a quota_share"},
      {"spia", {both}, ""},
      {"ul", {both, yrtRetention}, ""},
      {"iswl", {both}, ""},
  };
  for (const testCase& c : cases) {
    SCOPED_TRACE(std::string(c.product) + " " + c.want);
    base::Error err = CheckTreaties(c.product, setOf(c.treaties));
    if (c.want.empty()) {
      EXPECT_THAT(err, IsOk());
    } else {
      EXPECT_THAT(err, HasMessage(c.want));
    }
  }
  // A product not in the catalogue: the choice error, also for a deal's treaty.
  base::Error unknown = CheckTreaties("annuity", setOf({inDeal}));
  EXPECT_THAT(unknown, HasMessage(StartsWith("treaty T: ")));
  EXPECT_THAT(unknown, HasMessage(::testing::HasSubstr("annuity")));
}

TEST(CheckTreatyScenarios, ModcoTenors) {
  auto rates = std::make_shared<scenarios::InterestRates>();
  rates->LayoutFile = "rates.yaml";
  for (auto [label, months] : {std::pair{"1y", 12}, {"5y", 60}, {"10y", 120}})
    rates->Tenors.push_back({.Label = label, .Months = months});
  auto with84m = std::make_shared<scenarios::InterestRates>(*rates);
  with84m->Tenors.insert(with84m->Tenors.begin() + 2, scenarios::Tenor{.Label = "84m", .Months = 84});

  Treaty sevenYears = treaty("M", "modco");
  sevenYears.ModcoRate.Tenor = "7y";
  Treaty fixed = treaty("F", "modco");
  fixed.ModcoRate.Rate = 0.04;
  Treaty coins = treaty("C", "coinsurance");
  coins.ModcoRate.Tenor = "7y";
  const Treaties set = setOf({coins, fixed, sevenYears});

  assumptions::Basis none;
  EXPECT_THAT(CheckTreatyScenarios(set, none),
              HasMessage("re.yaml: treaty M: modco_rate reads tenor 7y, but the line reads no interest rate "
                         "scenarios: name the file as projection.scenarios.interest"));
  assumptions::Basis projection;
  projection.ProjectionInterestRates = rates;
  EXPECT_THAT(CheckTreatyScenarios(set, projection), HasMessage("re.yaml: treaty M: modco_rate: tenor 7y is not in rates.yaml"));
  // The block's own set comes first; tenors compare by months.
  assumptions::Basis own = projection;
  own.AccountValue = assumptions::AccountValue{};
  own.AccountValue->Contract.InterestRates = with84m;
  EXPECT_THAT(CheckTreatyScenarios(set, own), IsOk());
  EXPECT_THAT(CheckTreatyScenarios(setOf({coins, fixed}), none), IsOk());
}

TEST(CheckTreatyReserves, WithoutReserves) {
  Treaty coinsLessReserve = treaty("C", "coinsurance");
  coinsLessReserve.NARBasis = "death_benefit_less_reserve";
  Treaty yrtLessReserve = treaty("Y", "yrt");
  yrtLessReserve.NARBasis = "death_benefit_less_reserve";
  Treaty yrt = treaty("Y2", "yrt");
  yrt.NARBasis = "death_benefit";
  const Treaties set = setOf({coinsLessReserve, treaty("M", "modco"), yrtLessReserve, yrt});
  const std::string hint = "but the line holds no reserves; give the line a reserve method (reserves:, or the run's "
                           "-reserves)";
  EXPECT_THAT(CheckTreatyReserves(set, false),
              HasMessage("re.yaml: treaty C: coinsurance cedes a share of the gross reserve, " + hint +
                         "\nre.yaml: treaty M: modco cedes a share of the gross reserve, " + hint +
                         "\nre.yaml: treaty Y: nar_basis death_benefit_less_reserve reads the reserve, " + hint));
  EXPECT_THAT(CheckTreatyReserves(set, true), IsOk());
}

}  // namespace
}  // namespace quorvelin::reinsurance
