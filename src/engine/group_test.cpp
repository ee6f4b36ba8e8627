#include "engine/group.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/io.h"
#include "engine/synthetic_loop_test.h"
#include "testkit/matchers.h"

namespace quorvelin::engine {
namespace {

using testkit::IsOk;

std::vector<ModelPoint> drain(GroupedSource& g) {
  std::vector<ModelPoint> out;
  for (base::Result<ModelPoint> mp = g.Next(); mp; mp = g.Next()) out.push_back(std::move(*mp));
  return out;
}

TEST(Group, EqualRecordsShareAModelPoint) {
  const Engine e = synthetic::termEngine(12);
  std::vector<ModelPoint> mps = {synthetic::record("P1", 2), synthetic::record("P2", 3), synthetic::record("P3", 1),
                                 synthetic::record("P4", 1), synthetic::record("P5", 4)};
  mps[2].Traditional.CoverageYears = 10;  // a nested value apart
  mps[3].Riders.Attached = {{.Name = "ADB", .Amount = 500}};
  mps[4].Records = 3;  // a model point read from a grouped file
  mps[4].Face = 1;
  synthetic::listSource src(mps);
  std::vector<std::pair<std::string, std::string>> seen;
  base::Result<GroupedSource> g = e.Group(src, nullptr, [&seen](const std::string& id, const std::string& into) {
    seen.emplace_back(id, into);
    return base::Error{};
  });
  ASSERT_THAT(g, IsOk());
  const std::vector<ModelPoint> out = drain(*g);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].ID, "P1");
  EXPECT_EQ(out[0].PolicyCount, 5);
  EXPECT_EQ(out[0].Records, 2);
  EXPECT_EQ(out[3].PolicyCount, 4);  // alone, it keeps its own count
  EXPECT_EQ(out[3].Records, 3);
  EXPECT_EQ(seen[1], std::make_pair(std::string("P2"), std::string("P1")));
  EXPECT_EQ(g->Stats().Records, 5);
  EXPECT_EQ(g->Stats().ModelPoints, 4);
  EXPECT_FALSE(g->Stats().GaveUp);
}

TEST(Group, KeptRecordsStayAlone) {
  const Engine e = synthetic::termEngine(12);
  synthetic::listSource src({synthetic::record("P1"), synthetic::record("K2"), synthetic::record("P3")});
  base::Result<GroupedSource> g =
      e.Group(src, [](const ModelPoint& mp) { return mp.ID == "K2"; }, nullptr);
  ASSERT_THAT(g, IsOk());
  const std::vector<ModelPoint> out = drain(*g);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].PolicyCount, 2);
  EXPECT_EQ(out[1].ID, "K2");
}

// Single-premium deferred annuities on a linear basis group by their
// account value per policy: 100 (2 policies) and 400 (1) give 200.
TEST(Group, AveragesLinearAnnuities) {
  auto b = std::make_shared<assumptions::Basis>(*synthetic::flatBasis());
  b->AccountValue.emplace();
  base::Result<Engine> e = NewEngine(b, projection::Config{.HorizonMonths = 12,
                                                          .ValuationDate = std::nullopt,
                                                          .Product = "fda",
                                                          .CashFlowTiming = std::nullopt});
  ASSERT_THAT(e, IsOk());
  auto annuity = [](std::string id, double count, double av) {
    ModelPoint mp = synthetic::record(std::move(id), count);
    mp.Traditional = {};
    mp.PremiumMode = "single";
    mp.AccountValue.Value = av;
    return mp;
  };
  synthetic::listSource src({annuity("A1", 2, 100), annuity("A2", 1, 400)});
  base::Result<GroupedSource> g = e->Group(src, nullptr, nullptr);
  ASSERT_THAT(g, IsOk());
  const std::vector<ModelPoint> out = drain(*g);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].PolicyCount, 3);
  EXPECT_EQ(out[0].AccountValue.Value, 200);
}

// The give-up test comes before each read: more than 20,000 groups with
// fewer than two records a group.
TEST(Group, GivesUpOnALineThatDoesNotCompress) {
  const Engine e = synthetic::termEngine(12);
  struct Case {
    int distinct, repeats;
    bool gaveUp;
  };
  // distinct - 2 records of their own, `repeats` of one more group, then
  // the last group: 40,001 records hold 20,001 groups in the second case.
  for (const Case& c : {Case{20'000, 1, false}, Case{20'001, 20'001, true}, Case{20'001, 20'002, false}}) {
    SCOPED_TRACE(c.repeats);
    std::vector<ModelPoint> mps;
    for (int i = 0; i < c.distinct - 2; ++i) {
      mps.push_back(synthetic::record("D" + std::to_string(i)));
      mps.back().Face = 1000 + i;
    }
    for (int i = 0; i < c.repeats; ++i) mps.push_back(synthetic::record("R" + std::to_string(i)));
    mps.push_back(synthetic::record("LAST"));
    mps.back().Face = 1;  // the last group formed by the last record read
    synthetic::listSource src(std::move(mps));
    base::Result<GroupedSource> g = e.Group(src, nullptr, nullptr);
    ASSERT_THAT(g, IsOk());
    EXPECT_EQ(g->Stats().GaveUp, c.gaveUp);
  }
}

// Every value a record can hold has a form in the group key: a type the
// key writer cannot write would stop grouping with an internal error the
// first time a record held it.
void keyWritable(const base::TypeDesc& t, std::vector<const base::TypeDesc*>& seen, std::string path) {
  if (std::find(seen.begin(), seen.end(), &t) != seen.end()) return;
  seen.push_back(&t);
  switch (t.kind) {
    case base::FieldKind::Record:
      for (const base::FieldInfo& f : t.fields().fields) {
        // The attributes enter the key by the names the assumptions read.
        if (path == "record" && f.key == "attributes") continue;
        keyWritable(*f.type, seen, path + "." + f.key);
      }
      return;
    case base::FieldKind::Vector:
    case base::FieldKind::Array:
    case base::FieldKind::Optional:
    case base::FieldKind::Pointer:
      if (!t.bits) keyWritable(*t.elem, seen, path + "[]");
      return;
    case base::FieldKind::Other: EXPECT_TRUE(t.trivial) << path; return;
    default: return;
  }
}

TEST(Group, EveryRecordValueHasAKeyForm) {
  std::vector<const base::TypeDesc*> seen;
  keyWritable(base::typeDesc<ModelPoint>(), seen, "record");
}

TEST(AttributeSpread, WarnsNearSeriatim) {
  attributeSpread s;
  for (const char* a : {"ten", "eleven", "sixty", "one"}) s.values[a];
  s.reads = {{"ten", {"lapse.scalar"}},
             {"eleven", {"lapse.scalar", "expenses.per_policy"}},
             {"sixty", {"mortality.scalar"}},
             {"one", {"lapse.scalar"}}};
  for (int i = 0; i < 100; ++i) {
    ModelPoint mp;
    mp.Attrs = assumptions::MakeAttrs({{"ten", std::to_string(i % 10)},
                                       {"eleven", std::to_string(i % 11)},
                                       {"sixty", std::to_string(i % 60)},
                                       {"one", "x"}});
    s.add(mp);
  }
  EXPECT_THAT(s.warnings(100),
              testing::ElementsAre(
                  "grouping is close to seriatim because lapse.scalar reads in-force attribute eleven (11 distinct "
                  "values in 100 records)",
                  "grouping is close to seriatim because expenses.per_policy reads in-force attribute eleven (11 "
                  "distinct values in 100 records)",
                  "grouping is close to seriatim because mortality.scalar reads in-force attribute sixty (more than 50 "
                  "distinct values in 100 records)"));
}

TEST(FIAShareKey, Shares) {
  projection::FIATerms fia;
  fia.Strategies = {"A", "B"};
  fia.Values = {100, 300};
  EXPECT_EQ(fiaShareKey(fia), "A=0.25|B=0.75|");
  fia.Values = {0, 0};
  EXPECT_EQ(fiaShareKey(fia), "A=0.5|B=0.5|");
  fia.Values = {5e-5, 1 - 5e-5};
  EXPECT_THAT(fiaShareKey(fia), testing::StartsWith("A=5e-05|"));
}

TEST(RiderTerms, Text) {
  projection::RiderTerms r;
  EXPECT_EQ(r.text(), "");
  r.Attached = {{.Name = "A", .Amount = 500}, {.Name = "B", .Amount = std::nullopt}};
  EXPECT_EQ(r.text(), "A=500|B|");
  r.Life = std::make_shared<const projection::SecondaryLife>(
      projection::SecondaryLife{.Sex = assumptions::Sex::Female, .IssueAge = 45});
  EXPECT_EQ(r.text(), "A=500|B|;F45");
  // Amounts typed 1000000 and 1e6 share one key.
  r.Attached = {{.Name = "A", .Amount = 1e6}};
  EXPECT_EQ(r.text(), "A=1e+06|;F45");
}

}  // namespace
}  // namespace quorvelin::engine
