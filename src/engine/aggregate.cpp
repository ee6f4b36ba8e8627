#include "engine/aggregate.h"

#include <algorithm>
#include <type_traits>

#include "base/format.h"
#include "engine/buffer.h"
#include "engine/project.h"
#include "engine/statreserves.h"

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

void CellTally::add(const std::string& cell, double v) {
  Cells += 1;
  Policies += v;
  if (FirstCells.size() < EarlyNCVCellsKept) FirstCells.push_back(cell);
}

void CellTally::merge(const CellTally& o) {
  Cells += o.Cells;
  Policies += o.Policies;
  for (const std::string& c : o.FirstCells) {
    if (FirstCells.size() >= EarlyNCVCellsKept) break;
    FirstCells.push_back(c);
  }
}

void CapTally::merge(const CapTally& o) {
  for (int k = 0; k < capCharges; ++k) {
    const CapCharge& from = o.Charges[k];
    if (from.Cells == 0) continue;
    CapCharge& to = Charges[k];
    if (to.Cells == 0) {
      to.FirstIssueAge = from.FirstIssueAge;
      to.FirstYear = from.FirstYear;
    }
    to.Cells += from.Cells;
    to.Policies += from.Policies;
  }
}

void HorizonTotals::add(const HorizonTotals& o) {
  InForce += o.InForce;
  Value += o.Value;
  Lapsed += o.Lapsed;
  Paid += o.Paid;
  LoanNetting += o.LoanNetting;
  LoanWriteOff += o.LoanWriteOff;
  CededPaid += o.CededPaid;
}

void HighMinimum::add(const HighMinimum& o) {
  Records += o.Records;
  Policies += o.Policies;
  MinimumCashValue += o.MinimumCashValue;
  AccountValue += o.AccountValue;
}

TreatyAggregate NewTreatyAggregate(std::string name, std::string form, int64_t n) {
  TreatyAggregate a;
  a.Name = std::move(name);
  a.Form = std::move(form);
  treatyAggCols().alloc(a, n);
  return a;
}

void addTreaty(TreatyAggregate& dst, const TreatyAggregate& o) {
  dst.SettlesRecapture = dst.SettlesRecapture || o.SettlesRecapture;
  dst.Inception = dst.Inception || o.Inception;
  treatyAggCols().add(dst, o);
  dst.OpeningCededReserve += o.OpeningCededReserve;
  dst.OpeningYRTCredit += o.OpeningYRTCredit;
  dst.PV.add(o.PV);
}

double CededBenefits(const TreatyAggregate& a, size_t t) {
  return a.DeathBenefits.at(t) + a.Surrenders.at(t) + a.AnnuityPayments.at(t) + a.Annuitizations.at(t) +
         a.RiderClaims.at(t);
}

double NetEffect(const TreatyAggregate& a, size_t t) {
  return a.DeathBenefits.at(t) + a.Surrenders.at(t) + a.AnnuityPayments.at(t) + a.Annuitizations.at(t) +
         a.RiderClaims.at(t) + (a.Allowances.at(t) - a.Premiums.at(t)) - a.YRTPremiums.at(t) +
         a.ModcoAdjustment.at(t) + a.RecapturePayment.at(t) + a.CedingCommission.at(t) - a.InitialPremium.at(t);
}

Aggregate Aggregate::New(int64_t n) {
  Aggregate g;
  aggregateCols().allocBlock(g, n);
  return g;
}

TreatyAggregate& Aggregate::treaty(const std::string& name, const std::string& form) {
  for (TreatyAggregate& t : ByTreaty) {
    if (t.Name == name) return t;
  }
  ByTreaty.push_back(NewTreatyAggregate(name, form, static_cast<int64_t>(Len())));
  return ByTreaty.back();
}

namespace {

void addNewIssue(Aggregate& g, const CashFlows& cf, const Summary& s) {
  const ModelPoint& mp = s.ModelPoint;
  if (!mp.NewIssue) return;
  NewBusinessAggregate& nb = orNewBusiness(g);
  const int64_t m = -mp.DurationMonths;
  nb.Issued.at(static_cast<size_t>(m)) += mp.PolicyCount;
  nb.FirstPremium.at(static_cast<size_t>(m)) += cf.Premiums.at(static_cast<size_t>(m));
  nb.months(m, m);
}

void mergeNewBusiness(Aggregate& g, const Aggregate& o) {
  if (!o.NewBusiness) return;
  NewBusinessAggregate& nb = orNewBusiness(g);
  nbAggCols().add(nb, *o.NewBusiness);
  if (o.NewBusiness->FirstMonth >= 0) nb.months(o.NewBusiness->FirstMonth, o.NewBusiness->LastMonth);
}

void mergePUAReserve(Aggregate& g, const Aggregate& o) {
  if (!o.PUAReserve) return;
  PUAReserveFlows& a = orNew(g.PUAReserve, static_cast<int64_t>(g.Len()), puaReserveCols());
  puaReserveCols().add(a, *o.PUAReserve);
  a.Opening += o.PUAReserve->Opening;
}

// The families in the order their sub-records are added and merged. A
// family whose subsystem is not built yet keeps its place with no steps.
const familyStep familyStepList[] = {
    {"annuity",
     [](Aggregate& g, const CashFlows& cf, const Summary&) {
       AnnuityAggregate::addPolicy(g.Annuity, cf.Annuity, static_cast<int64_t>(g.Len()));
     },
     [](Aggregate& g, const Aggregate& o) {
       AnnuityAggregate::merge(g.Annuity, o.Annuity, static_cast<int64_t>(g.Len()));
     }},
    {"fixed indexed annuity"},
    {"participating", addParticipating, mergeParticipating},
    {"secondary guarantees"},
    {"guaranteed withdrawals"},
    {"endowment", [](Aggregate& g, const CashFlows& cf, const Summary&) { addEndowment(g, cf); },
     [](Aggregate& g, const Aggregate& o) { mergeEndowment(g, o.Endowment); }},
    {"US statutory", [](Aggregate& g, const CashFlows& cf, const Summary&) { addUSStat(g, cf); },
     [](Aggregate& g, const Aggregate& o) { mergeUSStat(g, o.USStat); }},
    {"extended term", addETI, [](Aggregate& g, const Aggregate& o) { mergeETI(g, o.ETI); }},
    {"deferred premium",
     [](Aggregate& g, const CashFlows& cf, const Summary&) { addDeferredPremium(g, cf.DeferredPremium); },
     [](Aggregate& g, const Aggregate& o) { mergeDeferredPremium(g, o.DeferredPremium); }},
    {"paid-up-addition reserve",
     [](Aggregate& g, const CashFlows& cf, const Summary&) { addPUAReserve(g, cf.PUAReserve); }, mergePUAReserve},
    {"UL statutory", [](Aggregate& g, const CashFlows& cf, const Summary&) { addULStat(g, cf.ULStat); },
     [](Aggregate& g, const Aggregate& o) { mergeULStat(g, o.ULStat); }},
    {"net premium reserve", [](Aggregate& g, const CashFlows& cf, const Summary&) { addNPR(g, cf.NPR); },
     [](Aggregate& g, const Aggregate& o) { mergeNPR(g, o.NPR); }},
    {"interest-sensitive whole life"},
    {"riders"},
    {"new business", addNewIssue, mergeNewBusiness},
    {"loans"},
    {"grace"},
    {"bonus"},
    {"charge caps"},
};

void addTally(std::optional<CellTally>& t, const std::string& cell, double v) {
  if (!(v > 0)) return;
  if (!t) t.emplace();
  t->add(cell, v);
}

void mergeTally(std::optional<CellTally>& t, const std::optional<CellTally>& o) {
  if (!o) return;
  if (!t) t.emplace();
  t->merge(*o);
}

}  // namespace

std::span<const familyStep> familySteps() { return familyStepList; }

void Aggregate::AddPolicy(const CashFlows& cf, const Summary& s) {
  const ModelPoint& mp = s.ModelPoint;
  const int64_t records = mp.Records < 1 ? 1 : mp.Records;
  Records += records;
  Policies += mp.PolicyCount;
  if (cf.ExpenseFlows.Chargebacks) Chargebacks = true;
  if (engine::MinimumAtExits(cf)) MinimumAtExits = true;
  const colGroup mask = cf.written == 0 ? projection::grpAll : cf.written;
  if ((mask & projection::grpAccountValue) != 0 && AccountValueContract(cf)) {
    avPairs().add(orNew(AV, static_cast<int64_t>(Len()), avAggCols()), cf);
  }
  for (const policyPairGroup& row : policyPairsByGroup()) {
    if ((mask & row.group) != 0) row.pairs.add(*this, cf);
  }
  OpeningReserve += s.OpeningReserve;
  OpeningCashValue += s.OpeningCashValue;
  const double av = mp.AccountValue.Value;
  if (s.OpeningMinimumCashValue > 1.5 * (av * mp.PolicyCount)) {
    HighMinimum.Records += records;
    HighMinimum.Policies += mp.PolicyCount;
    HighMinimum.MinimumCashValue += s.OpeningMinimumCashValue;
    HighMinimum.AccountValue += av * mp.PolicyCount;
  }
  Horizon.add(s.Horizon);
  PV.add(s.PV);
  EndInForce += s.EndInForce;

  for (const CededFlows& c : cf.Ceded) {
    TreatyAggregate& t = treaty(c.Name, c.Form);
    if (c.SettlesRecapture) t.SettlesRecapture = Recaptures = true;
    if (c.Inception) t.Inception = Inception = true;
    treatyPairs().add(t, c);
    const double opening = c.ReserveBOM.empty() ? 0 : c.ReserveBOM[0];
    t.OpeningCededReserve += opening;
    t.OpeningYRTCredit += c.OpeningYRTCredit;
    t.PV.add(c.PV);
    OpeningCededReserve += opening;
    OpeningYRTCredit += c.OpeningYRTCredit;
    if (c.recapturedAtStart) OpeningRecapturePayments += c.RecapturePayment.at(0);
    cededTotalPairs().add(*this, c);
    if (c.Form == "coinsurance") {
      OpeningReserveCredit += opening;
      for (size_t m = 0; m < c.ReserveEOM.size(); ++m) ReserveCredit.at(m) += c.ReserveEOM[m];
    }
  }

  for (const familyStep& f : familySteps()) {
    if (f.add != nullptr) f.add(*this, cf, s);
  }

  if (s.Capped) {
    if (!Capped) Capped.emplace();
    Capped->merge(*s.Capped);
  }
  addTally(EarlyNCV, mp.ID, s.EarlyNCVLapses);
  addTally(MinimumUnguaranteed, mp.ID, s.MinimumUnguaranteed);
  addTally(RateClamped, mp.ID, s.RateClamped);
  addTally(ETIEndowmentAboveFace, mp.ID, s.ETIEndowmentAboveFace);
  addTally(ETIEndowmentCapped, mp.ID, s.ETIEndowmentCapped);
  if (s.Section6Shortfall > 0) {
    addTally(Section6Shortfall, base::Sprintf("%s at policy month %d", mp.ID, s.Section6Month), s.Section6Shortfall);
  }
  ETIEndowmentUnused += s.ETIEndowmentUnused;
}

void Aggregate::Merge(const Aggregate& o) {
  Records += o.Records;
  Policies += o.Policies;
  if (o.Chargebacks) Chargebacks = true;
  if (o.MinimumAtExits) MinimumAtExits = true;
  aggregateCols().add(*this, o);
  if (o.AV) avAggCols().add(orNew(AV, static_cast<int64_t>(Len()), avAggCols()), *o.AV);
  OpeningReserve += o.OpeningReserve;
  OpeningCashValue += o.OpeningCashValue;
  HighMinimum.add(o.HighMinimum);
  Horizon.add(o.Horizon);
  PV.add(o.PV);
  EndInForce += o.EndInForce;
  if (o.Recaptures) Recaptures = true;
  if (o.Inception) Inception = true;
  OpeningCededReserve += o.OpeningCededReserve;
  OpeningReserveCredit += o.OpeningReserveCredit;
  OpeningYRTCredit += o.OpeningYRTCredit;
  OpeningRecapturePayments += o.OpeningRecapturePayments;
  for (const TreatyAggregate& t : o.ByTreaty) addTreaty(treaty(t.Name, t.Form), t);
  for (const familyStep& f : familySteps()) {
    if (f.merge != nullptr) f.merge(*this, o);
  }
  if (o.Capped) {
    if (!Capped) Capped.emplace();
    Capped->merge(*o.Capped);
  }
  mergeTally(EarlyNCV, o.EarlyNCV);
  mergeTally(MinimumUnguaranteed, o.MinimumUnguaranteed);
  mergeTally(RateClamped, o.RateClamped);
  mergeTally(ETIEndowmentAboveFace, o.ETIEndowmentAboveFace);
  mergeTally(ETIEndowmentCapped, o.ETIEndowmentCapped);
  mergeTally(Section6Shortfall, o.Section6Shortfall);
  ETIEndowmentUnused += o.ETIEndowmentUnused;
}

Aggregate Aggregate::Clone() const {
  Aggregate c = New(static_cast<int64_t>(Len()));
  c.Merge(*this);
  return c;
}

void Aggregate::KeyGuaranteesByLine(const std::string& line) {
  if (!SG || SG->Line == line) return;
  auto rekey = [&line](auto& byName) {
    std::decay_t<decltype(byName)> out;
    for (auto& [name, v] : byName) out.emplace(line + "_" + name, std::move(v));
    byName = std::move(out);
  };
  rekey(SG->Passing);
  rekey(SG->Shadow);
  rekey(SG->Kinds);
  SG->Line = line;
}

double Aggregate::NetCommissions(size_t t) const {
  if (CommissionChargebacks.empty()) return Commissions.at(t);
  return Commissions.at(t) - CommissionChargebacks.at(t);
}

double Aggregate::Net(size_t t) const {
  double net = Premiums.at(t) - DeathBenefits.at(t) - Expenses.at(t) - NetCommissions(t) - Surrenders.at(t) -
               AnnuityPayments.at(t) - AnnuitizationAV.at(t);
  if (Riders) net -= Riders->Claims.at(t);
  if (Loans) net += (Loans->Netting.at(t) - Loans->NewLoans.at(t));
  if (FIA && FIA->Hedge) net += (FIA->Hedge->Payoff.at(t) - FIA->Hedge->Cost.at(t));
  return net;
}

double Aggregate::Settlements(size_t t) const {
  return RecapturePayments.at(t) + CedingCommissions.at(t) - InitialPremiums.at(t);
}

double Aggregate::ReinsuranceEffect(size_t t) const {
  return Settlements(t) + (Allowances.at(t) - CededPremiums.at(t) + CededDeathBenefits.at(t) +
                           CededSurrenders.at(t) + CededAnnuityPayments.at(t) + CededAnnuitizations.at(t) +
                           CededRiderClaims.at(t) - YRTPremiums.at(t) + ModcoAdjustment.at(t));
}

double Aggregate::NetCashFlowAfterReinsurance(size_t t) const {
  return Net(t) + (Allowances.at(t) - CededPremiums.at(t) + CededDeathBenefits.at(t) + CededSurrenders.at(t) +
                   CededAnnuityPayments.at(t) + CededAnnuitizations.at(t) + CededRiderClaims.at(t) -
                   YRTPremiums.at(t) + ModcoAdjustment.at(t) + Settlements(t));
}

double Aggregate::ReservesNetOfCeded(size_t t) const { return Reserves.at(t) - CededReserves.at(t); }
double Aggregate::ModcoReserveHeld(size_t t) const { return CededReserves.at(t) - ReserveCredit.at(t); }
double Aggregate::ReserveNetOfCoinsurance(size_t t) const { return Reserves.at(t) - ReserveCredit.at(t); }

std::vector<std::string> RunResult::GroupKeys() const {
  std::vector<std::string> keys;
  keys.reserve(Groups.size() + 1);
  for (const auto& [k, g] : Groups) {
    if (k != TotalKey) keys.push_back(k);
  }
  std::sort(keys.begin(), keys.end());
  keys.push_back(TotalKey);
  return keys;
}

}  // namespace quorvelin::engine
