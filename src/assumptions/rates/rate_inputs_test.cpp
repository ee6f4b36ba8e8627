#include "assumptions/rates/rate_inputs.h"

#include <gtest/gtest.h>

#include <thread>

#include "assumptions/rates/rate_source_file.h"
#include "assumptions/varying/block.h"
#include "assumptions/varying/varying.h"
#include "assumptions/varying/varying_tables.h"
#include "base/strings.h"
#include "testkit/temp_dir.h"
#include "yamlx/checks.h"
#include "yamlx/decode.h"
#include "yamlx/test_helpers.h"

namespace quorvelin::assumptions {
namespace {

using scenarios::RateSource;
using yamlx::testutil::msg;

// The pricing block of a renewal as written.
struct Pricing {
  Varying<rateOrSourceFile> RiskFree;
  template <class V>
  void visitFields(V&& v) {
    v("risk_free", RiskFree);
  }
};

Policy renewalRecord(std::string plan = "A", std::string band = "2") {
  Policy p;
  p.Sex = Sex::Female;
  p.IssueAge = 60;
  p.PlanCode = std::move(plan);
  p.Attrs = MakeAttrs({{"band", std::move(band)}});
  return p;
}

// The written value mapped into rate sources under `name`, as a renewal builds it.
std::pair<Varying<RateSource>, base::Error> builtRiskFree(const Varying<rateOrSourceFile>& written, const std::string& name) {
  return mapVarying<RateSource, rateOrSourceFile>(
      [&](const rateOrSourceFile& f) { return f.buildSource(name); }, written.Named(name));
}

std::string sourceText(const RateSource& s) {
  return base::Sprintf("%v '%s' %v %v %t %t", s.Rate, s.Tenor, s.Scalar, s.Spread, s.Portfolio, s.Gross);
}

TEST(RateOrSource, TheLeafReadsANumberASourceOrTheEarnedRate) {
  struct Case {
    std::string yaml, want;
  } cases[] = {
      {"0.03", "number 0.03"},
      {"portfolio", "portfolio pool= income= mixed="},
      {"{portfolio: ALL, income: gross, spread: 0.01, rate: 0.02}",
       "portfolio pool=ALL income=gross mixed=rate,spread"},
      {"{income: net}", "portfolio pool= income=net mixed="},
      {"{tenor: 5y, spread: 0.01, floor: 0}", "source tenor=5y floor=0"},
      {"cash",
       "\"cash\": give a rate (0.04), a rate source ({tenor: 5y, scalar: 1, spread: 0.02} or {rate: 0.04}), or, for "
       "an earned rate, portfolio"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    Pricing p;
    const std::string err = msg(yamlx::Decode("risk_free: " + c.yaml, p));
    if (!err.empty()) {
      EXPECT_EQ(err, c.want);
      continue;
    }
    ASSERT_TRUE(p.RiskFree.IsFlat());
    const rateOrSourceFile& f = p.RiskFree.rules->front().value;
    std::string got;
    if (f.number) got = base::Sprintf("number %v", *f.number);
    else if (f.portfolio)
      got = base::Sprintf("portfolio pool=%s income=%s mixed=%s", f.pool.value_or(""), f.income.value_or(""),
                          base::Join(f.mixed, ","));
    else got = base::Sprintf("source tenor=%s floor=%v", f.file.tenor.value_or(""), f.floor.value_or(-9));
    EXPECT_EQ(got, c.want);
  }
  // A mapping is read strictly.
  Pricing strict;
  EXPECT_NE(msg(yamlx::Decode("risk_free: {rate: 0.03, cap: 1}", strict)).find("cap"), std::string::npos);
}

TEST(RateOrSource, BuildsWhatThePlaceTakes) {
  // Each written leaf built under "x.renewal" as a plain rate (build) and
  // where the earned rate is allowed (buildEarned): the source, or the error.
  struct Case {
    std::string yaml, plain, earned;
  } cases[] = {
      {"0.04", "0.04 '' 1 0 false false", "0.04 '' 1 0 false false"},
      {"{rate: 0.04}", "0.04 '' 1 0 false false", "0.04 '' 1 0 false false"},
      {"{tenor: ' 5y ', scalar: 0.9, spread: 0.01}", "0 '5y' 0.9 0.01 false false",
       "0 '5y' 0.9 0.01 false false"},
      {"{rate: 0.04, floor: 0.01}", "x.renewal.floor: this rate takes no floor",
       "x.renewal.floor: this rate takes no floor"},
      {"portfolio",
       "x.renewal: portfolio is an earned rate (earned_rate: portfolio); give a rate or a rate source here",
       "0 '' 1 0 true false"},
      {"{portfolio: ALL, income: ' Gross '}",
       "x.renewal: portfolio is an earned rate (earned_rate: portfolio); give a rate or a rate source here",
       "0 '' 1 0 true true"},
      {"{income: net}",
       "x.renewal: portfolio is an earned rate (earned_rate: portfolio); give a rate or a rate source here",
       "0 '' 1 0 true false"},
      {"{portfolio: core}",
       "x.renewal: portfolio is an earned rate (earned_rate: portfolio); give a rate or a rate source here",
       "x.renewal.portfolio: earned rate portfolio core: only ALL in this release; tagged portfolios come later"},
      {"{portfolio: ALL, income: book}",
       "x.renewal: portfolio is an earned rate (earned_rate: portfolio); give a rate or a rate source here",
       "x.renewal.income \"book\" must be net or gross"},
      {"{portfolio: all, income: net, spread: -0.01, floor: 0}",
       "x.renewal: portfolio is an earned rate (earned_rate: portfolio); give a rate or a rate source here",
       "x.renewal: the asset pool's earned rate takes portfolio and income, not spread, floor (the target spread "
       "is target_spread)\n"
       "x.renewal.portfolio: earned rate portfolio all: only ALL in this release; tagged portfolios come later"},
  };
  auto text = [](const base::Result<RateSource>& r) { return r ? sourceText(*r) : msg(r.error()); };
  auto built = [](const base::Outcome<RateSource>& r) { return r.ok() ? sourceText(*r) : msg(r.error()); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    Pricing p;
    ASSERT_EQ(msg(yamlx::Decode("risk_free: " + c.yaml, p)), "");
    const rateOrSourceFile& f = p.RiskFree.rules->front().value;
    EXPECT_EQ(built(f.buildSource("x.renewal")), c.plain);
    EXPECT_EQ(text(f.buildEarned("x.renewal")), c.earned);
  }
  // Only the lower-case word is the earned rate.
  Pricing capital;
  EXPECT_EQ(msg(yamlx::Decode("risk_free: Portfolio", capital)),
            "\"Portfolio\": give a rate (0.04), a rate source ({tenor: 5y, scalar: 1, spread: 0.02} or {rate: "
            "0.04}), or, for an earned rate, portfolio");
}

TEST(RateOrSource, FormsTheRuleValueRefusesForThisLeaf) {
  struct Case {
    std::string yaml, err;
  } cases[] = {
      {"{from_inforce: x}",
       "risk_free takes from_inforce only for a number or a list by policy year; for text use codes (from_inforce "
       "with codes)"},
      {"{from_inforce: x, codes: {A: 0.03}}", "risk_free takes codes only for a value that is one number or text"},
      {"{from_inforce: x, codes: {A: 0.03}, apply: [{times: 2}]}",
       "risk_free: apply goes with from_inforce without codes (codes' values are scaled in place)"},
      {"{from_inforce: x, plan: A}",
       "risk_free: unknown key \"plan\" with from_inforce (the keys are from_inforce, codes and default; to read the "
       "value for some policies only, use a rule list)"},
      {"[{plan: A, value: 0.03}, {plan: B, from_inforce: x}]",
       "rule 2: risk_free takes from_inforce only for a number or a list by policy year; for text use codes "
       "(from_inforce with codes)"},
      {"[{portfolio: ALL, value: 0.03}]",
       "rule 1: portfolio is a holding field; policy rules match sex, issue_age, plan, uw_class, smoker, cohort or "
       "an in-force attribute (and read from_inforce)"},
      {"[{plan: A, value: 0.03, codes: {A: 1}}]",
       "rule 1: codes goes in the mapping form, {from_inforce: <attribute>, codes: {...}}, not in a rule"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    Pricing p;
    EXPECT_EQ(msg(yamlx::Decode("risk_free: " + c.yaml, p)), c.err);
  }
  // A list opening with a rate source is no rule list: the leaf's reader refuses the list.
  Pricing list;
  EXPECT_NE(msg(yamlx::Decode("risk_free: [{rate: 0.03}]", list)), "");
  EXPECT_FALSE(list.RiskFree.IsSet());
}

TEST(RateOrSource, RuleListsAndThePathOfAValueThatReadsNothing) {
  Pricing plain;
  ASSERT_EQ(msg(yamlx::Decode("risk_free: 0.03", plain)), "");
  EXPECT_EQ(plain.RiskFree.path, "");  // reads nothing per record
  ASSERT_EQ(plain.RiskFree.rules->size(), 1u);

  Pricing rules;
  ASSERT_EQ(msg(yamlx::Decode("risk_free:\n"
                              "  - {plan: A, value: {portfolio: ALL}}\n"
                              "  - {band: [2, 3], value: {tenor: 5y}}\n"
                              "  - {plan: C, value: }\n"
                              "  - {value: 0.02}\n",
                              rules)),
            "");
  const Varying<rateOrSourceFile>& v = rules.RiskFree;
  EXPECT_EQ(v.path, "risk_free");
  ASSERT_EQ(v.rules->size(), 4u);
  EXPECT_TRUE((*v.rules)[0].value.portfolio);
  EXPECT_TRUE((*v.rules)[2].blankValue);
  EXPECT_EQ(v.builtinNames(), std::vector<std::string>{"plan_code"});
  std::vector<AttributeUse> uses = v.attributeUses();
  ASSERT_EQ(uses.size(), 1u);
  EXPECT_EQ(uses[0].Attribute, "band");
  EXPECT_EQ(uses[0].Key, "risk_free");
  EXPECT_FALSE(uses[0].FromInforce);
  EXPECT_FALSE(uses[0].Range);
  EXPECT_EQ(msg(v.convert(0.03).error()), "takes no number from the in-force file");

  // Mapped as a renewal builds it: the earned rate is refused there, the rest become sources.
  auto [src, err] = builtRiskFree(v, "strategies[0].renewal.pricing.risk_free");
  EXPECT_EQ(msg(err),
            "rule 1: strategies[0].renewal.pricing.risk_free: portfolio is an earned rate (earned_rate: portfolio); "
            "give a rate or a rate source here");
  EXPECT_EQ(sourceText(**src.For(renewalRecord("B"))), "0 '5y' 1 0 false false");
  EXPECT_EQ(sourceText(**src.For(renewalRecord("C", "9"))), "0 '' 1 0 false false");
  EXPECT_EQ(sourceText(**src.For(renewalRecord("D", "9"))), "0.02 '' 1 0 false false");  // the blank rule: no source written
  EXPECT_EQ(src.conv, nullptr);
}

class RateOrSourceTables : public testkit::TempDirTest {
 protected:
  // Decodes, reads the tables and lists what is left pending, as a file load does.
  std::string load(std::string_view yaml, Pricing& p) {
    const std::string base = write("model/base.yaml", yaml);
    std::vector<base::Error> errs;
    if (base::Error e = yamlx::Decode(yaml, p)) errs.push_back(e);
    for (const base::Error& e : resolveTables(p, base)) errs.push_back(e);
    for (const base::Error& e : PendingTables(p)) errs.push_back(e);
    operatorReport ops = unusedOperators(p);
    errs.insert(errs.end(), ops.errors.begin(), ops.errors.end());
    std::string out;
    for (const base::Error& e : errs) out += (out.empty() ? "" : "\n") + e.Message();
    return out;
  }
};

TEST_F(RateOrSourceTables, EveryTableIsRefusedBeforeItsFileOpens) {
  const std::string refusal =
      "from_table takes a number, a text or a list by policy year; this key's value is none of them";
  const std::string refused = "risk_free: " + refusal;
  write("model/rates.csv", "value\n0.03\n");
  for (std::string file : {"rates.csv", "absent.csv"}) {
    SCOPED_TRACE(file);
    Pricing whole;
    EXPECT_EQ(load("risk_free: {from_table: " + file + "}", whole), refused);  // once: not pending afterwards
    EXPECT_FALSE(whole.RiskFree.IsSet());
  }
  Pricing rules;
  EXPECT_EQ(load("risk_free:\n"
                 "  - {plan: A, value: 0.03}\n"
                 "  - {plan: B, from_table: b.csv}\n"
                 "  - {plan: C, from_table: c.csv}\n",
                 rules),
            "risk_free rule 2: " + refusal + "\nrisk_free rule 3: " + refusal +
                "\nrisk_free rule 2: the table b.csv was not read\nrisk_free rule 3: the table c.csv was not read");
  ASSERT_EQ(rules.RiskFree.rules->size(), 3u);  // as written: the rule tables stay pending
  EXPECT_EQ(rules.RiskFree.path, "risk_free");
}

TEST_F(RateOrSourceTables, OperatorsWithoutABaseHaveNothingToApplyTo) {
  Pricing p;
  EXPECT_EQ(load("risk_free: {times: 1.1}", p),
            "risk_free: {times: 1.1} has nothing to apply to (the base does not set it)");
  EXPECT_FALSE(p.RiskFree.IsSet());
}

// The renewal's check of each risk-free source: a fixed rate above -1, or a
// tenor of the interest scenarios.
std::function<base::Error(const RateSource&)> renewalCheck(std::string key) {
  return [key = std::move(key)](const RateSource& s) -> base::Error {
    if (s.Tenor.empty()) return yamlx::AboveMinusOne(key, s.Rate);
    return checkTenor("fixed_indexed_annuity", nullptr, key, s);
  };
}

TEST(RateSources, TheRenewalCheckReportsEachFixedRuleInOrder) {
  const std::string key = "fixed_indexed_annuity.strategies[0] (pt).renewal.pricing.risk_free";
  struct Case {
    std::string yaml;
    std::vector<std::string> errs;
  } cases[] = {
      {"-1", {key + " = -1 must be greater than -1"}},
      {"-0.99", {}},
      {"[{plan: A, value: -1.5}, {plan: B, value: 0.02}, {value: -2}]",
       {key + " = -1.5 must be greater than -1", key + " = -2 must be greater than -1"}},
      {"{tenor: 5y}",
       {key + " reads a tenor, so give projection.scenarios.interest (or the deprecated "
              "fixed_indexed_annuity.interest_scenarios)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    Pricing p;
    ASSERT_EQ(msg(yamlx::Decode("risk_free: " + c.yaml, p)), "");
    auto [v, err] = builtRiskFree(p.RiskFree, "fixed_indexed_annuity.strategies[0].renewal.pricing.risk_free");
    ASSERT_EQ(msg(err), "");
    const auto* rulesBefore = v.rules.get();
    std::vector<std::string> got;
    for (const base::Error& e : v.Validate(renewalCheck(key))) got.push_back(e.Message());
    EXPECT_EQ(got, c.errs);
    EXPECT_EQ(v.rules.get(), rulesBefore);  // nothing is read per record: the rules stay shared
    EXPECT_EQ(v.conv, nullptr);
  }
  // The value built for an absent risk_free passes.
  Varying<RateSource> absent;
  std::vector<rule<RateSource>> one(1);
  one[0].value = RateSource{.Scalar = 1};
  absent.rules = std::make_shared<const std::vector<rule<RateSource>>>(std::move(one));
  EXPECT_TRUE(absent.Validate(renewalCheck(key)).empty());
  EXPECT_EQ(sourceText(**absent.For(renewalRecord())), "0 '' 1 0 false false");
}

TEST(RateSources, ResolutionGivesTheFirstMatchingSourceOrTheZeroSource) {
  Varying<RateSource> none;  // a loan without a charged rate
  EXPECT_EQ(sourceText(**none.For(renewalRecord())), "0 '' 0 0 false false");
  EXPECT_FALSE(none.Given(renewalRecord())->has_value());
  EXPECT_FALSE(none.IsFlat());

  Pricing p;
  ASSERT_EQ(msg(yamlx::Decode("risk_free: [{plan: A, value: 0.01}, {band: ['3'], value: {tenor: 5y, spread: 0.01}}]", p)),
            "");
  auto [v, err] = builtRiskFree(p.RiskFree, "policy_loans.charged_rate");
  ASSERT_EQ(msg(err), "");
  EXPECT_EQ(sourceText(**v.ForFrom(renewalRecord("B", "3"), 0)), "0 '5y' 1 0.01 false false");
  EXPECT_EQ(sourceText(**v.ForFrom(renewalRecord("A", "3"), 120)), "0.01 '' 1 0 false false");
  EXPECT_EQ(msg(v.For(renewalRecord("B", "4")).error()),
            "policy_loans.charged_rate: no rule matches sex F, issue age 60, plan \"B\", uw class \"\", smoker \"\", "
            "cohort \"\", band \"4\"");
  EXPECT_EQ(msg(v.checkPolicy(renewalRecord("B", "4"))), msg(v.For(renewalRecord("B", "4")).error()));
  EXPECT_EQ(msg(v.ForHolding(Holding{}).error()), "policy_loans.charged_rate: its rules match policies, not holdings");
  std::vector<std::string> tenors;
  for (const RateSource& s : v.Values()) tenors.push_back(s.Tenor);
  EXPECT_EQ(tenors, (std::vector<std::string>{"", "5y"}));
}

TEST(RateSources, RenamingRewritesNamesAndMessagesNotTenors) {
  auto indexedUL = [](std::string_view s) {
    return base::ReplaceWholeWords(s, {"universal_life", "fixed_indexed_annuity"}, "indexed_universal_life");
  };
  Pricing p;
  ASSERT_EQ(msg(yamlx::Decode("risk_free: [{plan: A, value: {tenor: 5y}}, {value: 0.01}]", p)), "");
  auto [v, err] = builtRiskFree(p.RiskFree, "fixed_indexed_annuity.strategies[0].renewal.pricing.risk_free");
  ASSERT_EQ(msg(err), "");
  Varying<RateSource> kept = v;
  v.rename(indexedUL);
  EXPECT_EQ(v.name, "indexed_universal_life.strategies[0].renewal.pricing.risk_free");
  EXPECT_EQ(v.path, "risk_free");
  EXPECT_EQ(kept.name, "fixed_indexed_annuity.strategies[0].renewal.pricing.risk_free");  // copies keep theirs
  EXPECT_EQ((**v.For(renewalRecord())).Tenor, "5y");
  v.rename(indexedUL);  // already the indexed UL's: unchanged
  EXPECT_EQ(v.name, "indexed_universal_life.strategies[0].renewal.pricing.risk_free");

  // Without a conversion no number becomes a source; with one, its renamed failure is still the original.
  EXPECT_EQ(msg(v.convert(0.05).error()), "takes no number from the in-force file");
  const base::Error original = base::New("fixed_indexed_annuity: no source");
  v.conv = [original](double) -> base::Result<RateSource> { return original; };
  v.rename(indexedUL);
  base::Result<RateSource> r = v.convert(0.05);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "indexed_universal_life: no source");
  EXPECT_TRUE(base::Is(r.error(), original));
}

TEST(RiskFree, IsNamedByItsStrategyAndDefaultsToAFixedZero) {
  auto [absent, none] = buildRiskFree("fixed_indexed_annuity.strategies[0]", nullptr);
  EXPECT_FALSE(none);
  EXPECT_EQ(absent.name, "fixed_indexed_annuity.strategies[0].renewal.pricing.risk_free");
  EXPECT_TRUE(absent.IsFlat());
  EXPECT_EQ(sourceText(**absent.For(renewalRecord())), "0 '' 1 0 false false");

  Pricing p;
  ASSERT_EQ(msg(yamlx::Decode("risk_free: [{plan: A, value: {tenor: 5y, floor: 0.01}}, {value: portfolio}]", p)), "");
  std::string errs[2];
  std::thread workers[2];
  // Strategies built at once share the written value and leave it as it was.
  for (int i = 0; i < 2; ++i)
    workers[i] = std::thread([&, i] {
      auto [built, err] = buildRiskFree("fixed_indexed_annuity.strategies[0]", &p.RiskFree);
      errs[i] = msg(err);
    });
  for (std::thread& w : workers) w.join();
  EXPECT_EQ(errs[0], errs[1]);
  EXPECT_EQ(errs[0],
            "rule 1: fixed_indexed_annuity.strategies[0].renewal.pricing.risk_free.floor: this rate takes no floor\n"
            "rule 2: fixed_indexed_annuity.strategies[0].renewal.pricing.risk_free: portfolio is an earned rate "
            "(earned_rate: portfolio); give a rate or a rate source here");
  EXPECT_EQ(p.RiskFree.name, "");
  auto [bare, err] = buildRiskFree("", &p.RiskFree);
  EXPECT_EQ(bare.name, "renewal.pricing.risk_free");

  // A refused floor leaves the rule its rate source; an earned rate leaves it empty.
  Pricing kept;
  ASSERT_EQ(msg(yamlx::Decode("risk_free: [{plan: A, value: 0.03}, {plan: B, value: {rate: 0.02, floor: 0.01}}, "
                              "{value: portfolio}]",
                              kept)),
            "");
  auto [built, keptErr] = buildRiskFree("", &kept.RiskFree);
  EXPECT_EQ(msg(keptErr),
            "rule 2: renewal.pricing.risk_free.floor: this rate takes no floor\n"
            "rule 3: renewal.pricing.risk_free: portfolio is an earned rate (earned_rate: portfolio); give a rate or a "
            "rate source here");
  ASSERT_EQ(built.rules->size(), 3u);
  EXPECT_EQ(sourceText((*built.rules)[0].value), "0.03 '' 1 0 false false");
  EXPECT_EQ(sourceText((*built.rules)[1].value), "0.02 '' 1 0 false false");
  EXPECT_EQ(sourceText((*built.rules)[2].value), "0 '' 0 0 false false");
}

TEST(Hedge, ThePayoffIsReadOnlyWithTheCashFlows) {
  struct Case {
    std::string yaml, want;  // "cash payoff" as 0/1, then the block's error
  } cases[] = {
      {"{}", "0 0"},
      {"{cash_flows: true}", "1 0"},
      {"{cash_flows: Yes, term_in_progress_payoff: true}", "1 1"},
      {"{term_in_progress_payoff: yes}",
       "0 0 fixed_indexed_annuity: hedge.term_in_progress_payoff is not read: the hedge's cash flows are off (give "
       "hedge.cash_flows: true, or leave term_in_progress_payoff out)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    hedgeFile f;
    ASSERT_EQ(msg(yamlx::Decode(c.yaml, f)), "");
    block b{.key = "fixed_indexed_annuity", .errs = {}, .declared = nullptr};
    Hedge h = f.build(b);
    std::string got = base::Sprintf("%d %d", h.CashFlows ? 1 : 0, h.TermInProgressPayoff ? 1 : 0);
    if (base::Error e = b.Err()) got += " " + msg(e);
    EXPECT_EQ(got, c.want);
  }
}

}  // namespace
}  // namespace quorvelin::assumptions
