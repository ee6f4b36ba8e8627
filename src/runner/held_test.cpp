#include "runner/held.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::runner {
namespace {

using testkit::IsOk;

TEST(HeldBudget, ExactlyTheLimitFits) {
  struct Case {
    int64_t before, take;
    bool granted;
  } cases[] = {
      {0, heldLimitBytes, true},
      {0, heldLimitBytes + 1, false},
      {heldLimitBytes - 10, 10, true},
      {heldLimitBytes - 10, 11, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.take);
    heldBudget b;
    ASSERT_TRUE(b.take(c.before));
    EXPECT_EQ(b.take(c.take), c.granted);
    EXPECT_EQ(b.bytes(), c.granted ? c.before + c.take : c.before);
  }
}

class HeldTest : public testkit::TempDirTest {
 protected:
  void SetUp() override {
    testkit::TempDirTest::SetUp();
    base::Result<projection::InforceLayout> l = projection::ParseInforceLayout(
        "name: admin\nfile: {type: delimited, header: true}\nfields:\n  id: {column: id}\n", "admin.yaml");
    ASSERT_THAT(l, IsOk());
    layout = std::make_shared<const projection::InforceLayout>(std::move(*l));
    base::Result<std::unique_ptr<projection::InforceReader>> r =
        projection::InforceReader::New(
            [sent = false](std::span<char> buf) mutable -> base::Result<size_t> {
              if (sent) return size_t{0};
              sent = true;
              buf[0] = 'i';
              buf[1] = 'd';
              buf[2] = '\n';
              return size_t{3};
            },
            *layout);
    ASSERT_THAT(r, IsOk());
    reader = std::move(*r);
  }
  std::shared_ptr<const projection::InforceLayout> layout;
  std::unique_ptr<projection::InforceReader> reader;
};

projection::ModelPoint point(std::string id) {
  projection::ModelPoint mp;
  mp.ID = std::move(id);
  return mp;
}

TEST_F(HeldTest, ACaptureThatReachesTheLimitDropsEverything) {
  auto budget = std::make_shared<heldBudget>();
  ASSERT_TRUE(budget->take(heldLimitBytes - (int64_t{3} << 20)));  // other lines hold most of it
  const int64_t before = budget->bytes();
  preparedLine pl;
  {
    capture c("k", {}, true, budget);
    auto row = c.onRecord([](const std::string&, const std::string&) -> base::Error { return {}; });
    int64_t pairs = 0;
    while (!c.failed()) {
      c.addRaw(point("P"));
      ASSERT_THAT(row("P", "G"), IsOk());  // the groups file still gets its rows
      ++pairs;
    }
    EXPECT_GT(pairs, 1000);
    EXPECT_EQ(budget->bytes(), before);  // every step taken went back
    c.finish(pl, *reader);
  }
  EXPECT_TRUE(pl.heldTooLarge);
  EXPECT_EQ(pl.held, nullptr);
  EXPECT_EQ(budget->bytes(), before);
  EXPECT_EQ(heldNote("term"),
            "note        term: its in-force records are more than the run's memory limit (4096 MB) leaves to hold, so "
            "the file is read again each time the line is projected");
}

TEST_F(HeldTest, ANewKeyReplacesTheHeldRecordsAndAnAbortGivesBack) {
  auto budget = std::make_shared<heldBudget>();
  preparedLine pl;
  {
    capture c("first", {}, true, budget);
    c.addRaw(point("P1"));
    c.addRaw(point("P2"));
    c.finish(pl, *reader);
  }
  ASSERT_NE(pl.held, nullptr);
  const int64_t first = pl.held->bytes;
  EXPECT_GT(first, 0);
  EXPECT_EQ(budget->bytes(), first);
  ASSERT_EQ(pl.held->raw.size(), 2u);

  heldSource replay(pl.held->raw);
  EXPECT_EQ(replay.Next()->ID, "P1");
  EXPECT_EQ(replay.Next()->ID, "P2");
  EXPECT_TRUE(base::Is(replay.Next().error(), base::ErrEOF()));

  {
    capture stopped("second", {}, true, budget);
    stopped.addRaw(point("P1"));
    stopped.flushBudget();
  }  // dropped before finish: nothing held, bytes back
  EXPECT_EQ(budget->bytes(), first);
  EXPECT_EQ(pl.held->key, "first");

  {
    capture c("second", {}, false, budget);  // grouped, observing nothing: no raw records
    c.addRaw(point("P1"));
    c.addGrouped(point("G1"));
    c.finish(pl, *reader);
  }
  EXPECT_EQ(pl.held->key, "second");
  EXPECT_TRUE(pl.held->raw.empty());
  EXPECT_EQ(pl.held->grouped.size(), 1u);
  EXPECT_EQ(budget->bytes(), pl.held->bytes);  // the first records' bytes went back
  shared sh;
  sh.held = budget;
  releaseHeld(pl, sh);
  EXPECT_EQ(budget->bytes(), 0);
}

TEST_F(HeldTest, TheKeyChangesWithTheValuationDate) {
  preparedLine pl;
  pl.line.Name = "t";
  pl.layout = layout;
  pl.basis = std::make_shared<assumptions::Basis>();
  shared sh;
  auto set = std::make_shared<projection::Settings>();
  set->ValuationDate = *base::Date::FromYMD(2024, 12, 31);
  sh.settings = set;
  Options o;
  auto [k1, pins] = readerKey(pl, false, o, sh);
  EXPECT_EQ(readerKey(pl, false, o, sh).first, k1);
  EXPECT_NE(readerKey(pl, true, o, sh).first, k1);
  auto later = std::make_shared<projection::Settings>(*set);
  later->ValuationDate = *base::Date::FromYMD(2025, 12, 31);
  sh.settings = later;
  EXPECT_NE(readerKey(pl, false, o, sh).first, k1);
  EXPECT_THAT(k1, ::testing::HasSubstr("valuation=2024-12-31\n"));
}

}  // namespace
}  // namespace quorvelin::runner
