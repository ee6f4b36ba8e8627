// The product catalogue: for each of the ten product types, the assumption
// blocks it may use and must have, the in-force fields it takes and needs,
// what a blank needed field reads as, the treaty forms it takes, and the
// switches other parts read to decide how its records are read, projected,
// grouped, reinsured and valued.
//
//   const productFeatures& ul = productOf("ul");
//   ul.needs                      // face, policy_count, premium_mode, pay_years, modal_premium, db_option
//   productOf("UL").blocks        // empty: codes compare exactly, unknown codes have an empty row
//   article("fda") + " fda"       // "an fda"
//
// A fixed table built once on first use and read-only afterwards: any number
// of tasks read it without locks. Nothing in a model folder changes it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace quorvelin::assumptions {
struct Basis;
struct FixedIndexedAnnuity;
}  // namespace quorvelin::assumptions

namespace quorvelin::projection {

class InforceLayout;
struct ModelPoint;

// The product codes, in the order every list of products is shown or walked.
inline constexpr std::string_view ProductTypes[] = {"preneed", "whole_life", "term",      "spia", "fda",
                                                    "ul",      "fia",        "endowment", "iswl", "iul"};

// Whether `code` is exactly one of ProductTypes.
bool IsProductType(std::string_view code);

// The basis block that holds a product's index strategies, by its dotted key.
struct strategyBlock {
  std::string key;
  // The block of a loaded basis, or null when the basis lacks it.
  const assumptions::FixedIndexedAnnuity* (*of)(const assumptions::Basis&) = nullptr;
};

// Fields of which at least one should be given, and why.
struct oneOfNeed {
  std::vector<std::string> fields;
  std::string why;
};

// In-force fields an assumption key fixes unless it holds `Unless`.
struct FixedBy {
  std::string Key;
  std::string Unless;
  std::vector<std::string> Fields;
  std::string Why;  // the words shown for the fixed value
};

// What one product is made of. Lists and tables are empty, switches false
// and texts empty unless the product's row says otherwise.
struct productFeatures {
  bool repeatPolicyIDs = false;               // records may repeat a policy id (benefit streams)
  bool statutoryOptionCInspection = false;    // option C refusals are still read for a US statutory valuation
  std::vector<std::string> blocks;            // assumption blocks it may use, as dotted keys
  std::vector<std::string> required;          // blocks its basis must contain
  std::vector<std::string> fields;            // product-specific in-force fields it takes
  std::vector<std::string> reinsuranceForms;  // coinsurance, modco, yrt
  bool specifiedFace = false;                 // an account-value product with a specified face
  bool retentionFace = false;                 // a face a retention or layer can be held on
  bool avNotStatutory = false;                // the account value is not a statutory reserve
  bool variableDeathBenefit = false;          // the death benefit moves with the account value
  std::optional<strategyBlock> strategies;    // where its index strategies live; none without
  bool fundConversion = false;                // a guaranteed fund beside the account value
  bool durationGrouping = false;              // grouped by duration even with a nonforfeiture basis
  bool acceleratedCI = false;                 // takes an accelerated critical-illness rider
  bool ropAtExpiry = false;                   // a blank rop_paid_on reads "expiry"
  bool minimumAtExits = false;                // writes the minimum cash value at exits
  bool paidStandsIn = false;                  // premiums_paid stands in for modal_premium
  bool blankCoverEnd = false;                 // no cover end runs to age 121
  std::map<std::string, std::string> blanks;  // a blank needed field, after defaults
  std::vector<std::string> needs;             // beyond everyProductNeeds
  std::vector<oneOfNeed> needsOneOf;
  std::map<std::string, std::string> defaults;  // a blank needed field, consulted first
  std::vector<std::string> notOffered;          // taken, but not offered by the file-format pages
  std::vector<FixedBy> fixedBy;
  bool limitedDeathBenefit = false;  // return-of-premium and graded fields refused
  bool underwritten = false;
  std::string rolledBy;  // why rolled snapshots cannot roll it; empty for all
  bool statLife = false;
  bool statUL = false;
  bool statDeferred = false;
  bool model830 = false;
  bool tabularCost = false;
  std::string vm20Category;  // term, ulsg, all_other or empty
  bool vm20IndexedSG = false;
  bool noCashValues = false;
  std::string label;  // the name in messages; empty: the code
};

// The catalogue by product code.
const std::map<std::string, productFeatures, std::less<>>& products();
// The row of `code`; an empty row for a code not in ProductTypes.
const productFeatures& productOf(std::string_view code);

// The shared field lists other checks name.
const std::vector<std::string>& everyProductNeeds();         // sex, issue_age, issue_date
const std::vector<std::string>& premiumFields();             // policy_count ... modal_premium
const std::vector<std::string>& lifeNeeds();                 // face, then premiumFields
const std::vector<std::string>& loanFields();                // loan_balance, loan_rate
const std::vector<std::string>& riderFields();               // riders ... rider_life_issue_age
const std::vector<std::string>& glwbFields();                // the 14 GLWB fields
const std::vector<std::string>& SecondaryGuaranteeFields();  // the 9 secondary-guarantee fields

// An assumption key that switches a feature on, and the in-force fields
// that carry the feature's state.
struct featureField {
  std::string key;
  std::vector<std::string> fields;
};
const std::vector<featureField>& featureFields();

// The general meaning of a blank in-force field: the text it reads as
// (empty where no single value stands in) and how it is described.
struct needBlank {
  std::string field;
  std::string text;
  std::string words;
};
const std::vector<needBlank>& needBlanks();
// The field's entry of needBlanks, or null.
const needBlank* needBlankOf(std::string_view field);

// "an" for fda and fia; "a" for ul and any word beginning "universal";
// otherwise "an" before a vowel and "a" before anything else or nothing.
std::string article(std::string_view word);

// ---- what a product takes and needs ----------------------------------------------
//
//   TakesLayoutField("ul", "rop_years")       // false: folds to rop, which only term takes
//   NeededFields("fia")                       // sex, issue_age, issue_date, account_value, strategies
//   FieldDefault("spia", "annuity_frequency") // "annual"
//   needsError("P1", "ul", "db_option")       // "P1: product ul needs db_option (A or B)"

// Whether the product takes the in-force field: a field no product lists is
// taken by every product. rop_pct, rop_years, rop_paid_on (and rop_interest,
// unless the product lists it) count as rop, graded_pcts as graded.
bool TakesLayoutField(std::string_view product, std::string_view field);
// TakesLayoutField, unless the file-format pages do not offer the field.
bool OffersField(std::string_view product, std::string_view field);
// The feature keys whose fields hold the field, in ascending byte order.
std::vector<std::string> FieldKeys(std::string_view field);
// The catalogue's fields, in catalogue order, that every product or this
// product needs.
std::vector<std::string> NeededFields(std::string_view product);
// What a blank needed field reads as for the product: its defaults, then its
// blanks, then the general meaning of a needed field; none otherwise.
std::optional<std::string> FieldDefault(std::string_view product, std::string_view field);

// The needed fields the layout lacks that have no blank meaning; empty for
// every product of the catalogue. `basis` may be null.
std::vector<std::string> MissingNeeds(const InforceLayout& l, std::string_view product,
                                      const assumptions::Basis* basis);
// Whether the layout lacks the field: it maps it in no way, the basis does
// not give it, and premiums_paid does not stand in for it.
bool lacks(const InforceLayout& l, std::string_view product, const assumptions::Basis* basis,
           std::string_view field);
// The layout's mapped fields the product does not take, as one problem, and
// each return-of-premium or grading field a limited death benefit refuses;
// fields given a constant are passed over. Problems joined one per line.
base::Error CheckProduct(const InforceLayout& l, std::string_view product);
// The fields the record sets that its product does not take, as one field
// error, after one field error per limit field of a limited death benefit.
base::Error CheckProduct(const ModelPoint& mp, std::string_view product);

// CheckProduct of records with the product settled once: its features and
// which of the fields a record may set it does not take. A reader checks
// every record of its file with one.
//
//   productCheck check("term");
//   for (const ModelPoint& mp : records) QV_TRY(check.Check(mp));
class productCheck {
 public:
  explicit productCheck(std::string_view product);
  // As CheckProduct(mp, product).
  base::Error Check(const ModelPoint& mp) const;
  const productFeatures& Features() const { return *features_; }

 private:
  std::string product_;
  bool known_ = false;
  const productFeatures* features_ = nullptr;
  std::vector<uint8_t> notTaken_;  // positions in productFieldNames order
};

// "%s: product %s needs %s%s", naming the field and what goes with it.
base::Error needsError(std::string_view id, std::string_view product, std::string_view field);
// The refusal of a return-of-premium or grading field on a product whose
// death benefit limit comes from its assumptions.
base::Error oldLimitError(std::string_view field, std::string_view product);

// ---- assumption blocks by product ------------------------------------------------
//
//   basisBlocks(b)                 // {"lapse", "premium", "account_value", ...}: what b sets
//   CheckBasis("fda", b)           // "an fda product does not use the dividends block; ..."
//   KeyBlock("lapse.dynamic.x")    // "lapse.dynamic"; KeyBlock("rpu_basis") "eti_election"

// The blocks the basis sets, in their fixed order.
std::vector<std::string> basisBlocks(const assumptions::Basis& b);
// Every problem of the basis against the product, one per line.
base::Error CheckBasis(std::string_view product, const assumptions::Basis& b);
// "product %s does not take %s reinsurance" unless the form is one the product takes.
base::Error CheckReinsurance(std::string_view product, std::string_view form);
// The block a dotted key belongs to; "" for none.
std::string KeyBlock(std::string_view key);
// A key of no block is taken by every product; else its block must be the product's.
bool TakesKey(std::string_view product, std::string_view key);
// Whether the basis supplies the field itself: modal_premium from a
// rate_per_1000 premium block, premium_mode from a block that gives a mode.
bool basisGives(const assumptions::Basis* basis, std::string_view field);
bool ProductTakesStrategies(std::string_view product);
bool ProductTakesIndexedULOptionPricing(std::string_view product);
// The product's needs without the fields the basis gives (basis may be null).
std::vector<std::string> productNeeds(std::string_view product, const assumptions::Basis* basis);

// The 94 field names a record may set, in the order lists of them are built.
std::span<const std::string_view> productFieldNames();
// The names the record sets, in productFieldNames order (views of names
// that live as long as the program).
std::vector<std::string_view> productFields(const ModelPoint& mp);
// The record's limit fields that are set, in their fixed order.
std::vector<std::string_view> oldLimitFields(const ModelPoint& mp);

}  // namespace quorvelin::projection
