// The configuration the projection engine of one line is made with: how far
// to project, from which date, which product, and where within a month the
// cash flows fall.
//
//   Config c{.HorizonMonths = 600, .ValuationDate = date, .Product = "term"};
//   c.Timing();            // 0.5: no timing given
//   c.ProjectionStart();   // the day after the valuation date
//
// The projection file fills it (Settings::Config, settings.h) and always
// gives a timing, so the engine sees the file's value, never the default.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/date.h"

namespace quorvelin::projection {

struct Config {
  // Months to project; a negative value counts as 0.
  int64_t HorizonMonths = 0;
  // The valuation date; none when the line is undated. A date is held only
  // when one was given: 1970-01-01 is a real valuation date, not "none".
  std::optional<base::Date> ValuationDate;
  // The product type, one of the product codes.
  std::string Product;
  // The fraction of the month (0 to 1) at which cash flows fall; none: 0.5.
  std::optional<double> CashFlowTiming;

  // CashFlowTiming, or 0.5 when it is absent.
  double Timing() const { return CashFlowTiming.value_or(0.5); }
  // HorizonMonths, a negative value read as 0.
  int64_t Months() const { return HorizonMonths < 0 ? 0 : HorizonMonths; }
  // The day after the valuation date; none for an undated line.
  std::optional<base::Date> ProjectionStart() const;
};

}  // namespace quorvelin::projection
