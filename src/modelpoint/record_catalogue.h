// The in-force record catalogue: the 116 fields every in-force data file is
// read into, whatever its columns, and the in-force layouts that map a
// file's columns onto them. The catalogue is the in-force file format of the
// whole system: a field's number is its place in the table, and rows, keep
// rules, product needs and blank counts refer to fields by that number, so
// the order never changes.
//
//   record row;                              // one row, 116 texts
//   row[f::face] = "100000";                 // named field numbers, no magic indexes
//   fieldNumber("rated_years")               // 115; -1 for a name not in the table
//   ChoiceOf("premium_mode", " Monthly ")    // {"monthly", true}
//   ChoiceOf("db_option", "level")           // {"A", true}
//
//   QV_ASSIGN_OR_RETURN(InforceLayout l, LoadInforceLayout(line.InforceLayout));
//   InforceLayout forLine = l.ForBasis(dividendOption);   // l itself is unchanged
//
// The table, the choice lists, the aliases and the catalogue are built once
// on first use and read-only afterwards: every task reads them without locks.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "layout/layout.h"

namespace quorvelin::assumptions {
struct Basis;
}  // namespace quorvelin::assumptions

namespace quorvelin::projection {

// The catalogue's field names in table order. The table in record_catalogue.cpp is
// checked against this list when the program is compiled.
// clang-format off
#define QV_INFORCE_FIELDS(X) \
  X(id) X(plan_code) X(sex) X(issue_age) X(issue_date) X(face) X(face_growth) X(policy_count) \
  X(premium_mode) X(pay_years) X(modal_premium) X(rop) X(rop_years) X(rop_interest) X(graded) \
  X(graded_pcts) X(coverage_years) X(coverage_to_age) X(uw_class) X(smoker) X(cohort) X(plt_to_age) \
  X(annuity_form) X(annuity_payment) X(payment_basis) X(annuity_frequency) X(certain_years) \
  X(temporary_years) X(account_value) X(minimum_cash_value) X(credited_rate) X(db_option) \
  X(target_premium) X(surrender_charge_face) X(initial_face) X(joint_sex) X(joint_issue_age) \
  X(survivor_pct) X(reduce_on) X(annuitant_status) X(payment_timing) X(first_payment_date) \
  X(cola_rate) X(cola_type) X(refund_type) X(deferral_death_benefit) X(payments_to_date) X(treaty) \
  X(strategies) X(strategy_values) X(strategy_current_rates) X(term_months_elapsed) \
  X(strategy_term_returns_to_date) X(dividend_option) X(pua_face) X(dividend_accumulations) \
  X(premium_credit) X(sg_status) X(shadow_account_value) X(sg_premiums_paid) X(sg_minimum_due) \
  X(sg_specified_premium) X(sg_deficit) X(premium_pattern) X(strategy_premium_allocation) \
  X(glwb_benefit_base) X(glwb_withdrawals_started) X(glwb_start_age) X(glwb_rider) \
  X(guaranteed_fund) X(increased_face) X(riders) X(rider_amounts) X(rider_life_sex) \
  X(rider_life_issue_age) X(modal_premium_by_policy_year) X(loan_balance) X(loan_rate) \
  X(commission_paid) X(rop_paid_on) X(rop_pct) X(premiums_paid) X(face_change_policy_year) \
  X(face_before_change) X(impairment_basis) X(underwritten_life_expectancy) X(medical_le_reduction) \
  X(lump_sums) X(block) X(eti_amount) X(eti_expiry_month) X(eti_endowment) X(premium_credit_held) \
  X(glwb_roll_up_years) X(loan_collateral) X(sg_lost_guarantees) X(sg_failed_last_test) \
  X(grace_months_in_default) X(grace_arrears_fees) X(grace_arrears_coi) X(glwb_guaranteed_amount) \
  X(glwb_utilisation_reached) X(glwb_roll_up_base) X(premium_face) X(strategy_average_sum) \
  X(strategy_average_months) X(strategy_average_start) X(glwb_withdrawing_policies) \
  X(glwb_withdrawing_values) X(glwb_withdrawing_base) X(glwb_withdrawing_amount) \
  X(glwb_withdrawing_roll_up_base) X(glwb_withdrawing_minimum_cash_value) X(benefit_type) \
  X(deferral_months) X(rated_years)
// clang-format on

// The number of each in-force field, by name: row[f::issue_date].
namespace f {
#define QV_INFORCE_FIELD_NUMBER(name) name,
enum Num : int { QV_INFORCE_FIELDS(QV_INFORCE_FIELD_NUMBER) Count };
#undef QV_INFORCE_FIELD_NUMBER
}  // namespace f

inline constexpr int InforceFieldCount = f::Count;
static_assert(InforceFieldCount == 116, "the in-force format has 116 fields");

// One in-force row as the reader holds it: one text per catalogue field,
// indexed by field number. A reader reuses one per row.
using record = std::array<std::string, InforceFieldCount>;

// How the pages group fields: terms of the contract, or values at the
// valuation date.
enum class Section : int { Details, Values };
// "details" or "values".
std::string_view String(Section s);

// One field of the table.
struct fieldDef {
  std::string_view name;  // lower snake case; the column of the standard layout
  layout::Kind kind = layout::Kind::Text;
  Section section = Section::Details;
  std::string_view label;
  std::string_view dflt;        // a row's text before mapped values go in; "" but for four fields
  std::string_view blankValue;  // what a blank reads as, in words ("" when told elsewhere)
  std::string_view blankClass;  // rate, feature, multiplicative or ""
  std::string_view help;
  bool required = false;  // off for every in-force field
  int num = 0;            // the place in the table, from 0
};

// The field table, in catalogue order.
std::span<const fieldDef> inforceFields();

// The catalogue every in-force layout is bound to.
const std::shared_ptr<const layout::Catalogue>& inforceCatalogue();

// Other column headings data files carry a field under (capitals, no
// separators), by field name; for the file-format pages' proposals.
const std::map<std::string, std::vector<std::string>>& inforceAliases();

// The choice lists of the fields that have one, switches left out (the
// catalogue gives those "Y", "N"). Built afresh on each call.
std::map<std::string, std::vector<std::string>> fieldChoices();

// The field's number, or -1 when no field has exactly this name.
int fieldNumber(std::string_view name);

// "details" or "values"; "" when no field has this name.
std::string_view FieldSection(std::string_view name);

// A catalogue field as the pages receive it.
struct CatalogueField {
  std::string Name;
  std::string Label;
  std::string Help;
  bool Required = false;
  std::string Default;
  std::string Kind;  // "text", "integer", "number", "date", "switch" or "list"
  std::vector<std::string> Choices;
  std::string Section;
};

// Every field in table order, built afresh on each call.
std::vector<CatalogueField> Catalogue();

// The catalogue's word for a value written in a file, and whether there is
// one: the value trimmed and matched against the field's choices ignoring
// case (Unicode folding), else read by the field's own parser (sex, smoker
// status, underwriting class, death-benefit option, old payment-timing
// words). Never an error: anything unmatched is {"", false}.
std::pair<std::string, bool> ChoiceOf(std::string_view field, std::string_view value);

// ---- in-force layouts ------------------------------------------------------------

// The source name of the built-in standard layout.
inline constexpr std::string_view StandardLayoutName = "builtin:standard";

// A layout bound to the in-force catalogue. Never changed once made: the
// adapting operations return a new one, and copies share the layout.
class InforceLayout {
 public:
  explicit InforceLayout(std::shared_ptr<const layout::Layout> l);

  const layout::Layout& Layout() const { return *l_; }
  const std::shared_ptr<const layout::Layout>& Shared() const { return l_; }

  // Whether this is the built-in standard layout (not one read from a file
  // that happens to hold the same text).
  bool Standard() const;

  // The layout for a line whose basis fixes the dividend option: without the
  // `dividend_option` field when the option is fixed (not "" or "inforce")
  // and the layout maps it, so the option applies to every record; otherwise
  // this layout. `dividendOption` is the basis' dividend option, "" for no
  // basis or no dividends block.
  InforceLayout ForBasis(std::string_view dividendOption) const;
  // The same with the dividend option of the basis' dividends block; a
  // null basis or one without dividends leaves the layout as it is.
  InforceLayout ForBasis(const assumptions::Basis* basis) const;

 private:
  std::shared_ptr<const layout::Layout> l_;
};

// "builtin:standard" gives StandardLayout(); any other path is read and
// parsed against the in-force catalogue (errors as the layout reader gives them).
base::Result<InforceLayout> LoadInforceLayout(const std::string& path);
// The text parsed against the in-force catalogue under `source`.
base::Result<InforceLayout> ParseInforceLayout(std::string_view text, std::string_view source);
// The built-in standard layout, built anew on each call.
InforceLayout StandardLayout();
// The standard layout's text: comma-delimited with a header, every field in
// the column of its own name, dates written YYYY-MM-DD.
std::string StandardLayoutYAML();

}  // namespace quorvelin::projection
