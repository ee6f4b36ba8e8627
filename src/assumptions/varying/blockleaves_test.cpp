#include "assumptions/varying/blockleaves.h"

#include <gtest/gtest.h>

#include <thread>

#include "assumptions/varying/varying_tables.h"
#include "testkit/temp_dir.h"
#include "yamlx/decode.h"
#include "yamlx/test_helpers.h"

namespace quorvelin::assumptions {
namespace {

using yamlx::testutil::msg;

struct MarketRate {
  double Spread = 0;
  template <class V>
  void visitFields(V&& v) {
    v("spread", Spread);
  }
};

// A plain block: number, whole-number and list leaves, a nested record, an
// optional field and one that declares what a blank means.
struct Floored {
  double Floor = 0;
  int64_t Term = 0;
  std::vector<double> Steps;
  MarketRate Market;
  std::optional<double> Cap;
  double Scale = 1;
  std::string Label;
  template <class V>
  void visitFields(V&& v) {
    v("floor", Floor);
    v("term", Term);
    v("steps", Steps);
    v("market_rate", Market);
    v("cap", Cap);
    v("scale", Scale, {.blank = "1", .blankclass = "multiplicative"});
    v("label", Label);
  }
};

Policy leafPolicy(std::initializer_list<std::pair<const std::string, std::string>> attrs) {
  Policy p;
  p.IssueAge = 40;
  p.PlanCode = "A";
  p.Attrs = MakeAttrs(attrs);
  return p;
}

struct Decoded {
  yamlx::NodePtr root;
  Floored base;
  std::vector<leafRead> leaves;
  std::string err;
};

// The block written at `v:`, decoded with its leaves.
Decoded decodeBlock(std::string_view yaml, bool blanks = false) {
  Decoded out;
  base::Result<yamlx::NodePtr> root = yamlx::ParseText("v: " + std::string(yaml), "t.yaml");
  EXPECT_TRUE(root) << msg(root.error());
  out.root = *root;
  yamlx::Decoder d;
  base::Result<std::vector<leafRead>> got = decodeLeaves(*out.root->Get("v"), d, out.base, blanks);
  if (got) out.leaves = std::move(*got);
  else out.err = got.error().Message();
  return out;
}

std::vector<std::string> keys(const std::vector<leafRead>& leaves) {
  std::vector<std::string> out;
  for (const leafRead& l : leaves) out.push_back(l.key);
  return out;
}

TEST(BlockLeaves, FindsReadsAndLeavesTheTreeAsItWas) {
  Decoded plain = decodeBlock("{floor: 0.02, term: 3, steps: [1, 2], market_rate: {spread: 0.01}}");
  EXPECT_EQ(plain.err, "");
  EXPECT_TRUE(plain.leaves.empty());
  EXPECT_EQ(plain.base.Floor, 0.02);

  Decoded d = decodeBlock(
      "{floor: {from_inforce: x, default: 0.01}, market_rate: {spread: {from_inforce: s}}, "
      "steps: {from_inforce: st}, term: [{plan: A, value: 5}, {value: 7}], label: L}");
  ASSERT_EQ(d.err, "");
  EXPECT_EQ(keys(d.leaves), (std::vector<std::string>{"floor", "market_rate.spread", "steps", "term"}));
  EXPECT_EQ(d.base.Floor, 0.01);  // the placeholders: the default, else 0 or an empty list
  EXPECT_EQ(d.base.Market.Spread, 0);
  EXPECT_TRUE(d.base.Steps.empty());
  EXPECT_EQ(d.base.Label, "L");
  EXPECT_TRUE(d.leaves[3].rules);
  EXPECT_TRUE(d.leaves[3].integer);
  // The caller's tree still holds the reads.
  EXPECT_TRUE(isReadMapping(*d.root->Get("v")->Get("floor")));
  EXPECT_TRUE(isReadMapping(*d.root->Get("v")->Get("market_rate")->Get("spread")));
}

TEST(BlockLeaves, Refusals) {
  struct Case {
    std::string yaml, err;
  } cases[] = {
      {"{floor: {from_inforce: x, from_table: t.csv}}", "floor: give from_table or from_inforce, not both"},
      {"{floor: {from_table: t.csv, default: 1}}", "floor: give from_table or from_inforce, not both"},
      {"{floor: {from_inforce: x, columns: {A: b}}}", "floor: give from_table or from_inforce, not both"},
      {"{floor: {from_inforce: x, apply: {times: 2}}}",
       "floor: apply must be a list of operators ([{times: x}, {plus: y}])"},
      {"{floor: {from_inforce: x, apply: []}}", "floor: apply must be a list of operators ([{times: x}, {plus: y}])"},
      {"{term: {from_inforce: x, default: 2.5}}", "term: default 2.5 is not a whole number"},
      {"{term: {from_inforce: x, default: 1e20}}", "term: default 1e+20 is not a whole number"},
      {"{floor: {from_inforce: x, default: abc}}", "floor: default \"abc\" is not a number"},
      {"{floor: {from_inforce: x, band: 1}}",
       "floor: unknown key \"band\" with from_inforce (the keys are from_inforce and default)"},
      {"{floor: {from_table: t.csv, between: Step}}", "floor: between is step or interpolate, not \"Step\""},
      {"{floor: {from_table: ' '}}", "floor: from_table takes a file name"},
      {"{floor: {from_table: 12}}", "floor: from_table takes a file name"},
      {"{floor: {from_inforce: Band}}",
       "floor: from_inforce: attribute name \"Band\" must be lower snake case (a-z, 0-9 and _, starting with a "
       "letter)"},
      // Not reads: the block's own decode error stands.
      {"{floor: {default: 1}}", "[1:12] floor takes a number, not a block of keys"},
      {"{floor: [1, 2]}", "[1:12] floor takes one value (a number), not a list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    EXPECT_EQ(decodeBlock(c.yaml).err, c.err);
  }
  // Several leaves' problems come together, in written order.
  EXPECT_EQ(decodeBlock("{floor: {from_inforce: x, apply: []}, market_rate: {spread: {from_inforce: X}}}").err,
            "floor: apply must be a list of operators ([{times: x}, {plus: y}])\n"
            "market_rate.spread: from_inforce: attribute name \"X\" must be lower snake case (a-z, 0-9 and _, "
            "starting with a letter)");
  // A table's operators go with the table, not the leaf.
  Decoded t = decodeBlock("{floor: {from_table: t.csv, apply: [{times: 2}]}}");
  ASSERT_EQ(t.err, "");
  EXPECT_TRUE(t.leaves[0].ops.empty());
  ASSERT_TRUE(t.leaves[0].pending);
  EXPECT_EQ(t.leaves[0].pending->ops.size(), 1u);
}

TEST(BlockLeaves, ReadsEachRecordIntoItsOwnCopy) {
  Decoded d = decodeBlock(
      "{floor: {from_inforce: x, default: 3, apply: [{times: 2}]}, steps: {from_inforce: st}, "
      "term: {from_inforce: n}}");
  ASSERT_EQ(d.err, "");
  auto read = [&](const Policy& p) -> std::string {
    base::Result<Floored> f = readLeaves(d.leaves, d.base, p);
    if (!f) return f.error().Message();
    return base::Sprintf("%v %v %d", f->Floor, f->Steps, f->Term);
  };
  EXPECT_EQ(read(leafPolicy({{"x", ""}, {"st", "0.5"}, {"n", "4"}})), "3 [0.5] 4");  // the default, unscaled
  EXPECT_EQ(read(leafPolicy({{"x", "0.25"}, {"st", "0.5"}, {"n", "4"}})), "0.5 [0.5] 4");
  EXPECT_EQ(read(leafPolicy({{"st", ""}})), "steps: in-force attribute st is blank, and from_inforce has no default");
  EXPECT_EQ(read(leafPolicy({{"st", "1"}, {"n", "2.5"}})), "term: in-force attribute n = \"2.5\" is not a whole number");
  EXPECT_EQ(read(leafPolicy({{"st", "1"}, {"n", "1e20"}})),
            "term: in-force attribute n = \"1e20\" is not a whole number");
  EXPECT_EQ(read(leafPolicy({{"st", "Inf"}})), "steps: in-force attribute st = \"Inf\" is not a finite number");
  EXPECT_EQ(leafNote(d.leaves, leafPolicy({{"st", "0.5"}, {"n", "4"}})),
            "floor read from in-force attribute x = blank: default 3, steps read from in-force attribute st = 0.5, "
            "term read from in-force attribute n = 4");

  // Two records read one base at once: each sees its own values, the base is unchanged.
  std::string a, b;
  std::thread ta([&] {
    for (int i = 0; i < 200 && a.empty(); ++i)
      if (std::string got = read(leafPolicy({{"x", "1"}, {"st", "1"}, {"n", "1"}})); got != "2 [1] 1") a = got;
  });
  std::thread tb([&] {
    for (int i = 0; i < 200 && b.empty(); ++i)
      if (std::string got = read(leafPolicy({{"x", "2"}, {"st", "2"}, {"n", "2"}})); got != "4 [2] 2") b = got;
  });
  ta.join();
  tb.join();
  EXPECT_EQ(a, "");
  EXPECT_EQ(b, "");
  EXPECT_EQ(d.base.Floor, 3);
  EXPECT_TRUE(d.base.Steps.empty());
}

// A floored rate: a number, or in its mapping form the file form of Map.
struct flooredRate {
  double Rate = 0;
  struct form {
    double Floor = 0;
    double Rate = 0;
    template <class V>
    void visitFields(V&& v) {
      v("floor", Floor);
      v("rate", Rate);
    }
  } Map;
  template <class V>
  void visitFields(V&& v) {
    v("map", Map);
  }
  std::string_view mappingField() const { return "map"; }
  base::Error decodeYAML(const yamlx::Node& n, yamlx::Decoder& d) {
    if (n.Kind == yamlx::MapNode) return d.decode(n, Map);
    return d.decode(n, Rate);
  }
};

// A record that decodes itself but whose fields are walked as a plain block's.
struct yrtRates {
  double Rate = 0;
  double Scale = 1;
  template <class V>
  void visitFields(V&& v) {
    v("rate", Rate);
    v("scale", Scale);
  }
  void LeafStruct() {}
  base::Error decodeYAML(const yamlx::Node& n, yamlx::Decoder& d) {
    if (const yamlx::Node* r = n.Get("rate")) QV_TRY(d.decode(*r, Rate));
    if (const yamlx::Node* s = n.Get("scale")) QV_TRY(d.decode(*s, Scale));
    return {};
  }
};

struct ownDecoders {
  flooredRate Floored;
  yrtRates Yrt;
  std::optional<double> Cap;
  template <class V>
  void visitFields(V&& v) {
    v("floored", Floored);
    v("yrt", Yrt);
    v("cap", Cap);
  }
};

TEST(BlockLeaves, RecordsWithTheirOwnDecoder) {
  base::Result<yamlx::NodePtr> root = yamlx::ParseText(
      "v: {floored: {floor: {from_inforce: f, default: 0.01}, rate: 0.05}, yrt: {rate: {from_inforce: r}}, "
      "cap: {from_inforce: c}}\n",
      "t.yaml");
  ASSERT_TRUE(root);
  ownDecoders base;
  yamlx::Decoder d;
  base::Result<std::vector<leafRead>> got = decodeLeaves(*(*root)->Get("v"), d, base, true);
  ASSERT_TRUE(got) << msg(got.error());
  EXPECT_EQ(keys(*got), (std::vector<std::string>{"floored.floor", "yrt.rate", "cap"}));
  EXPECT_EQ(base.Floored.Map.Rate, 0.05);
  EXPECT_EQ(base.Cap, std::nullopt);  // an item block's optional field read without default stays empty
  base::Result<ownDecoders> r = readLeaves(*got, base, leafPolicy({{"f", "0.02"}, {"r", "0.3"}, {"c", "0.1"}}));
  ASSERT_TRUE(r) << msg(r.error());
  EXPECT_EQ(r->Floored.Map.Floor, 0.02);
  EXPECT_EQ(r->Yrt.Rate, 0.3);
  EXPECT_EQ(r->Cap, std::optional<double>(0.1));

  // In its short form a floored rate has nothing to walk.
  root = yamlx::ParseText("v: {floored: 0.04}\n", "t.yaml");
  ASSERT_TRUE(root);
  got = decodeLeaves(*(*root)->Get("v"), d, base, true);
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->empty());
  EXPECT_EQ(base.Floored.Rate, 0.04);
}

class LeafTables : public testkit::TempDirTest {};

struct RateBlock {
  Varying<Floored> Rate;
  template <class V>
  void visitFields(V&& v) {
    v("rate", Rate);
  }
};

TEST_F(LeafTables, AMissKeepsWhatABlankMeans) {
  write("model/caps.csv", "plan,value\nA,0.05\n");
  write("model/scales.csv", "plan,value\nA,2\n");
  write("model/floors.csv", "plan,value\nA,0.03\n");
  const std::string yaml =
      "rate:\n  floor: {from_table: floors.csv}\n  cap: {from_table: caps.csv}\n  scale: {from_table: scales.csv}\n"
      "  market_rate: {spread: {from_inforce: spread, default: 0.01}}\n";
  const std::string base = write("model/base.yaml", yaml);
  RateBlock b;
  ASSERT_EQ(msg(yamlx::Decode(yaml, b)), "");
  EXPECT_EQ(b.Rate.pendingTables().size(), 3u);
  std::vector<base::Error> errs = resolveTables(b, base);
  ASSERT_TRUE(errs.empty()) << msg(errs.front());
  EXPECT_TRUE(b.Rate.pendingTables().empty());
  EXPECT_EQ(b.Rate.readTables().size(), 3u);  // the leaves' tables are tallied with the others

  Policy hit = leafPolicy({{"spread", "0.02"}});
  base::Result<Resolved<Floored>> got = b.Rate.For(hit);
  ASSERT_TRUE(got) << msg(got.error());
  EXPECT_EQ((*got)->Floor, 0.03);
  EXPECT_EQ((*got)->Cap, std::optional<double>(0.05));
  EXPECT_EQ((*got)->Scale, 2);
  EXPECT_EQ((*got)->Market.Spread, 0.02);

  // No row: the floor keeps its placeholder 0, the optional cap stays empty
  // (no cap, rather than a cap of 0), the scale takes its declared blank 1.
  Policy miss = leafPolicy({});
  miss.PlanCode = "B";
  got = b.Rate.For(miss);
  ASSERT_TRUE(got) << msg(got.error());
  EXPECT_EQ((*got)->Floor, 0);
  EXPECT_EQ((*got)->Cap, std::nullopt);
  EXPECT_EQ((*got)->Scale, 1);
  EXPECT_EQ((*got)->Market.Spread, 0.01);

  std::vector<std::string> uses;
  for (const AttributeUse& u : b.Rate.attributeUses()) uses.push_back(u.Key + " " + u.Attribute);
  // The tables are keyed by plan, a built-in field: only the column read is an attribute use.
  EXPECT_EQ(uses, (std::vector<std::string>{"rate.market_rate.spread spread"}));
  EXPECT_EQ(leafNote(*b.Rate.rules->front().leaves, miss),
            "floor from table floors.csv, cap from table caps.csv, scale from table scales.csv, market_rate.spread "
            "read from in-force attribute spread = blank: default 0.01");
}

TEST_F(LeafTables, ValidateNamesTheLeafThatFailed) {
  const std::string yaml = "rate: {floor: {from_inforce: x}}\n";
  RateBlock b;
  ASSERT_EQ(msg(yamlx::Decode(yaml, b)), "");
  std::vector<base::Error> errs =
      b.Rate.Validate([](const Floored& f) { return f.Floor < 0 ? base::New("floor must not be negative") : base::Error{}; });
  EXPECT_TRUE(errs.empty());  // the placeholder is not checked
  base::Result<Resolved<Floored>> got = b.Rate.For(leafPolicy({{"x", "-1"}}));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message(), "rate: floor read from in-force attribute x = -1: floor must not be negative");
}

}  // namespace
}  // namespace quorvelin::assumptions
