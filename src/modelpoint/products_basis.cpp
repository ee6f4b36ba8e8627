// The product catalogue against a loaded basis: the blocks a basis sets,
// which of them a product uses, and the keys and fields a basis settles.
#include <algorithm>
#include <array>
#include <cmath>

#include "assumptions/basis/basis.h"
#include "assumptions/blocks/premium.h"
#include "base/format.h"
#include "base/strings.h"
#include "modelpoint/loans.h"
#include "modelpoint/products.h"
#include "yamlx/checks.h"

namespace quorvelin::projection {

namespace {

// A list-valued assumption has a non-zero value: any element of any of its
// values is not 0 (NaN included).
bool basisListNonZero(const assumptions::Varying<std::vector<double>>& v) {
  for (const std::vector<double>& list : v.Values())
    for (double x : list)
      if (x != 0) return true;
  return false;
}

// A number-valued assumption is set: a rule reads an in-force column or
// works its value out per record, else some value is not 0 (NaN included).
bool basisNumberSet(const assumptions::Varying<double>& v) {
  if (v.rules) {
    for (const assumptions::rule<double>& r : *v.rules)
      if (!r.from.empty() || r.read) return true;
  }
  for (double x : v.Values())
    if (x != 0) return true;
  return false;
}

template <class T>
bool basisHasValue(const assumptions::Varying<T>& v) {
  return !v.Values().empty();
}

bool modalFactorsGiven(const assumptions::Varying<assumptions::ModalFactors>& v) {
  for (const assumptions::ModalFactors& m : v.Values())
    if (m.Annual != 0 || m.Semiannual != 0 || m.Quarterly != 0 || m.Monthly != 0) return true;
  return false;
}

struct basisBlockTest {
  std::string_view block;
  bool (*sets)(const assumptions::Basis&);
};

#define QV_BLOCK(name, expr) {name, [](const assumptions::Basis& b) -> bool { return expr; }}

const basisBlockTest basisBlockTable[] = {
    QV_BLOCK("mortality.rated_age_grade_off", b.MortalityRatedAgeGradeOff.has_value()),
    QV_BLOCK("lapse", basisListNonZero(b.LapseByPolicyYear) || basisNumberSet(b.LapseAdditive)),
    QV_BLOCK("lapse.on_due_date", b.LapseBeforePremium),
    QV_BLOCK("paid_up_lapse", basisListNonZero(b.PaidUpLapseByPolicyYear)),
    QV_BLOCK("maturity_age", basisNumberSet(b.MaturityAge)),
    QV_BLOCK("eti_election", basisNumberSet(b.ETIElection)),
    QV_BLOCK("eti_amount", b.ETIAmount == assumptions::ETIAmount::Face),
    QV_BLOCK("eti_mortality_scalar",
             std::ranges::any_of(b.ETIMortalityScalar.Values(), [](double x) { return !(x == 1); })),
    QV_BLOCK("cash_values", basisHasValue(b.CashValues)),
    QV_BLOCK("death_benefit", basisHasValue(b.DeathBenefit)),
    QV_BLOCK("limited_death_benefit", basisHasValue(b.LimitedDeathBenefit)),
    QV_BLOCK("accidental_death_share", basisHasValue(b.AccidentalDeathShare)),
    QV_BLOCK("post_level_term", b.PostLevelTerm.has_value()),
    QV_BLOCK("premium", b.Premium != nullptr),
    QV_BLOCK("premium.front_end_load_by_policy_year", b.Premium && basisListNonZero(b.Premium->FrontEndLoad)),
    QV_BLOCK("premium.bonus_by_policy_year", b.Premium && basisListNonZero(b.Premium->Bonus)),
    QV_BLOCK("premium.rate_table", b.Premium && b.Premium->Type == "rate_per_1000"),
    QV_BLOCK("premium.policy_fee_annual", b.Premium && basisNumberSet(b.Premium->PolicyFee)),
    QV_BLOCK("premium.modal_factors", b.Premium && modalFactorsGiven(b.Premium->ModalFactors)),
    QV_BLOCK("account_value", b.AccountValue.has_value()),
    QV_BLOCK("lapse.dynamic", basisHasValue(b.DynamicLapse)),
    QV_BLOCK("expenses.pct_of_av", basisNumberSet(b.ExpensePctAV)),
    QV_BLOCK("commissions.upfront_pct_of_av", basisNumberSet(b.CommissionUpfrontPctAV)),
    QV_BLOCK("commissions.trail_pct_of_av_by_policy_year", basisListNonZero(b.CommissionTrailPctAV)),
    QV_BLOCK("commissions.upfront_pct_of_premium", basisNumberSet(b.CommissionUpfront)),
    QV_BLOCK("commissions.trail_pct_of_premium_by_policy_year", basisListNonZero(b.CommissionTrail)),
    QV_BLOCK("universal_life", b.UniversalLife.has_value()),
    QV_BLOCK("dividends", b.Dividends.has_value()),
    QV_BLOCK("fixed_indexed_annuity", b.FixedIndexedAnnuity.has_value()),
    QV_BLOCK("indexed_universal_life", b.IndexedUniversalLife.has_value()),
    QV_BLOCK("endowment", b.Endowment != nullptr),
    QV_BLOCK("interest_sensitive_whole_life", b.ISWL.has_value()),
    QV_BLOCK("riders", !b.Riders.empty()),
    QV_BLOCK("policy_loans", b.PolicyLoans.has_value()),
    QV_BLOCK("policy_loans.credited_rate_on_collateral",
             b.PolicyLoans && (!b.PolicyLoans->CreditedByPolicyYear.empty() || b.PolicyLoans->CreditedRate.IsSet())),
    QV_BLOCK("policy_loans.collateral_from", b.PolicyLoans && !b.PolicyLoans->CollateralFrom.empty()),
    QV_BLOCK("commissions.chargebacks", b.Chargebacks.has_value()),
};

#undef QV_BLOCK

static_assert(std::size(basisBlockTable) == 37, "a basis sets 37 blocks");

bool basisListHas(const std::vector<std::string>& l, std::string_view s) {
  return std::find(l.begin(), l.end(), s) != l.end();
}

// Keys outside every block that belong to one.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> keyBlocks = {{
    {"rpu_election", "eti_election"},
    {"rpu_basis", "eti_election"},
    {"rpu_min_premium_years", "eti_election"},
}};

// Every block of every product, in ProductTypes order, each once.
const std::vector<std::string>& blockUnion() {
  static const std::vector<std::string> all = [] {
    std::vector<std::string> out;
    for (std::string_view code : ProductTypes)
      for (const std::string& b : productOf(code).blocks)
        if (!basisListHas(out, b)) out.push_back(b);
    return out;
  }();
  return all;
}

}  // namespace

std::vector<std::string> basisBlocks(const assumptions::Basis& b) {
  std::vector<std::string> out;
  for (const basisBlockTest& t : basisBlockTable)
    if (t.sets(b)) out.emplace_back(t.block);
  return out;
}

base::Error CheckBasis(std::string_view product, const assumptions::Basis& b) {
  if (!IsProductType(product)) return yamlx::ChoiceError("product", product, yamlx::Words(ProductTypes));
  const productFeatures& p = productOf(product);
  std::vector<base::Error> problems;
  if (base::Error e = assumptions::Validate(b.MortalityRatedAgeGradeOff)) problems.push_back(std::move(e));
  for (const std::string& block : basisBlocks(b)) {
    if (basisListHas(p.blocks, block)) continue;
    if (block == "premium.rate_table" && basisListHas(p.blocks, "premium")) {
      problems.push_back(base::Errorf(
          "premium.type rate_per_1000 sets a level premium from face; %s's premium is the record's (use "
          "fixed_amount)",
          product));
    } else if (block == "premium.rate_table" || block == "premium.policy_fee_annual" ||
               block == "premium.modal_factors") {
      // Parts of a premium block the product refuses as a whole, or prices itself.
    } else {
      problems.push_back(base::Errorf("%s %s product does not use the %s block; remove it from the assumptions file",
                                      article(product), product, block));
    }
  }
  if (basisListHas(p.blocks, "policy_loans")) {
    if (base::Error e = checkLoanBasis(product, b.PolicyLoans ? &*b.PolicyLoans : nullptr)) {
      problems.push_back(std::move(e));
    }
  }
  if (product == "spia" && b.Chargebacks && b.Chargebacks->AnyLapse()) {
    problems.push_back(base::Errorf("a payout annuity has no lapses: leave Chargeback on lapse empty"));
  }
  return base::Join(std::move(problems));
}

base::Error CheckReinsurance(std::string_view product, std::string_view form) {
  if (!IsProductType(product)) return yamlx::ChoiceError("product", product, yamlx::Words(ProductTypes));
  if (basisListHas(productOf(product).reinsuranceForms, form)) return {};
  return base::Errorf("product %s does not take %s reinsurance", product, form);
}

std::string KeyBlock(std::string_view key) {
  const std::string* best = nullptr;
  for (const std::string& b : blockUnion()) {
    const bool under = key == b || (key.size() > b.size() && base::HasPrefix(key, b) && key[b.size()] == '.');
    if (under && (best == nullptr || b.size() > best->size())) best = &b;
  }
  if (best != nullptr) return *best;
  for (const auto& [k, block] : keyBlocks)
    if (k == key) return std::string(block);
  return {};
}

bool TakesKey(std::string_view product, std::string_view key) {
  const std::string block = KeyBlock(key);
  if (block.empty()) return true;
  return basisListHas(productOf(product).blocks, block);
}

bool basisGives(const assumptions::Basis* basis, std::string_view field) {
  if (basis == nullptr || basis->Premium == nullptr) return false;
  if (field == "modal_premium") return basis->Premium->Type == "rate_per_1000";
  if (field == "premium_mode") return assumptions::GivesMode(basis->Premium.get());
  return false;
}

bool ProductTakesStrategies(std::string_view product) {
  return IsProductType(product) && basisListHas(productOf(product).fields, "strategies");
}

bool ProductTakesIndexedULOptionPricing(std::string_view product) {
  return ProductTakesStrategies(product) && productOf(product).statUL;
}

std::vector<std::string> productNeeds(std::string_view product, const assumptions::Basis* basis) {
  std::vector<std::string> out = productOf(product).needs;
  std::erase_if(out, [&](const std::string& f) { return basisGives(basis, f); });
  return out;
}

}  // namespace quorvelin::projection
