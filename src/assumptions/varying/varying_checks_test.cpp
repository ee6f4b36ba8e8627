#include <gtest/gtest.h>

#include <cmath>

#include "assumptions/varying/varying.h"
#include "yamlx/decode.h"
#include "yamlx/test_helpers.h"

namespace quorvelin::assumptions {
namespace {

using yamlx::testutil::msg;

struct CheckedBlock {
  Varying<double> Scalar;
  Varying<std::string> Label;
  template <class V>
  void visitFields(V&& v) {
    v("scalar", Scalar);
    v("label", Label);
  }
};

Varying<double> numberInput(std::string_view yaml) {
  CheckedBlock b;
  base::Error e = yamlx::Decode("scalar: " + std::string(yaml), b);
  EXPECT_EQ(msg(e), "") << yaml;
  return b.Scalar;
}

Policy withAttrs(std::initializer_list<std::pair<const std::string, std::string>> attrs) {
  Policy p;
  p.IssueAge = 40;
  p.PlanCode = "A";
  p.Attrs = MakeAttrs(attrs);
  return p;
}

std::string resolved(const Varying<double>& v, const Policy& p) {
  base::Result<Resolved<double>> r = v.For(p);
  return r ? base::Sprintf("%v", **r) : r.error().Message();
}

// An input of one rule built in place, for the shapes only a loaded table makes.
Varying<double> oneRule(rule<double> r) {
  Varying<double> v;
  v.path = "k";
  v.rules = std::make_shared<const std::vector<rule<double>>>(std::vector<rule<double>>{std::move(r)});
  return v;
}

// ---- column reads and attribute uses -----------------------------------------------------

TEST(VaryingUses, ColumnReadTrimsItsNameAndKeepsTheDefaultUnscaled) {
  Varying<double> v = numberInput("{from_inforce: \" band \", default: 3, apply: [{times: 2}]}");
  EXPECT_EQ(v.Attributes(), std::vector<std::string>{"band"});
  EXPECT_EQ(resolved(v, withAttrs({{"band", ""}})), "3");  // the default is used as written
  EXPECT_EQ(resolved(v, withAttrs({{"band", "4"}})), "8");

  // A null default is no default: the blank cell fails at resolution.
  Varying<double> none = numberInput("{from_inforce: band, default: null}");
  EXPECT_EQ(resolved(none, withAttrs({{"band", ""}})),
            "scalar: in-force attribute band is blank, and from_inforce has no default");
}

TEST(VaryingUses, BuiltinUsesAttributesAndCheckPolicy) {
  Varying<double> v = numberInput(
      "[{plan: A, sex: F, duration: {at_least: 2}, value: 1}, {zone: [n], value: 2}, {from_inforce: band}]");
  std::vector<std::string> builtins;
  for (const AttributeUse& u : v.builtinUses()) builtins.push_back(u.Key + " " + u.Attribute);
  EXPECT_EQ(builtins, (std::vector<std::string>{"scalar sex", "scalar plan_code"}));
  EXPECT_EQ(v.Attributes(), (std::vector<std::string>{"sex", "plan_code", "band", "duration", "zone"}));

  Policy p = withAttrs({{"band", ""}});
  p.PlanCode = "B";
  EXPECT_EQ(msg(v.checkPolicy(p)), "scalar: in-force attribute band is blank, and from_inforce has no default");
  EXPECT_EQ(msg(v.BlankUnset().checkPolicy(p)), "");  // unset for this record, not wrong

  // Conditions on built-in fields alone read no attribute: nothing to check,
  // even for a record no rule matches.
  Varying<double> builtinOnly = numberInput("[{plan: Z, value: 1}]");
  EXPECT_EQ(msg(builtinOnly.checkPolicy(p)), "");
  EXPECT_EQ(msg(numberInput("0.5").checkPolicy(p)), "");
}

// ---- Validate, checks and renames --------------------------------------------------------

TEST(VaryingValidate, ChecksEveryHeldValueOnceAndEachRecordsRead) {
  // An age list failing at its 3rd and 7th values gives one error, for the 3rd.
  rule<double> aged;
  aged.ages = {1, 2, -3, 4, 5, 6, -7};
  Varying<double> ages = oneRule(aged);
  std::vector<base::Error> errs = NonNegative(ages, "k");
  ASSERT_EQ(errs.size(), 1u);
  EXPECT_EQ(msg(errs[0]), "k = -3 must not be negative");

  // A table's miss rule holds no value that is ever given.
  rule<double> miss;
  miss.value = -1;
  auto row = std::make_shared<ruleRow>();
  row->miss = true;
  miss.row = row;
  Varying<double> missing = oneRule(miss);
  EXPECT_TRUE(NonNegative(missing, "k").empty());

  // Values of a rule list are checked in rule order; a column read without
  // default is checked per record, with the check's own message.
  Varying<double> v = numberInput("[{plan: A, value: -1}, {plan: B, value: 2}, {plan: C, value: 1.5}, {from_inforce: x}]");
  Varying<double> before = v;
  errs = InRange(v, "k", 0, 1);
  ASSERT_EQ(errs.size(), 3u);  // -1 and 1.5, then the record's check is not at load
  EXPECT_EQ(msg(errs[0]), "k = -1 is outside [0, 1]");
  EXPECT_EQ(msg(errs[1]), "k = 2 is outside [0, 1]");
  EXPECT_EQ(msg(errs[2]), "k = 1.5 is outside [0, 1]");
  Policy p = withAttrs({{"x", "1.25"}});
  p.PlanCode = "D";
  EXPECT_EQ(resolved(v, p), "scalar: in-force attribute x = \"1.25\": k = 1.25 is outside [0, 1]");
  EXPECT_EQ(resolved(before, p), "1.25");  // a copy made before keeps its reads as they were
}

TEST(VaryingValidate, WholeAtLeast) {
  struct Case {
    double x;
    std::string want;
  } cases[] = {
      {2, ""},
      {2.5, "k = 2.5 must be a whole number"},
      {2e9, "k = 2e+09 must be a whole number"},
      {std::nan(""), "k = NaN must be a whole number"},
      {0, "k = 0 must be at least 1"},
  };
  auto check = WholeAtLeast("k", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(msg(check(c.x)), c.want);
  }
}

TEST(VaryingValidate, YearForTruncatesAndRefusesWhatNoWholeNumberHolds) {
  EXPECT_EQ(*yearFor(numberInput("3.7"), Policy{}), 3);
  EXPECT_EQ(*yearFor(numberInput("-2.5"), Policy{}), -2);
  Varying<double> huge = numberInput("{from_inforce: first_year}");
  base::Result<int64_t> y = yearFor(huge, withAttrs({{"first_year", "1e20"}}));
  ASSERT_FALSE(y);
  EXPECT_EQ(msg(y.error()), "scalar = 1e+20 must be a whole number");
}

TEST(VaryingRename, RenamesNamesTheTableKeyAndMessagesKeepingTheCause) {
  static const base::Error refused = base::New("universal_life.coi.scalar is refused");
  Varying<double> v = numberInput("{from_inforce: x, apply: [{times: 2}]}").Named("universal_life.coi.scalar");
  auto shared = std::make_shared<const rateTable>(rateTable{.key = "universal_life.coi.scalar", .file = "coi.csv"});
  v.table = shared;
  (void)v.Validate([](const double& x) { return x > 1 ? refused : base::Error{}; });
  Varying<double> other = v;

  v.rename([](std::string_view s) {
    std::string out(s);
    if (size_t at = out.find("universal_life"); at != std::string::npos)
      out.replace(at, std::string_view("universal_life").size(), "indexed_universal_life");
    return out;
  });
  EXPECT_EQ(v.name, "indexed_universal_life.coi.scalar");
  EXPECT_EQ(v.table->key, "indexed_universal_life.coi.scalar");
  EXPECT_EQ(shared->key, "universal_life.coi.scalar");  // the shared table keeps its key
  EXPECT_EQ(other.table->key, "universal_life.coi.scalar");

  base::Result<double> got = v.convert(0.75);  // 1.5 after the operator: refused
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message(), "indexed_universal_life.coi.scalar is refused");
  EXPECT_NE(base::As<renamedError>(got.error()), nullptr);
  EXPECT_TRUE(base::Is(got.error(), refused));
  EXPECT_EQ(msg(renameError([](std::string_view s) { return std::string(s); }, {})), "");
}

// ---- conversion between value types ------------------------------------------------------

base::Result<std::vector<double>> asList(const double& x) { return std::vector<double>{x}; }

TEST(VaryingConvert, NumberToListKeepsRulesReadsAndBlank) {
  Varying<double> v = numberInput("[{plan: A, value: 0.8}, {from_inforce: x}]");
  v.blank = std::make_shared<const double>(0.1);
  auto [out, err] = mapVarying<std::vector<double>, double>(asList, v);
  EXPECT_EQ(msg(err), "");
  EXPECT_EQ(out.path, "scalar");
  EXPECT_EQ(**out.For(withAttrs({})), std::vector<double>{0.8});
  Policy p = withAttrs({{"x", "0.3"}});
  p.PlanCode = "B";
  EXPECT_EQ(**out.For(p), std::vector<double>{0.3});  // the number read goes through the conversion
  ASSERT_TRUE(out.blank);
  EXPECT_EQ(*out.blank, std::vector<double>{0.1});
}

// A record value whose number fields are read per record.
struct convertedBlock {
  double Floor = 0;
  template <class V>
  void visitFields(V&& v) {
    v("floor", Floor);
  }
};
struct convertedFile {
  Varying<convertedBlock> Rate;
  template <class V>
  void visitFields(V&& v) {
    v("rate", Rate);
  }
};

TEST(VaryingConvert, PerRecordReadsConvertAsTheyRead) {
  convertedFile f;
  ASSERT_EQ(msg(yamlx::Decode("rate: {floor: {from_inforce: x}}", f)), "");
  std::function<base::Result<double>(const convertedBlock&)> toNumber =
      [](const convertedBlock& b) -> base::Result<double> {
    if (b.Floor < 0) return base::New("a floor is not negative");
    return b.Floor;
  };
  // The placeholder is not a value: its conversion error is dropped.
  auto [out, err] = mapVarying<double, convertedBlock>(toNumber, f.Rate);
  EXPECT_EQ(msg(err), "");
  EXPECT_EQ(resolved(out, withAttrs({{"x", "0.25"}})), "0.25");
  EXPECT_EQ(resolved(out, withAttrs({{"x", "-1"}})),
            "rate: floor read from in-force attribute x = -1: a floor is not negative");
}

TEST(VaryingConvert, FailuresAreGatheredPerRule) {
  auto positive = [](const double& x) -> base::Result<std::string> {
    if (x <= 0) return base::Errorf("%v is not positive", x);
    return base::Sprintf("%v", x);
  };
  std::function<base::Result<std::string>(const double&)> f = positive;
  {
    auto [out, err] = mapVarying<std::string, double>(f, numberInput("-1"));
    EXPECT_EQ(msg(err), "-1 is not positive");
  }
  {
    Varying<double> v = numberInput("[{plan: A, value: -1}, {plan: B, value: 2}, {value: 0}]");
    v.blank = std::make_shared<const double>(-5);  // fails silently
    auto [out, err] = mapVarying<std::string, double>(f, v);
    EXPECT_EQ(msg(err), "rule 1: -1 is not positive\nrule 3: 0 is not positive");
    ASSERT_EQ(out.rules->size(), 3u);
    EXPECT_EQ((*out.rules)[1].value, "2");
    EXPECT_FALSE(out.blank);
  }
  {
    rule<double> aged;
    aged.value = 1;
    aged.ages = {1, 2, -3};
    auto [out, err] = mapVarying<std::string, double>(f, oneRule(aged));
    EXPECT_EQ(msg(err), "-3 is not positive");
    EXPECT_TRUE(out.rules->front().ages.empty());
  }
  {
    rule<double> grid;
    grid.value = 1;
    auto g = std::make_shared<gridIndex>();
    g->anniversary = true;
    grid.grid = g;
    auto [out, err] = mapVarying<std::string, double>(f, oneRule(grid));
    EXPECT_EQ(msg(err), "a table by two indexes is read here as a list by policy year only");
  }
}

}  // namespace
}  // namespace quorvelin::assumptions
