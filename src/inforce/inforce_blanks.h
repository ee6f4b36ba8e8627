// What blank in-force cells stand for. The in-force reader fills a row's
// blanks before the model point is built, then settles the computed
// defaults (cover end, pay years, strategies) on the built record, refuses a
// needed blank with no meaning anywhere, and counts each blank read as a
// default for the load report:
//
//   rowBlanks b = fillBlanks(row, needs, defaults);      // before buildModelPoint
//   ...                                                 // build, basis mode
//   blankCoverEnd(mp, product, tally);
//   QV_TRY(checkNeeds(mp, b, needs, ctx, tally));
//   BlankFields(tally, needs, product)   // {"Sex", "male", 3}, ...
//
// `needs` are catalogue field numbers in the product's order of needs (the
// fields the basis gives left out); `defaults` what a blank reads as for
// the product, in table order. A tally belongs to one reader.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assumptions/blocks/contract_terms.h"
#include "assumptions/varying/fieldrules.h"
#include "base/date.h"
#include "base/error.h"
#include "modelpoint/modelpoint.h"
#include "modelpoint/products.h"
#include "modelpoint/record_catalogue.h"

namespace quorvelin::assumptions {
struct Basis;
}

namespace quorvelin::projection {

// A blank field's text for a product.
struct fieldDefault {
  f::Num field;
  std::string text;
};

// FieldDefault (products.h) of every catalogue field that has one, in table order.
std::vector<fieldDefault> productDefaults(std::string_view product);

// One line of the blank report.
struct BlankField {
  std::string Label;
  std::string Blank;  // what the blank was read as, in words
  int64_t N = 0;

  friend bool operator==(const BlankField&, const BlankField&) = default;
};

// How many records read each field's blank as a default.
class blankTally {
 public:
  void count(int field) { ++n_[field]; }
  int64_t of(int field) const;

 private:
  std::map<int, int64_t> n_;
};

// What filling one row noted, for the steps after the build.
struct rowBlanks {
  std::array<bool, 3> identity{};  // sex, issue_age, issue_date were blank and filled
  uint64_t needMask = 0;           // bit i: needs[i] was blank (the first 64 needs)
  bool payYears = false;           // pay_years was blank: computed after the build
  // modal_premium was blank before the premium texts and the product
  // defaults were filled in.
  bool premium = false;
};

// The identity fields every product needs, in report order.
inline constexpr std::array<f::Num, 3> identityBlanks = {f::sex, f::issue_age, f::issue_date};

// Fills the identity blanks, marks the blank needs (an account value beside
// strategy values is not blank: it is their sum), writes the premium mode
// ("annual" or the product's default) and pay years ("1" for now) of marked
// blanks, then the product defaults into cells still blank.
rowBlanks fillBlanks(record& row, std::span<const f::Num> needs, std::span<const fieldDefault> defaults);

// Counts the identity blanks filled (the issue date not for cells, whose
// issue dates come from their plan). Only for records the filter keeps.
void countIdentityBlanks(const rowBlanks& b, bool cells, blankTally& tally);

// For term and endowment: a record with no cover limit and no post-level
// term runs to age 121, counted as a blank cover end.
void blankCoverEnd(ModelPoint& mp, std::string_view product, blankTally& tally);

// The pay years of a blank: to the term's end, the maturity age (the
// record's, else the basis's) or age 121, whichever comes first; never
// below 1.
int64_t blankPayYears(const ModelPoint& mp, std::optional<int64_t> basisMaturityAge);

// What checkNeeds reads beside the record.
struct needsContext {
  std::string_view product;
  bool cells = false;
  std::optional<base::Date> valuation;
  std::optional<int64_t> basisMaturityAge;  // resolved for the record; none when absent or unresolved
  std::string fixedStrategy = "fixed_account";  // the strategy a blank `strategies` holds
  // The refusal of a needed blank with no meaning anywhere (the product
  // catalogue's needs error).
  std::function<base::Error(std::string_view id, std::string_view product, std::string_view field)> needsError;
  // What depends on the product and its needs alone, settled once by
  // settleNeeds for a reader of many rows; checkNeeds settles it for the
  // one call when features is null.
  const productFeatures* features = nullptr;
  uint64_t meaningful = 0;  // bit i: needs[i] blank has a meaning (a default, a blank or a general one)
};

// Fills ctx.features and ctx.meaningful for the product and its needs.
void settleNeeds(needsContext& ctx, std::span<const f::Num> needs);

// Whether the record is in force at the valuation date: never for cells;
// always without a valuation date; else issued on or before it.
bool inForce(const ModelPoint& mp, bool cells, std::optional<base::Date> valuation);

// Settles each marked need in order, counting the blanks read as defaults;
// the first need without a meaning refuses the record. Then the pay years
// of a blank: kept at 1 when the record's premium mode (after the basis's
// mode) is single, else computed.
base::Error checkNeeds(ModelPoint& mp, const rowBlanks& b, std::span<const f::Num> needs, const needsContext& ctx,
                       blankTally& tally);

// What a block's contract terms say of one record's minimum cash value:
// the block's premium type ("flexible", ...) and the share of premiums the
// minimum cash value accumulates, resolved for the record from month 0
// (0: the contract guarantees no minimum cash value).
struct minimumCashValueTerms {
  std::string PremiumType;
  double PremiumPct = 0;
};
// Reads those terms for a record; the contract terms do not hold them yet,
// so the caller supplies the reading.
using minimumTermsFunc =
    std::function<minimumCashValueTerms(const assumptions::ContractTerms& terms, const assumptions::Policy& p)>;

// For a record whose modal_premium was blank, that its product does not
// need and its basis does not give: counts the blank premium when
// something is rebuilt from premiums that read as 0. Always for cells;
// otherwise only for a record in force at a valuation date under a basis,
// when the account-value (else the indexed-annuity) contract terms exist,
// the record gives no minimum_cash_value nor premiums_paid under a premium
// type other than flexible, and the minimum cash value accumulates a share
// of premiums above 0 (read by `minimum`; none reads no share); or when the
// basis has chargebacks and the record gives no commission_paid. Never
// refuses.
void checkBlankPremium(const ModelPoint& mp, bool cells, std::optional<base::Date> valuation,
                       const assumptions::Basis* basis, const minimumTermsFunc& minimum, blankTally& tally);

// The report: identity fields, then the needs in order, then modal_premium
// and the cover end when not needed; only lines counted above 0.
std::vector<BlankField> BlankFields(const blankTally& tally, std::span<const f::Num> needs, std::string_view product);

// A field a layout gives by rules over the row's other fields and attributes.
struct derivedField {
  f::Num field;
  assumptions::FieldRules rules;
};

// The layout's derived fields, in its field order. Rules that do not build,
// that read their own field, or that read a name that is neither an in-force
// field nor a declared attribute fail the whole layout, every problem listed
// under its source file.
base::Result<std::vector<derivedField>> newDerived(const InforceLayout& layout);

// Computes each derived field into its cell from the row as read (before any
// blank is filled); every field sees the same row. A failure names the
// derived field.
base::Error derive(record& row, std::span<const derivedField> derived,
                   std::shared_ptr<const assumptions::AttrMap> attrs,
                   std::shared_ptr<const std::vector<std::string>> numberAttrs);

}  // namespace quorvelin::projection
