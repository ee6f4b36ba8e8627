#include "yamlx/blank.h"

#include <gtest/gtest.h>

#include <thread>

namespace quorvelin::yamlx {
namespace {

TEST(BlankDefault, Check) {
  struct Case {
    BlankDefault b;
    const char* message;
  } cases[] = {
      {{"1", "multiplicative", ""}, "<nil>"},
      {{"0.9", "multiplicative", ""}, "multiplicative blank must preserve its base at 1"},
      {{"0.0", "additive", ""}, "<nil>"},
      {{"0.5", "additive", ""}, "additive blank must add 0"},
      {{"the deemed maturity", "feature", ""}, "<nil>"},
      {{"1", "percent", ""}, "numeric input has no blank class"},
      {{"1", "", ""}, "numeric input has no blank class"},
      {{"", "rate", ""}, "numeric input has no blank default"},
      {{"nan", "multiplicative", ""}, "<nil>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.b.Value + "/" + c.b.Class);
    EXPECT_EQ(c.b.Check().Message(), c.message);
  }
}

TEST(BlankDefault, NumberReadbackUnits) {
  EXPECT_EQ((BlankDefault{"0.5", "rate", ""}.Number()), (std::pair<double, bool>{0.5, true}));
  EXPECT_FALSE((BlankDefault{"no bound", "feature", ""}.Number().second));
  EXPECT_EQ((BlankDefault{"0", "feature", "no horizon"}.Readback()), "0 (no horizon)");
  EXPECT_EQ((BlankDefault{"1", "multiplicative", ""}.Readback()), "1");
  EXPECT_EQ((BlankDefault{"0", "rate", ""}.TableUnits()), "rate");
  EXPECT_EQ((BlankDefault{"1", "multiplicative", ""}.TableUnits()), "multiple");
  EXPECT_EQ((BlankDefault{"0", "additive", ""}.TableUnits()), "");
}

// An assumption-language value: walked as the type of its values.
template <class T>
struct Varying {
  std::vector<T> values;
  const std::vector<T>& Values() const { return values; }
};

struct BlankBand {
  double Rate = 0;
  int Years = 0;
  std::string Label;
  template <class V>
  void visitFields(V&& v) {
    v("rate", Rate, {.blank = "0", .blankclass = "rate"});
    v("years", Years);
    v("label", Label);
  }
};

struct Common {
  double Fee = 0;
  template <class V>
  void visitFields(V&& v) {
    v("fee", Fee, {.blank = "0", .blankclass = "additive"});
  }
};

struct Node2;
struct BlankModel {
  double Scale = 1;
  std::optional<double> Cap;
  int Horizon = 0;
  int Truncated = 0;
  std::optional<int> Maybe;
  uint8_t Small = 0;
  uint16_t Medium = 0;
  bool Flag = false;
  std::string Name;
  std::vector<BlankBand> Bands;
  Varying<std::vector<double>> ByYear;
  std::vector<double> Rates;
  std::map<std::string, double> Shares;
  Common Shared;
  double Hidden = 0;  // not listed: it has no key
  std::string Words;
  template <class V>
  void visitFields(V&& v) {
    v("scale", Scale, {.blank = "1", .blankclass = "multiplicative"});
    v("cap", Cap, {.blank = "no bound", .blankclass = "feature"});
    v("horizon", Horizon, {.blank = "12", .blankclass = "feature", .blankhelp = "a year"});
    v("truncated", Truncated, {.blank = "2.9", .blankclass = "feature"});
    v("maybe", Maybe);
    v("small", Small);
    v("medium", Medium);
    v("flag", Flag, {.blank = "1"});
    v("name", Name, {.blank = "1"});
    v("bands", Bands);
    v("by_year", ByYear, {.blank = "0.01", .blankclass = "rate"});
    v("rates", Rates);
    v("shares", Shares, {.blank = "0", .blankclass = "split"});
    v("", Shared, {.inline_ = true});
    v("-", Hidden);
    v("words", Words, {.blank = "0.5"});
  }
};

TEST(NumericFields, WalkOrderKeysListsAndDeclarations) {
  std::vector<NumericField> fields = NumericFields<BlankModel>();
  std::vector<std::string> got;
  for (const NumericField& f : fields)
    got.push_back(f.Key + (f.List ? " list" : "") + " [" + f.Value + "|" + f.Class + "|" + f.Help + "]");
  EXPECT_EQ(got, (std::vector<std::string>{
                     "scale [1|multiplicative|]",
                     "cap [no bound|feature|]",
                     "horizon [12|feature|a year]",
                     "truncated [2.9|feature|]",
                     "maybe [||]",
                     "bands[].rate [0|rate|]",
                     "bands[].years [||]",
                     "by_year list [0.01|rate|]",
                     "rates list [||]",
                     "shares list [0|split|]",
                     "fee [0|additive|]",
                 }));
}

struct Self {
  double X = 0;
  std::vector<Self> Kids;
  template <class V>
  void visitFields(V&& v) {
    v("x", X);
    v("kids", Kids);
  }
};

TEST(NumericFields, SelfContainingRecordsStop) {
  std::vector<NumericField> fields = NumericFields(Self{});
  ASSERT_FALSE(fields.empty());
  EXPECT_EQ(fields[0].Key, "x");
  EXPECT_EQ(fields[1].Key, "kids[].x");
  EXPECT_LT(fields.size(), 40u);
}

// A value with its own YAML form is a leaf to the walk unless it says how
// it is written.
struct SelfDecodedList {
  std::vector<BlankBand> entries;
  using writtenShape = std::vector<BlankBand>;
  base::Error decodeYAML(const Node&, Decoder&) { return {}; }
};
struct SelfDecodedLeaf {
  std::vector<BlankBand> entries;
  base::Error decodeYAML(const Node&, Decoder&) { return {}; }
};
struct HoldsSelfDecoded {
  SelfDecodedList Listed;
  std::optional<SelfDecodedLeaf> Leaf;
  template <class V>
  void visitFields(V&& v) {
    v("listed", Listed);
    v("leaf", Leaf);
  }
};

TEST(NumericFields, EntersAValueThatDecodesItselfByItsWrittenShape) {
  std::vector<std::string> got;
  for (const NumericField& f : NumericFields<HoldsSelfDecoded>()) got.push_back(f.Key + " [" + f.Value + "]");
  EXPECT_EQ(got, (std::vector<std::string>{"listed[].rate [0]", "listed[].years []"}));
}

TEST(DeclaredValue, GivenDeclaredOrFallback) {
  BlankModel m;
  EXPECT_EQ(DeclaredValue(m, "by_year", std::optional<double>()), 0.01);
  EXPECT_EQ(DeclaredValue(m, "horizon", std::optional<int>()), 12);
  EXPECT_EQ(DeclaredValue(m, "truncated", std::optional<int>()), 2);
  EXPECT_EQ(DeclaredValue(m, "cap", std::optional<double>()), 0);
  EXPECT_EQ(DeclaredValue(m, "cap", std::optional<double>(), 1e9), 1e9);
  EXPECT_EQ(DeclaredValue(m, "scale", std::optional<double>(0.0)), 0);  // a set value wins, even 0
  EXPECT_EQ(DeclaredValue(m, "scale", std::optional<double>(1.0)), 1);
  EXPECT_EQ(DeclaredValue(m, "fee", std::optional<double>(), 7.0), 0);  // through an inline record
  EXPECT_EQ(DeclaredValue(m, "words", std::optional<std::string>(), std::string("fb")), "fb");
  EXPECT_EQ(DeclaredValue(m, "flag", std::optional<bool>()), false);
  const double given = 0.25;
  EXPECT_EQ(DeclaredValue(m, "scale", &given), 0.25);
  EXPECT_EQ(DeclaredValue(m, "scale", static_cast<const double*>(nullptr)), 1);
  const BlankModel* p = &m;
  EXPECT_EQ(DeclaredValue(p, "scale", std::optional<double>()), 1);
}

TEST(DeclaredValue, AMisspeltKeyFailsLoudly) {
  BlankModel m;
  for (int i = 0; i < 2; ++i) {  // the second time from the cached declarations
    try {
      (void)DeclaredValue(m, "horizno", std::optional<int>(), 3);
      ADD_FAILURE() << "no error for a key the record lacks";
    } catch (const base::InternalError& e) {
      EXPECT_STREQ(e.what(), "DeclaredValue: the record has no field \"horizno\"");
    }
  }
  // A field keyed "-" is not an input of the file: no declaration to read.
  EXPECT_THROW((void)DeclaredValue(m, "-", std::optional<double>()), base::InternalError);
  EXPECT_THROW((void)DeclaredValue(m, "", std::optional<double>()), base::InternalError);
}

TEST(DeclaredValue, ConcurrentFirstUse) {
  std::vector<std::thread> threads;
  std::vector<double> got(16);
  for (int i = 0; i < 16; ++i)
    threads.emplace_back([&got, i] { got[i] = DeclaredValue(BlankBand{}, "rate", std::optional<double>(), 5.0); });
  for (auto& t : threads) t.join();
  for (double g : got) EXPECT_EQ(g, 0);
}

}  // namespace
}  // namespace quorvelin::yamlx
