// The premium block of a basis (`premium`): where each policy's premium
// comes from and how it is shaped over the policy years.
//
//   premium:
//     type: rate_per_1000            # fixed_amount (the default), fixed_pct or rate_per_1000
//     rate_table: rates/term.csv     # per 1,000 of face by issue age and policy year
//     policy_fee_annual: 60
//     modal_factors: {annual: 1, monthly: 0.0875}
//     mode: monthly
//
//   base::Outcome<Premium> p = file.build("model/lob/term/liability.yaml");
//   if (p.error()) ...                  // every problem, one a line, each "premium. ..."
//   base::Result<PolicyPremium> pp = p->For(policy);   // no file, no lock: any worker
//   GivesMode(&*p);                     // some value of mode is a mode
//   p->Modified();                      // some scale by policy year other than 1
//
// Every input may vary by rule. The block computes no premium: the
// projection reads each record's PolicyPremium (policy_premium.h). A built
// Premium never changes; its rate tables are shared by every worker.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assumptions/blocks/contract_terms.h"
#include "assumptions/blocks/modal_factors.h"
#include "assumptions/blocks/policy_premium.h"
#include "assumptions/blocks/premium_rates.h"
#include "assumptions/varying/block.h"
#include "assumptions/varying/table_ref.h"
#include "assumptions/varying/varying.h"
#include "base/error.h"

namespace quorvelin::assumptions {

// Compiled once, in premium.cpp.
extern template class Varying<PremiumRateTable>;

// "fixed_amount" (the record's own premium), "fixed_pct" or "rate_per_1000".
using PremiumAmountType = std::string;
// What a fixed_pct premium is a share of: "face" or "account_value".
using PremiumBase = std::string;

struct Premium {
  PremiumAmountType Type = "fixed_amount";
  PremiumBase PctOf{};  // empty when not given
  Varying<std::vector<double>> PctByPolicyYear{};
  Varying<std::vector<double>> FrontEndLoad{};
  Varying<std::vector<double>> Bonus{};
  Varying<std::vector<double>> ScaleByPolicyYear{};
  Varying<PremiumRateTable> RateTable{};
  Varying<double> PolicyFee{};
  Varying<assumptions::ModalFactors> ModalFactors{};
  Varying<std::string> Mode{};  // one of PremiumModeValues, or empty: no mode

  // The block resolved for the policy from month 0: the four lists (their
  // failures joined, each under its own key), then for rate_per_1000 the
  // rates of the policy's table, the fee and the mode factors (failures
  // "premium: " and joined; no rates asked of a table that failed).
  base::Result<PolicyPremium> For(const Policy& p) const;

  // The questions look at every value the inputs' rules give, not at one
  // policy; an element that is not a number counts as different.
  // Some element of some value of the scale by policy year is not 1.
  bool Modified() const;
  // Type fixed_pct of face, and some percentage list has an element other than its own first.
  bool SteppedPct() const;
  // Type rate_per_1000, and some rate table its rules give is stepped.
  bool SteppedRates() const;
  // Some front-end load, or else some bonus, is not 0.
  bool HasCharges() const;

  // The inputs, for the basis's walks (attribute uses, record checks, tables).
  template <class V>
  void visitFields(V&& v) {
    v("type", Type);
    v("pct_of", PctOf);
    v("pct_by_policy_year", PctByPolicyYear);
    v("front_end_load_by_policy_year", FrontEndLoad);
    v("bonus_by_policy_year", Bonus);
    v("scale_by_policy_year", ScaleByPolicyYear);
    v("rate_table", RateTable);
    v("policy_fee_annual", PolicyFee);
    v("modal_factors", ModalFactors);
    v("mode", Mode);
  }
};

// Whether the block is present and some value of its mode rules is a mode.
bool GivesMode(const Premium* p);

// The block as written; every key may be left out.
struct premiumFile {
  std::optional<std::string> Type{};
  std::optional<std::string> PctOf{};
  std::optional<Varying<std::vector<double>>> Pct{};
  std::optional<Varying<std::vector<double>>> FrontEndLoad{};
  std::optional<Varying<std::vector<double>>> Bonus{};
  std::optional<Varying<std::vector<double>>> Scale{};
  std::optional<Varying<TableRef>> RateTable{};
  std::optional<Varying<double>> PolicyFee{};
  std::optional<Varying<modalFactorsFile>> ModalFactors{};
  std::optional<Varying<std::string>> Mode{};

  template <class V>
  void visitFields(V&& v) {
    v("type", Type);
    v("pct_of", PctOf);
    v("pct_by_policy_year", Pct, {.read = "monthly", .blank = "0", .blankclass = "feature"});
    v("front_end_load_by_policy_year", FrontEndLoad, {.read = "monthly", .blank = "0", .blankclass = "additive"});
    v("bonus_by_policy_year", Bonus, {.read = "monthly", .blank = "0", .blankclass = "additive"});
    v("scale_by_policy_year", Scale, {.blank = "1", .blankclass = "multiplicative"});
    v("rate_table", RateTable, premiumRateTableTags);
    v("policy_fee_annual", PolicyFee, {.blank = "0.0", .blankclass = "additive"});
    v("modal_factors", ModalFactors);
    v("mode", Mode);
  }

  // The block with its rate tables read, each resolved path once, relative
  // to `path` (the liability file naming them). The block comes back also
  // beside its error: every problem, one a line, in the order found.
  base::Outcome<Premium> build(const std::string& path) const;
};

// Builds the block with `open` for its rate tables (build's reads files, the
// pages' reads none); the block comes back also beside its error.
base::Outcome<Premium> buildWith(const premiumFile& f, const tableLoader<PremiumRateTable>& open);
// The rate_per_1000 inputs (table, fee, mode factors) into `out`, or, for
// another type, one refusal per such key given; the problems in order.
std::vector<base::Error> buildRates(const premiumFile& f, block& b, Premium& out,
                                    const tableLoader<PremiumRateTable>& open);

// One premium block as the pages send it (the block's keys at the top),
// decoded strictly and built without opening a file: each rate table name
// stands for a table of that name holding one rate of 0. A decoding
// failure comes back alone, with no block.
base::Outcome<Premium> ReadPremium(std::string_view yaml);

// The other blocks of a basis the premium checks read.
struct premiumProduct {
  // The deferred annuity's contract terms: the account_value block's, else
  // the fixed_indexed_annuity block's; none without either.
  const ContractTerms* deferredAnnuity = nullptr;
  std::string_view deferredAnnuityKey{};  // "account_value" or "fixed_indexed_annuity"
  bool universalLife = false;
  bool indexedUniversalLife = false;
  bool interestSensitiveWholeLife = false;
  bool postLevelTerm = false;
};

// Whether the premium block fits the product the other blocks describe:
// every refusal, one a line, each beginning "premium"; none without a block.
base::Error validatePremium(const Premium* p, const premiumProduct& product);

}  // namespace quorvelin::assumptions
