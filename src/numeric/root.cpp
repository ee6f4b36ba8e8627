#include "numeric/root.h"

#include <cmath>
#include <limits>

#include "base/format.h"
#include "base/mathx.h"

namespace quorvelin::numeric {

namespace {

// A value of f, or why there is none: f's error, or a note that the value
// is not a finite number.
struct RootEval {
  double v = 0;
  base::Error err;
  std::string note;
  bool ok() const { return err.ok() && note.empty(); }
};

RootEval evalForRoot(const Func& f, double x) {
  RootEval e;
  base::Result<double> r = f(x);
  if (!r) {
    e.err = base::Errorf("numeric: f(%g): %w", x, r.error());
    return e;
  }
  e.v = *r;
  if (std::isnan(e.v)) e.note = base::Sprintf("f returned NaN at %g", x);
  else if (std::isinf(e.v)) e.note = base::Sprintf("f returned %g at %g", e.v, x);
  return e;
}

// The end of [a, b] whose stored value is smaller in size; the lower end on
// ties.
double bestEnd(double a, double b, double fa, double fb) {
  return std::fabs(fb) < std::fabs(fa) ? b : a;
}

bool rootFinite(double x) { return std::isfinite(x); }

}  // namespace

base::Outcome<RootResult> FindRoot(const Func& f, Bracket bracket, Tolerance tol) {
  if (tol.MaxIter <= 0 || tol.AbsX < 0 || tol.AbsF < 0 || !(tol.AbsX > 0 || tol.AbsF > 0))
    return base::Errorf("numeric: tolerance needs MaxIter > 0 and AbsX or AbsF > 0");

  RootResult res;
  if (!rootFinite(bracket.Lo) || !rootFinite(bracket.Hi)) {
    res.Reason = base::Sprintf("the bracket [%g, %g] is not finite", bracket.Lo, bracket.Hi);
    return res;
  }
  double a = bracket.Lo, b = bracket.Hi;
  if (b < a) std::swap(a, b);

  // Ends the search at x after f failed or gave no finite value there.
  auto stopped = [&res](double x, int iterations, RootEval& e) -> base::Outcome<RootResult> {
    res.X = x;
    res.Iterations = iterations;
    res.Settled = false;
    if (!e.err.ok()) return {std::move(res), e.err};
    res.Reason = std::move(e.note);
    return res;
  };

  RootEval ea = evalForRoot(f, a);
  if (!ea.ok()) return stopped(a, 0, ea);
  RootEval eb = evalForRoot(f, b);
  if (!eb.ok()) return stopped(b, 0, eb);
  double fa = ea.v, fb = eb.v;
  if (fa == 0 || fb == 0) {
    res.X = fa == 0 ? a : b;
    res.Settled = true;
    return res;
  }
  if ((fa < 0 && fb < 0) || (fa > 0 && fb > 0)) {
    res.Reason = base::Sprintf("f has the same sign at both ends of [%g, %g]: no root in the bracket", a, b);
    res.X = bestEnd(a, b, fa, fb);
    return res;
  }

  // Finishes at x once the bracket can narrow no further. With AbsF set, a
  // point where f stays large is a jump across zero, not a root.
  auto finish = [&](double x, int iterations) -> RootResult {
    res.X = x;
    res.Iterations = iterations;
    if (tol.AbsF == 0) {
      res.Settled = true;
      return res;
    }
    base::Result<double> r = f(x);
    if (r && !std::isnan(*r) && std::fabs(*r) <= tol.AbsF) {
      res.Settled = true;
      return res;
    }
    res.Settled = false;
    res.Reason = base::Sprintf(
        "did not settle: the bracket narrowed to [%g, %g] but |f| stayed above %g (a jump, not a root)",
        a, b, tol.AbsF);
    return res;
  };

  enum class Side { None, A, B };
  Side lastMoved = Side::None;
  // The widths with which the two previous iterations started.
  double widthBack1 = 0, widthBack2 = 0;
  for (int k = 1; k <= tol.MaxIter; ++k) {
    double w = b - a;
    bool bisect = !(w > 0) || (k > 2 && w > 0.5 * widthBack2);
    double x = 0;
    if (!bisect) {
      x = b - fb * w / (fb - fa);
      if (!(a < x && x < b)) bisect = true;
    }
    widthBack2 = widthBack1;
    widthBack1 = w;
    if (bisect) {
      x = a + 0.5 * w;
      if (!(a < x && x < b)) return finish(bestEnd(a, b, fa, fb), k - 1);
    }
    RootEval ex = evalForRoot(f, x);
    if (!ex.ok()) return stopped(x, k, ex);
    double fx = ex.v;
    if (fx == 0 || (tol.AbsF > 0 && std::fabs(fx) <= tol.AbsF)) {
      res.X = x;
      res.Iterations = k;
      res.Settled = true;
      return res;
    }
    if ((fx < 0) == (fa < 0)) {
      a = x;
      fa = fx;
      if (!bisect && lastMoved == Side::A) fb *= 0.5;
      lastMoved = bisect ? Side::None : Side::A;
    } else {
      b = x;
      fb = fx;
      if (!bisect && lastMoved == Side::B) fa *= 0.5;
      lastMoved = bisect ? Side::None : Side::B;
    }
    if (b - a <= tol.AbsX) return finish(bestEnd(a, b, fa, fb), k);
  }
  res.X = bestEnd(a, b, fa, fb);
  res.Iterations = tol.MaxIter;
  res.Settled = false;
  res.Reason = base::Sprintf("did not settle in %d iterations; last bracket [%g, %g]", tol.MaxIter, a, b);
  return res;
}

namespace {

// f at x while widening: a finite number or an error.
base::Result<double> evalForWidening(const Func& f, double x) {
  base::Result<double> r = f(x);
  if (!r) return base::Errorf("numeric: f(%g): %w", x, r.error());
  if (!std::isfinite(*r))
    return base::Errorf("numeric: f returned %g at %g while widening the bracket", *r, x);
  return *r;
}

// Whether f is 0 at an end of [lo, hi] or changes sign across it.
base::Result<bool> bracketsRoot(const Func& f, double lo, double hi) {
  QV_ASSIGN_OR_RETURN(double flo, evalForWidening(f, lo));
  QV_ASSIGN_OR_RETURN(double fhi, evalForWidening(f, hi));
  return flo == 0 || fhi == 0 || ((flo < 0) != (fhi < 0));
}

}  // namespace

base::Result<Bracket> ExpandBracket(const Func& f, Bracket start, double grow, int maxWidenings) {
  if (!(grow > 1) || !std::isfinite(grow) || maxWidenings <= 0)
    return base::Errorf("numeric: ExpandBracket needs grow > 1 and max > 0");
  double lo = start.Lo, hi = start.Hi;
  if (hi < lo) std::swap(lo, hi);
  if (!rootFinite(lo) || !rootFinite(hi))
    return base::Errorf("numeric: the starting bracket [%g, %g] is not finite", lo, hi);
  QV_ASSIGN_OR_RETURN(bool found, bracketsRoot(f, lo, hi));
  if (found) return Bracket{lo, hi};

  double c = lo + 0.5 * (hi - lo);
  double w = hi - lo;
  if (!(w > 0)) w = base::Max(std::fabs(c), 1.0);
  for (int i = 0; i < maxWidenings; ++i) {
    w *= grow;
    double nlo = c - 0.5 * w, nhi = c + 0.5 * w;
    if (!rootFinite(nlo) || !rootFinite(nhi)) break;
    QV_ASSIGN_OR_RETURN(found, bracketsRoot(f, nlo, nhi));
    if (found) return Bracket{nlo, nhi};
  }
  return base::Errorf("numeric: no sign change found widening [%g, %g] %d times by %g", start.Lo,
                      start.Hi, maxWidenings, grow);
}

std::optional<double> Bisect(const std::function<double(double)>& g, double target, double lo,
                             double hi, int maxHalvings, double width) {
  double glo = g(lo), ghi = g(hi);
  if (std::isnan(target) || std::isnan(glo) || std::isnan(ghi) || target > glo || target < ghi)
    return std::nullopt;
  for (int i = 0; i < maxHalvings; ++i) {
    double m = (hi + lo) * 0.5;
    double gm = g(m);
    if (std::isnan(gm)) return std::nullopt;
    if (gm > target) lo = m;
    else hi = m;
    if (hi - lo < width) break;
  }
  return (lo + hi) * 0.5;
}

}  // namespace quorvelin::numeric
