// What a line's records say as they stream into the engine: the load report
// (counts, totals by plan code and issue year, categories, issue dates and
// the minimum, median and maximum of the main numbers) and the sink of the
// rows the in-force reader rejects. Both are fed one record at a time on the
// engine's reader task and keep memory flat in the file's size: a median is
// exact for 1,024 values and then read from 1,024 buckets.
//
//   loadReport rep = newLoadReport(valuation, attributeNames, line);
//   rep.observe(mp);                        // each record as read
//   rep.stats = reader.Stats();             // after the run
//   rep.rows(w, true, groupsText, notApplied, mark);
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/csv.h"
#include "base/date.h"
#include "base/error.h"
#include "layout/reader.h"
#include "modelpoint/modelpoint.h"
#include "modelpoint/premium_schedule.h"
#include "runner/bases.h"
#include "runner/columns.h"
#include "runner/outputs.h"
#include "settings/keep.h"
#include "settings/settings.h"

namespace quorvelin::runner {

// A running summary of one number: exact while it has seen at most
// histogramValues values, then histogramValues buckets that double in width
// as values fall outside them.
inline constexpr size_t histogramValues = 1024;

struct streamHistogram {
  int64_t n = 0;
  double min = 0, max = 0;
  std::vector<double> values;
  double lo = 0, w = 0;
  std::vector<int64_t> counts;  // empty until built

  void add(double x);
  double median() const;

 private:
  void build();
  void insert(double x);
};

struct loadTotals {
  int64_t records = 0;
  double policies = 0, face = 0, annualPrem = 0, singlePrem = 0, av = 0, premiumsPaid = 0;
  int64_t premiumsPaidBlank = 0;

  void add(const projection::ModelPoint& mp, base::Date valuation, const projection::PremiumBasis* basis);
  // The same with the record's annualised first-year premium already known,
  // so that a record counted in several sections prices its premium once.
  void addPriced(const projection::ModelPoint& mp, double firstYearPremium);
};

// The records of an indexed line whose strategy term is under way at the
// projection start with no return to date given.
struct midTermTally {
  int64_t records = 0;   // records with such a strategy
  int64_t averaged = 0;  // of them, records with such a monthly-average strategy
  std::string first;     // the first such record's identifier

  // One record: its strategies mid-term without a return to date, and how
  // many of those credit a monthly average.
  void add(const std::string& id, int64_t midTerm, int64_t monthlyAverage);
  // The run-log warning, or "" when no record holds such a strategy.
  std::string warning(const std::string& line) const;
  void rows(const std::function<void(const std::string&, const std::string&, const std::string&)>& row) const;
};

struct loadReport {
  projection::Line line;
  base::Date valuationDate;
  bool av = false;
  layout::ReadStats stats;
  std::vector<layout::IgnoredEntry> ignored;
  std::optional<projection::KeepTally> keep;
  loadTotals total;
  std::map<std::string, loadTotals> byGroup;
  std::map<int, loadTotals> byYear;
  std::map<std::string, std::map<std::string, int64_t, std::less<>>> counts;
  std::vector<std::string> categories;
  std::vector<uint8_t> categoryKinds;  // what each category reads, worked out from `categories` on first use
  std::map<std::string, streamHistogram, std::less<>> numbers;
  std::vector<std::string> numberOrder;
  std::optional<base::Date> issueMin, issueMax, effMin, effMax;
  int64_t snapped = 0;
  std::vector<std::pair<std::string, std::string>> warnings;
  const projection::PremiumBasis* basis = nullptr;  // the line's premium terms, or none
  bool guaranteedFund = false;
  bool fundIncreasesByPUA = false;  // the basis' ISWL block increases by paid-up additions
  int64_t iswlFundBlank = 0, iswlFundAbove = 0;
  int64_t refundExhausted = 0;
  std::shared_ptr<const midTermTally> midTerm;  // the line's tally, or none

  void observe(const projection::ModelPoint& mp);
  // The report's rows (section, key, value). `mark`, when given, is called
  // with 0 and 1 where the groups text and the sensitivity rows go.
  void rows(base::csv::Writer& w, bool grouped, const std::string& groupsText,
            const std::vector<std::string>& notApplied, const std::function<void(int)>& mark) const;
};

inline const std::vector<std::string> loadReportHeader = {"section", "key", "value"};

// An empty report; `attributeNames` are the layout's attribute fields in order.
loadReport newLoadReport(base::Date valuation, const std::vector<std::string>& attributeNames,
                         const projection::Line& line);

// The rows the reader rejects, into `path` (none: counted only). The file
// is made on the first row, so a line without rejected rows has none.
class rejectedFile {
 public:
  rejectedFile(std::string path, char32_t delimiter, bool fixed)
      : path_(std::move(path)), delimiter_(delimiter), fixed_(fixed) {}

  void reject(const layout::Rejection& r);
  // The sink's first error; none when no row was written.
  [[nodiscard]] base::Error close();

  const std::map<std::string, int64_t>& reasons() const { return reasons_; }

 private:
  std::string path_;
  char32_t delimiter_;
  bool fixed_;
  std::unique_ptr<csvOut> out_;
  bool closed_ = false;
  base::Error err_;
  std::map<std::string, int64_t> reasons_;
};

// "rejected    %d in-force rows%s" with ", see <folder>/rejected_records.csv".
std::string rejectedNote(int64_t count, const std::string& folder);

// The cell of the "rejected_records" column for a group key: `count` of it.
std::function<void(std::string_view key, rowCells&)> rejectedColumn(std::function<int64_t(std::string_view)> count);
// The rejected rows by company group: `total` for the total key, a line's
// own count for its name, 0 for a name not in `byLine`.
std::function<int64_t(std::string_view)> rejectedByLine(int64_t total, std::map<std::string, int64_t> byLine);

// The note on records that mark a face change the projection does not
// value; "" when there are none or the nonforfeiture basis values the change.
std::string faceChangeNote(const std::string& line, const NonforfeitureBasis* nf, int64_t count);

}  // namespace quorvelin::runner
