#include "assumptions/rates/year_rates.h"

#include <gtest/gtest.h>

#include "assumptions/varying/blockleaves.h"

#include "base/strings.h"
#include "testkit/temp_dir.h"
#include "yamlx/checks.h"
#include "yamlx/decode.h"
#include "yamlx/test_helpers.h"

namespace quorvelin::assumptions {
namespace {

using yamlx::testutil::msg;

struct strategyBlock {
  std::optional<Varying<yearRatesFile>> Declared;
  template <class V>
  void visitFields(V&& v) {
    v("declared_rate_by_policy_year", Declared);
  }
};

Policy yearPolicy(std::initializer_list<std::pair<const std::string, std::string>> attrs, std::string plan = "A") {
  Policy p;
  p.Sex = Sex::Male;
  p.IssueAge = 55;
  p.PlanCode = std::move(plan);
  p.Attrs = MakeAttrs(attrs);
  return p;
}

std::string writtenText(const yearRatesFile& f) {
  if (f.Source)
    return base::Sprintf("source rate=%v tenor=%s scalar=%v spread=%v", f.Source->rate.value_or(-9),
                         f.Source->tenor.value_or(""), f.Source->scalar.value_or(-9), f.Source->spread.value_or(-9));
  if (f.earned) return base::Sprintf("earned target=%v", f.earned->TargetSpread.value_or(-9));
  if (f.byYear) return base::Sprintf("years %v", *f.byYear);
  return "none";
}

const char* const kRefused = "give rates by policy year ([0.03]) or a rate source ({tenor: 5y, scalar: 1, spread: -0.01})";

TEST(YearRatesFile, ReadsAListASourceOrAnEarnedRate) {
  struct Case {
    std::string yaml, want;
  } cases[] = {
      {"0.03", "years [0.03]"},
      {"[0.03]", "years [0.03]"},
      {"[0.03, 0.035, -1]", "years [0.03 0.035 -1]"},
      {"{tenor: 5y, scalar: 1, spread: -0.01}", "source rate=-9 tenor=5y scalar=1 spread=-0.01"},
      {"{earned_rate: portfolio, target_spread: 0.015}", "earned target=0.015"},
      {"[{rate: 0.03}]", kRefused},
      {"3%", kRefused},
      {"{earned_rate: portfolio, tenor: 5y}", "tenor"},
      {"{earned_rate: portfolio, target_spread: {from_inforce: s, default: 0.01}}", "target_spread"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    strategyBlock b;
    const std::string err = msg(yamlx::Decode("declared_rate_by_policy_year: " + c.yaml, b));
    if (!err.empty()) {
      EXPECT_NE(err.find(c.want), std::string::npos) << err;
      continue;
    }
    ASSERT_TRUE(b.Declared && b.Declared->IsFlat());
    EXPECT_EQ(writtenText(b.Declared->rules->front().value), c.want);
  }
}

TEST(YearRatesFile, ASourceNumberReadPerRecordKeepsItsDefaultInTheRule) {
  strategyBlock b;
  ASSERT_EQ(msg(yamlx::Decode("declared_rate_by_policy_year: {tenor: 5y, spread: {from_inforce: s, default: 0.01}}\n",
                              b)),
            "");
  const rule<yearRatesFile>& r = b.Declared->rules->front();
  ASSERT_TRUE(r.leaves);
  ASSERT_EQ(r.leaves->size(), 1u);
  EXPECT_EQ((*r.leaves)[0].key, "spread");
  EXPECT_EQ(r.value.Source->spread, 0.01);
  base::Result<Resolved<yearRatesFile>> got = b.Declared->For(yearPolicy({{"s", "0.02"}}));
  ASSERT_TRUE(got) << msg(got.error());
  EXPECT_EQ((*got)->Source->spread, 0.02);
  EXPECT_EQ(r.value.Source->spread, 0.01);
}

TEST(YearRatesFile, AWholeValueFromTheInforceFileIsOneRateAfterItsOperators) {
  strategyBlock b;
  ASSERT_EQ(msg(yamlx::Decode("declared_rate_by_policy_year: {from_inforce: r, default: [0.03, 0.02], "
                              "apply: [{times: 2}]}\n",
                              b)),
            "");
  base::Result<Resolved<yearRatesFile>> got = b.Declared->For(yearPolicy({{"r", "0.045"}}));
  ASSERT_TRUE(got) << msg(got.error());
  EXPECT_EQ((*got)->years(), std::vector<double>{0.045 * 2});
  got = b.Declared->For(yearPolicy({{"r", ""}}));
  ASSERT_TRUE(got) << msg(got.error());
  EXPECT_EQ((*got)->years(), (std::vector<double>{0.03, 0.02}));

  const std::string err = msg(yamlx::Decode("declared_rate_by_policy_year: [{plan: A, from_inforce: r, apply: [{times: 2}]}, "
                                            "{from_inforce: q}]\n",
                                            b));
  EXPECT_NE(err.find("every from_inforce rule takes the same apply (the operators a file merged over this one "
                     "applies)"),
            std::string::npos)
      << err;
}

TEST(BuildYearRates, BuildsListsSourcesAndEarnedRates) {
  // The last rule's value, kept also beside the error, and the error.
  struct Case {
    std::string yaml;
    bool earned;
    std::string last, err;
  } cases[] = {
      {"[0.03, 0.04]", false, "years [0.03 0.04]", ""},
      {"{tenor: 5y, spread: 0.01}", false, "source rate=0 tenor=5y scalar=1 spread=0.01", ""},
      {"{earned_rate: {tenor: 5y, spread: 0.5}, target_spread: 0.25}", true,
       "source rate=0 tenor=5y scalar=1 spread=0.25", ""},
      {"{earned_rate: 0.05, target_spread: 0.01}", true, "source rate=0.04 tenor= scalar=1 spread=0", ""},
      {"{earned_rate: portfolio, target_spread: 0.01}", true, "source rate=0 tenor= scalar=1 spread=-0.01 portfolio",
       ""},
      {"{target_spread: 0.01}", true, "source rate=-0.01 tenor= scalar=1 spread=0", ""},
      {"{earned_rate: {portfolio: core}}", true, "source rate=0 tenor= scalar=1 spread=0",
       "s.declared.earned_rate.portfolio: earned rate portfolio core: only ALL in this release; tagged portfolios "
       "come later"},
      {"{earned_rate: 0.05, target_spread: .nan}", true, "source rate=0.05 tenor= scalar=1 spread=0",
       "s.declared.target_spread = NaN is not a finite number"},
      {"{rate: 0.02, scalar: -1}", false, "source rate=0 tenor= scalar=0 spread=0",
       "s.declared: scalar and spread apply to a scenario tenor; with a specified rate, leave them at 1 and 0"},
      {"{earned_rate: 0.05}", false, "years []",
       "s.declared takes rates by policy year or a rate source, not an earned rate less a target spread"},
      {"[{plan: A, value: 0.03}, {plan: B, value: {earned_rate: 0.05}}, {value: 0.02}]", false, "years [0.02]",
       "rule 2: s.declared takes rates by policy year or a rate source, not an earned rate less a target spread"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    strategyBlock b;
    ASSERT_EQ(msg(yamlx::Decode("declared_rate_by_policy_year: " + c.yaml, b)), "");
    auto [built, err] = buildYearRates("s.declared", c.earned, *b.Declared);
    EXPECT_EQ(b.Declared->name, "");  // the written value is left as it was
    EXPECT_EQ(msg(err), c.err);
    ASSERT_EQ(built.rules->size(), b.Declared->rules->size());
    const YearRates& v = built.rules->back().value;
    std::string got;
    if (v.Source)
      got = base::Sprintf("source rate=%v tenor=%s scalar=%v spread=%v%s", v.Source->Rate, v.Source->Tenor,
                          v.Source->Scalar, v.Source->Spread, v.Source->Portfolio ? " portfolio" : "");
    else
      got = base::Sprintf("years %v", v.years());
    EXPECT_EQ(got, c.last);
    // A list is shared with the written rule, not copied.
    if (!v.Source && !err) {
      EXPECT_EQ(v.ByPolicyYear.get(), b.Declared->rules->back().value.byYear.get());
    }
  }
}

TEST(BuildYearRates, ChecksEveryYearAndRecordsReadFromTheInforceFile) {
  strategyBlock b;
  ASSERT_EQ(msg(yamlx::Decode("declared_rate_by_policy_year: {from_inforce: r}\n", b)), "");
  auto [built, err] = buildYearRates("s.declared", true, *b.Declared);
  ASSERT_FALSE(err) << msg(err);
  base::Result<Resolved<YearRates>> got = built.For(yearPolicy({{"r", "-2"}}));
  ASSERT_TRUE(got) << msg(got.error());
  EXPECT_EQ((*got)->years(), std::vector<double>{-2});
  for (auto [text, want] : {std::pair<const char*, const char*>{"abc", "is not a number"}, {"NaN", "finite number"}}) {
    got = built.For(yearPolicy({{"r", text}}));
    ASSERT_FALSE(got) << text;
    EXPECT_NE(msg(got.error()).find(want), std::string::npos) << msg(got.error());
  }
  // Validate checks what each record reads from then on.
  EXPECT_TRUE(built.Validate(checkYearRates("fixed_indexed_annuity", nullptr, "s.declared")).empty());
  got = built.For(yearPolicy({{"r", "-2"}}));
  ASSERT_FALSE(got);
  EXPECT_NE(msg(got.error()).find("s.declared[0] = -2 must be greater than -1"), std::string::npos) << msg(got.error());

  const std::function<base::Error(const YearRates&)> check = checkYearRates("fixed_indexed_annuity", nullptr, "k");
  EXPECT_EQ(msg(check(YearRates{})), "k: give at least one rate");
  EXPECT_EQ(msg(check(YearRates{.ByPolicyYear = std::make_shared<const std::vector<double>>(
                          std::vector<double>{0.03, -1})})),
            "k[1] = -1 must be greater than -1");
  EXPECT_NE(msg(check(YearRates{.Source = scenarios::RateSource{.Tenor = "5y", .Scalar = 1}})), "");
  YearRates three{.ByPolicyYear = std::make_shared<const std::vector<double>>(std::vector<double>{0.01, 0.02, 0.03})};
  EXPECT_EQ(three.Year(1), 0.01);
  EXPECT_EQ(three.Year(3), 0.03);
  EXPECT_EQ(three.Year(40), 0.03);
}

class YearRateTables : public testkit::TempDirTest {
 protected:
  base::Result<Varying<yearRatesFile>> load(const std::string& csv, bool monthly = false) {
    Varying<yearRatesFile> v;
    v.path = "s.declared";
    auto t = std::make_shared<pendingTable>();
    t->key = v.path;
    t->file.File = write("model/rates.csv", csv);
    t->indexes = {"policy_year", "attained_age", "calendar_year", "projection_year", "issue_age"};
    t->monthly = monthly;
    v.fromTable = t;
    QV_TRY(v.loadTable(write("model/base.yaml", "")));
    return v;
  }
};

TEST_F(YearRateTables, AGridIsReadAtEachAnniversaryIntoItsOwnList) {
  std::string csv = "issue_age,calendar_year,rate\n";
  for (int a = 40; a <= 60; a += 10)
    for (int y = 2020; y <= 2030; ++y) csv += base::Sprintf("%d,%d,%v\n", a, y, 0.001 * (y - 2000));
  base::Result<Varying<yearRatesFile>> written = load(csv);
  ASSERT_TRUE(written) << msg(written.error());
  auto [built, err] = buildYearRates("s.declared", true, *written);
  ASSERT_FALSE(err) << msg(err);
  ASSERT_EQ(built.rules->size(), 1u);
  const YearRates& stored = built.rules->front().value;
  const std::vector<double> before = stored.years();
  Policy p = yearPolicy({});
  p.IssueAge = 50;
  p.Clock.Start = 2026 * 12;
  base::Result<Resolved<YearRates>> got = built.ForFrom(p, 0);
  ASSERT_TRUE(got) << msg(got.error());
  ASSERT_EQ((*got)->years().size(), 151u);
  EXPECT_EQ((*got)->years()[0], 0.001 * 26);
  EXPECT_EQ((*got)->years()[150], 0.001 * 30);
  EXPECT_EQ(stored.years(), before);  // the rule's own list is left as it was

  YearRates withSource{.Source = scenarios::RateSource{.Tenor = "5y", .Scalar = 1}};
  withSource.setAnniversaryList({0.01, 0.02});
  EXPECT_EQ(withSource.years(), (std::vector<double>{0.01, 0.02}));
  EXPECT_TRUE(withSource.Source);
}

TEST_F(YearRateTables, ATableReadMonthByMonthWithoutAgesIsRefused) {
  base::Result<Varying<yearRatesFile>> written = load("calendar_year,rate\n2026,0.03\n2027,0.04\n", true);
  ASSERT_FALSE(written);
  EXPECT_NE(msg(written.error()).find("this input reads its table at each policy anniversary, not month by month"),
            std::string::npos)
      << msg(written.error());
  written = load("attained_age,policy_year,rate\n50,1,0.03\n50,2,0.04\n51,1,0.03\n51,2,0.04\n", true);
  EXPECT_TRUE(written) << msg(written.error());
}

// Builds the declared rate written as `yaml` under `name`.
Varying<YearRates> builtDeclared(const std::string& yaml, std::string_view name = "s.declared") {
  strategyBlock b;
  EXPECT_EQ(msg(yamlx::Decode("declared_rate_by_policy_year: " + yaml + "\n", b)), "");
  if (!b.Declared) return {};
  auto [built, err] = buildYearRates(name, true, *b.Declared);
  EXPECT_FALSE(err) << msg(err);
  return std::move(built);
}

TEST(BuiltYearRates, IsFlatOnlyForOneUnconditionalPlainRule) {
  struct Case {
    std::string yaml;
    bool flat;
  } cases[] = {
      {"[0.03, 0.035]", true},
      {"{tenor: 5y, scalar: 1, spread: -0.01}", true},
      {"[{plan: A, value: 0.03}]", false},
      {"[{plan: A, value: 0.03}, {value: 0.04}]", false},
      {"{from_inforce: r, default: 0.03}", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    EXPECT_EQ(builtDeclared(c.yaml).IsFlat(), c.flat);
  }
  EXPECT_FALSE(Varying<YearRates>{}.IsFlat());
  // The strategy builder's default for a fixed method: one rule of [0].
  Varying<YearRates> fallback;
  fallback.name = "fixed_indexed_annuity.strategies[0].declared_rate_by_policy_year";
  rule<YearRates> zero;
  zero.value.ByPolicyYear = std::make_shared<const std::vector<double>>(1, 0.0);
  fallback.rules = std::make_shared<const std::vector<rule<YearRates>>>(std::vector<rule<YearRates>>{zero});
  EXPECT_TRUE(fallback.IsFlat());
  ASSERT_EQ(fallback.Values().size(), 1u);
  EXPECT_EQ(fallback.Values().front().years(), std::vector<double>{0});
}

TEST(BuiltYearRates, ResolvesTheFirstMatchingRuleAndListsValuesWithoutInforceReads) {
  Varying<YearRates> v = builtDeclared(
      "[{plan: A, value: [0.03]}, {plan: [A, B], value: [0.05]}, "
      "{plan: C, from_inforce: r}, "
      "{plan: D, value: {tenor: 5y, scalar: 1}}]");
  base::Result<Resolved<YearRates>> got = v.For(yearPolicy({}, "A"));
  ASSERT_TRUE(got) << msg(got.error());
  EXPECT_EQ((*got)->years(), std::vector<double>{0.03});
  // Resolving shares the rule's list rather than copying it.
  EXPECT_EQ((*got)->ByPolicyYear.get(), v.rules->front().value.ByPolicyYear.get());
  got = v.For(yearPolicy({}, "E"));
  ASSERT_FALSE(got);
  EXPECT_NE(msg(got.error()).find("s.declared: no rule matches"), std::string::npos) << msg(got.error());
  // The rule reading the in-force file without a default is no value of its own.
  std::vector<YearRates> values = v.Values();
  ASSERT_EQ(values.size(), 3u);
  EXPECT_TRUE(values[2].Source);

  // A value with no rules gives no rates and no failure; without a
  // conversion a number from the in-force file is refused.
  Varying<YearRates> empty;
  got = empty.For(yearPolicy({}));
  ASSERT_TRUE(got) << msg(got.error());
  EXPECT_TRUE((*got)->years().empty());
  EXPECT_FALSE((*got)->Source);
  EXPECT_TRUE(empty.Values().empty());
  base::Result<YearRates> converted = empty.convert(0.03);
  ASSERT_FALSE(converted);
  EXPECT_EQ(msg(converted.error()), "takes no number from the in-force file");
}

TEST(BuiltYearRates, ValidateListsEveryFailingRule) {
  Varying<YearRates> v = builtDeclared(
      "[{plan: A, value: [0.03, -1]}, {plan: B, value: {tenor: 5y, scalar: 1}}, {plan: C, value: {rate: 0.02}}, "
      "{plan: D, value: [-2]}, {plan: E, from_inforce: r}]");
  std::vector<base::Error> errs = v.Validate(checkYearRates("fixed_indexed_annuity", nullptr, "k"));
  std::vector<std::string> got;
  for (const base::Error& e : errs) got.push_back(msg(e));
  EXPECT_EQ(got, (std::vector<std::string>{
                     "k[1] = -1 must be greater than -1",
                     "k reads a tenor, so give projection.scenarios.interest (or the deprecated "
                     "fixed_indexed_annuity.interest_scenarios)",
                     "k[0] = -2 must be greater than -1",
                 }));
}

// The indexed universal life builder's renaming.
std::string toIndexedUL(std::string_view s) {
  return base::ReplaceWholeWords(s, {"universal_life", "fixed_indexed_annuity"}, "indexed_universal_life");
}

TEST(BuiltYearRates, RenameReachesNamesAndTheFailuresOfEachRecord) {
  const std::string key = "universal_life.secondary_guarantees[0].credited_rate_by_policy_year";
  struct Case {
    std::string yaml, attr, text, want;
  } cases[] = {
      // A converted number failing the check after Validate.
      {"{from_inforce: r}", "r", "-2",
       "indexed_universal_life.secondary_guarantees[0].credited_rate_by_policy_year: in-force attribute r = \"-2\": "
       "indexed_universal_life.secondary_guarantees[0].credited_rate_by_policy_year[0] = -2 must be greater than -1"},
      // A number of a rate source read per record.
      {"{tenor: 5y, scalar: 1, spread: {from_inforce: s}}", "s", "abc", "indexed_universal_life"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    Varying<YearRates> v = builtDeclared(c.yaml, key);
    const std::shared_ptr<const std::vector<rule<YearRates>>> before = v.rules;
    (void)v.Validate([key](const YearRates& y) -> base::Error {
      if (y.Source) return {};
      return checkYearRates("universal_life", nullptr, key)(y);
    });
    base::Result<Resolved<YearRates>> plain = v.For(yearPolicy({{c.attr, c.text}}));
    ASSERT_FALSE(plain);
    v.rename(toIndexedUL);
    EXPECT_EQ(v.name, toIndexedUL(key));
    base::Result<Resolved<YearRates>> got = v.For(yearPolicy({{c.attr, c.text}}));
    ASSERT_FALSE(got);
    const std::string text = msg(got.error());
    EXPECT_NE(text.find(c.want), std::string::npos) << text;
    EXPECT_EQ(toIndexedUL(text), text) << "an old name is left: " << text;
    EXPECT_EQ(text, toIndexedUL(msg(plain.error())));
    // The renamed failure still leads to the one it replaces.
    EXPECT_NE(base::As<renamedError>(got.error()), nullptr) << text;
    // The rules other values may share are left as they were.
    EXPECT_EQ(before->size(), v.rules->size());
  }
}

TEST(BuiltYearRates, KeepsTheAttributesTheWrittenValueUses) {
  for (const char* yaml : {"[{plan: A, value: [0.03]}, {from_inforce: r, default: 0.02}]",
                           "{tenor: 5y, scalar: 1, spread: {from_inforce: s, default: 0.01}}"}) {
    SCOPED_TRACE(yaml);
    strategyBlock b;
    std::string err = msg(yamlx::Decode(std::string("declared_rate_by_policy_year: ") + yaml + "\n", b));
    if (!err.empty()) {
      ADD_FAILURE() << err;
      continue;
    }
    auto [built, berr] = buildYearRates("s.declared", true, *b.Declared);
    ASSERT_FALSE(berr) << msg(berr);
    // The same uses, now under the built value's name (a leaf's under name.leaf).
    auto underBuiltName = [](std::vector<AttributeUse> uses) {
      for (AttributeUse& u : uses)
        u.Key = "s.declared" + u.Key.substr(std::string_view("declared_rate_by_policy_year").size());
      return uses;
    };
    const std::vector<AttributeUse> uses = b.Declared->attributeUses();
    EXPECT_FALSE(uses.empty());
    EXPECT_TRUE(built.attributeUses() == underBuiltName(uses));
    EXPECT_TRUE(built.builtinUses() == underBuiltName(b.Declared->builtinUses()));
  }
}

}  // namespace
}  // namespace quorvelin::assumptions
