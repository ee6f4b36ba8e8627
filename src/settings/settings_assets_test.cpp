#include "settings/settings_assets.h"

#include <gtest/gtest.h>

#include <set>

#include "base/strings.h"
#include "settings/settings.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::projection {
namespace {

using testkit::IsOk;

constexpr std::string_view kLayoutHint =
    " (its layout file, whose record says the kind, or a built-in layout (builtin:...))";

class AssetSettingsTest : public testing::Test {
 protected:
  // Reads a projection file of the given asset sections.
  const Settings& read(std::string_view text) {
    path = dir.write("projection.yaml", text);
    base::Outcome<Settings> r = InspectSettings(path);
    err = r.ok() ? "" : base::TrimPrefix(r.error().Message(), path + ": ");
    got = std::move(r.value());
    return got;
  }

  testkit::TempDir dir;
  std::string path;
  std::string err;
  Settings got;
};

// One row per edge of the portfolio and class rules: the problems, one per
// line ("" when none), and the names of the classes read.
TEST_F(AssetSettingsTest, ChecksPortfoliosAndClasses) {
  struct Case {
    std::string name, text, want;
    std::vector<std::string> classes;
  };
  const std::string p0 = "asset_portfolios[0]";
  const Case cases[] = {
      {"name from the holdings file, blanks kept",
       "asset_portfolios: [{name: g, assumptions: g.yaml, classes: [{file: 'holdings/Bonds 2024.csv', layout: l.yaml}]}]",
       "", {"Bonds 2024"}},
      {"class names unique across portfolios in any case",
       "asset_portfolios:\n"
       "  - {name: a, assumptions: a.yaml, classes: [{name: Bonds, file: b.csv, layout: l.yaml}]}\n"
       "  - {name: b, assumptions: b.yaml, classes: [{name: bonds, file: c.csv, layout: l.yaml}]}\n",
       "asset_portfolios[1].classes[0]: asset class name \"bonds\" is used twice (class names are unique in the model, "
       "in any case)",
       {"Bonds", "bonds"}},
      {"a tab inside a class name",
       "asset_portfolios: [{name: g, assumptions: g.yaml, classes: [{name: \"a\\tb\", file: b.csv, layout: l.yaml}]}]",
       p0 + ".classes[0]: asset class name \"a\\tb\" has a line break, tab or other control character: give it one "
            "line of text",
       {"a\tb"}},
      {"a C1 control inside a class name",
       "asset_portfolios: [{name: g, assumptions: g.yaml, classes: [{name: \"a\\u0085b\", file: b.csv, layout: l.yaml}]}]",
       p0 + ".classes[0]: asset class name \"a\\u0085b\" has a line break, tab or other control character: give it "
            "one line of text",
       {"a\u0085b"}},
      {"leading blanks trimmed",
       "asset_portfolios: [{name: g, assumptions: g.yaml, classes: [{name: '  Mortgages', file: b.csv, layout: l.yaml}]}]",
       "", {"Mortgages"}},
      {"a class without a name or a file name",
       "asset_portfolios: [{name: g, assumptions: g.yaml, classes: [{name: ' ', file: ' ', layout: l.yaml}]}]",
       p0 + ".classes[0].file: give a file\n" + p0 +
           ".classes[0]: give the asset class a name, or a holdings file whose name gives it one",
       {""}},
      {"file without layout: left out, reported once",
       "asset_portfolios: [{name: g, assumptions: g.yaml, classes: [{file: b.csv}]}]",
       "missing required key \"" + p0 + ".classes[0].layout\"" + std::string(kLayoutHint), {}},
      {"neither file nor layout: only the file",
       "asset_portfolios: [{name: g, assumptions: g.yaml, classes: [{name: x}]}]",
       "missing required key \"" + p0 + ".classes[0].file\" (the class's holdings file)", {}},
      {"type not in the list",
       "asset_portfolios: [{name: g, assumptions: g.yaml, classes: [{file: b.csv, layout: l.yaml, type: equities}]}]",
       p0 + ".classes[0].type \"equities\" must be bonds, cml, cmbs, clo, abs, schedule_ba, external or structured",
       {"b"}},
      {"portfolio without assumptions is still added", "asset_portfolios: [{name: g}]",
       "missing required key \"" + p0 + ".assumptions\" (the portfolio assumptions YAML)", {}},
      {"blank portfolio assumptions", "asset_portfolios: [{name: g, assumptions: ''}]", p0 + ".assumptions: give a file",
       {}},
      {"reserved portfolio names in any case",
       "asset_portfolios:\n  - {name: total, assumptions: a.yaml}\n  - {name: Reinvestment, assumptions: a.yaml}\n"
       "  - {name: all, assumptions: a.yaml}\n",
       p0 + ": portfolio name \"total\" is reserved (it would name an output column beside the portfolios')\n"
            "asset_portfolios[1]: portfolio name \"Reinvestment\" is reserved (it would name an output column beside "
            "the portfolios')\n"
            "asset_portfolios[2]: portfolio name \"all\" is reserved (it would name an output column beside the "
            "portfolios')",
       {}},
      {"a portfolio without a name is skipped whole",
       "asset_portfolios: [{assumptions: '', classes: [{name: x}]}, {name: g, assumptions: g.yaml}]",
       "missing required key \"" + p0 + ".name\"", {}},
      {"retired keys named, the rest read as usual",
       "asset_portfolios: [{name: g, holdings: [a.csv], cashflows: {x: 1}, assumptions: g.yaml,\n"
       "  classes: [{file: b.csv, layout: l.yaml}], tags: [bad tag]}]",
       p0 + ": tag \"bad tag\" may use only letters, digits, _ and -\n" + p0 +
           ": holdings: is now classes: (one entry per holdings file, with its name, type and assumptions)\n" + p0 +
           ": cashflows: is now an external class's own (classes[].cashflows)",
       {"b"}},
      {"a retired key left empty is no key",
       "asset_portfolios:\n  - name: g\n    holdings: ~\n    cashflows:\n    assumptions: g.yaml\n", "", {}},
      {"a companion's layout is checked before its file",
       "asset_portfolios: [{name: g, assumptions: g.yaml, classes: [{file: b.csv, layout: l.yaml,\n"
       "  companions: [{file: '', layout: ''}, {file: c.csv}, {layout: x.yaml}]}]}]",
       p0 + ".classes[0].companions[0].layout: give a file\n" + p0 + ".classes[0].companions[0].file: give a file\n" +
           "missing required key \"" + p0 + ".classes[0].companions[1].layout\"" + std::string(kLayoutHint) + "\n" +
           "missing required key \"" + p0 + ".classes[0].companions[2].file\"",
       {"b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Settings& s = read(c.text);
    EXPECT_EQ(err, c.want);
    std::vector<std::string> names;
    for (const AssetPortfolio& p : s.Portfolios)
      for (const AssetClass& k : p.Classes) names.push_back(k.Name);
    EXPECT_EQ(names, c.classes);
  }
}

TEST_F(AssetSettingsTest, ResolvesFilesAndKeepsBuiltInLayouts) {
  const Settings& s = read(
      "asset_portfolios:\n"
      "  - name: general\n"
      "    tags: [core]\n"
      "    assumptions: ' assets/general.yaml '\n"
      "    classes:\n"
      "      - {file: h/bonds.csv, layout: ' builtin:legacy_holdings ', type: ' Bonds ', assumptions: c.yaml}\n"
      "      - file: h/ext.csv\n"
      "        layout: layouts/ext.yaml\n"
      "        type: ''\n"
      "        assumptions: ' '\n"
      "        companions: [{file: h/c1.csv, layout: l1.yaml}, {file: /abs/c2.csv, layout: builtin:x}]\n"
      "        cashflows: [{file: h/cf.csv, layout: builtin:legacy_external_cashflows}]\n"
      "asset_strategies: [{name: ' hold ', file: s/hold.yaml}, {name: x}]\n");
  EXPECT_EQ(err, "missing required key \"asset_strategies[1].file\" (the strategy YAML)");
  ASSERT_EQ(s.Portfolios.size(), 1u);
  const AssetPortfolio& p = s.Portfolios[0];
  EXPECT_EQ(p.Name, "general");
  EXPECT_EQ(p.Tags, std::vector<std::string>{"core"});
  EXPECT_EQ(p.Assumptions, dir.path("assets/general.yaml"));
  ASSERT_EQ(p.Classes.size(), 2u);
  const AssetClass& bonds = p.Classes[0];
  EXPECT_EQ(bonds.Name, "bonds");
  EXPECT_EQ(bonds.Type, "bonds");
  EXPECT_EQ(bonds.File, dir.path("h/bonds.csv"));
  EXPECT_EQ(bonds.Layout, "builtin:legacy_holdings");
  EXPECT_EQ(bonds.Assumptions, dir.path("c.yaml"));
  const AssetClass& ext = p.Classes[1];
  EXPECT_EQ(ext.Type, "");         // blank: the layout's record says the kind
  EXPECT_EQ(ext.Assumptions, "");  // blank: none
  EXPECT_EQ(ext.Layout, dir.path("layouts/ext.yaml"));

  // Files: the holdings file first, then the companions, then the cash flows.
  EXPECT_EQ(Files(ext), (std::vector<AssetFile>{{dir.path("h/ext.csv"), dir.path("layouts/ext.yaml")},
                                                {dir.path("h/c1.csv"), dir.path("l1.yaml")},
                                                {"/abs/c2.csv", "builtin:x"},
                                                {dir.path("h/cf.csv"), "builtin:legacy_external_cashflows"}}));
  EXPECT_EQ(s.Strategies, (std::vector<AssetStrategy>{{"hold", dir.path("s/hold.yaml")}}));
}

TEST(AssetPortfolioComplete, NeedsAClassAndEveryFile) {
  AssetClass c{.Name = "b", .File = "h.csv", .Layout = "builtin:legacy_holdings",
               .Companions = {{"c1.csv", "l1.yaml"}, {"c2.csv", "l2.yaml"}}};
  AssetPortfolio p{.Name = "g", .Classes = {c}};
  std::set<std::string> there = {"h.csv", "c1.csv", "c2.csv"};
  std::vector<std::string> asked;
  auto exists = [&](const std::string& f) {
    asked.push_back(f);
    return there.contains(f);
  };
  EXPECT_FALSE(Complete(AssetPortfolio{.Name = "empty"}, exists));
  EXPECT_TRUE(Complete(p, exists));
  there.erase("c1.csv");
  asked.clear();
  EXPECT_FALSE(Complete(p, exists));
  EXPECT_EQ(asked, (std::vector<std::string>{"h.csv", "c1.csv"}));  // the first missing file ends the test
}

}  // namespace
}  // namespace quorvelin::projection
