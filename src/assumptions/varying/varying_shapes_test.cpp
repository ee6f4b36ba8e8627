// The one Varying template at the list, table-of-lists and record-reference
// value types: where the shapes part ways, and where they must not.
#include <gtest/gtest.h>

#include <barrier>
#include <thread>

#include "assumptions/varying/holdingtable.h"
#include "assumptions/varying/tableindex.h"
#include "assumptions/varying/varying.h"
#include "assumptions/varying/varying_tables.h"
#include "testkit/temp_dir.h"
#include "yamlx/blank.h"
#include "yamlx/decode.h"
#include "yamlx/test_helpers.h"

namespace quorvelin::assumptions {
namespace {

using yamlx::testutil::msg;
using JumpRows = std::vector<std::vector<double>>;

// A built record of the test's own, standing in for a rider's rate record.
struct RiderTerms {
  double Rate = 0;
  int64_t Years = 0;
  template <class V>
  void visitFields(V&& v) {
    v("rate", Rate);
    v("years", Years);
  }
};
using RiderRef = std::shared_ptr<const RiderTerms>;

struct ShapesFile {
  Varying<std::vector<double>> Plain;
  Varying<YearList> Years;
  Varying<JumpRows> Jumps;
  Varying<RiderRef> Rider;
  template <class V>
  void visitFields(V&& v) {
    v("plain", Plain);
    v("years", Years);
    v("shock_lapse_by_jump_ratio", Jumps);
    v("rider", Rider);
  }
};

Policy shapePolicy(std::initializer_list<std::pair<const std::string, std::string>> attrs = {}) {
  Policy p;
  p.Sex = Sex::Female;
  p.IssueAge = 40;
  p.PlanCode = "A";
  p.Attrs = MakeAttrs(attrs);
  return p;
}

template <class T>
std::string shapeText(const base::Result<T>& r) {
  if (!r) return r.error().Message();
  if constexpr (requires { **r; }) return base::Sprintf("%v", std::vector<double>(**r));
  else return base::Sprintf("%v", std::vector<double>(*r));
}

TEST(VaryingShapes, ConvertAndTakesFromInforceByShape) {
  const Varying<std::vector<double>> plain;
  const Varying<YearList> years;
  const Varying<JumpRows> jumps;
  const Varying<RiderRef> rider;
  EXPECT_EQ(shapeText(plain.convert(0.05)), "[0.05]");
  EXPECT_EQ(shapeText(years.convert(0.05)), "[0.05]");
  EXPECT_EQ(msg(jumps.convert(0.05).error()), "takes no number from the in-force file");
  EXPECT_EQ(msg(rider.convert(0.05).error()), "takes no number from the in-force file");
  EXPECT_EQ(msg(plain.takesFromInforce()), "");
  EXPECT_EQ(msg(years.takesFromInforce()), "");
  EXPECT_NE(msg(jumps.takesFromInforce()), "");
  EXPECT_NE(msg(rider.takesFromInforce()), "");
}

TEST(VaryingShapes, YearListReadsOneNumberOrOneToOneHundredFiftyNumbers) {
  std::string many = "[";
  for (int i = 0; i < 151; ++i) many += i == 0 ? "0.01" : ", 0.01";
  many += "]";
  struct Case {
    std::string value, err, got;
  } cases[] = {
      {"0.06", "", "[0.06]"},
      {"[0.05, 0.04]", "", "[0.05 0.04]"},
      // Each refusal at the value it refuses, which is named as decoded.
      {"[]", "[1:8] the list by year is empty: give one value, or one per year", ""},
      {"['0.06']", "[1:9] year 1: 0.06 is not a number", ""},
      {"[0.01, x]", "[1:15] year 2: x is not a number", ""},
      {"[[1, 2], 0.05]", "[1:9] year 1: [1 2] is not a number", ""},
      {"[0.01, {b: 1, a: [x, ~]}]", "[1:15] year 2: map[a:[x <nil>] b:1] is not a number", ""},
      {"[0.01, .nan]", "[1:15] year 2: NaN is not a number", ""},
      {"high", "[1:8] high is not a number or a list of numbers by year", ""},
      {"{a: 1}", "[1:8] map[a:1] is not a number or a list of numbers by year", ""},
      {"true", "[1:8] true is not a number or a list of numbers by year", ""},
      {many,
       "[1:8] the list by year's length = 151 is over the limit of 150 (give one value per year; the last carries "
       "forward)",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ShapesFile f;
    std::string err = msg(yamlx::Decode("years: " + c.value, f));
    if (c.err.empty()) {
      ASSERT_EQ(err, "");
      EXPECT_EQ(shapeText(f.Years.For(shapePolicy())), c.got);
    } else {
      EXPECT_EQ(err, c.err);
    }
  }
  YearList l{0.05, 0.04, 0.03};
  EXPECT_EQ(l.At(-1), 0.05);
  EXPECT_EQ(l.At(3), 0.03);
  EXPECT_EQ(l.At(40), 0.03);
}

TEST(VaryingShapes, PlainFormsAndOperators) {
  ShapesFile f;
  ASSERT_EQ(msg(yamlx::Decode("plain: [0.1, 0.2, 0.3]\nshock_lapse_by_jump_ratio: [[1, 2], [3]]", f)), "");
  ASSERT_TRUE(f.Plain.IsFlat());
  EXPECT_EQ(f.Plain.path, "");  // nothing is read per record
  EXPECT_EQ(shapeText(f.Plain.For(shapePolicy())), "[0.1 0.2 0.3]");
  base::Result<Resolved<std::vector<double>>> stored = f.Plain.For(shapePolicy());
  EXPECT_EQ(&**stored, &(*f.Plain.rules)[0].value);  // the stored list itself, not a copy
  EXPECT_EQ((**f.Jumps.For(shapePolicy())), (JumpRows{{1, 2}, {3}}));

  // A plain list is not one number: the decoder refuses it.
  ShapesFile one;
  EXPECT_NE(msg(yamlx::Decode("plain: 0.1", one)), "");

  // Operators over a list that the base does not set stay unapplied and are reported.
  ShapesFile ops;
  ASSERT_EQ(msg(yamlx::Decode("plain: [{times: 1.1}, {plus: 0.2}]", ops)), "");
  EXPECT_FALSE(ops.Plain.IsSet());
  ASSERT_TRUE(ops.Plain.HasPending());
  ASSERT_EQ(ops.Plain.pending->ops.size(), 2u);
  EXPECT_TRUE(ops.Plain.pending->ops[0].Times);
  EXPECT_FALSE(ops.Plain.pending->ops[1].Times);
  ops.Plain.orDefault({0.5});  // a list takes no default through its operators
  EXPECT_FALSE(ops.Plain.IsSet());
  operatorReport unused = unusedOperators(ops);
  ASSERT_EQ(unused.errors.size(), 1u);
  EXPECT_EQ(msg(unused.errors[0]).rfind("plain: ", 0), 0u);
  EXPECT_NE(msg(unused.errors[0]).find("has nothing to apply to (the base does not set it)"), std::string::npos);
}

TEST(VaryingShapes, ColumnReadsByShape) {
  struct Case {
    std::string yaml, err;
  } cases[] = {
      {"shock_lapse_by_jump_ratio: {from_inforce: band}",
       "shock_lapse_by_jump_ratio takes from_inforce only for a number or a list by policy year; for text use codes "
       "(from_inforce with codes)"},
      {"shock_lapse_by_jump_ratio: {from_inforce: band, codes: {A: [[1]]}}",
       "shock_lapse_by_jump_ratio takes codes only for a value that is one number or text"},
      {"rider: {from_inforce: band}",
       "rider takes from_inforce only for a number or a list by policy year; for text use codes (from_inforce with "
       "codes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    ShapesFile f;
    std::string err = msg(yamlx::Decode(c.yaml, f));
    EXPECT_NE(err.find(c.err), std::string::npos) << err;
  }

  ShapesFile f;
  ASSERT_EQ(msg(yamlx::Decode("plain: {from_inforce: band, apply: [{times: 0.5}]}\n"
                              "years: {from_inforce: band, apply: [{times: 2}, {plus: 0.01}]}",
                              f)),
            "");
  EXPECT_EQ(shapeText(f.Plain.For(shapePolicy({{"band", "0.04"}}))), "[0.02]");
  EXPECT_EQ(shapeText(f.Years.For(shapePolicy({{"band", "0.04"}}))), "[0.09]");

  ShapesFile null;
  ASSERT_EQ(msg(yamlx::Decode("plain: {from_inforce: band, apply: null}", null)), "");
  EXPECT_EQ(shapeText(null.Plain.For(shapePolicy({{"band", "0.04"}}))), "[0.04]");
}

TEST(VaryingShapes, BlankCellsWithoutDefault) {
  ShapesFile f;
  ASSERT_EQ(msg(yamlx::Decode("plain: [{plan: A, from_inforce: band}, {value: [0.3]}]", f)), "");
  const Policy blank = shapePolicy();
  EXPECT_EQ(shapeText(f.Plain.For(blank)), "plain: in-force attribute band is blank, and from_inforce has no default");
  base::Result<std::optional<std::vector<double>>> given = f.Plain.Given(blank);
  ASSERT_TRUE(given);
  EXPECT_FALSE(given->has_value());
  EXPECT_NE(msg(f.Plain.checkPolicy(blank)), "");
  EXPECT_EQ(msg(f.Plain.BlankUnset().checkPolicy(blank)), "");
  // A column read takes the cell as it stands (a leaf read trims it).
  EXPECT_EQ(shapeText(f.Plain.For(shapePolicy({{"band", "0.2"}}))), "[0.2]");
  EXPECT_EQ(shapeText(f.Plain.For(shapePolicy({{"band", " 0.2 "}}))),
            "plain: in-force attribute band = \" 0.2 \" is not a number");
}

TEST(VaryingShapes, FromTableGoesAlone) {
  ShapesFile f;
  std::string err = msg(yamlx::Decode("plain: [{from_table: rates.csv, value: [0.1]}]", f));
  EXPECT_NE(err.find("give from_table alone: not with value, from_inforce or default"), std::string::npos) << err;
}

// ---- record references --------------------------------------------------------------

TEST(VaryingShapes, RecordReferencesDecodeIntoNewRecordsOrNone) {
  ShapesFile f;
  ASSERT_EQ(msg(yamlx::Decode("rider: [{plan: B, value: {rate: 0.2, years: 3}}, {value: null}]", f)), "");
  Policy b = shapePolicy();
  b.PlanCode = "B";
  base::Result<Resolved<RiderRef>> got = f.Rider.For(b);
  ASSERT_TRUE(got);
  ASSERT_NE(**got, nullptr);
  EXPECT_EQ((**got)->Rate, 0.2);
  EXPECT_EQ((**got)->Years, 3);
  // Resolution hands out the stored reference: no copy of the record.
  EXPECT_EQ((**got).get(), (*f.Rider.rules)[0].value.get());
  EXPECT_FALSE((*f.Rider.rules)[0].read);  // decoded at once: no leaves
  // A null reference is a legal result: callers check it.
  EXPECT_EQ(**f.Rider.For(shapePolicy()), nullptr);
  EXPECT_EQ(**Varying<RiderRef>().For(shapePolicy()), nullptr);
}

TEST(VaryingShapes, LeavesReadPerPolicyIntoPrivateCopies) {
  ShapesFile f;
  ASSERT_EQ(msg(yamlx::Decode("rider: {rate: {from_inforce: r}, years: {from_inforce: y, default: 4}}", f)), "");
  ASSERT_TRUE(f.Rider.IsSet());
  const RiderTerms* shared = (*f.Rider.rules)[0].value.get();
  ASSERT_NE(shared, nullptr);
  struct Case {
    std::string r, y, err;
    double rate;
    int64_t years;
  } cases[] = {
      {"0.3", "2", "", 0.3, 2},
      {" 0.3 ", " 2 ", "", 0.3, 2},  // a leaf trims the cell
      {"0.3", "", "", 0.3, 4},  // a blank leaf takes its default
      {"0.3", "2.5", "rider: ", 0, 0},
      {"x", "2.5", "rider: ", 0, 0},  // the first failing leaf names its key; the second is not read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.r + "/" + c.y);
    base::Result<Resolved<RiderRef>> got = f.Rider.For(shapePolicy({{"r", c.r}, {"y", c.y}}));
    if (!c.err.empty()) {
      ASSERT_FALSE(got);
      const std::string m = got.error().Message();
      EXPECT_EQ(m.rfind(c.err, 0), 0u) << m;
      EXPECT_NE(m.find(c.r == "x" ? "rate" : "years"), std::string::npos) << m;
      if (c.r == "x") {
        EXPECT_EQ(m.find("years"), std::string::npos) << m;
      }
      continue;
    }
    ASSERT_TRUE(got) << got.error().Message();
    EXPECT_EQ((**got)->Rate, c.rate);
    EXPECT_EQ((**got)->Years, c.years);
    EXPECT_NE((**got).get(), shared);  // a private copy
  }
  EXPECT_EQ(shared->Rate, 0);  // the shared record keeps its placeholders
}

TEST(VaryingShapes, TwoThreadsResolvingOneRecordSeeOnlyTheirOwnLeaves) {
  ShapesFile f;
  ASSERT_EQ(msg(yamlx::Decode("rider: {rate: {from_inforce: r}, years: {from_inforce: y}}", f)), "");
  const Varying<RiderRef>& v = f.Rider;
  std::atomic<int> wrong{0};
  std::barrier start(2);
  auto work = [&](const std::string& r, const std::string& y, double rate, int64_t years) {
    const Policy p = shapePolicy({{"r", r}, {"y", y}});
    start.arrive_and_wait();
    for (int i = 0; i < 2000; ++i) {
      base::Result<Resolved<RiderRef>> got = v.For(p);
      if (!got || (**got)->Rate != rate || (**got)->Years != years) ++wrong;
    }
  };
  std::jthread a(work, "0.1", "1", 0.1, int64_t{1});
  std::jthread b(work, "0.9", "9", 0.9, int64_t{9});
  a.join();
  b.join();
  EXPECT_EQ(wrong.load(), 0);
}

// ---- checks and copies ------------------------------------------------------------------

TEST(VaryingShapes, ValidateChecksWhatIsReadAndLeavesOtherCopiesAlone) {
  ShapesFile f;
  ASSERT_EQ(msg(yamlx::Decode("plain: {from_inforce: band}", f)), "");
  const Varying<std::vector<double>> before = f.Plain;
  std::vector<std::vector<double>> seen;
  std::vector<base::Error> errs = f.Plain.Validate([&](const std::vector<double>& x) -> base::Error {
    seen.push_back(x);
    if (x.at(0) > 1) return base::New("too high");
    return {};
  });
  EXPECT_TRUE(errs.empty());
  EXPECT_EQ(shapeText(f.Plain.For(shapePolicy({{"band", "0.5"}}))), "[0.5]");
  EXPECT_EQ(seen, (std::vector<std::vector<double>>{{0.5}}));
  EXPECT_EQ(shapeText(f.Plain.For(shapePolicy({{"band", "2"}}))),
            "plain: in-force attribute band = \"2\": too high");
  EXPECT_EQ(shapeText(before.For(shapePolicy({{"band", "2"}}))), "[2]");  // the copy reads as it did

  Varying<std::vector<double>> renamed = before;
  renamed.rename([](std::string_view s) { return s.empty() ? std::string() : "lapse." + std::string(s); });
  EXPECT_EQ(shapeText(renamed.For(shapePolicy({{"band", "x"}}))).rfind("lapse.plain: ", 0), 0u);
  EXPECT_EQ(shapeText(before.For(shapePolicy({{"band", "x"}}))).rfind("plain: ", 0), 0u);
}

TEST(VaryingShapes, LeafChecksCarryTheLeafNote) {
  ShapesFile f;
  ASSERT_EQ(msg(yamlx::Decode("rider: {rate: {from_inforce: r}, years: 1}", f)), "");
  const Varying<RiderRef> before = f.Rider;
  std::vector<base::Error> errs = f.Rider.Validate([](const RiderRef& x) -> base::Error {
    if (x && x->Rate > 1) return base::New("rate too high");
    return {};
  });
  EXPECT_TRUE(errs.empty());
  base::Result<Resolved<RiderRef>> bad = f.Rider.For(shapePolicy({{"r", "2"}}));
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().Message().find("rate too high"), std::string::npos);
  EXPECT_NE(bad.error().Message(), "rider: rate too high");  // the leaf note stands in front
  EXPECT_TRUE(before.For(shapePolicy({{"r", "2"}})));
}

// ---- tables ----------------------------------------------------------------------------

struct HeldTerms {
  Varying<double> Scalar;
  template <class V>
  void visitFields(V&& v) {
    v("scalar", Scalar);
  }
};
struct ShapeHolder {
  std::shared_ptr<const HeldTerms> Terms;
  ShapesFile Shapes;
  template <class V>
  void visitFields(V&& v) {
    v("terms", Terms);
    v("shapes", Shapes);
  }
};

class VaryingShapesTables : public testkit::TempDirTest {};

TEST_F(VaryingShapesTables, TablesByShape) {
  write("model/one.csv", "sex,value\nF,0.05\nM,0.07\n");
  write("model/years.csv", "policy_year,rate\n1,0.1\n2,0.2\n");
  const std::string base = write("model/base.yaml", "");
  ShapesFile f;
  ASSERT_EQ(msg(yamlx::Decode("plain: {from_table: years.csv}\n"
                              "years: {from_table: one.csv}\n"
                              "shock_lapse_by_jump_ratio: {from_table: years.csv}\n"
                              "rider: {from_table: one.csv}",
                              f)),
            "");
  std::vector<base::Error> errs = resolveTables(f, base);
  std::vector<std::string> got;
  for (const base::Error& e : errs) got.push_back(e.Message());
  EXPECT_EQ(got, (std::vector<std::string>{
                     "shock_lapse_by_jump_ratio: from_table takes a number, a text or a list by policy year; this "
                     "key's value is none of them",
                     "rider: from_table takes a number, a text or a list by policy year; this key's value is none "
                     "of them"}));
  EXPECT_EQ(shapeText(f.Plain.For(shapePolicy())), "[0.1 0.2]");
  EXPECT_EQ(shapeText(f.Years.For(shapePolicy())), "[0.05]");  // a one-value table through FromNumber
}

TEST_F(VaryingShapesTables, TablesInsideSharedRecordsLoadIntoAPrivateCopy) {
  write("model/one.csv", "sex,value\nF,0.05\nM,0.07\n");
  const std::string base = write("model/base.yaml", "");
  auto terms = std::make_shared<HeldTerms>();
  ASSERT_EQ(msg(yamlx::Decode("scalar: {from_table: one.csv}", *terms)), "");
  ShapeHolder h;
  h.Terms = terms;
  const std::shared_ptr<const HeldTerms> other = h.Terms;  // another holder of the same record
  EXPECT_EQ(PendingTables(h).size(), 1u);
  EXPECT_TRUE(resolveTables(h, base).empty());
  EXPECT_TRUE(PendingTables(h).empty());
  EXPECT_EQ(**h.Terms->Scalar.For(shapePolicy()), 0.05);
  EXPECT_NE(h.Terms.get(), other.get());
  EXPECT_TRUE(other->Scalar.fromTable);  // the other holder's record is untouched
  // A record with nothing pending stays shared.
  const HeldTerms* loaded = h.Terms.get();
  EXPECT_TRUE(resolveTables(h, base).empty());
  EXPECT_EQ(h.Terms.get(), loaded);
}

struct AssetShapes {
  HoldingRules<YearList> Prepayment;
  HoldingRules<JumpRows> Jumps;
  template <class V>
  void visitFields(V&& v) {
    v("prepayment", Prepayment);
    v("jumps", Jumps);
  }
};

TEST_F(VaryingShapesTables, HoldingsTablesByShape) {
  write("model/t.csv", "rating,value\nAA,0.02\nBB,0.04\n");
  const std::string base = write("model/assets.yaml", "");
  AssetShapes a;
  ASSERT_EQ(msg(yamlx::Decode("prepayment: {from_table: t.csv}\njumps: {from_table: t.csv}", a)), "");
  std::vector<base::Error> errs = resolveTables(a, base);
  ASSERT_EQ(errs.size(), 1u);
  EXPECT_EQ(msg(errs[0]), "jumps t.csv: takes no number from the in-force file");
  EXPECT_EQ(shapeText(a.Prepayment.ForHolding(Holding{.ID = "L1", .Rating = "BB"})), "[0.04]");
  // A holdings list written plainly is read through YearList's own reader.
  AssetShapes plain;
  EXPECT_EQ(msg(yamlx::Decode("prepayment: 0.06", plain)), "");
  EXPECT_EQ(shapeText(plain.Prepayment.ForHolding(Holding{.ID = "L1"})), "[0.06]");
}

TEST_F(VaryingShapesTables, RowTablesOfLists) {
  write("model/m.csv", "band,policy_year,rate\nX,1,0.1\nX,2,0.2\n");
  const std::string base = write("model/base.yaml", "");
  ShapesFile f;
  ASSERT_EQ(msg(yamlx::Decode("plain: [{sex: M, from_table: m.csv}, {value: [0.5]}]", f)), "");
  ASSERT_TRUE(resolveTables(f, base).empty());
  ASSERT_EQ(f.Plain.rules->size(), 3u);  // the table's rule, its closing rule, the plain rule
  EXPECT_TRUE((*f.Plain.rules)[1].rowMiss());
  Policy inTable = shapePolicy({{"band", "X"}});
  inTable.Sex = Sex::Male;
  Policy noRow = shapePolicy({{"band", "Y"}});
  noRow.Sex = Sex::Male;
  EXPECT_EQ(shapeText(f.Plain.For(inTable)), "[0.1 0.2]");
  EXPECT_EQ(shapeText(f.Plain.For(shapePolicy({{"band", "Y"}}))), "[0.5]");  // a female takes the plain rule
  EXPECT_TRUE(f.Plain.rowMiss(noRow));  // he matches no row: a miss, not the plain rule
  EXPECT_EQ(shapeText(f.Plain.For(noRow)), "[]");
  base::Result<std::optional<std::vector<double>>> given = f.Plain.Given(noRow);
  ASSERT_TRUE(given);
  EXPECT_FALSE(given->has_value());
  std::vector<std::vector<double>> values = f.Plain.Values();
  EXPECT_EQ(values, (std::vector<std::vector<double>>{{0.1, 0.2}, {0.5}}));  // without the closing rule

  std::vector<const tabled*> tables = f.Plain.readTables();
  ASSERT_EQ(tables.size(), 1u);
  std::unique_ptr<TableMisses> tally = TableMisses::Of(tables);
  EXPECT_FALSE(tally->Add("F1", shapePolicy({{"band", "Y"}})));
  EXPECT_TRUE(tally->Add("M1", noRow));
  EXPECT_EQ(tally->Notes(),
            std::vector<std::string>{"m.csv: 1 record has no row (band Y); it ran at the default."});
}

TEST_F(VaryingShapesTables, OperatorsOnATableOfLists) {
  write("model/m.csv", "policy_year,rate\n1,0.1\n2,0.2\n");
  const std::string base = write("model/base.yaml", "");
  ShapesFile f;
  ASSERT_EQ(msg(yamlx::Decode("plain: {from_table: m.csv, apply: [{times: 2}, {plus: 0.01}]}", f)), "");
  ASSERT_TRUE(resolveTables(f, base).empty());
  EXPECT_EQ(**f.Plain.For(shapePolicy()), (std::vector<double>{0.1 * 2 + 0.01, 0.2 * 2 + 0.01}));
}

TEST(VaryingShapes, GridRulesMapOnlyToThePlainList) {
  // A rule read from a table by two indexes at each anniversary.
  rule<std::vector<double>> grid;
  grid.value = {0.1, 0.2};
  auto g = std::make_shared<gridIndex>();
  g->anniversary = true;
  g->rows = RepeatingVector({0.1, 0.2});
  grid.grid = g;
  Varying<std::vector<double>> v;
  v.name = "prepayment";
  v.rules = std::make_shared<const std::vector<rule<std::vector<double>>>>(std::vector{grid});

  auto [years, err] = mapVarying<YearList, std::vector<double>>(
      [](const std::vector<double>& x) -> base::Result<YearList> { return YearList(x); }, v);
  EXPECT_EQ(msg(err), "a table by two indexes is read here as a list by policy year only");
  auto [same, none] = mapVarying<std::vector<double>, std::vector<double>>(
      [](const std::vector<double>& x) -> base::Result<std::vector<double>> { return x; }, v);
  EXPECT_EQ(msg(none), "");
}

TEST(VaryingShapes, AGridReadAtAnniversariesIsForThePlainListOnly) {
  std::vector<double> plain;
  YearList years;
  JumpRows jumps;
  EXPECT_TRUE(setAnniversaryList(plain, std::vector<double>(151, 0.01)));
  EXPECT_EQ(plain.size(), 151u);
  EXPECT_FALSE(setAnniversaryList(years, {0.01}));
  EXPECT_FALSE(setAnniversaryList(jumps, {0.01}));
}

// How the field declarations of each shape reach the pages (NumericFields)
// and the table loaders (FieldIndexes), pinned by dotted key.
struct DeclaredShapes {
  Varying<std::vector<double>> Rates;
  Varying<std::vector<double>> Multiple;
  Varying<JumpRows> Jumps;
  HoldingRules<YearList> Cpr;
  template <class V>
  void visitFields(V&& v) {
    v("rates_by_policy_year", Rates, {.blank = "0", .blankclass = "rate"});
    v("flat_multiple", Multiple,
      {.indexes = "post_level_year", .blank = "1", .blankclass = "multiplicative", .blankhelp = "no change"});
    v("shock_lapse_by_jump_ratio", Jumps, {.blank = "0", .blankclass = "additive"});
    v("cpr", Cpr, {.index_scope = "holdings", .blank = "0", .blankclass = "feature"});
  }
};

TEST(VaryingShapes, DeclarationsByDottedKey) {
  struct Row {
    std::string key, blank, cls, help, indexes;
  };
  std::string holdings;
  for (std::string_view ix : HoldingIndexes()) holdings += (holdings.empty() ? "" : " ") + std::string(ix);
  const Row rows[] = {
      {"rates_by_policy_year", "0", "rate", "", "policy_year attained_age calendar_year projection_year issue_age"},
      {"flat_multiple", "1", "multiplicative", "no change",
       "post_level_year policy_year attained_age calendar_year projection_year issue_age"},
      {"shock_lapse_by_jump_ratio", "0", "additive", "", ""},
      {"cpr", "0", "feature", "", holdings},
  };
  std::map<std::string, yamlx::NumericField> numeric;
  for (const yamlx::NumericField& f : yamlx::NumericFields<DeclaredShapes>()) numeric.emplace(f.Key, f);
  const base::FieldTable& table = base::fieldTable<DeclaredShapes>();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.key);
    auto it = numeric.find(r.key);
    ASSERT_NE(it, numeric.end());
    EXPECT_EQ(it->second.Value, r.blank);
    EXPECT_EQ(it->second.Class, r.cls);
    EXPECT_EQ(it->second.Help, r.help);
    const base::FieldInfo* f = table.find(r.key);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(base::Join(FieldIndexes(*f), " "), r.indexes);
  }
  EXPECT_EQ(numeric.size(), std::size(rows));
}

}  // namespace
}  // namespace quorvelin::assumptions
