#include "scenarios/named_curve.h"

#include <cmath>
#include <utility>

#include "base/format.h"
#include "base/mathx.h"
#include "numeric/root.h"
#include "scenarios/curve.h"
#include "yamlx/checks.h"
#include "yamlx/errors.h"
#include "yamlx/limits.h"

namespace quorvelin::scenarios {

namespace {

constexpr std::string_view curveHorizonReason = "a curve runs at most 150 years";

// The annual spot rate of month m from a discount factor.
double spotOfDiscount(double discount, int64_t month) {
  return std::pow(discount, -12.0 / static_cast<double>(month)) - 1;
}

}  // namespace

// ---- Reading the extrapolation block ----

base::Result<Extrapolation> readExtrapolation(const ExtrapolationBlock& block, const StartingCurve& curve) {
  Extrapolation e;
  if (!block.Method) return yamlx::MissingHints("method", ExtrapolationMethods);
  QV_ASSIGN_OR_RETURN(e.Method, yamlx::Choice("method", *block.Method, ExtrapolationMethods));

  std::vector<base::Error> errs;
  if (!block.LastLiquidPoint) {
    errs.push_back(yamlx::Missing("last_liquid_point", "a tenor of the curve, such as 20y"));
  } else if (base::Result<Tenor> llp = ParseTenor(*block.LastLiquidPoint); !llp) {
    errs.push_back(base::Errorf("last_liquid_point: %w", llp.error()));
  } else {
    e.LastLiquidMonths = llp->Months;
    bool onCurve = false;
    for (const Tenor& t : curve.Tenors) onCurve = onCurve || t.Months == llp->Months;
    if (!onCurve)
      errs.push_back(base::Errorf("last_liquid_point %s is not a tenor of the curve", *block.LastLiquidPoint));
  }

  if (e.Method == "flat_forward") {
    if (block.UltimateForwardRate) errs.push_back(base::Errorf("%s is not used by flat_forward", "ultimate_forward_rate"));
    if (block.ConvergencePoint) errs.push_back(base::Errorf("%s is not used by flat_forward", "convergence_point"));
    if (block.ConvergenceTolerance)
      errs.push_back(base::Errorf("%s is not used by flat_forward", "convergence_tolerance"));
  } else {
    if (!block.UltimateForwardRate) {
      errs.push_back(yamlx::Missing("ultimate_forward_rate", "an annual rate, no default"));
    } else {
      e.UltimateForwardRate = *block.UltimateForwardRate;
      if (base::Error err = yamlx::AboveMinusOne("ultimate_forward_rate", e.UltimateForwardRate)) errs.push_back(err);
    }
    if (!block.ConvergencePoint) {
      errs.push_back(yamlx::Missing("convergence_point", "a tenor such as 60y"));
    } else if (base::Result<Tenor> cp = ParseTenor(*block.ConvergencePoint); !cp) {
      errs.push_back(base::Errorf("convergence_point: %w", cp.error()));
    } else {
      e.ConvergenceMonths = cp->Months;
      if (cp->Months <= e.LastLiquidMonths)
        errs.push_back(base::Errorf("convergence_point must be after last_liquid_point"));
      if (cp->Months > yamlx::MaxMonths)
        errs.push_back(yamlx::OverLimit("convergence_point", *block.ConvergencePoint,
                                        base::Sprintf("%dy", yamlx::MaxHorizonYears), curveHorizonReason));
    }
    if (!block.ConvergenceTolerance) {
      errs.push_back(yamlx::Missing("convergence_tolerance", "a rate such as 0.0001"));
    } else {
      e.ConvergenceTolerance = *block.ConvergenceTolerance;
      if (base::Error err = yamlx::Positive("convergence_tolerance", e.ConvergenceTolerance)) errs.push_back(err);
    }
  }
  if (!errs.empty()) return base::Join(std::move(errs));
  return e;
}

// ---- Smith-Wilson ----

namespace {

// The Wilson kernel W(t, u) for convergence speed alpha and ultimate
// forward intensity omega.
double wilsonKernel(double t, double u, double alpha, double omega) {
  const double lo = base::Min(t, u), hi = base::Max(t, u);
  return std::exp(-omega * (t + u)) * (alpha * lo - 0.5 * (std::exp(-alpha * (hi - lo)) - std::exp(-alpha * (hi + lo))));
}

// dW(t, u)/dt.
double wilsonSlope(double t, double u, double alpha, double omega) {
  double g;
  if (t >= u) g = (alpha / 2) * std::exp(-alpha * (t - u)) - (alpha / 2) * std::exp(-alpha * (t + u));
  else g = alpha - (alpha / 2) * std::exp(-alpha * (u - t)) - (alpha / 2) * std::exp(-alpha * (u + t));
  return g * std::exp(-omega * (t + u)) - omega * wilsonKernel(t, u, alpha, omega);
}

// Solves the n × (n + 1) augmented system `a` (row-major) by Gaussian
// elimination with partial pivoting; `a` is consumed.
base::Result<std::vector<double>> solveLinear(std::vector<double>& a, size_t n) {
  const size_t w = n + 1;
  auto at = [&](size_t r, size_t c) -> double& { return a[r * w + c]; };
  for (size_t i = 0; i < n; ++i) {
    size_t pivot = i;
    for (size_t r = i + 1; r < n; ++r) {
      if (std::fabs(at(r, i)) > std::fabs(at(pivot, i))) pivot = r;
    }
    if (std::fabs(at(pivot, i)) < 1e-300) return base::Errorf("the Smith-Wilson system is singular");
    if (pivot != i) {
      for (size_t c = 0; c < w; ++c) std::swap(at(i, c), at(pivot, c));
    }
    for (size_t r = i + 1; r < n; ++r) {
      const double f = at(r, i) / at(i, i);
      for (size_t c = i; c < w; ++c) at(r, c) -= f * at(i, c);
    }
  }
  std::vector<double> x(n);
  for (size_t i = n; i-- > 0;) {
    double s = at(i, n);
    for (size_t j = i + 1; j < n; ++j) s -= at(i, j) * x[j];
    x[i] = s / at(i, i);
    if (!std::isfinite(x[i])) return base::Errorf("the Smith-Wilson system has no finite solution");
  }
  return x;
}

// The Smith-Wilson curve through the liquid prices for one alpha.
base::Result<SmithWilson> swFitAlpha(double alpha, double omega, std::span<const double> terms,
                                     std::span<const double> prices) {
  const size_t n = terms.size();
  std::vector<double> a(n * (n + 1));
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) a[i * (n + 1) + j] = wilsonKernel(terms[i], terms[j], alpha, omega);
    a[i * (n + 1) + n] = prices[i] - std::exp(-omega * terms[i]);
  }
  SmithWilson sw{.Omega = omega, .Alpha = alpha, .Terms = {terms.begin(), terms.end()}, .Weights = {}};
  QV_ASSIGN_OR_RETURN(sw.Weights, solveLinear(a, n));
  return sw;
}

}  // namespace

double SmithWilson::Price(double t) const {
  double p = std::exp(-Omega * t);
  for (size_t j = 0; j < Terms.size(); ++j) p += Weights[j] * wilsonKernel(t, Terms[j], Alpha, Omega);
  return p;
}

double SmithWilson::Forward(double t) const {
  double slope = -Omega * std::exp(-Omega * t);
  for (size_t j = 0; j < Terms.size(); ++j) slope += Weights[j] * wilsonSlope(t, Terms[j], Alpha, Omega);
  return -slope / Price(t);
}

base::Result<SmithWilson> FitSmithWilson(std::span<const double> liquid, std::span<const int64_t> liquidMonths,
                                         int64_t convergenceMonths, double ultimateForwardRate, double tolerance) {
  if (liquidMonths.empty()) return base::Errorf("smith_wilson needs at least one liquid tenor");
  if (!(ultimateForwardRate > -1)) return base::Errorf("ultimate_forward_rate must be above −1");
  const double omega = std::log(1 + ultimateForwardRate);
  const int64_t lastMonth = static_cast<int64_t>(liquid.size()) - 1;
  std::vector<double> terms, prices;
  for (int64_t m : liquidMonths) {
    if (m < 1 || m > lastMonth) return base::Errorf("liquid tenor of %d months is outside the curve", m);
    terms.push_back(static_cast<double>(m) / 12.0);
    prices.push_back(std::pow(1 + liquid[static_cast<size_t>(m)], -static_cast<double>(m) / 12.0));
  }
  const double horizon = static_cast<double>(convergenceMonths) / 12.0;
  // How far the forward at the convergence point stays outside the tolerance.
  auto gap = [&](double alpha) -> base::Result<double> {
    QV_ASSIGN_OR_RETURN(SmithWilson sw, swFitAlpha(alpha, omega, terms, prices));
    return std::fabs(sw.Forward(horizon) - omega) - tolerance;
  };

  double alpha = 0.05;
  QV_ASSIGN_OR_RETURN(double g, gap(alpha));
  if (g <= 0) return swFitAlpha(alpha, omega, terms, prices);
  while (g > 0) {
    alpha *= 2;
    if (alpha > 1000)
      return base::Errorf(
          "no alpha puts the forward at the convergence point within %g of the ultimate forward rate: move "
          "convergence_point out or loosen convergence_tolerance",
          tolerance);
    QV_ASSIGN_OR_RETURN(g, gap(alpha));
  }
  base::Outcome<numeric::RootResult> root =
      numeric::FindRoot(gap, {.Lo = alpha / 2, .Hi = alpha}, {.AbsX = 1e-12, .AbsF = 0, .MaxIter = 200});
  if (!root.error().ok()) return root.error();
  if (!root->Settled) return base::Errorf("the Smith-Wilson alpha search did not settle: %s", root->Reason);
  // The root may sit a rounding step short of the tolerance: walk up to the
  // first alpha that meets it.
  alpha = root->X;
  QV_ASSIGN_OR_RETURN(g, gap(alpha));
  for (int i = 0; i < 1000 && g > 0; ++i) {
    alpha += base::Max(1, alpha) * 1e-12;
    QV_ASSIGN_OR_RETURN(g, gap(alpha));
  }
  if (g > 0) return base::Errorf("the Smith-Wilson alpha search did not meet the tolerance");
  return swFitAlpha(alpha, omega, terms, prices);
}

// ---- Extending and building ----

base::Result<std::vector<double>> Extrapolation::extend(std::span<const double> liquid,
                                                        std::span<const int64_t> liquidMonths, int64_t month) const {
  const int64_t last = LastLiquidMonths;
  if (last < 0 || liquid.size() != static_cast<uint64_t>(last) + 1)
    return base::Errorf("extrapolation: %d liquid spots, want %d", liquid.size(), last + 1);
  if (month < last) month = last;
  std::vector<double> out(liquid.begin(), liquid.end());
  out.reserve(static_cast<size_t>(month) + 1);
  if (Method == "flat_forward") {
    std::vector<double> d = Discounts(liquid, month);
    for (int64_t m = last + 1; m <= month; ++m) out.push_back(spotOfDiscount(d[static_cast<size_t>(m)], m));
    return out;
  }
  if (Method == "smith_wilson") {
    QV_ASSIGN_OR_RETURN(SmithWilson sw, FitSmithWilson(liquid, liquidMonths, ConvergenceMonths, UltimateForwardRate,
                                                       ConvergenceTolerance));
    for (int64_t m = last + 1; m <= month; ++m)
      out.push_back(spotOfDiscount(sw.Price(static_cast<double>(m) / 12.0), m));
    return out;
  }
  return base::Errorf("extrapolation method %q is not known", Method);
}

base::Result<std::vector<double>> NamedCurve::SpotsTo(int64_t months) const {
  if (months > yamlx::MaxMonths) return yamlx::OverLimit("months", months, yamlx::MaxMonths, curveHorizonReason);
  return build(nullptr, months, false);
}

base::Result<std::vector<double>> NamedCurve::build(const CurveShock& shock, int64_t month, bool tail) const {
  QV_ASSIGN_OR_RETURN(std::vector<double> spots, AnnualSpots(Tenors, Values, Rates));
  if (Extrapolation) {
    const int64_t last = Extrapolation->LastLiquidMonths;
    if (last < 0 || static_cast<uint64_t>(last) >= spots.size())
      return base::Errorf("curve %s: last_liquid_point is past the curve", Name);
    spots.resize(static_cast<size_t>(last) + 1);
    if (shock) spots = shock(spots);
    std::vector<int64_t> liquidMonths;
    for (const Tenor& t : Tenors) {
      if (t.Months <= last) liquidMonths.push_back(t.Months);
    }
    return Extrapolation->extend(spots, liquidMonths, month);
  }
  if (shock) spots = shock(spots);
  const int64_t last = static_cast<int64_t>(spots.size()) - 1;
  if (month <= last) return spots;
  if (tail) {
    std::vector<double> d = Discounts(spots, month);
    for (int64_t m = last + 1; m <= month; ++m) spots.push_back(spotOfDiscount(d[static_cast<size_t>(m)], m));
  } else {
    spots.resize(static_cast<size_t>(month) + 1, spots.back());
  }
  return spots;
}

}  // namespace quorvelin::scenarios
