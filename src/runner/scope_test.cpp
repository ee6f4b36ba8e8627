#include "runner/scope.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testkit/matchers.h"

namespace quorvelin::runner {
namespace {

using testkit::HasMessage;
using testkit::IsOk;

projection::Line lineNamed(std::string name, std::vector<std::string> treaties = {}) {
  projection::Line l;
  l.Name = std::move(name);
  l.Product = "term";
  for (std::string& t : treaties) {
    projection::TreatyFile f;
    f.Path = std::move(t);
    l.Reinsurance.push_back(std::move(f));
  }
  return l;
}

TEST(SplitList, TrimsDropsEmptiesAndRepeats) {
  EXPECT_EQ(splitList("e1, ,e1,,"), std::vector<std::string>{"e1"});
  EXPECT_EQ(joinAnd({"a", "b", "c"}), "a, b and c");
  EXPECT_EQ(joinAnd({"a", "b"}), "a and b");
  EXPECT_EQ(plural(1, "rule"), "1 rule");
  EXPECT_EQ(plural(0, "rule"), "0 rules");
}

TEST(SelectLines, NamedOnceInListOrder) {
  const std::vector<projection::Line> all = {lineNamed("a"), lineNamed("b"), lineNamed("c")};
  auto names = [](const std::vector<projection::Line>& ls) {
    std::vector<std::string> out;
    for (const projection::Line& l : ls) out.push_back(l.Name);
    return out;
  };
  base::Result<std::vector<projection::Line>> got = selectLines(all, " ");
  ASSERT_THAT(got, IsOk());
  EXPECT_EQ(names(*got), (std::vector<std::string>{"a", "b", "c"}));
  got = selectLines(all, "c,a, c");
  ASSERT_THAT(got, IsOk());
  EXPECT_EQ(names(*got), (std::vector<std::string>{"c", "a"}));
  EXPECT_THAT(selectLines(all, "a,,b"), HasMessage("-lines: no line of business \"\" in the projection YAML"));
  EXPECT_THAT(selectLines(all, "x"), HasMessage("-lines: no line of business \"x\" in the projection YAML"));
}

class ScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s.SourceFile = "/m/projection.yaml";
    s.Lines = {lineNamed("term"), lineNamed("wl"), lineNamed("ceded", {"/m/deals/trust_a.yaml"})};
    projection::Entity e;
    e.Name = "co";
    e.Label = "Company";
    s.Structure.Entities = {e};
    projection::Block b1;
    b1.Name = "b1";
    b1.Entity = "co";
    b1.Segment = "seg";
    b1.Lines = {"term"};
    projection::Block loose;
    loose.Name = "loose";
    loose.Lines = {"wl"};
    s.Structure.Blocks = {b1, loose};
    projection::Segment seg;
    seg.Name = "seg";
    seg.Portfolios = {"core"};
    seg.Where = {{"sector", "x"}};
    s.Structure.Segments = {seg};
    projection::AssetPortfolio core;
    core.Name = "core";
    s.Portfolios = {core};
  }
  Options selecting(std::string entities, std::string blocks, std::string lines = "") {
    Options o;
    auto sel = std::make_shared<StructureSelection>();
    sel->Entities = std::move(entities);
    sel->Blocks = std::move(blocks);
    o.Select = sel;
    o.Lines = std::move(lines);
    return o;
  }
  projection::Settings s;
};

TEST_F(ScopeTest, UnknownEntityAndBlockSelectNothing) {
  base::Result<std::optional<runScope>> got = resolveScope(selecting("nope", "loose"), s, NoBasisLoading());
  ASSERT_THAT(got, IsOk());
  ASSERT_TRUE(got->has_value());
  const runScope& sc = **got;
  EXPECT_TRUE(sc.lines.empty());
  EXPECT_EQ(sc.opening(0, nullptr), "Selected by entity: nope; by block: loose (0 products, 0 portfolios)");
  EXPECT_EQ(runScope::empty(&sc, 0), "This projection selects no products: there is nothing to project.");
  ASSERT_EQ(sc.notes.size(), 3u);
  EXPECT_EQ(sc.notes[0], "entity nope is not one of the model's entities: it selects nothing");
  EXPECT_EQ(sc.notes[1], "block loose is not one of the model's blocks: it selects nothing");
  EXPECT_EQ(sc.notes[2],
            "product ceded is in no deal's block for this selection, because its treaty file does not load: line "
            "ceded: /m/deals/trust_a.yaml: this version does not read treaty files yet");
}

TEST_F(ScopeTest, EntityBlocksProductsAndPortfolios) {
  base::Result<std::optional<runScope>> got = resolveScope(selecting("co,co", "", "wl"), s, NoBasisLoading());
  ASSERT_THAT(got, IsOk());
  const runScope& sc = **got;
  ASSERT_EQ(sc.lines.size(), 2u);
  EXPECT_EQ(sc.lines[0].Name, "term");  // the projection file's order
  EXPECT_EQ(sc.lines[1].Name, "wl");
  EXPECT_EQ(sc.portfolios, std::vector<std::string>{"core"});
  EXPECT_EQ(sc.from.at("core"), "b1");
  EXPECT_EQ(sc.split, std::vector<std::string>{"core is split by its segment column; this run holds the whole portfolio"});
  EXPECT_EQ(sc.opening(2, nullptr), "Selected by entity: Company; by product: wl (2 products, 0 portfolios)");
  EXPECT_EQ(runScope::empty(&sc, 2), "This projection selects entity Company, which holds no products: there are no "
                                     "liabilities, so nothing is projected (2 portfolios left unprojected).");
  // Not scoped without entities or blocks.
  got = resolveScope(selecting(" , ", ""), s, NoBasisLoading());
  ASSERT_THAT(got, IsOk());
  EXPECT_FALSE(got->has_value());
}

TEST_F(ScopeTest, ABlockNamedAfterAFailingDealFileIsAnError) {
  EXPECT_THAT(resolveScope(selecting("", "trust_a"), s, NoBasisLoading()),
              HasMessage("This projection selects block trust_a, which comes from the deal file trust_a.yaml, and that "
                         "file does not load: line ceded: /m/deals/trust_a.yaml: this version does not read treaty "
                         "files yet"));
}

}  // namespace
}  // namespace quorvelin::runner
