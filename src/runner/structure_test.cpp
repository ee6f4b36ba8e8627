#include "runner/structure.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testkit/matchers.h"

namespace quorvelin::runner {
namespace {

using testkit::HasMessage;
using testkit::IsOk;

projection::Block blockOf(std::string name, std::string entity, std::string segment, std::vector<std::string> lines,
                          std::string from = "set here") {
  projection::Block b;
  b.Name = std::move(name);
  b.Entity = std::move(entity);
  b.Segment = std::move(segment);
  b.Fungibility = "pooled";
  b.Lines = std::move(lines);
  b.LinesFrom = std::move(from);
  return b;
}

projection::Segment segmentOf(std::string name, std::string entity, std::vector<std::string> portfolios,
                              bool isDefault = false) {
  projection::Segment g;
  g.Name = std::move(name);
  g.Entity = std::move(entity);
  g.Portfolios = std::move(portfolios);
  g.Default = isDefault;
  return g;
}

std::vector<std::string> texts(const std::vector<Finding>& fs) {
  std::vector<std::string> out;
  for (const Finding& f : fs) out.push_back(f.Level + ": " + f.Text);
  return out;
}

class StructureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* n : {"term", "wl", "ul"}) {
      projection::Line l;
      l.Name = n;
      s.Lines.push_back(l);
    }
    projection::AssetPortfolio core, north;
    core.Name = "core";
    north.Name = "north";
    s.Portfolios = {core, north};
    projection::Entity e;
    e.Name = "co";
    s.Structure.Entities = {e};
    s.Structure.Declared = true;
    s.Structure.Blocks = {blockOf("north", "co", "general", {"term"}),
                          blockOf("general", "co", "general", {"wl", "ul"}, "default")};
    s.Structure.Segments = {segmentOf("general", "co", {"core", "north"}, true)};
  }
  projection::Settings s;
};

TEST_F(StructureTest, DealsGetBlocksAndSegmentsOfTheirOwn) {
  auto set = std::make_shared<TreatySet>();
  Treaty t;
  t.Name = "q";
  t.File = "/m/deals/north.yaml";
  t.Assets = DealAssets{"funds_withheld", "north"};
  set->Treaties = {t};
  const std::map<std::string, TreatySetPtr> treaties = {{"ul", set}, {"term", set}};
  auto [st, findings] = deriveStructure(s, treaties);
  ASSERT_NE(st, nullptr);
  ASSERT_EQ(st->Segments.size(), 2u);
  EXPECT_EQ(st->Segments[0].Portfolios, std::vector<std::string>{"core"});
  EXPECT_EQ(st->Segments[1].Name, "north");
  EXPECT_TRUE(st->Segments[1].Derived);
  ASSERT_EQ(st->Blocks.size(), 3u);
  const projection::Block& deal = st->Blocks[2];
  EXPECT_EQ(deal.Name, "north_deal");  // north is taken
  EXPECT_EQ(deal.Lines, std::vector<std::string>{"ul"});  // term is placed by blocks.yaml
  EXPECT_EQ(deal.LinesFrom, "from north.yaml \xC2\xB7 funds withheld account");
  EXPECT_EQ(st->Blocks[1].Lines, std::vector<std::string>{"wl"});
  EXPECT_EQ(st->Blocks[1].LinesFrom, "default: not ceded to any deal");
  EXPECT_THAT(texts(findings),
              ::testing::Contains("warn: block north holds funds_withheld north's lines but uses segment general"));
  // The settings' own structure is left as declared.
  EXPECT_EQ(s.Structure.Blocks.size(), 2u);

  s.Structure.Entities.push_back(s.Structure.Entities[0]);
  s.Structure.Entities[1].Name = "re";
  auto [st2, findings2] = deriveStructure(s, treaties);
  EXPECT_THAT(texts(findings2), ::testing::Contains("error: deal north.yaml: the model has several entities: declare a "
                                                    "segment of portfolio north and say its entity"));
  EXPECT_THAT(structureFailure(s, dealsWithAssets(s.Lines, treaties), findings2),
              HasMessage(::testing::StartsWith("structure: deal north.yaml: the model has several entities")));
}

TEST_F(StructureTest, PartitionChecks) {
  projection::Structure st;
  st.Entities = s.Structure.Entities;
  st.Blocks = {blockOf("a", "co", "s1", {"term"}), blockOf("b", "co", "s1", {"term"}),
               blockOf("c", "", "s2", {"wl"}), blockOf("d", "co", "s1", {})};
  st.Blocks[0].Strategy = "s1";
  st.Blocks[1].Strategy = "s2";
  st.Blocks[1].Fungibility = "standalone";
  st.Segments = {segmentOf("s1", "co", {"core"}), segmentOf("s2", "re", {"north"})};
  st.Segments[0].Where = {{"rating", "A"}};
  EXPECT_EQ(texts(checkPartitions(s, st)),
            (std::vector<std::string>{
                "error: line term is in blocks a and b: a line is in exactly one block",
                "error: line ul is in no block: say its block in blocks.yaml",
                "warn: line wl is in no entity: projections run it, valuations leave it out",
                "error: block c is in entity  but its segment s2 is in entity re",
                "error: segment s1 is used by blocks a, b and d with different strategies, s1 and s2: a segment is "
                "projected under one strategy",
                "error: segment s1 is used by blocks a, b and d, some standalone and some pooled: a standalone "
                "account is not shared with pooled blocks",
                "warn: block d has no lines",
                "error: segment s1: where names column \"rating\", but only segment is read from holdings",
            }));
  // Nothing declared and no deals: the structure as loaded, unchecked.
  s.Structure.Declared = false;
  auto [same, none] = deriveStructure(s, {});
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(same->Blocks.size(), 2u);
}

TEST_F(StructureTest, IntercompanyDeals) {
  auto treatiesOf = [](std::string file, std::vector<std::string> assumed) {
    auto set = std::make_shared<TreatySet>();
    Treaty t;
    t.Name = "q";
    t.File = std::move(file);
    t.Intercompany = std::move(assumed);
    set->Treaties = {t};
    return TreatySetPtr(set);
  };
  const std::map<std::string, TreatySetPtr> treaties = {{"term", treatiesOf("/m/re/x.yaml", {"wl", "nope"})},
                                                        {"ul", treatiesOf("/m/re/y.yaml", {"wl"})}};
  const std::vector<IntercompanyDeal> deals = intercompanyDeals(s.Lines, treaties);
  ASSERT_EQ(deals.size(), 2u);
  EXPECT_EQ(deals[0].Name, "x");
  EXPECT_EQ(deals[0].Ceding, std::vector<std::string>{"term"});
  EXPECT_THAT(checkIntercompany(s.Lines, &s.Structure, deals),
              HasMessage("intercompany: deal x has intercompany: but the model has one entity: an intercompany deal "
                         "crosses entities, so it needs two or more; deal y has intercompany: but the model has one "
                         "entity: an intercompany deal crosses entities, so it needs two or more"));
  projection::Entity re;
  re.Name = "re";
  s.Structure.Entities.push_back(re);
  EXPECT_THAT(checkIntercompany(s.Lines, &s.Structure, deals),
              HasMessage("intercompany: x is ceded and assumed inside entity co: an intercompany deal crosses entities; "
                         "deal x: intercompany assumed_by names nope, which is not a line of this model; line wl is "
                         "assumed under deals x and y: a line assumes one intercompany deal"));
  s.Structure.Blocks[1].Entity = "re";
  s.Structure.Blocks[1].Lines = {"wl"};
  s.Structure.Blocks.push_back(blockOf("u", "co", "", {"ul"}));
  EXPECT_THAT(checkIntercompany(s.Lines, &s.Structure, {deals[1]}), IsOk());
  EXPECT_THAT(checkIntercompany(s.Lines, &s.Structure, {}), IsOk());
}

}  // namespace
}  // namespace quorvelin::runner
