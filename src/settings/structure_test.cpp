#include "settings/structure.h"

#include <gtest/gtest.h>

#include "base/strings.h"
#include "settings/settings.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::projection {
namespace {

using testkit::HasMessage;
using testkit::IsOk;
using testing::HasSubstr;

// The structure in one line: entities, then segments (* default), then
// blocks, each with its entity in brackets and its members in braces.
std::string describe(const Structure& st) {
  std::string out;
  if (st.Group) out += "group " + st.Group->Name + "; ";
  for (const Entity& e : st.Entities) out += "entity " + e.Name + " " + e.YearEnd + "; ";
  for (const Segment& s : st.Segments)
    out += "segment " + s.Name + (s.Default ? "*" : "") + "[" + s.Entity + "]{" + base::Join(s.Portfolios, ",") + "}; ";
  for (const Block& b : st.Blocks)
    out += "block " + b.Name + "[" + b.Entity + "," + b.Fungibility + "," + b.Segment + "]{" +
           base::Join(b.Lines, ",") + "} " + b.LinesFrom + "; ";
  return base::TrimSuffix(out, "; ");
}

class StructureTest : public testing::Test {
 protected:
  // A model with portfolios p1, p2, strategy s1, lines t, u and the
  // structure files given (none when empty).
  base::Outcome<Settings> inspect(std::string_view entities, std::string_view segments, std::string_view blocks,
                                  std::string_view lines = "") {
    std::string structure;
    auto add = [&](std::string_view key, std::string_view text) {
      if (text.empty()) return;
      dir.write("st/" + std::string(key) + ".yaml", text);
      structure += "  " + std::string(key) + ": st/" + std::string(key) + ".yaml\n";
    };
    add("entities", entities);
    add("segments", segments);
    add("blocks", blocks);
    std::string text =
        "asset_portfolios: [{name: p1, assumptions: a.yaml}, {name: p2, assumptions: a.yaml}]\n"
        "asset_strategies: [{name: s1, file: s.yaml}]\n"
        "lines_of_business:\n"
        "  - {name: t, product: term, inforce: t.csv, inforce_layout: builtin:standard, assumptions: a.yaml}\n"
        "  - {name: u, product: ul, inforce: u.csv, inforce_layout: builtin:standard, assumptions: a.yaml}\n" +
        std::string(lines);
    if (!structure.empty()) text += "structure:\n" + structure;
    path = dir.write("projection.yaml", text);
    return InspectSettings(path);
  }
  std::string problems(const base::Outcome<Settings>& r) {
    if (r.ok()) return "";
    return base::TrimPrefix(r.error().Message(), path + ": ");
  }

  testkit::TempDir dir;
  std::string path;
};

const std::string twoEntities = "entities: [{name: a}, {name: b}]\n";

TEST_F(StructureTest, CasesOfTheDefaultsAndTheRelations) {
  struct Case {
    std::string name, entities, segments, blocks, lines, problems, structure;
  } cases[] = {
      {"no structure", "", "", "", "", "",
       "entity company 12-31; segment general*[company]{p1,p2}; block general[company,pooled,general]{t,u} default"},
      {"blocks alone: the default segment is still made", "", "",
       "blocks: [{name: all_lines, fungibility: pooled, lines: [t, u]}]\n", "", "",
       "entity company 12-31; segment general*[company]{p1,p2}; block all_lines[company,pooled,]{t,u} set here"},
      {"a segment general leaves p2 out", "", "segments: [{name: general, portfolios: [p1]}]\n", "", "", "",
       "entity company 12-31; segment general[company]{p1}; segment general_default*[company]{p2}; "
       "block general[company,pooled,general_default]{t,u} default"},
      {"and a group of that name", "group: {name: general_default}\nentities: [{name: co}]\n",
       "segments: [{name: general, portfolios: [p1]}]\n", "", "", "",
       "group general_default; entity co 12-31; segment general[co]{p1}; "
       "segment general_default_default*[co]{p2}; block general[co,pooled,general_default_default]{t,u} default"},
      {"two entities and no segments or blocks", twoEntities, "", "", "", "",
       "entity a 12-31; entity b 12-31; segment unassigned*[]{p1,p2}; "
       "block unassigned[,pooled,unassigned]{t,u} not in an entity"},
      {"two entities and a block without entity", twoEntities, "",
       "blocks: [{name: b1, fungibility: Pooled, lines: [t, u]}]\n", "",
       "structure.blocks[0] (b1): say which entity the block is in (entity), the model has 2",
       "entity a 12-31; entity b 12-31; segment unassigned*[]{p1,p2}; block b1[,pooled,]{t,u} set here"},
      {"an empty entity list", "entities: []\n", "segments: [{name: s, portfolios: [p1]}]\n",
       "blocks: [{name: b, fungibility: standalone, lines: [t]}]\n", "",
       "structure.entities: missing required key \"entities\" (at least one entity)\n"
       "structure.segments[0] (s): say which entity the segment is in (entity), the model has 0\n"
       "0 entities but no segments for p2: say which entity each portfolio is in\n"
       "structure.blocks[0] (b): say which entity the block is in (entity), the model has 0\n"
       "0 entities but no blocks for u: say which entity each line is in",
       "segment s[]{p1}; block b[,standalone,]{t} set here"},
      {"a portfolio in two segments, one without where", "",
       "segments:\n  - {name: s1, portfolios: [p1, p2], where: {segment: x}}\n  - {name: s2, portfolios: [p1]}\n"
       "  - {name: s3, portfolios: [p2], where: {segment: y}}\n",
       "", "", "portfolio p1 is in segments s1 and s2: a portfolio is in two segments only when each has a where (s2 has none)",
       "entity company 12-31; segment s1[company]{p1,p2}; segment s2[company]{p1}; segment s3[company]{p2}; "
       "block general[company,pooled,]{t,u} default"},
      {"refusals of segments and blocks", "entities: [{name: a}, {name: b}]\n",
       "segments:\n  - {name: s1, entity: a, portfolios: [p1, p9], where: {k: v, ' ': w, x: ''}}\n"
       "  - {name: s2, entity: c, portfolios: []}\n  - {portfolios: [p2]}\n"
       "  - {name: cash, entity: b, portfolios: [p2], opening_cash: 5}\n",
       "blocks:\n  - {name: b1, entity: b, fungibility: mixed, segment: s1, strategy: s9, lines: [t, x]}\n"
       "  - {name: b2, entity: b, segment: cash, fungibility: pooled, lines: [t]}\n"
       "  - {name: b3, entity: b, segment: nowhere, fungibility: standalone, strategy: s1}\n"
       "  - {name: b4, entity: b, segment: cash, fungibility: standalone, lines: [u]}\n",
       "",
       "structure.segments[0] (s1): portfolio \"p9\" is not one of the model's asset_portfolios\n"
       "structure.segments[0] (s1): where needs a column and a value, such as {segment: tr07}\n"
       "structure.segments[1] (s2): entity \"c\" is not one of the entities (a, b)\n"
       "structure.segments[1] (s2): portfolios is empty (name the asset_portfolios it holds)\n"
       "missing required key \"structure.segments[2].name\"\n"
       "structure.blocks[0] (b1): fungibility \"mixed\" must be standalone or pooled\n"
       "structure.blocks[0] (b1): segment s1 is in entity a but the block is in entity b: a block's segment is in "
       "the same entity\n"
       "structure.blocks[0] (b1): strategy \"s9\" is not one of the model's asset_strategies\n"
       "structure.blocks[0] (b1): line \"x\" is not one of the model's lines_of_business\n"
       "structure.blocks[1] (b2): segment cash gives opening_cash, which only a standalone block reads (a pooled "
       "block's cash comes from its liabilities)\n"
       "structure.blocks[2] (b3): segment \"nowhere\" is not one of the segments\n"
       "line t is in blocks b1 and b2: a line is in exactly one block",
       "entity a 12-31; entity b 12-31; segment s1[a]{p1,p9}; segment s2[c]{}; segment cash[b]{p2}; "
       "block b1[b,,s1]{t,x} set here; block b2[b,pooled,cash]{t} set here; block b3[b,standalone,nowhere]{} ; "
       "block b4[b,standalone,cash]{u} set here"},
      {"new-sales lines follow the line they sell", "", "",
       "blocks: [{name: b1, fungibility: pooled, lines: [t]}]\n",
       "  - {name: n1, new_sales_of: t, new_business: p.yaml}\n"
       "  - {name: n2, new_sales_of: u, new_business: p.yaml}\n",
       "",
       "entity company 12-31; segment general*[company]{p1,p2}; block b1[company,pooled,]{t,n1} set here; "
       "block general[company,pooled,general]{u,n2} default"},
      {"a group sharing a name", "group: {name: b1, label: Holding}\nentities: [{name: b1}]\n",
       "segments: [{name: b1, portfolios: [p1, p2]}]\n", "blocks: [{name: b1, fungibility: pooled, lines: [t, u]}]\n",
       "",
       "structure.entities.group: group name \"b1\" is also the name of an entity: a group's name is not an "
       "entity's, block's or segment's\n"
       "structure.entities.group: group name \"b1\" is also the name of a segment: a group's name is not an "
       "entity's, block's or segment's\n"
       "structure.entities.group: group name \"b1\" is also the name of a block: a group's name is not an "
       "entity's, block's or segment's",
       "group b1; entity b1 12-31; segment b1[b1]{p1,p2}; block b1[b1,pooled,]{t,u} set here"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base::Outcome<Settings> r = inspect(c.entities, c.segments, c.blocks, c.lines);
    EXPECT_EQ(problems(r), c.problems);
    EXPECT_EQ(describe(r.value().Structure), c.structure);
    EXPECT_EQ(r.value().Structure.Declared, !(c.entities + c.segments + c.blocks).empty());
  }
}

TEST_F(StructureTest, TheDefaultStructureAnswersItsLookups) {
  base::Outcome<Settings> r = inspect("", "", "");
  ASSERT_THAT(r, IsOk());
  const Structure& st = r.value().Structure;
  EXPECT_FALSE(st.Declared);
  EXPECT_TRUE(st.Files.empty());
  ASSERT_EQ(st.Entities.size(), 1u);
  EXPECT_EQ(st.Entities[0].Label, "company");
  const Block* b = st.BlockOf("u");
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(b->InNoEntity());
  EXPECT_EQ(st.EntityOf(b), &st.Entities[0]);
  EXPECT_EQ(st.BlockOf("nope"), nullptr);
  EXPECT_EQ(st.EntityOf(nullptr), nullptr);
  EXPECT_EQ(st.SegmentOf("p2"), (std::vector<const Segment*>{&st.Segments[0]}));
  EXPECT_TRUE(st.SegmentOf("p9").empty());

  r = inspect(twoEntities, "", "");
  ASSERT_THAT(r, IsOk());
  const Structure& two = r.value().Structure;
  EXPECT_TRUE(two.BlockOf("t")->InNoEntity());
  EXPECT_EQ(two.EntityOf(two.BlockOf("t")), nullptr);
  EXPECT_EQ(two.Files, (std::vector<std::string>{dir.path("st/entities.yaml")}));
}

TEST_F(StructureTest, EntityFields) {
  base::Outcome<Settings> r = inspect(
      "group: {name: ' grp '}\n"
      "entities:\n"
      "  - {name: ' a ', label: ' Alpha ', year_end: ' 03-31 ', currency: ' USD ', jurisdiction: '" +
          std::string(100, 'j') + "'}\n"
          "  - {name: b, year_end: '02-29', jurisdiction: '" + std::string(101, 'k') + "'}\n"
          "  - {label: nameless}\n",
      "", "");
  EXPECT_EQ(problems(r), "structure.entities[1] (b): year_end \"02-29\" must be a real month and day as MM-DD (02-29 "
                         "is not allowed)\n"
                         "structure.entities[1] (b): jurisdiction \"" + std::string(101, 'k') +
                             "\" is longer than 100 characters\n"
                             "missing required key \"structure.entities[2].name\"");
  const Structure& st = r.value().Structure;
  ASSERT_TRUE(st.Group.has_value());
  EXPECT_EQ(st.Group->Label, "grp");
  ASSERT_EQ(st.Entities.size(), 2u);
  const Entity& a = st.Entities[0];
  EXPECT_EQ(a.Name, "a");
  EXPECT_EQ(a.Label, "Alpha");
  EXPECT_EQ(a.YearEnd, "03-31");
  EXPECT_TRUE(a.YearEndGiven);
  EXPECT_EQ(a.Currency, "USD");
  EXPECT_EQ(st.Entities[1].YearEnd, "12-31");
  EXPECT_FALSE(st.Entities[1].YearEndGiven);
  EXPECT_EQ(st.Entities[1].Jurisdiction, std::string(101, 'k'));  // kept as written
}

TEST(YearEnd, RealMonthDaysOnly) {
  for (std::string_view ok : {"12-31", "01-01", "02-28", "04-30"}) EXPECT_TRUE(YearEndError(ok).ok()) << ok;
  for (std::string_view bad : {"02-29", "2-28", "04-31", "13-01", "12 31", "", "00-10", "12-00", " 12-31", "12-31x",
                               "1231"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(YearEndError(bad).Message(),
              base::Sprintf("year_end %q must be a real month and day as MM-DD (02-29 is not allowed)", bad));
  }
}

TEST_F(StructureTest, StructureFileProblemsAndTheFileCheck) {
  dir.write("st/bad.yaml", "blocks: [{name: b, fungibilty: pooled}]\n");
  dir.write("st/segments.yaml", "segments: [{name: s, portfolios: [p1, p2]}]\n");
  path = dir.write("projection.yaml",
                   "asset_portfolios: [{name: p1, assumptions: a.yaml}, {name: p2, assumptions: a.yaml}]\n"
                   "structure: {entities: ' ', blocks: st/bad.yaml, segments: st/segments.yaml}\n");
  base::Outcome<Settings> r = InspectSettings(path);
  EXPECT_THAT(r, HasMessage(HasSubstr("structure.entities: give a file\nstructure.blocks: ")));
  EXPECT_THAT(r, HasMessage(HasSubstr("unknown field \"fungibilty\"")));
  const Structure& st = r.value().Structure;
  EXPECT_TRUE(st.Declared);
  EXPECT_EQ(st.Files, (std::vector<std::string>{dir.path("st/segments.yaml")}));

  EXPECT_TRUE(CheckStructureFile("segments", dir.path("st/segments.yaml")).ok());
  EXPECT_THAT(CheckStructureFile("blocks", dir.path("st/bad.yaml")), HasMessage(HasSubstr("fungibilty")));
  EXPECT_EQ(CheckStructureFile("structure", dir.path("st/bad.yaml")).Message(), "\"structure\" is not a structure file");
  EXPECT_EQ(CheckStructureFile("Blocks", dir.path("st/bad.yaml")).Message(), "\"Blocks\" is not a structure file");
}

TEST_F(StructureTest, ProblemsOfSeveralSectionsComeAsOneErrorInSectionOrder) {
  // Written structure first, then assets, then lines; reported lines, assets, structure.
  path = dir.write("projection.yaml",
                   "structure: {blocks: ' '}\n"
                   "asset_portfolios: [{name: total, assumptions: a.yaml}]\n"
                   "lines_of_business:\n"
                   "  - {name: t, product: Whole-Life, inforce: t.csv, inforce_layout: builtin:standard,"
                   " assumptions: a.yaml}\n"
                   "  - {name: n, new_sales_of: t, new_business: p.yaml}\n");
  base::Outcome<Settings> r = InspectSettings(path);
  EXPECT_THAT(r, HasMessage(path + ": lines_of_business[0]: product \"Whole-Life\" must be preneed, whole_life, term, "
                                   "spia, fda, ul, fia, endowment, iswl or iul\n"
                                   "asset_portfolios[0]: portfolio name \"total\" is reserved (it would name an output "
                                   "column beside the portfolios')\n"
                                   "structure.blocks: give a file"));
  ASSERT_EQ(r.value().Lines.size(), 2u);
  EXPECT_EQ(r.value().Lines[1].Product, "");  // not inherited after a problem
  EXPECT_EQ(describe(r.value().Structure),
            "entity company 12-31; segment general*[company]{total}; block general[company,pooled,general]{t,n} default");
}

}  // namespace
}  // namespace quorvelin::projection
