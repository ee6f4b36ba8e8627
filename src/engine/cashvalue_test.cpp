#include "engine/cashvalue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "testkit/matchers.h"

namespace quorvelin::engine {
namespace {

using assumptions::CashValueSpec;
using testkit::HasMessage;
using testkit::IsOk;

std::shared_ptr<const CashValueSpec> spec(CashValueSpec s) { return std::make_shared<const CashValueSpec>(std::move(s)); }

TEST(CashValueRules, BuiltFromSpecNumbersUnlabelledRules) {
  // Parts are built before their parent, so the inner share is the second.
  const CashValueSpec tree{
      .Kind = "greatest_of",
      .Of = {spec({.Kind = "pct_of_face", .ByPolicyYear = {0.1}}),
             spec({.Kind = "least_of",
                   .Of = {spec({.Kind = "pct_of_face", .ByPolicyYear = {0.2}}), spec({.Kind = "nonforfeiture_minimum"})}}),
             spec({.Kind = "pct_of_face", .Label = "floor", .ByPolicyYear = {0.05}, .Interpolate = true}),
             spec({.Kind = "pct_of_face", .ByPolicyYear = {0.3}})}};
  auto [cv, err] = cashValueBasisFromSpec(tree);
  ASSERT_THAT(err, IsOk());
  ASSERT_NE(cv, nullptr);
  EXPECT_EQ(cashValueNames(*cv), (std::vector<std::string>{"greatest of", "pct of face", "least of", "pct of face 2",
                                                           "nonforfeiture minimum", "floor", "pct of face 3"}));
  EXPECT_TRUE(containsNonforfeiture(cv->Paid.get()));
  EXPECT_TRUE(stepsAtAnniversary(*cv));

  auto [smooth, smoothErr] =
      cashValueBasisFromSpec({.Kind = "pct_of_face", .ByPolicyYear = {0.1}, .Interpolate = true});
  ASSERT_THAT(smoothErr, IsOk());
  EXPECT_FALSE(stepsAtAnniversary(*smooth));
  EXPECT_FALSE(containsNonforfeiture(smooth->Paid.get()));
}

TEST(CashValueRules, BuildFailures) {
  auto [none, err] = cashValueBasisFromSpec({.Kind = "greatest_of", .Of = {spec({.Kind = "cash"})}});
  EXPECT_EQ(none, nullptr);
  EXPECT_THAT(err, HasMessage("unknown cash value kind \"cash\""));

  // A basis that fails its check is still given, with the check's failures.
  auto [bad, badErr] = cashValueBasisFromSpec(
      {.Kind = "least_of", .Of = {spec({.Kind = "pct_of_face", .ByPolicyYear = {0.1, -0.1}}), nullptr,
                                  spec({.Kind = "greatest_of"})}});
  ASSERT_NE(bad, nullptr);
  EXPECT_THAT(badErr, HasMessage("cash value pct of face: share of face in policy year 2 = -0.1 must not be negative\n"
                                 "a cash value is nil\n"
                                 "cash value greatest of: give at least one cash value to combine"));
}

// A kind that reads an account value.
struct SurrenderValueRule final : CashValue {
  std::string label;
  explicit SurrenderValueRule(std::string l) : label(std::move(l)) {}
  std::string Name() const override { return label; }
  base::Error Validate() const override { return {}; }
  bool readsAccountValue() const override { return true; }
};

TEST(CashValueRules, BasisChecks) {
  auto pct = std::make_shared<PctOfFace>();
  pct->Label = "same";
  pct->ByPolicyYear = {0.1};
  auto twin = std::make_shared<NonforfeitureMinimum>();
  twin->Label = "same";
  auto group = std::make_shared<GreatestOf>();
  group->Of = {pct, twin, std::make_shared<SurrenderValueRule>("surrender value")};

  struct Case {
    const char* name;
    CashValueBasis basis;
    std::string validate;     // empty: sound
    std::string traditional;  // empty: sound
  };
  auto avGroup = std::make_shared<LeastOf>();
  avGroup->Of = {std::make_shared<SurrenderValueRule>("sv"), std::make_shared<SurrenderValueRule>("gmcv"), pct};
  for (const Case& c : std::vector<Case>{
           {"no rule", {}, "give the cash value paid on surrender", "give the cash value paid on surrender"},
           {"a name twice, checked alone", {.Paid = group}, "cash value same: duplicate name; give each a Label",
            "cash value same: duplicate name; give each a Label"},
           {"account-value kinds, one line each", {.Paid = avGroup}, "",
            "sv needs an account value, which a traditional contract has none of\n"
            "gmcv needs an account value, which a traditional contract has none of"},
           {"sound", {.Paid = pct}, "", ""},
       }) {
    SCOPED_TRACE(c.name);
    if (c.validate.empty()) {
      EXPECT_THAT(c.basis.Validate(), IsOk());
    } else {
      EXPECT_THAT(c.basis.Validate(), HasMessage(c.validate));
    }
    if (c.traditional.empty()) {
      EXPECT_THAT(c.basis.validateTraditional(), IsOk());
    } else {
      EXPECT_THAT(c.basis.validateTraditional(), HasMessage(c.traditional));
    }
  }
}

// A rule that counts its evaluations and gives fixed values (or fails).
struct countedRule final : CashValue {
  std::string label;
  std::vector<double> values;
  base::Error fail{};
  mutable int calls = 0;
  std::string Name() const override { return label; }
  base::Error Validate() const override { return {}; }
  base::Result<std::vector<double>> Values(CashValueContext&) const override {
    calls++;
    if (fail) return fail;
    return values;
  }
};

TEST(CashValueRules, Evaluation) {
  const double nan = std::nan("");
  auto pct = [](std::vector<double> by, bool interpolate) {
    auto r = std::make_shared<PctOfFace>();
    r->ByPolicyYear = assumptions::RepeatingVector(std::move(by));
    r->Interpolate = interpolate;
    return r;
  };
  // Points at policy months 0, 6, 12, 18 and 36 (years 1, 1, 2, 2, 4).
  auto context = [] {
    return CashValueContext{.PolicyMonths = {0, 6, 12, 18, 36}, .PolicyYear = {1, 1, 2, 2, 4},
                            .Face = {1000, 1000, 1000, 1000, 1000}};
  };
  {
    SCOPED_TRACE("shares of face, stepped and interpolated");
    CashValueContext ctx = context();
    base::Result<const std::vector<double>*> stepped = ctx.Value(*pct({0.1, 0.2}, false));
    ASSERT_THAT(stepped, IsOk());
    EXPECT_EQ(**stepped, (std::vector<double>{100, 100, 200, 200, 200}));  // the last share repeats
    CashValueContext ctx2 = context();
    base::Result<const std::vector<double>*> smooth = ctx2.Value(*pct({0.1, 0.2}, true));
    ASSERT_THAT(smooth, IsOk());
    EXPECT_THAT(**smooth, testing::Pointwise(testing::DoubleEq(), std::vector<double>{0, 50, 100, 150, 200}));
  }
  {
    SCOPED_TRACE("greatest and least, NaN kept, each part once");
    auto a = std::make_shared<countedRule>();
    a->label = "a";
    a->values = {1, 5, nan, 2, 0};
    auto b = std::make_shared<countedRule>();
    b->label = "b";
    b->values = {3, 4, 1, 2, -1};
    GreatestOf g;
    g.Of = {a, b, a};
    LeastOf l;
    l.Of = {a, b};
    CashValueContext ctx = context();
    base::Result<const std::vector<double>*> gv = ctx.Value(g);
    ASSERT_THAT(gv, IsOk());
    EXPECT_EQ((**gv)[0], 3);
    EXPECT_EQ((**gv)[1], 5);
    EXPECT_TRUE(std::isnan((**gv)[2]));
    base::Result<const std::vector<double>*> lv = ctx.Value(l);
    ASSERT_THAT(lv, IsOk());
    EXPECT_EQ((**lv)[4], -1);
    EXPECT_EQ(a->calls, 1);  // cached by name within the context
  }
  {
    SCOPED_TRACE("failures name the innermost rule once; a wrong count is refused");
    auto bad = std::make_shared<countedRule>();
    bad->label = "inner";
    bad->fail = base::New("boom");
    GreatestOf g;
    g.Of = {bad};
    CashValueContext ctx = context();
    EXPECT_THAT(ctx.Value(g), HasMessage("cash value inner: boom"));
    countedRule shortRule;
    shortRule.label = "short";
    shortRule.values = {1, 2};
    EXPECT_THAT(ctx.Value(shortRule), HasMessage("cash value short: 2 values for 5 points"));
    NonforfeitureMinimum nfm;
    EXPECT_THAT(ctx.Value(nfm),
                HasMessage("cash value nonforfeiture minimum: needs a nonforfeiture basis, and the engine has none"));
  }
}

}  // namespace
}  // namespace quorvelin::engine
