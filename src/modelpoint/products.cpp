#include "modelpoint/products.h"

#include <algorithm>
#include <initializer_list>

#include "assumptions/basis/basis.h"
#include "base/error.h"
#include "base/format.h"
#include "base/strings.h"
#include "layout/layout.h"
#include "modelpoint/annuity.h"
#include "modelpoint/modelpoint.h"
#include "modelpoint/record_catalogue.h"
#include "yamlx/checks.h"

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
  fia.strategies = strategyBlock{.key = "fixed_indexed_annuity", .of = [](const assumptions::Basis& b) {
                                   return b.FixedIndexedAnnuity ? &*b.FixedIndexedAnnuity : nullptr;
                                 }};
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

const needBlank* needBlankOf(std::string_view field) {
  for (const needBlank& b : needBlanks())
    if (b.field == field) return &b;
  return nullptr;
}

std::string article(std::string_view word) {
  if (word == "fda" || word == "fia") return "an";
  if (word == "ul" || base::HasPrefix(word, "universal")) return "a";
  // The vowel rule of every message: "an " or "a " before the word.
  const std::string phrase = layout::article(word);
  return phrase.substr(0, phrase.size() - word.size() - 1);
}

}  // namespace quorvelin::projection

// ---- what a product takes and needs ----------------------------------------------

namespace quorvelin::projection {

namespace {

bool productListHas(const std::vector<std::string>& l, std::string_view s) {
  return std::find(l.begin(), l.end(), s) != l.end();
}

// The feature field an in-force field belongs to, for the product's `fields`.
std::string_view foldProductField(const productFeatures& p, std::string_view field) {
  if (field == "rop_pct" || field == "rop_years" || field == "rop_paid_on") return "rop";
  if (field == "graded_pcts") return "graded";
  if (field == "rop_interest") return productListHas(p.fields, "rop_interest") ? field : std::string_view("rop");
  return field;
}

// Words the needs error of a field adds: a hint after the name, and the
// fields named with it.
struct needTextEntry {
  std::string_view field;
  std::string_view hint;
  std::string_view also;  // a further field the error names, or ""
};
constexpr needTextEntry needTextTable[] = {
    {"db_option", " (A or B)", ""},
    {"strategies", " (and strategy_values)", "strategy_values"},
};

bool productNeedsField(const productFeatures& p, std::string_view field) {
  return productListHas(everyProductNeeds(), field) || productListHas(p.needs, field);
}

base::Error productChoiceError(std::string_view product) {
  return yamlx::ChoiceError("product", product, yamlx::Words(ProductTypes));
}

bool productLayoutMaps(const InforceLayout& l, std::string_view field) { return l.Layout().Maps(field); }

}  // namespace

bool TakesLayoutField(std::string_view product, std::string_view field) {
  const productFeatures& p = productOf(product);
  const std::string_view folded = foldProductField(p, field);
  for (const auto& [code, row] : products())
    if (productListHas(row.fields, folded)) return productListHas(p.fields, folded);
  return true;
}

bool OffersField(std::string_view product, std::string_view field) {
  return TakesLayoutField(product, field) && !productListHas(productOf(product).notOffered, field);
}

std::vector<std::string> FieldKeys(std::string_view field) {
  std::vector<std::string> keys;
  for (const featureField& f : featureFields())
    if (productListHas(f.fields, field)) keys.push_back(f.key);
  std::sort(keys.begin(), keys.end());
  return keys;
}

std::vector<std::string> NeededFields(std::string_view product) {
  const productFeatures& p = productOf(product);
  std::vector<std::string> out;
  for (const fieldDef& d : inforceFields())
    if (productNeedsField(p, d.name)) out.emplace_back(d.name);
  return out;
}

std::optional<std::string> FieldDefault(std::string_view product, std::string_view field) {
  const productFeatures& p = productOf(product);
  if (auto it = p.defaults.find(std::string(field)); it != p.defaults.end()) return it->second;
  if (auto it = p.blanks.find(std::string(field)); it != p.blanks.end()) return it->second;
  const needBlank* b = needBlankOf(field);
  if (b != nullptr && !b->text.empty() && productNeedsField(p, field)) return b->text;
  return std::nullopt;
}

bool lacks(const InforceLayout& l, std::string_view product, const assumptions::Basis* basis,
           std::string_view field) {
  if (productLayoutMaps(l, field)) return false;
  if (basisGives(basis, field)) return false;
  return !(field == "modal_premium" && productOf(product).paidStandsIn && productLayoutMaps(l, "premiums_paid"));
}

std::vector<std::string> MissingNeeds(const InforceLayout& l, std::string_view product,
                                      const assumptions::Basis* basis) {
  const productFeatures& p = productOf(product);
  std::vector<std::string> out;
  for (std::string& field : NeededFields(product)) {
    if (!lacks(l, product, basis, field)) continue;
    if (p.defaults.contains(field) || p.blanks.contains(field) || needBlankOf(field) != nullptr) continue;
    out.push_back(std::move(field));
  }
  return out;
}

base::Error CheckProduct(const InforceLayout& l, std::string_view product) {
  if (!IsProductType(product)) return productChoiceError(product);
  const productFeatures& p = productOf(product);
  const std::string& name = l.Layout().Name;
  std::vector<base::Error> problems;
  std::vector<std::string> notTaken;
  for (const layout::FieldMapping& m : l.Layout().Mappings()) {
    if (m.Constant.has_value()) continue;
    const std::string_view folded = foldProductField(p, m.Field);
    if (p.limitedDeathBenefit && (folded == "rop" || folded == "graded")) {
      problems.push_back(base::Errorf("layout %q: %w", name, oldLimitError(m.Field, product)));
    } else if (!TakesLayoutField(product, m.Field) && !productListHas(notTaken, folded)) {
      notTaken.emplace_back(folded);
    }
  }
  if (!notTaken.empty())
    problems.push_back(
        base::Errorf("layout %q: product %s does not take %s", name, product, base::Join(notTaken, ", ")));
  return base::Join(std::move(problems));
}

namespace {
// The product's fields a record may set that it does not take, in
// productFieldNames order (the limit fields rop and graded aside on a product
// with a limited death benefit: they have their own refusal).
std::vector<uint8_t> fieldsNotTakenBy(std::string_view product, const productFeatures& p);
// Those of them the record sets.
std::vector<std::string> fieldsNotTaken(const ModelPoint& mp, std::span<const uint8_t> notTaken);
}  // namespace

productCheck::productCheck(std::string_view product)
    : product_(product), known_(IsProductType(product)), features_(&productOf(product)) {
  if (known_) notTaken_ = fieldsNotTakenBy(product, *features_);
}

base::Error CheckProduct(const ModelPoint& mp, std::string_view product) { return productCheck(product).Check(mp); }

base::Error productCheck::Check(const ModelPoint& mp) const {
  if (!known_) return productChoiceError(product_);
  std::vector<std::string> notTaken = fieldsNotTaken(mp, notTaken_);
  std::vector<base::Error> errs;
  if (features_->limitedDeathBenefit) {
    for (std::string_view field : oldLimitFields(mp)) {
      base::Error e = base::Errorf("%s: %w", mp.ID, oldLimitError(field, product_));
      errs.push_back(fieldError({std::string(field)}, std::move(e)));
    }
  }
  if (!notTaken.empty()) {
    base::Error e =
        base::Errorf("%s: product %s does not take %s", mp.ID, product_, base::Join(notTaken, ", "));
    errs.push_back(fieldError(std::move(notTaken), std::move(e)));
  }
  return base::Join(std::move(errs));
}

base::Error needsError(std::string_view id, std::string_view product, std::string_view field) {
  std::vector<std::string> fields{std::string(field)};
  std::string_view hint;
  for (const needTextEntry& t : needTextTable) {
    if (t.field != field) continue;
    hint = t.hint;
    if (!t.also.empty()) fields.emplace_back(t.also);
  }
  return fieldError(std::move(fields), base::Errorf("%s: product %s needs %s%s", id, product, field, hint));
}

base::Error oldLimitError(std::string_view field, std::string_view product) {
  return base::Errorf(
      "%s is not an in-force field on %s: the death benefit limit is set in the product's inputs "
      "(limited_death_benefit)",
      field, product);
}

// ---- the fields a record sets ------------------------------------------------------

namespace {

using setTest = bool (*)(const ModelPoint&);

struct productFieldTest {
  std::string_view name;
  setTest sets;
};

// A value that is not a number counts as non-zero: x != 0 holds for NaN.
#define QV_SETS(name, expr) {#name, [](const ModelPoint& mp) -> bool { return expr; }}

const productFieldTest productFieldTable[] = {
    QV_SETS(face, mp.Face != 0),
    QV_SETS(face_growth, mp.FaceGrowth != 0),
    QV_SETS(rop, mp.Traditional.ROP || mp.Traditional.ROPYears != 0 || mp.Traditional.ROPInterest != 0 ||
                     !mp.Traditional.ROPPaidOn.empty() || mp.Traditional.ROPPct != 0),
    QV_SETS(graded, mp.Traditional.Graded || !mp.Traditional.GradedPcts.empty()),
    QV_SETS(coverage_years, mp.Traditional.CoverageYears != 0),
    QV_SETS(coverage_to_age, mp.Traditional.CoverageToAge != 0),
    QV_SETS(face_change_policy_year, mp.Traditional.FaceChangeYear != 0),
    QV_SETS(face_before_change, mp.Traditional.FaceBeforeChange != 0),
    QV_SETS(plt_to_age, mp.Traditional.PLTToAge != 0),
    QV_SETS(annuity_form, !mp.Annuity.Form.empty()),
    QV_SETS(annuity_payment, mp.Annuity.Payment != 0),
    QV_SETS(payment_basis, !mp.Annuity.PaymentBasis.empty()),
    QV_SETS(annuity_frequency, !mp.Annuity.Frequency.empty()),
    QV_SETS(certain_years, mp.Annuity.CertainYears != 0),
    QV_SETS(temporary_years, mp.Annuity.TemporaryYears != 0),
    QV_SETS(account_value, mp.AccountValue.Value != 0),
    QV_SETS(minimum_cash_value, mp.AccountValue.MinimumCashValue.has_value()),
    QV_SETS(credited_rate, mp.AccountValue.CreditedRate.has_value()),
    QV_SETS(db_option, !mp.UniversalLife.DBOption.empty()),
    QV_SETS(target_premium, mp.UniversalLife.TargetPremium != 0),
    QV_SETS(surrender_charge_face, mp.UniversalLife.SurrenderChargeFace.has_value()),
    QV_SETS(initial_face, mp.UniversalLife.InitialFace.has_value()),
    QV_SETS(sg_status, !mp.UniversalLife.SGStatus.empty()),
    QV_SETS(shadow_account_value, !mp.UniversalLife.ShadowAccountValues.empty()),
    QV_SETS(sg_premiums_paid, !mp.UniversalLife.SGPremiumsPaid.empty()),
    QV_SETS(sg_minimum_due, !mp.UniversalLife.SGMinimumDue.empty()),
    QV_SETS(sg_specified_premium, mp.UniversalLife.SGSpecifiedPremium.has_value()),
    QV_SETS(sg_deficit, mp.UniversalLife.SGDeficit.has_value()),
    QV_SETS(sg_lost_guarantees, !mp.UniversalLife.SGLostGuarantees.empty()),
    QV_SETS(sg_failed_last_test, !mp.UniversalLife.SGFailedLastTest.empty()),
    QV_SETS(grace_months_in_default, mp.UniversalLife.Grace.MonthsInDefault.has_value()),
    QV_SETS(grace_arrears_fees, mp.UniversalLife.Grace.ArrearsFees != 0),
    QV_SETS(grace_arrears_coi, mp.UniversalLife.Grace.ArrearsCOI != 0),
    QV_SETS(premium_pattern, !mp.UniversalLife.PremiumPattern.empty()),
    QV_SETS(dividend_option, !mp.Participating.DividendOption.empty()),
    QV_SETS(pua_face, mp.Participating.PUAFace != 0),
    QV_SETS(dividend_accumulations, mp.Participating.DividendAccumulations != 0),
    QV_SETS(premium_credit, mp.Participating.PremiumCredit != 0),
    QV_SETS(premium_credit_held, mp.Participating.PremiumCreditHeld != 0),
    QV_SETS(eti_amount, mp.Traditional.ETI != nullptr),
    QV_SETS(eti_expiry_month, mp.Traditional.ETI != nullptr),
    QV_SETS(eti_endowment, mp.Traditional.ETI != nullptr && mp.Traditional.ETI->Endowment != 0),
    QV_SETS(joint_sex, mp.Annuity.Joint),
    QV_SETS(joint_issue_age, mp.Annuity.Joint),
    QV_SETS(survivor_pct, mp.Annuity.SurvivorPct != 0),
    QV_SETS(reduce_on, !mp.Annuity.ReduceOn.empty()),
    QV_SETS(annuitant_status, !mp.Annuity.Status.empty()),
    QV_SETS(payment_timing, !mp.Annuity.Timing.empty()),
    QV_SETS(first_payment_date, mp.Annuity.FirstPaymentDate.has_value()),
    QV_SETS(cola_rate, mp.Annuity.COLARate != 0),
    QV_SETS(cola_type, !mp.Annuity.COLAType.empty()),
    QV_SETS(refund_type, !mp.Annuity.Refund.empty()),
    QV_SETS(deferral_death_benefit, !mp.Annuity.DeferralDeathBenefit.empty()),
    QV_SETS(rop_interest, mp.Annuity.ROPInterest != 0),
    QV_SETS(payments_to_date, mp.Annuity.PaymentsToDateGiven),
    QV_SETS(impairment_basis, !mp.Annuity.Impairment.empty()),
    QV_SETS(underwritten_life_expectancy, mp.Annuity.UnderwrittenLE != 0),
    QV_SETS(medical_le_reduction, mp.Annuity.MedicalLEReductionGiven),
    QV_SETS(lump_sums, mp.Annuity.LumpSums != nullptr && !mp.Annuity.LumpSums->Sums.empty()),
    QV_SETS(benefit_type, !mp.Annuity.BenefitType.empty()),
    QV_SETS(deferral_months, mp.Annuity.DeferralGiven),
    QV_SETS(rated_years, mp.Annuity.RatedYears != 0),
    QV_SETS(strategies, !mp.FIA.Strategies.empty()),
    QV_SETS(strategy_values, !mp.FIA.Values.empty()),
    QV_SETS(strategy_current_rates, !mp.FIA.CurrentRates.empty()),
    QV_SETS(term_months_elapsed, mp.FIA.TermMonthsElapsed.has_value()),
    QV_SETS(strategy_term_returns_to_date, !mp.FIA.ReturnsToDate.empty()),
    QV_SETS(strategy_average_sum, !mp.FIA.AverageSum.empty()),
    QV_SETS(strategy_average_months, !mp.FIA.AverageMonths.empty()),
    QV_SETS(strategy_average_start, !mp.FIA.AverageStart.empty()),
    QV_SETS(strategy_premium_allocation, !mp.FIA.PremiumAllocation.empty()),
    QV_SETS(glwb_benefit_base, mp.AccountValue.GLWB.BenefitBase.has_value()),
    QV_SETS(glwb_withdrawals_started, mp.AccountValue.GLWB.WithdrawalsStarted),
    QV_SETS(glwb_start_age, mp.AccountValue.GLWB.StartAge.has_value()),
    QV_SETS(glwb_rider, !mp.AccountValue.GLWB.Rider.empty()),
    QV_SETS(glwb_roll_up_years, mp.AccountValue.GLWB.RollUpYears != 0),
    QV_SETS(glwb_guaranteed_amount, mp.AccountValue.GLWB.GuaranteedAmount.has_value()),
    QV_SETS(glwb_utilisation_reached, mp.AccountValue.GLWB.Utilised != 0),
    QV_SETS(glwb_roll_up_base, mp.AccountValue.GLWB.RollUpBase.has_value()),
    QV_SETS(glwb_withdrawing_policies, mp.AccountValue.GLWB.Withdrawing != nullptr),
    QV_SETS(glwb_withdrawing_values, mp.AccountValue.GLWB.Withdrawing != nullptr),
    QV_SETS(glwb_withdrawing_base, mp.AccountValue.GLWB.Withdrawing != nullptr),
    QV_SETS(glwb_withdrawing_amount, mp.AccountValue.GLWB.Withdrawing != nullptr),
    QV_SETS(glwb_withdrawing_roll_up_base,
            mp.AccountValue.GLWB.Withdrawing != nullptr && mp.AccountValue.GLWB.Withdrawing->RollUpBase.has_value()),
    QV_SETS(glwb_withdrawing_minimum_cash_value, mp.AccountValue.GLWB.Withdrawing != nullptr &&
                                                     mp.AccountValue.GLWB.Withdrawing->MinimumCashValue.has_value()),
    QV_SETS(guaranteed_fund, mp.ISWL.GuaranteedFund.has_value()),
    QV_SETS(increased_face, mp.ISWL.IncreasedFace != 0),
    QV_SETS(riders, !mp.Riders.Attached.empty()),
    QV_SETS(rider_life_sex, mp.Riders.Life != nullptr),
    QV_SETS(rider_life_issue_age, mp.Riders.Life != nullptr),
    QV_SETS(modal_premium_by_policy_year, !mp.PremiumByPolicyYear.empty()),
    QV_SETS(loan_balance, mp.Loans.Balance != 0),
    QV_SETS(loan_rate, mp.Loans.Rate.has_value()),
    QV_SETS(loan_collateral, mp.Loans.Collateral.has_value()),
};

const productFieldTest oldLimitTable[] = {
    QV_SETS(rop, mp.Traditional.ROP),
    QV_SETS(rop_years, mp.Traditional.ROPYears != 0),
    QV_SETS(rop_interest, mp.Traditional.ROPInterest != 0),
    QV_SETS(rop_paid_on, !mp.Traditional.ROPPaidOn.empty()),
    QV_SETS(rop_pct, mp.Traditional.ROPPct != 0),
    QV_SETS(graded, mp.Traditional.Graded),
    QV_SETS(graded_pcts, !mp.Traditional.GradedPcts.empty()),
};

#undef QV_SETS

static_assert(std::size(productFieldTable) == 94, "a record sets 94 product fields");

std::vector<std::string_view> productNamesSet(std::span<const productFieldTest> table, const ModelPoint& mp) {
  std::vector<std::string_view> out;
  for (const productFieldTest& t : table)
    if (t.sets(mp)) out.push_back(t.name);
  return out;
}

// Which of productFieldTable's fields each product takes (its `fields`),
// worked out once, so that the check of every record tests a flag where it
// searched the product's list of names for each field the record sets.
const std::vector<bool>& productTakesTable(std::string_view product) {
  using flags = std::vector<bool>;
  static const std::map<std::string, flags, std::less<>> byProduct = [] {
    std::map<std::string, flags, std::less<>> m;
    for (const auto& [code, p] : products()) {
      flags& takes = m[code];
      for (const productFieldTest& t : productFieldTable) takes.push_back(productListHas(p.fields, t.name));
    }
    return m;
  }();
  static const flags none(std::size(productFieldTable), false);
  auto it = byProduct.find(product);
  return it == byProduct.end() ? none : it->second;
}

std::vector<uint8_t> fieldsNotTakenBy(std::string_view product, const productFeatures& p) {
  const std::vector<bool>& takes = productTakesTable(product);
  std::vector<uint8_t> out;
  for (size_t i = 0; i < std::size(productFieldTable); ++i) {
    const productFieldTest& t = productFieldTable[i];
    if (takes[i]) continue;
    if (p.limitedDeathBenefit && (t.name == "rop" || t.name == "graded")) continue;
    out.push_back(static_cast<uint8_t>(i));
  }
  return out;
}

std::vector<std::string> fieldsNotTaken(const ModelPoint& mp, std::span<const uint8_t> notTaken) {
  std::vector<std::string> out;
  for (const uint8_t i : notTaken) {
    const productFieldTest& t = productFieldTable[i];
    if (t.sets(mp)) out.emplace_back(t.name);
  }
  return out;
}

}  // namespace

std::span<const std::string_view> productFieldNames() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> n;
    for (const productFieldTest& t : productFieldTable) n.push_back(t.name);
    return n;
  }();
  return names;
}

std::vector<std::string_view> productFields(const ModelPoint& mp) { return productNamesSet(productFieldTable, mp); }

std::vector<std::string_view> oldLimitFields(const ModelPoint& mp) { return productNamesSet(oldLimitTable, mp); }

}  // namespace quorvelin::projection
