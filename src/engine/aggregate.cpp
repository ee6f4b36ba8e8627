#include "engine/aggregate.h"

namespace quorvelin::engine {

const colSet<Aggregate>& aggregateCols() {
  using A = Aggregate;
  static const colSet<A> s(
      {QV_COL(A, InForce),          QV_COL(A, Deaths),              QV_COL(A, Lapses),
       QV_COL(A, ShockLapses),      QV_COL(A, Expiries),            QV_COL(A, Maturities),
       QV_COL(A, MaturityCount),    QV_COL(A, CIClaimants),         QV_COL(A, Premiums),
       QV_COL(A, DeathBenefits),    QV_COL(A, Expenses),            QV_COL(A, AcqExpenses),
       QV_COL(A, PremiumTax),       QV_COL(A, Commissions),         QV_COL(A, CommissionChargebacks),
       QV_COL(A, Surrenders),       QV_COL(A, AnnuityPayments),     QV_COL(A, CertainInForce),
       QV_COL(A, PartialWithdrawals), QV_COL(A, AccountValue),      QV_COL(A, Annuitizations),
       QV_COL(A, AnnuitizationAV),  QV_COL(A, Reserves),            QV_COL(A, CededPremiums),
       QV_COL(A, Allowances),       QV_COL(A, CededDeathBenefits),  QV_COL(A, CededSurrenders),
       QV_COL(A, CededAnnuityPayments), QV_COL(A, CededAnnuitizations), QV_COL(A, CededRiderClaims),
       QV_COL(A, YRTPremiums),      QV_COL(A, ModcoAdjustment),     QV_COL(A, CededReserves),
       QV_COL(A, ReserveCredit),    QV_COL(A, RecapturePayments),   QV_COL(A, InitialPremiums),
       QV_COL(A, CedingCommissions)});
  return s;
}

const colSet<TreatyAggregate>& treatyAggCols() {
  using T = TreatyAggregate;
  static const colSet<T> s({QV_COL(T, Premiums), QV_COL(T, Allowances), QV_COL(T, DeathBenefits),
                            QV_COL(T, Surrenders), QV_COL(T, PartialWithdrawals), QV_COL(T, AnnuityPayments),
                            QV_COL(T, Annuitizations), QV_COL(T, Maturities), QV_COL(T, RiderClaims),
                            QV_COL(T, NAR), QV_COL(T, YRTPremiums), QV_COL(T, ReserveBOM), QV_COL(T, ReserveEOM),
                            QV_COL(T, ModcoAdjustment), QV_COL(T, RecapturePayment), QV_COL(T, InitialPremium),
                            QV_COL(T, CedingCommission)});
  return s;
}

const colSet<AVAggregate>& avAggCols() {
  using V = AVAggregate;
  static const colSet<V> s(
      {QV_COL(V, AccountValueBOM), QV_COL(V, AVPremiums),     QV_COL(V, FrontEndLoads),
       QV_COL(V, PremiumBonuses),  QV_COL(V, AVDeficitRepaid), QV_COL(V, InterestCredited),
       QV_COL(V, COICharges),      QV_COL(V, PolicyFees),     QV_COL(V, Per1000Charges),
       QV_COL(V, MEFees),          QV_COL(V, RiderFees),      QV_COL(V, AssetFees),
       QV_COL(V, LivingBenefitFees), QV_COL(V, ArrearsFees),  QV_COL(V, AVPartialWithdrawals),
       QV_COL(V, DeathAV),         QV_COL(V, SurrenderAV),    QV_COL(V, MaturityAV),
       QV_COL(V, LapseAV),         QV_COL(V, AVTransfers),    QV_COL(V, SurrenderCharges),
       QV_COL(V, MVA),             QV_COL(V, MCVTopUp)});
  return s;
}

const colSet<NewBusinessAggregate>& nbAggCols() {
  static const colSet<NewBusinessAggregate> s(
      {QV_COL(NewBusinessAggregate, Issued), QV_COL(NewBusinessAggregate, FirstPremium)});
  return s;
}

const colSet<USStatAggregate>& usStatAggCols() {
  static const colSet<USStatAggregate> s({QV_COL(USStatAggregate, DeficiencyReserves)});
  return s;
}

const colSet<DeferredPremiumAggregate>& deferredPremiumAggCols() {
  static const colSet<DeferredPremiumAggregate> s({QV_COL(DeferredPremiumAggregate, Asset)});
  return s;
}

const colSet<ULStatAggregate>& ulStatAggCols() {
  static const colSet<ULStatAggregate> s(
      {QV_COL(ULStatAggregate, UL585), QV_COL(ULStatAggregate, SGBasic), QV_COL(ULStatAggregate, SGDeficiency)});
  return s;
}

const colSet<NPRAggregate>& nprAggCols() {
  static const colSet<NPRAggregate> s({QV_COL(NPRAggregate, ReinsuranceCredit), QV_COL(NPRAggregate, MinimumNPR),
                                       QV_COL(NPRAggregate, DETNetPremiums), QV_COL(NPRAggregate, DETGrossPremiums)});
  return s;
}

const colSet<RiderAggregate>& riderAggCols() {
  using R = RiderAggregate;
  static const colSet<R> s({QV_COL(R, Premiums), QV_COL(R, DeathClaims), QV_COL(R, Claims), QV_COL(R, CIClaims),
                            QV_COL(R, ResidualInForce), QV_COL(R, ResidualDeathBenefits)});
  return s;
}

const colSet<ParAggregate>& parAggCols() {
  using P = ParAggregate;
  static const colSet<P> s(
      {QV_COL(P, Dividends),          QV_COL(P, DividendsCash),        QV_COL(P, DividendsToPUA),
       QV_COL(P, DividendsToAccumulation), QV_COL(P, PremiumReductions), QV_COL(P, PUAFace),
       QV_COL(P, PUAPurchased),       QV_COL(P, PUADeathBenefits),     QV_COL(P, PUASurrenders),
       QV_COL(P, Accumulations),      QV_COL(P, AccumulationInterest), QV_COL(P, AccumulationPayouts),
       QV_COL(P, TerminalDividends),  QV_COL(P, PostMortemDividends),  QV_COL(P, AccumulationDeathPayouts),
       QV_COL(P, InterimBonuses),     QV_COL(P, InterestAdjustment),   QV_COL(P, ReservedAccumulations)});
  return s;
}

const colSet<EndowmentAggregate>& endowmentAggCols() {
  using E = EndowmentAggregate;
  static const colSet<E> s({QV_COL(E, Maturities), QV_COL(E, SurvivalBenefits), QV_COL(E, Matured)});
  return s;
}

const colSet<AnnuityAggregate>& annuityAggCols() {
  using A = AnnuityAggregate;
#define QV_ANNUITY_COL(name, field) \
  col<A> { name, [](A& x) -> MonthVector& { return x.field; } }
  static const colSet<A> s({QV_ANNUITY_COL("both_alive_bom", BothAlive),
                            QV_ANNUITY_COL("survivor_inforce_bom", SurvivorInForce),
                            QV_ANNUITY_COL("refund_inforce_bom", RefundInForce),
                            QV_ANNUITY_COL("primary_deaths", PrimaryDeaths),
                            QV_ANNUITY_COL("secondary_deaths", SecondaryDeaths),
                            QV_ANNUITY_COL("survivor_payments", SurvivorPayments),
                            QV_ANNUITY_COL("refund_payments", RefundPayments),
                            QV_ANNUITY_COL("annuity_death_benefits", DeathBenefits),
                            QV_ANNUITY_COL("contracts_ended_on_death", ContractsEnded)});
#undef QV_ANNUITY_COL
  return s;
}

const std::vector<std::string>& AnnuityAggregateColumns() {
  static const std::vector<std::string> names = annuityAggCols().names();
  return names;
}

namespace {

#define QV_PAIR(D, S, dfield, sfield) \
  pair<D, S> { #dfield, [](D& x) -> MonthVector& { return x.dfield; }, [](S& x) -> MonthVector& { return x.sfield; } }
#define QV_SAME(D, S, field) QV_PAIR(D, S, field, field)

std::vector<policyPairGroup> buildPolicyPairs() {
  using A = Aggregate;
  using C = CashFlows;
  std::vector<policyPairGroup> g;
  g.push_back({projection::grpCore,
               pairs<A, C>({QV_SAME(A, C, InForce), QV_SAME(A, C, Deaths), QV_SAME(A, C, Premiums),
                            QV_SAME(A, C, DeathBenefits), QV_PAIR(A, C, Expenses, ExpenseFlows.Expenses),
                            QV_PAIR(A, C, AcqExpenses, ExpenseFlows.AcquisitionExpenses),
                            QV_PAIR(A, C, PremiumTax, ExpenseFlows.PremiumTax),
                            QV_PAIR(A, C, Commissions, ExpenseFlows.Commissions),
                            QV_PAIR(A, C, CommissionChargebacks, ExpenseFlows.CommissionChargebacks)})});
  g.push_back({projection::grpDecrements, pairs<A, C>({QV_SAME(A, C, Lapses)})});
  g.push_back({projection::grpPLT, pairs<A, C>({QV_SAME(A, C, ShockLapses)})});
  g.push_back({projection::grpExits, pairs<A, C>({QV_SAME(A, C, Expiries), QV_SAME(A, C, Maturities),
                                                  QV_SAME(A, C, MaturityCount), QV_SAME(A, C, CIClaimants)})});
  g.push_back({projection::grpCashValues, pairs<A, C>({QV_SAME(A, C, Surrenders)})});
  g.push_back({projection::grpAnnuity, pairs<A, C>({QV_SAME(A, C, AnnuityPayments), QV_SAME(A, C, CertainInForce)})});
  g.push_back({projection::grpPartialWithdrawals, pairs<A, C>({QV_SAME(A, C, PartialWithdrawals)})});
  g.push_back({projection::grpAccountValue, pairs<A, C>({QV_SAME(A, C, Annuitizations),
                                                         QV_SAME(A, C, AnnuitizationAV), QV_SAME(A, C, AccountValue)})});
  g.push_back({projection::grpReserves, pairs<A, C>({QV_SAME(A, C, Reserves)})});
  return g;
}

}  // namespace

const std::vector<policyPairGroup>& policyPairsByGroup() {
  static const std::vector<policyPairGroup> g = buildPolicyPairs();
  return g;
}

const pairs<Aggregate, CashFlows>& policyPairs() {
  static const pairs<Aggregate, CashFlows> p = [] {
    std::vector<pair<Aggregate, CashFlows>> all;
    for (const policyPairGroup& g : policyPairsByGroup()) all.insert(all.end(), g.pairs.list().begin(), g.pairs.list().end());
    return pairs<Aggregate, CashFlows>(std::move(all));
  }();
  return p;
}

const pairs<Aggregate, CededFlows>& cededTotalPairs() {
  using A = Aggregate;
  using C = CededFlows;
  static const pairs<A, C> p({QV_PAIR(A, C, CededPremiums, Premiums), QV_SAME(A, C, Allowances),
                              QV_PAIR(A, C, CededDeathBenefits, DeathBenefits),
                              QV_PAIR(A, C, CededSurrenders, Surrenders),
                              QV_PAIR(A, C, CededAnnuityPayments, AnnuityPayments),
                              QV_PAIR(A, C, CededAnnuitizations, Annuitizations),
                              QV_PAIR(A, C, CededRiderClaims, RiderClaims), QV_SAME(A, C, YRTPremiums),
                              QV_SAME(A, C, ModcoAdjustment), QV_PAIR(A, C, CededReserves, ReserveEOM),
                              QV_PAIR(A, C, RecapturePayments, RecapturePayment),
                              QV_PAIR(A, C, InitialPremiums, InitialPremium),
                              QV_PAIR(A, C, CedingCommissions, CedingCommission)});
  return p;
}

const pairs<TreatyAggregate, CededFlows>& treatyPairs() {
  static const auto p = pairsByName(treatyAggCols(), cededCols(), {});
  return p;
}

const pairs<AVAggregate, CashFlows>& avPairs() {
  static const auto p = pairsByName(avAggCols(), cashFlowCols(), {});
  return p;
}

#undef QV_PAIR
#undef QV_SAME

}  // namespace quorvelin::engine
