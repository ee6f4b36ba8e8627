// The liability assumption file as written: one field per top-level key,
// with the keys of the blocks the basis loader reads itself. Every key is
// optional here; what a product requires is checked when the basis is built.
//
//   liabilityFile f;
//   QV_TRY(tree->Decode(f));
//   if (f.lapse.scalar) ...                  // lapse.scalar was written
//   QV_TRY(CheckKeys(*overrideTree));        // a fragment: unknown keys and wrong types only
//
// The product blocks that later parts of the program read (account
// values, universal life, riders ...) are kept as their trees
// until their readers are built, and the loader refuses them:
// any content decodes, and path keys, moves and dependents still apply to
// them through the key tables (liability_keys.h).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assumptions/blocks/cash_value.h"
#include "assumptions/blocks/chargebacks.h"
#include "assumptions/blocks/death_benefit.h"
#include "assumptions/blocks/endowment.h"
#include "assumptions/blocks/limited_death_benefit.h"
#include "assumptions/blocks/post_level_term_file.h"
#include "assumptions/blocks/premium.h"
#include "assumptions/lapse/read_lapse.h"
#include "assumptions/mortality/improvement_file.h"
#include "assumptions/mortality/prudent_estimate.h"
#include "assumptions/mortality/rated_ages.h"
#include "assumptions/varying/table_ref.h"
#include "assumptions/varying/varying.h"
#include "assumptions/varying/yes_no.h"
#include "base/error.h"
#include "yamlx/any_value.h"
#include "yamlx/node.h"

namespace quorvelin::assumptions {

struct paidUpLapseFile {
  std::optional<Varying<std::vector<double>>> rates_by_policy_year{};
  std::optional<Varying<double>> scalar{};
  std::optional<Varying<double>> additive{};

  template <class V>
  void visitFields(V&& v) {
    v("rates_by_policy_year", rates_by_policy_year, {.blank = "0", .blankclass = "rate"});
    v("scalar", scalar, {.blank = "1", .blankclass = "multiplicative"});
    v("additive", additive, {.blank = "0", .blankclass = "additive"});
  }
};

struct acquisitionFile {
  std::optional<Varying<double>> per_policy{};
  std::optional<Varying<double>> per_1000_face{};
  std::optional<Varying<double>> pct_of_first_year_premium{};

  template <class V>
  void visitFields(V&& v) {
    v("per_policy", per_policy, {.blank = "0", .blankclass = "feature"});
    v("per_1000_face", per_1000_face, {.blank = "0", .blankclass = "feature"});
    v("pct_of_first_year_premium", pct_of_first_year_premium, {.blank = "0", .blankclass = "feature"});
  }
};

struct expensesFile {
  std::optional<Varying<double>> per_policy_annual{};
  std::optional<Varying<double>> pct_of_premium{};
  std::optional<Varying<double>> pct_of_av{};
  std::optional<Varying<double>> premium_tax{};
  std::optional<Varying<double>> inflation{};
  acquisitionFile acquisition{};

  template <class V>
  void visitFields(V&& v) {
    v("per_policy_annual", per_policy_annual, {.blank = "0", .blankclass = "feature"});
    v("pct_of_premium", pct_of_premium, {.blank = "0", .blankclass = "feature"});
    v("pct_of_av", pct_of_av, {.blank = "0", .blankclass = "additive"});
    v("premium_tax", premium_tax, {.blank = "0", .blankclass = "feature"});
    v("inflation", inflation, {.blank = "0", .blankclass = "additive"});
    v("acquisition", acquisition);
  }
};

struct commissionsFile {
  std::optional<Varying<double>> upfront_pct_of_premium{};
  std::optional<Varying<std::vector<double>>> trail_pct_of_premium_by_policy_year{};
  std::optional<Varying<double>> upfront_pct_of_av{};
  std::optional<Varying<std::vector<double>>> trail_pct_of_av_by_policy_year{};
  std::optional<chargebacksFile> chargebacks{};

  template <class V>
  void visitFields(V&& v) {
    v("upfront_pct_of_premium", upfront_pct_of_premium, {.blank = "0", .blankclass = "feature"});
    v("trail_pct_of_premium_by_policy_year", trail_pct_of_premium_by_policy_year,
      {.blank = "0", .blankclass = "feature"});
    v("upfront_pct_of_av", upfront_pct_of_av, {.blank = "0", .blankclass = "additive"});
    v("trail_pct_of_av_by_policy_year", trail_pct_of_av_by_policy_year, {.blank = "0", .blankclass = "additive"});
    v("chargebacks", chargebacks);
  }
};

struct mortalityFile {
  std::optional<Varying<TableRef>> table{};
  std::optional<Varying<double>> scalar{};
  std::optional<Varying<double>> additive{};
  std::optional<std::string> monthly_conversion{};
  std::optional<Varying<improvementFile>> improvement{};
  std::optional<ratedAgeGradeOffFile> rated_age_grade_off{};
  std::optional<towardFile> toward{};

  template <class V>
  void visitFields(V&& v) {
    v("table", table);
    v("scalar", scalar, {.blank = "1", .blankclass = "multiplicative"});
    v("additive", additive, {.blank = "0", .blankclass = "additive"});
    v("monthly_conversion", monthly_conversion);
    v("improvement", improvement);
    v("rated_age_grade_off", rated_age_grade_off);
    v("toward", toward);
  }
};

// The whole file. A block not written stays empty; the later product
// blocks are trees (see the head of this file).
struct liabilityFile {
  std::optional<std::string> basis_name{};
  std::optional<double> discount_rate{};
  lapseBlockFile lapse{};
  paidUpLapseFile paid_up_lapse{};
  std::optional<Varying<double>> rpu_election{};
  std::optional<Varying<std::string>> rpu_basis{};
  std::optional<Varying<double>> rpu_min_premium_years{};
  std::optional<Varying<double>> maturity_age{};
  std::optional<yesNo> lapse_at_horizon{};
  std::optional<Varying<double>> eti_election{};
  std::optional<std::string> eti_amount{};
  std::optional<Varying<double>> eti_mortality_scalar{};
  expensesFile expenses{};
  commissionsFile commissions{};
  mortalityFile mortality{};
  std::optional<pltFile> post_level_term{};
  std::optional<Varying<cashValueFile>> cash_values{};
  std::optional<Varying<deathBenefitFile>> death_benefit{};
  std::optional<Varying<limitedDeathBenefitFile>> limited_death_benefit{};
  std::optional<Varying<accidentalShareFile>> accidental_death_share{};
  std::optional<yamlx::AnyValue> account_value{};
  std::optional<yamlx::AnyValue> universal_life{};
  std::optional<premiumFile> premium{};
  std::optional<yamlx::AnyValue> fixed_indexed_annuity{};
  std::optional<yamlx::AnyValue> dividends{};
  std::optional<endowmentFile> endowment{};
  std::optional<yamlx::AnyValue> interest_sensitive_whole_life{};
  std::optional<yamlx::AnyValue> indexed_universal_life{};
  std::optional<yamlx::AnyValue> riders{};
  std::optional<yamlx::AnyValue> policy_loans{};

  template <class V>
  void visitFields(V&& v) {
    v("basis_name", basis_name);
    v("discount_rate", discount_rate, {.blank = "0", .blankclass = "rate"});
    v("lapse", lapse);
    v("paid_up_lapse", paid_up_lapse);
    v("rpu_election", rpu_election, {.blank = "0", .blankclass = "feature"});
    v("rpu_basis", rpu_basis);
    v("rpu_min_premium_years", rpu_min_premium_years, {.blank = "0", .blankclass = "feature"});
    v("maturity_age", maturity_age, {.blank = "the mortality table's end", .blankclass = "feature"});
    v("lapse_at_horizon", lapse_at_horizon);
    v("eti_election", eti_election, {.blank = "0", .blankclass = "feature"});
    v("eti_amount", eti_amount);
    v("eti_mortality_scalar", eti_mortality_scalar, {.blank = "1", .blankclass = "multiplicative"});
    v("expenses", expenses);
    v("commissions", commissions);
    v("mortality", mortality);
    v("post_level_term", post_level_term);
    v("cash_values", cash_values);
    v("death_benefit", death_benefit);
    v("limited_death_benefit", limited_death_benefit);
    v("accidental_death_share", accidental_death_share);
    v("account_value", account_value);
    v("universal_life", universal_life);
    v("premium", premium);
    v("fixed_indexed_annuity", fixed_indexed_annuity);
    v("dividends", dividends);
    v("endowment", endowment);
    v("interest_sensitive_whole_life", interest_sensitive_whole_life);
    v("indexed_universal_life", indexed_universal_life);
    v("riders", riders);
    v("policy_loans", policy_loans);
  }
};

// Decodes a tree (an all-lines override, a shared template) strictly into
// the liability file form, each operator record ({times: x}, {plus: y})
// standing for its first operand: unknown keys and values of the wrong
// type, nothing more. The tree is not changed.
base::Error CheckKeys(const yamlx::Node& tree);


struct block;

// Reads each rates-table form the file gives into its list input, relative
// to the folder of `base`: "give %s or %s, not both" when the list is given
// too (both left as they are); a table that fails is reported to `b` and
// leaves the key without a list input.
void resolveRateTables(liabilityFile& f, block& b, std::string_view base);

}  // namespace quorvelin::assumptions

// The file form's field walk is built once, in liability_file.cpp.
namespace quorvelin::base {
extern template const TypeDesc& typeDesc<assumptions::liabilityFile>();
extern template const FieldTable& fieldTable<assumptions::liabilityFile>();
}  // namespace quorvelin::base
