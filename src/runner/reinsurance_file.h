// "reinsurance_cashflows.csv": every treaty's ceded flows of a line, treaty
// by treaty, group by group (the total last), month by month.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/date.h"
#include <map>
#include <memory>

#include "base/error.h"
#include "engine/aggregate.h"
#include "reinsurance/treaty.h"
#include "settings/settings.h"
#include "runner/columns.h"

namespace quorvelin::runner {

using engine::TreatyAggregate;

// The optional ceded columns of a whole file.
struct cededColumns {
  bool riders = false;      // ceded_rider_claims
  bool recaptures = false;  // recapture_payment
  bool inception = false;   // initial_premium, ceding_commission

  std::vector<std::string> names() const;
  // The cells of one treaty and month, in the order of names(), 6 decimals.
  void values(const TreatyAggregate& a, size_t t, rowCells& out) const;
};

// The first day of projection month m (from 0): the day after the valuation
// date moved on by m calendar months.
base::Date periodStart(base::Date valuation, int64_t m);

// Writes the file into `dir` from the line's groups in file order (the total
// last).
[[nodiscard]] base::Error writeReinsurance(const std::string& dir, std::span<const outGroup> groups,
                                           base::Date valuation, const reinsurance::Treaties& treaties);

// One treaty of a deal, summed over the lines that cede to it. Treaties
// from one file with one name are one deal treaty.
struct dealTreaty {
  std::string file;
  std::string deal;
  std::string reinsurer;
  std::vector<std::string> lines;  // in the order met
  TreatyAggregate total;
};

using treatiesByLine = std::map<std::string, std::shared_ptr<const reinsurance::Treaties>>;

// The deal treaties of the run, file by file in first-met order.
std::vector<dealTreaty> dealTotals(const engine::RunResult& company, const std::vector<projection::Line>& lines,
                                   const treatiesByLine& treaties, int64_t months);

// "reinsurance_deals.csv" in `dir`; no file when no treaty names a deal.
[[nodiscard]] base::Error writeDeals(const std::string& dir, const engine::RunResult& company,
                                     const std::vector<projection::Line>& lines, const treatiesByLine& treaties,
                                     int64_t months, const projection::Settings& s);

}  // namespace quorvelin::runner
