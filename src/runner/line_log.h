// The run log of one line of business: the header that says what the line
// reads, the warnings drawn from its result, and the table of its groups
// with their present values. The page follows a run by this text, so its
// wording is fixed here.
//
//   headerFirst hf(log, [&](std::ostream& w) { printHeader(pl, w, sh); });
//   project(..., hf.stream());      // the header appears before the first line
//   hf.finish();                    // or now, when the projection wrote nothing
//   printGroups(log, result, sh);
//
// Keywords fill 12 columns ("warning     "); the total prints as "ALL".
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "engine/aggregate.h"
#include "runner/line_prep.h"
#include "runner/runfile.h"
#include "runner/shared.h"

namespace quorvelin::runner {

// 1000 gives "1,000"; a negative number is "-" and its magnitude's text.
std::string thousands(int64_t n);

// A log that holds a header back until the first byte is written through
// it. Without a wrapped log (null) everything is discarded.
class headerFirst final : public std::streambuf {
 public:
  headerFirst(std::ostream* w, std::function<void(std::ostream&)> header);
  headerFirst(const headerFirst&) = delete;
  headerFirst& operator=(const headerFirst&) = delete;

  std::ostream& stream() { return out_; }
  bool pending() const { return static_cast<bool>(header_); }
  // Writes a header still pending, and clears it.
  void finish();

 protected:
  int overflow(int c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;

 private:
  std::ostream* w_;
  std::function<void(std::ostream&)> header_;
  std::ostream out_;
};

// An output stream that drops what it is given: the log of a run without one.
std::ostream& discardLog();

// The header of a line's section, then its header warnings.
void printHeader(preparedLine& pl, std::ostream& log, const shared& sh);
void printHeaderWarnings(const preparedLine& pl, std::ostream& log);
// "used of read" rows under the line's keep_records rules ("1,200 of 1,500"),
// or "?" when the file cannot be read through its layout.
std::string rowsUsed(preparedLine& pl);

// The warnings and notes of a line's result, each a line of the log.
void printResultWarnings(preparedLine& pl, std::ostream& log, const engine::RunResult& res);

// The warning that a line's groups come close to the engine's limit, or "".
std::string groupsWarning(int64_t groups, int64_t limit, const Options& o);

// The texts of the tallies the total may carry; "" when it carries none.
std::string earlyNCVWarning(const projection::Line& line, const engine::Aggregate* total);
std::string minimumUnguaranteedNote(const projection::Line& line, const engine::Aggregate* total);
std::string cappedWarning(const projection::Line& line, const engine::Aggregate* total);
std::string rateClampedWarning(const projection::Line& line, const engine::Aggregate* total);
std::string etiEndowmentWarning(const projection::Line& line, const engine::Aggregate* total);
std::string etiCapWarning(const projection::Line& line, const engine::Aggregate* total);

// One present-value column of the group table.
struct summaryPVColumn {
  std::string head;
  std::function<double(const projection::FlowPVs&)> pv;
};
// The eight columns every table has, then those some group needs.
std::vector<summaryPVColumn> summaryPVColumns(const std::vector<const projection::FlowPVs*>& pvs);
void printSummaryHead(std::ostream& log, const std::vector<summaryPVColumn>& cols);
void printSummaryRow(std::ostream& log, const std::vector<summaryPVColumn>& cols, const projection::FlowPVs& pv,
                     double reserve, double cashValue);

// Whether some line of the run has a reserve or nonforfeiture basis.
bool anyReserves(const shared& sh);
// The table of a result's groups, the total last as "ALL".
void printGroups(std::ostream& log, const engine::RunResult& res, const shared& sh);
// The warning on minimum cash values far above the account value.
void warnHighMinimum(std::ostream& log, const engine::RunResult& res);

}  // namespace quorvelin::runner
