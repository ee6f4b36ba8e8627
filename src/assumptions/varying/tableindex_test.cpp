#include "assumptions/varying/tableindex.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assumptions/varying/ratetable.h"
#include "testkit/matchers.h"

namespace quorvelin::assumptions {
namespace {

using testkit::HasMessage;
using testkit::IsOk;
using Names = std::vector<std::string>;

std::vector<std::string> messages(const std::vector<base::Error>& errs) {
  std::vector<std::string> out;
  for (const base::Error& e : errs) out.push_back(e.Message());
  return out;
}

TEST(IndexColumnsTest, FindsTheColumnsTheInputReadsAndWordsTheOthers) {
  struct Case {
    const char* what;
    Names header;
    Names indexes;
    bool firstOnly = false;
    std::string between;
    std::map<std::string, std::string> columns;
    Names wantKinds;
    Names wantErrs;
  };
  const Case cases[] = {
      {"trimmed, any case; messages quote the header as written",
       {"sex", " Attained_Age ", "rate"}, {}, false, "", {}, {"attained_age"}, {}},
      {"issue_age needs a declaration", {"issue_age", "policy_year", "rate"}, {}, false, "", {}, {"policy_year"}, {}},
      {"a declared issue_age is an index",
       {"issue_age", "policy_year", "rate"}, {"issue_age", "policy_year"}, false, "", {}, {"issue_age", "policy_year"}, {}},
      {"an issue_age named under columns is a key column",
       {"Issue_Age", "policy_year", "rate"}, {"issue_age", "policy_year"}, false, "", {{"ISSUE_AGE", "issue_age"}},
       {"policy_year"}, {}},
      {"a one-value input reads issue_age for its first value",
       {"issue_age", "value"}, {}, true, "", {}, {"issue_age"}, {}},
      {"standard indexes need a declaration",
       {"years_waited", "years_to_maturity", "post_level_year", "rate"}, {}, false, "", {}, {}, {}},
      {"a calendar year the input does not read",
       {"calendar_year", "rate"}, {}, false, "", {}, {"calendar_year"},
       {"lapse.rates t.csv: column calendar_year: this input does not read a table by calendar year; it reads "
        "policy year or attained age"}},
      {"a one-value input reads any index for its first value",
       {"calendar_year", "value"}, {}, true, "", {}, {"calendar_year"}, {}},
      {"two columns of one kind",
       {"Policy_Year", "policy_year", "rate"}, {}, false, "", {}, {"policy_year"},
       {"lapse.rates t.csv: two columns name policy_year"}},
      {"three index columns",
       {"issue_age", "policy_year", "attained_age", "rate"}, {"issue_age", "policy_year", "attained_age"}, false, "",
       {}, {"issue_age", "policy_year", "attained_age"},
       {"lapse.rates t.csv: 3 index columns; a table steps along one or two (issue age, policy year or attained age)"}},
      {"interpolate on a one-value table without index columns: that error alone",
       {"sex", "value"}, {}, true, "interpolate", {}, {},
       {"lapse.rates t.csv: between applies to a table read over time (by attained age)"}},
      {"interpolate without an age column",
       {"policy_year", "rate"}, {}, false, "interpolate", {}, {"policy_year"},
       {"lapse.rates t.csv: between: interpolate reads between the rows' attained ages, and the table has no "
        "attained_age column"}},
      {"interpolate without an age column, for an input that reads issue ages",
       {"policy_year", "rate"}, {"issue_age", "policy_year"}, false, "interpolate", {}, {"policy_year"},
       {"lapse.rates t.csv: between: interpolate reads between the rows' attained or issue ages, and the table has "
        "no attained_age or issue_age column"}},
      {"interpolate along the issue age", {"issue_age", "value"}, {}, true, "interpolate", {}, {"issue_age"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rateTable t;
    t.key = "lapse.rates";
    t.file = "t.csv";
    t.firstOnly = c.firstOnly;
    t.indexes = c.indexes;
    t.between = c.between;
    indexColumnsResult got = indexColumns(t, c.header, c.columns);
    Names kinds;
    for (const tableAxis& a : got.axes) kinds.push_back(a.kind);
    EXPECT_EQ(kinds, c.wantKinds);
    EXPECT_EQ(messages(got.errs), c.wantErrs);
  }
  rateTable t;
  indexColumnsResult got = indexColumns(t, Names{"sex", " Attained_Age ", "rate"}, {});
  ASSERT_EQ(got.axes.size(), 1u);
  EXPECT_EQ(got.axes[0].header, "Attained_Age");
  EXPECT_EQ(got.axes[0].at, 1);
}

TEST(IndexValueTest, ReadsWholeNumbersWithinTheKindsBounds) {
  struct Case {
    const char* kind;
    const char* cell;
    int want;
    const char* err;
  };
  const Case cases[] = {
      {"policy_year", " 7 ", 7, ""},
      {"policy_year", "150", 150, ""},
      {"policy_year", "0", 0, R"(Year "0" is not a policy year (1, 2, …))"},
      {"post_level_year", "-2", 0, R"(Year "-2" is not a policy year (1, 2, …))"},
      {"policy_year", "151", 0, "Year = 151 is over the limit of 150 (use a smaller index value)"},
      {"policy_year", "99999999999", 0, "Year = 99999999999 is over the limit of 150 (use a smaller index value)"},
      {"policy_year", "12.0", 0, R"(Year "12.0" is not a whole number)"},
      {"attained_age", "", 0, R"(Year "" is not a whole number)"},
      {"attained_age", "+0", 0, ""},
      {"attained_age", "-1", 0, "Year -1 is not an attained age from 0 to 150"},
      {"issue_age", "151", 0, "Year 151 is not an issue age from 0 to 150"},
      {"years_waited", "151", 0, "Year 151 is not a whole number of years from 0 to 150"},
      {"years_to_maturity", "0", 0, ""},
      {"projection_year", "0", 0, R"(Year "0" is not a projection year (1 to 150))"},
      {"calendar_year", "1799", 0, R"(Year "1799" is not a calendar year (1800 to 2400))"},
      {"calendar_year", "2401", 0, R"(Year "2401" is not a calendar year (1800 to 2400))"},
      {"calendar_year", "1800", 1800, ""},
      {"calendar_year", "2400", 2400, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.cell);
    base::Result<int> got = indexValue(tableAxis{.kind = c.kind, .header = "Year"}, c.cell);
    if (*c.err != '\0') {
      EXPECT_THAT(got, HasMessage(c.err));
    } else {
      ASSERT_THAT(got, IsOk());
      EXPECT_EQ(*got, c.want);
    }
  }
}

TEST(CheckBetweenTest, TakesStepOrInterpolateExactly) {
  EXPECT_EQ(checkBetween("k", " interpolate ").value(), "interpolate");
  EXPECT_EQ(checkBetween("k", "step").value(), "step");
  EXPECT_EQ(checkBetween("k", "  ").value(), "");
  EXPECT_THAT(checkBetween("lapse.rates", " Interpolate "),
              HasMessage(R"(lapse.rates: between is step or interpolate, not "Interpolate")"));
  EXPECT_THAT(checkBetween("k", "linear"), HasMessage(R"(k: between is step or interpolate, not "linear")"));
}

TEST(IndexWordsTest, NamesIndexesForMessages) {
  EXPECT_EQ(indexWords(Names{}), "");
  EXPECT_EQ(indexWords(Names{"issue_age"}), "issue age");
  EXPECT_EQ(indexWords(Names{"policy_year", "attained_age", "calendar_year"}),
            "policy year, attained age or calendar year");
  EXPECT_EQ(parseIndexes(" issue_age,, policy_year ,"), (Names{"issue_age", "policy_year"}));
  EXPECT_EQ(parseIndexes(""), Names{});
}

// Field declarations, walked by type.
struct overTimeList {  // stands for a list input read over time
  static constexpr bool readOverTime = true;
  std::vector<double> values;
};

struct premiumBlock {
  std::unique_ptr<overTimeList> RateTable;
  overTimeList PctByPolicyYear;
  double Scalar = 1;
  std::vector<double> Plain;
  template <class V>
  void visitFields(V&& v) {
    v("rate_table", RateTable, {.indexes = "issue_age, policy_year", .index_scope = "policy"});
    v("pct_by_policy_year", PctByPolicyYear, {.read = "monthly"});
    v("scalar", Scalar);
    v("plain", Plain);
  }
};

struct assetClass {
  double InvestmentExpense = 0;
  template <class V>
  void visitFields(V&& v) {
    v("investment_expense", InvestmentExpense, {.indexes = "policy_year", .index_scope = "holdings"});
  }
};

struct shared {
  overTimeList Corridor;
  template <class V>
  void visitFields(V&& v) {
    v("corridor", Corridor, {.indexes = "attained_age"});
  }
};

struct fileForm {
  premiumBlock Premium;
  std::optional<assetClass> Asset;
  shared Common;
  std::vector<premiumBlock> Items;  // lists are not entered
  std::map<std::string, premiumBlock> ByName;
  overTimeList PostLevel;
  double Skip = 0;
  template <class V>
  void visitFields(V&& v) {
    v("premium", Premium);
    v("asset", Asset);
    v("", Common, {.inline_ = true});
    v("items", Items);
    v("by_name", ByName);
    v("post_level", PostLevel, {.indexes = "post_level_year"});
    v("-", Skip, {.indexes = "policy_year"});
  }
};

TEST(OverTimeKeysTest, WalksFieldDeclarationsByType) {
  std::map<std::string, std::vector<std::string>> keys;
  addOverTimeKeys(base::fieldTable<fileForm>(), "", keys);
  addOverTimeKeys(base::fieldTable<premiumBlock>(), "riders.", keys);
  const Names defaults = {"policy_year", "attained_age", "calendar_year", "projection_year", "issue_age"};
  const std::map<std::string, std::vector<std::string>> want = {
      {"premium.rate_table", {"issue_age", "policy_year", "attained_age", "calendar_year", "projection_year"}},
      {"premium.pct_by_policy_year", defaults},
      {"asset.investment_expense",
       {"loan_age", "years_to_maturity", "time_held", "projection_year", "calendar_year", "tenor"}},
      {"corridor", {"attained_age", "policy_year", "calendar_year", "projection_year", "issue_age"}},
      {"post_level", {"post_level_year", "policy_year", "attained_age", "calendar_year", "projection_year",
                      "issue_age"}},
      {"riders.rate_table", {"issue_age", "policy_year", "attained_age", "calendar_year", "projection_year"}},
      {"riders.pct_by_policy_year", defaults},
  };
  EXPECT_EQ(keys, want);
}

struct plainBlock {
  double A = 0;
  double B = 0;
  template <class V>
  void visitFields(V&& v) {
    v("a", A, {.indexes = "calendar_year"});
    v("b", B);
  }
};

TEST(OverTimeKeysTest, FieldIndexesOfAPlainFieldAreItsDeclarationOnly) {  const base::FieldTable& t = base::fieldTable<plainBlock>();
  EXPECT_EQ(FieldIndexes(t.fields.at(0)), Names{"calendar_year"});
  EXPECT_EQ(FieldIndexes(t.fields.at(1)), Names{});
}

struct selfHolding {
  std::shared_ptr<selfHolding> Next;
  overTimeList Rates;
  template <class V>
  void visitFields(V&& v) {
    v("next", Next);
    v("rates", Rates);
  }
};

TEST(OverTimeKeysTest, DoesNotEnterARecordInsideItself) {
  std::map<std::string, std::vector<std::string>> keys;
  addOverTimeKeys(base::fieldTable<selfHolding>(), "", keys);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys.begin()->first, "rates");
}

}  // namespace
}  // namespace quorvelin::assumptions
