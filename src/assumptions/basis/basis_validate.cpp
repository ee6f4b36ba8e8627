// The checks that keep a basis that decodes but cannot be projected away
// from the engine: values out of their ranges (a rate typed as a percentage,
// an age that is no age), a dynamic lapse or a loan rate on a tenor that no
// scenario set holds, loan settings the product's strategies cannot honour.
// They run once, at load, before the basis is shared.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "assumptions/basis/basis.h"
#include "base/format.h"
#include "yamlx/checks.h"

namespace quorvelin::assumptions {

namespace {

using errorList = std::vector<base::Error>;

void appendAll(errorList& dst, errorList more) {
  dst.insert(dst.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// The value forms of the load's number checks.
errorList aboveMinusOne(Varying<double>& v, std::string key) {
  return v.Validate([key = std::move(key)](const double& x) { return yamlx::AboveMinusOne(key, x); });
}

errorList notNegative(Varying<double>& v, std::string key) {
  return v.Validate([key = std::move(key)](const double& x) { return yamlx::NonNegative(key, x); });
}

errorList within(Varying<double>& v, std::string key, double lo, double hi) {
  return v.Validate([key = std::move(key), lo, hi](const double& x) { return yamlx::Within(key, x, lo, hi); });
}

// An annual rate or q added to the table's: strictly between -1 and 1.
errorList additive(Varying<double>& v, std::string key, std::string hint) {
  return v.Validate([key = std::move(key), hint = std::move(hint)](const double& x) -> base::Error {
    if (x > -1 && x < 1) return {};
    return base::Errorf("%s = %v is outside (-1, 1) (%s)", key, x, hint);
  });
}

// A share of premium may exceed 1 (a first-year load), not 2.
errorList shareOfPremium(Varying<double>& v, std::string key) {
  return v.Validate([key = std::move(key)](const double& x) -> base::Error {
    base::Error err = yamlx::Within(key, x, 0, 2);
    if (!err) return {};
    return base::Errorf("%w (%s)", err, "use a decimal: 0.9 = 90%");
  });
}

// Every element within [0, 1]; the first that is not names its index.
errorList unitList(Varying<std::vector<double>>& v, std::string key) {
  return v.Validate([key = std::move(key)](const std::vector<double>& xs) { return yamlx::Units(key, xs); });
}

bool hasFixedStrategy(const FixedIndexedAnnuity& f) {
  return std::any_of(f.Strategies.begin(), f.Strategies.end(),
                     [](const FIAStrategy& s) { return s.Method == "fixed"; });
}

base::Error noFixedStrategy(std::string_view block) {
  return base::Errorf(
      "%s compares the policy's fixed strategy's declared rate with the market rate, and %s has no strategy with "
      "method fixed: add one (a policy holds it with a value of 0 or more), or remove %s",
      "lapse.dynamic", block, "lapse.dynamic");
}

// The pct_of_face lists of a cash-value basis, its parts before the whole.
void cashValueWarnings(const CashValueSpec& spec, std::vector<std::string>& out) {
  for (const std::shared_ptr<const CashValueSpec>& part : spec.Of)
    if (part != nullptr) cashValueWarnings(*part, out);
  if (spec.Kind != "pct_of_face") return;
  for (size_t i = 1; i < spec.ByPolicyYear.size(); ++i) {
    if (spec.ByPolicyYear[i] == 0 && spec.ByPolicyYear[i - 1] != 0) {
      out.push_back(base::Sprintf(
          "cash_values: a pct_of_face table falls to 0 at policy year %d after year %d: policy loans on it overloan "
          "(overloan_lapse lapses every policy with a loan that year); give the year the value after the survival "
          "benefit",
          i + 1, i));
      return;
    }
  }
}

}  // namespace

base::Error Basis::validate() {
  errorList errs;
  if (base::Error e = yamlx::AboveMinusOne("discount_rate", DiscountRate)) errs.push_back(e);
  appendAll(errs, aboveMinusOne(ExpenseInflation, "expenses.inflation"));
  appendAll(errs, notNegative(MortalityScalar, "mortality.scalar"));
  appendAll(errs, additive(MortalityAdditive, "mortality.additive", "an annual q: 0.0005 = 0.5 per 1,000"));
  appendAll(errs, additive(LapseAdditive, "lapse.additive", "an annual rate: 0.01 = 1% a year"));
  appendAll(errs, additive(PaidUpLapseAdditive, "paid_up_lapse.additive", "an annual rate: 0.01 = 1% a year"));
  appendAll(errs, notNegative(LapseScalar, "lapse.scalar"));
  appendAll(errs, notNegative(PaidUpLapseScalar, "paid_up_lapse.scalar"));
  appendAll(errs, notNegative(ExpensePerPolicyPA, "expenses.per_policy_annual"));
  appendAll(errs, notNegative(AcqPerPolicy, "expenses.acquisition.per_policy"));
  appendAll(errs, notNegative(AcqPer1000Face, "expenses.acquisition.per_1000_face"));
  appendAll(errs, shareOfPremium(ExpensePctPremium, "expenses.pct_of_premium"));
  appendAll(errs, shareOfPremium(AcqPctFirstYear, "expenses.acquisition.pct_of_first_year_premium"));
  appendAll(errs, shareOfPremium(CommissionUpfront, "commissions.upfront_pct_of_premium"));
  appendAll(errs, within(ExpensePctAV, "expenses.pct_of_av", 0, 1));
  appendAll(errs, within(PremiumTax, "expenses.premium_tax", 0, 1));
  appendAll(errs, within(CommissionUpfrontPctAV, "commissions.upfront_pct_of_av", 0, 1));
  appendAll(errs, unitList(CommissionTrail, "commissions.trail_pct_of_premium_by_policy_year"));
  appendAll(errs, unitList(LapseSkew, "lapse.skew_by_policy_year"));
  appendAll(errs, unitList(CommissionTrailPctAV, "commissions.trail_pct_of_av_by_policy_year"));
  appendAll(errs, unitList(LapseByPolicyYear, "lapse.rates_by_policy_year"));
  appendAll(errs, unitList(PaidUpLapseByPolicyYear, "paid_up_lapse.rates_by_policy_year"));
  appendAll(errs, ETIElection.Validate([](const double& x) { return CheckETIElection(x); }));
  appendAll(errs, notNegative(ETIMortalityScalar, "eti_mortality_scalar"));

  for (double x : MaturityAge.Values())
    if (!(x >= 0 && x <= 150) || x != std::trunc(x))
      errs.push_back(base::Errorf("maturity_age = %v must be a whole age from 1 to 150 (or 0 for none)", x));

  const bool glwb = (AccountValue.has_value() && AccountValue->Contract.HasGLWB()) ||
                    (FixedIndexedAnnuity.has_value() && FixedIndexedAnnuity->Contract.HasGLWB());
  if (glwb && matures())
    errs.push_back(
        base::New("maturity_age with a glwb rider is not supported: the rider's lifetime withdrawals would end at "
                  "maturity; remove maturity_age or the glwb block"));

  if (base::Error e = validateDynamicLapse()) errs.push_back(e);
  if (base::Error e = validatePremium()) errs.push_back(e);
  if (base::Error e = validateLoans()) errs.push_back(e);
  if (UniversalLife.has_value())
    if (base::Error e = checkSGLoans("universal_life", UniversalLife->SecondaryGuarantees, PolicyLoans.has_value()))
      errs.push_back(e);
  if (IndexedUniversalLife.has_value())
    if (base::Error e = checkSGLoans("indexed_universal_life", IndexedUniversalLife->UL.SecondaryGuarantees,
                                     PolicyLoans.has_value()))
      errs.push_back(e);
  if (IndexedUniversalLife.has_value() && PolicyLoans.has_value() && PolicyLoans->CollateralFrom == "fixed_first" &&
      !hasFixedStrategy(IndexedUniversalLife->Indexed))
    errs.push_back(base::Errorf(
        "%s.collateral_from fixed_first takes the loans' collateral from the fixed strategy first, and %s.strategies "
        "has no strategy with method fixed: add one, or use pro_rata",
        "policy_loans", "indexed_universal_life"));
  return base::Join(std::move(errs));
}

base::Error Basis::validateDynamicLapse() {
  // The account-value family's block, whose scenarios a market rate reads.
  std::string block;
  scenarios::InterestRatesPtr rates;
  if (UniversalLife.has_value()) {
    block = "universal_life";
    rates = UniversalLife->InterestRates;
  } else if (AccountValue.has_value()) {
    block = "account_value";
    rates = AccountValue->Contract.InterestRates;
  } else if (FixedIndexedAnnuity.has_value()) {
    block = "fixed_indexed_annuity";
    rates = FixedIndexedAnnuity->Contract.InterestRates;
  } else if (ISWL.has_value()) {
    block = "interest_sensitive_whole_life";
    rates = ISWL->InterestRates;
  } else if (IndexedUniversalLife.has_value()) {
    block = "indexed_universal_life";
    rates = IndexedUniversalLife->UL.InterestRates;
  }

  errorList errs;
  const bool given = !DynamicLapse.Values().empty();
  if (given && FixedIndexedAnnuity.has_value() && !hasFixedStrategy(*FixedIndexedAnnuity))
    errs.push_back(noFixedStrategy("fixed_indexed_annuity"));
  if (given && IndexedUniversalLife.has_value() && !hasFixedStrategy(IndexedUniversalLife->Indexed))
    errs.push_back(noFixedStrategy("indexed_universal_life"));

  appendAll(errs, DynamicLapse.Validate([block, rates](const std::shared_ptr<const assumptions::DynamicLapse>& d) {
    if (d == nullptr) return base::Error{};
    errorList own;
    if (base::Error e = d->Validate()) own.push_back(base::Errorf("lapse.dynamic: %w", e));
    const std::string& tenor = d->Market.Tenor;
    if (!block.empty() && !tenor.empty()) {
      if (rates == nullptr)
        own.push_back(base::Errorf("%s.market_rate reads a tenor, so give %s (or the deprecated %s.interest_scenarios)",
                                   "lapse.dynamic", "projection.scenarios.interest", block));
      else if (!rates->TenorIndex(tenor))
        own.push_back(base::Errorf("%s.market_rate: tenor %s is not in %s", "lapse.dynamic", tenor, rates->LayoutFile));
    }
    return base::Join(std::move(own));
  }));
  return base::Join(std::move(errs));
}

base::Error Basis::validatePremium() const {
  premiumProduct product{.universalLife = UniversalLife.has_value(),
                         .indexedUniversalLife = IndexedUniversalLife.has_value(),
                         .interestSensitiveWholeLife = ISWL.has_value(),
                         .postLevelTerm = PostLevelTerm.has_value()};
  if (AccountValue.has_value()) {
    product.deferredAnnuity = &AccountValue->Contract;
    product.deferredAnnuityKey = "account_value";
  } else if (FixedIndexedAnnuity.has_value()) {
    product.deferredAnnuity = &FixedIndexedAnnuity->Contract;
    product.deferredAnnuityKey = "fixed_indexed_annuity";
  }
  return assumptions::validatePremium(Premium.get(), product);
}

base::Error Basis::validateLoans() const {
  if (!PolicyLoans.has_value()) return {};
  const scenarios::InterestRatesPtr other = interestScenarios(false).first;
  const scenarios::InterestRatesPtr& own = PolicyLoans->InterestRates;
  if (other != nullptr && own != nullptr)
    return base::Errorf("%s.interest_scenarios: the line already reads %s; leave it out (a variable charged_rate reads "
                        "that file)",
                        "policy_loans", other->LayoutFile);
  if (!PolicyLoans->ReadsScenario()) return {};
  std::vector<std::string> tenors;
  for (const scenarios::RateSource& s : PolicyLoans->ChargedRate.Values())
    if (s.ReadsScenario()) tenors.push_back(s.Tenor);
  if (other == nullptr) {
    if (own != nullptr) return {};
    return base::Errorf("%s.charged_rate reads tenor %s, so give %s (or the deprecated %s.interest_scenarios)",
                        "policy_loans", tenors.front(), "projection.scenarios.interest", "policy_loans");
  }
  for (const std::string& t : tenors)
    if (!other->TenorIndex(t))
      return base::Errorf("%s.charged_rate: tenor %s is not in %s", "policy_loans", t, other->LayoutFile);
  return {};
}

std::vector<std::string> Basis::loanCashValueWarnings() const {
  std::vector<std::string> out;
  if (!PolicyLoans.has_value()) return out;
  for (const CashValueSpec& spec : CashValues.Values()) cashValueWarnings(spec, out);
  return out;
}

}  // namespace quorvelin::assumptions
