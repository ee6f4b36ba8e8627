#include "assumptions/lapse/read_lapse.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "assumptions/varying/policy.h"
#include "assumptions/varying/varying_tables.h"
#include "testkit/temp_dir.h"
#include "yamlx/decode.h"

namespace quorvelin::assumptions {
namespace {

using ::testing::HasSubstr;

TEST(ReadLapse, EmptyTextGivesEveryDefault) {
  auto [b, err] = ReadLapse("");
  ASSERT_TRUE(b.has_value());
  EXPECT_FALSE(err) << err.Message();
  const Policy p;
  EXPECT_EQ(b->RatesTable, "");
  EXPECT_EQ(**b->Rates.For(p), std::vector<double>{});
  EXPECT_EQ(**b->Skew.For(p), std::vector<double>{});
  EXPECT_EQ(**b->Scalar.For(p), 1);
  EXPECT_EQ(**b->Additive.For(p), 0);
  EXPECT_FALSE(b->Dynamic.IsSet());
}

TEST(ReadLapse, Problems) {
  struct Case {
    const char* text;
    const char* want;  // the whole joined message
  };
  const Case cases[] = {
      {"rates_by_policy_year: [0.05, 1.5]\n", "lapse.rates_by_policy_year[1] = 1.5 is outside [0, 1]"},
      {"skew_by_policy_year: [1, -0.1]\n", "lapse.skew_by_policy_year[1] = -0.1 is outside [0, 1]"},
      {"scalar: -0.5\n", "lapse.scalar = -0.5 must not be negative"},
      {"additive: 1\n", "lapse.additive = 1 is outside (-1, 1) (an annual rate: 0.01 = 1% a year)"},
      {"rates_table: r.csv\nrates_by_policy_year: [0.1]\n",
       "give lapse.rates_by_policy_year or lapse.rates_table, not both"},
      {"dynamic: {floor: 0.8, cap: 0.5}\n", "lapse.dynamic: cap 0.5 must not be below the floor 0.8"},
      {"rates_by_policy_year: [2]\nscalar: -1\ndynamic: {floor: -1}\n",
       "lapse.rates_by_policy_year[0] = 2 is outside [0, 1]\nlapse.scalar = -1 must not be negative\n"
       "lapse.dynamic: floor = -1 must not be negative"},
  };
  for (const Case& c : cases) {
    auto [b, err] = ReadLapse(c.text);
    EXPECT_TRUE(b.has_value()) << c.text;
    EXPECT_EQ(err.Message(), c.want) << c.text;
  }
}

TEST(ReadLapse, AcceptsEdgesAndRefusesUnknownKeys) {
  auto [ok, err] = ReadLapse("skew_by_policy_year: [1]\nscalar: 0\nadditive: -0.99\nmonthly_conversion: weekly\n");
  EXPECT_TRUE(ok.has_value());
  EXPECT_FALSE(err) << err.Message();

  auto [bad, derr] = ReadLapse("rate: [0.1]\n");
  EXPECT_FALSE(bad.has_value());
  EXPECT_TRUE(derr);

  auto [t, terr] = ReadLapse("rates_table: lapse.csv\n");
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->RatesTable, "lapse.csv");
  EXPECT_FALSE(terr);
}

TEST(ReadLapse, DynamicMarketRateMustBeFinite) {
  auto [b, err] = ReadLapse("dynamic:\n  market_rate: {spread: .nan}\n");
  ASSERT_TRUE(b.has_value());
  EXPECT_THAT(err.Message(), HasSubstr("lapse.dynamic: "));
  EXPECT_THAT(err.Message(), HasSubstr("dynamic_lapse.market_rate.spread = NaN"));
  EXPECT_FALSE(b->Dynamic.IsSet());

  auto [both, berr] = ReadLapse("dynamic:\n  market_rate: {rate: 0.03, tenor: 10y}\n");
  EXPECT_THAT(berr.Message(), HasSubstr("dynamic_lapse.market_rate: "));

  auto [good, gerr] = ReadLapse("dynamic: {sensitivity: 2, market_rate: {rate: 0.06}}\n");
  ASSERT_TRUE(good.has_value());
  EXPECT_FALSE(gerr) << gerr.Message();
  auto d = good->Dynamic.For(Policy{});
  ASSERT_TRUE(d.has_value()) << d.error().Message();
  EXPECT_NEAR((**d)->Factor(0.04, (**d)->Market.Rate), 1.04, 1e-12);
}

Policy lapsePolicy(std::string plan, std::initializer_list<std::pair<const std::string, std::string>> attrs = {}) {
  Policy p;
  p.IssueAge = 40;
  p.PlanCode = std::move(plan);
  p.Attrs = MakeAttrs(attrs);
  return p;
}

TEST(ReadLapse, DynamicFieldsReadPerPolicy) {
  auto [b, err] = ReadLapse("dynamic: {sensitivity: {from_inforce: x, default: 1.5}, cap: 3}\n");
  ASSERT_TRUE(b.has_value());
  ASSERT_FALSE(err) << err.Message();
  struct Case {
    const char* x;  // the attribute's text; null: no such attribute
    double sensitivity;
    const char* fails;  // the end of the message, or null
  };
  const Case cases[] = {
      {nullptr, 1.5, nullptr}, {"", 1.5, nullptr}, {" 2.25 ", 2.25, nullptr},
      {"abc", 0, "is not a number"}, {"NaN", 0, "is not a finite number"},
  };
  for (const Case& c : cases) {
    Policy p = c.x == nullptr ? lapsePolicy("A") : lapsePolicy("A", {{"x", c.x}});
    auto got = b->Dynamic.For(p);
    if (c.fails != nullptr) {
      ASSERT_FALSE(got.has_value()) << c.x;
      const std::string m = got.error().Message();
      EXPECT_EQ(m.rfind("lapse.dynamic: sensitivity: in-force attribute x = ", 0), 0u) << m;
      EXPECT_TRUE(m.ends_with(c.fails)) << m;
      continue;
    }
    ASSERT_TRUE(got.has_value()) << got.error().Message();
    EXPECT_EQ((**got)->Sensitivity, c.sensitivity);
    EXPECT_EQ((**got)->Cap, 3);
  }

  // Without a default a blank attribute fails, the leaf key first.
  auto [nd, nderr] = ReadLapse("dynamic: {sensitivity: {from_inforce: x}}\n");
  ASSERT_TRUE(nd.has_value()) << nderr.Message();
  auto blank = nd->Dynamic.For(lapsePolicy("A"));
  ASSERT_FALSE(blank.has_value());
  EXPECT_EQ(blank.error().Message(),
            "lapse.dynamic: sensitivity: in-force attribute x is blank, and from_inforce has no default");
}

TEST(ReadLapse, DynamicTakesTheFirstMatchingRulesWholeRecord) {
  auto [b, err] = ReadLapse(
      "dynamic:\n  - {plan: A, value: {sensitivity: 0.5}}\n"
      "  - {value: {sensitivity: 1, floor: 0.8, cap: 1.5}}\n");
  ASSERT_TRUE(b.has_value());
  ASSERT_FALSE(err) << err.Message();
  const DynamicLapse& a = ***b->Dynamic.For(lapsePolicy("A"));
  EXPECT_EQ(a.Sensitivity, 0.5);
  EXPECT_EQ(a.Floor, 0);
  EXPECT_EQ(a.Cap, std::numeric_limits<double>::max());  // unset: no cap, not the next rule's
  const DynamicLapse& other = ***b->Dynamic.For(lapsePolicy("B"));
  EXPECT_EQ(other.Sensitivity, 1);
  EXPECT_EQ(other.Floor, 0.8);
  EXPECT_EQ(other.Cap, 1.5);
}

TEST(ReadLapse, ResolvingAtOnceLeavesTheRulesUnchanged) {
  auto [b, err] = ReadLapse(
      "dynamic: {sensitivity: {from_inforce: x}, market_rate: {tenor: 10y, spread: {from_inforce: s}}}\n");
  ASSERT_TRUE(b.has_value());
  ASSERT_FALSE(err) << err.Message();
  std::vector<std::thread> workers;
  std::vector<int> wrong(8, 0);
  for (int w = 0; w < 8; ++w) {
    workers.emplace_back([&, w] {
      for (int i = 0; i < 200; ++i) {
        const double x = w + i / 1000.0;
        Policy p = lapsePolicy("A", {{"x", base::Sprintf("%v", x)}, {"s", base::Sprintf("%v", -x)}});
        auto got = b->Dynamic.For(p);
        if (!got || (**got)->Sensitivity != x || (**got)->Market.Spread != -x || (**got)->Market.Tenor != "10y")
          ++wrong[w];
      }
    });
  }
  for (std::thread& t : workers) t.join();
  for (int w = 0; w < 8; ++w) EXPECT_EQ(wrong[w], 0) << w;
  // The stored record still holds the placeholders.
  auto again = b->Dynamic.For(lapsePolicy("A", {{"x", "7"}, {"s", "0.01"}}));
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ((**again)->Sensitivity, 7);
}

// The lapse block where a liability file holds it.
struct lapseOnly {
  lapseBlockFile lapse;
  template <class V>
  void visitFields(V&& v) {
    v("lapse", lapse);
  }
};

class DynamicLapseTables : public testkit::TempDirTest {
 protected:
  // The block decoded and its tables read; every message, one a line.
  std::string load(std::string_view yaml, lapseOnly& f) {
    std::string out;
    if (base::Error e = yamlx::Decode("lapse:\n  " + std::string(yaml), f)) return e.Message();
    for (const base::Error& e : resolveTables(f, path("m/base.yaml"))) out += (out.empty() ? "" : "\n") + e.Message();
    return out;
  }
};

TEST_F(DynamicLapseTables, AWholeRecordTableIsRefusedFileOrNot) {
  write("m/dyn.csv", "plan,rate\nA,0.5\n");
  for (const char* file : {"dyn.csv", "missing.csv"}) {
    lapseOnly f;
    EXPECT_EQ(load(base::Sprintf("dynamic: {from_table: %s}\n", file), f),
              "lapse.dynamic: from_table takes a number, a text or a list by policy year; this key's value is none "
              "of them")
        << file;
  }
  lapseOnly rules;
  EXPECT_EQ(load("dynamic: [{plan: A, value: {sensitivity: 1}}, {plan: B, from_table: dyn.csv}]\n", rules),
            "lapse.dynamic rule 2: from_table takes a number, a text or a list by policy year; this key's value is none of "
            "them");
  std::vector<base::Error> unread = PendingTables(rules);
  ASSERT_EQ(unread.size(), 1u);
  EXPECT_EQ(unread[0].Message(), "lapse.dynamic rule 2: the table dyn.csv was not read");
}

TEST_F(DynamicLapseTables, AMissedLeafTakesItsBlankNotZero) {
  // A table of caps with no row for plan B: without the mend its placeholder
  // 0 would make every factor 0, and the policy would never lapse.
  write("m/caps.csv", "plan,value\nA,1.5\n");
  write("m/sens.csv", "plan,value\nA,2\n");
  lapseOnly f;
  ASSERT_EQ(load("dynamic: {sensitivity: {from_table: sens.csv}, cap: {from_table: caps.csv}, "
                 "market_rate: {tenor: 10y, scalar: {from_table: caps.csv}}}\n",
                 f),
            "");
  auto built = [&](const char* plan) {
    base::Error err;
    auto got = f.lapse.dynamic->For(lapsePolicy(plan));
    EXPECT_TRUE(got.has_value()) << got.error().Message();
    DynamicLapse d = (**got)->build(err);
    EXPECT_FALSE(err) << err.Message();
    return d;
  };
  const DynamicLapse a = built("A");
  EXPECT_EQ(a.Sensitivity, 2);
  EXPECT_EQ(a.Cap, 1.5);
  EXPECT_EQ(a.Market.Scalar, 1.5);
  const DynamicLapse b = built("B");
  EXPECT_EQ(b.Sensitivity, 0);
  EXPECT_EQ(b.Cap, std::numeric_limits<double>::max());
  EXPECT_EQ(b.Market.Scalar, 1);
  EXPECT_EQ(b.Factor(0.04, 0.06), 1);

  // A missing leaf table's message names the leaf, not the key path.
  lapseOnly missing;
  const std::string m = load("dynamic: {sensitivity: {from_table: none.csv}, floor: 0.01}\n", missing);
  EXPECT_EQ(m.rfind("sensitivity", 0), 0u) << m;
}

}  // namespace
}  // namespace quorvelin::assumptions
