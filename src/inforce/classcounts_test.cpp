#include "inforce/classcounts.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "testkit/byte_source.h"
#include "testkit/matchers.h"

namespace quorvelin::projection {
namespace {

using assumptions::Sex;
using assumptions::TableKey;

InforceLayout classLayout(const std::string& extraFields = "") {
  const std::string text =
      "name: classes\nfile: {type: delimited, header: true}\nfields:\n"
      "  id: {column: id}\n  sex: {column: sex}\n  smoker: {column: smoker}\n  uw_class: {column: class}\n"
      "  plan_code: {column: plan}\n  face: {column: face}\n" +
      extraFields;
  base::Result<InforceLayout> l = ParseInforceLayout(text, "classes.yaml");
  if (!l) throw base::InternalError(l.error().Message());
  return *l;
}

TableKey keyOf(Sex s, std::string_view smoker, std::string_view cls) {
  TableKey k;
  k.Sex = s;
  if (!smoker.empty()) k.Smoker = *assumptions::ParseSmokerStatus(smoker);
  if (!cls.empty()) k.UWClass = *assumptions::ParseUWClass(cls);
  return k;
}

TEST(ClassKey, ParsesEachTextAndRefusesWhatDoesNot) {
  EXPECT_EQ(ClassKey(" male ", "", ""), keyOf(Sex::Male, "", ""));
  EXPECT_EQ(ClassKey("F", "NS", "Residual Standard"), keyOf(Sex::Female, "nonsmoker", "standard"));
  EXPECT_EQ(ClassKey("", "", ""), std::nullopt);  // no blank is read as male here
  EXPECT_EQ(ClassKey("X", "", ""), std::nullopt);
  EXPECT_EQ(ClassKey("M", "sometimes", ""), std::nullopt);
  EXPECT_EQ(ClassKey("M", "", "platinum"), std::nullopt);
}

TEST(ClassCounts, CountsRowsByKeyAndPassesOverTheUnplaced) {
  const std::string data =
      "id,sex,smoker,class,plan,face\n"
      "P1,M,,,A,100\n"      // no smoker, no class: counted under that key
      "P2,M,,,A,100\n"
      "P3,,,,A,100\n"       // blank sex: not counted
      "P4,F,NS,gold,A,100\n"  // a class that does not parse: not counted
      "P5,F,NS,preferred,A,100\n"
      "P6,F,NS,preferred,B,100\n";
  base::Result<ClassTally> t = ClassCounts(testkit::SourceOf(data), classLayout(), "L1", {});
  ASSERT_TRUE(t) << t.error().Message();
  EXPECT_TRUE(t->Counted);
  const std::map<TableKey, int64_t> want = {{keyOf(Sex::Male, "", ""), 2},
                                            {keyOf(Sex::Female, "nonsmoker", "preferred"), 2}};
  EXPECT_EQ(t->Counts, want);

  // The keep rules leave plan B out; a bad face does not matter (not read).
  base::Result<std::vector<KeepRule>> rules = ParseKeepRecords("- {field: plan_code, in: [A], left_out: [B]}");
  ASSERT_TRUE(rules);
  t = ClassCounts(testkit::SourceOf(data), classLayout(), "L1", *rules);
  ASSERT_TRUE(t) << t.error().Message();
  EXPECT_EQ(t->Counts[keyOf(Sex::Female, "nonsmoker", "preferred")], 1);
  EXPECT_EQ(t->Counts[keyOf(Sex::Male, "", "")], 2);
}

TEST(ClassCounts, EdgesOfTheFileAndTheLayout) {
  base::Result<ClassTally> empty = ClassCounts(testkit::SourceOf("id,sex,smoker,class,plan,face\n"), classLayout(),
                                               "L1", {});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->Counted);
  EXPECT_TRUE(empty->Counts.empty());

  // A layout that derives the class gives no counts and no error.
  const std::string derived =
      "name: derived\nfile: {type: delimited, header: true}\nfields:\n"
      "  id: {column: id}\n  sex: {column: sex}\n  uw_class: [{when: 'true', value: standard}]\n";
  base::Result<InforceLayout> l = ParseInforceLayout(derived, "derived.yaml");
  ASSERT_TRUE(l) << l.error().Message();
  base::Result<ClassTally> none = ClassCounts(testkit::SourceOf("id,sex\nP1,M\n"), *l, "L1", {});
  ASSERT_TRUE(none) << none.error().Message();
  EXPECT_FALSE(none->Counted);
  EXPECT_TRUE(none->Counts.empty());

  // A file without a mapped column fails to open: the error is the result.
  EXPECT_FALSE(ClassCounts(testkit::SourceOf("id,face\nP1,1\n"), classLayout(), "L1", {}));
}

}  // namespace
}  // namespace quorvelin::projection
