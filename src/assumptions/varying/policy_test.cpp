#include "assumptions/varying/policy.h"

#include <gtest/gtest.h>

#include "yamlx/test_helpers.h"

#include "assumptions/varying/holding.h"
#include "assumptions/varying/sex.h"

namespace quorvelin::assumptions {
namespace {

using yamlx::testutil::msg;

TEST(ParseSex, WordsInAnyCaseAndTheFallbackToMale) {
  struct Case {
    std::string_view in;
    Sex want;
    std::string err;
  } cases[] = {
      {" f ", Sex::Female, ""},
      {"Female", Sex::Female, ""},
      {"MALE", Sex::Male, ""},
      {"m", Sex::Male, ""},
      {"\u00a0F\u00a0", Sex::Female, ""},  // no-break spaces are white space too
      {"X", Sex::Male, "unknown sex \"X\""},
      {"", Sex::Male, "unknown sex \"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    base::Outcome<Sex> got = ParseSex(c.in);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, c.want);
    EXPECT_EQ(msg(got.error()), c.err);
  }
  EXPECT_EQ(String(Sex::Female), "F");
  EXPECT_EQ(String(Sex::Male), "M");
}

TEST(ParseUWClass, CanonicalResidualAndRefusedNames) {
  struct Case {
    std::string_view in;
    std::string want;  // empty: refused
  } cases[] = {
      {"Super-Preferred", "super_preferred"}, {" super preferred ", "super_preferred"},
      {"SUPER_PREFERRED", "super_preferred"}, {"Standard Plus", "standard_plus"},
      {"standard+", "standard_plus"},         {"RS", "standard"},
      {"Residual", "standard"},               {"residual-standard", "standard"},
      {"sub-standard", ""},                   {"std", ""},
      {"Standard+", "standard_plus"},         {"standard +", ""},  // the blank becomes "_"
      {"Residual Standard", "standard"},      {"rs", "standard"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    base::Result<UWClass> got = ParseUWClass(c.in);
    if (c.want.empty()) {
      EXPECT_FALSE(got);
    } else {
      ASSERT_TRUE(got) << got.error().Message();
      EXPECT_EQ(*got, c.want);
    }
  }
  EXPECT_EQ(ParseUWClass("std").error().Message(),
            "uw_class \"std\" must be substandard, standard, standard_plus, preferred or super_preferred (residual "
            "standard is read as standard)");
}

TEST(ParseSmokerStatus, SeparatorsIgnoredAndNearWordsRefused) {
  for (std::string_view in : {"Non-Smoker", "NON_SMOKER", "NS", "non smoker"}) {
    SCOPED_TRACE(in);
    base::Result<SmokerStatus> got = ParseSmokerStatus(in);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, "nonsmoker");
  }
  for (std::string_view in : {"SM", "s", "Smoker"}) EXPECT_EQ(*ParseSmokerStatus(in), "smoker") << in;
  for (std::string_view in : {"N", "NT", "tobacco", "nonsmokers"}) EXPECT_FALSE(ParseSmokerStatus(in)) << in;
  EXPECT_EQ(ParseSmokerStatus("tobacco").error().Message(), "smoker \"tobacco\" must be smoker or nonsmoker");
}

TEST(PolicyString, BuiltinsThenAttributesInNameOrder) {
  Policy p;
  p.Sex = Sex::Female;
  p.IssueAge = 40;
  p.PlanCode = "A";
  p.UWClass = "standard";
  p.Smoker = "nonsmoker";
  p.Attrs = MakeAttrs({{"zone", "x\"y"}, {"band", "3"}});
  EXPECT_EQ(p.String(),
            "sex F, issue age 40, plan \"A\", uw class \"standard\", smoker \"nonsmoker\", cohort \"\", band \"3\", "
            "zone \"x\\\"y\"");
  EXPECT_EQ(p.Attr("missing"), "");

  p.Attrs = MakeAttrs({{"region", "west"}, {"channel", "bank"}});
  EXPECT_TRUE(p.String().ends_with(", cohort \"\", channel \"bank\", region \"west\"")) << p.String();
  EXPECT_EQ(p.TableKey(), (TableKey{Sex::Female, "nonsmoker", "standard"}));
}

TEST(HoldingString, LabelScheduleAndAttributes) {
  Holding h{.ID = "B1", .Kind = "bonds", .Rating = "AA", .Attrs = MakeAttrs({{"tier", "2"}, {"bucket", "a"}})};
  EXPECT_EQ(h.String(),
            "holding B1: kind \"bonds\", rating \"AA\", sector \"\", portfolio \"\", bucket \"a\", tier \"2\"");
  h.File = "bonds.csv";
  h.StatementSchedule = "D";
  EXPECT_EQ(h.String(),
            "holding B1 (bonds.csv): kind \"bonds\", rating \"AA\", sector \"\", portfolio \"\", statement_schedule "
            "\"D\", bucket \"a\", tier \"2\"");
}

}  // namespace
}  // namespace quorvelin::assumptions
