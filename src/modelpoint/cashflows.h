// The monthly result buffer of one model point: its columns by projection
// month (month 0 starts the day after the valuation date), the optional
// sub-records of the product features it carries (each absent when the
// record has no such feature), one ceded-flow record per treaty, the timing
// of each flow kind and the worker's working space.
//
//   CashFlows cf;
//   cf.InForce = {100, 98, 96};
//   cf.ETI = ETIFlows{.RolledMonth = 2, .Rolled = {{.ExpiryMonth = 140, .Lives = 1}}};
//   CashFlows copy = cf;   // a deep copy: columns, sub-records, ceded flows
//
// Counts are policies held as doubles; amounts are totals over the record's
// policies unless a member says per policy. The column sets that allocate,
// clear, copy and sum these records, and the buffer's operations, are the
// engine's (src/engine); the records stay here because the rolled-record
// code reads them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "assumptions/mortality/experience_mortality.h"
#include "base/date.h"
#include "modelpoint/month_vector.h"
#include "modelpoint/riders.h"
#include "modelpoint/rolled_av.h"
#include "modelpoint/timing.h"

namespace quorvelin::projection {

// The column groups of the buffer, as bits of its `written` and `full` masks.
using colGroup = uint16_t;
inline constexpr colGroup grpCore = 0x0001;
inline constexpr colGroup grpDecrements = 0x0002;
inline constexpr colGroup grpTraditional = 0x0004;
inline constexpr colGroup grpPLT = 0x0008;
inline constexpr colGroup grpROP = 0x0010;
inline constexpr colGroup grpFace = 0x0020;
inline constexpr colGroup grpCashValues = 0x0040;
inline constexpr colGroup grpExits = 0x0080;
inline constexpr colGroup grpPartialWithdrawals = 0x0100;
inline constexpr colGroup grpAnnuity = 0x0200;
inline constexpr colGroup grpAccountValue = 0x0400;
inline constexpr colGroup grpUL = 0x0800;
inline constexpr colGroup grpReserves = 0x1000;
inline constexpr colGroup grpMinimum = 0x2000;
inline constexpr colGroup grpStatAdjust = 0x4000;
inline constexpr colGroup grpAll = 0x7FFF;

// One month's expense and commission items, all policies.
struct expenseMonth {
  double maintenance = 0;
  double premium = 0;
  double premiumTax = 0;
  double acquisition = 0;
  double upfront = 0;
  double trail = 0;
  double chargeback = 0;
  double rateDeath = 0;
  double rateLapse = 0;
  double basePerPolicy = 0;
  double onBase = 0;
  double onLast = 0;
};

// The expense and commission columns embedded in the buffer and in the
// account-value flows.
struct ExpenseFlows {
  MonthVector Expenses{};
  MonthVector MaintenanceExpenses{};
  MonthVector PremiumExpenses{};
  MonthVector PremiumTax{};
  MonthVector AcquisitionExpenses{};
  MonthVector Commissions{};
  MonthVector CommissionsUpfront{};
  MonthVector CommissionsTrail{};
  MonthVector CommissionChargebacks{};
  MonthVector ChargebackRateDeath{};
  MonthVector ChargebackRateLapse{};
  MonthVector CommissionBasePerPolicy{};  // per policy
  bool Chargebacks = false;          // the record's basis has chargebacks; not a column

  // Writes one month's items at month t; every column is overwritten there.
  void set(size_t t, const expenseMonth& m);
  // Commissions less chargebacks of month t (the commissions alone when the
  // chargeback column has no storage).
  double NetCommissions(size_t t) const;

  bool operator==(const ExpenseFlows&) const = default;
};

// Payout annuity states and payments by month.
struct AnnuityFlows {
  // The primary life's rated-age grade-off of its mortality; none without one.
  std::optional<assumptions::RatedAgeGradeOff> RatedAgeGradeOff{};
  bool Joint = false;  // the contract has a second life
  MonthVector BothAlive{};
  MonthVector PrimaryOnly{};
  MonthVector SecondaryOnly{};
  MonthVector RefundInForce{};
  MonthVector PrimaryDeaths{};
  MonthVector SecondaryDeaths{};
  MonthVector SecondaryQx{};
  MonthVector SecondaryQxMonth{};
  MonthVector SurvivorPayments{};
  MonthVector RefundPayments{};
  MonthVector RefundLumpSums{};
  MonthVector DeferralDeathBenefits{};
  MonthVector PaymentAmount{};  // per contract
  MonthVector ContractsEnded{};

  bool operator==(const AnnuityFlows&) const = default;
};

struct ModelPoint;

// One cohort of policies on extended term at the roll month; totals of the
// cohort.
struct ETICohort {
  int64_t ExpiryMonth = 0;  // the policy month at whose start the cover ends
  double Lives = 0;
  double Amount = 0;
  double Endowment = 0;

  bool operator==(const ETICohort&) const = default;
};

struct ETIFlows {
  MonthVector Elections{};
  MonthVector InForce{};
  MonthVector AmountInForce{};
  MonthVector Deaths{};
  MonthVector Expiries{};
  int64_t RolledMonth = 0;  // t when kept by a roll's projection
  std::vector<ETICohort> Rolled{};
  bool lapseBeforePremium = false;

  // Whether the record could elect extended term, on the lapse timing kept here.
  bool CanElect(const ModelPoint& mp) const;

  bool operator==(const ETIFlows&) const = default;
};

// Dividends, paid-up additions and bonuses.
struct ParFlows {
  MonthVector Dividends{};
  MonthVector DividendsCash{};
  MonthVector DividendsToPUA{};
  MonthVector DividendsToAccumulation{};
  MonthVector PremiumReductions{};
  MonthVector PUAPurchased{};
  MonthVector PUAFace{};  // total
  MonthVector PUADeathBenefits{};
  MonthVector PUACashValue{};  // per policy
  MonthVector CashValueWithoutAccumulations{};
  double OpeningCashValueWithoutAccumulations = 0;  // total, at the valuation
  bool ReserveIncludesAccumulations = false;        // copied from the summary once reserved
  MonthVector PUASurrenders{};
  MonthVector Accumulations{};  // total
  MonthVector AccumulationInterest{};
  MonthVector AccumulationPayouts{};
  MonthVector AccumulationDeathPayouts{};
  MonthVector TerminalDividends{};
  MonthVector PostMortemDividends{};
  MonthVector InterimBonuses{};
  MonthVector DeathBenefitPerPolicy{};
  MonthVector InterestAdjustment{};
  bool InterestAdjusted = false;  // the policy's dividends are interest-adjusted
  bool Bonus = false;             // a bonus basis
  double RolledCredit = 0;        // premium credit per policy at the roll month
  double RolledCreditHeld = 0;    // premium credit held to the next anniversary, total
  int64_t RolledMonth = 0;

  bool operator==(const ParFlows&) const = default;
};

struct EndowmentFlows {
  MonthVector SurvivalBenefits{};
  MonthVector Matured{};

  bool operator==(const EndowmentFlows&) const = default;
};

// Reserves held for paid-up additions.
struct PUAReserveFlows {
  MonthVector Reserve{};
  double Opening = 0;

  bool operator==(const PUAReserveFlows&) const = default;
};

struct LoanFlows {
  MonthVector BalanceBOM{};  // total
  MonthVector NewLoans{};
  MonthVector InterestAccrued{};
  MonthVector Netting{};
  MonthVector WriteOff{};
  MonthVector OverloanLapses{};
  MonthVector CollateralValue{};
  MonthVector CollateralInterest{};
  MonthVector BalanceEOM{};
  MonthVector PaidUpConversion{};
  bool InReserve = false;  // the line's reserve basis values the loan itself
  double PVNewLoans = 0;
  double PVNetting = 0;
  double PVWriteOff = 0;
  double OpeningBalance = 0;

  bool operator==(const LoanFlows&) const = default;
};

struct RiderColumns {
  std::string Name{};
  std::string Kind{};
  bool Secondary = false;  // the rider covers a secondary life
  MonthVector Premiums{};
  MonthVector Claims{};
  MonthVector InForce{};
  MonthVector SecondaryLives{};

  bool operator==(const RiderColumns&) const = default;
};

struct RiderFlows {
  MonthVector Premiums{};
  MonthVector DeathClaims{};
  MonthVector Claims{};
  MonthVector CIClaims{};
  MonthVector CIIncidence{};
  // Lives that claimed CI and keep a residual death benefit; empty without
  // an accelerated critical illness rider, and may be shorter than the
  // buffer.
  MonthVector ResidualInForce{};
  MonthVector ResidualDeathBenefits{};
  std::vector<RiderColumns> ByRider{};
  // The record's riders, shared by copies.
  std::shared_ptr<const riderPolicy> policy{};
  // Recorded by the product loop on first use: the lives that lapsed
  // before paying the month's premium, and the month's chargeback exits.
  std::vector<double> before{};
  std::vector<projection::chargebackExits> exits{};

  // Lives less those that lapsed before the premium in month t.
  double payers(size_t t, double lives) const { return t < before.size() ? lives - before[t] : lives; }
  // Records the lapses before month t's premium (n months).
  void lapsedBefore(size_t t, size_t n, double lapses);
  // Whether some term rider (on the insured or a secondary life) has lives
  // in force in some month.
  bool HasActiveTermRider() const;
  // Records month t's exits for chargebacks (n months); `paid` starts at 0.
  void chargebackExits(size_t t, size_t n, double onBase, double onLast, double payers);

  bool operator==(const RiderFlows&) const = default;
};

// The deferred-annuity valuation streams of a CARVM reserve.
struct CARVMFlows {
  MonthVector Stream{};
  MonthVector Duration{};

  bool operator==(const CARVMFlows&) const = default;
};

struct HedgeFlows {
  MonthVector Cost{};
  MonthVector Payoff{};

  bool operator==(const HedgeFlows&) const = default;
};

// The renewal columns of one indexed strategy, present when its renewal
// solves a parameter; non-zero only at the start of a solved term.
struct FIARenewalFlows {
  MonthVector SolvedRate{};
  MonthVector OptionCost{};
  MonthVector SolvedBase{};
  MonthVector SolvedRateBase{};

  bool operator==(const FIARenewalFlows&) const = default;
};

// One indexed strategy's results in one policy.
struct FIAStrategyFlows {
  std::string Name{};
  std::string Method{};  // the strategy's crediting method
  double Share = 0;      // of the policy's strategy values at the valuation date
  MonthVector AV{};
  MonthVector IndexCredit{};
  MonthVector OptionBudget{};
  MonthVector TermReturn{};
  MonthVector CreditedRate{};
  std::optional<FIARenewalFlows> Renewal{};
  std::optional<HedgeFlows> Hedge{};

  bool operator==(const FIAStrategyFlows&) const = default;
};

struct FIAFlows {
  std::vector<FIAStrategyFlows> Strategies{};
  MonthVector IndexCredits{};
  MonthVector OptionBudget{};
  double PVOptionBudget = 0;
  std::optional<HedgeFlows> Hedge{};
  double PVHedgeCost = 0;
  double PVHedgePayoff = 0;

  bool operator==(const FIAFlows&) const = default;
};

struct GLWBFlows {
  MonthVector BenefitBase{};
  MonthVector GuaranteedAmount{};
  MonthVector Utilisation{};
  MonthVector Moneyness{};
  MonthVector Withdrawals{};
  MonthVector Fees{};
  MonthVector Payments{};
  MonthVector ZeroAV{};
  MonthVector BaseEOM{};
  MonthVector AVNotWithdrawing{};
  MonthVector AVWithdrawing{};
  int64_t ExhaustedMonth = 0;  // the month the account was exhausted; 0 or less when never

  bool operator==(const GLWBFlows&) const = default;
};

// One secondary guarantee's results in one policy.
struct SGGuaranteeFlows {
  std::string Name{};
  std::string Kind{};  // cumulative_premium, specified_premium or shadow_account
  MonthVector Pass{};
  MonthVector Passing{};
  MonthVector ShadowAtTiming{};
  MonthVector Shadow{};
  MonthVector ShadowCOI{};
  MonthVector ShadowFees{};
  MonthVector ShadowInterest{};
  MonthVector PremiumsPaid{};
  MonthVector MinimumDue{};
  MonthVector Debt{};
  std::string Loans{};  // subtract, void or ignore

  bool operator==(const SGGuaranteeFlows&) const = default;
};

struct SGFlows {
  std::vector<SGGuaranteeFlows> Guarantees{};
  MonthVector GuaranteedZeroAV{};
  MonthVector GuaranteeCost{};
  MonthVector GuaranteeCostCOI{};
  MonthVector GuaranteeCostFees{};
  MonthVector GuaranteeLapses{};
  std::vector<std::string> Holding{};  // the guarantee that held the policy in each month
  MonthVector Exhausted{};
  double PVGuaranteeCost = 0;
  double PVDeficitRepaid = 0;
  bool HasDeficit = false;
  MonthVector GuaranteeDeficit{};
  MonthVector DeficitRepaid{};
  MonthVector Deficit{};

  bool operator==(const SGFlows&) const = default;
};

struct GraceFlows {
  MonthVector InForce{};
  MonthVector Arrears{};

  bool operator==(const GraceFlows&) const = default;
};

struct BonusFlows {
  MonthVector AVBonus{};

  bool operator==(const BonusFlows&) const = default;
};

// The guaranteed maxima of a universal life record's charges, as bits.
using ChargeMaximum = uint8_t;
inline constexpr ChargeMaximum maxCOI = 1;           // a guaranteed COI table
inline constexpr ChargeMaximum maxPremiumLoad = 2;   // a guaranteed premium load
inline constexpr ChargeMaximum maxPerPremium = 4;    // a guaranteed per-premium charge
inline constexpr ChargeMaximum maxPolicyFee = 8;     // a guaranteed monthly policy fee
inline constexpr ChargeMaximum maxPer1000 = 16;      // a guaranteed per-1,000 face charge
inline constexpr ChargeMaximum maxPercentAV = 32;    // a guaranteed percent-of-account-value charge

// The guaranteed maximum of each charge times the lives in force, and the
// lives in force in a month in which a charge was cut to its maximum. A
// group's record sums the lists and takes the union of the sets.
struct ChargeCapFlows {
  ChargeMaximum Set = 0;
  MonthVector COI{};
  MonthVector PolicyFees{};
  MonthVector Per1000{};
  MonthVector MEFees{};
  MonthVector FrontEndLoads{};
  MonthVector CappedInForce{};

  bool operator==(const ChargeCapFlows&) const = default;
};

struct ISWLFlows {
  MonthVector Fund{};
  MonthVector GuaranteedFund{};
  MonthVector ExcessInterest{};
  MonthVector IncreasedFace{};
  MonthVector CreditedRate{};
  MonthVector COICharges{};
  MonthVector ExcessInterestCumulative{};
  MonthVector IncreasedFaceCVChange{};

  bool operator==(const ISWLFlows&) const = default;
};

// Statutory reserve families a reserve basis fills per policy.
struct DeferredPremiumFlows {
  MonthVector Asset{};
  double Opening = 0;  // at the valuation date

  bool operator==(const DeferredPremiumFlows&) const = default;
};

struct ULStatFlows {
  MonthVector UL585{};
  MonthVector SGBasic{};
  MonthVector SGDeficiency{};

  bool operator==(const ULStatFlows&) const = default;
};

struct NPRFlows {
  MonthVector ReinsuranceCredit{};
  MonthVector MinimumNPR{};
  MonthVector DETNetPremiums{};
  MonthVector DETGrossPremiums{};
  double OpeningCredit = 0;
  double DETDeathsPE = 0;
  double DETDeathsCSO = 0;

  bool operator==(const NPRFlows&) const = default;
};

// Present values at the valuation date of one set of flows.
struct FlowPVs {
  double Premiums = 0;
  double DeathBenefits = 0;
  double Expenses = 0;
  double Commissions = 0;
  double Surrenders = 0;
  double AnnuityPayments = 0;
  double Annuitizations = 0;
  double CashDividends = 0;
  double RiderClaims = 0;
  double CommissionChargebacks = 0;
  double NewLoans = 0;
  double LoanNetting = 0;
  double LoanWriteOff = 0;
  double Hedge = 0;

  double NetCommissions() const;
  // The present value of outgo (premiums and loan write-offs are not in it).
  double Total() const;
  double OutgoLessPremiums() const;
  void add(const FlowPVs& o);

  bool operator==(const FlowPVs&) const = default;
};

// Present values of one treaty.
struct TreatyPVs {
  FlowPVs Ceded{};
  double YRTPremiums = 0;
  double ModcoAdjustment = 0;
  double ReinsuranceSettlements = 0;

  void add(const TreatyPVs& o);
  void Add(const TreatyPVs& o) { add(o); }

  bool operator==(const TreatyPVs&) const = default;
};

// One treaty's ceded flows for one record.
struct CededFlows {
  std::string Name{};
  std::string Form{};  // "coinsurance", "modco" or "yrt"
  MonthVector Share{};
  MonthVector Premiums{};
  MonthVector Allowances{};
  MonthVector DeathBenefits{};
  MonthVector Surrenders{};
  MonthVector PartialWithdrawals{};
  MonthVector AnnuityPayments{};
  MonthVector Annuitizations{};
  MonthVector Maturities{};
  MonthVector RiderClaims{};
  MonthVector NAR{};
  MonthVector YRTPremiums{};
  MonthVector ReserveBOM{};
  MonthVector ReserveEOM{};
  MonthVector ModcoAdjustment{};
  MonthVector RecapturePayment{};
  MonthVector InitialPremium{};
  MonthVector CedingCommission{};
  MonthVector fullSurrenders{};
  bool SettlesRecapture = false;
  bool Inception = false;
  bool recapturedAtStart = false;
  double OpeningYRTCredit = 0;
  TreatyPVs PV{};

  bool IsCoinsurance() const { return Form == "coinsurance"; }

  bool operator==(const CededFlows&) const = default;
};

// The horizon settlement of a record.
struct horizonSettlement {
  double terminal = 0;  // terminal dividend paid at the horizon
  double puaCV = 0;     // cash value of paid-up additions paid at the horizon
  double cover = 0;     // what can cover a loan at the horizon
  bool covered = false;
  double paid = 0;     // paid on the lapse at the horizon
  double netting = 0;  // loan balance netted from it
  double acc = 0;      // dividend accumulations paid out at the horizon
  double v = 0;        // discount factor of the end of the horizon
  double cash = 0;     // cash dividend paid at the horizon
  double held = 0;     // taken out of the horizon value

  bool operator==(const horizonSettlement&) const = default;
};

// The extended-term values a nonforfeiture basis gives (its own subsystem's).
class ETIValues;

// One record's nonforfeiture values; the buffer keeps one as working space.
struct NonforfeitureSchedule {
  std::vector<double> CashValue{};  // per policy at each month boundary: n + 1 values in a buffer
  double AdjustedPremium = 0;
  double Rate = 0;
  std::string Table{};
  bool WantETI = false;
  std::shared_ptr<const ETIValues> ETI{};

  // The after-premium list, as long as CashValue, for the basis to fill; from
  // then on it is the schedule's CashValueAfterPremium.
  std::vector<double>& AfterPremium() {
    if (afterPremium.size() != CashValue.size()) afterPremium.assign(CashValue.size(), 0);
    hasAfterPremium = true;
    return afterPremium;
  }
  // Empty when the basis gave none.
  std::span<const double> CashValueAfterPremium() const {
    return hasAfterPremium ? std::span<const double>(afterPremium) : std::span<const double>();
  }
  void ClearAfterPremium() { hasAfterPremium = false; }

  std::vector<double> afterPremium{};  // the reusable buffer behind CashValueAfterPremium
  bool hasAfterPremium = false;

  bool operator==(const NonforfeitureSchedule&) const = default;
};

// Working space a product loop keeps on a worker's buffer from one record to
// the next (the traditional loop's step record and its storage). It belongs
// to the buffer it was made for: a copy of the buffer starts without one,
// so two buffers never share it, and buffers compare equal whatever space
// they hold.
struct loopSpace {
  virtual ~loopSpace() = default;
};
struct loopSpaceSlot {
  std::unique_ptr<loopSpace> space{};

  loopSpaceSlot() = default;
  loopSpaceSlot(const loopSpaceSlot&) {}
  loopSpaceSlot& operator=(const loopSpaceSlot&) { return *this; }
  loopSpaceSlot(loopSpaceSlot&&) noexcept = default;
  loopSpaceSlot& operator=(loopSpaceSlot&&) noexcept = default;
  bool operator==(const loopSpaceSlot&) const { return true; }
};

struct CashFlows {
  std::vector<base::Date> PeriodStart{};
  std::vector<int64_t> PolicyYear{};
  std::vector<int64_t> AttainedAge{};
  MonthVector QxTable{};
  MonthVector ImproveFactor{};
  MonthVector QxAnnual{};
  MonthVector QxMonthly{};
  MonthVector Deterioration{};
  MonthVector InForce{};  // policies in force at the start of each month
  MonthVector Deaths{};
  MonthVector Lapses{};
  MonthVector Expiries{};
  MonthVector MaturityCount{};
  MonthVector CIClaimants{};
  MonthVector WxBase{};
  MonthVector WxAnnual{};
  MonthVector WxMonthly{};
  MonthVector JumpRatio{};
  MonthVector ShockLapses{};
  MonthVector ARTRate{};
  MonthVector Face{};  // per policy
  MonthVector GradeFactor{};
  MonthVector ROPAmount{};        // per policy
  MonthVector DeathBenefit{};     // per policy
  MonthVector DeathBenefitBOM{};  // per policy
  std::vector<bool> PremiumDue{};
  MonthVector Premiums{};
  double RolledPremiumsPaid = 0;  // base premiums paid per policy through the roll month
  int64_t RolledPremiumsMonth = 0;
  MonthVector FrontEndLoads{};
  MonthVector PremiumBonuses{};
  MonthVector CashValue{};     // per policy
  MonthVector CashValueEOM{};  // per policy
  MonthVector CashValueBOM{};  // per policy
  MonthVector CashValueInForce{};
  MonthVector Surrenders{};
  MonthVector DeathBenefits{};
  std::vector<bool> AnnuityDue{};
  MonthVector AnnuityPayments{};
  MonthVector CertainInForce{};
  std::optional<AnnuityFlows> Annuity{};
  MonthVector CreditedRate{};
  MonthVector AccountValueBOM{};
  MonthVector InterestCredited{};
  MonthVector PartialWithdrawals{};
  MonthVector Annuitizations{};
  MonthVector AnnuitizationAV{};
  MonthVector SurrenderCharges{};
  MonthVector MVA{};
  MonthVector AccountValue{};
  MonthVector AVPremiums{};
  MonthVector AVPartialWithdrawals{};
  MonthVector AVDeficitRepaid{};
  MonthVector MEFees{};
  MonthVector RiderFees{};
  MonthVector AssetFees{};
  MonthVector LivingBenefitFees{};
  MonthVector ArrearsFees{};
  MonthVector DeathAV{};
  MonthVector SurrenderAV{};
  MonthVector MaturityAV{};
  MonthVector LapseAV{};
  MonthVector AVTransfers{};
  MonthVector MCVTopUp{};
  MonthVector COICharges{};
  MonthVector PolicyFees{};
  MonthVector Per1000Charges{};
  MonthVector NetAmountAtRisk{};
  MonthVector CorridorBinding{};
  MonthVector Maturities{};
  projection::ExpenseFlows ExpenseFlows{};
  MonthVector Discount{};
  MonthVector DiscountBOM{};
  MonthVector DiscountEOM{};
  std::optional<FIAFlows> FIA{};
  MonthVector Reserves{};
  std::optional<CARVMFlows> CARVM{};
  MonthVector DeficiencyReserves{};
  MonthVector CashValueFloorExcess{};
  std::optional<DeferredPremiumFlows> DeferredPremium{};
  std::optional<ULStatFlows> ULStat{};
  std::optional<NPRFlows> NPR{};
  std::optional<SGFlows> SG{};
  std::optional<GLWBFlows> GLWB{};
  std::optional<ETIFlows> ETI{};
  std::optional<EndowmentFlows> Endowment{};
  std::optional<ISWLFlows> ISWL{};
  std::optional<LoanFlows> Loans{};
  std::optional<GraceFlows> Grace{};
  std::optional<BonusFlows> Bonus{};
  std::optional<ChargeCapFlows> Caps{};
  std::optional<ParFlows> Par{};
  std::optional<RolledAccountValue> RolledAV{};
  std::optional<RiderFlows> Riders{};
  std::string Product{};
  projection::Timing Timing{};
  std::vector<CededFlows> Ceded{};
  horizonSettlement horizon{};
  MonthVector fullSurrenders{};
  colGroup written = 0;
  colGroup full = 0;
  bool mayStop = false;
  NonforfeitureSchedule nf{};  // working space of the worker, not of the record
  std::optional<PUAReserveFlows> PUAReserve{};
  // The product loop's working space; not a result, so not in the field list.
  loopSpaceSlot steps{};
  // The engine's working copy of the record being projected, whose storage
  // serves the next record; not a result either.
  loopSpaceSlot record{};

  // The fields in declared order under their own names, for the generic
  // walks of base/fields.h.
  template <class V>
  void visitFields(V&& v) {
    v("PeriodStart", PeriodStart);
    v("PolicyYear", PolicyYear);
    v("AttainedAge", AttainedAge);
    v("QxTable", QxTable);
    v("ImproveFactor", ImproveFactor);
    v("QxAnnual", QxAnnual);
    v("QxMonthly", QxMonthly);
    v("Deterioration", Deterioration);
    v("InForce", InForce);
    v("Deaths", Deaths);
    v("Lapses", Lapses);
    v("Expiries", Expiries);
    v("MaturityCount", MaturityCount);
    v("CIClaimants", CIClaimants);
    v("WxBase", WxBase);
    v("WxAnnual", WxAnnual);
    v("WxMonthly", WxMonthly);
    v("JumpRatio", JumpRatio);
    v("ShockLapses", ShockLapses);
    v("ARTRate", ARTRate);
    v("Face", Face);
    v("GradeFactor", GradeFactor);
    v("ROPAmount", ROPAmount);
    v("DeathBenefit", DeathBenefit);
    v("DeathBenefitBOM", DeathBenefitBOM);
    v("PremiumDue", PremiumDue);
    v("Premiums", Premiums);
    v("RolledPremiumsPaid", RolledPremiumsPaid);
    v("RolledPremiumsMonth", RolledPremiumsMonth);
    v("FrontEndLoads", FrontEndLoads);
    v("PremiumBonuses", PremiumBonuses);
    v("CashValue", CashValue);
    v("CashValueEOM", CashValueEOM);
    v("CashValueBOM", CashValueBOM);
    v("CashValueInForce", CashValueInForce);
    v("Surrenders", Surrenders);
    v("DeathBenefits", DeathBenefits);
    v("AnnuityDue", AnnuityDue);
    v("AnnuityPayments", AnnuityPayments);
    v("CertainInForce", CertainInForce);
    v("Annuity", Annuity);
    v("CreditedRate", CreditedRate);
    v("AccountValueBOM", AccountValueBOM);
    v("InterestCredited", InterestCredited);
    v("PartialWithdrawals", PartialWithdrawals);
    v("Annuitizations", Annuitizations);
    v("AnnuitizationAV", AnnuitizationAV);
    v("SurrenderCharges", SurrenderCharges);
    v("MVA", MVA);
    v("AccountValue", AccountValue);
    v("AVPremiums", AVPremiums);
    v("AVPartialWithdrawals", AVPartialWithdrawals);
    v("AVDeficitRepaid", AVDeficitRepaid);
    v("MEFees", MEFees);
    v("RiderFees", RiderFees);
    v("AssetFees", AssetFees);
    v("LivingBenefitFees", LivingBenefitFees);
    v("ArrearsFees", ArrearsFees);
    v("DeathAV", DeathAV);
    v("SurrenderAV", SurrenderAV);
    v("MaturityAV", MaturityAV);
    v("LapseAV", LapseAV);
    v("AVTransfers", AVTransfers);
    v("MCVTopUp", MCVTopUp);
    v("COICharges", COICharges);
    v("PolicyFees", PolicyFees);
    v("Per1000Charges", Per1000Charges);
    v("NetAmountAtRisk", NetAmountAtRisk);
    v("CorridorBinding", CorridorBinding);
    v("Maturities", Maturities);
    v("ExpenseFlows", ExpenseFlows);
    v("Discount", Discount);
    v("DiscountBOM", DiscountBOM);
    v("DiscountEOM", DiscountEOM);
    v("FIA", FIA);
    v("Reserves", Reserves);
    v("CARVM", CARVM);
    v("DeficiencyReserves", DeficiencyReserves);
    v("CashValueFloorExcess", CashValueFloorExcess);
    v("DeferredPremium", DeferredPremium);
    v("ULStat", ULStat);
    v("NPR", NPR);
    v("SG", SG);
    v("GLWB", GLWB);
    v("ETI", ETI);
    v("Endowment", Endowment);
    v("ISWL", ISWL);
    v("Loans", Loans);
    v("Grace", Grace);
    v("Bonus", Bonus);
    v("Caps", Caps);
    v("Par", Par);
    v("RolledAV", RolledAV);
    v("Riders", Riders);
    v("Product", Product);
    v("Timing", Timing);
    v("Ceded", Ceded);
    v("horizon", horizon);
    v("fullSurrenders", fullSurrenders);
    v("written", written);
    v("full", full);
    v("mayStop", mayStop);
    v("nf", nf);
    v("PUAReserve", PUAReserve);
  }

  bool operator==(const CashFlows&) const = default;
};

// One record's projection: the record as projected and its cash flows.
struct Result {
  projection::ModelPoint ModelPoint;
  CashFlows Flows;
};

}  // namespace quorvelin::projection
