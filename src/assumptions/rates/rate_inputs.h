// Interest rates as a liability assumption file writes them, and their
// builds into the scenarios' RateSource.
//
// A rate-or-source (`risk_free` of a renewal's pricing, a renewal budget's
// rate, `earned_rate`) is one of
//
//   risk_free: 0.03                               # a fixed rate
//   risk_free: {tenor: 5y, scalar: 1, spread: 0.01}  # a rate source (a floor may follow)
//   risk_free: portfolio                          # the asset pool's earned rate
//   risk_free: {portfolio: ALL, income: gross}    # the same, with its pool and income
//
// and may vary by record as the leaf of a Varying:
//
//   Varying<rateOrSourceFile> written;            // decoded with its file
//   auto [built, err] = mapVarying<scenarios::RateSource, rateOrSourceFile>(
//       [&](const rateOrSourceFile& f) { return f.buildSource(name); }, written.Named(name));
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assumptions/rates/rate_source_file.h"
#include "assumptions/varying/varying.h"
#include "assumptions/varying/yes_no.h"
#include "base/error.h"
#include "scenarios/rate_source.h"
#include "yamlx/fwd.h"
#include "yamlx/node.h"

namespace quorvelin::assumptions {

// Compiled once, in rate_inputs.cpp.
extern template class Varying<scenarios::RateSource>;

struct block;

struct rateOrSourceFile {
  std::optional<double> number{};     // a plain rate
  rateSourceFile file{};              // the rate source form
  std::optional<double> floor{};
  bool portfolio = false;             // the asset pool's earned rate
  std::optional<std::string> pool{};  // its pool, as written
  std::optional<std::string> income{};
  std::vector<std::string> mixed{};   // rate-source keys written beside a pool or an income

  // A number; the word portfolio; or the mapping of rate, tenor, scalar,
  // spread, floor, income and portfolio, read strictly. Any other word is
  // refused; a null leaves the value empty.
  base::Error decodeYAML(const yamlx::Node& n, yamlx::Decoder& d);

  // What a built rate takes from this value.
  struct built {
    scenarios::RateSource source{};
    std::optional<double> floor{};
  };
  // The rate under `name`. An earned rate is refused here ("%s: portfolio is
  // an earned rate ..."), a number gives {Rate x, Scalar 1} unchecked, a
  // mapping builds its rate source; a floor is refused ("%s.floor: this rate
  // takes no floor") unless `floored`, then checked above -1. Errors joined.
  // The value holds beside a refused floor (the rate source as built, the
  // floor left out when refused, kept when it fails its check) and beside a
  // rate source that fails (the empty source); an earned rate gives none.
  base::Outcome<built> build(std::string_view name, bool floored) const;
  // build without a floor: the rate source alone, kept as build keeps it.
  base::Outcome<scenarios::RateSource> buildSource(std::string_view name) const;
  // The rate under `name` where an earned rate is allowed: portfolio gives
  // the pool's net earned rate ({portfolio: ALL, income: gross} the gross
  // one; the income is trimmed and lower-cased); rate-source keys beside it,
  // a pool other than ALL and a floor are refused.
  base::Result<scenarios::RateSource> buildEarned(std::string_view name) const;
};

// The pool of an earned rate: none or "ALL" passes; any other is refused
// under `name` ("tagged portfolios come later").
base::Error checkEarnedPool(std::string_view name, const std::optional<std::string>& pool);

// The risk-free rate of a strategy's renewal pricing, named by the
// strategy's key followed by ".renewal.pricing.risk_free" (the bare
// "renewal.pricing.risk_free" for an unkeyed strategy): each rule built
// without a floor. An absent value gives one rule of {Scalar 1} (a fixed
// rate of 0). The written value is left as it was.
std::pair<Varying<scenarios::RateSource>, base::Error> buildRiskFree(std::string_view strategyKey,
                                                                     const Varying<rateOrSourceFile>* written);

// The hedge switches of a fixed indexed annuity as built.
struct Hedge {
  bool CashFlows = false;
  bool TermInProgressPayoff = false;
};

// The hedge switches as written:
//
//   hedge: {cash_flows: true, term_in_progress_payoff: yes}
//
// An absent block is the empty hedgeFile: both switches off.
struct hedgeFile {
  std::optional<yesNo> CashFlows{};
  std::optional<yesNo> TermInProgressPayoff{};
  template <class V>
  void visitFields(V&& v) {
    v("cash_flows", CashFlows);
    v("term_in_progress_payoff", TermInProgressPayoff);
  }
  // The switches, off when absent. The payoff of a term in progress is a
  // hedge cash flow: with the cash flows off it is not read, so the block
  // records "<key>: hedge.term_in_progress_payoff is not read: ..." and the
  // switch is turned off.
  Hedge build(block& b) const;
};

}  // namespace quorvelin::assumptions
