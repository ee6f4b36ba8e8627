// The payment plan of one payout annuity record over a window of policy
// months: in which months a payment falls due and how much it is per
// contract, with its cost-of-living increases; what each contract had been
// paid before each month; where the period certain, the installment refund
// and the life payments end; and which lump sums fall in which month.
//
//   QV_ASSIGN_OR_RETURN(PaymentSchedule s, mp.PaymentSchedule(mp.DurationMonths, 360));
//   s.FirstMonth;          // policy month of the first payment
//   s.Due[i], s.Amount[i]; // window month i is policy month s.Start + i
//   s.LastMonth();         // 2147483647 for payments as long as a life lasts
//
// The projection keeps one schedule per worker and builds it in place for
// each record (`build`), so that a record of the same horizon allocates
// nothing. Amounts are per contract.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "modelpoint/modelpoint.h"

namespace quorvelin::projection {

struct AnnuityTerms;
struct LumpSchedule;

// The last month of payments for life.
inline constexpr int64_t lifeLastMonth = 2147483647;

struct PaymentSchedule {
  int64_t Interval = 12;        // months between two payments: 1, 3, 6 or 12
  int64_t FirstMonth = 0;       // policy month of the first payment
  int64_t Payments = 0;         // from the first; -1 for as long as a life lasts
  int64_t CertainPayments = 0;  // of the period certain, from the first
  int64_t RefundPayments = 0;   // up to and including the last refund installment
  double RefundRemainder = 0;   // the amount of that last installment
  int64_t Start = 0;            // policy month of window month 0
  int64_t Paid = 0;             // payments before this policy month are made
  double Original = 0;          // the first payment, before any increase
  std::vector<bool> Due;        // per window month
  std::vector<double> Amount;   // per window month: the payment when due, else 0
  std::vector<double> PaidBefore;  // per window month: paid before that month's payment
  std::vector<double> LumpCertain;  // per window month, empty without lump sums
  std::vector<double> LumpLife;
  int64_t lastCertainLump = -1;  // latest policy month of a certain lump sum
  int64_t lastLifeLump = -1;

  // Fills the schedule for `months` policy months from `start`, reusing the
  // lists' storage; fails only when the first payment month is refused.
  [[nodiscard]] base::Error build(const ModelPoint& mp, int64_t start, int64_t paidMonths, int64_t months);
  // The record's lump sums inside the window.
  void buildLumps(const LumpSchedule* lumps, int64_t months);
  // The first payment's amount, rebuilt from today's payment under the
  // payment basis "current".
  double original(const AnnuityTerms& a) const;

  // The policy month of payment n (0 the first).
  int64_t month(int64_t n) const { return FirstMonth + n * Interval; }
  // The month of the last of `count` payments: -1 for none, lifeLastMonth
  // for a negative count.
  int64_t lastMonth(int64_t count) const;

  int64_t LastMonth() const { return lastMonth(Payments); }
  int64_t LastCertainMonth() const { return lastMonth(CertainPayments); }
  int64_t LastRefundMonth() const { return lastMonth(RefundPayments); }
  int64_t LastCertainLumpMonth() const { return lastCertainLump; }
  int64_t LastLifeLumpMonth() const { return lastLifeLump; }
  // The last month with anything certain to pay.
  int64_t CertainGroupEnd() const;
  // The last month with anything life-contingent to pay.
  int64_t LifeEnd(std::string_view form) const;
  int64_t End() const;
  bool HasLumps() const { return lastCertainLump >= 0 || lastLifeLump >= 0; }
  // (certain, life-contingent) lump sums of window month i; (0, 0) past the lists.
  std::pair<double, double> Lump(int64_t i) const;
  static bool Ahead(int64_t last, int64_t m) { return m < last; }
};

}  // namespace quorvelin::projection
