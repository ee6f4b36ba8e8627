// The summed monthly results of a group of policies (`Aggregate`) and the
// records it holds: one per treaty, the account-value detail, new issues
// and the statutory reserve families. The steps that add a policy or merge
// a group are the run's; these are the records, their column sets and the
// pair tables that join a policy buffer's columns with a group's.
//
//   Aggregate g;
//   aggregateCols().allocBlock(g, n);        // 37 zero columns in one block
//   for (const policyPairGroup& p : policyPairsByGroup())
//     if (written & p.group) p.pairs.add(g, cf);
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "engine/columns.h"
#include "engine/feature_aggregates.h"
#include "engine/presentvalues.h"
#include "modelpoint/cashflows.h"

namespace quorvelin::engine {

// What remains and what is paid at the horizon, of a record or a group.
struct HorizonTotals {
  double InForce = 0;
  double Value = 0;
  double Lapsed = 0;
  double Paid = 0;
  double LoanNetting = 0;
  double LoanWriteOff = 0;
  double CededPaid = 0;

  void add(const HorizonTotals& o);
};

// Records whose minimum cash value is high against their account value.
struct HighMinimum {
  int64_t Records = 0;
  double Policies = 0;
  double MinimumCashValue = 0;
  double AccountValue = 0;

  void add(const HighMinimum& o);
};

// Cells of a group with a condition worth a warning: how many, the first
// few by name, and the summed value (most often policies).
inline constexpr int EarlyNCVCellsKept = 5;
struct CellTally {
  int64_t Cells = 0;
  std::vector<std::string> FirstCells;
  double Policies = 0;

  // One more cell of value v.
  void add(const std::string& cell, double v);
  void merge(const CellTally& o);
};

// The charge kinds whose current rate a cap can hold at its guaranteed
// maximum, in this order.
inline constexpr int capCharges = 6;
inline constexpr std::string_view capChargeNames[capCharges] = {
    "COI", "premium load", "per premium charge", "policy fee", "per 1,000 charge", "% of account value charge"};
struct CapCharge {
  int64_t Cells = 0;
  double Policies = 0;
  int64_t FirstIssueAge = 0;
  int64_t FirstYear = 0;
};
struct CapTally {
  CapCharge Charges[capCharges]{};

  // Adds another tally: each kind it counted, the first cell's issue age
  // and year taken while this one has none.
  void merge(const CapTally& o);
};

struct AVAggregate {
  MonthVector AccountValueBOM, AVPremiums, FrontEndLoads, PremiumBonuses, AVDeficitRepaid, InterestCredited, COICharges,
      PolicyFees, Per1000Charges, MEFees, RiderFees, AssetFees, LivingBenefitFees, ArrearsFees, AVPartialWithdrawals,
      DeathAV, SurrenderAV, MaturityAV, LapseAV, AVTransfers, SurrenderCharges, MVA, MCVTopUp;
};

struct TreatyAggregate {
  std::string Name;
  std::string Form;
  MonthVector Premiums, Allowances, DeathBenefits, Surrenders, PartialWithdrawals, AnnuityPayments, Annuitizations,
      Maturities, RiderClaims, NAR, YRTPremiums, ReserveBOM, ReserveEOM, ModcoAdjustment, RecapturePayment,
      InitialPremium, CedingCommission;
  double OpeningCededReserve = 0;
  double OpeningYRTCredit = 0;
  bool SettlesRecapture = false;
  bool Inception = false;
  TreatyPVs PV{};
};

// A group's new issues by issue month.
struct NewBusinessAggregate {
  MonthVector Issued;
  MonthVector FirstPremium;
  int64_t FirstMonth = -1;
  int64_t LastMonth = -1;

  // Widens FirstMonth and LastMonth to take in first..last.
  void months(int64_t first, int64_t last);
  // The policies issued over all months.
  double Issues() const;
};

struct USStatAggregate {
  MonthVector DeficiencyReserves;
};

struct DeferredPremiumAggregate {
  MonthVector Asset;
  double Opening = 0;
};

struct ULStatAggregate {
  MonthVector UL585, SGBasic, SGDeficiency;
};

struct NPRAggregate {
  MonthVector ReinsuranceCredit, MinimumNPR, DETNetPremiums, DETGrossPremiums;
  double OpeningCredit = 0;
  double DETDeathsPE = 0;
  double DETDeathsCSO = 0;
};

struct RiderAggregate {
  MonthVector Premiums, DeathClaims, Claims, CIClaims, ResidualInForce, ResidualDeathBenefits;
  double PVPremiums = 0;
  double PVDeathClaims = 0;
  double PVClaims = 0;
};

struct Summary;

// The participating sums of a group: the policy columns of the same names,
// the present values and opening amounts, and what kinds of dividend its
// policies have.
struct ParAggregate {
  MonthVector Dividends, DividendsCash, DividendsToPUA, DividendsToAccumulation, PremiumReductions, PUAFace,
      PUAPurchased, PUADeathBenefits, PUASurrenders, Accumulations, AccumulationInterest, AccumulationPayouts,
      TerminalDividends, PostMortemDividends, AccumulationDeathPayouts, InterimBonuses, InterestAdjustment;
  bool InterestAdjusted = false;  // some record had a dividend interest adjustment
  double PVDividendsPaid = 0;
  double OpeningPUAFace = 0;
  double OpeningAccumulations = 0;
  MonthVector ReservedAccumulations;  // of the policies whose reserve includes them
  double OpeningReservedAccumulations = 0;
  bool Scale = false;  // some record (not interest-sensitive whole life) takes dividends rather than bonuses
  bool Bonus = false;  // some such record takes reversionary bonuses
  double PVBonusesDeclared = 0;
  double PVTerminalBonuses = 0;
  bool Participating = false;

  // Adds one policy's columns and amounts (products/traditional).
  void addPolicy(const ParFlows& p, const Summary& s);
  void merge(const ParAggregate& o);
};

// The endowment sums of a group.
struct EndowmentAggregate {
  MonthVector Maturities, SurvivalBenefits, Matured;
  double PVMaturities = 0;
  double PVSurvivalBenefits = 0;
};

// The payout-annuity states of a group; lower-case column names. The
// operations are the payout annuity loop's (src/products/payout).
struct AnnuityAggregate {
  MonthVector BothAlive, SurvivorInForce, RefundInForce, PrimaryDeaths, SecondaryDeaths, SurvivorPayments, RefundPayments,
      DeathBenefits, ContractsEnded;

  // The nine values of month t in column order; nine zeros for an absent
  // aggregate.
  static std::array<double, 9> Values(const std::optional<AnnuityAggregate>& g, size_t t);
  // Adds a payout annuity policy's flows over the group's n months, making
  // the aggregate with the group's first such policy; an absent policy
  // record changes nothing. A single life adds nothing to the joint states.
  static void addPolicy(std::optional<AnnuityAggregate>& g, const std::optional<projection::AnnuityFlows>& p,
                        int64_t n);
  // Adds another group's aggregate, month by month.
  static void merge(std::optional<AnnuityAggregate>& g, const std::optional<AnnuityAggregate>& o, int64_t n);
};

struct Summary;

struct Aggregate {
  int64_t Records = 0;
  double Policies = 0;
  MonthVector InForce, Deaths, Lapses, ShockLapses, Expiries, Maturities, MaturityCount, CIClaimants, Premiums,
      DeathBenefits, Expenses, AcqExpenses, PremiumTax, Commissions;
  bool MinimumAtExits = false;
  MonthVector CommissionChargebacks;
  bool Chargebacks = false;
  MonthVector Surrenders, AnnuityPayments, CertainInForce, PartialWithdrawals, AccountValue, Annuitizations,
      AnnuitizationAV;
  std::optional<AVAggregate> AV;
  PresentValues PV{};
  double EndInForce = 0;
  HorizonTotals Horizon{};
  double OpeningCashValue = 0;
  engine::HighMinimum HighMinimum{};
  double OpeningReserve = 0;
  MonthVector Reserves;
  std::optional<ParAggregate> Par;
  std::optional<EndowmentAggregate> Endowment;
  MonthVector CededPremiums, Allowances, CededDeathBenefits, CededSurrenders, CededAnnuityPayments, YRTPremiums,
      ModcoAdjustment, CededAnnuitizations, CededRiderClaims, CededReserves, ReserveCredit;
  double OpeningCededReserve = 0;
  double OpeningReserveCredit = 0;
  double OpeningYRTCredit = 0;
  MonthVector RecapturePayments, InitialPremiums, CedingCommissions;
  bool Recaptures = false;
  bool Inception = false;
  double OpeningRecapturePayments = 0;
  std::vector<TreatyAggregate> ByTreaty;
  std::optional<AnnuityAggregate> Annuity;
  std::optional<DeferredPremiumAggregate> DeferredPremium;
  std::optional<PUAReserveFlows> PUAReserve;
  std::optional<ULStatAggregate> ULStat;
  std::optional<NPRAggregate> NPR;
  std::optional<USStatAggregate> USStat;
  std::optional<RiderAggregate> Riders;
  std::optional<NewBusinessAggregate> NewBusiness;
  // The product families' sub-records that their own subsystems add and
  // merge (familySteps); the views below read what they say. Each is none
  // when no record of the group has the feature.
  std::optional<FIAAggregate> FIA;
  std::optional<GLWBAggregate> GLWB;
  std::optional<SGAggregate> SG;
  std::optional<LoanAggregate> Loans;
  std::optional<ISWLAggregate> ISWL;
  std::optional<projection::ChargeCapFlows> Caps;
  std::optional<ETIAggregate> ETI;
  std::optional<projection::GraceFlows> Grace;
  std::optional<projection::BonusFlows> Bonus;
  std::optional<CellTally> EarlyNCV, MinimumUnguaranteed, RateClamped, ETIEndowmentAboveFace, ETIEndowmentCapped;
  double ETIEndowmentUnused = 0;
  std::optional<CellTally> Section6Shortfall;  // records below the Model 805 Section 6 minimum
  std::optional<CapTally> Capped;

  // A new group of n months: the 37 columns as one zeroed block.
  static Aggregate New(int64_t n);
  // The group's month count.
  size_t Len() const { return InForce.size(); }
  // Adds one projected record: its buffer after reserves and reinsurance,
  // and its summary.
  void AddPolicy(const CashFlows& cf, const Summary& s);
  // Adds another group; `o` is not changed.
  void Merge(const Aggregate& o);
  // An independent copy.
  Aggregate Clone() const;
  // Renames the secondary-guarantee columns (by guarantee name) to the line
  // name, "_" and the guarantee name, so that guarantees of several lines
  // stay apart once merged; nothing without them or when already keyed so.
  void KeyGuaranteesByLine(const std::string& line);
  // The treaty aggregate of that name, appended when missing.
  TreatyAggregate& treaty(const std::string& name, const std::string& form);

  double NetCommissions(size_t t) const;
  // The net cash flow of month t before reinsurance. Cash dividends are not
  // in it: the readers of a group subtract the participating cash
  // dividends themselves.
  double Net(size_t t) const;
  double Settlements(size_t t) const;
  double ReinsuranceEffect(size_t t) const;
  double NetCashFlowAfterReinsurance(size_t t) const;
  double ReservesNetOfCeded(size_t t) const;
  double ModcoReserveHeld(size_t t) const;
  double ReserveNetOfCoinsurance(size_t t) const;
  // The group's cash dividends of month t (t within its months); 0 without
  // participating policies.
  double CashDividends(size_t t) const;
  double OpeningNetReserve() const { return OpeningReserve - OpeningCededReserve; }
  double OpeningReserveNetOfCoinsurance() const { return OpeningReserve - OpeningReserveCredit; }
};

// The group's new-business record, made of its month count when absent.
NewBusinessAggregate& orNewBusiness(Aggregate& g);

TreatyAggregate NewTreatyAggregate(std::string name, std::string form, int64_t n);
void addTreaty(TreatyAggregate& dst, const TreatyAggregate& o);
double CededBenefits(const TreatyAggregate& a, size_t t);
double NetEffect(const TreatyAggregate& a, size_t t);

// The participating and endowment families' steps, defined with the
// traditional loop (src/products/traditional). A policy with participating
// flows makes the group's ParAggregate and marks the group participating
// (unless the product is iswl), a bonus line's policy adds its bonuses'
// present values; the endowment sums are valued with each policy's own
// discount factors.
void addParticipating(Aggregate& g, const CashFlows& cf, const Summary& s);
void mergeParticipating(Aggregate& g, const Aggregate& o);
void addEndowment(Aggregate& g, const CashFlows& cf);
void mergeEndowment(Aggregate& g, const std::optional<EndowmentAggregate>& o);
// A record's extended-term columns and its end in force on extended term.
void addETI(Aggregate& g, const CashFlows& cf, const Summary& s);
void mergeETI(Aggregate& g, const std::optional<ETIAggregate>& o);

// One product family's step of adding a record into a group and of merging
// two groups; a family's subsystem fills its entry. The steps run in the
// list's order; a null step does nothing.
struct familyStep {
  std::string_view family;
  void (*add)(Aggregate& g, const CashFlows& cf, const Summary& s) = nullptr;
  void (*merge)(Aggregate& g, const Aggregate& o) = nullptr;
};
std::span<const familyStep> familySteps();

// The key of the company total: NUL then "total" (six bytes).
inline const std::string TotalKey("\0total", 6);
// The group as files and messages print it: "ALL" for the total key.
inline std::string_view groupLabel(std::string_view key) {
  return key == TotalKey ? std::string_view("ALL") : key;
}

// The group aggregates of a run, by group key; the total under TotalKey.
struct RunResult {
  std::unordered_map<std::string, Aggregate> Groups;

  // Every key but the total in byte order, then the total key.
  std::vector<std::string> GroupKeys() const;
};

const colSet<Aggregate>& aggregateCols();
const colSet<TreatyAggregate>& treatyAggCols();
const colSet<AVAggregate>& avAggCols();
const colSet<NewBusinessAggregate>& nbAggCols();
const colSet<USStatAggregate>& usStatAggCols();
const colSet<DeferredPremiumAggregate>& deferredPremiumAggCols();
const colSet<ULStatAggregate>& ulStatAggCols();
const colSet<NPRAggregate>& nprAggCols();
const colSet<RiderAggregate>& riderAggCols();
const colSet<AnnuityAggregate>& annuityAggCols();
// The published names of the group's payout-annuity columns (header lists).
const std::vector<std::string>& AnnuityAggregateColumns();
const colSet<ParAggregate>& parAggCols();
const colSet<EndowmentAggregate>& endowmentAggCols();

// One row of the policy pairs: a column group of the buffer and the
// aggregate columns that take its columns.
struct policyPairGroup {
  colGroup group = 0;
  engine::pairs<Aggregate, CashFlows> pairs;
};
const std::vector<policyPairGroup>& policyPairsByGroup();
const pairs<Aggregate, CashFlows>& policyPairs();  // the rows joined
const pairs<Aggregate, CededFlows>& cededTotalPairs();
const pairs<TreatyAggregate, CededFlows>& treatyPairs();
const pairs<AVAggregate, CashFlows>& avPairs();

}  // namespace quorvelin::engine
