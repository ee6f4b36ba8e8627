#include "inforce/inforce_reader.h"

#include <algorithm>

#include "assumptions/basis/attributes.h"
#include "assumptions/basis/basis.h"
#include "assumptions/blocks/premium.h"
#include "base/format.h"
#include "base/strings.h"
#include "inforce/inforce_build.h"
#include "inforce/pairing.h"
#include "inforce/record_checks.h"
#include "layout/field_errors.h"
#include "modelpoint/annuity.h"
#include "modelpoint/post_level_term_checks.h"
#include "modelpoint/premium_schedule.h"
#include "modelpoint/products.h"
#include "yamlx/checks.h"

namespace quorvelin::projection {
namespace {

bool strategyField(f::Num n) {
  return n == f::strategies || n == f::strategy_values || n == f::strategy_current_rates ||
         n == f::strategy_term_returns_to_date || n == f::strategy_premium_allocation;
}

// Nothing but "|" and blanks: what empty item columns leave.
bool onlyBars(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == '|' || c == ' ' || c == '\t'; });
}

}  // namespace

InforceReader::InforceReader(std::unique_ptr<layout::Reader> r, InforceLayout layout)
    : r_(std::move(r)), layout_(std::move(layout)) {}

InforceReader::~InforceReader() = default;

base::Result<std::unique_ptr<InforceReader>> InforceReader::New(yamlx::ByteSource data, const InforceLayout& layout) {
  const layout::Layout& l = layout.Layout();
  if (&l.Catalogue() != inforceCatalogue().get()) {
    return base::Errorf("layout %q (%s) is not an in-force layout", l.Name, l.SourceFile);
  }
  QV_ASSIGN_OR_RETURN(std::unique_ptr<layout::Reader> r,
                      layout::NewReaderWithOptions(std::move(data), layout.Shared(), false, false));
  std::unique_ptr<InforceReader> ir(new InforceReader(std::move(r), layout));
  if (l.Maps("id")) {
    ir->r_->SetKey(f::id);
    ir->keyed_ = true;
  } else {
    ir->r_->NameRows(f::id, "R");
  }
  for (const layout::FieldMapping& m : l.Mappings()) {
    if (!m.Multi()) continue;
    const f::Num n = static_cast<f::Num>(fieldNumber(m.Field));
    ir->lists_.push_back(n);
    if (strategyField(n)) ir->pair_ = true;
    if (n == f::riders || n == f::rider_amounts) ir->pairRider_ = true;
    if (n == f::riders && m.List) ir->riderPerItem_ = true;
  }
  QV_ASSIGN_OR_RETURN(ir->derived_, newDerived(layout));
  const auto numberAttrs = l.numberAttrs();
  ir->numberAttrs_ = std::make_shared<const std::vector<std::string>>(numberAttrs.begin(), numberAttrs.end());
  InforceReader* self = ir.get();
  ir->r_->Accept = [self](const layout::Row& row) { return self->accept(row); };
  return ir;
}

base::Error InforceReader::SetProduct(std::string_view code) {
  if (!IsProductType(code)) {
    return yamlx::ChoiceError("product", code, std::span<const std::string_view>(ProductTypes));
  }
  product_ = std::string(code);
  productCheck_ = std::make_unique<const productCheck>(code);
  validation_.emplace(code);
  repeatIDs_ = productCheck_->Features().repeatPolicyIDs;
  deriveNeeds();
  deriveFixedStrategy();
  defaults_ = productDefaults(code);
  return {};
}

void InforceReader::SetBasis(const assumptions::Basis* basis) {
  basis_ = basis;
  givesMode_ = basis != nullptr && assumptions::GivesMode(basis->Premium.get());
  if (basis != nullptr) joinAttributes(assumptions::AttributeUsesOf(*basis));
  misses_ = attrs_ ? attrs_->TableMisses() : nullptr;
  if (!product_.empty()) deriveNeeds();
  deriveFixedStrategy();
}

void InforceReader::SetTreaties(const assumptions::Attributes& treaties) { joinAttributes(treaties); }

void InforceReader::joinAttributes(const assumptions::Attributes& more) {
  attrs_ = std::make_unique<assumptions::Attributes>(attrs_ ? attrs_->Join(more) : more);
  checkAttrs_ = !attrs_->checks.empty();
}

std::vector<std::string> InforceReader::TableMissNotes() const {
  return misses_ ? misses_->Notes() : std::vector<std::string>{};
}

// A blank `strategies` puts the whole account value in the basis's fixed
// strategy: the block's first of method "fixed", else its blank fixed account.
void InforceReader::deriveFixedStrategy() {
  fixedStrategy_ = fixedStrategyOf();
  needsCtx_.fixedStrategy = fixedStrategy_;
}

std::string InforceReader::fixedStrategyOf() const {
  if (basis_ == nullptr || !basis_->FixedIndexedAnnuity || !ProductTakesStrategies(product_)) return "fixed_account";
  for (const assumptions::FIAStrategy& s : basis_->FixedIndexedAnnuity->Strategies) {
    if (s.Method == "fixed") return s.Name;
  }
  return basis_->FixedIndexedAnnuity->blankFixedName();
}

// The product's needs less the fields the basis gives.
void InforceReader::deriveNeeds() {
  needs_.clear();
  for (const std::string& n : productNeeds(product_, basis_)) needs_.push_back(static_cast<f::Num>(fieldNumber(n)));
  const std::vector<std::string> needed = NeededFields(product_);
  countBlankPremium_ = std::find(needed.begin(), needed.end(), "modal_premium") == needed.end() &&
                       !basisGives(basis_, "modal_premium");
  needsCtx_.product = product_;
  needsCtx_.needsError = needsError;
  settleNeeds(needsCtx_, needs_);
}

base::Error InforceReader::SetAllowDuplicateIDs(bool allow) {
  if (allow && !productOf(product_).repeatPolicyIDs) {
    return base::Errorf("allow_duplicate_ids is only supported on payout annuities");
  }
  allowDuplicateIDs_ = allow;
  if (allow && !uniqueIDsFor_.empty()) {
    configErr_ = base::Errorf("allow_duplicate_ids is not supported with %s; give each benefit stream a unique ID",
                              uniqueIDsFor_);
  }
  return configErr_;
}

void InforceReader::RequireUniqueIDs(std::string consumer) {
  uniqueIDsFor_ = std::move(consumer);
  if (allowDuplicateIDs_) {
    configErr_ = base::Errorf("allow_duplicate_ids is not supported with %s; give each benefit stream a unique ID",
                              uniqueIDsFor_);
  }
}

void InforceReader::SetBlock(std::string line, std::string block) {
  line_ = std::move(line);
  block_ = std::move(block);
}

base::Error InforceReader::SetKeep(std::string_view line, std::vector<KeepRule> rules) {
  if (rules.empty()) {
    keep_.reset();
    r_->Keep = nullptr;
    return {};
  }
  QV_ASSIGN_OR_RETURN(keeper k, newKeeper(line, std::move(rules), layout_));
  keep_ = std::move(k);
  r_->Keep = [this](const layout::Row& row) { return keep_->keep(row); };
  return {};
}

void InforceReader::SetFilter(std::function<bool(const ModelPoint&)> filter) {
  filter_ = std::move(filter);
  if (filter_) RequireUniqueIDs("scope filters");
}

void InforceReader::SetUnitCheck(std::optional<UnitCheck> check) {
  unit_ = std::move(check);
  if (unit_) RequireUniqueIDs(unit_->Consumer);
}

void InforceReader::AddCheck(checkStage stage, recordCheck check) { checks_.emplace_back(stage, std::move(check)); }

// The premium mode the basis gives the record, in place of the "annual" it
// was built with.
base::Error InforceReader::basisMode() {
  base::Result<assumptions::Resolved<std::string>> mode = basis_->Premium->Mode.ForFrom(mp_.Policy(), 0);
  base::Result<PremiumMode> parsed =
      mode ? ParsePremiumMode(**mode) : base::Result<PremiumMode>(std::unexpected(mode.error()));
  if (!parsed) {
    return base::MakeError<layout::FieldError>(std::vector<std::string>{"premium_mode"},
                                               base::Errorf("%s: premium.mode: %w", mp_.ID, parsed.error()));
  }
  mp_.PremiumMode = std::move(*parsed);
  return {};
}

// The record against the line's basis, the added basis checks between the
// reader's own; the first failure stops them.
base::Error InforceReader::basisChecks() {
  QV_TRY(checks(checkStage::Basis));
  if (basis_ != nullptr && mp_.Annuity.RatedYears > 0) {
    // A mortality that does not resolve for the record is the projection's to report.
    base::Outcome<assumptions::ExperienceMortality> m = basis_->MortalityFor(mp_.Policy());
    if (m.ok()) QV_TRY(checkRatedMortality(mp_, *m));
  }
  QV_TRY(checks(checkStage::BasisAfterRated));
  if (basis_ != nullptr) {
    if (basis_->PolicyLoans) QV_TRY(checkLoanRate(mp_, basis_->PolicyLoans->NoChargedRate));
    ageTables_.clear();
    ageTables_ = basis_->IssueAgeTablesFor(mp_.Policy(), std::move(ageTables_));
    ageTablePtrs_.clear();
    for (const assumptions::SelectUltimateTable& t : ageTables_) ageTablePtrs_.push_back(&t);
    QV_TRY(checkTablesHaveAge(mp_.ID, mp_.IssueAge, ageTablePtrs_));
    QV_TRY(checkPremiumRates(mp_, *basis_));
    QV_TRY(checkJumpAge(mp_, *basis_));
    QV_TRY(mp_.checkSecondaryLife(*basis_));
  }
  QV_TRY(checks(checkStage::BasisAfterRates));
  return checks(checkStage::BasisLast);
}

base::Error InforceReader::checks(checkStage stage) const {
  for (const auto& [s, check] : checks_) {
    if (s != stage) continue;
    QV_TRY(check(mp_));
  }
  return {};
}

std::vector<BlankField> InforceReader::BlankFields() const {
  return projection::BlankFields(blanks_, needs_, product_);
}

base::Result<ModelPoint> InforceReader::Next() {
  if (configErr_) return std::unexpected(configErr_);
  r_->Reject = Reject;
  r_->Observe = Observe;
  base::Error err = r_->Next();
  if (err) return std::unexpected(err);
  if (blockErr_) return std::unexpected(blockErr_);
  // The record is built in place and handed out by a move: the next row builds mp_ afresh.
  return std::move(mp_);
}

base::Error InforceReader::accept(const layout::Row& row) {
  // 1-3: the row's texts, list cells paired and emptied of bare separators.
  for (size_t i = 0; i < col_.size(); ++i) {
    if (i < row.Fields.size() && !row.Fields[i].empty()) {
      col_[i].assign(row.Fields[i]);
    } else {
      col_[i].clear();
    }
  }
  if (pair_) QV_TRY(pairStrategies(col_));
  if (pairRider_) QV_TRY(pairRiders(col_, riderPerItem_));
  for (f::Num n : lists_) {
    if (onlyBars(col_[n])) col_[n].clear();
  }
  // 4: derived fields from the row as read, then blanks filled before the build.
  std::shared_ptr<const assumptions::AttrMap> attrs;
  if (std::optional<std::map<std::string, std::string>> given = row.Attributes()) {
    attrs = std::make_shared<const assumptions::AttrMap>(given->begin(), given->end());
  }
  QV_TRY(derive(col_, derived_, attrs, numberAttrs_));
  const rowBlanks blanks = fillBlanks(col_, needs_, defaults_);
  // Secondary-guarantee state the line does not use is cleared before the
  // build, so that a malformed cell of it cannot refuse the record.
  bool sgCleared = false;
  if (ignoreSG_) {
    for (const std::string& name : SecondaryGuaranteeFields()) {
      std::string& cell = col_[fieldNumber(name)];
      if (base::TrimSpace(cell).empty()) continue;
      cell.clear();
      sgCleared = true;
    }
  }
  // 5: a mode the basis gives replaces the record's after the build.
  if (givesMode_) col_[f::premium_mode].assign("annual");
  // 6-8: the record, its attributes, the scope filter.
  QV_TRY(buildModelPoint(col_, mp_, &row));
  mp_.Attrs = std::move(attrs);
  mp_.NumberAttrs = numberAttrs_;
  if (filter_ && !filter_(mp_)) return layout::Filtered();
  // 9-13: counts and what the row goes on with.
  countIdentityBlanks(blanks, cells_, blanks_);
  if (!block_.empty() && !mp_.Block.empty() && mp_.Block != block_ && !blockErr_) {
    blockErr_ = base::Errorf(
        "record %s says block %s but line %s is in block %s: a line is in one block; split the file into two lines",
        mp_.ID, mp_.Block, line_, block_);
  }
  if (givesMode_) QV_TRY(basisMode());
  if (OldPaymentTiming(col_[f::payment_timing]).second) ++oldTimings_;
  if (cells_ && !mp_.FIA.Strategies.empty() && mp_.FIA.Values.empty()) {
    mp_.FIA.Values.assign(mp_.FIA.Strategies.size(), 0);
  }
  if (sgCleared) ++ignoredSG_;
  // 14: the product's rules, the blank needs, the contract.
  if (!product_.empty()) {
    // The added product checks come first: a cells file refuses the state
    // fields a cell must leave blank in its own words.
    QV_TRY(checks(checkStage::Product));
    QV_TRY(productCheck_->Check(mp_));
    blankCoverEnd(mp_, product_, blanks_);
    needsContext& ctx = needsCtx_;
    ctx.cells = cells_;
    ctx.valuation = valuation_;
    ctx.basisMaturityAge.reset();
    if (basis_ != nullptr) {
      // A maturity age that does not resolve for the record counts as none.
      auto age = basis_->MaturityAge.ForFrom(mp_.Policy(), 0);
      if (age && **age > 0 && **age <= 1000) ctx.basisMaturityAge = static_cast<int64_t>(**age);
    }
    QV_TRY(checkNeeds(mp_, blanks, needs_, ctx, blanks_));
    if (base::Error bad = mp_.validateProduct(*validation_)) {
      if (!inspectOptionC_ || base::As<unsupportedULOptionC>(bad) == nullptr) return bad;
    }
    QV_TRY(checks(checkStage::Validation));
    QV_TRY(checkPremiumsPaid(mp_, cells_, valuation_));
  }
  // 15: the basis.
  QV_TRY(basisChecks());
  // 16: a blank premium counted where something is rebuilt from premiums read as 0.
  if (blanks.premium && countBlankPremium_) {
    checkBlankPremium(mp_, cells_, valuation_, basis_, minimum_, blanks_);
  }
  // 17-18: the table misses tallied, then what the basis and the treaties
  // read of the record checked (only when some value reads an attribute).
  if (misses_ || checkAttrs_) {
    const assumptions::Policy p = mp_.Policy();
    if (misses_) misses_->Add(mp_.ID, p);
    if (checkAttrs_) {
      auto [names, bad] = attrs_->CheckNamed(p);
      if (bad) return base::MakeError<layout::FieldError>(std::move(names), base::Errorf("%s: %w", mp_.ID, bad));
    }
  }
  // 20-23: counted, then unique, reporting unit and trial projection. The id
  // is remembered only once every check passed: a refused row never blocks
  // a later row with its id.
  if (mp_.Traditional.FaceChangeYear > 0) ++faceChanges_;
  const bool unique = keyed_ && !allowDuplicateIDs_;
  if (unique && !unit_ && !project_) {
    QV_TRY(r_->Unique());  // no check follows: tested and remembered at once
  } else {
    if (unique) QV_TRY(r_->CheckUnique());
    if (unit_) QV_TRY(unit_->Check(mp_));
    if (project_) QV_TRY(project_(mp_));
    if (unique) r_->Remember();
  }
  // 24-26.
  if (repeatIDs_) mp_.SourceRow = r_->DataRow();
  if (fund_) {
    mp_.AccountValue.FundByDepositYear = fund_->Of(mp_.ID);
    if (!mp_.AccountValue.FundByDepositYear) {
      ++fundBlank_;
    } else if (mp_.AccountValue.FundByDepositYear->Scaled) {
      ++fundScaled_;
    }
  }
  return {};
}

}  // namespace quorvelin::projection
