// Named curves of a market data snapshot: a starting curve with its name,
// source, publication date and an optional extrapolation past its last
// liquid point (a flat forward rate, or a Smith-Wilson curve converging to
// an ultimate forward rate), built into annual spot rates by month out to
// any horizon up to 150 years.
//
//   # a snapshot's curve entry
//   extrapolation:
//     method: smith_wilson
//     last_liquid_point: 20y
//     ultimate_forward_rate: 0.036
//     convergence_point: 60y
//     convergence_tolerance: 0.0001
//
//   QV_ASSIGN_OR_RETURN(Extrapolation e, readExtrapolation(block, starting));
//   NamedCurve curve{starting, "treasury", "", published, e};
//   QV_ASSIGN_OR_RETURN(std::vector<double> spots, curve.SpotsTo(1200));  // months 0 to ≥ 1200
//
// Everything here is a pure computation over read-only curves; a fitted
// Smith-Wilson curve is rebuilt on every extension, never cached.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/error.h"
#include "scenarios/starting_curve.h"

namespace quorvelin::scenarios {

// The extrapolation methods, in the order a missing method's hint names them.
inline constexpr std::string_view ExtrapolationMethods[] = {"smith_wilson", "flat_forward"};

// The rule that replaces a curve past its last liquid point.
struct Extrapolation {
  std::string Method;                // smith_wilson or flat_forward
  int64_t LastLiquidMonths = 0;      // the months of one of the curve's tenors
  double UltimateForwardRate = 0;    // annual effective; smith_wilson only
  int64_t ConvergenceMonths = 0;     // smith_wilson only
  double ConvergenceTolerance = 0;   // of the forward rate at the convergence point; smith_wilson only

  // The liquid spot curve (months 0 to LastLiquidMonths) extended to
  // `month` (raised to the last liquid month when below): months past the
  // liquid curve come from the method. `liquidMonths` are the months of the
  // curve's tenors up to the last liquid point, in the curve's order.
  base::Result<std::vector<double>> extend(std::span<const double> liquid, std::span<const int64_t> liquidMonths,
                                           int64_t month) const;
};

// The `extrapolation` block of a snapshot curve, each key optional here;
// readExtrapolation requires what the method needs.
struct ExtrapolationBlock {
  std::optional<std::string> Method{};
  std::optional<std::string> LastLiquidPoint{};
  std::optional<double> UltimateForwardRate{};
  std::optional<std::string> ConvergencePoint{};
  std::optional<double> ConvergenceTolerance{};

  template <class V>
  void visitFields(V&& v) {
    v("method", Method);
    v("last_liquid_point", LastLiquidPoint);
    v("ultimate_forward_rate", UltimateForwardRate, {.blank = "0", .blankclass = "rate"});
    v("convergence_point", ConvergencePoint);
    v("convergence_tolerance", ConvergenceTolerance, {.blank = "0", .blankclass = "feature"});
  }
};

// The extrapolation a block gives for `curve`, or every problem of the block
// one a line (a missing or unknown method alone).
base::Result<Extrapolation> readExtrapolation(const ExtrapolationBlock& block, const StartingCurve& curve);

// A fitted Smith-Wilson curve. Times are in years.
struct SmithWilson {
  double Omega = 0;              // ln(1 + ultimate forward rate)
  double Alpha = 0;              // the convergence speed
  std::vector<double> Terms{};   // the liquid terms u(j) in years, in tenor order
  std::vector<double> Weights{}; // ζ(j), one per term

  // The discount factor of time t.
  double Price(double t) const;
  // The instantaneous forward intensity at time t (continuous, comparable
  // with Omega).
  double Forward(double t) const;
};

// Fits a Smith-Wilson curve to the discount factors of the liquid tenors
// read from a liquid spot curve by month, with the smallest convergence
// speed (from 0.05 up) that brings the forward at `convergenceMonths` within
// `tolerance` of the ultimate forward rate.
base::Result<SmithWilson> FitSmithWilson(std::span<const double> liquid, std::span<const int64_t> liquidMonths,
                                         int64_t convergenceMonths, double ultimateForwardRate, double tolerance);

// A change of a spot curve by month into another of the same length (a
// shock of a shock set).
using CurveShock = std::function<std::vector<double>(std::span<const double> spots)>;

// A snapshot's named curve: its starting curve with a name, a source, a
// publication date and an optional extrapolation.
struct NamedCurve : StartingCurve {
  std::string Name{};
  std::string Source{};           // free text, may be empty
  std::optional<base::Date> Published{};  // none when not given
  std::optional<scenarios::Extrapolation> Extrapolation{};  // absent: used as quoted

  // The annual spot rates by month from month 0 to at least `months`; over
  // 1,800 months is refused ("months = 1801 is over the limit of 1800 (a
  // curve runs at most 150 years)").
  base::Result<std::vector<double>> SpotsTo(int64_t months) const;

  // The spot curve by month to at least `month`, with `shock` (when set)
  // applied to the liquid part (or the whole curve when not extrapolated).
  // Without an extrapolation the curve runs on past its last month with
  // `tail` by its last one-month forward rate, else by its last spot rate.
  // A curve is never cut: it has at least its own months.
  base::Result<std::vector<double>> build(const CurveShock& shock, int64_t month, bool tail) const;
};

}  // namespace quorvelin::scenarios
