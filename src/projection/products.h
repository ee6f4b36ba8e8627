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

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvelin::projection {

// The product codes, in the order every list of products is shown or walked.
inline constexpr std::string_view ProductTypes[] = {"preneed", "whole_life", "term",      "spia", "fda",
                                                    "ul",      "fia",        "endowment", "iswl", "iul"};

// Whether `code` is exactly one of ProductTypes.
bool IsProductType(std::string_view code);

// The basis block that holds a product's index strategies, by its dotted key.
struct strategyBlock {
  std::string key;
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

// "an" for fda and fia; "a" for ul and any word beginning "universal";
// otherwise "an" before a vowel and "a" before anything else or nothing.
std::string article(std::string_view word);

}  // namespace quorvelin::projection
