#include "modelpoint/annuityschedule.h"

#include <algorithm>
#include <cmath>

#include "modelpoint/annuity.h"
#include "modelpoint/premium_schedule.h"

namespace quorvelin::projection {

namespace {

// Refills a list with n cleared entries, keeping its storage when it is
// large enough.
template <class T>
void clearTo(std::vector<T>& v, int64_t n) {
  v.assign(static_cast<size_t>(std::max<int64_t>(n, 0)), T{});
}

// The payment amounts by number, with the increase factor worked out once a
// year of payments rather than for every payment.
struct schedulePayments {
  const AnnuityTerms& terms;
  int64_t interval;
  double original;
  int64_t year = -1;
  double factor = 1;

  double operator()(int64_t n) {
    const int64_t y = n * interval / 12;
    if (y != year) {
      factor = terms.colaFactor(n, interval);
      year = y;
    }
    return factor * original;
  }
};

}  // namespace

double AnnuityTerms::colaFactor(int64_t n, int64_t k) const {
  const int64_t y = n * k / 12;
  if (COLAType == "simple") return 1 + COLARate * static_cast<double>(y);
  return std::pow(1 + COLARate, static_cast<double>(y));
}

std::optional<base::Date> ModelPoint::FirstPaymentDate() const {
  const std::optional<base::Date> issue = EffectiveIssueDate();
  if (Annuity.DeferralGiven && issue) return base::AddMonthsClamped(*issue, Annuity.DeferralMonths);
  if (Annuity.FirstPaymentDate) return monthStart(*Annuity.FirstPaymentDate);
  if (Annuity.Timing == "due") return issue;
  if (!issue) return std::nullopt;
  return base::AddMonthsClamped(*issue, MonthsBetweenPayments(Annuity.Frequency));
}

base::Result<PaymentSchedule> ModelPoint::PaymentSchedule(int64_t start, int64_t months) const {
  QV_TRY(validateAnnuity());
  projection::PaymentSchedule s;
  QV_TRY(s.build(*this, start, PaidMonths, months));
  return s;
}

int64_t PaymentSchedule::lastMonth(int64_t count) const {
  if (count < 0) return lifeLastMonth;
  if (count == 0) return -1;
  return month(count - 1);
}

int64_t PaymentSchedule::CertainGroupEnd() const { return std::max(LastCertainMonth(), lastCertainLump); }

int64_t PaymentSchedule::LifeEnd(std::string_view form) const {
  return std::max(lastLifeLump, form == "certain" ? int64_t{-1} : LastMonth());
}

int64_t PaymentSchedule::End() const { return std::max({LastMonth(), lastCertainLump, lastLifeLump}); }

std::pair<double, double> PaymentSchedule::Lump(int64_t i) const {
  if (i < 0 || i >= static_cast<int64_t>(LumpCertain.size())) return {0, 0};
  const auto k = static_cast<size_t>(i);
  return {LumpCertain[k], LumpLife[k]};
}

double PaymentSchedule::original(const AnnuityTerms& a) const {
  if (a.PaymentBasis.empty() || FirstMonth >= Paid) return a.Payment;
  // Today's payment is that of the latest payment made before Paid.
  int64_t n = (Paid - FirstMonth - 1) / Interval;
  if (Payments >= 0) n = std::min(n, Payments - 1);
  double s = 1;
  if (month(n) > LastCertainMonth()) {
    const AnnuityTerms::Shares f = a.SurvivorFactors();
    if (a.Status == "primary_only" && f.primary > 0) s = f.primary;
    else if (a.Status == "secondary_only" && f.secondary > 0) s = f.secondary;
  }
  return a.Payment / (s * a.colaFactor(n, Interval));
}

void PaymentSchedule::buildLumps(const LumpSchedule* lumps, int64_t months) {
  LumpCertain.clear();
  LumpLife.clear();
  if (lumps == nullptr || lumps->Sums.empty()) return;
  clearTo(LumpCertain, months);
  clearTo(LumpLife, months);
  for (const LumpSum& l : lumps->Sums) {
    int64_t& last = l.Life ? lastLifeLump : lastCertainLump;
    last = std::max(last, l.Month);
    if (l.Month < Paid || l.Month < Start || l.Month >= Start + months) continue;
    const auto i = static_cast<size_t>(l.Month - Start);
    (l.Life ? LumpLife : LumpCertain)[i] += l.Amount;
  }
}

base::Error PaymentSchedule::build(const ModelPoint& mp, int64_t start, int64_t paidMonths, int64_t months) {
  const AnnuityTerms& a = mp.Annuity;
  const int64_t k = MonthsBetweenPayments(a.Frequency);
  base::Result<int64_t> first = mp.firstPaymentMonth();
  if (!first) return first.error();

  clearTo(Due, months);
  clearTo(Amount, months);
  clearTo(PaidBefore, months);
  Payments = CertainPayments = RefundPayments = 0;
  RefundRemainder = 0;
  Original = 0;
  lastCertainLump = lastLifeLump = -1;
  Interval = k;
  FirstMonth = *first;
  Start = start;
  Paid = std::max(start, paidMonths);

  buildLumps(a.LumpSums.get(), months);

  if (a.Form == "certain") {
    Payments = CertainPayments = a.CertainYears * 12 / k;
  } else if (a.Form == "temporary") {
    Payments = a.TemporaryYears * 12 / k;
  } else if (a.Form == "certain_temporary") {
    Payments = (a.CertainYears + a.TemporaryYears) * 12 / k;
    CertainPayments = a.CertainYears * 12 / k;
  } else {
    Payments = -1;
    CertainPayments = a.CertainYears * 12 / k;
  }
  if (a.BenefitType == "lump_sum") {
    Payments = 1;
    if (a.Form == "certain") CertainPayments = 1;
  }

  Original = original(a);
  schedulePayments payment{.terms = a, .interval = k, .original = Original};

  // The installment refund's end and what was paid before the window.
  const double premium = mp.AnnuityPremium();
  bool seek = a.Refund == "installment_refund" && premium > 0;
  int64_t from = 0;
  double total = 0;
  if (a.PaymentsToDateGiven) {
    if (FirstMonth < Paid) from = (Paid - FirstMonth + k - 1) / k;
    total = a.PaymentsToDate;
  }
  const int64_t windowEnd = start + months;
  double paidBefore = 0;
  for (int64_t n = 0; Payments < 0 || n < Payments; n++) {
    const int64_t m = month(n);
    if (m >= Paid && !seek) break;
    if (m >= windowEnd) {
      // The refund runs at least to the end of the window. Without a refund
      // to seek nothing past the window matters, and no refund is made up.
      if (seek) RefundPayments = n + 1;
      break;
    }
    const double amount = payment(n);
    if (seek && n >= from) {
      if (n == from && premium <= total) {
        RefundPayments = n;  // the payments to date have given the premium back
        seek = false;
      } else if (premium <= total + amount) {
        RefundPayments = n + 1;
        RefundRemainder = premium - total;
        seek = false;
      } else if (Payments >= 0 && n + 1 == Payments) {
        RefundPayments = Payments;
        RefundRemainder = amount;
        seek = false;
      }
      total += amount;
    }
    if (m < Paid) paidBefore += amount;
  }
  if (a.PaymentsToDateGiven) paidBefore = a.PaymentsToDate;

  for (int64_t i = 0; i < months; i++) {
    const auto u = static_cast<size_t>(i);
    const int64_t e = start + i;
    PaidBefore[u] = paidBefore;
    if (e < Paid || e < FirstMonth || (e - FirstMonth) % k != 0) continue;
    const int64_t n = (e - FirstMonth) / k;
    if (Payments >= 0 && n >= Payments) continue;
    Due[u] = true;
    Amount[u] = payment(n);
    paidBefore += Amount[u];
  }
  return {};
}

}  // namespace quorvelin::projection
