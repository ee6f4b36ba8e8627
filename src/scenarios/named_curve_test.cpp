#include "scenarios/named_curve.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/format.h"
#include "scenarios/curve.h"
#include "testkit/matchers.h"
#include "yamlx/decode.h"

namespace quorvelin::scenarios {
namespace {

using testkit::HasMessage;
using testkit::IsOk;

// An annual spot curve quoted from 1y to 30y.
StartingCurve thirtyYears(double rateAt30 = 0.035) {
  StartingCurve c;
  const char* labels[] = {"1y", "2y", "3y", "5y", "7y", "10y", "15y", "20y", "30y"};
  const double rates[] = {0.02, 0.022, 0.024, 0.027, 0.029, 0.031, 0.033, 0.034, rateAt30};
  for (size_t i = 0; i < std::size(labels); ++i) {
    c.Tenors.push_back(*ParseTenor(labels[i]));
    c.Values.push_back(rates[i]);
  }
  c.Rates = {.Type = "spot", .Compounding = "annual"};
  return c;
}

NamedCurve namedTreasury(const StartingCurve& c, std::optional<Extrapolation> e = std::nullopt) {
  NamedCurve n{c};
  n.Name = "treasury";
  n.Extrapolation = std::move(e);
  return n;
}

Extrapolation smithWilson(int64_t convergenceMonths = 720, double tolerance = 1e-4) {
  return {.Method = "smith_wilson",
          .LastLiquidMonths = 240,
          .UltimateForwardRate = 0.036,
          .ConvergenceMonths = convergenceMonths,
          .ConvergenceTolerance = tolerance};
}

// The one-month forward factors D(m) / D(m − 1) of a spot curve.
double forwardFactor(const std::vector<double>& spots, size_t m) {
  std::vector<double> d = Discounts(spots, 0);
  return d.at(m) / d.at(m - 1);
}

TEST(NamedCurve, SpotsToRunsAtMost150Years) {
  NamedCurve c = namedTreasury(thirtyYears());
  EXPECT_THAT(c.SpotsTo(1801), HasMessage("months = 1801 is over the limit of 1800 (a curve runs at most 150 years)"));
  base::Result<std::vector<double>> s = c.SpotsTo(1800);
  ASSERT_THAT(s, IsOk());
  EXPECT_EQ(s->size(), 1801u);
  s = c.SpotsTo(12);  // never cut
  ASSERT_THAT(s, IsOk());
  EXPECT_EQ(s->size(), 361u);
}

TEST(NamedCurve, WithoutExtrapolationRepeatsTheLastSpotOrWithTheTailItsForward) {
  NamedCurve c = namedTreasury(thirtyYears());
  base::Result<std::vector<double>> flat = c.SpotsTo(600);
  ASSERT_THAT(flat, IsOk());
  ASSERT_EQ(flat->size(), 601u);
  for (size_t m = 361; m <= 600; ++m) ASSERT_EQ((*flat)[m], (*flat)[360]) << m;

  base::Result<std::vector<double>> tail = c.build(nullptr, 600, true);
  ASSERT_THAT(tail, IsOk());
  ASSERT_EQ(tail->size(), 601u);
  const double last = forwardFactor(*tail, 360);
  for (size_t m = 0; m <= 360; ++m) ASSERT_EQ((*tail)[m], (*flat)[m]) << m;
  for (size_t m = 361; m <= 600; m += 60) EXPECT_NEAR(forwardFactor(*tail, m), last, 1e-14) << m;
  EXPECT_GT((*tail)[600], (*flat)[600]);  // the curve still rises past 30y
}

TEST(NamedCurve, FlatForwardHoldsTheLastLiquidForwardAndIgnoresLaterQuotes) {
  Extrapolation e{.Method = "flat_forward", .LastLiquidMonths = 240};
  base::Result<std::vector<double>> s = namedTreasury(thirtyYears(), e).SpotsTo(480);
  ASSERT_THAT(s, IsOk());
  ASSERT_EQ(s->size(), 481u);
  base::Result<std::vector<double>> quoted = AnnualSpots(thirtyYears().Tenors, thirtyYears().Values, {});
  for (size_t m = 0; m <= 240; ++m) ASSERT_EQ((*s)[m], (*quoted)[m]) << m;
  const double last = forwardFactor(*s, 240);
  for (size_t m = 241; m <= 480; m += 40) EXPECT_NEAR(forwardFactor(*s, m), last, 1e-14) << m;
  base::Result<std::vector<double>> other = namedTreasury(thirtyYears(0.09), e).SpotsTo(480);
  ASSERT_THAT(other, IsOk());
  EXPECT_EQ(*other, *s) << "the 30y quote plays no part";
}

TEST(NamedCurve, AShockMovesTheLiquidPartAndTheExtrapolationFollows) {
  NamedCurve c = namedTreasury(thirtyYears(), smithWilson());
  CurveShock up = [](std::span<const double> spots) {
    std::vector<double> out(spots.begin(), spots.end());
    for (double& s : out) s += 0.01;
    return out;
  };
  base::Result<std::vector<double>> base = c.build(nullptr, 600, false);
  base::Result<std::vector<double>> shocked = c.build(up, 600, false);
  ASSERT_THAT(base, IsOk());
  ASSERT_THAT(shocked, IsOk());
  ASSERT_EQ(shocked->size(), 601u);
  for (size_t m = 0; m <= 240; ++m) ASSERT_EQ((*shocked)[m], (*base)[m] + 0.01) << m;
  EXPECT_NE((*shocked)[600], (*base)[600]);
}

TEST(SmithWilson, ReproducesTheLiquidPricesAndConvergesToTheUltimateForward) {
  std::vector<double> spots = *AnnualSpots(thirtyYears().Tenors, thirtyYears().Values, {});
  spots.resize(241);
  const std::vector<int64_t> months = {12, 24, 36, 60, 84, 120, 180, 240};
  base::Result<SmithWilson> sw = FitSmithWilson(spots, months, 720, 0.036, 1e-4);
  ASSERT_THAT(sw, IsOk());
  EXPECT_GT(sw->Alpha, 0.05);
  for (int64_t m : months) {
    const double p = std::pow(1 + spots[static_cast<size_t>(m)], -static_cast<double>(m) / 12.0);
    EXPECT_NEAR(sw->Price(static_cast<double>(m) / 12.0), p, 1e-13) << m;
  }
  EXPECT_EQ(sw->Omega, std::log(1.036));
  EXPECT_LE(std::fabs(sw->Forward(60) - sw->Omega), 1e-4);
  EXPECT_GT(std::fabs(sw->Forward(60) - sw->Omega), 1e-4 - 1e-9) << "the smallest alpha that meets it";
  // The forward is the slope of −ln P.
  const double h = 1e-5;
  EXPECT_NEAR(sw->Forward(30), -(std::log(sw->Price(30 + h)) - std::log(sw->Price(30 - h))) / (2 * h), 1e-8);

  // Already within the tolerance at the first speed tried: it is kept.
  sw = FitSmithWilson(spots, months, 720, 0.036, 0.01);
  ASSERT_THAT(sw, IsOk());
  EXPECT_EQ(sw->Alpha, 0.05);

  base::Result<std::vector<double>> s = namedTreasury(thirtyYears(), smithWilson()).SpotsTo(1800);
  ASSERT_THAT(s, IsOk());
  ASSERT_EQ(s->size(), 1801u);
  for (size_t m = 0; m <= 240; ++m) ASSERT_EQ((*s)[m], spots[m]) << m;
  EXPECT_NEAR(Quote({.Type = "spot", .Compounding = "continuous"}, 1, ForwardCurve(Discounts(*s, 0), 1799)),
              std::log(1.036), 1e-4);
}

TEST(SmithWilson, Refusals) {
  std::vector<double> spots = *AnnualSpots(thirtyYears().Tenors, thirtyYears().Values, {});
  spots.resize(241);
  struct Case {
    std::vector<int64_t> months;
    int64_t convergence;
    double ufr, tolerance;
    const char* want;
  } cases[] = {
      {{}, 720, 0.036, 1e-4, "smith_wilson needs at least one liquid tenor"},
      {{12, 240}, 720, -1, 1e-4, "ultimate_forward_rate must be above −1"},
      {{12, 241}, 720, 0.036, 1e-4, "liquid tenor of 241 months is outside the curve"},
      {{0, 240}, 720, 0.036, 1e-4, "liquid tenor of 0 months is outside the curve"},
      {{12, 12, 240}, 720, 0.036, 1e-4, "the Smith-Wilson system is singular"},
      {{12, 24, 36, 60, 84, 120, 180, 240}, 241, 0.036, 1e-20,  // only rounding noise is left to beat
       "no alpha puts the forward at the convergence point within 1e-20 of the ultimate forward rate: move "
       "convergence_point out or loosen convergence_tolerance"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_THAT(FitSmithWilson(spots, c.months, c.convergence, c.ufr, c.tolerance), HasMessage(c.want));
  }
}

TEST(Extrapolation, RefusesWhatItCannotExtend) {
  std::vector<double> few(5, 0.03);
  std::vector<int64_t> months = {4};
  Extrapolation e = smithWilson();
  EXPECT_THAT(e.extend(few, months, 600), HasMessage("extrapolation: 5 liquid spots, want 241"));
  e = {.Method = "cubic", .LastLiquidMonths = 4};
  EXPECT_THAT(e.extend(few, months, 600), HasMessage("extrapolation method \"cubic\" is not known"));
  e = {.Method = "flat_forward", .LastLiquidMonths = 4};
  base::Result<std::vector<double>> s = e.extend(few, months, 2);  // raised to the liquid curve
  ASSERT_THAT(s, IsOk());
  EXPECT_EQ(*s, few);

  e = {.Method = "flat_forward", .LastLiquidMonths = 480};
  EXPECT_THAT(namedTreasury(thirtyYears(), e).SpotsTo(600), HasMessage("curve treasury: last_liquid_point is past the curve"));
}

TEST(ReadExtrapolation, ReadsEachMethod) {
  StartingCurve curve = thirtyYears();
  base::Result<Extrapolation> e = readExtrapolation({.Method = " Smith_Wilson ",
                                                     .LastLiquidPoint = "240m",
                                                     .UltimateForwardRate = 0.036,
                                                     .ConvergencePoint = "60y",
                                                     .ConvergenceTolerance = 1e-4},
                                                    curve);
  ASSERT_THAT(e, IsOk());
  EXPECT_EQ(e->Method, "smith_wilson");
  EXPECT_EQ(e->LastLiquidMonths, 240);
  EXPECT_EQ(e->UltimateForwardRate, 0.036);
  EXPECT_EQ(e->ConvergenceMonths, 720);
  EXPECT_EQ(e->ConvergenceTolerance, 1e-4);

  ExtrapolationBlock block;
  ASSERT_THAT(yamlx::Decode("method: FLAT_FORWARD\nlast_liquid_point: 20y\n", block), IsOk());
  e = readExtrapolation(block, curve);
  ASSERT_THAT(e, IsOk());
  EXPECT_EQ(e->Method, "flat_forward");
  EXPECT_EQ(e->LastLiquidMonths, 240);
}

TEST(ReadExtrapolation, Refusals) {
  StartingCurve curve = thirtyYears();
  struct Case {
    ExtrapolationBlock block;
    const char* want;
  } cases[] = {
      {{.LastLiquidPoint = "bad"}, "missing required key \"method\" (smith_wilson; flat_forward)"},
      {{.Method = "cubic", .LastLiquidPoint = "bad"}, "method \"cubic\" must be smith_wilson or flat_forward"},
      {{.Method = "flat_forward", .UltimateForwardRate = 0.03, .ConvergencePoint = "60y", .ConvergenceTolerance = 1},
       "missing required key \"last_liquid_point\" (a tenor of the curve, such as 20y)\n"
       "ultimate_forward_rate is not used by flat_forward\n"
       "convergence_point is not used by flat_forward\n"
       "convergence_tolerance is not used by flat_forward"},
      {{.Method = "flat_forward", .LastLiquidPoint = "25y"}, "last_liquid_point 25y is not a tenor of the curve"},
      {{.Method = "flat_forward", .LastLiquidPoint = "20Y"},
       "last_liquid_point: tenor \"20Y\" must be a whole number of months or years, such as 3m or 10y"},
      {{.Method = "smith_wilson"},
       "missing required key \"last_liquid_point\" (a tenor of the curve, such as 20y)\n"
       "missing required key \"ultimate_forward_rate\" (an annual rate, no default)\n"
       "missing required key \"convergence_point\" (a tenor such as 60y)\n"
       "missing required key \"convergence_tolerance\" (a rate such as 0.0001)"},
      {{.Method = "smith_wilson",
        .LastLiquidPoint = "20y",
        .UltimateForwardRate = -1,
        .ConvergencePoint = "240m",
        .ConvergenceTolerance = 0},
       "ultimate_forward_rate = -1 must be greater than -1\n"
       "convergence_point must be after last_liquid_point\n"
       "convergence_tolerance = 0 must be positive"},
      {{.Method = "smith_wilson",
        .LastLiquidPoint = "20y",
        .UltimateForwardRate = 0.036,
        .ConvergencePoint = "200y",
        .ConvergenceTolerance = 1e-4},
       "convergence_point = 200y is over the limit of 150y (a curve runs at most 150 years)"},
      {{.Method = "smith_wilson",
        .LastLiquidPoint = "2000y",
        .UltimateForwardRate = 0.036,
        .ConvergencePoint = "1801m",
        .ConvergenceTolerance = 1e-4},
       "last_liquid_point 2000y is not a tenor of the curve\n"
       "convergence_point must be after last_liquid_point\n"
       "convergence_point = 1801m is over the limit of 150y (a curve runs at most 150 years)"},
      {{.Method = "smith_wilson",
        .LastLiquidPoint = "x",
        .UltimateForwardRate = 0.036,
        .ConvergencePoint = "60",
        .ConvergenceTolerance = 1e-4},
       "last_liquid_point: tenor \"x\" must be a whole number of months or years, such as 3m or 10y\n"
       "convergence_point: tenor \"60\" must be a whole number of months or years, such as 3m or 10y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_THAT(readExtrapolation(c.block, curve), HasMessage(c.want));
  }
}

}  // namespace
}  // namespace quorvelin::scenarios
