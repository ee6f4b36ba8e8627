#include "reinsurance/checks.h"

#include <vector>

#include "base/format.h"
#include "modelpoint/products.h"
#include "scenarios/interest_rates.h"

namespace quorvelin::reinsurance {

base::Error CheckTreaties(std::string_view product, const Treaties& treaties) {
  std::vector<base::Error> errs;
  const bool known = projection::IsProductType(product);
  const projection::productFeatures& row = projection::productOf(product);
  bool avFace = false;  // no face to hold a retention on: the death benefit is the account value
  if (known && !row.retentionFace) {
    for (const std::string& f : row.fields) avFace = avFace || f == "account_value";
  }
  for (const Treaty& t : treaties.Treaties) {
    if (base::Error e = projection::CheckReinsurance(product, t.Form)) {
      if (!t.Deal.empty() && known) {
        errs.push_back(base::Errorf("deal %s (%s) can't cover %s: its treaty %s is %s, which %s doesn't take", t.Deal,
                                    t.File, product, t.Name, t.Form == "yrt" ? "YRT" : t.Form, product));
      } else {
        errs.push_back(base::Errorf("treaty %s: %w", t.Name, e));
      }
      continue;
    }
    if (!avFace) continue;
    if (t.ExcessOfRetention) {
      if (!t.Deal.empty()) {
        errs.push_back(base::Errorf(
            "deal %s (%s) can't cover %s: its treaty %s has an excess_of_retention, which %s doesn't take (it has no "
            "face to hold a retention on); give a quota_share",
            t.Deal, t.File, product, t.Name, product));
      } else {
        errs.push_back(base::Errorf(
            "treaty %s: product %s has no face to hold a retention on (its death benefit is the account value), so "
            "excess_of_retention is not supported; give a quota_share",
            t.Name, product));
      }
    }
    if (t.LayerLimit) {
      if (!t.Deal.empty()) {
        errs.push_back(base::Errorf(
            "deal %s (%s) can't cover %s: its treaty %s has a layer_limit, which %s doesn't take (it has no face to "
            "hold a layer on); give a quota_share",
            t.Deal, t.File, product, t.Name, product));
      } else {
        errs.push_back(base::Errorf(
            "treaty %s: product %s has no face to hold a layer on (its death benefit is the account value), so "
            "layer_limit is not supported; give a quota_share",
            t.Name, product));
      }
    }
  }
  return base::Join(std::move(errs));
}

base::Error CheckTreatyScenarios(const Treaties& treaties, const assumptions::Basis& basis) {
  scenarios::InterestRatesPtr set = basis.InterestScenarios().first;
  if (set == nullptr) set = basis.ProjectionInterestRates;
  std::vector<base::Error> errs;
  for (const Treaty& t : treaties.Treaties) {
    if (t.Form != "modco" || !t.ModcoRate.ReadsScenario()) continue;
    if (set == nullptr) {
      errs.push_back(base::Errorf(
          "%s: treaty %s: modco_rate reads tenor %s, but the line reads no interest rate scenarios: name the file as "
          "projection.scenarios.interest",
          treaties.SourceFile, t.Name, t.ModcoRate.Tenor));
    } else if (!set->TenorIndex(t.ModcoRate.Tenor)) {
      errs.push_back(base::Errorf("%s: treaty %s: modco_rate: tenor %s is not in %s", treaties.SourceFile, t.Name,
                                  t.ModcoRate.Tenor, set->LayoutFile));
    }
  }
  return base::Join(std::move(errs));
}

base::Error CheckTreatyReserves(const Treaties& treaties, bool hasReserves) {
  if (hasReserves) return {};
  std::vector<base::Error> errs;
  for (const Treaty& t : treaties.Treaties) {
    if (t.Form == "coinsurance" || t.Form == "modco") {
      errs.push_back(base::Errorf(
          "%s: treaty %s: %s cedes a share of the gross reserve, but the line holds no reserves; give the line a "
          "reserve method (reserves:, or the run's -reserves)",
          treaties.SourceFile, t.Name, t.Form));
    } else if (t.NARBasis == "death_benefit_less_reserve") {
      errs.push_back(base::Errorf(
          "%s: treaty %s: nar_basis %s reads the reserve, but the line holds no reserves; give the line a reserve "
          "method (reserves:, or the run's -reserves)",
          treaties.SourceFile, t.Name, t.NARBasis));
    }
  }
  return base::Join(std::move(errs));
}

}  // namespace quorvelin::reinsurance
