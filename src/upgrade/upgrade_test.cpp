#include "upgrade/upgrade.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testkit/matchers.h"

namespace quorvelin::upgrade {
namespace {

using testkit::IsOk;

TEST(Kind, FirstRuleThatHolds) {
  struct Case {
    const char* yaml;
    const char* kind;
  } cases[] = {
      {"asset_overlay: x\nlines_of_business: []\n", "asset_overlay"},
      {"lines_of_business: []\ntreaties: []\n", "projection"},
      {"closes: []\nentities: []\n", "valuation"},
      {"at_close: x\n", "valuation"},
      {"fields: {}\nfile: x.csv\n", "layout"},
      {"fields: {}\n", ""},
      {"generator: hw\n", ""},
      {"generator: hw\noutput: o\n", "generator"},
      {"curves: {}\n", ""},
      {"curves: {}\nvaluation_date: 2024-12-31\n", "market"},
      {"projection: p.yaml\nout: o\n", "run"},
      {"investment_expense: 0.001\nmortality: m\n", "liability"},
      {"investment_expense: 0.001\n", "portfolio"},
      {"defaults: ~\n", "portfolio"},
      {"products: {a: {bands: []}}\n", "valuation_basis"},
      {"products: {a: 1}\n", ""},
      {"label: ~\n", "financials"},
      {"- a\n", ""},
      {"a: [\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    EXPECT_EQ(Kind(c.yaml), c.kind);
  }
}

TEST(Text, VersionsAndRewrites) {
  struct Case {
    const char* kind;
    const char* in;
    const char* out;
    std::vector<std::string> made;
  } cases[] = {
      {"strategy", "format_version: 1\nkind: weights\n", "format_version: 3\nkind: weights\n", {"format_version: 3"}},
      {"strategy", "# a strategy\nkind: weights\n", "# a strategy\nformat_version: 3\n\nkind: weights\n",
       {"format_version: 3"}},
      {"portfolio", "format_version: 3\ndefaults: {}\n", "format_version: 3\ndefaults: {}\n", {}},
      {"regime_plan", "format_version: 2\nregime: x\nsteps: []\n", "format_version: 2\nregime: x\nsteps: []\n", {}},
      {"strategy", "format_version: 4\nkind: weights\n", "format_version: 4\nkind: weights\n", {}},
      {"period", "prior: p\nengine: e\ninputs: i\nhistory: [{balances: \"\"}]\n",
       "format_version: 1\n\nprior: p\nengine: e\ninputs: i\nhistory: [{balances: \"\"}]\n", {"format_version: 1"}},
      {"period", "prior: p\nengine: e\ninputs: i\nhistory: [{groups: g.csv}]\n",
       "format_version: 2\n\nprior: p\nengine: e\ninputs: i\nhistory: [{groups: g.csv}]\n", {"format_version: 2"}},
      {"financials", "nier: 0.04\nassets: a.yaml\n", "nier: 0.04\nassets: a.yaml\n", {}},
      {"assets", "holdings: h.csv\n", "holdings: h.csv\n", {}},
      {"run", "format_version: 1\nprojection: p.yaml\nout: o\n", "format_version: 1\nprojection: p.yaml\nout: o\n", {}},
      {"layout", "file: x.csv\nfields:\n  payment_timing:\n    A: Arrears\n    D: due\n",
       "file: x.csv\nfields:\n  payment_timing:\n    A: immediate\n    D: due\n",
       {"fields.payment_timing: Arrears -> immediate"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    base::Result<Upgraded> got = Text(c.in, c.kind);
    ASSERT_THAT(got, IsOk());
    EXPECT_EQ(got->text, c.out);
    EXPECT_EQ(got->made, c.made);
  }
}

TEST(Text, RefusesWhatDoesNotParse) {
  EXPECT_THAT(Text("a: [\n", "strategy"), ::testing::Not(IsOk()));
}

TEST(Current, ByKind) {
  EXPECT_EQ(Current("valuation_basis"), 1);
  EXPECT_EQ(Current("asset_class"), 3);
  EXPECT_EQ(Current("period"), 2);
  EXPECT_EQ(Current("run"), 2);
  EXPECT_TRUE(Moves("strategy").empty());
  EXPECT_FALSE(Moves("liability").empty());
}

}  // namespace
}  // namespace quorvelin::upgrade
