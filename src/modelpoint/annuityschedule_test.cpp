#include "modelpoint/annuityschedule.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "modelpoint/annuity.h"
#include "modelpoint/annuity_records_test.h"
#include "testkit/matchers.h"

namespace quorvelin::projection {
namespace {

using testkit::IsOk;

// A single-life monthly annuity immediate of 1000 for life, single premium
// 100000, undated, at policy month 0.
ModelPoint lifeAnnuity() { return testrecords::lifeAnnuity(1000, 100000); }

PaymentSchedule built(const ModelPoint& mp, int64_t months = 360) {
  base::Result<PaymentSchedule> s = mp.PaymentSchedule(mp.DurationMonths, months);
  EXPECT_TRUE(s.has_value()) << s.error().Message();
  return s.value_or(PaymentSchedule{});
}

base::Date ymd(int y, int m, int d) { return base::Date::FromYMD(y, m, d).value(); }

TEST(PaymentSchedule, FirstMonthAndCounts) {
  struct Case {
    const char* name;
    std::function<void(ModelPoint&)> set;
    int64_t first, payments, certain;
  };
  const Case cases[] = {
      {"monthly immediate", [](ModelPoint&) {}, 1, -1, 0},
      {"annual immediate", [](ModelPoint& mp) { mp.Annuity.Frequency = "annual"; }, 12, -1, 0},
      {"quarterly due", [](ModelPoint& mp) {
         mp.Annuity.Frequency = "quarterly";
         mp.Annuity.Timing = "due";
       }, 0, -1, 0},
      {"deferral of 0", [](ModelPoint& mp) { mp.Annuity.DeferralGiven = true; }, 0, -1, 0},
      {"deferral of 30", [](ModelPoint& mp) {
         mp.Annuity.DeferralGiven = true;
         mp.Annuity.DeferralMonths = 30;
       }, 30, -1, 0},
      {"life with 10 certain years", [](ModelPoint& mp) { mp.Annuity.CertainYears = 10; }, 1, -1, 120},
      {"quarterly certain_temporary 5 and 10", [](ModelPoint& mp) {
         mp.Annuity.Form = "certain_temporary";
         mp.Annuity.Frequency = "quarterly";
         mp.Annuity.CertainYears = 5;
         mp.Annuity.TemporaryYears = 10;
       }, 3, 60, 20},
      {"certain lump sum benefit", [](ModelPoint& mp) {
         mp.Annuity.Form = "certain";
         mp.Annuity.BenefitType = "lump_sum";
       }, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelPoint mp = lifeAnnuity();
    c.set(mp);
    const PaymentSchedule s = built(mp);
    EXPECT_EQ(s.FirstMonth, c.first);
    EXPECT_EQ(s.Payments, c.payments);
    EXPECT_EQ(s.CertainPayments, c.certain);
    if (c.payments < 0) {
      EXPECT_EQ(s.LastMonth(), 2147483647);
    }
    EXPECT_EQ(s.LastCertainMonth(), c.certain == 0 ? -1 : s.FirstMonth + (c.certain - 1) * s.Interval);
  }
}

TEST(PaymentSchedule, IncreasesOnEachAnniversaryOfTheFirstPayment) {
  struct Case {
    const char* frequency;
    const char* type;
    int64_t payment;  // payment number
    double factor;
  };
  const Case cases[] = {
      {"monthly", "", 0, 1},      {"monthly", "", 11, 1},      {"monthly", "", 12, 1.03},
      {"monthly", "", 23, 1.03},  {"monthly", "", 24, 1.03 * 1.03}, {"quarterly", "", 3, 1},
      {"quarterly", "", 4, 1.03}, {"quarterly", "", 7, 1.03},  {"quarterly", "", 8, 1.03 * 1.03},
      {"monthly", "simple", 24, 1.06},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.frequency) + " " + c.type + " " + std::to_string(c.payment));
    ModelPoint mp = lifeAnnuity();
    mp.Annuity.Frequency = c.frequency;
    mp.Annuity.COLAType = c.type;
    mp.Annuity.COLARate = 0.03;
    const PaymentSchedule s = built(mp);
    const int64_t m = s.month(c.payment);
    ASSERT_TRUE(s.Due.at(static_cast<size_t>(m)));
    EXPECT_DOUBLE_EQ(s.Amount[static_cast<size_t>(m)], 1000 * c.factor);
    EXPECT_FALSE(s.Due.at(static_cast<size_t>(m - 1)) && s.Interval > 1);
  }
}

TEST(PaymentSchedule, InstallmentRefundEnd) {
  struct Case {
    const char* name;
    double premium;
    std::function<void(ModelPoint&)> set;
    int64_t refundPayments;
    double remainder;
  };
  const Case cases[] = {
      {"premium a whole number of payments", 100000, [](ModelPoint&) {}, 100, 1000},
      {"premium with a remainder", 100500, [](ModelPoint&) {}, 101, 500},
      {"temporary annuity that never gives it back", 100000, [](ModelPoint& mp) {
         mp.Annuity.Form = "temporary";
         mp.Annuity.TemporaryYears = 5;
       }, 60, 1000},
      {"payments to date past the premium", 100000, [](ModelPoint& mp) {
         mp.DurationMonths = mp.PaidMonths = 120;
         mp.Annuity.PaymentsToDate = 120000;
         mp.Annuity.PaymentsToDateGiven = true;
       }, 119, 0},  // the 119 payments made, months 1 to 119
      {"payments to date short of it", 100000, [](ModelPoint& mp) {
         mp.DurationMonths = mp.PaidMonths = 51;
         mp.Annuity.PaymentsToDate = 50000;
         mp.Annuity.PaymentsToDateGiven = true;
       }, 100, 1000},
      {"a refund past the window", 1e9, [](ModelPoint&) {}, 360, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelPoint mp = lifeAnnuity();
    mp.ModalPremium = c.premium;
    mp.Annuity.Refund = "installment_refund";
    c.set(mp);
    const PaymentSchedule s = built(mp, 360);
    EXPECT_EQ(s.RefundPayments, c.refundPayments);
    EXPECT_DOUBLE_EQ(s.RefundRemainder, c.remainder);
  }
  // Without a refund there is no refund end, whatever the window.
  ModelPoint mp = lifeAnnuity();
  mp.DurationMonths = 10;
  mp.PaidMonths = 40;
  PaymentSchedule s;
  ASSERT_THAT(s.build(mp, 10, 40, 12), IsOk());
  EXPECT_EQ(s.RefundPayments, 0);
  EXPECT_EQ(s.LastRefundMonth(), -1);
}

TEST(PaymentSchedule, PaidBeforeAndTheWindow) {
  ModelPoint mp = lifeAnnuity();
  mp.DurationMonths = 5;
  mp.PaidMonths = 6;
  const PaymentSchedule s = built(mp, 4);
  // Payments in months 1 to 5 are made; month 6 is the first still due.
  EXPECT_EQ(s.Paid, 6);
  EXPECT_FALSE(s.Due[0]);
  EXPECT_TRUE(s.Due[1]);
  EXPECT_EQ(s.PaidBefore, (std::vector<double>{5000, 5000, 6000, 7000}));
}

TEST(PaymentSchedule, CurrentBasisRebuildsTheFirstPayment) {
  struct Case {
    const char* name;
    std::function<void(ModelPoint&)> set;
    double divisor;
  };
  const Case cases[] = {
      {"single life", [](ModelPoint&) {}, 1.03 * 1.03},
      {"a surviving primary at half", [](ModelPoint& mp) {
         mp.Annuity.Joint = true;
         mp.Annuity.JointIssueAge = 68;
         mp.Annuity.SurvivorPct = 0.5;
         mp.Annuity.Status = "primary_only";
       }, 0.5 * 1.03 * 1.03},
      {"a surviving primary paid in full under primary_death", [](ModelPoint& mp) {
         mp.Annuity.Joint = true;
         mp.Annuity.JointIssueAge = 68;
         mp.Annuity.SurvivorPct = 0.5;
         mp.Annuity.ReduceOn = "primary_death";
         mp.Annuity.Status = "primary_only";
       }, 1.03 * 1.03},
      {"original basis", [](ModelPoint& mp) { mp.Annuity.PaymentBasis.clear(); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelPoint mp = lifeAnnuity();
    mp.DurationMonths = 25;
    mp.PaidMonths = 26;
    mp.Annuity.COLARate = 0.03;
    mp.Annuity.PaymentBasis = "current";
    c.set(mp);
    const PaymentSchedule s = built(mp);
    EXPECT_EQ(s.Paid, 26);
    EXPECT_DOUBLE_EQ(s.Original, 1000 / c.divisor);
  }
}

TEST(PaymentSchedule, FirstPaymentDateAgainstTheIssueMonth) {
  struct Case {
    const char* timing;
    base::Date first;
    const char* err;  // "" when it passes
    int64_t month;
  };
  const Case cases[] = {
      {"", ymd(2020, 3, 1),
       "P1: an annuity immediate's first payment falls due after the issue month, not on 2020-03-01 (an annuity due "
       "pays at issue: payment_timing due)",
       0},
      {"due", ymd(2020, 3, 1), "", 0},
      {"", ymd(2020, 2, 1),
       "P1: an annuity immediate's first payment falls due after the issue month, not on 2020-02-01 (an annuity due "
       "pays at issue: payment_timing due)",
       0},
      {"due", ymd(2020, 2, 1), "P1: first_payment_date 2020-02-01 is before the issue date", 0},
      {"", ymd(2020, 6, 1), "", 2},  // from 15 March, two whole months
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.timing) + " " + c.first.String());
    ModelPoint mp = lifeAnnuity();
    mp.IssueDate = ymd(2020, 3, 15);
    mp.Annuity.Timing = c.timing;
    mp.Annuity.FirstPaymentDate = c.first;
    base::Result<PaymentSchedule> s = mp.PaymentSchedule(0, 12);
    if (*c.err != '\0') {
      ASSERT_FALSE(s.has_value());
      EXPECT_EQ(s.error().Message(), c.err);
      continue;
    }
    ASSERT_TRUE(s.has_value()) << s.error().Message();
    EXPECT_EQ(s->FirstMonth, c.month);
    EXPECT_EQ(mp.FirstPaymentDate(), c.first);
  }
  // Without a first payment date the date follows from the issue date.
  ModelPoint mp = lifeAnnuity();
  mp.IssueDate = ymd(2024, 1, 31);
  EXPECT_EQ(mp.FirstPaymentDate(), ymd(2024, 2, 29));
  mp.Annuity.Timing = "due";
  EXPECT_EQ(mp.FirstPaymentDate(), ymd(2024, 1, 31));
  mp.IssueDate.reset();
  EXPECT_EQ(mp.FirstPaymentDate(), std::nullopt);
}

TEST(PaymentSchedule, LumpSumsAndEnds) {
  ModelPoint mp = lifeAnnuity();
  mp.DurationMonths = 12;
  mp.PaidMonths = 13;
  mp.Annuity.Form = "certain";
  mp.Annuity.CertainYears = 5;
  mp.Annuity.LumpSums = ParseLumpSums("6:500;24:2000;90:300").value();
  const PaymentSchedule s = built(mp, 24);
  // Month 6 lies before Paid: it moves the last month but fills no entry.
  EXPECT_EQ(s.LastCertainLumpMonth(), 90);
  EXPECT_EQ(s.LastLifeLumpMonth(), -1);
  EXPECT_EQ(s.Lump(12), (std::pair<double, double>{2000, 0}));
  EXPECT_EQ(s.Lump(0), (std::pair<double, double>{0, 0}));
  EXPECT_EQ(s.Lump(24), (std::pair<double, double>{0, 0}));  // past the window
  EXPECT_TRUE(s.HasLumps());
  EXPECT_EQ(s.LastMonth(), 60);
  EXPECT_EQ(s.CertainGroupEnd(), 90);
  EXPECT_EQ(s.LifeEnd("certain"), -1);
  EXPECT_EQ(s.End(), 90);

  mp = lifeAnnuity();
  mp.Annuity.LumpSums = ParseLumpSums("60:100:life").value();
  const PaymentSchedule life = built(mp, 12);
  EXPECT_EQ(life.LastLifeLumpMonth(), 60);
  EXPECT_EQ(life.LifeEnd("life"), 2147483647);
  EXPECT_EQ(life.CertainGroupEnd(), -1);
}

TEST(PaymentSchedule, BuildKeepsItsStorage) {
  ModelPoint mp = lifeAnnuity();
  mp.Annuity.COLARate = 0.02;
  PaymentSchedule s;
  ASSERT_THAT(s.build(mp, 0, 0, 360), IsOk());
  const double* amounts = s.Amount.data();
  const std::vector<double> first = s.Amount;
  mp.Annuity.Frequency = "annual";
  ASSERT_THAT(s.build(mp, 0, 0, 360), IsOk());
  mp.Annuity.Frequency = "monthly";
  ASSERT_THAT(s.build(mp, 0, 0, 360), IsOk());
  EXPECT_EQ(s.Amount.data(), amounts);
  EXPECT_EQ(s.Amount, first);  // every entry cleared between builds
}

TEST(AnnuityTerms, LabelsAndShares) {
  AnnuityTerms a;
  EXPECT_EQ(a.StatusLabel(), "alive");
  EXPECT_EQ(a.TimingLabel(), "immediate");
  EXPECT_EQ(a.RefundLabel(), "none");
  EXPECT_EQ(a.LastLumpMonth(), -1);
  a.Joint = true;
  a.SurvivorPct = 0.6;
  EXPECT_EQ(a.StatusLabel(), "both_alive");
  EXPECT_EQ(a.SurvivorFactors().primary, 0.6);
  EXPECT_EQ(a.SurvivorFactors().secondary, 0.6);
  a.ReduceOn = "primary_death";
  EXPECT_EQ(a.SurvivorFactors().primary, 1);
  EXPECT_EQ(a.SurvivorFactors().secondary, 0.6);
  a.Refund = "cash_refund";
  EXPECT_TRUE(a.ReducedRefund());
  a.SurvivorPct = 1;
  EXPECT_FALSE(a.ReducedRefund());
}

}  // namespace
}  // namespace quorvelin::projection
