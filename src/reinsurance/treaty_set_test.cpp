#include "reinsurance/treaty_set.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tuple>

#include "assumptions/varying/basis_test_inputs.h"
#include "testkit/matchers.h"

namespace quorvelin::reinsurance {
namespace {

using assumptions::basistest::columnRule;
using assumptions::basistest::fixedRules;
using testkit::HasMessage;
using testkit::IsOk;

Treaty named(std::string name, std::string form) {
  Treaty t;
  t.Name = std::move(name);
  t.Form = std::move(form);
  return t;
}

Treaty share(std::string name, std::string form, std::vector<double> shares) {
  Treaty t = named(std::move(name), std::move(form));
  t.QuotaShare = fixedRules<double>("quota_share", std::move(shares));
  t.QuotaShareSet = true;
  return t;
}

Treaty yrt(std::string name, std::string nar = "") {
  Treaty t = named(std::move(name), "yrt");
  t.NARBasisSet = !nar.empty();
  t.NARBasis = nar.empty() ? "death_benefit" : nar;
  return t;
}

Treaties lineSet(std::vector<Treaty> ts) {
  Treaties s;
  s.Treaties = std::move(ts);
  return s;
}

TEST(TreatySetWords, PercentGroupedAndArticles) {
  const std::pair<double, const char*> percents[] = {
      {0.5, "50%"},           {1.2, "120%"},      {0.0725, "7.25%"},        {0.123456789, "12.3457%"},
      {1.0 / 3, "33.3333%"},  {0.0000005, "0.0001%"}, {0.0000004, "0%"}, {1.000000000002, "100%"},
  };
  for (auto [s, want] : percents) EXPECT_EQ(percent(s), want) << s;
  const std::tuple<double, int, const char*> amounts[] = {
      {0, -1, "0"},           {999, -1, "999"},        {1000, -1, "1,000"},      {100000, -1, "100,000"},
      {1234567.5, -1, "1,234,567.5"}, {1234.5, 2, "1,234.50"}, {-1234.567, 2, "-1,234.57"}, {-0.004, 2, "0.00"},
  };
  for (auto [x, d, want] : amounts) EXPECT_EQ(grouped(d, x), want) << x;
  const std::pair<const char*, const char*> articles[] = {
      {"ul", "a UL"}, {"iul", "an IUL"}, {"iswl", "an ISWL"}, {"whole_life", "a whole life"},
      {"spia", "a payout annuity"}, {"endowment", "an endowment"}, {"unheard", "a unheard"},
  };
  for (auto [p, want] : articles) EXPECT_EQ(aProduct(p), want);
}

TEST(TreatyMaxShare, LargestShareCeded) {
  Treaty layerOnly = named("L", "yrt");
  layerOnly.ExcessOfRetention = 100000;
  EXPECT_EQ(layerOnly.MaxShare(), 1);
  EXPECT_EQ(share("Q", "coinsurance", {0.3, 0.6, 0.4}).MaxShare(), 0.6);
  Treaty column = named("C", "coinsurance");
  column.QuotaShare = columnRule("quota_share", "share");
  column.QuotaShareSet = true;
  EXPECT_EQ(column.MaxShare(), 1);
  EXPECT_EQ(named("N", "coinsurance").MaxShare(), 0);
}

TEST(CheckTreatySet, Findings) {
  Treaty c1 = share("C1", "coinsurance", {0.5});
  c1.ExcessOfRetention = 100000;
  Treaty half = share("C1", "coinsurance", {0.5});
  Treaty m1 = share("M1", "modco", {0.25});
  Treaty layered = share("C2", "coinsurance", {0.5});
  layered.ExcessOfRetention = 100000;
  layered.LayerLimit = 1000000;
  Treaty retained = yrt("Y2");
  retained.AppliesToRetained = true;
  const std::string keeps = " cedes from the whole net amount at risk, but the line also has ";
  struct testCase {
    const char* name;
    std::string line;
    const char* product;
    std::vector<Treaty> treaties;
    std::string want;  // "" for none
  };
  const testCase cases[] = {
      {"no treaties", "", "term", {}, ""},
      {"a retention on a payout annuity", "", "spia", {c1},
       "treaty C1: A payout annuity has no face amount, so a retention in face amount cannot apply to it. Use a quota "
       "share, or leave the treaty off this product."},
      {"the same on a named line", "L1", "spia", {c1},
       "Line \"L1\", treaty C1: A payout annuity has no face amount, so a retention in face amount cannot apply to "
       "it. Use a quota share, or leave the treaty off this product."},
      {"a UL YRT treaty without nar_basis", "", "ul", {yrt("Y1")},
       "treaty Y1: set nar_basis. On a UL product the net amount at risk is usually the death benefit less the "
       "account value (death_benefit_less_account_value). Use death_benefit only if the treaty really cedes the "
       "whole death benefit."},
      {"the same on an IUL", "", "iul", {yrt("Y1")},
       "treaty Y1: set nar_basis. On an IUL product the net amount at risk is usually the death benefit less the "
       "account value (death_benefit_less_account_value). Use death_benefit only if the treaty really cedes the "
       "whole death benefit."},
      {"less the account value on whole life", "", "whole_life", {yrt("Y1", "death_benefit_less_account_value")},
       "treaty Y1: nar_basis is death_benefit_less_account_value, but whole life has no account value. Use "
       "death_benefit, or leave nar_basis out."},
      {"two nar_basis on a term line", "", "term", {yrt("Y1"), yrt("Y2", "death_benefit_less_reserve")},
       "the YRT treaties measure the net amount at risk differently \u2014 Y1 uses death_benefit, Y2 uses "
       "death_benefit_less_reserve. Use the same nar_basis on every YRT treaty on the line."},
      {"one nar_basis, named line", "T", "term", {yrt("Y1"), yrt("Y2", "death_benefit_less_reserve")},
       "Line \"T\": the YRT treaties measure the net amount at risk differently \u2014 Y1 uses death_benefit, Y2 "
       "uses death_benefit_less_reserve. Use the same nar_basis on every YRT treaty on the line."},
      {"YRT beside a flat coinsurance", "", "term", {half, yrt("Y1")},
       "Y1" + keeps +
           "coinsurance (C1, 50%), which already cedes 50% of every dollar. Set applies_to_retained: true on Y1 so it "
           "cedes from what the company keeps after coinsurance."},
      {"YRT beside coinsurance and modco, one YRT on the retained amount", "", "term", {half, m1, yrt("Y1"), retained},
       "Y1" + keeps +
           "coinsurance and modco (C1, 50%; M1, 25%), which already cede 75% of every dollar. Set "
           "applies_to_retained: true on Y1 so it cedes from what the company keeps after coinsurance and modco."},
      {"YRT beside a layered coinsurance, named line", "L", "term", {layered, yrt("Y1")},
       "Line \"L\": Y1" + keeps +
           "coinsurance (C2, 50% of the face from 100,000 to 1,000,000), which already cedes a share of the face in "
           "its layer. Set applies_to_retained: true on Y1 so it cedes from what the company keeps after "
           "coinsurance."},
      {"no YRT on an fda: only the retention rules of the product", "", "fda", {half}, ""},
  };
  for (const testCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Treaties set = lineSet(c.treaties);
    base::Error err = CheckTreatySet(c.line, c.product, &set);
    if (c.want.empty()) {
      EXPECT_THAT(err, IsOk());
    } else {
      EXPECT_THAT(err, HasMessage(c.want));
    }
  }
  EXPECT_THAT(CheckTreatySet("", "term", nullptr), IsOk());
  // Each finding names its treaty.
  const Treaties set = lineSet({half, yrt("Y1")});
  base::Error err = CheckTreatySet("", "term", &set);
  const TreatySetError* f = base::As<TreatySetError>(err);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Treaty, "Y1");
}

}  // namespace
}  // namespace quorvelin::reinsurance
