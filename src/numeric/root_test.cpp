#include "numeric/root.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/format.h"
#include "testkit/matchers.h"

namespace quorvelin::numeric {
namespace {

using testkit::HasMessage;
using testkit::IsOk;

// A function that records where it was called.
struct Recorder {
  std::vector<double> calls;
  Func wrap(std::function<double(double)> g) {
    return [this, g](double x) -> base::Result<double> {
      calls.push_back(x);
      return g(x);
    };
  }
};

TEST(FindRoot, EvaluatesTheLowerEndFirstWhateverTheOrder) {
  Recorder rec;
  base::Outcome<RootResult> r =
      FindRoot(rec.wrap([](double x) { return x - 2; }), {.Lo = 3, .Hi = 1}, {.AbsX = 1e-12, .MaxIter = 100});
  ASSERT_THAT(r, IsOk());
  ASSERT_GE(rec.calls.size(), 2u);
  EXPECT_EQ(rec.calls[0], 1);
  EXPECT_EQ(rec.calls[1], 3);
  EXPECT_TRUE(r->Settled);
  EXPECT_EQ(r->X, 2);
  EXPECT_EQ(r->Reason, "");
}

TEST(FindRoot, ZeroAtAnEndSettlesWithoutLookingInside) {
  Recorder rec;
  base::Outcome<RootResult> r =
      FindRoot(rec.wrap([](double x) { return x; }), {.Lo = 0, .Hi = 1}, {.AbsX = 1e-12, .MaxIter = 100});
  ASSERT_THAT(r, IsOk());
  EXPECT_TRUE(r->Settled);
  EXPECT_EQ(r->X, 0);
  EXPECT_EQ(r->Iterations, 0);
  EXPECT_EQ(rec.calls, (std::vector<double>{0, 1}));
}

TEST(FindRoot, SameSignAtBothEndsReportsTheBetterEnd) {
  struct Case {
    double lo, hi, want;
  } cases[] = {
      {-1, 1, -1},  // a tie: the lower end
      {0.5, 2, 0.5},
      {-2, -0.25, -0.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(base::Sprintf("[%g, %g]", c.lo, c.hi));
    base::Outcome<RootResult> r = FindRoot([](double x) -> base::Result<double> { return x * x + 1; },
                                           {.Lo = c.lo, .Hi = c.hi}, {.AbsX = 1e-12, .MaxIter = 100});
    ASSERT_THAT(r, IsOk());
    EXPECT_FALSE(r->Settled);
    EXPECT_EQ(r->X, c.want);
    EXPECT_EQ(r->Reason, base::Sprintf("f has the same sign at both ends of [%g, %g]: no root in the bracket",
                                       c.lo, c.hi));
  }
}

// −1 below 0.5 and 1 from 0.5 on: the bracket closes on 0.5 where f jumps.
double stepAtHalf(double x) { return x < 0.5 ? -1 : 1; }

TEST(FindRoot, AJumpIsNotARootUnlessAbsFIsZero) {
  base::Outcome<RootResult> r = FindRoot([](double x) -> base::Result<double> { return stepAtHalf(x); },
                                         {.Lo = 0, .Hi = 1}, {.AbsX = 1e-9, .AbsF = 1e-6, .MaxIter = 100});
  ASSERT_THAT(r, IsOk());
  EXPECT_FALSE(r->Settled);
  EXPECT_NEAR(r->X, 0.5, 1e-9);
  EXPECT_TRUE(r->Reason.starts_with("did not settle: the bracket narrowed to [")) << r->Reason;
  EXPECT_TRUE(r->Reason.ends_with("] but |f| stayed above 1e-06 (a jump, not a root)")) << r->Reason;

  r = FindRoot([](double x) -> base::Result<double> { return stepAtHalf(x); }, {.Lo = 0, .Hi = 1},
               {.AbsX = 1e-9, .AbsF = 0, .MaxIter = 100});
  ASSERT_THAT(r, IsOk());
  EXPECT_TRUE(r->Settled);
  EXPECT_NEAR(r->X, 0.5, 1e-9);
  EXPECT_EQ(r->Reason, "");
}

TEST(FindRoot, RefusesATolerance) {
  Tolerance bad[] = {
      {.AbsX = 1e-9, .MaxIter = 0},
      {.AbsX = 0, .AbsF = 0, .MaxIter = 10},
      {.AbsX = -1e-9, .AbsF = 1e-9, .MaxIter = 10},
      {.AbsX = 1e-9, .AbsF = -1, .MaxIter = 10},
  };
  for (const Tolerance& tol : bad) {
    SCOPED_TRACE(base::Sprintf("AbsX %g AbsF %g MaxIter %d", tol.AbsX, tol.AbsF, tol.MaxIter));
    base::Outcome<RootResult> r = FindRoot([](double x) -> base::Result<double> { return x; }, {-1, 1}, tol);
    EXPECT_THAT(r, HasMessage("numeric: tolerance needs MaxIter > 0 and AbsX or AbsF > 0"));
    EXPECT_FALSE(r.has_value());
  }
}

TEST(FindRoot, AnErrorOfFEndsTheSearchAtItsPoint) {
  base::Error cause = base::New("table ran out");
  int calls = 0;
  double third = 0;
  base::Outcome<RootResult> r = FindRoot(
      [&](double x) -> base::Result<double> {
        if (++calls == 3) {
          third = x;
          return cause;
        }
        return x - 0.3;
      },
      {0, 1}, {.AbsX = 1e-12, .MaxIter = 100});
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(base::Is(r.error(), cause));
  EXPECT_THAT(r.error(), HasMessage(base::Sprintf("numeric: f(%g): table ran out", third)));
  EXPECT_EQ(r->X, third);
  EXPECT_EQ(r->Iterations, 1);
  EXPECT_FALSE(r->Settled);
}

TEST(FindRoot, NotesValuesThatAreNotFiniteAndBracketsThatAreNot) {
  const double inf = INFINITY, nan = NAN;
  struct Case {
    const char* name;
    Bracket b;
    std::function<double(double)> g;
    double x;
    int iterations;
    const char* reason;
  } cases[] = {
      {"NaN at the upper end", {0, 1}, [](double x) { return x == 1 ? NAN : x - 0.5; }, 1, 0,
       "f returned NaN at 1"},
      {"Inf inside", {0, 1}, [](double x) { return x == 0 || x == 1 ? x - 0.5 : INFINITY; }, 0.5, 1,
       "f returned +Inf at 0.5"},
      {"infinite end", {0, inf}, [](double x) { return x; }, 0, 0, "the bracket [0, +Inf] is not finite"},
      {"NaN end", {nan, 1}, [](double x) { return x; }, 0, 0, "the bracket [NaN, 1] is not finite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto g = c.g;
    base::Outcome<RootResult> r =
        FindRoot([g](double x) -> base::Result<double> { return g(x); }, c.b, {.AbsX = 1e-12, .MaxIter = 100});
    ASSERT_THAT(r, IsOk());
    EXPECT_FALSE(r->Settled);
    EXPECT_EQ(r->X, c.x);
    EXPECT_EQ(r->Iterations, c.iterations);
    EXPECT_EQ(r->Reason, c.reason);
  }
}

TEST(FindRoot, IllinoisSettlesWhereFalsePositionAloneCrawls) {
  // Plain false position keeps one end fixed on a convex function and
  // converges linearly (hundreds of steps here); halving the stale end and
  // bisecting when the bracket shrinks slowly settle it within 30.
  auto f = [](double x) -> base::Result<double> { return std::exp(x) - 2; };
  base::Outcome<RootResult> r = FindRoot(f, {0, 3}, {.AbsX = 1e-14, .AbsF = 0, .MaxIter = 30});
  ASSERT_THAT(r, IsOk());
  EXPECT_TRUE(r->Settled) << r->Reason;
  EXPECT_NEAR(r->X, std::log(2.0), 1e-13);
}

TEST(FindRoot, RunningOutOfIterationsGivesTheLastBracket) {
  auto f = [](double x) -> base::Result<double> { return std::exp(x) - 2; };
  base::Outcome<RootResult> r = FindRoot(f, {0, 3}, {.AbsX = 1e-14, .MaxIter = 2});
  ASSERT_THAT(r, IsOk());
  EXPECT_FALSE(r->Settled);
  EXPECT_EQ(r->Iterations, 2);
  EXPECT_TRUE(r->Reason.starts_with("did not settle in 2 iterations; last bracket [")) << r->Reason;
}

TEST(ExpandBracket, WidensAboutTheCentreUntilTheSignChanges) {
  Func f = [](double x) -> base::Result<double> { return x - 10; };
  base::Result<Bracket> b = ExpandBracket(f, {0, 1}, 2, 5);
  ASSERT_THAT(b, IsOk());
  EXPECT_EQ(b->Lo, -15.5);
  EXPECT_EQ(b->Hi, 16.5);

  EXPECT_THAT(ExpandBracket(f, {0, 1}, 2, 4),
              HasMessage("numeric: no sign change found widening [0, 1] 4 times by 2"));
}

TEST(ExpandBracket, AStartThatAlreadyBracketsIsKeptInOrder) {
  Recorder rec;
  base::Result<Bracket> b = ExpandBracket(rec.wrap([](double x) { return x - 1; }), {3, 0}, 2, 5);
  ASSERT_THAT(b, IsOk());
  EXPECT_EQ(b->Lo, 0);
  EXPECT_EQ(b->Hi, 3);
  EXPECT_EQ(rec.calls, (std::vector<double>{0, 3}));
}

TEST(ExpandBracket, AStartOfNoWidthGrowsFromTheSizeOfItsCentre) {
  Recorder rec;
  base::Result<Bracket> b = ExpandBracket(rec.wrap([](double x) { return x - 0.5; }), {5, 5}, 2, 3);
  ASSERT_THAT(b, IsOk());
  EXPECT_EQ(b->Lo, 0);
  EXPECT_EQ(b->Hi, 10);
  EXPECT_EQ(rec.calls, (std::vector<double>{5, 5, 0, 10}));
}

TEST(ExpandBracket, Refusals) {
  base::Error cause = base::New("no table");
  struct Case {
    const char* name;
    Bracket start;
    double grow;
    int max;
    std::function<base::Result<double>(double)> f;
    const char* want;
  } cases[] = {
      {"grow 1", {0, 1}, 1, 5, [](double x) -> base::Result<double> { return x; },
       "numeric: ExpandBracket needs grow > 1 and max > 0"},
      {"grow Inf", {0, 1}, INFINITY, 5, [](double x) -> base::Result<double> { return x; },
       "numeric: ExpandBracket needs grow > 1 and max > 0"},
      {"max 0", {0, 1}, 2, 0, [](double x) -> base::Result<double> { return x; },
       "numeric: ExpandBracket needs grow > 1 and max > 0"},
      {"infinite start", {1, -INFINITY}, 2, 5, [](double x) -> base::Result<double> { return x; },
       "numeric: the starting bracket [-Inf, 1] is not finite"},
      {"NaN value", {0, 1}, 2, 5, [](double x) -> base::Result<double> { return x > 0.5 ? NAN : 1.0; },
       "numeric: f returned NaN at 1 while widening the bracket"},
      {"f's error", {0, 1}, 2, 5,
       [cause](double x) -> base::Result<double> {
         if (x < 0) return cause;
         return 1.0;
       },
       "numeric: f(-0.5): no table"},
      {"overflow stops the widening", {0, 1}, 1e300, 5, [](double) -> base::Result<double> { return 1.0; },
       "numeric: no sign change found widening [0, 1] 5 times by 1e+300"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(ExpandBracket(c.f, c.start, c.grow, c.max), HasMessage(c.want));
  }
}

TEST(Bisect, FindsWhereADecreasingFunctionReachesTheTarget) {
  auto g = [](double x) { return -x; };
  std::optional<double> x = Bisect(g, -0.3, 0, 1, 200, 1e-15);
  ASSERT_TRUE(x.has_value());
  EXPECT_NEAR(*x, 0.3, 1e-14);

  EXPECT_FALSE(Bisect(g, 0.5, 0, 1, 200, 1e-15).has_value());   // above g(lo)
  EXPECT_FALSE(Bisect(g, -1.5, 0, 1, 200, 1e-15).has_value());  // below g(hi)
  EXPECT_FALSE(Bisect(g, NAN, 0, 1, 200, 1e-15).has_value());
  EXPECT_FALSE(Bisect([](double x) { return x > 0.4 && x < 0.6 ? NAN : -x; }, -0.3, 0, 1, 200, 1e-15));
  EXPECT_EQ(Bisect(g, -0.3, 0, 1, 0, 1e-15), 0.5);  // no halvings: the midpoint
}

}  // namespace
}  // namespace quorvelin::numeric
