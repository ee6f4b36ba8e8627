#include "assumptions/mortality/rated_ages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "testkit/matchers.h"
#include "yamlx/decode.h"

namespace quorvelin::assumptions {
namespace {

using testkit::HasMessage;

TEST(RatedAgesTest, MortalityAgeGradesOff) {
  const RatedAgeGradeOff g{70, 80}, same{70, 80};
  const RatedAgeGradeOff* none = nullptr;
  struct Case {
    int64_t rated, pm;
    const RatedAgeGradeOff* g;
    int64_t age;
    double left;
  } cases[] = {
      {5, 0, &g, 65, 5},     {5, 120, &g, 75, 5},   {5, 180, &g, 77, 2.5}, {5, 240, &g, 80, 0},
      {5, 253, &g, 81, 0},   {5, 0, none, 65, 5},   {5, 180, none, 80, 5}, {10, 120, &same, 80, 10},
      {10, 150, &same, 80, 7.5}, {10, 239, &same, 80, 10.0 / 120}, {10, 240, &same, 80, 0},
      {0, 181, &g, 75, 0},   {-3, 181, &g, 75, 0},  {5, -4, none, 65, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rated << " rated years, month " << c.pm);
    const ratedAge a = RatedAgeAt(60, c.rated, c.pm, c.g);
    EXPECT_EQ(a.age, c.age);
    EXPECT_DOUBLE_EQ(a.remaining, c.left);
  }
}

TEST(RatedAgesTest, GradeOffChecks) {
  EXPECT_FALSE(Validate(std::optional<RatedAgeGradeOff>()));
  EXPECT_FALSE(Validate(RatedAgeGradeOff{0, 120}));
  for (RatedAgeGradeOff g : {RatedAgeGradeOff{70, 70}, RatedAgeGradeOff{80, 70}, RatedAgeGradeOff{70, 130},
                             RatedAgeGradeOff{-1, 10}})
    EXPECT_THAT(Validate(g), HasMessage("mortality.rated_age_grade_off needs 0 <= start_age < end_age <= 120"));
}

ExperienceMortality ratedAgeMortality() {
  std::vector<double> ult;
  for (int a = 0; a <= 120; a++) ult.push_back(a / 1000.0);
  ExperienceMortality m;
  m.Table = SelectUltimateTable::fromRates("ages.csv", 20, 0, {}, ult, false);
  return m;
}

TEST(RatedAgesTest, ScheduleReadsTheMortalityAge) {
  ExperienceMortality m = ratedAgeMortality();
  // Without a grade-off: the plain schedule at the rated issue age.
  MortalitySchedule plain = m.RatedSchedule(60, 5, 2025);
  EXPECT_EQ(plain.issueAge, 65);
  EXPECT_EQ(plain.Month(24, 2027).Rate.Table, 0.047);
  EXPECT_EQ(m.RatedSchedule(60, 0, 2025).issueAge, 60);
  EXPECT_EQ(m.RatedSchedule(60, -2, 2025).rebuild, rebuildPlainMortality);

  m.RatedAgeGradeOff = RatedAgeGradeOff{70, 80};
  m.Monthly = MonthlyMethod::UDD;
  MortalitySchedule s = m.RatedSchedule(60, 5, 2025);
  EXPECT_EQ(s.issueAge, 60);
  for (int64_t pm = 0; pm < 360; pm++) {
    const MonthlyMortality r = s.Month(pm, 2025 + pm / 12);
    const ratedAge a = RatedAgeAt(60, 5, pm, &*m.RatedAgeGradeOff);
    ASSERT_EQ(r.Rate.Table, (a.age - 20) / 1000.0) << pm;
    // The window at month 180 (age 77) runs from month 168 to 191; the udd
    // month counts from its first month.
    if (pm == 180) {
      EXPECT_EQ(r.Monthly, UDDMonthly(r.Rate.Q, 0));
    }
    if (pm == 185) {
      EXPECT_EQ(r.Monthly, UDDMonthly(r.Rate.Q, 5));
    }
  }
}

TEST(RatedAgesTest, WindowIsTheWholeRunOfOneAge) {
  const RatedAgeGradeOff g{70, 80};
  ratedAgeWindow w{.issueAge = 60, .ratedYears = 5, .grade = &g};
  w.set(180);
  EXPECT_EQ(w.age, 77);
  EXPECT_EQ(w.first, 168);
  EXPECT_EQ(w.next, 192);
  w.set(3);
  EXPECT_EQ(w.age, 65);
  EXPECT_EQ(w.first, 0);
  EXPECT_EQ(w.next, 12);
}

TEST(RatedAgesTest, RatedIssueAgeMustBeInTheTable) {
  ExperienceMortality m = ratedAgeMortality();
  m.Table = SelectUltimateTable::fromRates("sel.csv", 20, 2, std::vector<double>(82, 0.001),
                                           std::vector<double>(50, 0.01), false);
  EXPECT_FALSE(m.CheckRatedIssueAge(50, 0));
  EXPECT_FALSE(m.CheckRatedIssueAge(50, 5));
  EXPECT_TRUE(m.CheckRatedIssueAge(50, 30));
}

}  // namespace
}  // namespace quorvelin::assumptions

namespace quorvelin::assumptions {
namespace {

struct gradeOffHolder {
  std::optional<ratedAgeGradeOffFile> RatedAgeGradeOff;
  template <class V>
  void visitFields(V&& v) {
    v("rated_age_grade_off", RatedAgeGradeOff);
  }
};

base::Outcome<std::optional<RatedAgeGrading>> gradingOf(std::string_view yaml) {
  gradeOffHolder h;
  if (base::Error err = yamlx::Decode(yaml, h)) return err;
  return build(h.RatedAgeGradeOff);
}

TEST(RatedAgesTest, BuildsTheGradeOff) {
  base::Outcome<std::optional<RatedAgeGrading>> none = gradingOf("");
  EXPECT_TRUE(none.ok());
  EXPECT_FALSE(none.value().has_value());
  EXPECT_EQ(gradingOf("rated_age_grade_off: {start_age: 70}\n").error().Message(),
            "mortality.rated_age_grade_off needs both start_age and end_age");
  for (const char* ages : {"{start_age: 70, end_age: 70}", "{start_age: 80, end_age: 70}",
                           "{start_age: 70, end_age: 130}", "{start_age: 70.5, end_age: 80}"}) {
    base::Outcome<std::optional<RatedAgeGrading>> g = gradingOf(std::string("rated_age_grade_off: ") + ages);
    EXPECT_EQ(g.error().Message(), "mortality.rated_age_grade_off needs whole ages with 0 <= start_age < end_age <= 120")
        << ages;
    EXPECT_FALSE(g.has_value() && g.value().has_value()) << ages;
  }
  base::Outcome<std::optional<RatedAgeGrading>> flat = gradingOf("rated_age_grade_off: {start_age: 70, end_age: 80}");
  ASSERT_TRUE(flat.ok());
  EXPECT_EQ(flat.value()->For(Policy{}).value(), (RatedAgeGradeOff{70, 80}));
  EXPECT_FALSE(Validate(flat.value()));

  base::Outcome<std::optional<RatedAgeGrading>> bySex = gradingOf(
      "rated_age_grade_off:\n  start_age: [{sex: M, value: 75}, {value: 60}]\n  end_age: 70\n");
  ASSERT_TRUE(bySex.ok()) << bySex.error().Message();
  Policy female;
  female.Sex = Sex::Female;
  EXPECT_EQ(bySex.value()->For(female).value(), (RatedAgeGradeOff{60, 70}));
  EXPECT_THAT(bySex.value()->For(Policy{}),
              HasMessage("mortality.rated_age_grade_off needs 0 <= start_age < end_age <= 120 (start_age 75, end_age "
                         "70 for this policy)"));
  EXPECT_EQ(gradingOf("rated_age_grade_off:\n  start_age: [{sex: M, value: 130}, {value: 60}]\n  end_age: 70\n")
                .error()
                .Message(),
            "mortality.rated_age_grade_off needs whole ages with 0 <= start_age < end_age <= 120 (130)");
}

}  // namespace
}  // namespace quorvelin::assumptions
