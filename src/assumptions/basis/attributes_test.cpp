#include "assumptions/basis/attributes.h"

#include <gtest/gtest.h>

#include "yamlx/decode.h"
#include "yamlx/test_helpers.h"

namespace quorvelin::assumptions {
namespace {

using yamlx::testutil::msg;

struct attrNested {
  Varying<double> Rate;
  template <class V>
  void visitFields(V&& v) {
    v("rate", Rate);
  }
};

struct attrBlock {
  Varying<double> Scalar;
  Varying<double> Factor;
  Varying<double> Zone;
  std::vector<double> Nums;
  std::shared_ptr<const attrNested> First;
  std::shared_ptr<const attrNested> Again;  // the same record as First
  std::map<std::string, attrNested> ByName;
  template <class V>
  void visitFields(V&& v) {
    v("scalar", Scalar);
    v("factor", Factor);
    v("zone", Zone);
    v("nums", Nums);
    v("first", First);
    v("again", Again);
    v("by_name", ByName);
  }
};

template <class R>
R decoded(const std::string& yaml) {
  R r;
  base::Error e = yamlx::Decode(yaml, r);
  EXPECT_EQ(msg(e), "") << yaml;
  return r;
}

attrBlock sampleBlock() {
  attrBlock b = decoded<attrBlock>(
      "scalar: [{region: [west], smoker: S, value: 1}, {value: 2}]\n"
      "factor: [{uw_class: preferred, value: 1}, {from_inforce: band}]\n"
      "zone: [{score: {at_least: 3}, value: 1}, {from_inforce: zone}]\n"
      "nums: [1, 2]\n");
  b.First = std::make_shared<const attrNested>(decoded<attrNested>("rate: [{region: [east], value: 3}, {value: 4}]"));
  b.Again = b.First;
  // Inserted out of key order: the walk takes them by key.
  b.ByName.emplace("b", decoded<attrNested>("rate: [{channel: [bank], value: 1}, {value: 0}]"));
  b.ByName.emplace("a", decoded<attrNested>("rate: [{tier: [x], value: 1}, {value: 0}]"));
  return b;
}

Policy record(std::initializer_list<std::pair<const std::string, std::string>> attrs) {
  Policy p;
  p.IssueAge = 40;
  p.Attrs = MakeAttrs(attrs);
  return p;
}

TEST(AttributeUsesOf, WalksFieldsSharedValuesOnceAndMapsByKey) {
  const attrBlock b = sampleBlock();
  const Attributes a = AttributeUsesOf(b);
  std::vector<std::string> uses;
  for (const AttributeUse& u : a.Uses) uses.push_back(u.Attribute);
  // First and Again are one record: walked once. The map: "a" before "b".
  EXPECT_EQ(uses, (std::vector<std::string>{"region", "band", "score", "zone", "region", "tier", "channel"}));
  EXPECT_EQ(a.Names(), (std::vector<std::string>{"band", "channel", "region", "score", "tier", "zone"}));
  EXPECT_EQ(a.checks.size(), 6u);
  // The smoker test is met first; the list keeps the fields' order.
  EXPECT_EQ(a.BuiltinNames(), (std::vector<std::string>{"uw_class", "smoker"}));
  EXPECT_EQ(a.BuiltinKeys("smoker"), std::vector<std::string>{"scalar"});
  EXPECT_TRUE(a.BuiltinKeys("sex").empty());
  std::vector<std::string> read, ranged;
  for (const AttributeUse& u : a.FromInforce()) read.push_back(u.Attribute);
  for (const AttributeUse& u : a.Ranges()) ranged.push_back(u.Attribute);
  EXPECT_EQ(read, (std::vector<std::string>{"band", "zone"}));
  EXPECT_EQ(ranged, std::vector<std::string>{"score"});
}

TEST(AttributesCheckNamed, FailuresJoinAndNameTheirValuesAttributes) {
  const attrBlock b = sampleBlock();
  const Attributes a = AttributeUsesOf(b);
  // band and zone blank, score below the range: factor and zone both fail.
  auto [names, err] = a.CheckNamed(record({{"region", "west"}, {"band", ""}, {"zone", ""}, {"score", "1"}}));
  EXPECT_EQ(names, (std::vector<std::string>{"band", "score", "zone"}));
  EXPECT_EQ(msg(err),
            "factor: in-force attribute band is blank, and from_inforce has no default; zone: in-force attribute zone "
            "is blank, and from_inforce has no default");
  EXPECT_EQ(msg(a.Check(record({{"band", ""}, {"score", "4"}}))),
            "factor: in-force attribute band is blank, and from_inforce has no default");

  // A record every value resolves for adds nothing.
  auto [none, ok] = a.CheckNamed(record({{"band", "1"}, {"zone", "2"}, {"score", "1"}}));
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(msg(ok), "");
}

TEST(AttributeUsesOf, ValueReadingNothingAndJoin) {
  const attrNested plain = decoded<attrNested>("rate: 0.5");
  const Attributes empty = AttributeUsesOf(plain);
  EXPECT_TRUE(empty.Uses.empty());
  EXPECT_TRUE(empty.checks.empty());
  auto [names, err] = empty.CheckNamed(record({}));
  EXPECT_TRUE(names.empty());
  EXPECT_FALSE(err);

  const attrBlock b = sampleBlock();
  const Attributes a = AttributeUsesOf(b);
  const Attributes j = a.Join(empty);
  EXPECT_EQ(j.Uses, a.Uses);
  EXPECT_EQ(j.Builtins, a.Builtins);
  EXPECT_EQ(j.checks.size(), a.checks.size());
  EXPECT_NE(j.Uses.data(), a.Uses.data());  // a copy
  const Attributes twice = a.Join(a);
  EXPECT_EQ(twice.Uses.size(), 2 * a.Uses.size());
  EXPECT_EQ(twice.Names(), a.Names());
}

// A standard table keyed by sex and by the attribute region.
struct fakeStdTable final : stdTabled {
  std::vector<AttributeUse> builtins() const override { return {{"premium.rates", "sex", false, false, "p.csv", "sex"}}; }
  std::vector<AttributeUse> uses() const override {
    return {{"premium.rates", "region", false, false, "p.csv", "region"}};
  }
  bool matchesAny(const Policy&) const override { return true; }
  const rateTable* loadedTable() const override { return nullptr; }
};

// Holds standard tables, and a value inside that the walk must not enter.
struct fakeStdHolder {
  fakeStdTable table;
  Varying<double> Inner;
  std::vector<const stdTabled*> standardTables() const { return {&table}; }
  template <class V>
  void visitFields(V&& v) {
    v("inner", Inner);
  }
};

struct stdBlock {
  fakeStdHolder Rates;
  std::vector<fakeStdHolder> More;
  template <class V>
  void visitFields(V&& v) {
    v("rates", Rates);
    v("more", More);
  }
};

TEST(AttributeUsesOf, StandardTablesGiveUsesAndTablesButNoChecks) {
  stdBlock b;
  b.Rates.Inner = decoded<attrNested>("rate: [{zone: [n], value: 1}, {value: 2}]").Rate;
  b.More.resize(1);
  const Attributes a = AttributeUsesOf(b);
  ASSERT_EQ(a.Uses.size(), 2u);  // one per holder; Inner is never entered
  EXPECT_EQ(a.Names(), std::vector<std::string>{"region"});
  EXPECT_EQ(a.Uses[0].Table, "p.csv");
  EXPECT_EQ(a.BuiltinNames(), std::vector<std::string>{"sex"});
  EXPECT_EQ(a.BuiltinKeys("sex"), std::vector<std::string>{"premium.rates"});
  EXPECT_EQ(a.tables.size(), 2u);
  EXPECT_TRUE(a.checks.empty());
}

}  // namespace
}  // namespace quorvelin::assumptions
