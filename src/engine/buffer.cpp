#include "engine/buffer.h"

#include <cmath>
#include <utility>

#include "modelpoint/products.h"

namespace quorvelin::engine {

CashFlows newCashFlows(int64_t n) {
  CashFlows cf;
  cashFlowCols().allocBlock(cf, n);
  const size_t m = monthCount(n) + 1;
  cf.nf.CashValue.assign(m, 0);
  cf.nf.afterPremium.assign(m, 0);
  return cf;
}

namespace {

template <class R>
void reallocKept(std::optional<R>& slot, const colSet<R>& set, int64_t n) {
  if (slot) set.alloc(*slot, n);
}

}  // namespace

void reset(CashFlows& cf, int64_t n, colGroup full) {
  cf.RolledPremiumsPaid = 0;
  cf.RolledPremiumsMonth = 0;
  if (n >= 0 && static_cast<size_t>(n) == cf.InForce.size()) {
    clear(cf, full);
  } else {
    CashFlows old = std::move(cf);
    cf = newCashFlows(n);
    cf.Ceded = std::move(old.Ceded);
    for (CededFlows& c : cf.Ceded) cededCols().alloc(c, n);
    cf.mayStop = old.mayStop;
    cf.steps = std::move(old.steps);
    cf.Riders = std::move(old.Riders);
    if (cf.Riders) {
      riderFlowCols().alloc(*cf.Riders, n);
      for (RiderColumns& r : cf.Riders->ByRider) riderColumnCols().alloc(r, n);
    }
    cf.Par = std::move(old.Par);
    reallocKept(cf.Par, parFlowCols(), n);
    cf.Endowment = std::move(old.Endowment);
    reallocKept(cf.Endowment, endowmentFlowCols(), n);
    cf.ISWL = std::move(old.ISWL);
    reallocKept(cf.ISWL, iswlFlowCols(), n);
    cf.Loans = std::move(old.Loans);
    reallocKept(cf.Loans, loanFlowCols(), n);
  }
  cf.written = full;
  cf.full = full;
}

void clear(CashFlows& cf, colGroup full) {
  // A buffer whose written mask was never set counts as having every group
  // written, as it does when it is added into a group.
  const colGroup wrote = cf.written == 0 ? projection::grpAll : cf.written;
  const colGroup dirty = wrote & static_cast<colGroup>(~full);
  if (dirty != 0)
    for (const cashFlowGroup& g : cashFlowGroups())
      if (dirty & g.group) g.cols.clear(cf);
  for (CededFlows& c : cf.Ceded) cededCols().clear(c);
  cf.Product.clear();
  cf.Timing = projection::Timing{};
  // The annuity flows stay: the payout annuity loop clears them in place
  // for its next record, and the dispatch drops them for any other product.
}

void clearGone(CashFlows& cf) {
  const size_t n = cf.InForce.size();
  // Every column summed must cover the buffer's months: checked once here.
  const MonthVector& certain = cf.CertainInForce;
  const MonthVector* refund = cf.Annuity ? &cf.Annuity->RefundInForce : nullptr;
  const MonthVector* eti = cf.ETI ? &cf.ETI->InForce : nullptr;
  const MonthVector* residual = cf.Riders ? &cf.Riders->ResidualInForce : nullptr;
  auto tooShort = [n](const MonthVector* m) { return m != nullptr && m->size() < n; };
  if (tooShort(&certain) || tooShort(refund) || tooShort(eti))
    throw base::InternalError("projection: clearGone: an in-force column shorter than InForce");
  bool seen = false;
  size_t from = n;
  for (size_t t = 0; t < n; ++t) {
    double alive = cf.InForce[t] + certain[t];
    if (refund) alive = alive + (*refund)[t];
    if (eti) alive = alive + (*eti)[t];
    if (residual && t < residual->size()) alive = alive + (*residual)[t];
    if (!seen) {
      if (alive >= 1e-9) seen = true;
      continue;
    }
    if (alive < 1e-9 || std::isnan(alive)) {
      from = t;
      break;
    }
  }
  if (from == n) return;
  auto zeroFrom = [from](MonthVector& m) {
    for (size_t t = from; t < m.size(); ++t) m[t] = 0;
  };
  for (MonthVector* m : {&cf.Face, &cf.ROPAmount, &cf.DeathBenefit, &cf.DeathBenefitBOM, &cf.CashValue, &cf.CashValueEOM,
                    &cf.CashValueBOM, &cf.NetAmountAtRisk, &cf.CorridorBinding, &cf.WxMonthly})
    zeroFrom(*m);
  if (cf.ExpenseFlows.Chargebacks) zeroFrom(cf.ExpenseFlows.CommissionBasePerPolicy);
  if (cf.Par) zeroFrom(cf.Par->PUACashValue);
}

double Net(const CashFlows& cf, size_t t) {
  const projection::ExpenseFlows& e = cf.ExpenseFlows;
  double net = cf.Premiums.at(t) - cf.DeathBenefits.at(t) - e.Expenses.at(t) - e.NetCommissions(t) -
               cf.Surrenders.at(t) - cf.AnnuityPayments.at(t) - cf.AnnuitizationAV.at(t);
  if (cf.Par) net -= cf.Par->DividendsCash.at(t);
  if (cf.Riders) net -= cf.Riders->Claims.at(t);
  if (cf.Loans) net += (cf.Loans->Netting.at(t) - cf.Loans->NewLoans.at(t));
  if (cf.FIA && cf.FIA->Hedge) net += (cf.FIA->Hedge->Payoff.at(t) - cf.FIA->Hedge->Cost.at(t));
  return net;
}

std::unique_ptr<CashFlows> cloneCashFlows(const CashFlows& cf) {
  auto c = std::make_unique<CashFlows>(cf);
  c->nf = {};
  c->mayStop = false;
  c->full = 0;
  return c;
}

bool AccountValueContract(const CashFlows& cf) {
  const auto& catalogue = projection::products();
  auto it = catalogue.find(cf.Product);
  if (it == catalogue.end()) return false;
  for (const std::string& f : it->second.fields)
    if (f == "account_value") return true;
  return false;
}

bool UniversalLifeContract(const CashFlows& cf) {
  const auto& catalogue = projection::products();
  auto it = catalogue.find(cf.Product);
  return it != catalogue.end() && it->second.specifiedFace;
}

std::pair<MonthVector&, MonthVector&> StatAdjustments(CashFlows& cf) {
  mark(cf, projection::grpStatAdjust);
  return {cf.DeficiencyReserves, cf.CashValueFloorExcess};
}

}  // namespace quorvelin::engine
