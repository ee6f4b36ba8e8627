#include "assumptions/varying/table_ref.h"

#include <gtest/gtest.h>

#include "base/fields.h"
#include "testkit/matchers.h"
#include "yamlx/decode.h"

namespace quorvelin::assumptions {
namespace {

using testkit::HasMessage;
using testkit::IsOk;

// The value of key `v` in the one-line YAML text.
yamlx::NodePtr valueOf(std::string_view yaml) {
  base::Result<yamlx::NodePtr> root = yamlx::ParseText(yaml, "t.yaml");
  EXPECT_THAT(root, IsOk());
  return root ? (*root)->Values.at(0) : yamlx::Node::Null();
}

TEST(PastRulesTest, ReadTheWordInAnyCaseOrWordTheChoice) {
  struct Case {
    const char* yaml;
    bool column;  // past_last_column, else past_last_row
    const char* want;
    const char* err;
  };
  const Case cases[] = {
      {"v: HOLD", false, "hold", ""},
      {"v: ' hold '", false, "hold", ""},
      {"v: hold", true, "hold", ""},
      {"v: ' Continue_By_Attained_Age'", true, "continue_by_attained_age", ""},
      {"v: continue_by_attained_age", false, "", R"(past_last_row "continue_by_attained_age" must be hold)"},
      {"v: wrap", true, "", R"(past_last_column "wrap" must be hold or continue_by_attained_age)"},
      {"v: 0x1F", false, "", R"(past_last_row "31" must be hold)"},
      {"v: 1.50", true, "", R"(past_last_column "1.5" must be hold or continue_by_attained_age)"},
      {"v: [hold]", false, "", R"(past_last_row "[hold]" must be hold)"},
      {"v: {a: 1}", false, "", R"(past_last_row "map[a:1]" must be hold)"},
      {"v:", false, "", R"(past_last_row "<nil>" must be hold)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    yamlx::NodePtr v = valueOf(c.yaml);
    base::Result<std::string> got = c.column ? pastColumnRule(v.get()) : pastRowRule(v.get());
    if (*c.err != '\0') {
      EXPECT_THAT(got, HasMessage(c.err));
    } else {
      ASSERT_THAT(got, IsOk());
      EXPECT_EQ(*got, c.want);
    }
  }
}

TEST(PastRulesTest, AnAbsentValueIsNoRule) {
  EXPECT_EQ(pastRowRule(nullptr).value(), "");
  EXPECT_EQ(pastColumnRule(nullptr).value(), "");
}

// The reference as the test writes it: NUL bytes shown as "|".
std::string shown(std::string_view ref) {
  std::string s(ref);
  for (char& c : s)
    if (c == '\0') c = '|';
  return s;
}

TEST(TableRefTest, DecodesTheScalarOrTheMappingForm) {
  struct Case {
    const char* yaml;
    const char* want;  // NUL shown as |
    const char* err;
  };
  const Case cases[] = {
      {"v: mort.csv", "mort.csv", ""},
      {"v: {file: mort.csv}", "mort.csv", ""},
      {"v: {file: ' mort.csv ', between: interpolate}", "mort.csv|interpolate", ""},
      {"v: {file: c.csv, past_last_row: HOLD}", "c.csv|||hold", ""},
      {"v: {file: c.csv, past_last_column: Continue_By_Attained_Age}", "c.csv||continue_by_attained_age", ""},
      {"v: {file: c.csv, between: ' step '}", "c.csv|step", ""},
      {"v: {file: c.csv, between: ''}", "c.csv", ""},
      {"v: {file: c.csv, between: Step}", "", R"(between: between is step or interpolate, not "Step")"},
      {"v: {file: c.csv, units: rate}", "",
       R"(unknown key "units" (a table takes file, between, past_last_row and past_last_column))"},
      {"v: {between: step}", "", "give the table's CSV file, or {file, between, past_last_column}"},
      {"v: [a.csv]", "", "give the table's CSV file, or {file, between, past_last_column}"},
      {"v: {file: 12}", "", "file: give the table's CSV file"},
      {"v: {file: ' '}", "", "file: give the table's CSV file"},
      {"v: {file: '12'}", "12", ""},
      {"v: 0.002", "0.002", ""},
      {"v: {file: c.csv, past_last_row: 1}", "", R"(past_last_row "1" must be hold)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    yamlx::NodePtr v = valueOf(c.yaml);
    TableRef r{"before"};
    yamlx::Decoder d;
    base::Error err = r.decodeYAML(*v, d);
    if (*c.err != '\0') {
      EXPECT_THAT(err, HasMessage(c.err));
      EXPECT_EQ(r.ref, "");
    } else {
      ASSERT_THAT(err, IsOk());
      EXPECT_EQ(shown(r.ref), c.want);
    }
  }
}

struct refHolder {
  TableRef table;
  template <class V>
  void visitFields(V&& v) {
    v("table", table);
  }
};

TEST(TableRefTest, DecodesAsAFieldAndSplitsAgain) {
  refHolder h;
  ASSERT_THAT(yamlx::Decode("table: {file: c.csv, past_last_row: hold}\n", h), IsOk());
  EXPECT_EQ(h.table.Filename(), "c.csv");
  const tableRefSplit parts = tableRefParts(h.table.ref);
  EXPECT_EQ(parts.file, "c.csv");
  EXPECT_EQ(parts.between, "");
  EXPECT_EQ(parts.pastColumn, "");
  EXPECT_EQ(parts.pastRow, "hold");
  const tableRefSplit plain = tableRefParts("mort.csv");
  EXPECT_EQ(plain.file, "mort.csv");
  EXPECT_EQ(plain.between + plain.pastColumn + plain.pastRow, "");
  EXPECT_THAT(yamlx::Decode("table: {file: c.csv, units: x}\n", h), HasMessage(testing::HasSubstr("unknown key")));
}

}  // namespace
}  // namespace quorvelin::assumptions
