#include "assumptions/varying/keyedtables.h"

#include <gtest/gtest.h>

#include <memory>

namespace quorvelin::assumptions {
namespace {

// A select table by the given key columns with one block per key.
std::shared_ptr<const SelectUltimateTable> keyedSU(std::string name, keyColumns cols, std::vector<std::string> keys,
                                                   std::vector<TableKey> blockKeys) {
  auto b = std::make_shared<tableBlocks<SelectUltimateTable>>();
  b->file = name;
  b->keys = std::move(keys);
  b->keyed = cols;
  for (const TableKey& k : blockKeys) b->add(k, SelectUltimateTable{});
  auto t = std::make_shared<SelectUltimateTable>();
  t->SetName(std::move(name));
  t->blocks = std::move(b);
  return t;
}

std::shared_ptr<const SelectUltimateTable> bySex(std::string name) {
  return keyedSU(std::move(name), {.sex = true}, {"sex"}, {{Sex::Male, "", ""}, {Sex::Female, "", ""}});
}

std::shared_ptr<const SelectUltimateTable> unkeyed(std::string name) {
  auto t = std::make_shared<SelectUltimateTable>();
  t->SetName(std::move(name));
  return t;
}

// A record a rule's value may share with another rule.
struct keyedShelf {
  std::shared_ptr<const SelectUltimateTable> Table;
  template <class V>
  void visitFields(V&& v) {
    v("table", Table);
  }
};

// The value type of the inputs below: a table, or a shared shelf holding one.
struct keyedPick {
  std::shared_ptr<const SelectUltimateTable> Table;
  std::shared_ptr<const keyedShelf> Shelf;
  template <class V>
  void visitFields(V&& v) {
    v("table", Table);
    v("shelf", Shelf);
  }
};

Varying<keyedPick> pickRules(std::vector<keyedPick> values, bool missLast = false) {
  auto rules = std::make_shared<std::vector<rule<keyedPick>>>();
  for (keyedPick& p : values) rules->emplace_back().value = std::move(p);
  if (missLast) {
    rule<keyedPick>& miss = rules->emplace_back();
    miss.value.Table = bySex("miss.csv");
    auto row = std::make_shared<ruleRow>();
    row->miss = true;
    miss.row = row;
  }
  Varying<keyedPick> v;
  v.rules = std::move(rules);
  return v;
}

struct keyedBasis {
  Varying<keyedPick> Mortality;
  Varying<keyedPick> Lapse;
  std::vector<double> Factors;
  std::map<std::string, keyedPick> Extra;
  template <class V>
  void visitFields(V&& v) {
    v("mortality", Mortality);
    v("lapse", Lapse);
    v("factors", Factors);
    v("extra", Extra);
  }
};

struct keyedLoop {
  std::shared_ptr<keyedLoop> Next;
  std::shared_ptr<const SelectUltimateTable> Table;
  template <class V>
  void visitFields(V&& v) {
    v("next", Next);
    v("table", Table);
  }
};

using hitList = std::vector<std::pair<std::string, bool>>;

template <class T>
hitList hits(const T& value, std::set<std::string, std::less<>> skip = {}) {
  hitList out;
  walkKeyed(value, skip, [&](const KeyedTable& k, bool partial) { out.emplace_back(k.Name, partial); });
  return out;
}

TEST(KeyedTables, HasComposite) {
  const TableKey ms{Sex::Male, "smoker", ""}, mn{Sex::Male, "nonsmoker", ""}, mc{Sex::Male, "", ""};
  KeyedTable sexOnly = *keyedTable(bySex("a.csv").get());
  EXPECT_TRUE(sexOnly.HasComposite("smoker"));
  EXPECT_FALSE(sexOnly.HasComposite("sex"));
  KeyedTable withComposite =
      *keyedTable(keyedSU("b.csv", {.sex = true, .smoker = true}, {"sex", "smoker"}, {ms, mn, mc}).get());
  EXPECT_EQ(withComposite.Composite, std::vector<std::string>{"smoker"});
  EXPECT_TRUE(withComposite.HasComposite("smoker"));
  EXPECT_TRUE(withComposite.HasComposite("uw_class"));
  KeyedTable without = *keyedTable(keyedSU("c.csv", {.sex = true, .smoker = true}, {"sex", "smoker"}, {ms, mn}).get());
  EXPECT_FALSE(without.HasComposite("smoker"));
  EXPECT_FALSE(keyedTable(unkeyed("d.csv").get()).has_value());
  EXPECT_FALSE(keyedTable(nullptr).has_value());
}

TEST(KeyedTables, PartialFlagAcrossAnInputsValues) {
  auto shared = bySex("shared.csv");
  auto shelf = std::make_shared<const keyedShelf>(keyedShelf{bySex("shelf.csv")});
  struct tc {
    const char* name;
    Varying<keyedPick> input;
    hitList want;
  };
  std::vector<tc> cases;
  cases.push_back({"one rule", pickRules({{bySex("one.csv"), nullptr}}), {{"one.csv", false}}});
  cases.push_back({"keyed and unkeyed", pickRules({{bySex("k.csv"), nullptr}, {unkeyed("u.csv"), nullptr}}),
                   {{"k.csv", true}}});
  cases.push_back({"same table twice", pickRules({{shared, nullptr}, {shared, nullptr}}),
                   {{"shared.csv", false}, {"shared.csv", false}}});
  // The second rule reaches the shelf again: a repeat, not a value without tables.
  cases.push_back({"one shared record", pickRules({{nullptr, shelf}, {nullptr, shelf}}), {{"shelf.csv", false}}});
  // A table miss is no value of the input.
  cases.push_back({"miss left out", pickRules({{bySex("only.csv"), nullptr}}, true), {{"only.csv", false}}});
  for (const tc& c : cases) {
    SCOPED_TRACE(c.name);
    keyedBasis b;
    b.Mortality = c.input;
    EXPECT_EQ(hits(b), c.want);
  }
}

TEST(KeyedTables, ValuesAnyLeavesOutReadsWithoutDefault) {
  Varying<keyedPick> v = pickRules({{bySex("a.csv"), nullptr}, {bySex("b.csv"), nullptr}});
  auto rules = std::make_shared<std::vector<rule<keyedPick>>>(*v.rules);
  (*rules)[0].from = "band";  // a column read without default
  v.rules = rules;
  EXPECT_EQ(valuesAny(v).size(), 1u);
  (*rules)[0].hasDefault = true;
  EXPECT_EQ(valuesAny(v).size(), 2u);
}

TEST(KeyedTables, SkipsFieldsAndListsOnce) {
  keyedBasis b;
  b.Mortality = pickRules({{bySex("mort.csv"), nullptr}});
  b.Lapse = pickRules({{bySex("mort.csv"), nullptr}});  // the same name and keys from another input
  b.Factors = {1, 2};
  b.Extra["b"] = keyedPick{keyedSU("mort.csv", {.smoker = true}, {"smoker"}, {{Sex::Male, "smoker", ""}}), nullptr};
  b.Extra["a"] = keyedPick{bySex("extra.csv"), nullptr};
  EXPECT_EQ(hits(b), (hitList{{"mort.csv", false}, {"mort.csv", false}, {"extra.csv", false}, {"mort.csv", false}}));
  EXPECT_EQ(hits(b, {"mortality", "extra"}), (hitList{{"mort.csv", false}}));
  std::vector<KeyedTable> listed = KeyedTablesOf(b);
  ASSERT_EQ(listed.size(), 3u);  // mort.csv by sex once, extra.csv, mort.csv by smoker
  EXPECT_EQ(listed[0].Keys, std::vector<std::string>{"sex"});
  EXPECT_EQ(listed[1].Name, "extra.csv");
  EXPECT_EQ(listed[2].Keys, std::vector<std::string>{"smoker"});
}

TEST(KeyedTables, SelfReferenceEnds) {
  auto loop = std::make_shared<keyedLoop>();
  loop->Table = bySex("loop.csv");
  loop->Next = loop;
  EXPECT_EQ(hits(loop), (hitList{{"loop.csv", false}}));
  loop->Next.reset();  // break the cycle so the test frees it
}

}  // namespace
}  // namespace quorvelin::assumptions
