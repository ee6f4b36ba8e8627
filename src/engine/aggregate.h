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

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "engine/columns.h"
#include "engine/presentvalues.h"
#include "modelpoint/cashflows.h"

namespace quorvelin::engine {

struct HorizonTotals {
  double InForce = 0;
  double Value = 0;
  double Lapsed = 0;
  double Paid = 0;
  double LoanNetting = 0;
  double LoanWriteOff = 0;
  double CededPaid = 0;
};

struct HighMinimum {
  int64_t Records = 0;
  double Policies = 0;
  double MinimumCashValue = 0;
  double AccountValue = 0;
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

struct NewBusinessAggregate {
  MonthVector Issued;
  MonthVector FirstPremium;
  int64_t FirstMonth = -1;
  int64_t LastMonth = -1;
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
  bool InterestAdjusted = false;
  double PVDividendsPaid = 0;
  double OpeningPUAFace = 0;
  double OpeningAccumulations = 0;
  MonthVector ReservedAccumulations;  // of the policies whose reserve includes them
  double OpeningReservedAccumulations = 0;
  bool Scale = false;
  bool Bonus = false;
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

// The payout-annuity states of a group; lower-case column names.
struct AnnuityAggregate {
  MonthVector BothAlive, SurvivorInForce, RefundInForce, PrimaryDeaths, SecondaryDeaths, SurvivorPayments, RefundPayments,
      DeathBenefits, ContractsEnded;
};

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

  // The group's month count.
  size_t Len() const { return InForce.size(); }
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
