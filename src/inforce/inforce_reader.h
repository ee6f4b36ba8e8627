// The in-force reader: the rows of one in-force file as model points, one
// at a time, each filled, built and checked so that a record the run cannot
// project is refused with its id and the fields to fix. It is the Source
// the projection engine draws records from.
//
//   QV_ASSIGN_OR_RETURN(auto r, InforceReader::New(source, layout));
//   QV_TRY(r->SetProduct("term"));
//   r->SetValuationDate(valuation);
//   r->Reject = [&](const layout::Rejection& bad) { log(bad.Line, bad.Reason); };
//   for (;;) {
//     base::Result<ModelPoint> mp = r->Next();
//     if (!mp && base::Is(mp.error(), base::ErrEOF())) break;
//     if (!mp) return mp.error();
//     project(*mp);
//   }
//
// Configure before the first Next. Checks that read later parts of the
// system (the product's field rules, the contract validation, the basis)
// join the ordered check lists with AddCheck, each at its stage. One row
// buffer and one record under construction are reused for every row; a
// reader belongs to one task.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assumptions/varying/select_ultimate.h"
#include "base/date.h"
#include "base/error.h"
#include "inforce/depositfund.h"
#include "inforce/inforce_blanks.h"
#include "inforce/source.h"
#include "layout/reader.h"
#include "modelpoint/record_catalogue.h"
#include "settings/keep.h"
#include "settings/units.h"
#include "yamlx/csv.h"

namespace quorvelin::assumptions {
struct Basis;
class Attributes;
class TableMisses;
}  // namespace quorvelin::assumptions

namespace quorvelin::projection {

class productCheck;

// An engine the projection check can project records with: a buffer of cash
// flows for one record, reused for every record, and projecting into it.
template <class E>
concept projectsRecords = requires(E& e, const ModelPoint& mp) {
  e.NewCashFlows();
  { e.ProjectInto(*e.NewCashFlows(), mp) } -> std::convertible_to<base::Error>;
};

class InforceReader final : public Source {
 public:
  using recordCheck = std::function<base::Error(const ModelPoint&)>;
  // Where a check added with AddCheck runs, in acceptance order: Product
  // just before the product's field rules (CheckProduct), so that it may
  // refuse a record in its own words first, the contract validation after
  // the blank needs are settled, then the basis checks. The basis stages fall
  // between the reader's own checks against the basis: Basis first, then the
  // rated mortality, BasisAfterRated, the loan rate, the issue-age tables,
  // the premium rates and the age at a premium jump, BasisAfterRates, and
  // BasisLast.
  enum class checkStage { Product, Validation, Basis, BasisAfterRated, BasisAfterRates, BasisLast };

  static base::Result<std::unique_ptr<InforceReader>> New(yamlx::ByteSource data, const InforceLayout& layout);
  ~InforceReader() override;

  base::Result<ModelPoint> Next() override;

  std::function<void(const layout::Rejection&)> Reject;  // none: bad rows end the read together
  std::function<void(const layout::Row&)> Observe;

  // The line's liability basis (none: no basis checks, the record gives its
  // own premium mode). Kept by pointer: it must outlive the reader. Its
  // attribute uses join those each record is checked against, and the
  // tables read so far get a tally of the records that find no row.
  void SetBasis(const assumptions::Basis* basis);
  // The line's treaties' attribute uses (AttributeUsesOf their values),
  // joined into those each record is checked against; the table-miss
  // tally stays the one SetBasis made. The values walked must outlive the
  // reader.
  void SetTreaties(const assumptions::Attributes& treaties);
  base::Error SetProduct(std::string_view code);
  // Only payout annuities' records may repeat an id.
  base::Error SetAllowDuplicateIDs(bool allow);
  void RequireUniqueIDs(std::string consumer);
  void SetValuationDate(base::Date d) { valuation_ = d; }
  void SetBlock(std::string line, std::string block);
  base::Error SetKeep(std::string_view line, std::vector<KeepRule> rules);
  // False filters a record out. Scope filters need unique ids.
  void SetFilter(std::function<bool(const ModelPoint&)> filter);
  void SetUnitCheck(std::optional<UnitCheck> check);
  template <projectsRecords E>
  void SetProjectionCheck(E& engine) {
    auto buffer = std::make_shared<std::decay_t<decltype(engine.NewCashFlows())>>(engine.NewCashFlows());
    project_ = [&engine, buffer](const ModelPoint& mp) -> base::Error { return engine.ProjectInto(**buffer, mp); };
  }
  // What the contract terms say of a record's minimum cash value, for the
  // count of blank premiums it is rebuilt from (see checkBlankPremium);
  // without it no blank premium is counted for a minimum cash value.
  void SetMinimumCashValueTerms(minimumTermsFunc minimum) { minimum_ = std::move(minimum); }
  void SetFundByDepositYear(std::shared_ptr<const FundByDepositYear> fund) { fund_ = std::move(fund); }
  void IgnoreSecondaryGuaranteeFields() { ignoreSG_ = true; }
  // A UL record with death-benefit option C, which the engine does not yet
  // project, passes validation instead of being refused: a report that lists
  // such records itself reads them.
  void InspectUnsupportedULOptionC() { inspectOptionC_ = true; }
  // The rows are new-business cells, not policies in force.
  void SetCells() { cells_ = true; }
  void AddCheck(checkStage stage, recordCheck check);
  // Switches the layout reader's test of repeated ids off (cells all read "cell").
  void NoKey() { r_->SetKey(-1); keyed_ = false; }
  void OnRow(std::function<void(std::span<const std::string>)> f) { r_->OnRow(std::move(f)); }
  // Sees, for each row that converts without a message and before any check
  // of acceptance, a lookup from field name to the row's converted text (""
  // for a field the layout does not map).
  void OnRecord(std::function<void(const layout::Reader::Lookup&)> f) { r_->OnRecord(std::move(f)); }

  layout::ReadStats Stats() const { return r_->Stats(); }
  std::optional<std::vector<layout::IgnoredEntry>> Ignored() const { return r_->Ignored(); }
  std::vector<BlankField> BlankFields() const;
  // One note per table some record found no row in; none without a tally.
  std::vector<std::string> TableMissNotes() const;
  int64_t IgnoredSecondaryGuarantees() const { return ignoredSG_; }
  int64_t OldPaymentTimings() const { return oldTimings_; }
  int64_t FaceChanges() const { return faceChanges_; }
  const KeepTally* KeepCounts() const { return keep_ ? &keep_->tally : nullptr; }
  std::pair<int64_t, int64_t> FundByDepositYearCounts() const { return {fundBlank_, fundScaled_}; }
  // The line of the record Next gave last.
  int64_t Line() const { return r_->Line(); }
  size_t IDBytes() const { return r_->KeyBytes(); }
  // The in-force file's size in bytes, when known: the id set is sized for
  // its rows once, not grown row by row.
  void SetInputBytes(int64_t bytes) { r_->SetInputBytes(bytes); }

 private:
  InforceReader(std::unique_ptr<layout::Reader> r, InforceLayout layout);
  base::Error accept(const layout::Row& row);
  base::Error checks(checkStage stage) const;
  void deriveNeeds();
  void joinAttributes(const assumptions::Attributes& more);
  void deriveFixedStrategy();
  std::string fixedStrategyOf() const;
  base::Error basisMode();
  base::Error basisChecks();

  std::unique_ptr<layout::Reader> r_;
  InforceLayout layout_;
  bool keyed_ = false;
  bool allowDuplicateIDs_ = false;
  std::string uniqueIDsFor_;
  base::Error configErr_;
  ModelPoint mp_;  // the record under construction, handed out once accepted
  record col_;
  std::string product_;
  // What CheckProduct settles of the product, once for every record.
  std::unique_ptr<const productCheck> productCheck_;
  bool repeatIDs_ = false;  // the product's records may repeat an id
  const assumptions::Basis* basis_ = nullptr;
  bool givesMode_ = false;  // the basis gives the premium mode
  std::string fixedStrategy_ = "fixed_account";  // what a blank `strategies` holds
  std::vector<assumptions::SelectUltimateTable> ageTables_;  // reused per record
  std::vector<const assumptions::SelectUltimateTable*> ageTablePtrs_;
  // What the basis and the treaties read of a record; none until a join.
  std::unique_ptr<assumptions::Attributes> attrs_;
  bool checkAttrs_ = false;  // some value of attrs_ checks records
  std::unique_ptr<assumptions::TableMisses> misses_;
  std::vector<f::Num> needs_;
  // What the blank-needs check and the product validation read of the
  // product and its needs, settled with them rather than per row.
  needsContext needsCtx_;
  std::optional<productValidation> validation_;
  // A blank modal_premium is counted by checkBlankPremium: a product is set
  // that does not need it and the basis does not give it.
  bool countBlankPremium_ = false;
  minimumTermsFunc minimum_;
  std::vector<fieldDefault> defaults_;
  std::optional<base::Date> valuation_;
  std::string line_, block_;
  base::Error blockErr_;
  recordCheck project_;
  std::optional<UnitCheck> unit_;
  std::function<bool(const ModelPoint&)> filter_;
  std::vector<std::pair<checkStage, recordCheck>> checks_;
  bool cells_ = false;
  bool ignoreSG_ = false;
  bool inspectOptionC_ = false;
  int64_t ignoredSG_ = 0, oldTimings_ = 0, faceChanges_ = 0;
  blankTally blanks_;
  std::optional<keeper> keep_;
  bool pair_ = false, pairRider_ = false, riderPerItem_ = false;
  std::vector<f::Num> lists_;
  std::vector<derivedField> derived_;
  std::shared_ptr<const std::vector<std::string>> numberAttrs_;
  std::shared_ptr<const FundByDepositYear> fund_;
  int64_t fundBlank_ = 0, fundScaled_ = 0;
};

}  // namespace quorvelin::projection
