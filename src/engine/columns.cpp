#include "engine/columns.h"

namespace quorvelin::engine {
namespace {

#define QV_NAMED_COL(T, name, field) \
  col<T> { name, [](T& x) -> MonthVector& { return x.field; } }

colSet<CashFlows> buildGroup(std::vector<col<CashFlows>> cols) { return colSet<CashFlows>(std::move(cols)); }

std::vector<cashFlowGroup> buildCashFlowGroups() {
  using C = CashFlows;
  static const sliceOf<C, base::Date> periodStartCol("PeriodStart", [](C& x) -> std::vector<base::Date>& { return x.PeriodStart; });
  const auto* periodStart = &periodStartCol;
  static const sliceOf<C, int64_t> policyYearCol("PolicyYear", [](C& x) -> std::vector<int64_t>& { return x.PolicyYear; });
  const auto* policyYear = &policyYearCol;
  static const sliceOf<C, int64_t> attainedAgeCol("AttainedAge", [](C& x) -> std::vector<int64_t>& { return x.AttainedAge; });
  const auto* attainedAge = &attainedAgeCol;
  static const sliceOf<C, bool> premiumDueCol("PremiumDue", [](C& x) -> std::vector<bool>& { return x.PremiumDue; });
  const auto* premiumDue = &premiumDueCol;
  static const sliceOf<C, bool> annuityDueCol("AnnuityDue", [](C& x) -> std::vector<bool>& { return x.AnnuityDue; });
  const auto* annuityDue = &annuityDueCol;
  static const embedded<C, ExpenseFlows> expensesCol(
      "ExpenseFlows", [](C& x) -> ExpenseFlows& { return x.ExpenseFlows; }, expenseCols());
  const auto* expenses = &expensesCol;
  std::vector<cashFlowGroup> g;
  g.push_back({projection::grpCore,
               buildGroup({periodStart->entry(), policyYear->entry(), attainedAge->entry(), premiumDue->entry(),
                           QV_COL(C, QxTable), QV_COL(C, ImproveFactor), QV_COL(C, QxAnnual), QV_COL(C, QxMonthly),
                           QV_COL(C, Deterioration), QV_COL(C, InForce), QV_COL(C, Deaths), QV_COL(C, DeathBenefit),
                           QV_COL(C, DeathBenefitBOM), QV_COL(C, Premiums), QV_COL(C, DeathBenefits),
                           QV_COL(C, Discount), QV_COL(C, DiscountBOM), QV_COL(C, DiscountEOM), expenses->entry()})});
  g.push_back({projection::grpDecrements, buildGroup({QV_COL(C, WxBase), QV_COL(C, WxAnnual), QV_COL(C, WxMonthly),
                                                      QV_COL(C, Lapses), QV_COL(C, GradeFactor)})});
  g.push_back({projection::grpTraditional, buildGroup({QV_COL(C, ARTRate)})});
  g.push_back({projection::grpPLT, buildGroup({QV_COL(C, JumpRatio), QV_COL(C, ShockLapses)})});
  g.push_back({projection::grpROP, buildGroup({QV_COL(C, ROPAmount)})});
  g.push_back({projection::grpFace, buildGroup({QV_COL(C, Face)})});
  g.push_back({projection::grpCashValues,
               buildGroup({QV_COL(C, CashValue), QV_COL(C, CashValueEOM), QV_COL(C, CashValueBOM),
                           QV_COL(C, CashValueInForce), QV_COL(C, Surrenders), QV_COL(C, fullSurrenders)})});
  g.push_back({projection::grpExits, buildGroup({QV_COL(C, Expiries), QV_COL(C, Maturities),
                                                 QV_COL(C, MaturityCount), QV_COL(C, CIClaimants)})});
  g.push_back({projection::grpPartialWithdrawals, buildGroup({QV_COL(C, PartialWithdrawals)})});
  g.push_back({projection::grpAnnuity,
               buildGroup({annuityDue->entry(), QV_COL(C, AnnuityPayments), QV_COL(C, CertainInForce)})});
  g.push_back(
      {projection::grpAccountValue,
       buildGroup({QV_COL(C, CreditedRate),      QV_COL(C, AccountValueBOM), QV_COL(C, InterestCredited),
                   QV_COL(C, Annuitizations),    QV_COL(C, AnnuitizationAV), QV_COL(C, AccountValue),
                   QV_COL(C, FrontEndLoads),     QV_COL(C, PremiumBonuses),  QV_COL(C, COICharges),
                   QV_COL(C, PolicyFees),        QV_COL(C, Per1000Charges),  QV_COL(C, AVPremiums),
                   QV_COL(C, AVPartialWithdrawals), QV_COL(C, AVDeficitRepaid), QV_COL(C, MEFees),
                   QV_COL(C, RiderFees),         QV_COL(C, AssetFees),       QV_COL(C, LivingBenefitFees),
                   QV_COL(C, ArrearsFees),       QV_COL(C, DeathAV),         QV_COL(C, SurrenderAV),
                   QV_COL(C, MaturityAV),        QV_COL(C, LapseAV),         QV_COL(C, AVTransfers)})});
  g.push_back({projection::grpUL, buildGroup({QV_COL(C, SurrenderCharges), QV_COL(C, MVA),
                                              QV_COL(C, NetAmountAtRisk), QV_COL(C, CorridorBinding)})});
  g.push_back({projection::grpReserves, buildGroup({QV_COL(C, Reserves)})});
  g.push_back({projection::grpMinimum, buildGroup({QV_COL(C, MCVTopUp)})});
  g.push_back({projection::grpStatAdjust,
               buildGroup({QV_COL(C, DeficiencyReserves), QV_COL(C, CashValueFloorExcess)})});
  return g;
}

}  // namespace

const colSet<ExpenseFlows>& expenseCols() {
  using E = ExpenseFlows;
  static const colSet<E> s({QV_COL(E, Expenses), QV_COL(E, MaintenanceExpenses), QV_COL(E, PremiumExpenses),
                            QV_COL(E, PremiumTax), QV_COL(E, AcquisitionExpenses), QV_COL(E, Commissions),
                            QV_COL(E, CommissionsUpfront), QV_COL(E, CommissionsTrail),
                            QV_COL(E, CommissionChargebacks), QV_COL(E, ChargebackRateDeath),
                            QV_COL(E, ChargebackRateLapse), QV_COL(E, CommissionBasePerPolicy)});
  return s;
}

const std::vector<cashFlowGroup>& cashFlowGroups() {
  static const std::vector<cashFlowGroup> g = buildCashFlowGroups();
  return g;
}

const colSet<CashFlows>& cashFlowCols() {
  static const colSet<CashFlows> s = [] {
    std::vector<col<CashFlows>> all;
    for (const cashFlowGroup& g : cashFlowGroups())
      all.insert(all.end(), g.cols.entries().begin(), g.cols.entries().end());
    return colSet<CashFlows>(std::move(all));
  }();
  return s;
}

const colSet<CededFlows>& cededCols() {
  using C = CededFlows;
  static const colSet<C> s({QV_COL(C, Share), QV_COL(C, Premiums), QV_COL(C, Allowances), QV_COL(C, DeathBenefits),
                            QV_COL(C, Surrenders), QV_COL(C, PartialWithdrawals), QV_COL(C, AnnuityPayments),
                            QV_COL(C, Annuitizations), QV_COL(C, Maturities), QV_COL(C, RiderClaims),
                            QV_COL(C, NAR), QV_COL(C, YRTPremiums), QV_COL(C, ReserveBOM), QV_COL(C, ReserveEOM),
                            QV_COL(C, ModcoAdjustment), QV_COL(C, RecapturePayment), QV_COL(C, InitialPremium),
                            QV_COL(C, CedingCommission), QV_COL(C, fullSurrenders)});
  return s;
}

const colSet<AnnuityFlows>& annuityFlowCols() {
  using A = AnnuityFlows;
  static const colSet<A> s({QV_NAMED_COL(A, "both_alive_bom", BothAlive),
                            QV_NAMED_COL(A, "primary_only_bom", PrimaryOnly),
                            QV_NAMED_COL(A, "secondary_only_bom", SecondaryOnly),
                            QV_NAMED_COL(A, "refund_inforce_bom", RefundInForce),
                            QV_NAMED_COL(A, "primary_deaths", PrimaryDeaths),
                            QV_NAMED_COL(A, "secondary_deaths", SecondaryDeaths),
                            QV_NAMED_COL(A, "secondary_qx_annual", SecondaryQx),
                            QV_NAMED_COL(A, "secondary_qx_monthly", SecondaryQxMonth),
                            QV_NAMED_COL(A, "survivor_payments", SurvivorPayments),
                            QV_NAMED_COL(A, "refund_payments", RefundPayments),
                            QV_NAMED_COL(A, "refund_lump_sums", RefundLumpSums),
                            QV_NAMED_COL(A, "deferral_death_benefits", DeferralDeathBenefits),
                            QV_NAMED_COL(A, "payment_amount", PaymentAmount),
                            QV_NAMED_COL(A, "contracts_ended_on_death", ContractsEnded)});
  return s;
}

const std::vector<std::string>& AnnuityFlowColumns() {
  static const std::vector<std::string> names = annuityFlowCols().names();
  return names;
}

const colSet<ParFlows>& parFlowCols() {
  using P = ParFlows;
  static const colSet<P> s(
      {QV_COL(P, Dividends),          QV_COL(P, DividendsCash),        QV_COL(P, DividendsToPUA),
       QV_COL(P, DividendsToAccumulation), QV_COL(P, PremiumReductions), QV_COL(P, PUAPurchased),
       QV_COL(P, PUAFace),            QV_COL(P, PUADeathBenefits),     QV_COL(P, PUACashValue),
       QV_COL(P, CashValueWithoutAccumulations), QV_COL(P, PUASurrenders), QV_COL(P, Accumulations),
       QV_COL(P, AccumulationInterest), QV_COL(P, AccumulationPayouts), QV_COL(P, AccumulationDeathPayouts),
       QV_COL(P, TerminalDividends),  QV_COL(P, PostMortemDividends),  QV_COL(P, InterimBonuses),
       QV_COL(P, DeathBenefitPerPolicy), QV_COL(P, InterestAdjustment)});
  return s;
}

const colSet<EndowmentFlows>& endowmentFlowCols() {
  static const colSet<EndowmentFlows> s({QV_COL(EndowmentFlows, SurvivalBenefits), QV_COL(EndowmentFlows, Matured)});
  return s;
}

const colSet<ETIFlows>& etiFlowCols() {
  using E = ETIFlows;
  static const colSet<E> s({QV_COL(E, Elections), QV_COL(E, InForce), QV_COL(E, AmountInForce), QV_COL(E, Deaths),
                            QV_COL(E, Expiries)});
  return s;
}

const colSet<PUAReserveFlows>& puaReserveCols() {
  static const colSet<PUAReserveFlows> s({QV_COL(PUAReserveFlows, Reserve)});
  return s;
}

const colSet<RiderFlows>& riderFlowCols() {
  using R = RiderFlows;
  static const colSet<R> s({QV_COL(R, Premiums), QV_COL(R, DeathClaims), QV_COL(R, Claims), QV_COL(R, CIClaims),
                            QV_COL(R, CIIncidence), QV_COL(R, ResidualInForce), QV_COL(R, ResidualDeathBenefits)});
  return s;
}

const colSet<RiderColumns>& riderColumnCols() {
  using R = RiderColumns;
  static const colSet<R> s({QV_COL(R, Premiums), QV_COL(R, Claims), QV_COL(R, InForce), QV_COL(R, SecondaryLives)});
  return s;
}

const colSet<CARVMFlows>& carvmFlowCols() {
  static const colSet<CARVMFlows> s({QV_COL(CARVMFlows, Stream), QV_COL(CARVMFlows, Duration)});
  return s;
}

const colSet<LoanFlows>& loanFlowCols() {
  using L = LoanFlows;
  static const colSet<L> s({QV_COL(L, BalanceBOM), QV_COL(L, NewLoans), QV_COL(L, InterestAccrued),
                            QV_COL(L, Netting), QV_COL(L, WriteOff), QV_COL(L, OverloanLapses),
                            QV_COL(L, CollateralValue), QV_COL(L, CollateralInterest), QV_COL(L, BalanceEOM),
                            QV_COL(L, PaidUpConversion)});
  return s;
}

const colSet<FIAFlows>& fiaFlowCols() {
  static const colSet<FIAFlows> s({QV_COL(FIAFlows, IndexCredits), QV_COL(FIAFlows, OptionBudget)});
  return s;
}

const colSet<HedgeFlows>& hedgeFlowCols() {
  static const colSet<HedgeFlows> s({QV_COL(HedgeFlows, Cost), QV_COL(HedgeFlows, Payoff)});
  return s;
}

const colSet<projection::FIAStrategyFlows>& fiaStrategyCols() {
  using F = projection::FIAStrategyFlows;
  static const colSet<F> s(
      {QV_COL(F, AV), QV_COL(F, IndexCredit), QV_COL(F, OptionBudget), QV_COL(F, TermReturn), QV_COL(F, CreditedRate)});
  return s;
}

const colSet<projection::FIARenewalFlows>& fiaRenewalCols() {
  using R = projection::FIARenewalFlows;
  static const colSet<R> s(
      {QV_COL(R, SolvedRate), QV_COL(R, OptionCost), QV_COL(R, SolvedBase), QV_COL(R, SolvedRateBase)});
  return s;
}

const colSet<GLWBFlows>& glwbFlowCols() {
  using G = GLWBFlows;
  static const colSet<G> s({QV_COL(G, BenefitBase), QV_COL(G, GuaranteedAmount), QV_COL(G, Utilisation),
                            QV_COL(G, Moneyness), QV_COL(G, Withdrawals), QV_COL(G, Fees), QV_COL(G, Payments),
                            QV_COL(G, ZeroAV), QV_COL(G, BaseEOM), QV_COL(G, AVNotWithdrawing),
                            QV_COL(G, AVWithdrawing)});
  return s;
}

const colSet<ISWLFlows>& iswlFlowCols() {
  using I = ISWLFlows;
  static const colSet<I> s({QV_COL(I, Fund), QV_COL(I, GuaranteedFund), QV_COL(I, ExcessInterest),
                            QV_COL(I, IncreasedFace), QV_COL(I, CreditedRate), QV_COL(I, COICharges),
                            QV_COL(I, ExcessInterestCumulative), QV_COL(I, IncreasedFaceCVChange)});
  return s;
}

const colSet<GraceFlows>& graceCols() {
  static const colSet<GraceFlows> s({QV_COL(GraceFlows, InForce), QV_COL(GraceFlows, Arrears)});
  return s;
}

const colSet<BonusFlows>& bonusCols() {
  static const colSet<BonusFlows> s({QV_COL(BonusFlows, AVBonus)});
  return s;
}

const colSet<ChargeCapFlows>& chargeCapCols() {
  using C = ChargeCapFlows;
  static const colSet<C> s({QV_COL(C, COI), QV_COL(C, PolicyFees), QV_COL(C, Per1000), QV_COL(C, MEFees),
                            QV_COL(C, FrontEndLoads), QV_COL(C, CappedInForce)});
  return s;
}

const colSet<SGFlows>& sgFlowCols() {
  using S = SGFlows;
  static const sliceOf<S, std::string> holdingCol("Holding", [](S& x) -> std::vector<std::string>& { return x.Holding; });
  const auto* holding = &holdingCol;
  static const colSet<S> s({QV_COL(S, GuaranteedZeroAV), QV_COL(S, GuaranteeCost), QV_COL(S, GuaranteeCostCOI),
                            QV_COL(S, GuaranteeCostFees), QV_COL(S, GuaranteeLapses), QV_COL(S, Exhausted),
                            QV_COL(S, GuaranteeDeficit), QV_COL(S, DeficitRepaid), QV_COL(S, Deficit),
                            holding->entry()});
  return s;
}

const colSet<projection::SGGuaranteeFlows>& sgGuaranteeCols() {
  using G = projection::SGGuaranteeFlows;
  static const colSet<G> s({QV_COL(G, Pass), QV_COL(G, Passing), QV_COL(G, ShadowAtTiming), QV_COL(G, Shadow),
                            QV_COL(G, ShadowCOI), QV_COL(G, ShadowFees), QV_COL(G, ShadowInterest),
                            QV_COL(G, PremiumsPaid), QV_COL(G, MinimumDue), QV_COL(G, Debt)});
  return s;
}

const colSet<DeferredPremiumFlows>& deferredPremiumCols() {
  static const colSet<DeferredPremiumFlows> s({QV_COL(DeferredPremiumFlows, Asset)});
  return s;
}

const colSet<ULStatFlows>& ulStatCols() {
  static const colSet<ULStatFlows> s(
      {QV_COL(ULStatFlows, UL585), QV_COL(ULStatFlows, SGBasic), QV_COL(ULStatFlows, SGDeficiency)});
  return s;
}

const colSet<NPRFlows>& nprCols() {
  static const colSet<NPRFlows> s({QV_COL(NPRFlows, ReinsuranceCredit), QV_COL(NPRFlows, MinimumNPR),
                                   QV_COL(NPRFlows, DETNetPremiums), QV_COL(NPRFlows, DETGrossPremiums)});
  return s;
}

#undef QV_NAMED_COL

}  // namespace quorvelin::engine
