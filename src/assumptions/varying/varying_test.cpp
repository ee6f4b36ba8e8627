#include "assumptions/varying/varying.h"

#include <gtest/gtest.h>

#include "yamlx/test_helpers.h"

#include <thread>

#include "assumptions/varying/ratetable.h"
#include "yamlx/decode.h"

namespace quorvelin::assumptions {
namespace {

using yamlx::testutil::msg;

struct LapseRules {
  Varying<double> Scalar;
  Varying<std::vector<double>> Rates;
  Varying<std::string> Label;
  template <class V>
  void visitFields(V&& v) {
    v("scalar", Scalar);
    v("rates", Rates);
    v("label", Label);
  }
};

struct Strategy {
  Varying<double> Cap;
  template <class V>
  void visitFields(V&& v) {
    v("cap", Cap);
  }
};

struct FileRecord {
  LapseRules Lapse;
  std::vector<Strategy> Strategies;
  std::map<std::string, Varying<double>> Named;
  template <class V>
  void visitFields(V&& v) {
    v("lapse", Lapse);
    v("strategies", Strategies);
    v("named", Named);
  }
};

// The file decoded; its error's message ("" for none).
std::string decode(std::string_view yaml, FileRecord& f) { return msg(yamlx::Decode(yaml, f)); }

Policy policy(int age = 40, std::initializer_list<std::pair<const std::string, std::string>> attrs = {}) {
  Policy p;
  p.Sex = Sex::Female;
  p.IssueAge = age;
  p.PlanCode = "A";
  p.UWClass = "standard";
  p.Smoker = "nonsmoker";
  p.Attrs = MakeAttrs(attrs);
  return p;
}

// ---- decoding ------------------------------------------------------------------------

TEST(VaryingDecode, OperatorsOnADefaultAreNotedOnceForEveryCopy) {
  FileRecord f;
  ASSERT_EQ(decode("lapse: {scalar: {times: 1.2}}", f), "");
  EXPECT_FALSE(f.Lapse.Scalar.IsSet());
  EXPECT_TRUE(f.Lapse.Scalar.HasPending());
  EXPECT_EQ(f.Lapse.Scalar.path, "");  // reads nothing per record; the operators keep the key
  f.Named["copy"] = f.Lapse.Scalar;  // shares the pending operators

  // Without a default the operators had nothing to apply to: one error for both copies.
  operatorReport unused = unusedOperators(f);
  ASSERT_EQ(unused.errors.size(), 1u);
  EXPECT_EQ(msg(unused.errors[0]), "lapse.scalar: {times: 1.2} has nothing to apply to (the base does not set it)");
  EXPECT_TRUE(unused.notes.empty());

  f.Lapse.Scalar.orDefault(1);
  ASSERT_TRUE(f.Lapse.Scalar.IsFlat());
  EXPECT_EQ(**f.Lapse.Scalar.For(policy()), 1.2);
  EXPECT_FALSE(f.Named["copy"].HasPending());  // the copy sees the use
  operatorReport used = unusedOperators(f);
  EXPECT_TRUE(used.errors.empty());
  EXPECT_EQ(used.notes, std::vector<std::string>{"lapse.scalar 1 × 1.2 = 1.2 (the default; the base does not set it)"});
}

TEST(VaryingDecode, OperatorForms) {
  struct Case {
    std::string yaml;
    std::string err;
    std::vector<std::string> ops;  // each as {times: x}
  } cases[] = {
      {"lapse: {scalar: {times: abc}}", "lapse.scalar: times: the operand must be one number", {}},
      {"lapse: {scalar: {times: 2, plus: 1}}",
       "lapse.scalar: one operator per key (times or plus); chain files to combine",
       {}},
      {"lapse: {scalar: [{times: 2}, {plus: 0.5}]}", "", {"{times: 2}", "{plus: 0.5}"}},
      {"lapse: {scalar: [{plus: 1e-7}]}", "", {"{plus: 1e-07}"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    FileRecord f;
    EXPECT_EQ(decode(c.yaml, f), c.err);
    const pendingOps* ops = f.Lapse.Scalar.operatorState();
    ASSERT_NE(ops, nullptr);
    EXPECT_EQ(ops->key, "lapse.scalar");
    std::vector<std::string> got;
    for (const yamlx::Op& op : ops->ops) got.push_back(op.String());
    EXPECT_EQ(got, c.ops);
  }
  FileRecord f;
  ASSERT_EQ(decode("lapse: {scalar: [{times: 2}, {plus: 0.5}]}", f), "");
  f.Lapse.Scalar.orDefault(1);
  EXPECT_EQ(**f.Lapse.Scalar.For(policy()), 2.5);
}

TEST(VaryingDecode, WhatIsAValueAndWhatIsARuleList) {
  FileRecord f;
  // A mapping with times and another key is no operator: a plain value, refused by double.
  EXPECT_NE(decode("lapse: {scalar: {times: 2, value: 1}}", f), "");
  // none is not special: a number refuses it.
  EXPECT_NE(decode("lapse: {scalar: none}", f), "");
  // An empty list is neither operators nor rules: a list value.
  FileRecord g;
  ASSERT_EQ(decode("lapse: {rates: []}", g), "");
  EXPECT_TRUE(g.Lapse.Rates.IsFlat());
  // A blank value is one rule marked blank, with T's zero value.
  FileRecord h;
  ASSERT_EQ(decode("lapse: {scalar: ~, label: 007}", h), "");
  ASSERT_TRUE(h.Lapse.Scalar.IsSet());
  EXPECT_TRUE(h.Lapse.Scalar.rules->front().blankValue);
  EXPECT_EQ(**h.Lapse.Label.For(policy()), "007");

  auto listAt = [](std::string_view yaml) { return *(*yamlx::ParseText(yaml, "f"))->Get("a"); };
  EXPECT_TRUE(isRuleList(listAt("a: [{rating: AA, value: 1}, {from: 2020}]")));
  EXPECT_FALSE(isRuleList(listAt("a: [{from: 2020, rate: 0.1}, {value: 1}]")));
  EXPECT_FALSE(isRuleList(listAt("a: [1, 2]")));
}

TEST(VaryingDecode, PathKeepsListPositionsAndIsEmptiedWhenNothingIsRead) {
  FileRecord f;
  ASSERT_EQ(decode("strategies: [{cap: 1}, {cap: [{plan: A, value: 2}, {value: 3}]}]\n"
                   "lapse: {scalar: 0.5, rates: [{plan: A, value: [1]}]}",
                   f),
            "");
  EXPECT_EQ(f.Strategies[0].Cap.path, "");
  EXPECT_EQ(f.Strategies[1].Cap.path, "strategies[1].cap");
  EXPECT_EQ(f.Lapse.Scalar.path, "");
  EXPECT_EQ(f.Lapse.Rates.path, "lapse.rates");
  EXPECT_EQ(f.Lapse.Rates.Named("lapse.by_year").Key(), "lapse.by_year");
}

TEST(VaryingDecode, ApplyListsMustAgreeAcrossColumnReads) {
  FileRecord f;
  std::string err = decode(
      "lapse:\n  scalar:\n"
      "    - {plan: A, from_inforce: x, apply: [{times: 1.1}]}\n"
      "    - {plan: B, from_inforce: y}\n"
      "    - {plan: C, from_inforce: z, apply: [{plus: 1}]}\n",
      f);
  EXPECT_EQ(err,
            "apply: every from_inforce rule takes the same apply (the operators a file merged over this one applies)");

  FileRecord g;
  ASSERT_EQ(decode("lapse:\n  scalar:\n    - {from_inforce: x, default: 7, apply: [{times: 2}, {plus: 1}]}\n", g), "");
  EXPECT_EQ(**g.Lapse.Scalar.For(policy(40, {{"x", "3"}})), 7.0);
  EXPECT_EQ(**g.Lapse.Scalar.For(policy(40, {{"x", ""}})), 7.0);  // the default as written
  EXPECT_EQ(**g.Lapse.Scalar.For(policy(40, {{"x", "4"}})), 9.0);
}

// ---- rules -----------------------------------------------------------------------------

TEST(VaryingRules, ErrorsOfOneRuleComeInKeyOrder) {
  FileRecord f;
  std::string err = decode(
      "lapse:\n  scalar:\n"
      "    - {value: 1, uw_class: std, smoker: tobacco, sex: X, plan: [[A]], issue_age: [40, 30], from_inforce: "
      "Band, default: 2, apply: 3, Zone: 1}\n",
      f);
  EXPECT_EQ(err,
            "rule 1: unknown key \"Zone\" (an in-force attribute's name is lower snake case)\n"
            "rule 1: apply must be a list of operators ([{times: x}, {plus: y}])\n"
            "rule 1: issue_age must be [min, max] with 0 <= min <= max\n"
            "rule 1: plan must be one value or a list of values\n"
            "rule 1: unknown sex \"X\"\n"
            "rule 1: smoker \"tobacco\" must be smoker or nonsmoker\n"
            "rule 1: uw_class \"std\" must be substandard, standard, standard_plus, preferred or super_preferred "
            "(residual standard is read as standard)\n"
            "rule 1: give value or from_inforce, not both");
}

TEST(VaryingRules, RuleRefusals) {
  struct Case {
    std::string rule;
    std::string err;
  } cases[] = {
      {"{band: {between: [7, 3]}, value: 1}", "rule 1: band: between [7, 3] has its lowest above its highest"},
      {"{band: {at_least: 1, at_most: 2}, value: 1}", "rule 1: band: give one of between, at_least, at_most in a range, not 2"},
      {"{band: {}, value: 1}", "rule 1: band: give one of between, at_least, at_most in a range, not 0"},
      {"{band: {over: 1}, value: 1}", "rule 1: band: unknown key \"over\" in a range (give one of between, at_least, at_most)"},
      {"{band: {between: [1]}, value: 1}", "rule 1: band: between must be two numbers, [lowest, highest]"},
      {"{band: {at_most: x}, value: 1}", "rule 1: band: at_most must be a number"},
      {"{rating: AA, value: 1}",
       "rule 1: rating is a holding field; policy rules match sex, issue_age, plan, uw_class, smoker, cohort or an "
       "in-force attribute (and read from_inforce)"},
      {"{codes: {A: 1}, value: 1}", "rule 1: codes goes in the mapping form, {from_inforce: <attribute>, codes: {...}}, not in a rule"},
      {"{default: 1, plan: A}", "rule 1: default goes with from_inforce (the value for a blank in-force cell)"},
      {"{apply: [{times: 2}], value: 1}", "rule 1: apply goes with from_inforce (the operators applied to each record's value)"},
      {"{from_inforce: segment}",
       "rule 1: from_inforce: attribute name \"segment\" is a reserved column: block, entity and segment are the "
       "structure's (VB01_2c)"},
      {"{issue_age: [30, 30], value: 1}", ""},
      {"{between: [1, 2], value: 1}", ""},  // an attribute named between, not a table setting
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    FileRecord f;
    EXPECT_EQ(decode("lapse: {scalar: [" + c.rule + "]}", f), c.err);
  }
  FileRecord n;
  ASSERT_EQ(decode("lapse: {scalar: [{plan: [007, ' B '], tier: 1.50, value: 1}]}", n), "");
  const match& when = n.Lapse.Scalar.rules->front().when;
  EXPECT_EQ(when.plans, (std::vector<std::string>{"007", "B"}));  // numbers keep their text
  EXPECT_EQ(when.attrs.at("tier"), std::vector<std::string>{"1.50"});
  EXPECT_EQ(when.attrNums.at("tier"), std::vector<double>{1.5});

  FileRecord t;
  EXPECT_EQ(decode("lapse: {label: [{from_inforce: band}]}", t),
            "rule 1: lapse.label takes from_inforce only for a number or a list by policy year; for text use codes "
            "(from_inforce with codes)");
}

TEST(VaryingRules, HoldingRulesTakeHoldingKeysAndExactValues) {
  FileRecord f;
  f.Lapse.Scalar.holdings = true;  // as the holding rules set it before decoding
  EXPECT_EQ(decode("lapse: {scalar: [{kind: bond, rating: [AA, A], band: {at_least: 1}, sex: F, from_inforce: x, "
                   "value: 1}]}",
                   f),
            "rule 1: band: a range (between, at_least, at_most) matches an in-force number attribute; holding rules "
            "match exact values\n"
            "rule 1: from_inforce is a policy field; holding rules match kind, rating, sector, portfolio, "
            "statement_schedule or a holdings attribute (and read from_holdings)\n"
            "rule 1: kind \"bond\" must be bonds, external, mortgages or structured\n"
            "rule 1: sex is a policy field; holding rules match kind, rating, sector, portfolio, statement_schedule or "
            "a holdings attribute (and read from_holdings)");
  FileRecord g;
  g.Lapse.Scalar.holdings = true;
  ASSERT_EQ(decode("lapse: {scalar: [{rating: [AA, A], band: [1, 2], from_holdings: spread, default: 0.01}]}", g), "");
  EXPECT_EQ(g.Lapse.Scalar.builtinNames(), std::vector<std::string>{"rating"});
  Holding h{.ID = "B", .Rating = "A", .Attrs = MakeAttrs({{"band", "2"}, {"spread", "0.03"}})};
  EXPECT_EQ(**g.Lapse.Scalar.ForHolding(h), 0.03);
  h.Attrs = MakeAttrs({{"band", "2.0"}, {"spread", "0.03"}});  // holdings compare texts only
  EXPECT_EQ(msg(g.Lapse.Scalar.ForHolding(h).error()).substr(0, 30), "lapse.scalar: no rule matches ");
}

TEST(VaryingRules, ResidualStandardShadowsALaterStandardRule) {
  struct Case {
    std::string rules;
    std::string err;
  } cases[] = {
      {"[{uw_class: residual standard, value: 1}, {uw_class: standard, value: 2}]",
       "rule 2 can never match: rule 1 names the class as residual standard and rule 2 as standard, with the same "
       "conditions otherwise; residual standard is read as standard, so rule 1 takes every policy rule 2 would"},
      {"[{uw_class: standard, value: 1}, {uw_class: RS, value: 2}]",
       "rule 2 can never match: rule 1 names the class as standard and rule 2 as residual standard, with the same "
       "conditions otherwise; residual standard is read as standard, so rule 1 takes every policy rule 2 would"},
      {"[{uw_class: residual, value: 1}, {uw_class: [standard, preferred], value: 2}]", ""},
      {"[{uw_class: residual, plan: A, value: 1}, {uw_class: standard, plan: B, value: 2}]", ""},
      {"[{uw_class: standard, value: 1}, {uw_class: standard, value: 2}]", ""},
      {"[{uw_class: residual, value: 1}, {uw_class: standard, sex: X, value: 2}]", "rule 2: unknown sex \"X\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rules);
    FileRecord f;
    EXPECT_EQ(decode("lapse: {scalar: " + c.rules + "}", f), c.err);
  }
}

// ---- resolution ------------------------------------------------------------------------

TEST(VaryingResolve, FirstMatchWinsAndConditionsCompareAsWritten) {
  FileRecord f;
  ASSERT_EQ(decode("lapse:\n  scalar:\n"
                   "    - {sex: F, issue_age: [40, 60], plan: [A, B], value: 1}\n"
                   "    - {plan: A, value: 2}\n"
                   "    - {band: {between: [1, 5]}, value: 3}\n"
                   "    - {tier: [1, x], value: 4}\n",
                   f),
            "");
  const Varying<double>& v = f.Lapse.Scalar;
  struct Case {
    int age;
    std::string band, tier;
    bool tierIsNumber;
    std::string want;  // a number, or the error
  } cases[] = {
      {40, "", "", false, "1"},
      {60, "", "", false, "1"},
      {39, "", "", false, "2"},
      {61, "", "", false, "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.age);
    base::Result<Resolved<double>> got = v.For(policy(c.age));
    ASSERT_TRUE(got);
    EXPECT_EQ(base::Sprintf("%v", **got), c.want);
  }
  Policy other = policy(40);
  other.PlanCode = "Z";
  auto at = [&](std::string band, std::string tier, bool number) {
    Policy p = other;
    p.Attrs = MakeAttrs({{"band", band}, {"tier", tier}});
    if (number) p.Numbers = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"tier"});
    base::Result<Resolved<double>> r = v.For(p);
    return r ? base::Sprintf("%v", **r) : r.error().Message();
  };
  for (std::string band : {"1", " 5 ", "5.0", "1e0"}) EXPECT_EQ(at(band, "", false), "3") << band;
  for (std::string band : {"", "abc", "5.01", "NaN", "Inf"}) EXPECT_EQ(at(band, "1", false), "4") << band;
  EXPECT_EQ(at("", "1.0", true), "4");
  EXPECT_EQ(at("", "01", true), "4");
  EXPECT_EQ(at("9", "1.0", false),
            "lapse.scalar: no rule matches sex F, issue age 40, plan \"Z\", uw class \"standard\", smoker "
            "\"nonsmoker\", cohort \"\", band \"9\", tier \"1.0\"");
  EXPECT_EQ(at("9", "X", true).substr(0, 30), "lapse.scalar: no rule matches ");
}

TEST(VaryingResolve, NoRuleMatchesNamesTheRecord) {
  FileRecord f;
  ASSERT_EQ(decode("lapse: {scalar: [{plan: B, value: 1}]}", f), "");
  base::Result<Resolved<double>> r = f.Lapse.Scalar.For(policy(40, {{"band", "3"}}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(),
            "lapse.scalar: no rule matches sex F, issue age 40, plan \"A\", uw class \"standard\", smoker "
            "\"nonsmoker\", cohort \"\", band \"3\"");
}

TEST(VaryingResolve, ColumnReads) {
  FileRecord f;
  ASSERT_EQ(decode("lapse:\n  scalar:\n"
                   "    - {plan: A, from_inforce: x, default: 5}\n"
                   "    - {from_inforce: x}\n",
                   f),
            "");
  const Varying<double>& v = f.Lapse.Scalar;
  auto at = [&](std::string plan, std::string x) {
    Policy p = policy(40, {{"x", x}});
    p.PlanCode = plan;
    base::Result<Resolved<double>> r = v.For(p);
    return r ? base::Sprintf("%v", **r) : r.error().Message();
  };
  EXPECT_EQ(at("A", ""), "5");
  EXPECT_EQ(at("A", "2.5"), "2.5");
  EXPECT_EQ(at("A", "abc"), "lapse.scalar: in-force attribute x = \"abc\" is not a number");
  EXPECT_EQ(at("A", "Inf"), "lapse.scalar: in-force attribute x = \"Inf\" is not a finite number");
  EXPECT_EQ(at("A", "1e400"), "lapse.scalar: in-force attribute x = \"1e400\" is not a number");
  EXPECT_EQ(at("A", " 12"), "lapse.scalar: in-force attribute x = \" 12\" is not a number");
  EXPECT_EQ(at("B", ""), "lapse.scalar: in-force attribute x is blank, and from_inforce has no default");

  Policy blank = policy(40, {{"x", ""}});
  blank.PlanCode = "B";
  base::Result<std::optional<double>> g = v.Given(blank);
  ASSERT_TRUE(g);
  EXPECT_FALSE(g->has_value());
  EXPECT_EQ(v.Values(), std::vector<double>{5});  // the second rule's value is known only per record
  EXPECT_TRUE(v.ReadsInforce());

  // A list takes the number read as a list of one; text takes none.
  FileRecord l;
  ASSERT_EQ(decode("lapse: {rates: {from_inforce: x}}", l), "");
  EXPECT_EQ(**l.Lapse.Rates.For(policy(40, {{"x", "0.5"}})), std::vector<double>{0.5});
  EXPECT_EQ(msg(Varying<std::string>().convert(1).error()), "takes no number from the in-force file");
}

TEST(VaryingResolve, CodesReads) {
  struct Case {
    std::string form;
    std::string x;
    bool number;
    std::string want;
  } cases[] = {
      {"{from_inforce: x, codes: {A: 1, B: 2}}", "B", false, "2"},
      {"{from_inforce: x, codes: {A: 1, B: 2}}", "C", false,
       "lapse.scalar: in-force attribute x = \"C\" is not in codes, and there is no default"},
      {"{from_inforce: x, codes: {A: 1, B: 2}}", "", false,
       "lapse.scalar: in-force attribute x = \"\" is not in codes, and there is no default"},
      {"{from_inforce: x, codes: {A: 1, B: 2}, default: B}", "C", false, "2"},
      {"{from_inforce: x, codes: {A: 1, B: 2}, default: 5}", "C", false, "5"},
      {"{from_inforce: x, codes: {'1': 0.01, '2': 0.02}}", "2.0", true, "0.02"},
      {"{from_inforce: x, codes: {'1': 0.01, '2': 0.02}}", "2.0", false,
       "lapse.scalar: in-force attribute x = \"2.0\" is not in codes, and there is no default"},
      {"{from_inforce: x, codes: {'1.0': 0.5, '1': 0.01}}", "1", true, "0.01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form + " " + c.x);
    FileRecord f;
    ASSERT_EQ(decode("lapse: {scalar: " + c.form + "}", f), "");
    Policy p = policy(40, {{"x", c.x}});
    if (c.number) p.Numbers = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"x"});
    base::Result<Resolved<double>> r = f.Lapse.Scalar.For(p);
    EXPECT_EQ(r ? base::Sprintf("%v", **r) : r.error().Message(), c.want);
  }
  struct Refusal {
    std::string form, err;
  } refusals[] = {
      {"{from_inforce: x, codes: {A: 1}, apply: [{times: 2}]}",
       "lapse.scalar: apply goes with from_inforce without codes (codes' values are scaled in place)"},
      {"{from_inforce: x, codes: {}}", "lapse.scalar: codes is empty (give each code's value, {CODE: value, ...})"},
      {"{from_inforce: x, codes: {A: , B: 1}}", "codes.A: no value"},
      {"{from_inforce: x, band: 1}",
       "lapse.scalar: unknown key \"band\" with from_inforce (the keys are from_inforce, codes and default; to read "
       "the value for some policies only, use a rule list)"},
      {"{from_holdings: x}",
       "lapse.scalar: from_holdings is a holding field; policy rules match sex, issue_age, plan, uw_class, smoker, "
       "cohort or an in-force attribute (and read from_inforce)"},
      {"{from_inforce: Plan}",
       "lapse.scalar: from_inforce: attribute name \"Plan\" must be lower snake case (a-z, 0-9 and _, starting with a "
       "letter)"},
  };
  for (const Refusal& c : refusals) {
    SCOPED_TRACE(c.form);
    FileRecord f;
    EXPECT_EQ(decode("lapse: {scalar: " + c.form + "}", f), c.err);
  }
}

TEST(VaryingResolve, AgeListsClampToTheirEnds) {
  Varying<double> v;
  auto rules = std::make_shared<std::vector<rule<double>>>(1);
  for (int i = 0; i < 50; ++i) (*rules)[0].ages.push_back(i);
  v.rules = rules;
  EXPECT_EQ(**v.ForFrom(policy(40), 30), 42.0);  // attained age: 40 + 2 whole years
  EXPECT_EQ(**v.ForFrom(policy(49), 120), 49.0);  // past the end: the last value
  (*rules)[0].tkind = 4;  // by issue age, whatever the month
  EXPECT_EQ(**v.ForFrom(policy(40), 30), 40.0);
  EXPECT_FALSE(v.IsFlat());
}

TEST(VaryingResolve, TableMissesAndEmptyInputs) {
  Varying<double> empty;
  EXPECT_EQ(**empty.For(policy()), 0.0);
  EXPECT_FALSE(empty.Given(policy())->has_value());
  EXPECT_EQ(**empty.ForHolding(Holding{}), 0.0);
  EXPECT_FALSE(empty.IsSet());
  EXPECT_FALSE(empty.IsFlat());

  // Rules of a table, of which none matches this record.
  FileRecord f;
  ASSERT_EQ(decode("lapse: {scalar: [{plan: B, value: 1}]}", f), "");
  Varying<double> v = f.Lapse.Scalar;
  v.table = std::make_shared<const rateTable>();
  EXPECT_EQ(**v.For(policy()), 0.0);
  EXPECT_FALSE(v.Given(policy())->has_value());
  EXPECT_EQ(**v.forBlank(1, policy()), 1.0);
  v.blank = std::make_shared<const double>(0.25);
  EXPECT_EQ(**v.For(policy()), 0.25);
  EXPECT_EQ(**v.Given(policy()), 0.25);
  EXPECT_EQ(**v.forBlank(1, policy()), 0.25);
}

TEST(VaryingResolve, Holdings) {
  Varying<double> v;
  v.holdings = true;
  v.path = "spread";
  auto rules = std::make_shared<std::vector<rule<double>>>(2);
  (*rules)[0].when.attrs["rating"] = {"AA"};
  (*rules)[0].value = 0.01;
  (*rules)[1].when.attrs["tier"] = {"2"};
  (*rules)[1].from = "extra";
  v.rules = rules;
  Holding h{.ID = "B1", .Rating = "AA"};
  EXPECT_EQ(**v.ForHolding(h), 0.01);
  h.Rating = "aa";
  EXPECT_EQ(msg(v.ForHolding(h).error()),
            "spread: no rule matches holding B1: kind \"\", rating \"aa\", sector \"\", portfolio \"\"");
  h.Attrs = MakeAttrs({{"tier", "2"}, {"extra", "x"}});
  h.File = "h.csv";
  EXPECT_EQ(msg(v.ForHolding(h).error()), "spread: holding B1 (h.csv): holdings attribute extra = \"x\" is not a number");

  FileRecord f;
  ASSERT_EQ(decode("lapse: {scalar: 0.5}\nnamed: {x: [{plan: A, value: 1}]}", f), "");
  EXPECT_EQ(**f.Lapse.Scalar.ForHolding(h), 0.5);
  f.Named["x"].name = "x.scalar";
  EXPECT_EQ(msg(f.Named["x"].ForHolding(h).error()), "x.scalar: its rules match policies, not holdings");
}

TEST(VaryingResolve, OneValueOnEightThreadsGivesTheOneThreadResults) {
  FileRecord f;
  ASSERT_EQ(decode("lapse:\n  scalar:\n"
                   "    - {issue_age: [0, 30], value: 1}\n"
                   "    - {band: {at_least: 5}, from_inforce: x, default: 2}\n"
                   "    - {value: 3}\n",
                   f),
            "");
  const Varying<double>& v = f.Lapse.Scalar;
  auto run = [&](int from, int to) {
    double sum = 0;
    for (int i = from; i < to; ++i) {
      Policy p = policy(i % 90, {{"band", std::to_string(i % 10)}, {"x", std::to_string(i % 7)}});
      sum += **v.ForFrom(p, i % 240);
    }
    return sum;
  };
  const double one = run(0, 8000);
  std::vector<double> parts(8);
  {
    std::vector<std::jthread> workers;
    for (int t = 0; t < 8; ++t) workers.emplace_back([&, t] { parts[t] = run(t * 1000, (t + 1) * 1000); });
  }
  double sum = 0;
  for (double p : parts) sum += p;
  EXPECT_EQ(sum, one);
}

TEST(VaryingNames, AttributeNameRulesAndUses) {
  struct Case {
    std::string name, inforce, holdings;
  } cases[] = {
      {"band", "", ""},
      {"Band", "attribute name \"Band\" must be lower snake case (a-z, 0-9 and _, starting with a letter)",
       "attribute name \"Band\" must be lower snake case (a-z, 0-9 and _, starting with a letter)"},
      {"_x", "attribute name \"_x\" must be lower snake case (a-z, 0-9 and _, starting with a letter)",
       "attribute name \"_x\" must be lower snake case (a-z, 0-9 and _, starting with a letter)"},
      {"plan",
       "attribute name \"plan\" is a reserved rule key (sex, issue_age, plan, uw_class, smoker, cohort, value, "
       "from_inforce, codes, default, apply)",
       "attribute name \"plan\" is a policy rule's key (sex, issue_age, plan, uw_class, smoker, cohort, from_inforce)"},
      {"rating",
       "attribute name \"rating\" is a holding rule's key (kind, rating, sector, portfolio, statement_schedule, "
       "from_holdings)",
       "attribute name \"rating\" is a reserved rule key (kind, rating, sector, portfolio, statement_schedule, value, "
       "from_holdings, codes, default, apply)"},
      {"block",
       "attribute name \"block\" is a reserved column: block, entity and segment are the structure's (VB01_2c)",
       "attribute name \"block\" is a reserved column: map it as the Segment field"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(msg(CheckAttributeName(c.name)), c.inforce);
    EXPECT_EQ(msg(CheckHoldingAttributeName(c.name)), c.holdings);
  }

  FileRecord f;
  ASSERT_EQ(decode("lapse:\n  scalar:\n"
                   "    - {plan: A, sex: M, duration: {at_least: 2}, value: 1}\n"
                   "    - {band: [1, 2], from_inforce: band, default: 0}\n",
                   f),
            "");
  EXPECT_EQ(f.Lapse.Scalar.builtinNames(), (std::vector<std::string>{"sex", "plan_code"}));
  std::vector<std::string> uses;
  for (const AttributeUse& u : f.Lapse.Scalar.attributeUses())
    uses.push_back(base::Sprintf("%s %s %t %t", u.Key, u.Attribute, u.FromInforce, u.Range));
  EXPECT_EQ(uses, (std::vector<std::string>{"lapse.scalar band false false", "lapse.scalar band true false",
                                            "lapse.scalar duration false true"}));
}

}  // namespace
}  // namespace quorvelin::assumptions
