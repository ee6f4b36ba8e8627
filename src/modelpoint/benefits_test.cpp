#include "modelpoint/benefits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "layout/field_errors.h"
#include "modelpoint/modelpoint.h"
#include "testkit/matchers.h"

namespace quorvelin::projection {
namespace {

TEST(ParseDBOption, ReadsTheOptionWordsAndLetters) {
  struct Case {
    const char* text;
    const char* option;
  };
  const Case cases[] = {{"A", "level"},
                        {" level ", "level"},
                        {" B ", "increasing"},
                        {"Increasing", "increasing"},
                        {"FUND_PLUS_SA", "increasing"},
                        {"c", "return_of_premium"},
                        {"return_of_premium", "return_of_premium"}};
  for (const Case& c : cases) {
    base::Result<DBOption> o = ParseDBOption(c.text);
    ASSERT_TRUE(o) << c.text << ": " << o.error().Message();
    EXPECT_EQ(*o, c.option) << c.text;
  }
  // The text is quoted as given, blanks included.
  EXPECT_THAT(ParseDBOption("D"),
              testkit::HasMessage("\"D\" must be A (level), B (increasing) or C (return of premium)"));
  EXPECT_THAT(ParseDBOption(" d "),
              testkit::HasMessage("\" d \" must be A (level), B (increasing) or C (return of premium)"));
  EXPECT_THAT(ParseDBOption(""),
              testkit::HasMessage("\"\" must be A (level), B (increasing) or C (return of premium)"));
}

// A record with face 1000 valued at policy month v under the pattern (null
// for none).
ModelPoint faceRecord(std::shared_ptr<const FacePattern> p, double g, int64_t v) {
  ModelPoint mp;
  mp.ID = "P1";
  mp.Face = 1000;
  mp.FaceGrowth = g;
  mp.DurationMonths = v;
  mp.PaidMonths = v + 1;
  mp.Traditional.FacePattern = std::move(p);
  return mp;
}

std::shared_ptr<const FacePattern> sharedFacePattern(FacePattern p) {
  return std::make_shared<const FacePattern>(std::move(p));
}

TEST(FacePattern, FaceByPolicyMonth) {
  struct Point {
    int64_t month;
    double face;
  };
  struct Case {
    const char* name;
    std::shared_ptr<const FacePattern> p;
    double g;
    int64_t v;
    std::vector<Point> points;
  };
  const double up = 1000 * std::pow(1.1, 10.0);
  const Case cases[] = {
      {"no pattern grows monthly", nullptr, 0.03, 30, {{42, 1030}, {18, 1000 / 1.03}, {30, 1000}}},
      {"annual steps", sharedFacePattern({.Annual = true}), 0.05, 0,
       {{0, 1000}, {11, 1000}, {12, 1050}, {23, 1050}, {24, 1000 * 1.05 * 1.05}, {35, 1000 * 1.05 * 1.05}}},
      {"simple decrease floors at 0", sharedFacePattern({.Simple = true}), -0.2, 0,
       {{59, 1000 * (1 - 0.2 * 59 / 12.0)}, {60, 0}, {61, 0}, {600, 0}}},
      {"growth stops after year 10", sharedFacePattern({.ToPolicyYear = 10}), 0.1, 0,
       {{119, 1000 * std::pow(1.1, 119 / 12.0)}, {120, up}, {121, up}, {400, up}}},
      {"capped at twice", sharedFacePattern({.MaxMultiple = 2}), 0.1, 0,
       {{87, 1000 * std::pow(1.1, 87 / 12.0)}, {88, 2000}, {500, 2000}}},
      {"schedule", sharedFacePattern({.ByPolicyYear = {1, 1.5, 2}}), 0, 0,
       {{-5, 1000}, {0, 1000}, {12, 1500}, {24, 2000}, {300, 2000}}},
      {"schedule valued in year 2", sharedFacePattern({.ByPolicyYear = {1, 1.5, 2}}), 0, 15,
       {{15, 1000}, {3, 1000 / 1.5}, {30, 2000 / 1.5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ModelPoint mp = faceRecord(c.p, c.g, c.v);
    for (const Point& pt : c.points) {
      EXPECT_NEAR(mp.FaceAt(pt.month), pt.face, 1e-9 * 1000) << "month " << pt.month;
    }
    EXPECT_EQ(mp.FaceAt(c.v), 1000);  // exactly, whatever the pattern
  }
  // 88 is the first month whose multiple (1.1)^(t/12) reaches 2.
  EXPECT_LT(1000 * std::pow(1.1, 87 / 12.0), 2000);
}

TEST(FacePattern, FacesFollowFaceAtForEveryKind) {
  const std::shared_ptr<const FacePattern> patterns[] = {
      nullptr,
      sharedFacePattern({}),
      sharedFacePattern({.Annual = true}),
      sharedFacePattern({.Simple = true}),
      sharedFacePattern({.ToPolicyYear = 10}),
      sharedFacePattern({.MaxMultiple = 2}),
      sharedFacePattern({.ToPolicyYear = 5, .MaxMultiple = 1.5}),
      sharedFacePattern({.ByPolicyYear = {1, 1.5, 2}}),
      sharedFacePattern({.ByPolicyYear = {0, 1}}),
  };
  struct Valued {
    int64_t v, first;
  };
  const Valued valued[] = {{0, 0}, {30, 0}, {30, 30}, {30, 100}, {-14, -14}, {200, 7}};
  for (double g : {0.04, -0.03, 0.0}) {
    for (size_t k = 0; k < std::size(patterns); k++) {
      for (const Valued& vf : valued) {
        SCOPED_TRACE(testing::Message() << "pattern " << k << ", g " << g << ", valued " << vf.v << ", from "
                                        << vf.first);
        const ModelPoint mp = faceRecord(patterns[k], g, vf.v);
        std::vector<double> buf(1200);
        mp.Faces(vf.first, buf);
        for (size_t i = 0; i < buf.size(); i++) {
          const double want = mp.FaceAt(vf.first + static_cast<int64_t>(i));
          ASSERT_NEAR(buf[i], want, 1e-12 * std::max(1.0, std::fabs(want))) << "month " << vf.first + i;
        }
      }
    }
  }
}

TEST(FacePattern, LevelAndIncreasing) {
  struct Case {
    const char* name;
    std::shared_ptr<const FacePattern> p;
    double g;
    bool level, increases;
  };
  const Case cases[] = {
      {"no growth", nullptr, 0, true, false},
      {"growth", nullptr, 0.02, false, true},
      {"decrease", nullptr, -0.02, false, false},
      {"growth capped at 1", sharedFacePattern({.MaxMultiple = 1}), 0.02, true, false},
      {"decrease capped at 1", sharedFacePattern({.MaxMultiple = 1}), -0.02, false, false},
      {"level schedule", sharedFacePattern({.ByPolicyYear = {2, 2}}), 0, true, false},
      {"rising schedule", sharedFacePattern({.ByPolicyYear = {1, 0.5, 2}}), 0, false, true},
      {"falling schedule", sharedFacePattern({.ByPolicyYear = {1, 0.5}}), 0, false, false},
  };
  for (const Case& c : cases) {
    const ModelPoint mp = faceRecord(c.p, c.g, 0);
    EXPECT_EQ(mp.FaceLevel(), c.level) << c.name;
    EXPECT_EQ(mp.FaceIncreases(), c.increases) << c.name;
  }
}

TEST(FacePattern, Validate) {
  struct Case {
    FacePattern p;
    const char* message;
  };
  const Case cases[] = {
      {{.Annual = true, .ByPolicyYear = {1, 2}}, "a face schedule by policy year takes no growth settings"},
      {{.MaxMultiple = 0.5}, "maximum face multiple = 0.5 must be at least 1 (or 0 for none)"},
      {{.ToPolicyYear = -1}, "growth to policy year = -1 must not be negative"},
      {{.ByPolicyYear = {1, -2}}, "face multiple in policy year 2 = -2 must not be negative"},
      {{.ToPolicyYear = -1, .ByPolicyYear = {-1}},
       "growth to policy year = -1 must not be negative\n"
       "face multiple in policy year 1 = -1 must not be negative\n"
       "a face schedule by policy year takes no growth settings"},
  };
  for (const Case& c : cases) EXPECT_THAT(c.p.Validate(), testkit::HasMessage(c.message));
  EXPECT_THAT(FacePattern{.MaxMultiple = 1}.Validate(), testkit::IsOk());

  auto [p, err] = facePatternFromSpec({.Simple = true, .ToPolicyYear = 3, .FaceByPolicyYear = {1}});
  EXPECT_TRUE(p.Simple);
  EXPECT_EQ(p.ToPolicyYear, 3);
  EXPECT_EQ(p.ByPolicyYear, std::vector<double>{1});
  EXPECT_THAT(err, testkit::HasMessage("a face schedule by policy year takes no growth settings"));
}

TEST(FacePattern, ValidateFace) {
  ModelPoint mp = faceRecord(sharedFacePattern({.MaxMultiple = 0.5}), 0, 0);
  base::Error err = mp.validateFace();
  EXPECT_THAT(err, testkit::HasMessage("P1: face pattern: maximum face multiple = 0.5 must be at least 1 (or 0 for none)"));
  EXPECT_EQ(base::As<layout::FieldError>(err), nullptr);

  mp = faceRecord(sharedFacePattern({.ByPolicyYear = {1, 2}}), 0.03, 0);
  err = mp.validateFace();
  EXPECT_THAT(err, testkit::HasMessage(
                       "P1: the face schedule by policy year replaces face growth, so face_growth must be 0"));
  ASSERT_NE(base::As<layout::FieldError>(err), nullptr);
  EXPECT_EQ(base::As<layout::FieldError>(err)->Fields, std::vector<std::string>{"face_growth"});

  mp = faceRecord(sharedFacePattern({.ByPolicyYear = {0, 1}}), 0, 0);
  err = mp.validateFace();
  EXPECT_THAT(err, testkit::HasMessage("P1: the face pattern has a face of 0 at the valuation date, but the face is 1000"));
  ASSERT_NE(base::As<layout::FieldError>(err), nullptr);
  EXPECT_EQ(base::As<layout::FieldError>(err)->Fields, std::vector<std::string>{"face"});
  EXPECT_EQ(mp.FaceAt(24), 0);  // no multiple to measure from

  EXPECT_THAT(faceRecord(nullptr, 0.5, 0).validateFace(), testkit::IsOk());
  EXPECT_THAT(faceRecord(sharedFacePattern({.ByPolicyYear = {0, 1}}), 0, 12).validateFace(), testkit::IsOk());
}

TEST(DeathBenefit, GradingAndReturnOfPremium) {
  ModelPoint mp;
  mp.Traditional.ROP = true;
  mp.Traditional.ROPPaidOn = "death";
  mp.Traditional.ROPYears = 5;
  EXPECT_EQ(mp.DeathBenefit(1, 1000, 300), 300);  // the ROP amount, even below the face
  EXPECT_EQ(mp.DeathBenefit(6, 1000, 300), 1000);
  mp.Traditional.Graded = true;
  mp.Traditional.GradedPcts = {0.25, 0.5};
  EXPECT_EQ(mp.GradeFactor(0), 1);
  EXPECT_EQ(mp.GradeFactor(2), 0.5);
  EXPECT_EQ(mp.GradeFactor(3), 1);
  EXPECT_EQ(mp.DeathBenefit(1, 1000, 300), 300);  // graded: the larger of 250 and 300
  EXPECT_EQ(mp.DeathBenefit(2, 1000, 300), 500);
  mp.Traditional.ROPPaidOn = "expiry";
  EXPECT_FALSE(mp.ROPApplies(1));
  EXPECT_TRUE(mp.ROPAtExpiry());
  EXPECT_EQ(mp.DeathBenefit(1, 1000, 300), 250);
  EXPECT_EQ(mp.ROPExpiryAmount(800), 800);
  mp.Traditional.ROPPct = 0.5;
  EXPECT_EQ(mp.ROPExpiryAmount(800), 400);
}

TEST(DeathBenefit, ResolveROP) {
  auto term = [] {
    ModelPoint mp;
    mp.ID = "P1";
    mp.IssueAge = 40;
    mp.Traditional.ROP = true;
    mp.Traditional.CoverageYears = 20;
    mp.Traditional.ROPYears = 20;
    return mp;
  };
  ModelPoint mp = term();
  EXPECT_THAT(mp.resolveROP("term"), testkit::IsOk());
  EXPECT_EQ(mp.Traditional.ROPPaidOn, "expiry");
  mp = term();
  EXPECT_THAT(mp.resolveROP("whole_life"), testkit::IsOk());
  EXPECT_EQ(mp.Traditional.ROPPaidOn, "death");

  struct Case {
    const char* name;
    const char* product;
    void (*change)(ModelPoint&);
    const char* message;
    std::vector<std::string> fields;
  };
  const Case cases[] = {
      {"rop years short of cover", "term", [](ModelPoint& m) { m.Traditional.ROPYears = 10; },
       "P1: a return of premium paid at expiry is paid at the end of cover, so rop_years 10 must be the cover's 20 "
       "years",
       {"rop_years", "rop_paid_on", "coverage_years"}},
      {"whole life at expiry", "term",
       [](ModelPoint& m) {
         m.Traditional.CoverageYears = 0;
         m.Traditional.ROPPaidOn = "expiry";
       },
       "P1: a return of premium paid at expiry needs cover that ends (coverage_years or coverage_to_age), or "
       "rop_paid_on death",
       {"rop_paid_on", "coverage_years", "coverage_to_age"}},
      {"rop off with terms", "term",
       [](ModelPoint& m) {
         m.Traditional.ROP = false;
         m.Traditional.ROPPct = 0.5;
       },
       "P1: rop is off, so rop_paid_on and rop_pct must be blank", {"rop", "rop_paid_on", "rop_pct"}},
      {"share on death", "whole_life", [](ModelPoint& m) { m.Traditional.ROPPct = 0.5; },
       "P1: rop_pct is the share returned at expiry, so it goes with rop_paid_on expiry only",
       {"rop_pct", "rop_paid_on"}},
      {"endowment at expiry", "endowment", [](ModelPoint& m) { m.Traditional.ROPPaidOn = "expiry"; },
       "P1: an endowment pays its maturity benefit at the end of the term, so its return of premium is paid on "
       "death (rop_paid_on death)",
       {"rop_paid_on"}},
      {"matures with the cover", "term", [](ModelPoint& m) { m.Traditional.MaturityAge = 60; },
       "P1: the policy matures at maturity_age 60 before or as its cover ends, so its return of premium is paid "
       "on death (rop_paid_on death)",
       {"rop_paid_on"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mp = term();
    c.change(mp);
    base::Error err = mp.resolveROP(c.product);
    EXPECT_THAT(err, testkit::HasMessage(c.message));
    ASSERT_NE(base::As<layout::FieldError>(err), nullptr);
    EXPECT_EQ(base::As<layout::FieldError>(err)->Fields, c.fields);
  }
}

TEST(BlankList, OnlyBarsAndWhiteSpace) {
  const struct {
    const char* text;
    bool blank;
  } cases[] = {
      {"", true},
      {"|", true},
      {" | \t|", true},
      {"|0|", false},
      {"x", false},
      {"\u00a0|\u0085", true},  // non-ASCII white space
      {"|\u00e9", false},
      {"\xc2|\xa0", true},  // the bar removed first: the two bytes read as U+00A0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(blankList(c.text), c.blank);
  }
}

}  // namespace
}  // namespace quorvelin::projection
