#include "assumptions/varying/block.h"

#include <gtest/gtest.h>

#include "yamlx/decode.h"
#include "yamlx/test_helpers.h"

namespace quorvelin::assumptions {
namespace {

using yamlx::testutil::msg;

// A small file type standing for the liability file: its declarations make
// the blank table.
struct MiniRider {
  std::optional<Varying<double>> Cap;
  template <class V>
  void visitFields(V&& v) {
    v("cap", Cap, {.blank = "2", .blankclass = "rate"});
  }
};
struct MiniLapse {
  std::optional<Varying<double>> Scale;
  std::optional<Varying<double>> Spread;
  std::optional<Varying<std::vector<double>>> Split;
  std::optional<Varying<std::vector<double>>> Factors;
  std::optional<Varying<double>> Cap;
  std::optional<std::string> Mode;
  template <class V>
  void visitFields(V&& v) {
    v("scale", Scale, {.blank = "1", .blankclass = "multiplicative"});
    v("spread", Spread, {.blank = "0", .blankclass = "additive"});
    v("split", Split, {.blank = "0.25", .blankclass = "split"});
    v("factors", Factors, {.blank = "1", .blankclass = "multiplicative"});
    v("cap", Cap, {.blank = "no cap", .blankclass = "feature"});
    v("mode", Mode);
  }
};
struct MiniFile {
  MiniLapse Lapse;
  std::vector<MiniRider> Riders;
  template <class V>
  void visitFields(V&& v) {
    v("lapse", Lapse);
    v("riders", Riders);
  }
};

MiniLapse decodeLapse(std::string_view yaml) {
  MiniFile f;
  EXPECT_EQ(msg(yamlx::Decode(yaml, f)), "") << yaml;
  return f.Lapse;
}

Policy blockPolicy(std::string x) {
  Policy p;
  p.PlanCode = "A";
  p.Attrs = MakeAttrs({{"x", std::move(x)}});
  return p;
}

TEST(DeclaredBlanks, KeysDropRemarksAndListPositions) {
  const blankTable& t = declaredBlanksOf<MiniFile>();
  struct Case {
    std::string key;
    bool found;
    std::string value;
  } cases[] = {
      {"riders[2].cap (per 1000)", true, "2"},
      {"lapse.scale", true, "1"},
      {"lapse.scale (per (x)", true, "1"},    // through the first ")" after " ("
      {"lapse.scale (x) (y", false, ""},
      {"riders[3].cap (open", false, ""},      // an open remark stays
      {"lapse.absent", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    auto [d, ok] = t.NumericBlank(c.key);
    EXPECT_EQ(ok, c.found);
    EXPECT_EQ(d.Value, c.value);
  }
  EXPECT_EQ(blankKey("riders[3].cap (open"), "riders[].cap (open");
  EXPECT_EQ(t.declaredNumericDefault<double>("lapse.spread", 0.05), 0);
  EXPECT_EQ(t.declaredNumericDefault<double>("lapse.cap", 9), 9);  // words are not a number
  EXPECT_EQ(t.declaredNumericDefault<std::vector<double>>("lapse.split", {7}), std::vector<double>{7});
  EXPECT_EQ(t.declaredNumericDefault<std::vector<double>>("lapse.factors", {7}), std::vector<double>{1});
  EXPECT_EQ(t.declaredNumericDefault<double>("lapse.absent", 4), 4);
}

TEST(BlockBuilders, DeclaredBlanksFillBlankRules) {
  block b{.key = "lapse", .errs = {}, .declared = &declaredBlanksOf<MiniFile>()};
  // Multiplicative 1: a column read without default reads 1 for a blank cell.
  MiniLapse l = decodeLapse("lapse: {scale: {from_inforce: x}, spread: [{plan: A, value: }], factors: [{plan: A, value: []}]}");
  Varying<double> scale = given(b, l.Scale, "scale");
  EXPECT_EQ(scale.name, "lapse.scale");
  EXPECT_EQ(**scale.For(blockPolicy("")), 1);
  EXPECT_EQ(**scale.For(blockPolicy("0.5")), 0.5);
  EXPECT_EQ(**given(b, l.Factors, "factors").For(blockPolicy("")), std::vector<double>{1});

  // Additive 0: given leaves the blank rule blank; optional gives it the
  // declared 0, not the block's 0.05.
  Varying<double> spreadGiven = given(b, l.Spread, "spread");
  EXPECT_TRUE(spreadGiven.rules->front().blankValue);
  Varying<double> spread = optional(b, l.Spread, "spread", 0.05);
  EXPECT_FALSE(spread.rules->front().blankValue);
  EXPECT_EQ(**spread.For(blockPolicy("")), 0);

  // Absent keys.
  EXPECT_FALSE(given(b, l.Cap, "cap").IsSet());
  Varying<double> flat = optional(b, l.Cap, "cap", 0.3);
  ASSERT_TRUE(flat.IsFlat());
  EXPECT_EQ(**flat.For(blockPolicy("")), 0.3);
  EXPECT_EQ(flat.name, "");
  EXPECT_EQ(orNone(b, l.Cap, "cap", 0.3).name, "lapse.cap");

  // A table read: a missing row gets the default.
  MiniLapse tabled = decodeLapse("lapse: {spread: 0.1}");
  tabled.Spread->table = std::make_shared<const rateTable>();
  Varying<double> withTable = optional(b, tabled.Spread, "spread", 0.05);
  ASSERT_TRUE(withTable.blank);
  EXPECT_EQ(*withTable.blank, 0);
  EXPECT_TRUE(b.errs.empty());
}

TEST(BlockBuilders, ChoicesAndMessages) {
  block b{.key = "lapse", .errs = {}, .declared = nullptr};
  EXPECT_EQ(choice(b, std::string("Annual "), "mode", "monthly", {"annual", "monthly"}), "annual");
  EXPECT_EQ(choice(b, std::nullopt, "mode", "monthly", {"annual", "monthly"}), "monthly");
  EXPECT_EQ(choice(b, std::string("weekly"), "mode", "monthly", {"annual", "monthly"}), "monthly");
  b.addf("%s must be positive", "cap");
  b.errorf("cap and floor cross");
  EXPECT_EQ(msg(b.Err()),
            "lapse.mode \"weekly\" must be annual or monthly\nlapse.cap must be positive\nlapse: cap and floor cross");

  block top;
  top.addf("%s must be positive", "cap");
  top.errorf("cap and floor cross");
  EXPECT_EQ(msg(top.Err()), "cap must be positive\n: cap and floor cross");
}

TEST(BlockBuilders, LoadersReadEachFileOnce) {
  int calls = 0;
  tableLoader<std::string> load = [&](std::string_view key) -> loadedTable<std::string> {
    ++calls;
    if (key.ends_with("bad.csv")) return {nullptr, base::New("bad.csv: no such file")};
    return {std::make_shared<const std::string>(key), base::Error{}};
  };
  tableLoader<std::string> once = cached<std::string>("model/lapse.yaml", load);
  EXPECT_EQ(*once("tables/a.csv").table, "model/tables/a.csv");
  EXPECT_EQ(*once(" tables/a.csv ").table, "model/tables/a.csv");
  EXPECT_EQ(msg(once("bad.csv").err), "bad.csv: no such file");
  loadedTable<std::string> again = once("bad.csv");  // reported once: no table, no error
  EXPECT_EQ(again.table, nullptr);
  EXPECT_EQ(msg(again.err), "");
  EXPECT_EQ(calls, 2);

  auto none = std::make_shared<const std::string>("no deaths");
  EXPECT_EQ(*blankAs<std::string>(none, load)("  ").table, "no deaths");
  EXPECT_EQ(blankNone<std::string>(load)("").table, nullptr);
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace quorvelin::assumptions
