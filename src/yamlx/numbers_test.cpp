#include "yamlx/numbers.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/format.h"
#include "testkit/matchers.h"

namespace quorvelin::yamlx {
namespace {

using ::testing::Not;
using testkit::IsOk;

TEST(ParseFinite, ReadsWithGoRules) {
  struct Case {
    const char* text;
    double want;
  };
  const Case cases[] = {
      {"0.05", 0.05}, {"-1.5e3", -1500}, {"+2", 2}, {"1E-2", 0.01}, {".5", 0.5},
      {"5.", 5},      {"0x1p-2", 0.25},  {"1e-400", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    base::Result<double> r = ParseFinite(c.text);
    ASSERT_THAT(r, IsOk());
    EXPECT_EQ(*r, c.want);
  }
}

TEST(ParseFinite, RefusesNonFiniteAndBadText) {
  for (const char* text : {"Infinity", "-inf", "+Inf", "NaN", "nan", "INFINITY"}) {
    SCOPED_TRACE(text);
    base::Result<double> r = ParseFinite(text);
    ASSERT_THAT(r, Not(IsOk()));
    EXPECT_TRUE(base::Is(r.error(), ErrNotFinite()));
    EXPECT_EQ(r.error().Message(), "is not a finite number");
    EXPECT_EQ(Number(base::Errorf("rate: %w", r.error())), "finite number");
  }
  // Beyond the double range is the number parser's own refusal, not ErrNotFinite.
  for (const char* text : {"1e400", "-1e400", " 1", "1 ", "", "abc", "1,5", "0x10"}) {
    SCOPED_TRACE(text);
    base::Result<double> r = ParseFinite(text);
    ASSERT_THAT(r, Not(IsOk()));
    EXPECT_FALSE(base::Is(r.error(), ErrNotFinite()));
    EXPECT_EQ(Number(r.error()), "number");
  }
}

}  // namespace
}  // namespace quorvelin::yamlx
