// Searches for a point: where a function crosses zero, a bracket across which
// it changes sign, and where a decreasing function reaches a target.
//
//   auto f = [](double x) -> base::Result<double> { return x - 2; };
//   base::Outcome<RootResult> r = FindRoot(f, {.Lo = 3, .Hi = 1}, {.AbsX = 1e-12, .MaxIter = 100});
//   if (!r.error().ok()) return r.error();       // a refused tolerance, or f's own error
//   if (!r->Settled) return base::Errorf("the search did not settle: %s", r->Reason);
//   use(r->X);                                   // 2
//
// A search that ends without converging is not an error: `Settled` is false
// and `Reason` says why, with `X` the best point known. The error is set only
// for a refused tolerance (then there is no result) and for an error f itself
// returned (then `X` is the point f was called at). Errors begin "numeric: ".
// Nothing here keeps state; any number of tasks may search at once.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/error.h"

namespace quorvelin::numeric {

// The function searched: a number for x, or an error.
using Func = std::function<base::Result<double>(double x)>;

// Two ends, in either order.
struct Bracket {
  double Lo = 0;
  double Hi = 0;
};

// When a search stops. AbsX: the bracket width at which it stops; AbsF: the
// size of a function value that counts as zero; MaxIter: the most
// iterations. Neither may be negative, MaxIter must be positive, and at
// least one of AbsX and AbsF must be positive.
struct Tolerance {
  double AbsX = 0;
  double AbsF = 0;
  int MaxIter = 0;
};

// The outcome of FindRoot.
struct RootResult {
  double X = 0;         // the point found, or the best known when not settled
  int Iterations = 0;   // the iterations used
  bool Settled = false;
  std::string Reason;   // why it did not settle; empty when it did
};

// Finds where f crosses zero inside `bracket`, by false position with the
// Illinois correction, falling back to bisection when the false-position
// point leaves the bracket or the bracket shrinks too slowly. f is called
// first at the smaller end, then at the larger.
base::Outcome<RootResult> FindRoot(const Func& f, Bracket bracket, Tolerance tol);

// Widens `start` symmetrically about its centre, multiplying its width by
// `grow` up to `maxWidenings` times, until f changes sign across it or is 0
// at an end. A start of [0, F] may so grow into negative values.
base::Result<Bracket> ExpandBracket(const Func& f, Bracket start, double grow, int maxWidenings);

// Where a function decreasing on [lo, hi] (g(lo) the largest value, g(hi)
// the smallest) reaches `target`, by at most `maxHalvings` halvings, stopping
// once the interval is narrower than `width`. Nothing when the target lies
// outside [g(hi), g(lo)] or g gives NaN on the way.
std::optional<double> Bisect(const std::function<double(double)>& g, double target, double lo,
                             double hi, int maxHalvings, double width);

}  // namespace quorvelin::numeric
