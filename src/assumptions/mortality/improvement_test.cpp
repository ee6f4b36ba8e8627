#include "assumptions/mortality/improvement.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "assumptions/mortality/improvement_file.h"
#include "assumptions/varying/standard_decl.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"
#include "yamlx/decode.h"

namespace quorvelin::assumptions {
namespace {

using testkit::HasMessage;
using testkit::IsOk;

// A loader that must not be called.
const scaleLoader noScales = [](std::string_view ref) -> base::Result<std::shared_ptr<const ImprovementScale>> {
  ADD_FAILURE() << "read " << ref;
  return base::New("no scales here");
};

MortalityImprovement built(const improvementFile& f) {
  base::Outcome<MortalityImprovement> m = build(f, noScales);
  EXPECT_TRUE(m.ok()) << m.error().Message();
  return m.value();
}

TEST(ImprovementTest, FlatRateFactorsByHand) {
  const MortalityImprovement g = built({.Rate = 0.01, .BaseYear = 2015});
  ASSERT_NE(g.flat, nullptr);
  EXPECT_DOUBLE_EQ(g.Factor(70, 2025, 2025), std::pow(0.99, 10));
  EXPECT_DOUBLE_EQ(g.Factor(70, 2010, 2025), std::pow(0.99, -5));
  EXPECT_GT(g.Factor(70, 2010, 2025), 1);
  // Outside the kept years the factor is computed, with no limit.
  EXPECT_DOUBLE_EQ(g.Factor(70, 2400, 2025), std::pow(0.99, 385));
  // The kept factor and the direct power are one expression.
  MortalityImprovement direct = g;
  direct.flat = nullptr;
  for (int64_t y : {1900, 1999, 2015, 2123, 2300}) EXPECT_EQ(g.Factor(50, y, 2025), direct.Factor(50, y, 2025)) << y;

  const MortalityImprovement s = built({.Rate = 0.01, .Type = " Static ", .BaseYear = 2015});
  for (int64_t y : {2025, 2030, 2090}) EXPECT_DOUBLE_EQ(s.Factor(70, y, 2025), std::pow(0.99, 10)) << y;
  EXPECT_EQ(built({.Type = "Generation "}).Type, ImprovementType::Generational);

  const MortalityImprovement last = built({.Rate = 0.01, .BaseYear = 2015, .LastYear = 2030});
  EXPECT_EQ(last.Factor(70, 2040, 2025), last.Factor(70, 2030, 2025));
  for (const char* type : {"static", "generational"}) {
    const MortalityImprovement y = built({.Rate = 0.01, .Type = type, .BaseYear = 2015, .Years = 5});
    EXPECT_DOUBLE_EQ(y.Factor(70, 2040, 2025), type[0] == 's' ? std::pow(0.99, 10) : std::pow(0.99, 15)) << type;
  }
  // last_year before a defaulted base year is accepted and holds 2010.
  const MortalityImprovement early = built({.Rate = 0.01, .LastYear = 2010});
  EXPECT_DOUBLE_EQ(early.Factor(70, 2020, 2020), std::pow(0.99, -5));
  // A negative rate raises mortality.
  EXPECT_DOUBLE_EQ(built({.Rate = -0.5, .BaseYear = 2015}).Factor(1, 2017, 2017), 2.25);
}

TEST(ImprovementTest, EmptyBlockIsZero) {
  const MortalityImprovement m = built({});
  EXPECT_TRUE(m.IsZero());
  EXPECT_EQ(m.Type, ImprovementType::Generational);
  EXPECT_EQ(m.BaseYear, 2015);
  EXPECT_EQ(m.Factor(40, 2100, 2025), 1);
}

TEST(ImprovementTest, BuildRefusals) {
  const TableRef scale{"scale.csv"};
  struct Case {
    improvementFile f;
    std::string msg;
  } cases[] = {
      {{.Rate = 5, .Scale = scale}, "give rate or scale, not both"},
      {{.Rate = -1}, "rate must be between -1 and 1"},
      {{.Rate = 1}, "rate must be between -1 and 1"},
      {{.Type = "yearly"}, "type \"yearly\" must be generational or static"},
      {{.BaseYear = 1899}, "base_year 1899 is outside 1900-2200"},
      {{.BaseYear = 2201}, "base_year 2201 is outside 1900-2200"},
      {{.LastYear = 2030.5}, "last_year 2030.5 is not a whole calendar year"},
      {{.LastYear = 2301}, "last_year 2301 is outside 1900-2300"},
      {{.BaseYear = 2015, .LastYear = 2010}, "last_year 2010 is before base_year 2015"},
      {{.LastYear = 2030, .Years = 5}, "give years or last_year, not both"},
      {{.Years = 0}, "years 0 is outside 1-400"},
      {{.Years = 401}, "years 401 is outside 1-400"},
      {{.Years = 2.5}, "years 2.5 is not a whole number of years"},
      {{.Rate = 2, .Type = "x", .BaseYear = 1800},
       "rate must be between -1 and 1\ntype \"x\" must be generational or static\nbase_year 1800 is outside 1900-2200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.msg);
    base::Outcome<MortalityImprovement> m = build(c.f, noScales);
    EXPECT_EQ(m.error().Message(), c.msg);
  }
  for (const improvementFile& ok : {improvementFile{.BaseYear = 1900}, improvementFile{.BaseYear = 2200},
                                    improvementFile{.LastYear = 2300}, improvementFile{.Years = 400},
                                    improvementFile{.BaseYear = 2015, .LastYear = 2015}})
    EXPECT_TRUE(build(ok, noScales).ok());
}

// Rows of a scale file: attained ages × calendar years, rate by hand.
std::string scaleRows(const char* extra = "") {
  return std::string("attained_age,calendar_year,rate\n"
                     "60,2016,0.01\n60,2017,0.02\n60,2018,0.03\n"
                     "61,2016,0.04\n61,2017,0.05\n61,2018,0.06\n") +
         extra;
}

TEST(ImprovementTest, ScaleFactorsByHand) {
  testkit::TempDir d;
  base::Result<std::shared_ptr<const ImprovementScale>> s = LoadImprovementScaleCSV(d.write("mp.csv", scaleRows()));
  ASSERT_THAT(s, IsOk());
  EXPECT_EQ((*s)->MinAge, 60);
  EXPECT_EQ((*s)->MinYear, 2016);
  EXPECT_EQ((*s)->Rate(10, 1000), 0.01);
  EXPECT_EQ((*s)->Rate(99, 3000), 0.06);

  MortalityImprovement m{.Scale = *s, .BaseYear = 2015};
  EXPECT_DOUBLE_EQ(m.Factor(60, 2018, 0), 0.99 * 0.98 * 0.97);
  EXPECT_DOUBLE_EQ(m.Factor(61, 2017, 0), 0.96 * 0.95);
  // Ages outside read the nearest row; years past the last hold its rate.
  EXPECT_DOUBLE_EQ(m.Factor(20, 2016, 0), 0.99);
  EXPECT_DOUBLE_EQ(m.Factor(90, 2020, 0), 0.96 * 0.95 * 0.94 * 0.94 * 0.94);
  // A year before the base year gives the inverse product; the base year
  // before the scale's first year uses that first rate.
  m.BaseYear = 2018;
  EXPECT_DOUBLE_EQ(m.Factor(60, 2016, 0), 1 / (0.98 * 0.97));
  m.BaseYear = 2013;
  EXPECT_DOUBLE_EQ(m.Factor(60, 2016, 0), 0.99 * 0.99 * 0.99);
  // After 2300 the factor of 2300.
  EXPECT_EQ(m.Factor(60, 2400, 0), m.Factor(60, 2300, 0));
}

TEST(ImprovementTest, SexDistinctScale) {
  testkit::TempDir d;
  const std::string path = d.write("f.csv", "sex,attained_age,rate\nF,60,0.02\nF,61,0.03\n");
  base::Result<std::shared_ptr<const ImprovementScale>> s = LoadImprovementScaleCSV(path);
  ASSERT_THAT(s, IsOk());
  EXPECT_TRUE((*s)->SexDistinct());
  EXPECT_EQ((*s)->standardTables().size(), 1u);
  const MortalityImprovement m{.Scale = *s, .BaseYear = 2015};
  try {
    (void)m.Factor(60, 2020, 2020);
    ADD_FAILURE() << "no fault";
  } catch (const base::InternalError& e) {
    EXPECT_EQ(std::string(e.what()), path + ": a sex-distinct improvement scale can't be read here, as no policy "
                                            "sex picks its rates");
  }
  const MortalityImprovement male = m.ForSex(Sex::Male);
  EXPECT_TRUE(male.IsZero());
  EXPECT_EQ(male.BaseYear, 2015);
  const MortalityImprovement female = m.ForSex(Sex::Female);
  EXPECT_DOUBLE_EQ(female.Factor(61, 2017, 2017), 0.97 * 0.97);
}

TEST(ImprovementTest, ReadImprovementResolvesScalesBesideTheFile) {
  testkit::TempDir d;
  d.write("lob/scales/mp.csv", scaleRows());
  const std::string basis = d.path("lob/basis.yaml");
  base::Result<MortalityImprovement> m = ReadImprovement("scale: scales/mp.csv\nbase_year: 2015\n", basis);
  ASSERT_THAT(m, IsOk());
  EXPECT_DOUBLE_EQ(m->Factor(60, 2016, 2016), 0.99);
  EXPECT_THAT(ReadImprovement("rat: 1\n", basis), HasMessage(testing::HasSubstr("rat")));
  EXPECT_THAT(ReadImprovement("scale: nope.csv\n", basis), HasMessage(testing::StartsWith("scale: ")));
  EXPECT_THAT(ReadImprovement("scale: scales/mp.csv\nrate: 0.1\n", basis), HasMessage("give rate or scale, not both"));
  base::Result<MortalityImprovement> none = ReadImprovement("", basis);
  ASSERT_THAT(none, IsOk());
  EXPECT_TRUE(none->IsZero());
}

TEST(ImprovementTest, ScaleBoundsAndFlatRateRefused) {
  testkit::TempDir d;
  EXPECT_THAT(LoadImprovementScaleCSV(d.write("b.csv", "attained_age,rate\n60,1\n")),
              HasMessage(testing::HasSubstr("rate 1 is outside the table's bounds (a decimal between -1 and 1)")));
  EXPECT_THAT(LoadImprovementScaleCSV("0.01"), HasMessage(testing::HasSubstr("give a table file")));
}

TEST(ImprovementFileTest, DecodesItsSixOptionalKeys) {
  improvementFile f;
  ASSERT_THAT(yamlx::Decode("rate: 0.01\nscale: {file: s.csv, between: interpolate}\nbase_year: 2015\n", f),
              testkit::IsOk());
  EXPECT_EQ(f.Rate, 0.01);
  ASSERT_TRUE(f.Scale.has_value());
  EXPECT_EQ(f.Scale->ref, std::string("s.csv\0interpolate", 17));
  EXPECT_EQ(f.BaseYear, 2015);
  EXPECT_FALSE(f.Type.has_value());
  EXPECT_FALSE(f.Years.has_value());
  const base::FieldInfo* years = yamlField(base::fieldTable<improvementFile>(), "years");
  ASSERT_NE(years, nullptr);
  EXPECT_EQ(years->tags.blank, "0");
  EXPECT_EQ(years->tags.blankclass, "feature");
  EXPECT_THAT(yamlx::Decode("rat: 1\n", f), HasMessage(::testing::HasSubstr("rat")));
}

}  // namespace
}  // namespace quorvelin::assumptions
