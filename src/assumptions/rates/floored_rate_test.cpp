#include "assumptions/rates/floored_rate.h"

#include <gtest/gtest.h>

#include "assumptions/varying/blockleaves.h"

#include <algorithm>
#include <thread>

#include "assumptions/varying/varying_tables.h"
#include "base/strings.h"
#include "testkit/temp_dir.h"
#include "yamlx/checks.h"
#include "yamlx/decode.h"
#include "yamlx/test_helpers.h"

namespace quorvelin::assumptions {
namespace {

using yamlx::testutil::msg;

struct dividendsBlock {
  std::optional<Varying<flooredRateFile>> AccumulationRate;
  template <class V>
  void visitFields(V&& v) {
    v("accumulation_rate", AccumulationRate);
  }
};

Policy flooredPolicy(std::initializer_list<std::pair<const std::string, std::string>> attrs, std::string plan = "A") {
  Policy p;
  p.Sex = Sex::Female;
  p.IssueAge = 50;
  p.PlanCode = std::move(plan);
  p.Attrs = MakeAttrs(attrs);
  return p;
}

std::string flooredText(const flooredRateFile& f) {
  if (f.number) return base::Sprintf("number %v", *f.number);
  if (!f.Map) return "none";
  const rateSourceFile& s = f.Map->Source;
  return base::Sprintf("map rate=%v tenor=%s scalar=%v spread=%v floor=%v", s.rate.value_or(-9), s.tenor.value_or(""),
                       s.scalar.value_or(-9), s.spread.value_or(-9), f.Map->Floor.value_or(-9));
}

TEST(FlooredRateFile, ReadsANumberOrARateSourceWithAFloor) {
  struct Case {
    std::string yaml, want;
  } cases[] = {
      {"0.045", "number 0.045"},
      {"{tenor: 10y, spread: 0.01, floor: 0.03}", "map rate=-9 tenor=10y scalar=-9 spread=0.01 floor=0.03"},
      {"{rate: 0.05}", "map rate=0.05 tenor= scalar=-9 spread=-9 floor=-9"},
      {"5%", "\"5%\": give a rate (0.04) or a rate source ({tenor: 5y, scalar: 1, spread: 0.02} or {rate: 0.04})"},
      {"portfolio", "portfolio is an earned rate (earned_rate: portfolio); give a rate or a rate source here"},
      {"{from_inforce: r, codes: {A: 0.03}}",
       "accumulation_rate takes codes only for a value that is one number or text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    dividendsBlock b;
    const std::string err = msg(yamlx::Decode("accumulation_rate: " + c.yaml, b));
    if (!err.empty()) {
      EXPECT_NE(err.find(c.want), std::string::npos) << err;
      continue;
    }
    ASSERT_TRUE(b.AccumulationRate && b.AccumulationRate->IsFlat());
    EXPECT_EQ(flooredText(b.AccumulationRate->rules->front().value), c.want);
  }
  // Neither tenor nor anything beside from_inforce is read per record.
  for (const char* bad : {"{tenor: {from_inforce: t}}", "{from_inforce: r, floor: 0.03}"}) {
    dividendsBlock b;
    EXPECT_NE(msg(yamlx::Decode(std::string("accumulation_rate: ") + bad, b)), "") << bad;
  }
}

TEST(FlooredRateFile, ALeafReadKeepsItsDefaultInTheRuleAndReadsEachRecord) {
  dividendsBlock b;
  ASSERT_EQ(msg(yamlx::Decode("accumulation_rate: {tenor: 10y, spread: {from_inforce: s, default: 0.01}, "
                              "floor: {from_inforce: fl}}\n",
                              b)),
            "");
  const Varying<flooredRateFile>& v = *b.AccumulationRate;
  const rule<flooredRateFile>& r = v.rules->front();
  ASSERT_TRUE(r.leaves);
  ASSERT_EQ(r.leaves->size(), 2u);
  EXPECT_EQ((*r.leaves)[0].key, "spread");
  EXPECT_EQ((*r.leaves)[1].key, "floor");
  EXPECT_EQ(r.value.Map->Source.spread, 0.01);

  // Records read at once get their own numbers; the rule keeps its placeholders.
  std::string errA, errB;
  std::thread ta([&] {
    for (int i = 0; i < 200 && errA.empty(); ++i) {
      base::Result<Resolved<flooredRateFile>> got = v.For(flooredPolicy({{"s", " 0.02 "}, {"fl", "0.03"}}));
      if (!got) errA = msg(got.error());
      else if ((*got)->Map->Source.spread != 0.02 || (*got)->Map->Floor != 0.03) errA = "A got B's numbers";
    }
  });
  std::thread tb([&] {
    for (int i = 0; i < 200 && errB.empty(); ++i) {
      base::Result<Resolved<flooredRateFile>> got = v.For(flooredPolicy({{"s", ""}, {"fl", "0.05"}}));
      if (!got) errB = msg(got.error());
      else if ((*got)->Map->Source.spread != 0.01 || (*got)->Map->Floor != 0.05) errB = "B got A's numbers";
    }
  });
  ta.join();
  tb.join();
  EXPECT_EQ(errA, "");
  EXPECT_EQ(errB, "");
  EXPECT_EQ(r.value.Map->Source.spread, 0.01);
  EXPECT_EQ(r.value.Map->Floor, 0);

  // The rule stores a leaf's default where the record's number goes.
  ASSERT_EQ(msg(yamlx::Decode("accumulation_rate: {rate: {from_inforce: r, default: 0.04}, floor: 0.03}\n", b)), "");
  const rule<flooredRateFile>& withRate = b.AccumulationRate->rules->front();
  ASSERT_TRUE(withRate.leaves);
  ASSERT_EQ(withRate.leaves->size(), 1u);
  EXPECT_EQ((*withRate.leaves)[0].key, "rate");
  EXPECT_EQ(flooredText(withRate.value), "map rate=0.04 tenor= scalar=-9 spread=-9 floor=0.03");
}

TEST(FlooredRateFile, AWholeValueFromTheInforceFileIsAFixedRateAfterItsOperators) {
  dividendsBlock b;
  ASSERT_EQ(msg(yamlx::Decode("accumulation_rate: {from_inforce: r, default: {rate: 0.04, floor: 0.03}, "
                              "apply: [{times: 1.1}]}\n",
                              b)),
            "");
  const Varying<flooredRateFile>& v = *b.AccumulationRate;
  base::Result<Resolved<flooredRateFile>> got = v.For(flooredPolicy({{"r", "0.06"}}));
  ASSERT_TRUE(got) << msg(got.error());
  EXPECT_EQ((*got)->number, 0.06 * 1.1);
  EXPECT_FALSE((*got)->Map);
  // A blank cell takes the default as written, without the operators.
  got = v.For(flooredPolicy({{"r", ""}}));
  ASSERT_TRUE(got) << msg(got.error());
  EXPECT_EQ(flooredText(**got), "map rate=0.04 tenor= scalar=-9 spread=-9 floor=0.03");
  for (const char* bad : {"abc", " 0.035"}) {
    got = v.For(flooredPolicy({{"r", bad}}));
    ASSERT_FALSE(got) << bad;
    EXPECT_NE(msg(got.error()).find("number"), std::string::npos) << msg(got.error());
  }
}

std::string builtText(const FlooredRate& f) {
  return base::Sprintf("rate=%v tenor=%s scalar=%v spread=%v floor=%v", f.Source.Rate, f.Source.Tenor,
                       f.Source.Scalar, f.Source.Spread, f.Floor.value_or(-9));
}

TEST(BuildFlooredRate, BuildsEachRuleAndReportsEveryBadOne) {
  std::vector<base::Error> errs;
  Varying<FlooredRate> absent = buildFlooredRate("dividends", nullptr, "accumulation_rate", true, yamlx::AboveMinusOne, errs);
  EXPECT_TRUE(errs.empty());
  EXPECT_TRUE(absent.IsFlat());
  EXPECT_EQ(absent.name, "dividends.accumulation_rate");
  EXPECT_EQ(builtText(absent.rules->front().value), "rate=0 tenor= scalar=1 spread=0 floor=-9");

  // Each rule keeps what its build gave, also beside its error: the last
  // rule's value and the error.
  struct Case {
    std::string yaml;
    bool floored;
    std::string last, err;
  } cases[] = {
      {"0.04", true, "rate=0.04 tenor= scalar=1 spread=0 floor=-9", ""},
      {"{tenor: 10y, spread: 0.01, floor: 0.03}", true, "rate=0 tenor=10y scalar=1 spread=0.01 floor=0.03", ""},
      {"-1", true, "rate=-1 tenor= scalar=1 spread=0 floor=-9",
       "dividends.accumulation_rate = -1 must be greater than -1"},
      {"{rate: -2}", true, "rate=-2 tenor= scalar=1 spread=0 floor=-9",
       "dividends.accumulation_rate = -2 must be greater than -1"},
      {"{rate: 0.05, floor: -1.5}", true, "rate=0.05 tenor= scalar=1 spread=0 floor=-1.5",
       "dividends.accumulation_rate.floor = -1.5 must be greater than -1"},
      {"{rate: 0.02, floor: -1}", true, "rate=0.02 tenor= scalar=1 spread=0 floor=-1",
       "dividends.accumulation_rate.floor = -1 must be greater than -1"},
      {"{rate: 0.05, floor: 0.01}", false, "rate=0.05 tenor= scalar=1 spread=0 floor=-9",
       "dividends.accumulation_rate.floor: this rate takes no floor"},
      {"[{plan: A, value: 0.03}, {plan: B, value: -1}, {value: {rate: -3}}]", true,
       "rate=-3 tenor= scalar=1 spread=0 floor=-9",
       "rule 2: dividends.accumulation_rate = -1 must be greater than -1\n"
       "rule 3: dividends.accumulation_rate = -3 must be greater than -1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    dividendsBlock b;
    ASSERT_EQ(msg(yamlx::Decode("accumulation_rate: " + c.yaml, b)), "");
    errs.clear();
    Varying<FlooredRate> built =
        buildFlooredRate("dividends", &*b.AccumulationRate, "accumulation_rate", c.floored, yamlx::AboveMinusOne, errs);
    EXPECT_EQ(msg(base::Join(errs)), c.err);
    ASSERT_EQ(built.rules->size(), b.AccumulationRate->rules->size());
    EXPECT_EQ(builtText(built.rules->back().value), c.last);
  }
}

TEST(BuildFlooredRate, AFloorReadPerRecordIsCheckedForThatRecord) {
  dividendsBlock b;
  ASSERT_EQ(msg(yamlx::Decode("accumulation_rate: {rate: 0.04, floor: {from_inforce: fl}}\n", b)), "");
  std::vector<base::Error> errs;
  Varying<FlooredRate> built =
      buildFlooredRate("dividends", &*b.AccumulationRate, "accumulation_rate", true, yamlx::AboveMinusOne, errs);
  ASSERT_TRUE(errs.empty()) << msg(base::Join(errs));
  base::Result<Resolved<FlooredRate>> got = built.For(flooredPolicy({{"fl", "0.02"}}));
  ASSERT_TRUE(got) << msg(got.error());
  EXPECT_EQ(builtText(**got), "rate=0.04 tenor= scalar=1 spread=0 floor=0.02");
  got = built.For(flooredPolicy({{"fl", "-2"}}));
  ASSERT_FALSE(got);
  EXPECT_EQ(msg(got.error()),
            "dividends.accumulation_rate: floor read from in-force attribute fl = -2: "
            "dividends.accumulation_rate.floor = -2 must be greater than -1");
  // A whole value read per record goes through the same build.
  ASSERT_EQ(msg(yamlx::Decode("accumulation_rate: {from_inforce: r}\n", b)), "");
  built = buildFlooredRate("dividends", &*b.AccumulationRate, "accumulation_rate", true, yamlx::AboveMinusOne, errs);
  got = built.For(flooredPolicy({{"r", "-1"}}));
  ASSERT_FALSE(got);
  EXPECT_NE(msg(got.error()).find("dividends.accumulation_rate = -1 must be greater than -1"), std::string::npos)
      << msg(got.error());
}

TEST(BuildFlooredRate, KeepsFlatnessAndTheAttributesTheWrittenValueUses) {
  struct Case {
    std::string yaml;
    bool flat;
  } cases[] = {
      {"{tenor: 10y, spread: 0.01, floor: 0.03}", true},
      {"[{plan: A, value: 0.03}]", false},
      {"[{plan: A, value: 0.03}, {value: 0.04}]", false},
      {"{from_inforce: r, default: 0.03}", false},
      // A number read per record makes the value vary by record.
      {"{rate: 0.04, floor: {from_inforce: fl, default: 0.01}}", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    dividendsBlock b;
    ASSERT_EQ(msg(yamlx::Decode("accumulation_rate: " + c.yaml, b)), "");
    std::vector<base::Error> errs;
    Varying<FlooredRate> built =
        buildFlooredRate("dividends", &*b.AccumulationRate, "accumulation_rate", true, yamlx::AboveMinusOne, errs);
    ASSERT_TRUE(errs.empty()) << msg(base::Join(errs));
    EXPECT_EQ(built.IsFlat(), c.flat);
    EXPECT_EQ(built.IsFlat(), b.AccumulationRate->IsFlat());
    // The same uses, now under the block's key.
    std::vector<AttributeUse> uses = b.AccumulationRate->attributeUses();
    for (AttributeUse& u : uses) u.Key = "dividends." + u.Key;
    EXPECT_TRUE(built.attributeUses() == uses);
  }
}

TEST(BuildFlooredRate, AChargedRateGivesItsSourcesAndConvertsRecordNumbersTheSameWay) {
  dividendsBlock b;
  ASSERT_EQ(msg(yamlx::Decode("accumulation_rate: [{plan: A, value: {tenor: 10y, spread: 0.01}}, "
                              "{from_inforce: r, apply: [{plus: 0.01}]}]\n",
                              b)),
            "");
  std::vector<base::Error> errs;
  Varying<FlooredRate> charged =
      buildFlooredRate("policy_loans", &*b.AccumulationRate, "charged_rate", false, yamlx::NonNegative, errs);
  ASSERT_TRUE(errs.empty()) << msg(base::Join(errs));
  for (auto [yaml, want] : {std::pair<std::string, std::string>{"{rate: 0.05, floor: 0.01}",
                                                                 "policy_loans.charged_rate.floor: this rate takes no floor"},
                            {"-0.01", "policy_loans.charged_rate = -0.01 must not be negative"},
                            {"{tenor: 5y, spread: -0.5}", ""}}) {
    SCOPED_TRACE(yaml);
    dividendsBlock loan;
    ASSERT_EQ(msg(yamlx::Decode("accumulation_rate: " + yaml, loan)), "");
    std::vector<base::Error> loanErrs;
    buildFlooredRate("policy_loans", &*loan.AccumulationRate, "charged_rate", false, yamlx::NonNegative, loanErrs);
    EXPECT_EQ(msg(base::Join(loanErrs)), want);
  }
  Varying<scenarios::RateSource> sources = chargedRateSources(charged);
  EXPECT_EQ(sources.name, "policy_loans.charged_rate");
  base::Result<Resolved<scenarios::RateSource>> got = sources.For(flooredPolicy({}, "A"));
  ASSERT_TRUE(got) << msg(got.error());
  EXPECT_EQ((*got)->Tenor, "10y");
  got = sources.For(flooredPolicy({{"r", "0.05"}}, "B"));
  ASSERT_TRUE(got) << msg(got.error());
  EXPECT_EQ((*got)->Rate, 0.05 + 0.01);
  got = sources.For(flooredPolicy({{"r", "-0.5"}}, "B"));
  ASSERT_FALSE(got);
  EXPECT_NE(msg(got.error()).find("policy_loans.charged_rate = -0.49 must not be negative"), std::string::npos)
      << msg(got.error());
}

// Tables of floored rates: every cell is a fixed rate without a floor.
class FlooredRateTables : public testkit::TempDirTest {
 protected:
  // Decodes `yaml` under accumulation_rate and reads its tables; "" or the errors, one a line.
  std::string load(const std::string& yaml, dividendsBlock& b) {
    const std::string doc = "accumulation_rate: " + yaml + "\n";
    const std::string base = write("model/base.yaml", doc);
    if (std::string err = msg(yamlx::Decode(doc, b)); !err.empty()) return err;
    std::vector<base::Error> errs = resolveTables(b, base);
    return errs.empty() ? "" : msg(base::Join(std::move(errs)));
  }
  // The resolved written value for a record, as text.
  static std::string at(const Varying<flooredRateFile>& v, const Policy& p) {
    base::Result<Resolved<flooredRateFile>> got = v.For(p);
    return got ? flooredText(**got) : "error: " + msg(got.error());
  }
};

TEST_F(FlooredRateTables, AKeyTableGivesOneFixedRatePerCombination) {
  struct Case {
    std::string name, csv, apply;
    std::vector<std::pair<Sex, std::string>> want;  // by sex
  } cases[] = {
      {"one key column", "sex,value\nF,0.03\nM,0.04\n", "", {{Sex::Female, "number 0.03"}, {Sex::Male, "number 0.04"}}},
      // An index column is read at its first value only.
      {"indexed",
       "sex,policy_year,value\nF,1,0.03\nF,2,0.05\nM,1,0.04\nM,2,0.06\n",
       "",
       {{Sex::Female, "number 0.03"}, {Sex::Male, "number 0.04"}}},
      // Units in the header are accepted: the key declares none to compare with.
      {"units",
       "# units: percent\nsex,value\nF,0.03\nM,0.04\n",
       "",
       {{Sex::Female, "number 0.03"}, {Sex::Male, "number 0.04"}}},
      // Operators apply to every cell; cells outside 0 to 1 are not refused.
      {"apply",
       "sex,value\nF,0.08\nM,1.2\n",
       ", apply: [{times: 0.5}]",
       {{Sex::Female, base::Sprintf("number %v", 0.08 * 0.5)}, {Sex::Male, base::Sprintf("number %v", 1.2 * 0.5)}}},
      {"unbounded", "sex,value\nF,-0.3\nM,1.2\n", "", {{Sex::Female, "number -0.3"}, {Sex::Male, "number 1.2"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write("model/rates.csv", c.csv);
    dividendsBlock b;
    ASSERT_EQ(load("{from_table: rates.csv" + c.apply + "}", b), "");
    const Varying<flooredRateFile>& v = *b.AccumulationRate;
    EXPECT_TRUE(v.pendingTables().empty());
    ASSERT_EQ(v.rules->size(), 2u);
    for (const rule<flooredRateFile>& r : *v.rules) {
      EXPECT_TRUE(r.from.empty() && !r.read && !r.grid && !r.leaves && r.ages.empty() && r.tkind == 0);
      EXPECT_FALSE(r.value.Map);
    }
    for (const auto& [sex, want] : c.want) {
      Policy p = flooredPolicy({});
      p.Sex = sex;
      EXPECT_EQ(at(v, p), want);
    }
  }
}

TEST_F(FlooredRateTables, BuildingChecksEveryCell) {
  write("model/rates.csv", "sex,value\nF,0.03\nM,-1.5\n");
  dividendsBlock b;
  ASSERT_EQ(load("{from_table: rates.csv}", b), "");
  std::vector<base::Error> errs;
  Varying<FlooredRate> built =
      buildFlooredRate("dividends", &*b.AccumulationRate, "accumulation_rate", true, yamlx::AboveMinusOne, errs);
  ASSERT_EQ(errs.size(), 1u);
  EXPECT_EQ(msg(errs.front()), "rule 2: dividends.accumulation_rate = -1.5 must be greater than -1");
}

TEST_F(FlooredRateTables, ARuleTableExpandsIntoItsRowsAndAClosingRule) {
  write("model/rows.csv", "sex,plan,value\nF,A,0.03\nM,A,0.04\nF,B,0.05\n");
  dividendsBlock b;
  ASSERT_EQ(load("[{plan: A, from_table: rows.csv}, {value: 0.09}]", b), "");
  const Varying<flooredRateFile>& v = *b.AccumulationRate;
  EXPECT_TRUE(v.pendingTables().empty());
  // The plan B row contradicts the rule's condition and is dropped.
  ASSERT_EQ(v.rules->size(), 4u);
  EXPECT_EQ(v.rowTables.size(), 1u);
  Policy f = flooredPolicy({}, "A");
  EXPECT_EQ(at(v, f), "number 0.03");
  f.Sex = Sex::Male;
  EXPECT_EQ(at(v, f), "number 0.04");
  EXPECT_EQ(at(v, flooredPolicy({}, "B")), "number 0.09");
}

TEST_F(FlooredRateTables, AFailureLeavesTheOtherTablesPending) {
  struct Case {
    std::string name, yaml, want;
    size_t pending;  // 1: the second rule's table is still reported as not read, and only it
  } cases[] = {
      // A failing leaf table stops the reading: the rule table stays pending.
      {"leaf",
       "[{plan: A, value: {rate: 0.04, floor: {from_table: missing.csv}}}, {plan: B, from_table: ok.csv}]",
       "missing.csv", 1},
      // A failing key-level table is not reported again as not read.
      {"key", "{from_table: missing.csv}", "missing.csv", 0},
      {"three indexes", "{from_table: wide.csv}", "index columns; a table steps along one or two", 0},
      {"between without index", "{from_table: ok.csv, between: interpolate}",
       "between applies to a table read over time (by attained age)", 0},
  };
  write("model/ok.csv", "sex,value\nF,0.03\nM,0.04\n");
  write("model/wide.csv", "policy_year,attained_age,issue_age,value\n1,50,50,0.03\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dividendsBlock b;
    const std::string err = load(c.yaml, b);
    EXPECT_NE(err.find(c.want), std::string::npos) << err;
    std::vector<std::string> pending;
    for (const base::Error& e : b.AccumulationRate->pendingTables()) pending.push_back(msg(e));
    if (c.pending == 0) {
      EXPECT_TRUE(pending.empty()) << pending.front();
    } else {
      // Only the rule table: the leaf's failed table is reported once, by its error.
      EXPECT_EQ(pending, std::vector<std::string>{"accumulation_rate rule 2: the table ok.csv was not read"});
    }
  }
}

}  // namespace
}  // namespace quorvelin::assumptions
