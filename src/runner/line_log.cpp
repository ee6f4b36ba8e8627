#include "runner/line_log.h"

#include <cmath>
#include <memory>
#include <thread>
#include <utility>

#include "base/format.h"
#include "base/strings.h"
#include "inforce/inforce_build.h"
#include "modelpoint/products.h"
#include "runner/attribute_checks.h"
#include "runner/families.h"
#include "runner/horizon.h"
#include "runner/scope.h"
#include "settings/keep.h"
#include "yamlx/csv.h"
#include "yamlx/open.h"

namespace quorvelin::runner {

using engine::Aggregate;
using engine::RunResult;
using engine::TotalKey;
using projection::FlowPVs;

std::string thousands(int64_t n) {
  if (n < 0) {
    // The magnitude of the smallest value does not fit: print its digits as unsigned.
    const uint64_t mag = static_cast<uint64_t>(-(n + 1)) + 1;
    std::string digits = std::to_string(mag);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
      if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
      out += digits[i];
    }
    return "-" + out;
  }
  std::string digits = std::to_string(n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

headerFirst::headerFirst(std::ostream* w, std::function<void(std::ostream&)> header)
    : w_(w), header_(std::move(header)), out_(this) {}

void headerFirst::finish() {
  if (!header_) return;
  auto h = std::move(header_);
  header_ = nullptr;
  if (w_ != nullptr) h(*w_);
}

int headerFirst::overflow(int c) {
  if (c == traits_type::eof()) return traits_type::not_eof(c);
  const char ch = traits_type::to_char_type(c);
  return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
}

std::streamsize headerFirst::xsputn(const char* s, std::streamsize n) {
  finish();
  if (w_ == nullptr) return n;
  w_->write(s, n);
  return w_->good() ? n : 0;
}

namespace {

class discardBuf final : public std::streambuf {
 protected:
  int overflow(int c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

}  // namespace

std::ostream& discardLog() {
  static discardBuf buf;
  static std::ostream out(&buf);
  return out;
}

std::string rowsUsed(preparedLine& pl) {
  if (pl.keepTally.Read == 0 && pl.keepTally.LeftOut.empty()) {
    base::Result<platform::File> f = yamlx::Open(pl.line.Inforce);
    if (!f) return "?";
    auto file = std::make_shared<platform::File>(std::move(*f));
    yamlx::ByteSource raw = [file](std::span<char> buf) { return file->Read(buf); };
    base::Result<projection::keepPreview> p = projection::KeepPreview(
        bufferedSource(std::move(raw), InforceBufferBytes), *pl.layout, pl.line.Name, pl.line.KeepRecords, 0);
    (void)file->Close();
    if (!p) return "?";
    pl.keepTally = p->tally;
  }
  int64_t used = pl.keepTally.Read;
  for (int64_t n : pl.keepTally.LeftOut) used -= n;
  return thousands(used) + " of " + thousands(pl.keepTally.Read);
}

void printHeader(preparedLine& pl, std::ostream& log, const shared& sh) {
  const projection::Line& line = pl.line;
  log << base::Sprintf("\n== line %s\n", line.Name);
  if (!line.Tags.empty()) log << base::Sprintf("tags        %s\n", base::Join(line.Tags, ", "));
  const layout::Layout& lay = pl.layout->Layout();
  log << base::Sprintf("in-force    %s  (sha256 %.12s; layout %q, %s, sha256 %.12s)\n", line.Inforce, pl.inforceHash(),
                       lay.Name, lay.SourceFile, lay.SourceSHA256);
  if (!line.KeepRecords.empty()) {
    log << base::Sprintf("rows used   %s (%s: %s)\n", rowsUsed(pl),
                         plural(static_cast<int64_t>(line.KeepRecords.size()), "rule"),
                         projection::KeepRulesText(line.KeepRecords));
  }
  const assumptions::Basis& b = *pl.basis;
  const std::string files = b.SourceFiles.empty() ? b.SourceFile : base::Join(b.SourceFiles, " extends ");
  log << base::Sprintf("basis       %s  (%s, sha256 %.12s)\n", b.Name, files, b.SourceSHA256);
  if (pl.resBasis) {
    log << base::Sprintf("reserves    %s  (%s, sha256 %.12s)\n", pl.resBasis->Name, pl.resBasis->SourceFile,
                         pl.resBasis->SourceSHA256);
    if (pl.resBasis->Anchor && projection::SalesOnly(line)) {
      log << "            not anchored: nothing of a new business line is in force at the valuation date\n";
    }
  } else {
    log << "reserves    none\n";
  }
  if (pl.ledger) {
    log << base::Sprintf("ledger      %s  (%s)\n", pl.ledger->Path,
                         pl.resBasis && pl.resBasis->Anchor ? "reserves anchored to it, and reconciled" : "reconciled");
  }
  const TreatySetPtr treaties = sh.treaties && sh.treaties->contains(line.Name) ? sh.treaties->at(line.Name) : nullptr;
  printAttributeReads(log, b, treaties.get(), *pl.layout);
  printHeaderWarnings(pl, log);
}

void printHeaderWarnings(const preparedLine& pl, std::ostream& log) {
  for (const std::string& w : pl.unmapped) log << "warning     " << w << "\n";
  const assumptions::Basis& b = *pl.basis;
  for (const std::string& w : b.Warnings) log << base::Sprintf("warning     %s: %s\n", b.SourceFile, w);
  if (!b.ScenariosFromProjection) {
    auto [levels, _] = b.IndexScenarios();
    if (levels) {
      std::string w = indexLengthWarning(levels.get(), pl.engine->Months());
      if (!w.empty()) log << base::Sprintf("warning     %s: %s\n", b.SourceFile, w);
    }
  }
  if (noMortality(b)) {
    log << base::Sprintf("warning     %s: mortality table is %s (no deaths projected)\n", pl.line.Name,
                         "no_mortality.csv");
  }
  for (const std::string& w : pl.engine->Warnings()) log << base::Sprintf("warning     %s: %s\n", b.SourceFile, w);
}

namespace {

const Aggregate* resultTotal(const RunResult& res) {
  auto it = res.Groups.find(TotalKey);
  return it == res.Groups.end() ? nullptr : &it->second;
}

// The first four values of a cell-tally text, then the cells list.
std::string tallyText(std::string_view format, const projection::Line& line, const engine::CellTally& t,
                      const std::string& sixth = "") {
  std::string cells = base::Join(t.FirstCells, ", ");
  if (static_cast<int64_t>(t.FirstCells.size()) < t.Cells) cells += ", …";
  const char* s = t.Cells == 1 ? "" : "s";
  if (sixth.empty()) return base::Sprintf(format, line.Name, t.Policies, t.Cells, s, cells);
  return base::Sprintf(format, line.Name, t.Policies, t.Cells, s, cells, sixth);
}

}  // namespace

std::string earlyNCVWarning(const projection::Line& line, const Aggregate* total) {
  if (total == nullptr || !total->EarlyNCV) return "";
  const std::string block =
      projection::TakesKey(line.Product, "indexed_universal_life") ? "indexed_universal_life" : "universal_life";
  return tallyText(
      "warning     %s: %.2f policies in %d cell%s (%s) lapsed through the net cash value trigger in their first 12 "
      "policy months with an account value above 0; %s.net_cash_value_trigger_from_policy_year sets the first policy "
      "year the net cash value is tested (before it, only an exhausted account value puts a policy in default)",
      line, *total->EarlyNCV, block);
}

std::string minimumUnguaranteedNote(const projection::Line& line, const Aggregate* total) {
  if (total == nullptr || !total->MinimumUnguaranteed) return "";
  return tallyText(
      "note        %s: %.2f policies in %d cell%s (%s) pay the minimum premium (premium_pattern: minimum) and were left "
      "with no premium-based secondary guarantee alive (every one ended or lost); they pay no premium from then",
      line, *total->MinimumUnguaranteed);
}

std::string rateClampedWarning(const projection::Line& line, const Aggregate* total) {
  if (total == nullptr || !total->RateClamped) return "";
  const engine::CellTally& t = *total->RateClamped;
  std::string cells = base::Join(t.FirstCells, ", ");
  if (static_cast<int64_t>(t.FirstCells.size()) < t.Cells) cells += ", …";
  return base::Sprintf(
      "warning     %s: %.2f policies in %d cell%s (%s) have a stub, issue or in-force credited rate outside the "
      "crediting floor and ceiling; it is credited at the floor or ceiling (a ceiling left out is %g)",
      line.Name, t.Policies, t.Cells, t.Cells == 1 ? "" : "s", cells, 1.0);
}

std::string etiEndowmentWarning(const projection::Line& line, const Aggregate* total) {
  if (total == nullptr || !total->ETIEndowmentAboveFace) return "";
  return tallyText(
      "warning     %s: %.2f policies in %d cell%s (%s) elected extended term and bought a pure endowment above the "
      "face: the cash value above the net single premium of term to the end buys it, with no cap",
      line, *total->ETIEndowmentAboveFace);
}

std::string etiCapWarning(const projection::Line& line, const Aggregate* total) {
  if (total == nullptr || !total->ETIEndowmentCapped) return "";
  const engine::CellTally& t = *total->ETIEndowmentCapped;
  std::string cells = base::Join(t.FirstCells, ", ");
  if (static_cast<int64_t>(t.FirstCells.size()) < t.Cells) cells += ", …";
  return base::Sprintf(
      "warning     %s: %.2f policies in %d cell%s (%s) elected extended term with a pure endowment capped at the face "
      "(cap_pure_endowment_at_face): %.2f of cash value is left unused at the elections, and is not paid",
      line.Name, t.Policies, t.Cells, t.Cells == 1 ? "" : "s", cells, total->ETIEndowmentUnused);
}

std::string cappedWarning(const projection::Line& line, const Aggregate* total) {
  if (total == nullptr || !total->Capped) return "";
  std::vector<std::string> parts;
  for (int i = 0; i < engine::capCharges; ++i) {
    const engine::CapCharge& c = total->Capped->Charges[i];
    if (c.Cells == 0) continue;
    parts.push_back(base::Sprintf("%s (%.2f policies in %d cell%s; first at issue age %d in policy year %d)",
                                  engine::capChargeNames[i], c.Policies, c.Cells, c.Cells == 1 ? "" : "s",
                                  c.FirstIssueAge, c.FirstYear));
  }
  if (parts.empty()) return "";
  return base::Sprintf("warning     %s: current charges above their guaranteed maximum, charged at the maximum: %s",
                       line.Name, base::Join(parts, "; "));
}

void printResultWarnings(preparedLine& pl, std::ostream& log, const RunResult& res) {
  const projection::Line& line = pl.line;
  const Aggregate* total = resultTotal(res);
  auto put = [&log](const std::string& s) {
    if (!s.empty()) log << s << "\n";
  };
  if (!pl.totalLabelWarned) {
    std::string w = projection::PlanCodeTotalWarning(line.Name, res.Groups, pl.ledger != nullptr);
    if (!w.empty()) {
      put(w);
      pl.totalLabelWarned = true;
    }
  }
  put(earlyNCVWarning(line, total));
  put(minimumUnguaranteedNote(line, total));
  put(cappedWarning(line, total));
  put(rateClampedWarning(line, total));
  put(etiEndowmentWarning(line, total));
  put(etiCapWarning(line, total));
  put(section6Warning(total, line.Name));
  for (const std::string& n :
       horizonNotes(line, total, pl.engine->PeriodStarts(), pl.basis->LapseAtHorizon, pl.engine->Scenario())) {
    put(n);
  }
}

std::string groupsWarning(int64_t groups, int64_t limit, const Options& o) {
  int64_t workers = o.Workers;
  if (workers <= 0) workers = std::max<int64_t>(1, std::thread::hardware_concurrency());
  const int64_t batch = o.Batch > 0 ? o.Batch : 1000;
  const int64_t inFlight = std::min(groups, 2 * workers * batch);
  if (limit / 2 >= groups + inFlight) return "";
  return base::Sprintf(
      "%d groups (plan_code has %d values): with the batches in flight, over half the %d group aggregates the run's "
      "memory allows: is the policy number mapped to plan_code?",
      groups, groups, limit);
}

std::vector<summaryPVColumn> summaryPVColumns(const std::vector<const FlowPVs*>& pvs) {
  std::vector<summaryPVColumn> cols = {
      {"PV prem", [](const FlowPVs& p) { return p.Premiums; }},
      {"PV death", [](const FlowPVs& p) { return p.DeathBenefits; }},
      {"PV surrender", [](const FlowPVs& p) { return p.Surrenders; }},
      {"PV annuity", [](const FlowPVs& p) { return p.AnnuityPayments; }},
      {"PV annuitize", [](const FlowPVs& p) { return p.Annuitizations; }},
      {"PV expense", [](const FlowPVs& p) { return p.Expenses; }},
      {"PV commission", [](const FlowPVs& p) { return p.Commissions; }},
      {"PV chargeback", [](const FlowPVs& p) { return -p.CommissionChargebacks; }},
  };
  const std::vector<summaryPVColumn> optional = {
      {"PV dividends", [](const FlowPVs& p) { return p.CashDividends; }},
      {"PV rider", [](const FlowPVs& p) { return p.RiderClaims; }},
      {"PV new loans", [](const FlowPVs& p) { return p.NewLoans; }},
      {"PV netting", [](const FlowPVs& p) { return -p.LoanNetting; }},
  };
  for (const summaryPVColumn& c : optional) {
    for (const FlowPVs* p : pvs) {
      if (c.pv(*p) != 0) {  // NaN is not 0 either
        cols.push_back(c);
        break;
      }
    }
  }
  return cols;
}

void printSummaryHead(std::ostream& log, const std::vector<summaryPVColumn>& cols) {
  for (const summaryPVColumn& c : cols) log << base::Sprintf(" %14s", c.head);
  log << base::Sprintf(" %14s %14s %14s\n", "outgo-prem", "reserve", "cash value");
}

void printSummaryRow(std::ostream& log, const std::vector<summaryPVColumn>& cols, const FlowPVs& pv, double reserve,
                     double cashValue) {
  for (const summaryPVColumn& c : cols) log << base::Sprintf(" %14.2f", c.pv(pv) + 0.0);
  log << base::Sprintf(" %14.2f %14.2f %14.2f\n", pv.OutgoLessPremiums() + 0.0, reserve + 0.0, cashValue + 0.0);
}

bool anyReserves(const shared& sh) {
  if (sh.resBasis) {
    for (const auto& [_, b] : *sh.resBasis) {
      if (b) return true;
    }
  }
  if (sh.nfBasis) {
    for (const auto& [_, b] : *sh.nfBasis) {
      if (b) return true;
    }
  }
  return false;
}

void printGroups(std::ostream& log, const RunResult& res, const shared& sh) {
  const std::vector<std::string> keys = res.GroupKeys();
  std::vector<const FlowPVs*> pvs;
  pvs.reserve(keys.size());
  for (const std::string& k : keys) pvs.push_back(&res.Groups.at(k).PV);
  const std::vector<summaryPVColumn> cols = summaryPVColumns(pvs);
  log << base::Sprintf("%-12s %9s %9s", "group", "records", "policies");
  printSummaryHead(log, cols);
  for (const std::string& k : keys) {
    const Aggregate& g = res.Groups.at(k);
    log << base::Sprintf("%-12s %9d %9.0f", std::string(engine::groupLabel(k)), g.Records, g.Policies + 0.0);
    printSummaryRow(log, cols, g.PV, g.OpeningReserve, g.OpeningCashValue);
  }
  if (anyReserves(sh) && sh.settings && sh.settings->ValuationDate) {
    log << base::Sprintf("(reserves and cash values are at the valuation date, %s)\n",
                         sh.settings->ValuationDate->String());
  }
}

void warnHighMinimum(std::ostream& log, const RunResult& res) {
  const Aggregate* total = resultTotal(res);
  if (total == nullptr || total->HighMinimum.Records < 1) return;
  const engine::HighMinimum& h = total->HighMinimum;
  log << base::Sprintf(
      "warning     %d records (%.0f policies) have a minimum cash value at the valuation date above %v × their "
      "account value: %.2f in total on an account value of %.2f; check minimum_cash_value\n",
      h.Records, h.Policies, 1.5, h.MinimumCashValue, h.AccountValue);
}

}  // namespace quorvelin::runner
