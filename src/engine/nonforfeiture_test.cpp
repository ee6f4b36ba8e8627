#include "engine/nonforfeiture.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modelpoint/premium_schedule.h"
#include "testkit/matchers.h"

namespace quorvelin::engine {
namespace {

using projection::PremiumPattern;

// An annual record paying 120 for 10 years, issued at 60, valued at issue.
ModelPoint payer(projection::PremiumMode mode = "annual", int64_t payYears = 10, double modal = 120) {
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

const std::string snfl(snflModifiedRefusal);

assumptions::CashValueSpec cvKind(std::string kind, std::vector<std::shared_ptr<const assumptions::CashValueSpec>> of = {}) {
  return {.Kind = std::move(kind), .Of = std::move(of)};
}
std::shared_ptr<const assumptions::CashValueSpec> cvPart(assumptions::CashValueSpec spec) {
  return std::make_shared<const assumptions::CashValueSpec>(std::move(spec));
}

TEST(Nonforfeiture, SpecUsesMinimum) {
  const auto minimum = cvPart(cvKind("nonforfeiture_minimum"));
  const auto pct = cvPart(cvKind("pct_of_face"));
  EXPECT_TRUE(specUsesMinimum(nullptr));
  EXPECT_TRUE(specUsesMinimum(minimum.get()));
  EXPECT_FALSE(specUsesMinimum(pct.get()));
  const auto deep = cvKind("greatest_of", {pct, cvPart(cvKind("least_of", {nullptr, minimum}))});
  EXPECT_TRUE(specUsesMinimum(&deep));
  const auto without = cvKind("greatest_of", {pct, nullptr});
  EXPECT_FALSE(specUsesMinimum(&without));
}

TEST(Nonforfeiture, CheckModifiedPremiums) {
  using Steps = ModifiedPremiumBasis::Steps;
  const auto minimum = cvKind("nonforfeiture_minimum");
  const auto pct = cvKind("pct_of_face");
  struct Case {
    const char* name;
    std::string product;
    std::optional<Steps> steps;
    std::vector<assumptions::CashValueSpec> values;
    std::string want;  // empty: no failure
  };
  const Steps scaled{.Modified = true};
  for (const Case& c : {
           Case{"scaled, minimum only", "term", scaled, {minimum}, "premium.scale_by_policy_year: " + snfl},
           Case{"scaled, no rules", "term", scaled, {}, "premium.scale_by_policy_year: " + snfl},
           Case{"a pct_of_face rule", "term", scaled, {minimum, pct}, ""},
           Case{"a group holding the minimum", "whole_life", scaled,
                {cvKind("greatest_of", {cvPart(pct), cvPart(minimum)})},
                "premium.scale_by_policy_year: " + snfl},
           Case{"not a level-premium product", "ul", scaled, {minimum}, ""},
           Case{"no premium block", "term", std::nullopt, {minimum}, ""},
           Case{"not modified", "term", Steps{}, {minimum}, ""},
           Case{"stepped rates first", "endowment", Steps{.Modified = true, .SteppedPct = true, .SteppedRates = true},
                {}, "premium.rate_table: " + snfl},
           Case{"stepped pct", "preneed", Steps{.SteppedPct = true}, {}, "premium.pct_by_policy_year: " + snfl},
       }) {
    SCOPED_TRACE(c.name);
    base::Error err = CheckModifiedPremiums(c.product, {.Premium = c.steps, .CashValues = c.values});
    if (c.want.empty()) {
      EXPECT_THAT(err, testkit::IsOk());
    } else {
      EXPECT_THAT(err, testkit::HasMessage(c.want));
    }
  }
}

// Nonforfeiture bases as the reserve subsystems build them.
struct PlainNonforfeiture : NonforfeitureBasis {
  ReserveLabel Label() const override { return {"term", "CSO 2017", "US stat"}; }
  base::Error PolicyValues(const ModelPoint&, NonforfeitureSchedule&) const override { return {}; }
};
struct ModifiedTakingNonforfeiture : PlainNonforfeiture, ModifiedPremiumTaker {
  bool takes = false;
  explicit ModifiedTakingNonforfeiture(bool t) : takes(t) {}
  bool TakesModifiedPremiums() const override { return takes; }
};

std::shared_ptr<const CashValue> minimumRule() { return std::make_shared<NonforfeitureMinimum>(); }
std::shared_ptr<const CashValue> pctRule() {
  auto r = std::make_shared<PctOfFace>();
  r->ByPolicyYear = {0.1};
  return r;
}

TEST(Nonforfeiture, UsesMinimum) {
  EXPECT_FALSE(usesMinimum(nullptr));
  EXPECT_TRUE(usesMinimum(minimumRule().get()));
  EXPECT_FALSE(usesMinimum(pctRule().get()));
  GreatestOf group;
  group.Of = {pctRule()};
  EXPECT_FALSE(usesMinimum(&group));
  auto inner = std::make_shared<LeastOf>();
  inner->Of = {nullptr, minimumRule()};
  group.Of.push_back(inner);
  EXPECT_TRUE(usesMinimum(&group));
}

TEST(Nonforfeiture, CheckModifiedNonforfeiture) {
  const auto onMinimum = std::make_shared<const CashValueBasis>(CashValueBasis{.Paid = minimumRule()});
  const auto onPct = std::make_shared<const CashValueBasis>(CashValueBasis{.Paid = pctRule()});
  const auto plain = std::make_shared<const PlainNonforfeiture>();
  const auto rule = cvPart(cvKind("pct_of_face"));
  const SpecCashValues byRule = {{rule.get(), onPct}};

  ModelPoint stepping = payer("annual", 10, 0);
  stepping.Premium = sharedPremiumPattern({.Type = "fixed_pct", .PctOf = "face", .PctByPolicyYear = {0.02, 0.03}});
  ModelPoint scaled = payer();
  scaled.Premium = sharedPremiumPattern({.ScaleByPolicyYear = {1, 1.2}});
  const ModelPoint level = payer();
  const std::string stepsText = "P1: premium pct_by_policy_year steps: " + snfl;

  struct Case {
    const char* name;
    NonforfeitureTerms engine;
    const ModelPoint* mp;
    const assumptions::CashValueSpec* rule;
    std::string want;
  };
  for (const Case& c : {
           Case{"no cash-value basis", {.Product = "term", .Nonforfeiture = plain}, &stepping, nullptr, stepsText},
           Case{"own basis on pct_of_face", {.Product = "term", .Nonforfeiture = plain, .CashValues = onPct},
                &stepping, nullptr, ""},
           Case{"own basis on the minimum", {.Product = "term", .Nonforfeiture = plain, .CashValues = onMinimum},
                &stepping, nullptr, stepsText},
           Case{"the rule's basis", {.Product = "term", .Nonforfeiture = plain, .specCV = &byRule},
                &stepping, rule.get(), ""},
           Case{"a rule the engine has no basis for", {.Product = "term", .Nonforfeiture = plain}, &stepping,
                rule.get(), stepsText},
           Case{"no nonforfeiture basis", {.Product = "term"}, &stepping, nullptr, ""},
           Case{"a basis taking modified premiums",
                {.Product = "term", .Nonforfeiture = std::make_shared<const ModifiedTakingNonforfeiture>(true)},
                &stepping, nullptr, ""},
           Case{"a basis refusing them",
                {.Product = "term", .Nonforfeiture = std::make_shared<const ModifiedTakingNonforfeiture>(false)},
                &stepping, nullptr, stepsText},
           Case{"not a level-premium product", {.Product = "ul", .Nonforfeiture = plain}, &stepping, nullptr, ""},
           Case{"level premiums", {.Product = "term", .Nonforfeiture = plain}, &level, nullptr, ""},
           Case{"a scaled pattern", {.Product = "term", .Nonforfeiture = plain}, &scaled, nullptr,
                "P1: premium scaled: " + snfl},
       }) {
    SCOPED_TRACE(c.name);
    base::Error err = checkModifiedNonforfeiture(c.engine, *c.mp, c.rule);
    if (c.want.empty()) {
      EXPECT_THAT(err, testkit::IsOk());
    } else {
      EXPECT_THAT(err, testkit::HasMessage(c.want));
    }
  }
}

}  // namespace
}  // namespace quorvelin::engine
