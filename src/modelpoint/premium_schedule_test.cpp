#include "modelpoint/premium_schedule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "layout/field_errors.h"
#include "modelpoint/benefits.h"
#include "testkit/matchers.h"

namespace quorvelin::projection {
namespace {

// An annual record paying 120 for 10 years, issued at 60, valued at issue.
ModelPoint payer(PremiumMode mode = "annual", int64_t payYears = 10, double modal = 120) {
  ModelPoint mp;
  mp.ID = "P1";
  mp.IssueAge = 60;
  mp.Face = 500;
  mp.PremiumMode = std::move(mode);
  mp.PayYears = payYears;
  mp.ModalPremium = modal;
  return mp;
}

std::shared_ptr<const PremiumPattern> sharedPremiumPattern(PremiumPattern p) {
  return std::make_shared<const PremiumPattern>(std::move(p));
}

std::vector<int64_t> dueMonths(const ModelPoint& mp, int64_t to) {
  std::vector<int64_t> out;
  for (int64_t m = -12; m < to; m++) {
    if (mp.PremiumDue(m)) out.push_back(m);
  }
  return out;
}

TEST(PremiumMode, CountsAndParsing) {
  struct Case {
    const char* mode;
    int64_t months, payments;
  };
  const Case cases[] = {{"single", 12, 1},    {"annual", 12, 1},  {"semiannual", 6, 2},
                        {"quarterly", 3, 4},  {"monthly", 1, 12}, {"", 12, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(MonthsBetweenPayments(c.mode), c.months) << c.mode;
    EXPECT_EQ(PaymentsPerYear(c.mode), c.payments) << c.mode;
  }
  EXPECT_EQ(*ParsePremiumMode(" Monthly "), "monthly");
  EXPECT_THAT(ParsePremiumMode("weekly"),
              testkit::HasMessage("premium_mode \"weekly\" must be single, annual, semiannual, quarterly or monthly"));
}

TEST(Premium, DueMonths) {
  std::vector<int64_t> annual;
  for (int64_t m = 0; m <= 108; m += 12) annual.push_back(m);
  EXPECT_EQ(dueMonths(payer(), 240), annual);
  EXPECT_EQ(dueMonths(payer("quarterly", 1), 24), (std::vector<int64_t>{0, 3, 6, 9}));
  EXPECT_EQ(dueMonths(payer("single", 1), 240), std::vector<int64_t>{0});
  EXPECT_EQ(dueMonths(payer("", 2), 240), (std::vector<int64_t>{0, 12}));

  // A stop age of 65 at issue age 60 ends premiums at month 60, whatever the term.
  ModelPoint stopped = payer("monthly", 20);
  stopped.Premium = sharedPremiumPattern({.StopAge = 65});
  EXPECT_TRUE(stopped.PremiumDue(59));
  EXPECT_FALSE(stopped.PremiumDue(60));
  EXPECT_EQ(stopped.PremiumAt(60, 0), 0);

  ModelPoint mp = payer();
  mp.PaidMonths = 13;
  EXPECT_FALSE(mp.PremiumProjected(12));
  EXPECT_TRUE(mp.PremiumProjected(24));
}

// A settled mode answers every premium question as its text does, and reads
// the text no more (a projection's months compare no text).
TEST(Premium, SettledModeAnswersAsItsText) {
  for (const char* mode : {"single", "annual", "semiannual", "quarterly", "monthly", ""}) {
    for (int64_t payYears : {1, 3}) {
      SCOPED_TRACE(std::string(mode) + " " + std::to_string(payYears));
      const ModelPoint text = payer(mode, payYears);
      ModelPoint settled = text;
      settled.SettlePremiumMode();
      EXPECT_EQ(dueMonths(settled, 48), dueMonths(text, 48));
      EXPECT_EQ(settled.PeriodicPremiums(), text.PeriodicPremiums());
      for (int64_t m = 0; m < 48; m++) EXPECT_EQ(settled.PremiumAt(m, 0), text.PremiumAt(m, 0)) << m;
    }
  }
  ModelPoint settled = payer("annual", 3);
  settled.SettlePremiumMode();
  settled.PremiumMode = "monthly";
  EXPECT_EQ(dueMonths(settled, 48), (std::vector<int64_t>{0, 12, 24}));
}

TEST(Premium, SinglePremiumPaidBefore) {
  ModelPoint mp = payer("single", 1, 5000);
  EXPECT_EQ(mp.PremiumsPaidBefore(), 0);
  mp.PaidMonths = 1;
  EXPECT_EQ(mp.PremiumsPaidBefore(), 5000);
  mp.PaidMonths = 40;
  EXPECT_EQ(mp.PremiumsPaidBefore(), 5000);
  mp.PremiumsPaid = 0.0;  // given, even as 0, is not rebuilt
  EXPECT_EQ(mp.PremiumsPaidBefore(), 0);

  ModelPoint quarterly = payer("quarterly", 10, 30);
  quarterly.PaidMonths = 25;  // months 0 to 24: nine payments
  EXPECT_EQ(quarterly.rebuiltPremiumsPaid(), 270);
}

TEST(Premium, ScheduleByPolicyYear) {
  ModelPoint mp = payer("annual", 10, 100);
  mp.PremiumByPolicyYear = {100, 120, 150};
  const double want[] = {100, 120, 150, 150, 150, 150, 150, 150, 150, 150, 0};
  for (int64_t y = 1; y <= 11; y++) EXPECT_EQ(mp.PremiumAt((y - 1) * 12, 0), want[y - 1]) << "year " << y;
  EXPECT_EQ(mp.PremiumPatternName(), "scheduled");

  ModelPoint single = payer("single", 1, 100);
  single.PremiumByPolicyYear = {300, 400};
  EXPECT_EQ(single.PremiumAt(0, 0), 100);  // the schedule is for periodic premiums only
}

TEST(Premium, PatternsPayByMonth) {
  // A share of the face, quarterly: 0.02 × 500 / 4.
  ModelPoint pct = payer("quarterly", 10, 0);
  pct.Premium = sharedPremiumPattern({.Type = "fixed_pct", .PctOf = "face", .PctByPolicyYear = {0.02}});
  EXPECT_EQ(pct.PremiumAt(3, 0), 2.5);
  EXPECT_EQ(pct.premiumFaceAt(3), 500);
  EXPECT_EQ(pct.premiumFaceAt(4), 0);  // nothing due
  EXPECT_EQ(pct.projectedPlannedPremiumOn(3, 500, 0), 2.5);

  // A share of the account value is still collected before the paid-to month.
  ModelPoint av = payer("annual", 10, 0);
  av.Premium = sharedPremiumPattern({.Type = "fixed_pct", .PctOf = "account_value", .PctByPolicyYear = {0.1}});
  av.PaidMonths = 13;
  EXPECT_EQ(av.projectedPlannedPremiumOn(12, 0, 2000), 200);
  EXPECT_EQ(av.PremiumAt(12, 2000), 200);
  ModelPoint fixed = payer();
  fixed.PaidMonths = 13;
  EXPECT_EQ(fixed.projectedPlannedPremiumOn(12, 0, 0), 0);
  EXPECT_EQ(fixed.projectedPlannedPremiumOn(24, 0, 0), 120);

  // Persistency of 0.9 in year 2 scales what is paid, not what is planned.
  ModelPoint kept = payer();
  kept.Premium = sharedPremiumPattern({.Persistency = {1, 0.9}});
  EXPECT_EQ(kept.PremiumAt(0, 0), 120);
  EXPECT_EQ(kept.PremiumAt(12, 0), 120 * 0.9);
  EXPECT_EQ(kept.plannedPremiumAt(12, 0), 120);
  EXPECT_EQ(payer().premiumShare(12), 1);

  // A scale by policy year multiplies the modal premium.
  ModelPoint scaled = payer();
  scaled.Premium = sharedPremiumPattern({.ScaleByPolicyYear = {1, 1.5}});
  EXPECT_EQ(scaled.PremiumAt(0, 0), 120);
  EXPECT_EQ(scaled.PremiumAt(36, 0), 180);
  EXPECT_EQ(scaled.PremiumPatternName(), "scaled");
}

class FakeMinimum : public MinimumPayer {
 public:
  double premium(int64_t m, int64_t n) override {
    calls++;
    return static_cast<double>(m) + 1000.0 / static_cast<double>(n);
  }
  int calls = 0;
};

TEST(Premium, MinimumPayerPaysWithoutPersistency) {
  auto fake = std::make_shared<FakeMinimum>();
  ModelPoint mp = payer("quarterly", 10, 0);
  mp.Premium = sharedPremiumPattern({.Persistency = {0.5}, .minimum = fake});
  EXPECT_EQ(mp.plannedPremiumOn(3, 0, 0), 3 + 250);
  EXPECT_EQ(mp.premiumShare(3), 1);
  EXPECT_EQ(mp.PremiumAt(6, 0), 6 + 250);
  EXPECT_EQ(mp.PremiumAt(7, 0), 0);  // not due: the payer is not asked
  EXPECT_EQ(fake->calls, 2);
  EXPECT_EQ(mp.PremiumPatternName(), "level");

  // A share of the face is paid as a share, the payer notwithstanding.
  ModelPoint pct = payer("annual", 10, 0);
  pct.Premium = sharedPremiumPattern({.Type = "fixed_pct", .PctOf = "face", .PctByPolicyYear = {0.02}, .Persistency = {0.5},
                        .minimum = fake});
  EXPECT_EQ(pct.PremiumAt(0, 0), 500 * 0.02 * 0.5);
}

TEST(Premium, RatePer1000) {
  ModelPoint mp = payer("annual", 10, 0);
  mp.Face = 100000;
  mp.Premium = sharedPremiumPattern({.Type = "rate_per_1000", .RatePer1000 = {2, 2.5}, .PolicyFee = 50});
  mp.setRatePremium(nullptr);
  EXPECT_EQ(mp.rateFace, 100000);
  EXPECT_EQ(mp.ModalPremium, 250);
  EXPECT_EQ(mp.PremiumAt(0, 0), 250);
  EXPECT_EQ(mp.PremiumAt(12, 0), 300);
  EXPECT_EQ(mp.PremiumAt(60, 0), 300);
  EXPECT_EQ(mp.ratePayment(*mp.Premium, 2), 300);
  EXPECT_EQ(mp.PremiumPatternName(), "rates");

  ModelPoint level = payer("annual", 10, 0);
  level.Face = 100000;
  level.Premium = sharedPremiumPattern({.Type = "rate_per_1000", .RatePer1000 = {2, 2}});
  level.setRatePremium(nullptr);
  level.ModalPremium = 199;  // kept in every year when the rates do not step
  EXPECT_EQ(level.PremiumAt(24, 0), 199);
  EXPECT_EQ(level.PremiumPatternName(), "level");

  // Modal factors, and a fee alone when there are no rates.
  ModelPoint monthly = payer("monthly", 10, 0);
  monthly.rateFace = 1000;
  const PremiumPattern noRates{.PolicyFee = 120};
  EXPECT_EQ(monthly.ratePayment(noRates, 1), 10);
  const PremiumPattern factored{.PolicyFee = 120, .ModalFactors = {.Monthly = 0.09}};
  EXPECT_EQ(monthly.ratePayment(factored, 1), 120 * 0.09);

  // Priced on the face at issue: a face that grew 3% a year for 2 years.
  ModelPoint grown = payer("annual", 10, 0);
  grown.Face = 1000 * 1.03 * 1.03;
  grown.FaceGrowth = 0.03;
  grown.PaidMonths = 25;
  grown.Premium = sharedPremiumPattern({.Type = "rate_per_1000", .RatePer1000 = {5}});
  grown.setRatePremium(nullptr);
  EXPECT_NEAR(grown.rateFace, 1000, 1e-9);
  EXPECT_NEAR(grown.ModalPremium, 5, 1e-12);

  // The record's own face pattern is used before the one given; a single
  // premium is priced too.
  const FacePattern schedule{.ByPolicyYear = {1, 2}};
  ModelPoint own = payer("single", 1, 0);
  own.Face = 2000;
  own.PaidMonths = 13;  // valued in year 2: twice the issue face
  own.Traditional.FacePattern = std::make_shared<const FacePattern>(schedule);
  own.Premium = sharedPremiumPattern({.Type = "rate_per_1000", .RatePer1000 = {5}, .PolicyFee = 1});
  const FacePattern noGrowth{};
  own.setRatePremium(&noGrowth);
  EXPECT_EQ(own.rateFace, 1000);
  EXPECT_EQ(own.ModalPremium, 6);
  own.Traditional.FacePattern = nullptr;
  own.setRatePremium(&schedule);
  EXPECT_EQ(own.rateFace, 1000);
  own.setRatePremium(&noGrowth);
  EXPECT_EQ(own.rateFace, 2000);
  own.PremiumFace = 3000.0;  // a given premium face prices instead
  EXPECT_EQ(own.ratePayment(*own.Premium, 1), 16);

  const assumptions::PolicyPremium block{.Type = "rate_per_1000",
                                         .ScaleByPolicyYear = {1.2},
                                         .RatePer1000 = {3},
                                         .PolicyFee = 40,
                                         .ModalFactors = {.Annual = 1.01}};
  ModelPoint cell = payer("annual", 10, 0);
  cell.Face = 10000;
  EXPECT_NEAR(RateAnnualPremium(cell, &block), (30 + 40) * 1.01 * 1.2, 1e-12);
  cell.PremiumMode = "single";
  EXPECT_EQ(RateAnnualPremium(cell, &block), 70);
  EXPECT_EQ(RateAnnualPremium(cell, nullptr), 0);
}

TEST(Premium, FirstYearPremium) {
  ModelPoint mp = payer();
  mp.DurationMonths = 7;
  mp.PaidMonths = 8;
  const ModelPoint before = mp;
  const PremiumBasis unresolvable = [](const assumptions::Policy&) -> base::Result<ResolvedPremiumTerms> {
    return std::unexpected(base::New("no rule for the record"));
  };
  EXPECT_EQ(FirstYearPremium(mp, &unresolvable, 23, 24), 120);
  EXPECT_EQ(FirstYearPremium(mp, &unresolvable, 119, 120), 0);
  EXPECT_EQ(FirstYearPremium(mp, nullptr, 23, 24), 120);
  EXPECT_EQ(FirstYearPremium(mp, nullptr, -5, -4), 120);  // raised to month 0
  EXPECT_EQ(mp.DurationMonths, before.DurationMonths);
  EXPECT_EQ(mp.PaidMonths, before.PaidMonths);
  EXPECT_EQ(mp.ModalPremium, before.ModalPremium);
  EXPECT_EQ(mp.Premium, nullptr);

  // The basis gives the record its premium and post-level terms.
  auto premium = std::make_shared<const assumptions::PolicyPremium>(
      assumptions::PolicyPremium{.Type = "rate_per_1000", .RatePer1000 = {4}});
  auto plt = std::make_shared<const assumptions::PolicyPLT>(
      assumptions::PolicyPLT{.ART = {.StartAge = 70, .Rates = {20}}, .ARTFee = 10});
  const PremiumBasis resolved = [&](const assumptions::Policy&) -> base::Result<ResolvedPremiumTerms> {
    return ResolvedPremiumTerms{.Premium = premium, .PLT = plt};
  };
  ModelPoint term = payer();
  term.Face = 1000;
  term.Traditional.CoverageYears = 10;
  term.Traditional.PLTToAge = 75;
  EXPECT_EQ(FirstYearPremium(term, &resolved, 0, 0), 4);
  EXPECT_EQ(FirstYearPremium(term, &resolved, 120, 120), 20 + 10);  // the first ART year
  EXPECT_EQ(term.Premium, nullptr);
  EXPECT_EQ(term.art, nullptr);
}

TEST(Premium, PostLevelART) {
  ModelPoint mp = payer("monthly", 10, 50);
  mp.Face = 100000;
  mp.IssueAge = 40;
  mp.Traditional.CoverageYears = 10;
  mp.Traditional.PLTToAge = 70;
  mp.setARTPremiums({.ART = {.StartAge = 50, .Rates = {3, 4}}, .ARTFee = 60});
  ASSERT_NE(mp.art, nullptr);
  EXPECT_EQ(mp.art->from, 120);
  EXPECT_EQ(mp.art->end, 360);
  // Premiums fall due past PayYears, up to the ART end, with a share of 1.
  EXPECT_TRUE(mp.PremiumDue(120));
  EXPECT_TRUE(mp.PremiumDue(359));
  EXPECT_FALSE(mp.PremiumDue(360));
  const double a = 100000 * 3.0 / 1000 + 60;
  EXPECT_EQ(mp.PremiumAt(125, 0), a / 12);
  EXPECT_EQ(mp.premiumShare(125), 1);
  EXPECT_EQ(mp.premiumFaceAt(125), 100000);
  EXPECT_EQ(mp.artPayment(200, 100000), 60.0 / 12);  // past the scale: the fee alone
  EXPECT_EQ(mp.artAnnualPaid(125), a);

  ModelPoint factored = mp;
  factored.setARTPremiums({.ART = {.StartAge = 50, .Rates = {3, 4}}, .ARTFee = 60, .ModalFactors = {.Monthly = 0.09}});
  EXPECT_EQ(factored.PremiumAt(125, 0), a * 0.09);
  EXPECT_EQ(factored.artAnnualPaid(125), 0.09 * a * 12);

  // With persistency on the level pattern, the ART period still pays in full.
  ModelPoint kept = mp;
  kept.Premium = sharedPremiumPattern({.Persistency = {0.8}});
  EXPECT_EQ(kept.PremiumAt(0, 0), 50 * 0.8);
  EXPECT_EQ(kept.PremiumAt(125, 0), a / 12);
}

TEST(PremiumPattern, Validate) {
  struct Case {
    const char* name;
    PremiumPattern p;
    const char* message;  // empty: passes
  };
  const Case cases[] = {
      {"empty type", {}, ""},
      {"pct on a fixed amount", {.PctByPolicyYear = {0.1}}, "a % by policy year applies to a fixed_pct premium only"},
      {"fixed_pct with nothing", {.Type = "fixed_pct"},
       "a fixed_pct premium is a share of face or account_value, not \"\"\n"
       "a fixed_pct premium needs its % by policy year"},
      {"negative rate", {.Type = "rate_per_1000", .RatePer1000 = {1, 2, -3}},
       "premium rate per 1,000[2] = -3 must not be negative"},
      {"zero rate and fee", {.Type = "rate_per_1000", .RatePer1000 = {0}}, ""},
      {"rates missing", {.Type = "rate_per_1000"}, "a rate_per_1000 premium needs its rates by policy year"},
      {"unknown type", {.Type = "flat"}, "premium type \"flat\" must be fixed_amount, fixed_pct or rate_per_1000"},
      {"level scale on fixed_pct",
       {.Type = "fixed_pct", .PctOf = "face", .PctByPolicyYear = {0.1}, .ScaleByPolicyYear = {1, 1}}, ""},
      {"scale on fixed_pct",
       {.Type = "fixed_pct", .PctOf = "face", .PctByPolicyYear = {0.1}, .ScaleByPolicyYear = {1, 1.1}},
       "a fixed_pct premium takes no premium scale by policy year"},
      {"front-end load", {.FrontEndLoad = {1.5}}, "front-end load[0] = 1.5 is outside [0, 1]"},
      {"persistency of 1", {.Persistency = {1}}, ""},
      {"stop age", {.StopAge = -1}, "premium stop age = -1 must not be negative"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (*c.message == 0) {
      EXPECT_THAT(c.p.Validate(), testkit::IsOk());
    } else {
      EXPECT_THAT(c.p.Validate(), testkit::HasMessage(c.message));
    }
  }
}

TEST(PremiumPattern, RecordChecks) {
  // A loaded pattern on a single premium governs nothing, so nothing fails.
  ModelPoint single = payer("single", 1, 1000);
  single.Premium = sharedPremiumPattern({.FrontEndLoad = {0.05}});
  EXPECT_THAT(single.validatePremium(), testkit::IsOk());

  ModelPoint loaded = payer();
  loaded.Premium = sharedPremiumPattern({.FrontEndLoad = {0.05}});
  base::Error err = loaded.validatePremium();
  EXPECT_THAT(err, testkit::HasMessage("P1: a front-end load or premium bonus needs an account value contract"));
  ASSERT_NE(base::As<layout::FieldError>(err), nullptr);
  EXPECT_EQ(base::As<layout::FieldError>(err)->Fields, std::vector<std::string>{"modal_premium"});

  ModelPoint av = payer();
  av.Premium = sharedPremiumPattern({.Type = "fixed_pct", .PctOf = "account_value", .PctByPolicyYear = {0.1}});
  EXPECT_THAT(av.validatePremium(), testkit::HasMessage("P1: a % of account value premium needs an account value contract"));
  ModelPoint bad = payer();
  bad.Premium = sharedPremiumPattern({.Type = "fixed_pct"});
  EXPECT_THAT(bad.validatePremium(),
              testkit::HasMessage("P1: premium: a fixed_pct premium is a share of face or account_value, not \"\"\n"
                                  "a fixed_pct premium needs its % by policy year"));

  struct Case {
    const char* name;
    void (*change)(ModelPoint&);
    const char* message;
    std::vector<std::string> fields;
  };
  const Case cases[] = {
      {"half a cent off", [](ModelPoint& m) { m.PremiumByPolicyYear = {120.005, 130}; }, "", {}},
      {"two cents off", [](ModelPoint& m) { m.PremiumByPolicyYear = {120.02, 130}; },
       "P1: modal_premium_by_policy_year starts at 120.02, but modal_premium is 120; the first entry is the year-1 "
       "premium and must equal it",
       {"modal_premium_by_policy_year", "modal_premium"}},
      {"negative entry", [](ModelPoint& m) { m.PremiumByPolicyYear = {120, -1}; },
       "P1: modal_premium_by_policy_year[1] = -1 must not be negative", {"modal_premium_by_policy_year"}},
      {"single premium",
       [](ModelPoint& m) {
         m.PremiumMode = "single";
         m.PremiumByPolicyYear = {120};
       },
       "P1: modal_premium_by_policy_year applies to periodic premiums only; a single premium (or pay_years 1) is "
       "modal_premium, at issue",
       {"modal_premium_by_policy_year", "premium_mode", "pay_years"}},
      {"post-level term",
       [](ModelPoint& m) {
         m.PremiumByPolicyYear = {120};
         m.Traditional.PLTToAge = 80;
       },
       "P1: modal_premium_by_policy_year cannot go with plt_to_age: post-level term premiums (ART) are already a "
       "pattern of their own",
       {"modal_premium_by_policy_year", "plt_to_age"}},
      {"minimum pattern",
       [](ModelPoint& m) {
         m.PremiumByPolicyYear = {120};
         m.UniversalLife.PremiumPattern = "minimum";
       },
       "P1: modal_premium_by_policy_year cannot go with premium_pattern minimum, which pays the guarantee's minimum "
       "premium instead",
       {"modal_premium_by_policy_year", "premium_pattern"}},
      {"rate premium",
       [](ModelPoint& m) {
         m.PremiumByPolicyYear = {120};
         m.Premium = sharedPremiumPattern({.Type = "rate_per_1000", .RatePer1000 = {1}});
       },
       "P1: modal_premium_by_policy_year replaces a fixed_amount premium; the basis' premium type is rate_per_1000",
       {"modal_premium_by_policy_year"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelPoint mp = payer();
    c.change(mp);
    err = mp.validatePremiumSchedule();
    if (*c.message == 0) {
      EXPECT_THAT(err, testkit::IsOk());
      continue;
    }
    EXPECT_THAT(err, testkit::HasMessage(c.message));
    ASSERT_NE(base::As<layout::FieldError>(err), nullptr);
    EXPECT_EQ(base::As<layout::FieldError>(err)->Fields, c.fields);
  }
}

TEST(PremiumLoads, Charges) {
  PremiumPattern p{.FrontEndLoad = {0.05}, .Bonus = {0.01}, .PerPremiumCharge = 5, .Persistency = {0.5}};
  EXPECT_EQ(p.perPremium(0, 5, 2), 2);
  EXPECT_EQ(p.perPremium(0, 5, 10), 2.5);

  // A split at a target of 1000: 0.5 up to it, 0.1 above it.
  ModelPoint mp = payer("annual", 10, 1500);
  mp.Premium = sharedPremiumPattern({.FrontEndLoad = {0.05},
                       .Bonus = {0.01},
                       .LoadSplit = std::make_shared<const TargetCommissions>(
                           TargetCommissions{.Target = 1000, .UpToTarget = {0.5}, .Excess = {0.1}})});
  premiumLoads loads = newPremiumLoads(mp);
  ASSERT_TRUE(loads.split.has_value());
  EXPECT_EQ(loads.split->year, 1);
  // Nothing paid: the plain rates, and nothing counted into the split.
  EXPECT_EQ(loads.charges(0, 1500, 0), (std::pair<double, double>{0.05, 0.01}));
  EXPECT_EQ(loads.split->paid, 0);
  auto [load, bonus] = loads.charges(0, 1500, 1);
  EXPECT_DOUBLE_EQ(load, 0.05 + (0.5 * 1000 + 0.1 * 500) / 1500);
  EXPECT_EQ(bonus, 0.01);
  EXPECT_EQ(loads.split->paid, 1500);

  // A single premium charged through SingleCharges gets its loads and bonus
  // but no split rate and no per-premium charge.
  ModelPoint single = payer("single", 1, 1000);
  single.Premium = sharedPremiumPattern({.FrontEndLoad = {0.05},
                           .Bonus = {0.01},
                           .LoadSplit = mp.Premium->LoadSplit,
                           .PerPremiumCharge = 5,
                           .SingleCharges = true});
  EXPECT_EQ(single.premiumCharges(0), (std::pair<double, double>{0.05, 0.01}));
  premiumLoads singleLoads = newPremiumLoads(single);
  EXPECT_FALSE(singleLoads.split.has_value());
  EXPECT_EQ(singleLoads.charges(0, 1000, 1), (std::pair<double, double>{0.05, 0.01}));
  EXPECT_EQ(payer("single", 1, 1000).premiumCharges(0), (std::pair<double, double>{0, 0}));

  // Another pattern's loads apply instead, with its per-premium charge.
  const PremiumPattern capped{.FrontEndLoad = {0.02}, .PerPremiumCharge = 10};
  premiumLoads on = newPremiumLoadsOn(mp, capped);
  EXPECT_EQ(on.charges(0, 1000, 1), (std::pair<double, double>{0.02 + 10.0 / 1000, 0}));
}

TEST(TargetSplit, CountsThePolicyYear) {
  targetSplit split{.tc = {.Target = 1000, .UpToTarget = {0.5, 0.4}, .Excess = {0.02}}};
  EXPECT_EQ(split.rate(1, 800, 1), 0.5);
  EXPECT_DOUBLE_EQ(split.rate(1, 800, 1), (0.5 * 200 + 0.02 * 600) / 800);
  EXPECT_EQ(split.rate(1, 800, 1), 0.02);
  EXPECT_EQ(split.rate(2, 800, 1), 0.4);  // a new year counts from 0; entries held within the list
  targetSplit same{.tc = {.Target = 1000, .UpToTarget = {0.3}, .Excess = {0.3}}};
  EXPECT_EQ(same.rate(1, 5000, 1), 0.3);

  // What the record paid this policy year before its paid-to month.
  ModelPoint mp = payer("monthly", 10, 100);
  mp.DurationMonths = 15;
  mp.PaidMonths = 16;  // months 12 to 15 of year 2
  EXPECT_EQ(paidInPolicyYear(mp), 400);
  premiumLoads loads = newPremiumLoads(mp);
  EXPECT_FALSE(loads.split.has_value());
}

// A 10-year level term issued at 40, annual premium 120 on a face of
// 100,000, with ART rates from age 50 and no fee.
ModelPoint levelTerm(std::vector<double> rates, double fee = 0, std::string basis = "") {
  ModelPoint mp = payer("annual", 10, 120);
  mp.Face = 100000;
  mp.IssueAge = 40;
  mp.Traditional.CoverageYears = 10;
  mp.Traditional.PLTToAge = 70;
  mp.setARTPremiums({.ART = {.StartAge = 50, .Rates = std::move(rates)},
                     .ARTFee = fee,
                     .LevelFee = 20,
                     .JumpBasis = std::move(basis)});
  return mp;
}

TEST(Premium, PostLevelPeriodBounds) {
  struct Case {
    const char* name;
    int64_t years, toAge, from, end;
  };
  for (const Case& c : {Case{"coverage_years", 10, 0, 120, 360}, Case{"coverage_to_age", 0, 50, 120, 360},
                        Case{"no cover limit", 0, 0, -1, 360}}) {
    SCOPED_TRACE(c.name);
    ModelPoint mp = payer();
    mp.IssueAge = 40;
    mp.Traditional.CoverageYears = c.years;
    mp.Traditional.CoverageToAge = c.toAge;
    mp.Traditional.PLTToAge = 70;
    EXPECT_FALSE(mp.PostLevelScales().second);
    mp.setARTPremiums({.ART = {.StartAge = 50, .Rates = {3}}, .ARTFee = 7});
    EXPECT_EQ(mp.art->from, c.from);
    EXPECT_EQ(mp.art->end, c.end);
    auto [plt, has] = mp.PostLevelScales();
    EXPECT_TRUE(has);
    EXPECT_EQ(plt.ARTFee, 7);
  }
}

TEST(Premium, PostLevelJumps) {
  const double inf = std::numeric_limits<double>::infinity();
  // Ages 50 to 54: 3, 4, 0, 5, 0; nothing after.
  const ModelPoint mp = levelTerm({3, 4, 0, 5, 0});
  struct Case {
    int64_t m;
    double ratio;
    bool first;
  };
  for (const Case& c : {Case{119, 0, false}, Case{120, 300.0 / 120, true}, Case{126, 0, false},
                        Case{132, 4.0 / 3, false}, Case{144, 0, false}, Case{156, inf, false},
                        Case{168, 0, false}, Case{348, 0, false}, Case{360, 0, false}}) {
    SCOPED_TRACE(c.m);
    auto [ratio, first] = mp.premiumJump(c.m);
    EXPECT_EQ(ratio, c.ratio);
    EXPECT_EQ(first, c.first);
  }
  EXPECT_EQ(mp.levelAnnualPremium(), 120);
  EXPECT_EQ(mp.levelAnnualOnAnnualMode(), 120);

  // A fee on the gross basis: later jumps compare whole annual premiums.
  const ModelPoint fee = levelTerm({3, 4}, 60);
  EXPECT_DOUBLE_EQ(fee.premiumJump(132).first, (400.0 + 60) / (300 + 60));
  // Per 1,000 without the fee: 3 against 1000 × (120 − 20) ÷ 100,000 = 1.
  EXPECT_DOUBLE_EQ(levelTerm({3, 4}, 60, "per_1000_excluding_fee").premiumJump(120).first, 3);

  // Modal factors: the level premium annualised, and taken back to annual mode.
  ModelPoint monthly = levelTerm({3});
  monthly.PremiumMode = "monthly";
  monthly.ModalPremium = 10;
  monthly.setARTPremiums({.ART = {.StartAge = 50, .Rates = {3}}, .ModalFactors = {.Monthly = 0.1}});
  EXPECT_EQ(monthly.levelAnnualPremium(), 120);
  EXPECT_EQ(monthly.levelAnnualOnAnnualMode(), 100);
}

TEST(Premium, FirstJumpFromNoLevelPremiumIsNeverNaN) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::vector<double> rates;
    std::string basis;
    double face, ratio;
  };
  for (const Case& c : {Case{"gross, an ART premium", {3}, "", 100000, inf},
                        Case{"gross, no ART premium", {0}, "", 100000, 0},
                        Case{"per 1,000, an ART rate", {3}, "per_1000_excluding_fee", 100000, inf},
                        Case{"per 1,000, no ART rate", {0}, "per_1000_excluding_fee", 100000, 0},
                        Case{"per 1,000, no face", {3}, "per_1000_excluding_fee", 0, inf}}) {
    SCOPED_TRACE(c.name);
    ModelPoint mp = levelTerm(c.rates, 0, c.basis);
    mp.ModalPremium = 0;
    mp.Face = c.face;
    auto [ratio, first] = mp.premiumJump(120);
    EXPECT_FALSE(std::isnan(ratio));
    EXPECT_EQ(ratio, c.ratio);
    EXPECT_TRUE(first);
  }
  // A persistency of 0 leaves no level premium either.
  ModelPoint lapsed = levelTerm({3});
  lapsed.Premium = sharedPremiumPattern({.Persistency = {0}});
  EXPECT_EQ(lapsed.premiumJump(120).first, inf);
}

TEST(Premium, ModifiedPremium) {
  ModelPoint mp = payer("annual", 10, 0);
  EXPECT_FALSE(mp.modifiedPremium());
  mp.Premium = sharedPremiumPattern({.Type = "fixed_pct", .PctOf = "face", .PctByPolicyYear = {0.02}});
  EXPECT_FALSE(mp.modifiedPremium());
  mp.Premium = sharedPremiumPattern({.Type = "fixed_pct", .PctOf = "face", .PctByPolicyYear = {0.02, 0.03}});
  EXPECT_TRUE(mp.modifiedPremium());
  EXPECT_EQ(mp.PremiumPatternName(), "level");
  ModelPoint scaled = payer();
  scaled.Premium = sharedPremiumPattern({.ScaleByPolicyYear = {1, 1.2}});
  EXPECT_TRUE(scaled.modifiedPremium());
  ModelPoint single = payer("single", 1, 100);
  single.Premium = mp.Premium;
  EXPECT_FALSE(single.modifiedPremium());
}

}  // namespace
}  // namespace quorvelin::projection
