#include "runner/levels.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/strings.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::runner {
namespace {

using engine::Aggregate;
using testkit::HasMessage;
using testkit::IsOk;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

Scalar levelScalar(const char* owner, double v, Level l = Level::block, int64_t scenario = 0) {
  Scalar s;
  s.Name = "reserve";
  s.Level = l;
  s.Owner = owner;
  s.Value = v;
  s.Scenario = scenario;
  return s;
}

TEST(Levels, TextsAndIdentifiers) {
  EXPECT_EQ(String(Level::consolidation), "consolidation");
  EXPECT_EQ(String(static_cast<Level>(4)), "level(4)");
  EXPECT_EQ(String(static_cast<Level>(-2)), "level(-2)");
  EXPECT_EQ(levelScalar("B1", 1, Level::block, 7).ID(), "block:B1:reserve#7");
  EXPECT_EQ(levelScalar("P1", 1, Level::record).ID(), "record:P1:reserve");
  EXPECT_TRUE(StepDriver("step:x"));
  EXPECT_FALSE(StepDriver("step:"));
  EXPECT_FALSE(StepDriver("step:   "));
}

TEST(Compose, Functions) {
  const std::vector<Scalar> m = {levelScalar("A", 10), levelScalar("B", 3), levelScalar("C", 2)};
  ComposeArgs a;
  a.Name = "reserve";
  a.Level = Level::entity;
  a.Owner = "E";
  struct Case {
    const char* fn;
    std::vector<Scalar> members;
    std::vector<std::string> eliminate;
    double value;  // when err is ""
    std::vector<std::string> provenance;
    const char* err;
  } cases[] = {
      {"sum", m, {"block:B:reserve"}, 9, {"block:A:reserve", "block:B:reserve", "block:C:reserve"}, ""},
      {"sum_no_offset",
       {levelScalar("A", -5), levelScalar("B", 3), levelScalar("C", 4)},
       {},
       7,
       {"block:A:reserve", "block:B:reserve", "block:C:reserve"},
       ""},
      {"max", {levelScalar("A", 4), levelScalar("B", 9), levelScalar("C", 9)}, {}, 9, {"block:B:reserve"}, ""},
      {"mean", m, {}, 5, {"block:A:reserve", "block:B:reserve", "block:C:reserve"}, ""},
      {"mean", m, {"block:B:reserve"}, 0, {}, "compose mean: entity:E:reserve: only sum eliminates members"},
      {"sum", m, {"block:Z:reserve"}, 0, {}, "compose sum: entity:E:reserve: eliminates block:Z:reserve, which is not a member"},
      {"Sum", m, {}, 0, {},
       "compose: unknown function \"Sum\": the functions are sum, sum_no_offset, max, mean, cte, tail_average, "
       "correlation"},
      {"max", {}, {}, 0, {}, "compose max: entity:E:reserve has no members"},
      {"max", {levelScalar("A", 1), levelScalar("B", std::nan(""))}, {}, 0, {},
       "compose max: member block:B:reserve is NaN, not a finite number"},
      {"tail_average", m, {}, 0, {}, "compose tail_average: entity:E:reserve: numeric: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fn);
    ComposeArgs args = a;
    args.Eliminate = c.eliminate;
    base::Result<Scalar> s = Compose(c.fn, c.members, args);
    if (*c.err == 0) {
      ASSERT_THAT(s, IsOk());
      EXPECT_EQ(s->Value, c.value);
      EXPECT_EQ(s->Provenance, c.provenance);
      EXPECT_EQ(s->ID(), "entity:E:reserve");
    } else {
      EXPECT_THAT(s, HasMessage(HasSubstr(c.err)));
    }
  }
}

TEST(Deficits, OnlyOwnersHoldingLessThanTheValue) {
  std::vector<Scalar> d = Deficits({levelScalar("A", 100), levelScalar("B", 120, Level::block, 3), levelScalar("C", 5)},
                                   {{"A", 100}, {"B", 100}});
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].ID(), "block:B:reserve_deficit#3");
  EXPECT_EQ(d[0].Value, 20);
  EXPECT_THAT(d[0].Provenance, ElementsAre("block:B:reserve#3"));
}

TEST(Allocate, Cases) {
  const Scalar block = levelScalar("B1", 100);
  const Scalar line = levelScalar("term", 100, Level::line);
  struct Case {
    Scalar total;
    std::vector<std::string> members;
    const char* driver;
    std::map<std::string, double> values;
    std::vector<double> parts;
    Level level;
    const char* err;
  } cases[] = {
      {block, {"a", "b"}, "bel", {{"a", 1}, {"b", 3}}, {25, 75}, Level::line, ""},
      {block, {"a"}, "nar", {{"a", 0}}, {100}, Level::line, ""},
      {line, {"p1", "p2"}, "step:x", {{"p1", 1}, {"p2", 1}}, {50, 50}, Level::record, ""},
      {line, {"a"}, "bel", {{"a", 1}}, {}, Level::line,
       "allocate line:term:reserve: a line-level result has no level below to allocate to"},
      {block, {"a"}, "step:", {{"a", 1}}, {}, Level::line,
       "allocate: unknown driver \"step:\": the drivers are bel, nar, account_value, specified, or step:<id>"},
      {block, {}, "bel", {}, {}, Level::line, "allocate block:B1:reserve: no members"},
      {block, {"a", "b"}, "bel", {{"a", 1}}, {}, Level::line, "allocate block:B1:reserve by bel: member b has no bel value"},
      {block, {"a", "b"}, "bel", {{"a", 0}, {"b", 0}}, {}, Level::line, "allocate block:B1:reserve by bel: numeric: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total.ID() + " " + c.driver);
    base::Result<std::vector<Scalar>> r = Allocate(c.total, c.members, c.driver, c.values);
    if (*c.err != 0) {
      EXPECT_THAT(r, HasMessage(HasSubstr(c.err)));
      continue;
    }
    ASSERT_THAT(r, IsOk());
    ASSERT_EQ(r->size(), c.parts.size());
    for (size_t j = 0; j < c.parts.size(); ++j) {
      EXPECT_EQ((*r)[j].Value, c.parts[j]);
      EXPECT_EQ((*r)[j].Level, c.level);
      EXPECT_EQ((*r)[j].Owner, c.members[j]);
      EXPECT_THAT((*r)[j].Provenance, ElementsAre(c.total.ID()));
    }
  }
}

// A line of two months with an opening reserve, part of it ceded under a
// coinsurance treaty.
Aggregate levelLine(double reserve, double ceded, const char* treaty = "q") {
  Aggregate a = Aggregate::New(2);
  a.Records = 1;
  a.OpeningReserve = reserve;
  a.PV.Premiums = reserve / 10;
  if (ceded != 0) {
    engine::TreatyAggregate& t = a.treaty(treaty, "coinsurance");
    t.Premiums = {1, 2};
    t.ReserveEOM = {ceded, ceded};
    t.OpeningCededReserve = ceded;
    t.PV.Ceded.Premiums = 3;
    a.CededPremiums = {1, 2};
    a.CededReserves = {ceded, ceded};
    a.ReserveCredit = {ceded, ceded};
    a.OpeningCededReserve = ceded;
    a.OpeningReserveCredit = ceded;
    a.PV.Ceded.Premiums = 3;
  }
  return a;
}

TEST(WithoutTreaties, TakesTheNamedTreatiesOut) {
  Aggregate a = levelLine(100, 30);
  engine::TreatyAggregate& other = a.treaty("yrt", "yrt");
  other.YRTPremiums = {1, 1};
  other.PV.YRTPremiums = 2;
  a.YRTPremiums = {1, 1};

  Aggregate c = withoutTreaties(a, {"q"});
  EXPECT_EQ(a.ByTreaty.size(), 2u) << "the input is not changed";
  ASSERT_EQ(c.ByTreaty.size(), 1u);
  EXPECT_EQ(c.ByTreaty[0].Name, "yrt");
  EXPECT_EQ(c.CededPremiums[1], 0);
  EXPECT_EQ(c.CededReserves[0], 0);
  EXPECT_EQ(c.ReserveCredit[0], 0) << "a coinsurance treaty's reserve credit";
  EXPECT_EQ(c.OpeningReserveCredit, 0);
  EXPECT_EQ(c.YRTPremiums[0], 1);
  EXPECT_EQ(c.PV.Ceded.Premiums, 0) << "the kept treaties' present values";
  EXPECT_EQ(c.PV.YRTPremiums, 2);

  Aggregate none = withoutTreaties(a, {"q", "yrt"});
  EXPECT_TRUE(none.ByTreaty.empty());
  EXPECT_EQ(none.YRTPremiums[0], 0);
  EXPECT_EQ(none.PV.YRTPremiums, 0);
}

// The rows of a CSV text without quoted cells, by header name.
std::vector<std::map<std::string, std::string>> levelRows(const std::string& text) {
  std::vector<std::string> lines = base::Split(text, "\n");
  std::vector<std::string> header = base::Split(lines.at(0), ",");
  std::vector<std::map<std::string, std::string>> out;
  for (size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    std::vector<std::string> cells = base::Split(lines[i], ",");
    std::map<std::string, std::string> row;
    for (size_t j = 0; j < header.size(); ++j) row[header[j]] = j < cells.size() ? cells[j] : "<missing>";
    EXPECT_EQ(cells.size(), header.size()) << lines[i];
    out.push_back(row);
  }
  return out;
}

class StructureSummary : public testkit::TempDirTest {
 protected:
  projection::Structure st;
  std::vector<projection::Line> runLines;
  Aggregate a = levelLine(100, 30), b = levelLine(30, 0);
  lineAggregates lines{{"a", &a}, {"b", &b}};

  void SetUp() override {
    for (const char* n : {"E1", "E2"}) {
      projection::Entity e;
      e.Name = n;
      st.Entities.push_back(e);
    }
    projection::Block b1;
    b1.Name = "B1";
    b1.Entity = "E1";
    b1.Fungibility = "standalone";
    b1.Segment = "S1";
    b1.Lines = {"x", "a"};  // x is not a run line
    projection::Block b2;
    b2.Name = "B2";
    b2.Entity = "E2";
    b2.Fungibility = "pooled";
    b2.Lines = {"b"};
    projection::Block b3;
    b3.Name = "B3";
    b3.Entity = "E1";
    b3.Lines = {"x"};
    st.Blocks = {b1, b2, b3};
    for (const char* n : {"b", "a"}) {
      projection::Line l;
      l.Name = n;
      runLines.push_back(l);
    }
  }
};

TEST_F(StructureSummary, BlocksEntitiesAndTheConsolidation) {
  IntercompanyDeal d;
  d.Name = "re";
  d.Treaties = {"q"};
  d.Ceding = {"a"};
  d.Assumed = {"b"};
  financials::Statement total;
  total.Group = engine::TotalKey;
  financials::SegmentResult seg;
  seg.Name = "S1";
  seg.Standalone = true;
  seg.Short = 12.5;
  total.Segments = {seg};

  ASSERT_THAT(writeStructureSummary(dir(), lines, &st, runLines, {d}, {total}), IsOk());
  const std::string text = read("structure_summary.csv");
  EXPECT_THAT(text, testing::StartsWith("level,name,entity,fungibility,lines,segment,opening_reserve,"));
  auto rows = levelRows(text);
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0]["level"], "block");
  EXPECT_EQ(rows[0]["lines"], "a");
  EXPECT_EQ(rows[0]["segment_short_by"], "12.500000");
  EXPECT_EQ(rows[0]["opening_reserve"], "100.000000");
  EXPECT_EQ(rows[0]["eliminated"], "");
  EXPECT_EQ(rows[1]["segment_short_by"], "") << "a block without a standalone segment";
  EXPECT_EQ(rows[2]["name"], "B3");
  EXPECT_EQ(rows[2]["lines"], "");
  EXPECT_EQ(rows[2]["opening_reserve"], "") << "a block with no stream";
  EXPECT_EQ(rows[3]["level"], "entity");
  EXPECT_EQ(rows[3]["entity"], "E1");
  EXPECT_EQ(rows[3]["opening_reserve_net_of_all_reinsurance"], "70.000000");
  EXPECT_EQ(rows[4]["opening_reserve"], "30.000000");
  const auto& c = rows[5];
  EXPECT_EQ(c.at("level"), "consolidation");
  EXPECT_EQ(c.at("name"), "consolidation");
  EXPECT_EQ(c.at("lines"), "a");
  EXPECT_EQ(c.at("opening_reserve"), "100.000000") << "the assumed line drops out";
  EXPECT_EQ(c.at("opening_reserve_net_of_all_reinsurance"), "100.000000") << "the ceded treaty is taken back";
  EXPECT_EQ(c.at("eliminated_opening_reserve"), "30.000000");
  EXPECT_EQ(c.at("eliminated_opening_reserve_net_of_all_reinsurance"), "0.000000");
  EXPECT_EQ(c.at("eliminated"), "re: assumed lines b removed; treaties q of a added back");
}

TEST_F(StructureSummary, OneEntityHasNoConsolidation) {
  st.Entities.pop_back();
  st.Blocks.erase(st.Blocks.begin() + 1);
  ASSERT_THAT(writeStructureSummary(dir(), lines, &st, runLines, {}, {}), IsOk());
  const std::string text = read("structure_summary.csv");
  EXPECT_THAT(text, testing::Not(HasSubstr("eliminated")));
  EXPECT_THAT(text, testing::Not(HasSubstr("segment_short_by")));
  auto rows = levelRows(text);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2]["level"], "entity");
}

TEST(SumStreams, NamedLinesWithAggregates) {
  Aggregate a = levelLine(10, 0), b = levelLine(5, 0);
  lineAggregates lines{{"a", &a}, {"b", &b}};
  base::Result<Aggregate> s = sumStreams(lines, {"b", "missing", "a"});
  ASSERT_THAT(s, IsOk());
  EXPECT_EQ(s->OpeningReserve, 15);
  EXPECT_EQ(s->Len(), 2u);
  base::Result<Aggregate> none = sumStreams(lines, {"missing"});
  ASSERT_FALSE(none.has_value());
  EXPECT_TRUE(base::Is(none.error(), errNoLines()));
  EXPECT_TRUE(BlockStreams(lines, nullptr, {"a"}).empty());
  EXPECT_FALSE(ConsolidationStreams(lines, nullptr, {"a"}, {}));
}

}  // namespace
}  // namespace quorvelin::runner
