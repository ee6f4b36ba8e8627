// The earned-rate solve of one scenario of a projection run. Lines that
// credit or discount at the asset pool's earned rate change the pool's cash
// flows, and so its earned rate: the solve projects the lines on a path,
// projects the pool with the company's flows, replaces the path by the
// pool's own earned rate and repeats until the path moves by at most
// `earnedTolerance` (settled) or 20 passes have run (not settled: the last
// pass's results stand). Each outcome is recorded in the run's input record
// and written as earned_rate_solve.csv.
//
//   earnedOutcome o = solveEarned(sh, sc, fin, o.Log, pools, [&](earnedPass& ep) {
//     ... run every line (ep.apply installs the path on a reading line) ...
//     return earnedProjection{company, statements, {}};
//   });
//   // "earned rate pass 2: largest move 0.0000% a year (month 1)"
//   // "earned rate settled in 2 passes; largest move in the last 0.0000% a year (month 1)"
//
// The pool's projection is the asset side's: the solve asks it only for a
// pool's book yield, its monthly crediting rates and the 5-year rate of its
// scenario, through `earnedAssets`. This version has no segment pools, so
// every reading line reads the one pool of the financials.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "assets/assets.h"
#include "base/error.h"
#include "engine/aggregate.h"
#include "financials/financials.h"
#include "financials/statement.h"
#include "runner/pool.h"
#include "runner/shared.h"

namespace quorvelin::runner {

struct preparedLine;
struct lineResult;

// The largest move of a settled path: one hundredth of a per cent a year.
inline constexpr double earnedTolerance = 1e-4;
// The passes before a solve gives up.
inline constexpr int64_t earnedPassLimit = 20;

// "the line reads the asset pool's earned rate (...), and the statements project no asset pool"
const base::Error& errPortfolioNoPool();

// One pool's earned-rate path: annual effective rates by projection month.
struct earnedRates {
  std::vector<double> net;
  std::vector<double> gross;
};

// What the solve asks of the asset side about a pool.
class earnedAssets {
 public:
  virtual ~earnedAssets() = default;
  // The pool's annual book yield.
  virtual double BookYield(const assets::Config& a) const = 0;
  // The result's monthly crediting rate of month t (from 0) on the net or
  // gross basis; none when the month has no positive base.
  virtual std::optional<double> CreditingRate(const assets::Result& r, size_t t, bool gross) const = 0;
  // The 5-year rate of the pool's interest scenario by month, when the pool
  // carries scenarios, its scenario number is within the set and the set
  // has the tenor "5y"; none otherwise.
  virtual std::optional<std::vector<double>> ScenarioRate5y(const assets::Config& a) const = 0;
};

// The pool's base ran out while a reading line still had policies in force.
class poolRanOut : public base::ErrorNode {
 public:
  poolRanOut(std::string err, int64_t pass, std::string seg)
      : err_(std::move(err)), pass_(pass), seg_(std::move(seg)) {}
  std::string Message() const override { return err_; }
  int64_t pass() const { return pass_; }
  const std::string& seg() const { return seg_; }

 private:
  std::string err_;
  int64_t pass_ = 0;
  std::string seg_;
};

// The state of the solve of one scenario.
struct earnedPass {
  int64_t pass = 1;                           // the pass under way, from 1
  std::map<std::string, earnedRates> paths;   // by segment ("" without segments)
  std::vector<std::string> order;             // segments in the order first asked for
  std::shared_ptr<const financials::Config> fin;
  int64_t months = 0;                         // horizon years × 12
  std::set<std::string> reads;                // the lines that read the pool
  std::map<std::string, std::shared_ptr<std::ostringstream>> logs;  // each reading line's log of this pass
  std::string status;                         // settled or not_settled, once ended
  std::map<std::string, std::shared_ptr<lineResult>> results;  // each reading line's latest result
  bool writing = false;                       // the writing pass after the solve
  const earnedAssets* assets = nullptr;

  // The pool of a segment (the financials' pool without segments).
  base::Result<std::shared_ptr<const financials::AssetConfig>> pool(const std::string& segment) const;
  // Installs the segment's current path on a reading line's engine: whether
  // the line reads the pool, or the engine's error.
  base::Result<bool> apply(const std::string& line, preparedLine& pl);
  // Writes each buffered line log, in the lines' order, to `w`.
  void flush(std::ostream* w, const std::vector<std::string>& lines);
};

// The starting path: the book yield in every month, moving with the
// scenario's 5-year rate where the pool reads one.
std::vector<double> earnedGuess(const earnedAssets& ea, const assets::Config& a, int64_t months);
// The pool's own path from its projection: the book yield in month 0, then
// each month's annualised crediting rate of the month before.
earnedRates earnedPathOf(const earnedAssets& ea, const assets::Result& r, double bookYield, int64_t months);
// The same from a projected pool; errPortfolioNoPool without one, or when
// it is shorter than the horizon.
base::Result<earnedRates> earnedPath(const earnedAssets& ea, const assets::Config& a, const assets::Result* r,
                                     int64_t months);

// The base check of one pool in one pass: a poolRanOut (pass 0) when the
// base is not positive in a month after which a reading line has policies.
[[nodiscard]] base::Error checkBase(const assets::Result& r, const engine::RunResult& company,
                                    const std::set<std::string>& reading, int64_t sc, int64_t months,
                                    const std::string& seg);

// The negative-cash check after the writing pass: an error when a line reads
// the pool, else a run-log warning and a note.
[[nodiscard]] base::Error checkPoolCash(const shared& sh, const assets::Result* r, const assets::Config* a,
                                        bool reads, int64_t sc, const std::string& seg, std::ostream* w);

// What one pass gives back.
struct earnedProjection {
  engine::RunResult company;
  std::vector<financials::Statement> statements;
  base::Error err;
};

struct earnedOutcome {
  engine::RunResult company;  // of the last pass
  std::vector<financials::Statement> statements;
  earnedPass ep;
  base::Error err;
};

// The passes of one scenario (`sc` 0 without scenarios).
earnedOutcome solveEarned(const shared& sh, int64_t sc, std::shared_ptr<const financials::Config> fin,
                          std::ostream* w, const earnedAssets& ea,
                          const std::function<earnedProjection(earnedPass&)>& project);

// The earned recovery rule of the block solves of a valuation.
enum class EarnedRecovery : uint8_t { none = 0, midpoint_after_limit = 1 };

struct EarnedResidualReadback {
  double MaximumAnnualRateDifference = 0;
  int64_t Month = 0;
};

struct EarnedRecoveryReadback {
  std::optional<EarnedResidualReadback> RawResidual;
  std::string Declared;
  bool Used = false;
  int64_t Passes = 0;
  int64_t InitialPasses = 0;
  int64_t RecoveryPasses = 0;
};

// "" and "none": none; "midpoint_after_limit"; anything else refused.
base::Result<EarnedRecovery> ParseEarnedRecovery(std::string_view text);
// The rule's identity text in result keys.
std::string RecoveryIdentity(EarnedRecovery r);
// The read-back of a solve that declared midpoint_after_limit and made
// `passes` passes; the residual when it ended on the tolerance or the limit.
EarnedRecoveryReadback recoveryReadback(int64_t passes, std::optional<EarnedResidualReadback> residual);

}  // namespace quorvelin::runner
