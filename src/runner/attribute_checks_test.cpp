#include "runner/attribute_checks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::runner {
namespace {

using testkit::HasMessage;
using testkit::IsOk;

TEST(EditDistance, Bytes) {
  struct Case {
    const char* a;
    const char* b;
    int want;
  } cases[] = {
      {"region", "regoin", 2}, {"", "abc", 3}, {"abc", "", 3}, {"abc", "ABC", 3}, {"kitten", "sitting", 3},
      {"same", "same", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + "/" + c.b);
    EXPECT_EQ(editDistance(c.a, c.b), c.want);
  }
}

TEST(AttributeHint, NearestNameWithinTheLimit) {
  struct Case {
    const char* name;
    std::vector<std::string> declared;
    const char* want;
  } cases[] = {
      {"regoin", {"channel", "region"}, " (its attributes are channel, region; did you mean region?)"},
      {"zzzzzz", {"region"}, " (its attributes are region)"},
      // Declared before reserved: "sez" is one edit from both "sea" and "sex".
      {"sez", {"sea"}, " (its attributes are sea; did you mean sea?)"},
      {"smokr", {}, " (it declares no attributes: add it under attributes:, with its column; did you mean smoker?)"},
      {"qqqqqq", {}, " (it declares no attributes: add it under attributes:, with its column)"},
      // A 12-byte name reaches 4 edits and no further.
      {"abcdefghijkl", {"abcdefghwxyz"}, " (its attributes are abcdefghwxyz; did you mean abcdefghwxyz?)"},
      {"abcdefghijkl", {"abcdefgvwxyz"}, " (its attributes are abcdefgvwxyz)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(attributeHint(c.name, c.declared), c.want);
  }
}

class AttributeChecksTest : public testkit::TempDirTest {
 protected:
  projection::InforceLayout layout(const std::string& attrs) {
    base::Result<projection::InforceLayout> l = projection::ParseInforceLayout(
        "name: admin\nfile: {type: delimited, header: true}\nfields:\n"
        "  id: {column: id}\n  sex: {column: sex}\n  issue_age: {column: age}\n  issue_date: {column: issued}\n"
        "  face: {column: face}\n  policy_count: {column: count}\n" +
            attrs,
        "admin.yaml");
    if (!l) throw base::InternalError(l.error().Message());
    return *l;
  }
  assumptions::Basis basis(const std::string& yaml) {
    base::Result<assumptions::Basis> b = assumptions::LoadBasisWith(write("liability.yaml", yaml), {});
    if (!b) throw base::InternalError(b.error().Message());
    return *b;
  }
};

TEST_F(AttributeChecksTest, UndeclaredAndRangeUses) {
  const assumptions::Basis b = basis(
      "lapse:\n"
      "  scalar: [{regoin: [west], value: 1}, {regoin: [east], value: 1.1}, {value: 1}]\n"
      "  additive: [{score: {at_least: 3}, value: 0.01}, {value: 0}]\n"
      "mortality:\n"
      "  scalar: [{regoin: [west], value: 1}, {value: 1}]\n"
      "  additive: [{value: 0}]\n"
      "expenses:\n"
      "  per_policy_annual: [{plan: [T10], value: 50}, {value: 60}]\n");
  const std::string file = b.SourceFile;
  const projection::InforceLayout l = layout("attributes:\n  region: {column: region}\n  score: {column: score}\n");
  EXPECT_THAT(
      checkAttributes(b, nullptr, l),
      HasMessage(file +
                 ": mortality.scalar matches on in-force attribute regoin, which layout \"admin\" (admin.yaml) does "
                 "not declare (its attributes are region, score; did you mean region?)\n" +
                 file +
                 ": lapse.scalar matches on in-force attribute regoin, which layout \"admin\" (admin.yaml) does not "
                 "declare (its attributes are region, score; did you mean region?)\n" +
                 file +
                 ": lapse.additive matches in-force attribute score on a range (between, at_least, at_most), but "
                 "layout \"admin\" (admin.yaml) does not declare it kind: number"));
  EXPECT_EQ(unmappedWarnings("term", b, nullptr, l),
            std::vector<std::string>{"line term: the assumptions vary by plan (expenses.per_policy_annual), but layout "
                                     "admin.yaml does not map plan_code: every record takes the rules that do not "
                                     "name it"});

  const projection::InforceLayout numbered =
      layout("attributes:\n  regoin: {column: region}\n  score: {column: score, kind: number}\n");
  EXPECT_THAT(checkAttributes(b, nullptr, numbered), IsOk());
}

TEST_F(AttributeChecksTest, AnUndeclaredTableColumnIsReportedOnce) {
  write("t.csv", "channel,value\nbank,1\nagency,1\n");
  const assumptions::Basis b = basis(
      "lapse:\n  scalar: {from_table: t.csv}\n  additive: 0\n"
      "mortality:\n  scalar: {from_table: t.csv}\n"
      "expenses:\n  inflation: {from_table: t.csv}\n");
  const base::Error err = checkAttributes(b, nullptr, layout(""));
  ASSERT_FALSE(err.ok());
  EXPECT_EQ(base::Split(err.Message(), "\n").size(), 1u) << err.Message();
  EXPECT_THAT(err, HasMessage(::testing::HasSubstr(
                       ": column channel is not a field of this product's in-force file. Map it under columns, or "
                       "declare the column in the file format")));
}

}  // namespace
}  // namespace quorvelin::runner
