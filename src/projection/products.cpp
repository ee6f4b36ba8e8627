#include "projection/products.h"

#include <algorithm>
#include <initializer_list>

#include "base/error.h"
#include "base/strings.h"
#include "layout/layout.h"

namespace quorvelin::projection {

namespace {

using NameList = std::vector<std::string>;

// One piece of a joined list: a list built before, or words written in place.
class joinedListPart {
 public:
  joinedListPart(const NameList& l) : list_(&l) {}  // NOLINT: implicit by design
  joinedListPart(std::initializer_list<std::string_view> w) : words_(w) {}
  void appendTo(NameList& out) const {
    if (list_ != nullptr) {
      out.insert(out.end(), list_->begin(), list_->end());
    } else {
      for (std::string_view w : words_) out.emplace_back(w);
    }
  }

 private:
  const NameList* list_ = nullptr;
  std::initializer_list<std::string_view> words_;
};

// The pieces joined in order.
NameList joinLists(std::initializer_list<joinedListPart> parts) {
  NameList out;
  for (const joinedListPart& p : parts) p.appendTo(out);
  return out;
}

NameList listWithout(NameList l, std::initializer_list<std::string_view> drop) {
  std::erase_if(l, [&](const std::string& s) { return std::find(drop.begin(), drop.end(), s) != drop.end(); });
  return l;
}

// `l` with `from` listReplacing by `to`.
NameList listReplacing(NameList l, std::string_view from, std::string_view to) {
  for (std::string& s : l)
    if (s == from) s = to;
  return l;
}

// The shared lists the rows are built from, built once.
struct productListSet {
  NameList everyProductNeeds = base::Strings({"sex", "issue_age", "issue_date"});
  NameList premiumFields = base::Strings({"policy_count", "premium_mode", "pay_years", "modal_premium"});
  NameList lifeNeeds = joinLists({{"face"}, premiumFields});
  NameList commissionsOnPremium =
      base::Strings({"commissions.upfront_pct_of_premium", "commissions.trail_pct_of_premium_by_policy_year"});
  NameList traditionalBlocks = joinLists({{"lapse", "lapse.on_due_date", "paid_up_lapse", "eti_election", "eti_amount",
                                           "eti_mortality_scalar", "cash_values", "death_benefit", "premium",
                                           "premium.rate_table", "premium.policy_fee_annual", "premium.modal_factors"},
                                          commissionsOnPremium});
  NameList parBlocks = joinLists({traditionalBlocks, {"dividends", "policy_loans"}});
  NameList endowmentBlocks = joinLists(
      {listWithout(parBlocks, {"paid_up_lapse", "eti_election", "eti_amount", "eti_mortality_scalar"}), {"endowment"}});
  NameList traditionalFields =
      base::Strings({"face", "face_growth", "rop", "graded", "coverage_years", "coverage_to_age",
                     "modal_premium_by_policy_year", "face_change_policy_year", "face_before_change"});
  NameList loanFields = base::Strings({"loan_balance", "loan_rate"});
  NameList etiFields = base::Strings({"eti_amount", "eti_expiry_month", "eti_endowment"});
  NameList riderFields = base::Strings({"riders", "rider_amounts", "rider_life_sex", "rider_life_issue_age"});
  NameList parFields =
      joinLists({traditionalFields,
                 {"dividend_option", "pua_face", "dividend_accumulations", "premium_credit", "premium_credit_held"},
                 loanFields});
  NameList limitedFields = listWithout(joinLists({parFields, etiFields, riderFields}), {"rop", "graded"});
  NameList SecondaryGuaranteeFields =
      base::Strings({"sg_status", "shadow_account_value", "sg_premiums_paid", "sg_minimum_due", "sg_specified_premium",
                     "sg_deficit", "premium_pattern", "sg_lost_guarantees", "sg_failed_last_test"});
  NameList allReinsurance = base::Strings({"coinsurance", "modco", "yrt"});
  NameList cededOnly = base::Strings({"coinsurance", "modco"});
  std::map<std::string, std::string> deferredAnnuityDefaults = {
      {"policy_count", "1"}, {"premium_mode", "single"}, {"pay_years", "1"}};
  NameList glwbFields = base::Strings({"glwb_benefit_base", "glwb_withdrawals_started", "glwb_start_age", "glwb_rider",
                                       "glwb_roll_up_years", "glwb_guaranteed_amount", "glwb_utilisation_reached",
                                       "glwb_roll_up_base", "glwb_withdrawing_policies", "glwb_withdrawing_values",
                                       "glwb_withdrawing_base", "glwb_withdrawing_amount",
                                       "glwb_withdrawing_roll_up_base", "glwb_withdrawing_minimum_cash_value"});
  NameList strategyFields =
      base::Strings({"strategies", "strategy_values", "strategy_current_rates", "term_months_elapsed",
                     "strategy_term_returns_to_date", "strategy_average_sum", "strategy_average_months",
                     "strategy_average_start", "strategy_premium_allocation"});
};

const productListSet& productLists() {
  static const productListSet s;
  return s;
}

// The switches by product, in ProductTypes order.
struct productSwitchRow {
  bool productFeatures::*flag;
  std::initializer_list<std::string_view> on;
};

std::map<std::string, productFeatures, std::less<>> buildProducts() {
  const productListSet& s = productLists();
  std::map<std::string, productFeatures, std::less<>> p;

  productFeatures& preneed = p["preneed"];
  preneed.blocks = joinLists(
      {s.parBlocks,
       {"riders", "maturity_age", "limited_death_benefit", "accidental_death_share", "commissions.chargebacks"}});
  preneed.fields = s.limitedFields;
  preneed.reinsuranceForms = s.allReinsurance;
  preneed.needs = s.lifeNeeds;

  productFeatures& wholeLife = p["whole_life"];
  wholeLife.blocks = preneed.blocks;
  wholeLife.fields = preneed.fields;
  wholeLife.reinsuranceForms = preneed.reinsuranceForms;
  wholeLife.needs = preneed.needs;
  wholeLife.vm20Category = "all_other";

  productFeatures& term = p["term"];
  term.blocks = joinLists({s.traditionalBlocks, {"post_level_term", "riders", "commissions.chargebacks"}});
  term.fields = joinLists({s.traditionalFields, {"plt_to_age"}, s.etiFields, s.riderFields});
  term.reinsuranceForms = s.allReinsurance;
  term.needs = s.lifeNeeds;
  term.needsOneOf = {{{"coverage_years", "coverage_to_age"}, "a term record with no cover end runs to age 121"}};
  term.vm20Category = "term";

  productFeatures& spia = p["spia"];
  spia.blocks = joinLists({s.commissionsOnPremium, {"mortality.rated_age_grade_off", "commissions.chargebacks"}});
  spia.fields = base::Strings({"annuity_form",
                               "annuity_payment",
                               "payment_basis",
                               "annuity_frequency",
                               "certain_years",
                               "temporary_years",
                               "joint_sex",
                               "joint_issue_age",
                               "survivor_pct",
                               "reduce_on",
                               "annuitant_status",
                               "payment_timing",
                               "first_payment_date",
                               "cola_rate",
                               "cola_type",
                               "refund_type",
                               "deferral_death_benefit",
                               "rop_interest",
                               "payments_to_date",
                               "impairment_basis",
                               "underwritten_life_expectancy",
                               "medical_le_reduction",
                               "lump_sums",
                               "benefit_type",
                               "deferral_months",
                               "rated_years"});
  spia.reinsuranceForms = s.cededOnly;
  spia.needs = joinLists({s.premiumFields, {"annuity_form", "annuity_payment"}});
  spia.blanks = {{"premium_mode", "single"}, {"pay_years", "1"}, {"annuity_frequency", "annual"}};

  productFeatures& fda = p["fda"];
  fda.blocks = joinLists({{"lapse", "premium", "premium.front_end_load_by_policy_year", "premium.bonus_by_policy_year",
                           "account_value", "lapse.dynamic", "expenses.pct_of_av", "commissions.upfront_pct_of_av",
                           "commissions.trail_pct_of_av_by_policy_year", "maturity_age"},
                          s.commissionsOnPremium,
                          {"commissions.chargebacks"}});
  fda.required = base::Strings({"account_value"});
  fda.fields = joinLists(
      {{"account_value", "minimum_cash_value", "credited_rate"}, s.glwbFields, {"modal_premium_by_policy_year"}});
  fda.reinsuranceForms = s.cededOnly;
  fda.needs = base::Strings({"account_value"});
  fda.defaults = s.deferredAnnuityDefaults;
  fda.notOffered = base::Strings({"pay_years"});
  fda.fixedBy = {{"account_value.premium_type", "flexible", {"premium_mode", "pay_years"}, "single premium"}};
  fda.label = "FDA";

  productFeatures& ul = p["ul"];
  ul.blocks = base::Strings({"lapse", "premium", "premium.bonus_by_policy_year", "universal_life", "lapse.dynamic",
                             "expenses.pct_of_av", "commissions.upfront_pct_of_av",
                             "commissions.trail_pct_of_av_by_policy_year", "riders", "policy_loans",
                             "policy_loans.credited_rate_on_collateral", "lapse.when_guaranteed_zero_av_by_policy_year",
                             "lapse.scalar_while_guaranteed", "commissions.chargebacks"});
  ul.required = base::Strings({"universal_life"});
  ul.fields = joinLists({{"face", "account_value", "credited_rate", "db_option", "target_premium",
                          "surrender_charge_face", "initial_face"},
                         s.SecondaryGuaranteeFields,
                         {"grace_months_in_default", "grace_arrears_fees", "grace_arrears_coi",
                          "modal_premium_by_policy_year", "loan_balance", "loan_rate", "loan_collateral"},
                         s.riderFields});
  ul.reinsuranceForms = s.allReinsurance;
  ul.needs = joinLists({s.lifeNeeds, {"db_option"}});
  ul.vm20Category = "ulsg";
  ul.label = "UL";

  productFeatures& fia = p["fia"];
  fia.blocks = listReplacing(fda.blocks, "account_value", "fixed_indexed_annuity");
  fia.required = base::Strings({"fixed_indexed_annuity"});
  fia.fields = joinLists(
      {{"account_value", "minimum_cash_value"}, s.strategyFields, s.glwbFields, {"modal_premium_by_policy_year"}});
  fia.reinsuranceForms = s.cededOnly;
  fia.strategies = strategyBlock{.key = "fixed_indexed_annuity"};
  fia.needs = base::Strings({"strategies", "account_value"});
  fia.defaults = s.deferredAnnuityDefaults;
  fia.notOffered = base::Strings({"pay_years"});
  fia.fixedBy = {{"fixed_indexed_annuity.premium_type", "flexible", {"premium_mode", "pay_years"}, "single premium"}};
  fia.label = "FIA";

  productFeatures& iul = p["iul"];
  iul.blocks = listReplacing(ul.blocks, "universal_life", "indexed_universal_life");
  {
    auto at = std::find(iul.blocks.begin(), iul.blocks.end(), "policy_loans.credited_rate_on_collateral");
    iul.blocks.insert(at + 1, "policy_loans.collateral_from");
  }
  iul.required = base::Strings({"indexed_universal_life"});
  iul.fields =
      joinLists({{"face", "account_value", "db_option", "target_premium", "surrender_charge_face", "initial_face"},
                 s.SecondaryGuaranteeFields,
                 {"grace_months_in_default", "grace_arrears_fees", "grace_arrears_coi"},
                 s.strategyFields,
                 {"modal_premium_by_policy_year", "loan_balance", "loan_rate", "loan_collateral"},
                 s.riderFields});
  iul.reinsuranceForms = s.allReinsurance;
  iul.needs = joinLists({s.lifeNeeds, {"db_option"}});
  iul.vm20Category = "all_other";
  iul.label = "IUL";

  productFeatures& endowment = p["endowment"];
  endowment.blocks = joinLists({s.endowmentBlocks, {"riders", "commissions.chargebacks"}});
  endowment.required = base::Strings({"endowment"});
  endowment.fields = joinLists({s.parFields, s.riderFields});
  endowment.reinsuranceForms = s.allReinsurance;
  endowment.needs = s.lifeNeeds;
  endowment.vm20Category = "all_other";

  productFeatures& iswl = p["iswl"];
  iswl.blocks = joinLists(
      {{"lapse", "premium", "interest_sensitive_whole_life", "expenses.pct_of_av", "commissions.upfront_pct_of_av",
        "commissions.trail_pct_of_av_by_policy_year", "policy_loans", "policy_loans.credited_rate_on_collateral"},
       s.commissionsOnPremium,
       {"riders", "commissions.chargebacks"}});
  iswl.required = base::Strings({"interest_sensitive_whole_life"});
  iswl.fields = joinLists({{"face", "account_value", "guaranteed_fund", "increased_face", "credited_rate", "db_option",
                            "modal_premium_by_policy_year", "loan_balance", "loan_rate", "loan_collateral"},
                           s.riderFields});
  iswl.reinsuranceForms = s.allReinsurance;
  iswl.needs = s.lifeNeeds;
  iswl.vm20Category = "all_other";
  iswl.label = "ISWL";

  using P = productFeatures;
  const productSwitchRow switches[] = {
      {&P::repeatPolicyIDs, {"spia"}},
      {&P::statutoryOptionCInspection, {"ul"}},
      {&P::specifiedFace, {"ul", "iswl", "iul"}},
      {&P::retentionFace, {"preneed", "whole_life", "term", "ul", "endowment", "iswl", "iul"}},
      {&P::avNotStatutory, {"ul", "iul"}},
      {&P::variableDeathBenefit, {"ul", "iswl", "iul"}},
      {&P::fundConversion, {"iswl"}},
      {&P::durationGrouping, {"fda", "ul", "fia", "iul"}},
      {&P::acceleratedCI, {"preneed", "whole_life", "term", "endowment"}},
      {&P::ropAtExpiry, {"term"}},
      {&P::minimumAtExits, {"fda", "fia"}},
      {&P::paidStandsIn, {"spia"}},
      {&P::blankCoverEnd, {"term", "endowment"}},
      {&P::limitedDeathBenefit, {"preneed", "whole_life"}},
      {&P::underwritten, {"preneed", "whole_life", "term", "ul", "endowment", "iswl", "iul"}},
      {&P::statLife, {"preneed", "whole_life", "term", "endowment"}},
      {&P::statUL, {"ul", "iswl", "iul"}},
      {&P::model830, {"term"}},
      {&P::tabularCost, {"term"}},
      {&P::vm20IndexedSG, {"iul"}},
      {&P::noCashValues, {"spia"}},
  };
  for (const productSwitchRow& row : switches)
    for (std::string_view code : row.on) p.at(std::string(code)).*row.flag = true;

  if (p.size() != std::size(ProductTypes)) throw base::InternalError("the product catalogue lacks a product");
  return p;
}

}  // namespace

bool IsProductType(std::string_view code) {
  return std::find(std::begin(ProductTypes), std::end(ProductTypes), code) != std::end(ProductTypes);
}

const std::map<std::string, productFeatures, std::less<>>& products() {
  static const std::map<std::string, productFeatures, std::less<>> catalogue = buildProducts();
  return catalogue;
}

const productFeatures& productOf(std::string_view code) {
  static const productFeatures none;
  const auto& p = products();
  auto it = p.find(code);
  return it == p.end() ? none : it->second;
}

const std::vector<std::string>& everyProductNeeds() { return productLists().everyProductNeeds; }
const std::vector<std::string>& premiumFields() { return productLists().premiumFields; }
const std::vector<std::string>& lifeNeeds() { return productLists().lifeNeeds; }
const std::vector<std::string>& loanFields() { return productLists().loanFields; }
const std::vector<std::string>& riderFields() { return productLists().riderFields; }
const std::vector<std::string>& glwbFields() { return productLists().glwbFields; }
const std::vector<std::string>& SecondaryGuaranteeFields() { return productLists().SecondaryGuaranteeFields; }

const std::vector<featureField>& featureFields() {
  static const std::vector<featureField> table = [] {
    const productListSet& s = productLists();
    return std::vector<featureField>{
        {"account_value.contract.glwb", s.glwbFields},
        {"fixed_indexed_annuity.contract.glwb", s.glwbFields},
        {"account_value.contract.minimum_cash_value", base::Strings({"minimum_cash_value"})},
        {"fixed_indexed_annuity.contract.minimum_cash_value", base::Strings({"minimum_cash_value"})},
        {"universal_life.secondary_guarantees", s.SecondaryGuaranteeFields},
        {"indexed_universal_life.secondary_guarantees", s.SecondaryGuaranteeFields},
        {"dividends", base::Strings({"dividend_option", "pua_face", "dividend_accumulations", "premium_credit",
                                     "premium_credit_held"})},
        {"policy_loans", s.loanFields},
        {"riders", s.riderFields},
        {"post_level_term", base::Strings({"plt_to_age"})},
    };
  }();
  return table;
}

const std::vector<needBlank>& needBlanks() {
  static const std::vector<needBlank> table = {
      {"sex", "M", "male"},
      {"issue_age", "0", "0"},
      {"issue_date", "2000-01-01", "2000-01-01"},
      {"face", "0", "0, no death benefit"},
      {"policy_count", "1", "1 policy"},
      {"modal_premium", "0", "0"},
      {"premium_mode", "", "annual (a payout annuity: single)"},
      {"pay_years", "",
       "premiums for the whole cover (to the end of the term or maturity age, else to age 121); a single premium "
       "once"},
      {"db_option", "A", "A, level"},
      {"account_value", "", "0, or the sum of the strategy values"},
      {"annuity_form", "life", "life"},
      {"annuity_payment", "", "0, the annuity pays nothing"},
      {"strategies", "", "all the account value in a fixed account (the basis' fixed strategy, else one crediting 0)"},
  };
  return table;
}

std::string article(std::string_view word) {
  if (word == "fda" || word == "fia") return "an";
  if (word == "ul" || base::HasPrefix(word, "universal")) return "a";
  // The vowel rule of every message: "an " or "a " before the word.
  const std::string phrase = layout::article(word);
  return phrase.substr(0, phrase.size() - word.size() - 1);
}

}  // namespace quorvelin::projection
