// The engine of one line: one product, one liability basis, and the line's
// reserve, nonforfeiture and cash-value bases, unit rules, scenario and
// earned-rate path. It fixes the time grid every product loop, reserve basis
// and present value reads: the first day and calendar year of each
// projection month, the discount factors at the start of each month and at
// the cash-flow timing, the factor of the horizon's end and the expense
// inflation index.
//
//   QV_ASSIGN_OR_RETURN(Engine e, NewEngine(basis, {.HorizonMonths = 600,
//                                                  .ValuationDate = date,
//                                                  .Product = "term"}));
//   QV_TRY(e.SetScenario(3));
//   e.disc()[0];                  // (1 + i)^(-tau/12)
//   e.monthStart(1);              // the day after the valuation date, a month on
//
// Configure before projecting; while records are projected the engine is
// read-only and shared by every worker. Copies (the roll copy, a later
// start) are shallow: they share the basis, the bases, the maps, the renewal
// state and the month vectors.
#pragma once

#include <cstdint>
#include <functional>
#include <tuple>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

#include "assumptions/basis/attributes.h"
#include "assumptions/basis/basis.h"
#include "base/date.h"
#include "base/error.h"
#include "assumptions/basis/policy_basis.h"
#include "engine/cashvalue.h"
#include "engine/nonforfeiture.h"
#include "inforce/source.h"
#include "modelpoint/benefits.h"
#include "modelpoint/cashflows.h"
#include "settings/engine_config.h"
#include "settings/units.h"

namespace quorvelin::engine {

using projection::CashFlows;
using projection::Config;
using projection::FacePattern;

class Engine;
// What the projection of one record leaves beside its buffer.
struct Summary;
// The whole result of one projected record.
struct Result;
struct RunOptions;
struct RunResult;
class GroupedSource;
struct policyKey;
struct policyKeyHash;
using ProductLoop = base::Result<Summary> (*)(const Engine& e, const assumptions::PolicyBasis& pb, CashFlows& cf,
                                              const projection::ModelPoint& mp);

// A handle on the engine a reserve basis is given to ask for a policy's cash
// values at issue. The zero handle computes nothing.
struct IssueCashValues {
  const Engine* engine = nullptr;

  // months + 1 cash values per policy from issue, cut to 0 from the end of a
  // fixed term; none (and no error) without an engine or a basis that gives them.
  base::Result<std::vector<double>> Values(const projection::ModelPoint& mp, int64_t months) const;
};

// A line's reserve basis; implemented by the reserve subsystems. Read-only
// and shared by every worker.
class ReserveBasis {
 public:
  virtual ~ReserveBasis() = default;
  virtual std::string Name() const = 0;
  // The policy's opening reserve; writes the reserve columns of `cf`.
  virtual base::Result<double> PolicyReserves(const Summary& s, CashFlows& cf) const = 0;
};
// A reserve basis that values a policy with its cash values at issue; the
// engine then calls PolicyReservesWith in place of PolicyReserves.
class IssueCashValueReserve : public ReserveBasis {
 public:
  virtual base::Result<double> PolicyReservesWith(const Summary& s, CashFlows& cf,
                                                  const IssueCashValues& issue) const = 0;
};
// A reserve basis that writes the reinsurance reserve credit after the
// reinsurance step.
class ReserveCreditBasis : public ReserveBasis {
 public:
  [[nodiscard]] virtual base::Error ReserveCredit(const Summary& s, CashFlows& cf) const = 0;
};
// The optional capability of a reserve basis that values policy loans
// itself; asked once, when the basis is set.
class LoanValuer {
 public:
  virtual ~LoanValuer() = default;
  virtual bool ValuesLoans() const = 0;
};

// Monthly earned-rate paths; null when not given.
struct EarnedPaths {
  std::shared_ptr<const std::vector<double>> Net;
  std::shared_ptr<const std::vector<double>> Gross;
};

// What a run changes per scenario and per earned-rate pass.
struct RunSettings {
  int64_t scenario = 0;
  EarnedPaths earnedPath;
};

// The renewal-rate pricing state of indexed crediting, shared by every
// worker of a line and by the engine's copies; its contents and lock belong
// to the indexed crediting that uses it.
struct renewalState;

// The calendar year of each policy month of a record of a given duration.
struct calYearFn {
  const Engine* e = nullptr;
  int64_t d = 0;
  int operator()(int64_t m) const;
};

class Engine {
 public:
  // ---- configuration (before projecting) ----
  void SetAllowFutureIssue(bool allow) { allowFutureIssue_ = allow; }
  void SetReserveBasis(std::shared_ptr<const engine::ReserveBasis> b);
  void SetNonforfeitureBasis(std::shared_ptr<const engine::NonforfeitureBasis> b) { nonforf_ = std::move(b); }
  // Checked as a traditional product's cash values; a refused basis leaves
  // the previous one.
  [[nodiscard]] base::Error SetCashValueBasis(std::shared_ptr<const engine::CashValueBasis> b);
  // Binds the unit rules to the engine; null rules clear the binding.
  void SetUnitRules(std::shared_ptr<const projection::UnitRules> rules, projection::MonthDay yearEnd,
                    std::shared_ptr<const projection::UnitResults> results, const projection::Line& line);
  [[nodiscard]] base::Error SetScenario(int64_t k);
  [[nodiscard]] base::Error SetEarnedPath(const std::optional<std::vector<double>>& net,
                                          const std::optional<std::vector<double>>& gross);
  // The scenario and the earned paths in force (the paths shared, not copied).
  engine::RunSettings RunSettings() const { return {scenario_, earnedPath_}; }
  [[nodiscard]] base::Error RestoreRunSettings(const engine::RunSettings& s);

  // A copy whose projection keeps the roll state at month t, 0 < t < Months.
  base::Result<Engine> ForRoll(int64_t t) const;

  // ---- queries ----
  const std::vector<std::string>& Warnings() const { return warnings_; }
  double CashFlowTiming() const { return tau_; }
  const std::shared_ptr<const engine::CashValueBasis>& CashValueBasis() const { return cashValues_; }
  const std::shared_ptr<const engine::NonforfeitureBasis>& NonforfeitureBasis() const { return nonforf_; }
  const std::shared_ptr<const engine::ReserveBasis>& ReserveBasis() const { return reserves_; }
  // The first day of each month; empty for an undated line.
  std::span<const base::Date> PeriodStarts() const { return periodStart_; }
  int64_t Months() const { return n_; }
  bool UsesScenarios() const;
  std::string ScenarioFile() const;
  int64_t Scenarios() const;
  int64_t Scenario() const;
  bool ReadsEarnedRate() const { return basis_->ReadsEarnedRate(); }
  const EarnedPaths& EarnedPath() const { return earnedPath_; }
  bool AllowFutureIssue() const { return allowFutureIssue_; }
  bool CededByFlows() const { return cededByFlows_; }
  const projection::unitBinding* Units() const { return units_.get(); }
  const assumptions::Basis& GetBasis() const { return *basis_; }
  const Config& GetConfig() const { return cfg_; }
  int64_t RollAt() const { return rollAt_; }
  int64_t MonthOffset() const { return monthOffset_; }
  // The in-force attribute uses of the basis, worked out on the first call;
  // safe from any number of tasks.
  const assumptions::Attributes& Attributes() const;

  // The cash-value basis built for a `cash_values` rule value, by its
  // identity; null for a value the basis does not hold.
  const engine::CashValueBasis* specCV(const assumptions::CashValueSpec* spec) const;
  const FacePattern* specFace(const assumptions::DeathBenefitSpec* spec) const;
  // Refuses a record with modified premiums that the nonforfeiture basis
  // cannot value while its cash values (the engine's own basis, else that of
  // the record's resolved rule `rule`, which may be null) rest on the
  // nonforfeiture minimum.
  base::Error checkModifiedNonforfeiture(const ModelPoint& mp, const assumptions::CashValueSpec* rule) const;

  // ---- the time grid ----
  // The first day of projection month t (any t); none when undated.
  std::optional<base::Date> monthStart(int64_t t) const;
  calYearFn calYearOf(int64_t d) const { return {this, d}; }
  int valYear() const { return valYear_; }
  std::span<const int> calYear() const { return calYear_; }
  std::span<const double> disc() const { return disc_; }
  std::span<const double> discBOM() const { return discBOM_; }
  double discEnd() const { return discEnd_; }
  std::span<const double> expenseIdx() const { return expenseIdx_; }
  double inflation() const { return inflation_; }
  // The monthly inflation index at `rate` over this engine's months: the
  // shared index at the engine's own rate (never write it), else computed
  // into `buf` from the valuation month.
  std::span<const double> inflationIndex(std::vector<double>& buf, double rate) const;
  // A fresh per-policy buffer of the engine's months, owned by the worker
  // (or the in-force reader's projection check) that projects into it.
  std::unique_ptr<CashFlows> NewCashFlows() const;
  // Copies the discount factors into the buffer's Discount, DiscountBOM and
  // DiscountEOM (the next month's start; the horizon's end for the last).
  void writeDiscounts(CashFlows& cf) const;

  // ---- the traditional loop (src/products/traditional) ----
  // Projects one term, whole life, preneed or endowment record into `cf`
  // from the valuation date to the horizon; the record as completed by the
  // set-up is the summary's. On an error the summary is empty and `cf`
  // holds what was written so far.
  base::Result<Summary> projectTraditional(const assumptions::PolicyBasis& pb, const ModelPoint& mp,
                                           CashFlows& cf) const;
  // Completes the record from the product's inputs and refuses one whose
  // cover has ended or that is at or past its maturity age.
  [[nodiscard]] base::Error prepareTraditionalContract(ModelPoint& mp, const assumptions::PolicyBasis& pb) const;
  // n + 1 cash values per policy from the valuation date, n the horizon,
  // cut at the end of cover; read with the buffer's nonforfeiture schedule
  // when the engine has a nonforfeiture basis (`hasNF`).
  base::Result<std::vector<double>> traditionalCashValues(const ModelPoint& mp, const engine::CashValueBasis& b,
                                                          bool hasNF, bool afterPremium, bool start,
                                                          const CashFlows& cf) const;

  // ---- riders (src/products/traditional/riders.cpp) ----
  // The record's riders resolved against the line's riders list, or null
  // when it attaches none; every problem of the record one a line.
  base::Result<std::shared_ptr<const projection::riderPolicy>> newRiderPolicy(
      const projection::ModelPoint& mp, const assumptions::PolicyBasis& pb) const;
  // Adds the riders to a record's flows after its product loop: premiums
  // with their commissions and expenses, claims, in force, chargebacks.
  [[nodiscard]] base::Error applyRiders(CashFlows& cf, const projection::ModelPoint& mp,
                                        const assumptions::PolicyBasis& pb) const;
  // Whether a term rider of the record (on the insured or a secondary life)
  // is in force at the valuation date; false on any failure.
  bool HasAttachedTermRider(const projection::ModelPoint& mp, const assumptions::PolicyBasis& pb) const;

  // ---- the payout annuity loop (src/products/payout) ----
  // Projects one spia record into `cf` through its joint-life states,
  // survivor payments, refunds and lump sums; the summary carries the
  // record's own annuity terms. On an error the summary is empty and the
  // buffer's columns are not to be read.
  base::Result<Summary> projectAnnuity(const ModelPoint& mp, const assumptions::PolicyBasis& pb, CashFlows& cf) const;

  // ---- projecting one record (project.cpp) ----
  // The record projected into `cf`, a buffer of this engine's months that
  // is overwritten; on failure its contents are undefined. The record is
  // worked on in the buffer's own copy, whose storage the next record
  // reuses; the loop's copy is the summary's.
  base::Result<engine::Summary> ProjectInto(CashFlows& cf, const projection::ModelPoint& mp) const;
  // ProjectInto with a fresh buffer.
  base::Result<engine::Result> Project(const projection::ModelPoint& mp) const;
  assumptions::Policy policyOf(const projection::ModelPoint& mp) const;
  // Before projecting: whether the record could elect extended term on this
  // line (an election above 0, periodic premiums and a purchase month still
  // in the premium period at the valuation date).
  bool CanElectExtendedTerm(const projection::ModelPoint& mp, const assumptions::PolicyBasis& pb) const;
  // Readies a term record (changed in place) for IssueCashValues::Values;
  // false, with no error, when the engine cannot value it.
  std::pair<IssueCashValues, bool> PrepareTermIssueCashValues(projection::ModelPoint& mp,
                                                              const assumptions::PolicyBasis& pb) const;
  // Settles the record's durations and refuses premiums paid on a new sale.
  [[nodiscard]] base::Error prepare(projection::ModelPoint& mp) const;
  [[nodiscard]] base::Error setDurations(projection::ModelPoint& mp) const;
  // The projection month whose first day `d` is.
  base::Result<int64_t> issueMonth(base::Date d) const;
  // The prepared record, given a premium pattern from the basis when it has
  // none, moves into the summary.
  base::Result<engine::Summary> projectCashFlows(CashFlows& cf, projection::ModelPoint& mp) const;
  // The lapse at the horizon, after the product loop and riders.
  void atHorizon(CashFlows& cf, engine::Summary& s) const;
  // Replaces the product's loop (a synthetic loop for tests and benches).
  void SetProductLoop(ProductLoop loop) { loop_ = loop; }

  // ---- future issues (future.cpp) ----
  // A copy that starts m months later (0 <= m <= Months): its valuation
  // date the day before month m, its month vectors views of this engine's
  // from month m on, so it still discounts to this engine's valuation date.
  Engine from(int64_t m) const;
  // A record issued in a later month (negative DurationMonths), projected
  // from its issue on a copy starting then and placed into `cf`.
  base::Result<engine::Summary> projectFutureIssue(const projection::ModelPoint& mp, CashFlows& cf) const;
  // Places `src`, a projection of the copy `m` months later, into `dst`:
  // months before m empty, the rest shifted; `dst` keeps its working space.
  void place(CashFlows& dst, CashFlows& src, int64_t m) const;

  // ---- grouping (group.cpp) ----
  // Reads `src` to its end (or until grouping gives up) and gives its
  // records grouped into model points. `keep` says which records stay
  // alone; `onRecord` hears each record's id and its model point's.
  base::Result<GroupedSource> Group(
      projection::Source& src, const std::function<bool(const projection::ModelPoint&)>& keep,
      const std::function<base::Error(const std::string&, const std::string&)>& onRecord) const;
  // The record's prepared durations (duration months, paid months), and
  // whether the preparation passed; the record is left as it was.
  std::tuple<int64_t, int64_t, bool> preparedDurations(projection::ModelPoint& mp) const;

  // ---- the parallel run (run.cpp) ----
  // Every record of `src` projected on several workers and summed into group
  // aggregates, merged in reading order. Stopping `stop` cancels the run.
  base::Result<engine::RunResult> Run(std::stop_token stop, projection::Source& src, const RunOptions& opts) const;
  // The bytes of one group aggregate over this engine's months.
  int64_t AggregateBytes() const;
  // How many group aggregates the in-flight limit holds.
  int64_t MaxGroups() const;
  // The detail kept in flight: the bytes needed and those of one record.
  std::pair<int64_t, int64_t> InFlightDetail(int64_t workers, int64_t size, const RunOptions& opts) const;
  [[nodiscard]] base::Error CheckInFlight(int64_t workers, int64_t size, const RunOptions& opts) const;

 private:
  friend base::Result<Engine> NewEngine(std::shared_ptr<const assumptions::Basis> basis, Config cfg);
  struct grid;
  struct specMaps;
  struct attrsCache;

  base::Error setModcoRates() const { return {}; }  // no treaties yet: nothing to rebuild
  std::pair<scenarios::InterestRatesPtr, int64_t> interestScenarios() const;

  std::shared_ptr<const assumptions::Basis> basis_;
  std::shared_ptr<const projection::unitBinding> units_;
  std::shared_ptr<const engine::ReserveBasis> reserves_;
  std::shared_ptr<const engine::NonforfeitureBasis> nonforf_;
  std::shared_ptr<const engine::CashValueBasis> cashValues_;
  bool cededByFlows_ = false;
  std::shared_ptr<const specMaps> specs_;
  int64_t scenario_ = 0;
  EarnedPaths earnedPath_;
  std::shared_ptr<attrsCache> attrs_;
  bool allowFutureIssue_ = false;
  Config cfg_;
  int64_t n_ = 0;
  bool hasDates_ = false;
  int valYear_ = 0;
  double tau_ = 0.5;
  std::shared_ptr<const grid> grid_;  // the storage the views below look into
  std::span<const base::Date> periodStart_;
  std::optional<base::Date> calStart_;
  std::span<const int> calYear_;
  std::span<const double> disc_;
  std::span<const double> discBOM_;
  double discEnd_ = 1;
  std::span<const double> expenseIdx_;
  double inflation_ = 0;
  std::vector<std::string> warnings_;
  std::shared_ptr<renewalState> renewal_;
  int64_t monthOffset_ = 0;
  int64_t rollAt_ = 0;
  ProductLoop loop_ = nullptr;  // the product's loop; null when it has none
};

// The engine of a line, or the first failure of its checks: the product,
// the cash-flow timing, the deprecated per-product timings, mortality
// improvement without a valuation date, and the cash-value and death-benefit
// rule values.
base::Result<Engine> NewEngine(std::shared_ptr<const assumptions::Basis> basis, Config cfg);

}  // namespace quorvelin::engine
