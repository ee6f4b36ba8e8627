#include "assumptions/blocks/limited_death_benefit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "assumptions/varying/policy.h"
#include "assumptions/varying/varying_tables.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"
#include "yamlx/decode.h"
#include "yamlx/test_helpers.h"

namespace quorvelin::assumptions {
namespace {

using testkit::HasMessage;
using testkit::IsOk;
using yamlx::testutil::msg;

TEST(LimitedDeathBenefitRead, NoneAndScalars) {
  for (const char* yaml : {"none", "\" none \"", "'none'"}) {
    SCOPED_TRACE(yaml);
    base::Outcome<std::shared_ptr<const LimitedDeathBenefit>> b = ReadLimitedDeathBenefit(yaml);
    ASSERT_THAT(b.error(), IsOk());
    EXPECT_EQ(*b, nullptr);
  }
  struct Case {
    const char* yaml;
    const char* want;
  };
  const Case cases[] = {
      {"None", "limited_death_benefit \"None\": give the periods, or none for no limit"},
      {"NONE", "limited_death_benefit \"NONE\": give the periods, or none for no limit"},
      {"0", "limited_death_benefit \"0\": give the periods, or none for no limit"},
      {"\" nope \"", "limited_death_benefit \" nope \": give the periods, or none for no limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    EXPECT_THAT(ReadLimitedDeathBenefit(c.yaml).error(), HasMessage(testing::HasSubstr(c.want)));
  }
  // A key the record or a period lacks is refused by the decoder.
  EXPECT_THAT(ReadLimitedDeathBenefit("periods: [{to_month: 12, face_share: 0.5, rate: 1}]").error(),
              HasMessage(testing::HasSubstr("unknown field \"rate\"")));
  EXPECT_THAT(ReadLimitedDeathBenefit("{none: true}").error(), HasMessage(testing::HasSubstr("unknown field")));
}

TEST(LimitedDeathBenefitBuild, Refusals) {
  struct Case {
    const char* yaml;
    const char* want;
  };
  const Case cases[] = {
      {"{}", "periods: give at least one period (to_month, face_share)"},
      {"{face: Issue, accidental_deaths: all, periods: [{face_share: 0.5}]}",
       "face \"Issue\" must be current or initial\n"
       "accidental_deaths \"all\" must be limited or full_face"},
      {"periods: [{to_month: 12, face_share: 0.3}, {to_month: 10, face_share: 0.5}, {to_month: 24, face_share: 0.6}]",
       "periods[1].to_month = 10 must be after the period before's (12): policy months from 1, in order"},
      {"periods: [{face_share: 0.3}, {to_month: 24, face_share: 0.6}]",
       "periods[0].to_month: only the last period may leave to_month out (it then runs to the end of the policy)"},
      {"periods: [{to_month: 12.5, face_share: 0.3}]",
       "periods[0].to_month = 12.5 must be a whole number of policy months"},
      {"periods: [{to_month: .nan, face_share: 0.3}]",
       "periods[0].to_month = NaN must be a whole number of policy months"},
      {"periods: [{to_month: 0, face_share: 0.3}]",
       "periods[0].to_month = 0 must be after the period before's (0): policy months from 1, in order"},
      {"periods: [{to_month: 1801, face_share: 0.3}]",
       "periods[0].to_month = 1801 is beyond the longest projection (1800 months)"},
      {"periods: [{to_month: 1e300, face_share: 0.3}]",
       "periods[0].to_month = 1e+300 is beyond the longest projection (1800 months)"},
      {"periods: [{to_month: 12}]", "periods[0].face_share: give the share of the face paid (0 to 1)"},
      {"periods: [{to_month: 12, face_share: 1.5, premiums_multiple: -1, pays: most}]",
       "periods[0].face_share = 1.5 is outside [0, 1]\n"
       "periods[0].premiums_multiple = -1 must not be negative\n"
       "periods[0].pays \"most\" must be greater or lesser"},
      {"periods: [{to_month: 12, face_share: 0.5, pays: Lesser}]",
       "periods[0]: pays lesser needs a premiums_multiple above 0 (with none, the period pays the share of the "
       "face: leave pays out)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    base::Outcome<std::shared_ptr<const LimitedDeathBenefit>> b = ReadLimitedDeathBenefit(c.yaml);
    EXPECT_EQ(msg(b.error()), c.want);
  }
  // The third period is compared with the last accepted month, 12.
  base::Outcome<std::shared_ptr<const LimitedDeathBenefit>> b = ReadLimitedDeathBenefit(cases[2].yaml);
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ((*b)->Periods.at(1).ToMonth, 0);
  EXPECT_EQ((*b)->Periods.at(2).ToMonth, 24);
}

TEST(LimitedDeathBenefitBuild, PeriodsAndQuestions) {
  base::Outcome<std::shared_ptr<const LimitedDeathBenefit>> b = ReadLimitedDeathBenefit(
      "face: ' Initial '\naccidental_deaths: FULL_FACE\n"
      "periods: [{to_month: 12, face_share: 0.25}, {to_month: 24, face_share: 0.5, premiums_multiple: 1.1, pays: "
      "lesser}]");
  ASSERT_THAT(b.error(), IsOk());
  const LimitedDeathBenefit& l = **b;
  EXPECT_TRUE(l.InitialFace);
  EXPECT_TRUE(l.AccidentalFullFace);
  EXPECT_EQ(l.Periods, (std::vector<LimitPeriod>{{.ToMonth = 12, .FaceShare = 0.25},
                                                 {.ToMonth = 24, .FaceShare = 0.5, .PremiumsMultiple = 1.1,
                                                  .Lesser = true}}));
  EXPECT_EQ(l.Period(1), &l.Periods[0]);
  EXPECT_EQ(l.Period(12), &l.Periods[0]);
  EXPECT_EQ(l.Period(13), &l.Periods[1]);
  EXPECT_EQ(l.Period(25), nullptr);
  EXPECT_EQ(l.End(), 24);
  EXPECT_TRUE(l.PremiumSide());

  // One open period holds every month; 1800 is the last month a period may end.
  base::Outcome<std::shared_ptr<const LimitedDeathBenefit>> open =
      ReadLimitedDeathBenefit("periods: [{to_month: 1800, face_share: 0.1}, {face_share: 0.5, pays: greater}]");
  ASSERT_THAT(open.error(), IsOk());
  EXPECT_EQ((*open)->End(), -1);
  EXPECT_EQ((*open)->Period(5000), &(*open)->Periods[1]);
  EXPECT_FALSE((*open)->PremiumSide());
  EXPECT_FALSE((*open)->InitialFace);

  // A benefit without periods has no period or end to give.
  EXPECT_THROW((void)LimitedDeathBenefit{}.End(), base::InternalError);
  EXPECT_THROW((void)LimitedDeathBenefit{}.Period(1), base::InternalError);
}

TEST(AccidentalShareBuild, BandsAndRefusals) {
  struct Case {
    accidentalShareFile file;
    const char* want;
  };
  const Case cases[] = {
      {{{.ToAge = 64, .Share = 0.5}, {.ToAge = 60, .Share = 0.1}, {.Share = 0.1}},
       "[1].to_age = 60 must be above the band before's (64)"},
      {{{.ToAge = -1, .Share = 0.5}, {.Share = 0.1}}, "[0].to_age = -1 must be above the band before's (-1)"},
      {{{.Share = 1.5}}, "[0].share = 1.5 is outside [0, 1]"},
      {{{.ToAge = 70, .Share = 0.5}}, "[0].to_age: the last band is open: leave to_age out"},
      {{{.Share = 0.5}, {.Share = 0.1}}, "[0].to_age: only the last band may leave to_age out (it is open)"},
      {{{.ToAge = 50}, {}}, "[0].share: give the share of deaths that are accidental (0 to 1)\n"
                            "[1].share: give the share of deaths that are accidental (0 to 1)"},
      {{}, "give the share by attained age band: [{to_age: 64, share: 0.10}, {share: 0.04}]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(msg(c.file.build().error()), c.want);
  }
  EXPECT_FALSE(accidentalShareFile{}.build().has_value());

  base::Outcome<AccidentalDeathShare> s = accidentalShareFile{{.ToAge = 0, .Share = 0.2}, {.Share = 0.04}}.build();
  ASSERT_THAT(s.error(), IsOk());
  EXPECT_EQ(*s, (AccidentalDeathShare{{.ToAge = 0, .Share = 0.2}, {.ToAge = -1, .Share = 0.04}}));
  EXPECT_EQ(s->At(0), 0.2);
  EXPECT_EQ(s->At(1), 0.04);
  // Past every closed band the last band's share holds.
  EXPECT_EQ((AccidentalDeathShare{{.ToAge = 64, .Share = 0.1}}).At(90), 0.1);
  EXPECT_THROW((void)AccidentalDeathShare{}.At(40), base::InternalError);
}

// A liability file's two keys alone.
struct limitHolder {
  std::optional<Varying<limitedDeathBenefitFile>> limited_death_benefit;
  std::optional<Varying<accidentalShareFile>> accidental_death_share;
  template <class V>
  void visitFields(V&& v) {
    v("limited_death_benefit", limited_death_benefit);
    v("accidental_death_share", accidental_death_share);
  }
};

class LimitRules : public testkit::TempDirTest {
 protected:
  // Decoded, its tables read, and built; the first error met, with its stage.
  std::string load(std::string_view yaml) {
    const std::string path = write("model/basis.yaml", yaml);
    h = limitHolder{};
    if (base::Error e = yamlx::Decode(yaml, h)) return "decode: " + e.Message();
    if (std::vector<base::Error> errs = resolveTables(h, path); !errs.empty()) return "tables: " + msg(base::Join(errs));
    if (std::vector<base::Error> left = PendingTables(h); !left.empty()) return "pending: " + msg(base::Join(left));
    std::string out;
    if (h.limited_death_benefit) {
      auto [built, err] = buildLimitedDeathBenefits(*h.limited_death_benefit);
      limit = std::move(built);
      out += msg(err);
    }
    if (h.accidental_death_share) {
      auto [built, err] = buildAccidentalShares(*h.accidental_death_share);
      share = std::move(built);
      out += msg(err);
    }
    return out;
  }
  Policy policy(std::string plan, int64_t age = 40) {
    Policy p;
    p.IssueAge = age;
    p.PlanCode = std::move(plan);
    return p;
  }
  limitHolder h;
  Varying<LimitedDeathBenefit> limit;
  Varying<AccidentalDeathShare> share;
};

TEST_F(LimitRules, LimitedDeathBenefitRules) {
  ASSERT_EQ(load("limited_death_benefit: none\n"), "");
  EXPECT_TRUE(limit.IsFlat());
  EXPECT_TRUE(limit.Values().at(0).IsNone());

  ASSERT_EQ(load("limited_death_benefit:\n"
                 "- {plan: A, value: none}\n"
                 "- value: {accidental_deaths: full_face, periods: [{to_month: 24, face_share: 0.5}]}\n"),
            "");
  base::Result<std::shared_ptr<const LimitedDeathBenefit>> a = limit.SharedFor(policy("A"));
  base::Result<std::shared_ptr<const LimitedDeathBenefit>> b1 = limit.SharedFor(policy("B"));
  base::Result<std::shared_ptr<const LimitedDeathBenefit>> b2 = limit.SharedFor(policy("B", 60));
  ASSERT_TRUE(a && b1 && b2);
  EXPECT_TRUE((*a)->IsNone());
  EXPECT_EQ((*b1)->End(), 24);
  EXPECT_EQ(b1->get(), b2->get());  // the rule's own benefit, shared
  EXPECT_EQ(b1->get(), &limit.rules->at(1).value);

  struct Case {
    const char* yaml;
    const char* want;
  };
  const Case cases[] = {
      {"limited_death_benefit:\n- {plan: A, value: }\n- value: none\n",
       "limited_death_benefit: rule 1: periods: give at least one period (to_month, face_share)"},
      {"limited_death_benefit: {periods: [{to_month: 12, face_share: 2}]}\n",
       "limited_death_benefit: periods[0].face_share = 2 is outside [0, 1]"},
      {"limited_death_benefit:\n- {plan: A, value: None}\n",
       "decode: rule 1: limited_death_benefit \"None\": give the periods, or none for no limit"},
      {"limited_death_benefit: {from_inforce: ldb}\n",
       "decode: limited_death_benefit takes from_inforce only for a number or a list by policy year; for text use "
       "codes (from_inforce with codes)"},
      {"limited_death_benefit: {from_inforce: ldb, codes: {a: none}}\n",
       "decode: limited_death_benefit takes codes only for a value that is one number or text"},
      // A table is refused before its file is opened: a missing file gives no file error.
      {"limited_death_benefit: {from_table: missing.csv}\n",
       "tables: limited_death_benefit: from_table takes a number, a text or a list by policy year; this key's value is "
       "none of them"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    EXPECT_THAT(load(c.yaml), testing::HasSubstr(c.want));
  }
}

TEST_F(LimitRules, AccidentalShareRules) {
  ASSERT_EQ(load("accidental_death_share: [{to_age: 64, share: 0.10}, {share: 0.04}]\n"), "");
  EXPECT_TRUE(share.IsFlat());
  EXPECT_EQ(share.rules->size(), 1u);
  EXPECT_EQ(share.path, "");
  base::Result<Resolved<AccidentalDeathShare>> s = share.For(policy("A"));
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->Stored());
  EXPECT_EQ(**s, (AccidentalDeathShare{{.ToAge = 64, .Share = 0.10}, {.ToAge = -1, .Share = 0.04}}));
  EXPECT_EQ((*s)->At(64), 0.10);
  EXPECT_EQ((*s)->At(65), 0.04);

  ASSERT_EQ(load("accidental_death_share:\n- {plan: A, value: [{share: 0.2}]}\n- value: [{share: 0.05}]\n"), "");
  EXPECT_EQ(share.For(policy("A")).value()->At(30), 0.2);
  EXPECT_EQ(share.For(policy("B")).value()->At(30), 0.05);

  struct Case {
    const char* yaml;
    const char* want;
  };
  const Case cases[] = {
      {"accidental_death_share: []\n",
       "accidental_death_share: give the share by attained age band: [{to_age: 64, share: 0.10}, {share: 0.04}]"},
      {"accidental_death_share: [{to_age: 64, share: 0.5}, {to_age: 60, share: 0.1}, {share: 0.1}]\n",
       "accidental_death_share: [1].to_age = 60 must be above the band before's (64)"},
      {"accidental_death_share:\n- {plan: A, value: [{share: 1.5}]}\n- value: []\n",
       "accidental_death_share: rule 1: [0].share = 1.5 is outside [0, 1]\n"
       "rule 2: give the share by attained age band: [{to_age: 64, share: 0.10}, {share: 0.04}]"},
      {"accidental_death_share: {from_inforce: adb_share}\n",
       "decode: accidental_death_share takes from_inforce only for a number or a list by policy year; for text use "
       "codes (from_inforce with codes)"},
      {"accidental_death_share: {from_table: adb_share.csv}\n",
       "tables: accidental_death_share: from_table takes a number, a text or a list by policy year; this key's value "
       "is none of them"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    EXPECT_EQ(load(c.yaml), c.want);
  }
  // An empty list is one rule that is not blank: it fails rather than taking a default.
  ASSERT_NE(load("accidental_death_share: []\n"), "");
  ASSERT_TRUE(h.accidental_death_share->rules);
  EXPECT_EQ(h.accidental_death_share->rules->size(), 1u);
  EXPECT_FALSE(h.accidental_death_share->rules->front().blankValue);

  // A table that exists is refused the same way, and is not reported again as unread.
  write("model/adb_share.csv", "plan,value\nA,0.1\n");
  EXPECT_EQ(load("accidental_death_share: {from_table: adb_share.csv}\n"), cases[4].want);
}

}  // namespace
}  // namespace quorvelin::assumptions
