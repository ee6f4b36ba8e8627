#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "base/fields.h"
#include "base/format.h"
#include "engine/aggregate.h"
#include "engine/columns.h"
#include "engine/engine.h"
#include "engine/project.h"

namespace quorvelin::engine {

void NewBusinessAggregate::months(int64_t first, int64_t last) {
  if (FirstMonth < 0 || first < FirstMonth) FirstMonth = first;
  if (last > LastMonth) LastMonth = last;
}

double NewBusinessAggregate::Issues() const {
  double sum = 0;
  for (double x : Issued) sum += x;
  return sum;
}

NewBusinessAggregate& orNewBusiness(Aggregate& g) {
  return orNew(g.NewBusiness, static_cast<int64_t>(g.Len()), nbAggCols());
}

Engine Engine::from(int64_t m) const {
  if (m < 0 || m > n_) {
    throw base::InternalError(base::Sprintf("projection: a copy %d months later of an engine of %d months", m, n_));
  }
  Engine c = *this;
  c.rollAt_ = 0;
  c.basis_ = assumptions::ShiftScenarios(basis_, m);
  const auto u = static_cast<size_t>(m);
  c.n_ = n_ - m;
  c.monthOffset_ = monthOffset_ + m;
  c.cfg_.HorizonMonths = n_ - m;
  if (hasDates_ && u < periodStart_.size()) c.cfg_.ValuationDate = base::AddDays(periodStart_[u], -1);
  if (!periodStart_.empty()) c.periodStart_ = periodStart_.subspan(u);
  c.calYear_ = calYear_.subspan(u);
  c.disc_ = disc_.subspan(u);
  c.discBOM_ = discBOM_.subspan(u);
  c.expenseIdx_ = expenseIdx_.subspan(u);
  // The earned-rate paths are shared lists, so the copy takes their tails.
  auto tail = [u](const std::shared_ptr<const std::vector<double>>& p) -> std::shared_ptr<const std::vector<double>> {
    if (!p) return nullptr;
    const size_t from = std::min(u, p->size());
    return std::make_shared<const std::vector<double>>(p->begin() + static_cast<std::ptrdiff_t>(from), p->end());
  };
  c.earnedPath_ = {tail(earnedPath_.Net), tail(earnedPath_.Gross)};
  return c;
}

base::Result<Summary> Engine::projectFutureIssue(const ModelPoint& mp, CashFlows& cf) const {
  const int64_t a = mp.DurationMonths;
  const int64_t m = -a;
  const Engine sub = from(m);
  std::unique_ptr<CashFlows> scratch = sub.NewCashFlows();
  scratch->mayStop = cf.mayStop;
  QV_ASSIGN_OR_RETURN(Summary s, sub.ProjectInto(*scratch, mp));
  place(cf, *scratch, m);
  s.ModelPoint.DurationMonths = a;
  if (cf.GLWB && cf.GLWB->ExhaustedMonth > 0) cf.GLWB->ExhaustedMonth += m;
  return s;
}

namespace {

// A list of `months` values made n long: months m on take the list, the
// months before hold the element's zero.
template <class V>
void shiftList(V& v, size_t m, size_t months, size_t n) {
  if (v.size() != months) return;
  V out(n);
  for (size_t i = 0; i < months; ++i) out[m + i] = v[i];
  v = std::move(out);
}

// Every entry of a sub-record, through its column set: month columns,
// typed lists and embedded sub-records alike.
template <class R>
void shiftRecord(R& r, const colSet<R>& cols, size_t m, size_t months, size_t n) {
  cols.shift(r, m, months, n);
}
template <class R>
void shiftRecord(std::optional<R>& r, const colSet<R>& cols, size_t m, size_t months, size_t n) {
  if (r) shiftRecord(*r, cols, m, months, n);
}

// The top-level lists of the buffer by its field list: month columns and
// the month lists of flags, integers and dates. The worker's working space
// is left out.
void shiftTopLevel(CashFlows& cf, size_t m, size_t months, size_t n) {
  for (const base::FieldInfo& f : base::fieldTable<CashFlows>().fields) {
    if (f.key == "nf") continue;
    void* p = f.at(&cf);
    if (f.type == &base::typeDesc<MonthVector>()) {
      shiftColumn(*static_cast<MonthVector*>(p), m, months, n);
    } else if (f.type == &base::typeDesc<std::vector<double>>()) {
      shiftList(*static_cast<std::vector<double>*>(p), m, months, n);
    } else if (f.type == &base::typeDesc<std::vector<int64_t>>()) {
      shiftList(*static_cast<std::vector<int64_t>*>(p), m, months, n);
    } else if (f.type == &base::typeDesc<std::vector<bool>>()) {
      shiftList(*static_cast<std::vector<bool>*>(p), m, months, n);
    } else if (f.type == &base::typeDesc<std::vector<base::Date>>()) {
      shiftList(*static_cast<std::vector<base::Date>*>(p), m, months, n);
    }
  }
}

}  // namespace

void Engine::place(CashFlows& dst, CashFlows& src, int64_t m) const {
  const auto n = static_cast<size_t>(n_);
  const size_t months = src.InForce.size();
  const auto um = static_cast<size_t>(m);
  CashFlows out = std::move(src);
  shiftTopLevel(out, um, months, n);
  shiftRecord(out.ExpenseFlows, expenseCols(), um, months, n);
  shiftRecord(out.Annuity, annuityFlowCols(), um, months, n);
  shiftRecord(out.Par, parFlowCols(), um, months, n);
  shiftRecord(out.Endowment, endowmentFlowCols(), um, months, n);
  shiftRecord(out.ETI, etiFlowCols(), um, months, n);
  shiftRecord(out.PUAReserve, puaReserveCols(), um, months, n);
  shiftRecord(out.Riders, riderFlowCols(), um, months, n);
  if (out.Riders) {
    for (RiderColumns& r : out.Riders->ByRider) shiftRecord(r, riderColumnCols(), um, months, n);
  }
  shiftRecord(out.CARVM, carvmFlowCols(), um, months, n);
  shiftRecord(out.Loans, loanFlowCols(), um, months, n);
  shiftRecord(out.FIA, fiaFlowCols(), um, months, n);
  if (out.FIA) {
    shiftRecord(out.FIA->Hedge, hedgeFlowCols(), um, months, n);
    for (projection::FIAStrategyFlows& s : out.FIA->Strategies) {
      shiftRecord(s, fiaStrategyCols(), um, months, n);
      shiftRecord(s.Renewal, fiaRenewalCols(), um, months, n);
    }
  }
  shiftRecord(out.GLWB, glwbFlowCols(), um, months, n);
  shiftRecord(out.ISWL, iswlFlowCols(), um, months, n);
  shiftRecord(out.Grace, graceCols(), um, months, n);
  shiftRecord(out.Bonus, bonusCols(), um, months, n);
  shiftRecord(out.Caps, chargeCapCols(), um, months, n);
  shiftRecord(out.SG, sgFlowCols(), um, months, n);
  if (out.SG) {
    for (projection::SGGuaranteeFlows& g : out.SG->Guarantees) shiftRecord(g, sgGuaranteeCols(), um, months, n);
  }
  shiftRecord(out.DeferredPremium, deferredPremiumCols(), um, months, n);
  shiftRecord(out.ULStat, ulStatCols(), um, months, n);
  shiftRecord(out.NPR, nprCols(), um, months, n);
  for (CededFlows& c : out.Ceded) shiftRecord(c, cededCols(), um, months, n);

  // The worker's working space stays with its buffer.
  out.nf = std::move(dst.nf);
  out.steps = std::move(dst.steps);
  out.record = std::move(dst.record);
  out.mayStop = dst.mayStop;
  out.written = static_cast<colGroup>((out.written & projection::grpStatAdjust) | 0x3FFF);
  out.PeriodStart.assign(periodStart_.begin(), periodStart_.end());
  for (MonthVector* d : {&out.Discount, &out.DiscountBOM, &out.DiscountEOM}) {
    if (d->size() != n || um >= n) continue;
    for (size_t t = 0; t < um; ++t) (*d)[t] = (*d)[um] * discBOM_[t] / discBOM_[um];
  }
  dst = std::move(out);
}

}  // namespace quorvelin::engine
