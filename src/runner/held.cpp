#include "runner/held.h"

#include "base/format.h"
#include "base/strings.h"
#include "engine/run.h"

namespace quorvelin::runner {

namespace {

constexpr int64_t heldStepBytes = int64_t{1} << 20;
constexpr int64_t heldPairBytes = 32;

std::string addressOf(const void* p) { return base::Sprintf("%d", static_cast<int64_t>(reinterpret_cast<intptr_t>(p))); }

}  // namespace

bool heldBudget::take(int64_t n) {
  std::lock_guard lock(mu_);
  if (n > heldLimitBytes - bytes_) return false;
  bytes_ += n;
  return true;
}

void heldBudget::give(int64_t n) {
  if (n == 0) return;
  std::lock_guard lock(mu_);
  bytes_ -= n;
}

int64_t heldBudget::bytes() const {
  std::lock_guard lock(mu_);
  return bytes_;
}

std::pair<std::string, std::vector<std::shared_ptr<const void>>> readerKey(const preparedLine& pl, bool observed,
                                                                           const Options& o, const shared& sh) {
  std::vector<std::shared_ptr<const void>> pins = {pl.layout, pl.basis, o.unitRules, o.unitResults};
  std::shared_ptr<const reinsurance::Treaties> treaties;
  if (sh.treaties) {
    auto it = sh.treaties->find(pl.line.Name);
    if (it != sh.treaties->end()) treaties = it->second;
  }
  pins.push_back(treaties);
  std::string keep;
  for (const projection::KeepRule& r : pl.line.KeepRecords) {
    keep += base::Sprintf("{field=%q test=%q values=%q left_out=%q number=%v low=%v high=%v blank=%v}", r.Field,
                          r.Test, base::Join(r.Values, "\x1f"), base::Join(r.LeftOut, "\x1f"), r.Number, r.Low,
                          r.High, r.Blank);
  }
  std::string key;
  auto line = [&key](std::string_view name, const std::string& value) {
    key.append(name).append("=").append(value).append("\n");
  };
  line("inforce", pl.line.Inforce);
  line("layout", pl.line.InforceLayout + " " + addressOf(pl.layout.get()));
  line("basis", addressOf(pl.basis.get()));
  line("product", pl.line.Product);
  line("duplicates", pl.line.AllowDuplicateIDs ? "true" : "false");
  line("keep", keep);
  line("valuation", sh.settings && sh.settings->ValuationDate ? sh.settings->ValuationDate->String() : "");
  line("treaties", addressOf(treaties.get()));
  line("block", pl.readerBlock(sh));
  line("ignore_sg", pl.ignoresSG(sh) ? "true" : "false");
  line("reject_rows", o.RejectRows ? "true" : "false");
  line("scope", base::Sprintf("%v %s", static_cast<bool>(o.RecordFilter), o.RecordFilterHash));
  line("units", base::Sprintf("%s %d-%d %s", addressOf(o.unitRules.get()), static_cast<int64_t>(o.unitYearEnd.Month),
                              static_cast<int64_t>(o.unitYearEnd.Day), addressOf(o.unitResults.get())));
  line("seriatim", o.Seriatim ? "true" : "false");
  line("detail", base::Sprintf("%q", base::TrimSpace(o.Detail)));
  line("observed", observed ? "true" : "false");
  return {std::move(key), std::move(pins)};
}

capture::capture(std::string key, std::vector<std::shared_ptr<const void>> pins, bool hasRaw,
                 std::shared_ptr<heldBudget> budget)
    : h_(std::make_shared<heldRecords>()), budget_(std::move(budget)) {
  h_->key = std::move(key);
  h_->pins = std::move(pins);
  h_->hasRaw = hasRaw;
}

void capture::addRaw(const projection::ModelPoint& mp) {
  if (failed_ || !h_->hasRaw) return;
  h_->raw.push_back(mp);
  add(engine::ModelPointBytes(mp));
}

void capture::addGrouped(const projection::ModelPoint& mp) {
  if (failed_) return;
  h_->grouped.push_back(mp);
  add(engine::ModelPointBytes(mp));
}

std::function<base::Error(const std::string&, const std::string&)> capture::onRecord(
    std::function<base::Error(const std::string&, const std::string&)> next) {
  return [this, next = std::move(next)](const std::string& record, const std::string& point) -> base::Error {
    if (!failed_) {
      h_->pairs.emplace_back(record, point);
      add(heldPairBytes);
    }
    if (next) return next(record, point);
    return {};
  };
}

void capture::add(int64_t n) {
  if (failed_) return;
  pending_ += n;
  if (pending_ >= heldStepBytes) flushBudget();
}

void capture::flushBudget() {
  if (failed_ || pending_ == 0) return;
  if (budget_ && budget_->take(pending_)) {
    taken_ += pending_;
    pending_ = 0;
    return;
  }
  fail();
}

void capture::fail() {
  failed_ = true;
  if (budget_) budget_->give(taken_);
  taken_ = pending_ = 0;
  std::vector<projection::ModelPoint>().swap(h_->raw);
  std::vector<projection::ModelPoint>().swap(h_->grouped);
  std::vector<std::pair<std::string, std::string>>().swap(h_->pairs);
}

void capture::abort() {
  if (!failed_ && !done_) fail();
}

void capture::finish(preparedLine& pl, const projection::InforceReader& reader) {
  flushBudget();
  done_ = true;
  if (failed_) {
    pl.heldTooLarge = true;
    return;
  }
  h_->stats = reader.Stats();
  if (!pl.line.KeepRecords.empty() && reader.KeepCounts() != nullptr) h_->keep = *reader.KeepCounts();
  h_->ignoredSG = reader.IgnoredSecondaryGuarantees();
  h_->oldTimings = reader.OldPaymentTimings();
  h_->ignored = reader.Ignored().value_or(std::vector<layout::IgnoredEntry>{});
  h_->blanks = reader.BlankFields();
  h_->tableMisses = reader.TableMissNotes();
  h_->faceChanges = reader.FaceChanges();
  h_->fundCounts = reader.FundByDepositYearCounts();
  h_->bytes = taken_;
  if (pl.held && budget_) budget_->give(pl.held->bytes);
  pl.held = h_;
}

base::Result<projection::ModelPoint> heldSource::Next() {
  if (i_ >= mps_.size()) return base::ErrEOF();
  return mps_[i_++];
}

base::Result<projection::ModelPoint> recordingSource::Next() {
  base::Result<projection::ModelPoint> mp = src_.Next();
  if (mp && see_) see_(*mp);
  return mp;
}

void releaseHeld(preparedLine& pl, const shared& sh) {
  if (!pl.held) return;
  if (sh.held) sh.held->give(pl.held->bytes);
  pl.held.reset();
}

std::string heldNote(const std::string& line) {
  return base::Sprintf(
      "note        %s: its in-force records are more than the run's memory limit (%d MB) leaves to hold, so the file "
      "is read again each time the line is projected",
      line, heldLimitBytes >> 20);
}

}  // namespace quorvelin::runner
