// The account-value state of a record at the roll month of a rolled
// snapshot, and the operations the account-value, indexed-annuity, GLWB and
// universal-life loops call to record it.
//
//   writeRolledAV(cf, av, t);                 // accounts, face, loan, grace at the start of t
//   QV_TRY(writeRolledMinimum(cf, pct, mcv)); // the guaranteed minimum, when the contract has one
//   writeRolledStrategies(cf, mp, set, accounts, t, ctx);
//   GLWBSplit* split = rolledSplitOf(cf, transfer, t);
//   if (split) split->add(poolRolled, pool);
//
// Every step describes the state at the START of month t, before that
// month's moves, credits and charges, and runs only for t above 0. A
// RolledAccountValue is a value: copying it (clone) copies its lists, its
// GLWB and guarantee states, its grace terms and each pool of its split, so
// a copy never shares anything the next record's projection rewrites.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "assumptions/blocks/contract_terms.h"
#include "assumptions/blocks/fixed_indexed_annuity.h"
#include "base/error.h"
#include "modelpoint/modelpoint.h"

namespace quorvelin::scenarios {
class IndexLevels;
}

namespace quorvelin::projection {

struct CashFlows;

// One account of the record at t, per policy.
struct RolledAccount {
  std::string Name{};
  std::string Kind{};  // "fixed", "indexed", "separate", "collateral" or "shadow"
  double Value = 0;  // per policy at the start of t; 0 when no policy is in force
  double Rate = 0;   // the declared rate at t when the account has one, else the credited rate

  bool operator==(const RolledAccount&) const = default;
};

// The running monthly average of an averaging strategy's term in progress.
struct AverageToDate {
  double Sum = 0;
  double Start = 0;
  int64_t Months = 0;

  bool operator==(const AverageToDate&) const = default;
};

struct RolledStrategy {
  std::optional<double> Current{};  // cap, participation, spread, trigger, declared rate or credit
  std::optional<double> ToDate{};   // the index return of the term in progress up to t
  std::optional<AverageToDate> Average{};
  std::string Refusal{};  // why the state cannot be written; empty when it can

  bool operator==(const RolledStrategy&) const = default;
};

// The GLWB rider at t; amounts per policy of the record or pool.
struct GLWBRolled {
  int64_t Month = 0;
  double B = 0;   // benefit base of the policies not started
  double R = 0;   // simple roll-up base of those policies
  double U = 0;   // share of the policies whose withdrawals have started
  double S = 0;   // benefit base of the started share
  double A = 0;   // annual guaranteed withdrawal of the started share
  double SR = 0;  // simple roll-up base of the started share
  double YearGrowth = 1;
  int64_t RollUpYears = 0;
  bool Exhausted = false;
  int64_t StartAge = 0;
  bool StartAgeOK = false;
  bool Pool = false;
  bool Moved = false;
  bool Written = false;
  double UMoved = 0;
  bool Simple = false;
  bool FromValuation = false;
  bool ReadsCredited = false;

  bool operator==(const GLWBRolled&) const = default;
};

// The secondary guarantees at t, one entry per guarantee in guarantee order.
struct SGRolled {
  bool Written = false;
  bool Annual = false;
  std::vector<std::string> Names{};
  std::vector<bool> Dead{};
  std::vector<bool> Last{};
  std::vector<bool> Premium{};
  std::vector<double> Paid{};
  std::vector<double> Due{};
  bool HasDeficit = false;
  double Deficit = 0;
  int64_t PolicyMonth = 0;

  bool operator==(const SGRolled&) const = default;
};

struct RolledAccountValue;

// A pool of a GLWB cell, as far as the roll reads it. The pool step keeps
// the pool's state just before month t's move into it when a withdrawing
// pool receives policies in month t itself.
struct glwbPool {
  bool withdrawing = false;
  bool preSet = false;
  double preLives = 0;
  std::vector<double> preAV{};  // the pool's account values per policy before the move, in account order
};

// The policies of a cell moving from its pool not withdrawing to the
// withdrawing pools.
struct poolTransfer {
  std::vector<double> moved{};  // by month
};

// A GLWB cell's withdrawing pools, each as its own rolled record.
struct GLWBSplit {
  // No default member initializer: RolledAccountValue is not complete yet.
  std::vector<RolledAccountValue> Pools;
  double Utilised = 0;
  bool NoMore = false;

  bool operator==(const GLWBSplit&) const = default;

  // Appends a copy of the pool's rolled record; a pool that received
  // policies in month t itself is written as it stood before that move.
  void add(const RolledAccountValue& rolled, const glwbPool& pool);
};

struct RolledAccountValue {
  int64_t Month = 0;
  std::vector<RolledAccount> Accounts{};
  double Face = 0;
  std::optional<GraceTerms> Grace{};
  double LoanBalance = 0;
  std::optional<double> Minimum{};
  std::vector<RolledStrategy> Strategies{};
  std::optional<GLWBRolled> GLWB{};
  std::optional<SGRolled> SG{};
  std::vector<std::string> StrategyNames{};
  double Lives = 0;
  std::optional<GLWBSplit> Split{};
  std::vector<double> Allocation{};

  // A deep copy (a RolledAccountValue owns everything it holds).
  RolledAccountValue clone() const { return *this; }

  bool operator==(const RolledAccountValue&) const = default;
};

// ---- What the account-value loop leaves for writeRolledAV ----

struct AVAccountFlows {
  std::string Name{};
  std::string Kind{};
  std::vector<double> CreditedRate{};   // by month
  std::vector<double> DeclaredRates{};  // by month; empty when the account has none
  std::vector<double> AVStart{};        // account value at the start of each month, total
};

// The account-value result of one run, with the members the roll reads.
struct CashValueResult {
  std::vector<double> InForce{};
  std::vector<double> Face{};  // per policy
  std::vector<double> LoanBalanceBOM{};  // total; empty without loans
  std::vector<AVAccountFlows> Accounts{};
  std::optional<GraceTerms> RolledGrace{};  // kept by the grace step at the roll month
};

// Writes the accounts, face, loan and grace state of month t into the cash
// flows' rolled record, creating it when absent and clearing what an
// earlier record left there.
void writeRolledAV(CashFlows& cf, const CashValueResult& av, int64_t t);

// Records the guaranteed minimum cash value per policy at the rolled month,
// from the month-end values the cash-value step kept under "minimum cash
// value" (month 1 is the first). Nothing when the contract's premium
// percentage is 0 or no record was rolled.
base::Error writeRolledMinimum(CashFlows& cf, double premiumPct, const std::vector<double>& minimumCashValues);

// ---- Index sources and strategies ----

struct FixedGrowthMonthlySum {
  double Growth = 0;
  std::vector<double> MonthlyCap{};  // by policy year
  std::optional<double> Current{};
  double ToDate = 0;
};
struct FixedGrowthReturns {
  double Growth = 0;
  std::string Method{};
  double ToDate = 0;
  std::optional<AverageToDate> Average{};
};
struct MonthlySumReturns {
  std::shared_ptr<const scenarios::IndexLevels> Levels{};
  int Column = 0;
  std::vector<double> MonthlyCap{};
  std::optional<double> Current{};
  double ToDate = 0;
  double DividendYield = 0;
};
struct ScenarioIndexReturns {
  std::shared_ptr<const scenarios::IndexLevels> Levels{};
  int Column = 0;
  std::string Method{};
  double ToDate = 0;
  double DividendYield = 0;
  std::optional<AverageToDate> Average{};
};
// A strategy's index source; monostate for none.
using IndexSource =
    std::variant<std::monostate, FixedGrowthMonthlySum, FixedGrowthReturns, MonthlySumReturns, ScenarioIndexReturns>;

struct CreditingContext {
  int64_t Scenario = 1;
};

struct ToDateResult {
  std::optional<double> ToDate{};
  std::optional<AverageToDate> Average{};
  std::string Refusal{};
};

// The to-date return or running average of the term in progress at t, which
// began at projection month `from` (0: already running at the valuation
// date, so the record's own values continue); `start` is the policy month of
// the term's start.
ToDateResult rolledToDate(const IndexSource& src, int64_t from, int64_t t, int64_t start,
                          std::optional<double> current, std::string refusal, const CreditingContext& ctx);

// The renewal solver of a strategy, as far as the roll asks it.
class RenewalSolver {
 public:
  virtual ~RenewalSolver() = default;
  // The solve of the strategy's renewal; empty when it credits its option budget.
  virtual std::string Solve() const = 0;
  // The rate the committed renewal term exported, or the text saying why none can be.
  virtual std::pair<std::optional<double>, std::string> snapshotRate(const std::string& name, const std::string& method,
                                                                     const std::string& solve) const = 0;
  // The credit of the renewal term that began at `start` (projection month).
  virtual base::Result<double> creditOf(int64_t start, int64_t policyYear, const CreditingContext& ctx) const = 0;
};

struct IndexTerms {
  int64_t Months = 12;
  int64_t Start = 0;
};

struct strategySet {
  std::vector<assumptions::PolicyFIAStrategy> strats{};
  std::vector<IndexTerms> terms{};
  std::vector<IndexSource> indexes{};
  std::vector<double> alloc{};
  std::vector<std::shared_ptr<const RenewalSolver>> renewals{};  // null: none
};

// Records the strategies' rates, to-date returns and averages at t, when the
// cash flows hold a rolled record of month t. `accounts` are the run's
// accounts, in strategy order for the fixed ones' credited rates.
void writeRolledStrategies(CashFlows& cf, const ModelPoint& mp, const strategySet& set,
                           const std::vector<AVAccountFlows>& accounts, int64_t t, const CreditingContext& ctx);

// ---- GLWB cells and the rider's running state ----

// Opens a split of a GLWB cell at t on the rolled record of its pool not
// withdrawing. Null when there is nothing to split.
GLWBSplit* rolledSplitOf(CashFlows& cf, const poolTransfer& transfer, int64_t t);

// The GLWB rider's running state, as far as the snapshot reads it.
struct GLWB {
  const assumptions::PolicyGLWB* Design = nullptr;  // the record's terms of its design
  double b = 0, r = 0, u = 0, s = 0, a = 0, sr = 0;
  int64_t anniversaries = 0;
  double yearGrowth = 1;
  bool exhausted = false;
  bool inPool = false;
  bool notWithdrawingPool = false;
  double uMoved = 0;        // share moved to withdrawing pools so far
  double uMovedBefore = 0;  // the same before this month's moves
  bool movedBefore = false;  // some month before this one moved policies
  int64_t startAge = 0;
  int64_t issueAge = 0;
  int64_t rollMonth = 0;
  std::optional<GLWBRolled> rolled{};

  // Keeps the state at the start of roll month t, policy month p.
  void snapshot(int64_t t, int64_t p);
};

// ---- Secondary guarantees ----

struct CumulativePremiumGuarantee {
  double OpeningPaid = 0;
  double OpeningDue = 0;
  double InterestRate = 0;
  double Timing = 0;  // months into the month premiums are credited
  bool started = false;
  double paid = 0;
  double due = 0;
  double growth = 1;

  // The premiums paid and due, accumulated per policy, as the in-force
  // fields carry them at the snapshot.
  std::pair<double, double> openings() const;
};

struct SGMember {
  std::string Name{};  // as the in-force fields write it
  bool lost = false;
  bool passedLast = false;
  std::shared_ptr<CumulativePremiumGuarantee> Premium{};  // null unless premium based
};

struct MultiGuarantee {
  std::vector<SGMember> Members{};
  bool Annual = false;
  bool Lost = false;  // all lost
  int64_t rollMonth = 0;
  std::optional<SGRolled> rolled{};

  void snapshot();
};

}  // namespace quorvelin::projection
