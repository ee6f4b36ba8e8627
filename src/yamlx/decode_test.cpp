#include "yamlx/decode.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorvelin::yamlx {
namespace {

struct Band {
  double From = 0;
  double Rate = 0;
  template <class V>
  void visitFields(V&& v) {
    v("from", From);
    v("rate", Rate);
  }
};

struct Rule {
  double Value = 0;
  std::string When;
  template <class V>
  void visitFields(V&& v) {
    v("value", Value);
    v("when", When);
  }
};

struct Shared {
  std::string Note;
  template <class V>
  void visitFields(V&& v) {
    v("note", Note);
  }
};

struct Lapse {
  double Rate = 0;
  std::vector<double> Rates;
  template <class V>
  void visitFields(V&& v) {
    v("rate", Rate);
    v("rates", Rates, {.indexes = "policy_year"});
  }
};

// A value given as one number or as a list of numbers (its own YAML form,
// which decodes the node again into another target).
struct OneOrMany {
  std::vector<double> Values;
  base::Error decodeYAML(const Node& n, Decoder& d) {
    if (n.Kind == SeqNode) return d.decode(n, Values);
    double v = 0;
    QV_TRY(d.decode(n, v));
    Values = {v};
    return {};
  }
};

struct Model {
  std::string Name;
  double Rate = 0;
  int Years = 0;
  uint8_t Small = 0;
  bool On = false;
  std::optional<double> Cap;
  std::vector<double> Rates;
  std::vector<Band> Bands;
  std::vector<Rule> Rules;
  std::map<std::string, double> Shares;
  struct Lapse Lapse;
  Shared Common;
  OneOrMany Scale;
  std::array<int, 2> Pair{};
  std::vector<bool> Flags;
  template <class V>
  void visitFields(V&& v) {
    v("name", Name);
    v("rate", Rate, {.blank = "0", .blankclass = "rate"});
    v("years", Years);
    v("small", Small);
    v("on", On);
    v("cap", Cap);
    v("rates", Rates);
    v("bands", Bands);
    v("rules", Rules);
    v("shares", Shares);
    v("lapse", Lapse);
    v("", Common, {.inline_ = true});
    v("scale", Scale);
    v("pair", Pair);
    v("flags", Flags);
  }
};

TEST(Decode, ValuesOfEveryKind) {
  Model m;
  m.Years = 3;
  base::Error err = Decode(
      "name: 007\n"
      "rate: 0x10\n"
      "years: ~\n"
      "small: 255\n"
      "on: True\n"
      "cap: 1e3\n"
      "rates: [1, .5, -2.5e-1]\n"
      "bands:\n  - {from: 1, rate: 0.1}\n  - from: 2\n"
      "rules: [{value: 1, when: x}]\n"
      "shares: {b: 0.25, a: 0.75}\n"
      "lapse: {rate: 0.050}\n"
      "note: inline\n"
      "scale: 2\n"
      "pair: [3, 4]\n"
      "flags: [true, false, ~, True]\n",
      m);
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(m.Name, "007");
  EXPECT_EQ(m.Rate, 16);
  EXPECT_EQ(m.Years, 3);  // a null leaves a plain value as it was
  EXPECT_EQ(m.Small, 255);
  EXPECT_TRUE(m.On);
  EXPECT_EQ(m.Cap, 1000);
  EXPECT_EQ(m.Rates, (std::vector<double>{1, 0.5, -0.25}));
  ASSERT_EQ(m.Bands.size(), 2u);
  EXPECT_EQ(m.Bands[1].From, 2);
  EXPECT_EQ(m.Rules[0].When, "x");
  EXPECT_EQ(m.Shares.at("a"), 0.75);
  EXPECT_EQ(m.Lapse.Rate, 0.05);
  EXPECT_EQ(m.Common.Note, "inline");
  EXPECT_EQ(m.Scale.Values, (std::vector<double>{2}));
  EXPECT_EQ(m.Pair, (std::array<int, 2>{3, 4}));
  EXPECT_EQ(m.Flags, (std::vector<bool>{true, false, false, true}));

  ASSERT_FALSE(Decode("cap: ~\nrates: ~\nscale: [1, 2]\n", m));
  EXPECT_FALSE(m.Cap.has_value());
  EXPECT_TRUE(m.Rates.empty());
  EXPECT_EQ(m.Scale.Values, (std::vector<double>{1, 2}));

  Model untouched;
  untouched.Rate = 9;
  EXPECT_FALSE(Decode("", untouched));
  EXPECT_FALSE(Decode("# nothing\n", untouched));
  EXPECT_FALSE(Decode("a: [\n", untouched).ok() == true);
  EXPECT_EQ(untouched.Rate, 9);
}

TEST(Decode, FirstDocumentOnlyAndAnchors) {
  Model m;
  base::Error first = Decode("rate: &r 0.5\ncap: *r\n---\nbad: [\n", m);
  EXPECT_FALSE(first) << first.Message();
  EXPECT_EQ(m.Cap, 0.5);
  Model n;
  base::Error err = Decode(
      "bands:\n  - &b {from: 1, rate: 2}\n  - <<: *b\n    rate: 3\n"
      "rate: &r 0.5\ncap: *r\n",
      n);
  ASSERT_FALSE(err) << err.Message();
  ASSERT_EQ(n.Bands.size(), 2u);
  EXPECT_EQ(n.Bands[1].From, 1);
  EXPECT_EQ(n.Bands[1].Rate, 3);
  EXPECT_EQ(n.Cap, 0.5);
  EXPECT_FALSE(Decode("rate: 1\n---\nrate: [\n", n));
}

TEST(Decode, Refusals) {
  struct Case {
    const char* text;
    const char* message;
    bool keyTypeError;
  } cases[] = {
      {"rate: [1, 2]\n", "[1:7] rate takes one value (a number), not a list", true},
      {"rate:\n  - value: 1\n", "[2:3] rate takes one value; it cannot vary by rule", true},
      {"rates: abc\n", "[1:8] rates takes a list of numbers, not \"abc\"", true},
      {"name: {a: 1}\n", "[1:7] name takes a word or text, not a block of keys", true},
      {"lapse:\n  rate: high\n", "[2:9] lapse.rate takes a number, not \"high\"", true},
      {"rules:\n  - value: 1\n  - value: 2\n  - value: oops\n", "[4:12] rules.value takes a number, not \"oops\"", true},
      {"rate: \"0.06\"\n", "[1:7] rate takes a number, not \"0.06\"", true},
      {"years: 2.5\n", "[1:8] years takes a whole number, not a number", true},
      {"on: 1\n", "[1:5] on takes true or false, not a number", true},
      {"on: yes\n", "[1:5] on takes true or false, not \"yes\"", true},
      {"cap: true\n", "[1:6] cap takes a number, not true or false", true},
      // An infinity or NaN is a known token: its text, not "a number".
      {"years: .inf\n", "[1:8] years takes a whole number, not \".inf\"", true},
      {"on: -.Inf\n", "[1:5] on takes true or false, not \"-.Inf\"", true},
      {"name: [.nan]\n", "[1:7] name takes one value (a word or text), not a list", true},
      {"rates: [1, .NaN, x]\n", "[1:18] rates takes a number, not \"x\"", true},
      {"flags: [true, 2]\n", "[1:15] flags takes true or false, not a number", true},
      {"flags: yes\n", "[1:8] flags takes a list of true or false values, not \"yes\"", true},
      {"pair: [1, 2, 3]\n", "[1:7] pair takes a list of exactly 2 values, not 3", false},
      {"pair: x\n", "[1:7] pair takes a list of whole numbers, not \"x\"", true},
      {"bands: {from: 1}\n", "[1:8] bands takes a list of blocks, not a block of keys", true},
      {"shares: [1]\n", "[1:9] shares takes a block of keys, not a list", true},
      {"rates: [[1]]\n", "[1:9] rates takes one value (a number), not a list", true},
      {"lapse: 5\n", "[1:8] lapse takes a block of keys, not a number", true},
      {"years: 99999999999999999999\n", "[1:8] 99999999999999999999 does not fit the whole number of years", false},
      {"small: 256\n", "[1:8] 256 does not fit the whole number of small", false},
      {"small: -1\n", "[1:8] -1 does not fit the whole number of small", false},
      {"rate: 1e400\n", "[1:7] 1e400 is out of the range of a number", false},
      {"rate: 1\nlapse:\n  rat: 1\n", "[3:3] unknown field \"rat\"", false},
      {"- 1\n", "[1:1] cannot decode a sequence into a block of keys", false},
      {"a: 1\na: 2\n", "[2:1] mapping key \"a\" already defined at [1:1]", false},
      {"rate: *nope\n", "[1:7] unknown anchor 'nope' referenced", false},
      {"rate: [1\n", "[2:1] did not find expected ',' or ']' (while parsing a flow sequence)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Model m;
    base::Error err = Decode(c.text, m);
    EXPECT_EQ(err.Message(), c.message);
    EXPECT_EQ(base::As<KeyTypeError>(err) != nullptr, c.keyTypeError);
  }
  Model m;
  base::Error err = Decode("lapse:\n  rates: [1, x]\n", m);
  const KeyTypeError* kte = base::As<KeyTypeError>(err);
  ASSERT_NE(kte, nullptr);
  EXPECT_EQ(kte->Line, 2);
  EXPECT_EQ(kte->Column, 14);
  EXPECT_EQ(kte->Key, "lapse.rates");
  EXPECT_EQ(kte->Msg, "lapse.rates takes a number, not \"x\"");
  Model tiny;
  EXPECT_EQ(Decode("rate: 1e-400\n", tiny).Message(), "<nil>");
  EXPECT_EQ(tiny.Rate, 0);
}

struct Tree {
  std::vector<Tree> Kids;
  template <class V>
  void visitFields(V&& v) {
    v("kids", Kids);
  }
};

TEST(Decode, DeepRecursiveRecordsStopWithAnError) {
  std::string text = "kids:\n";
  for (int i = 1; i < 400; ++i) text += std::string(2 * i, ' ') + "- kids:\n";
  Tree t;
  base::Error err = Decode(text, t);
  EXPECT_NE(err.Message().find("nested more than 200 levels deep"), std::string::npos) << err.Message();
}

NodePtr tree(std::string_view text) {
  auto r = ParseText(text, "m.yaml");
  EXPECT_TRUE(r.has_value()) << r.error().Message();
  return *r;
}

TEST(NodeDecode, UnknownKeyDeepInANestedMap) {
  NodePtr root = tree("name: A\nlapse:\n  rate: 0.1\n  extra:\n    deeper: 1\n");
  root->At("lapse.extra")->set("deeper2", Node::Scalar("2"), Pos{"other.yaml", 7});
  Model m;
  base::Error err = root->Decode(m);
  const DecodeErrors* de = base::As<DecodeErrors>(err);
  ASSERT_NE(de, nullptr) << err.Message();
  EXPECT_EQ(err.Message(), "m.yaml:4: lapse.extra: unknown field \"extra\"");
  EXPECT_EQ(de->Keys, (std::vector<std::string>{"lapse.extra"}));
  EXPECT_TRUE(de->Complete);
  EXPECT_EQ(m.Name, "A");
  EXPECT_EQ(m.Lapse.Rate, 0.1);
  EXPECT_TRUE(de->Dropped("lapse.extra"));
  EXPECT_TRUE(de->Dropped("lapse.extra.deeper"));
  EXPECT_FALSE(de->Dropped("lapse.extras"));
  EXPECT_FALSE(de->Dropped("lapse"));
  // The caller's tree is left as it was.
  EXPECT_NE(root->At("lapse.extra"), nullptr);
}

TEST(NodeDecode, TypeErrorsInListsDropTheRuleListOrTheKey) {
  Model m;
  NodePtr rules = tree("rules:\n  - value: 1\n  - value: x\nname: B\n");
  base::Error err = rules->Decode(m);
  const DecodeErrors* de = base::As<DecodeErrors>(err);
  ASSERT_NE(de, nullptr);
  EXPECT_EQ(err.Message(), "m.yaml:3: rules.value takes a number, not \"x\"");
  EXPECT_EQ(de->Keys, (std::vector<std::string>{"rules"}));
  EXPECT_TRUE(de->Complete);
  EXPECT_TRUE(m.Rules.empty());
  EXPECT_EQ(m.Name, "B");

  Model n;
  NodePtr bands = tree("bands:\n  - from: 1\n    rate: x\n  - from: 2\n");
  err = bands->Decode(n);
  de = base::As<DecodeErrors>(err);
  ASSERT_NE(de, nullptr);
  EXPECT_EQ(de->Keys, (std::vector<std::string>{"bands.rate"}));
  ASSERT_EQ(n.Bands.size(), 2u);
  EXPECT_EQ(n.Bands[0].From, 1);
  EXPECT_EQ(n.Bands[0].Rate, 0);
}

TEST(NodeDecode, AtMostFiftyErrors) {
  std::string text;
  for (int i = 0; i < 60; ++i) text += "bad" + std::to_string(i) + ": 1\n";
  Model m;
  base::Error err = tree(text)->Decode(m);
  const DecodeErrors* de = base::As<DecodeErrors>(err);
  ASSERT_NE(de, nullptr);
  EXPECT_EQ(de->Errs.size(), 50u);
  EXPECT_EQ(de->Keys.size(), 50u);
  EXPECT_FALSE(de->Complete);
  EXPECT_EQ(de->Errs[49].Message(), "m.yaml:50: bad49: unknown field \"bad49\"");
}

TEST(NodeDecode, PrefilledRecordKeepsValuesOnlyWhenTheFirstAttemptSucceeds) {
  Model ok;
  ok.Years = 7;
  EXPECT_FALSE(tree("name: A\n")->Decode(ok));
  EXPECT_EQ(ok.Years, 7);

  Model bad;
  bad.Years = 7;
  base::Error err = tree("name: A\nrate: x\n")->Decode(bad);
  ASSERT_NE(base::As<DecodeErrors>(err), nullptr);
  EXPECT_EQ(bad.Years, 0);
  EXPECT_EQ(bad.Name, "A");

  Model empty;
  EXPECT_FALSE(tree("")->Decode(empty));
}

TEST(NodeDecode, PositionsOfMergedTrees) {
  NodePtr root = tree("name: A\n");
  NodePtr other = tree("lapse:\n  rate: [1]\n");
  root->set("lapse", other->Values[0], other->KeyPos[0]);
  Model m;
  base::Error err = root->Decode(m);
  EXPECT_EQ(err.Message(), "m.yaml:2: lapse.rate takes one value (a number), not a list");
}

// A type whose own decoding refuses without a position.
struct Picky {
  base::Error decodeYAML(const Node&, Decoder&) { return base::New("picky refuses"); }
};

struct Wide {
  double Rate = 0;
  OneOrMany Scale;
  Picky P;
  std::map<std::string, int> Counts;
  std::vector<Rule> Rules;
  template <class V>
  void visitFields(V&& v) {
    v("rate", Rate);
    v("scale", Scale);
    v("picky", P);
    v("counts", Counts);
    v("rules", Rules);
  }
};

TEST(NodeDecode, EveryProblemInOneWalk) {
  NodePtr root = tree(
      "scale: [1, x]\n"
      "rate: 0.5\n"
      "picky: 1\n"
      "counts: {a: 1, b: 300000000000, c: 3}\n"
      "rules:\n"
      "  - value: 1\n"
      "    extra: 2\n");
  Wide w;
  base::Error err = root->Decode(w);
  const DecodeErrors* de = base::As<DecodeErrors>(err);
  ASSERT_NE(de, nullptr) << err.Message();
  EXPECT_EQ(err.Message(),
            "m.yaml:1: scale takes a number, not \"x\"\n"
            "m.yaml:3: picky: picky refuses\n"
            "m.yaml:4: b: 300000000000 does not fit the whole number of counts.b\n"
            "m.yaml:7: rules: unknown field \"extra\"");
  EXPECT_EQ(de->Keys, (std::vector<std::string>{"scale", "picky", "counts.b", "rules"}));
  EXPECT_TRUE(de->Complete);
  EXPECT_EQ(w.Rate, 0.5);
  EXPECT_EQ(w.Counts, (std::map<std::string, int>{{"a", 1}, {"c", 3}}));
  EXPECT_TRUE(w.Rules.empty());
  EXPECT_TRUE(w.Scale.Values.empty());  // dropped: the record's default
  // Each worded error keeps the decoder's own as its cause.
  const KeyTypeError* kte = base::As<KeyTypeError>(de->Errs[0]);
  ASSERT_NE(kte, nullptr);
  EXPECT_EQ(kte->Key, "scale");
  EXPECT_EQ(kte->Column, 12);
}

TEST(NodeDecode, AProblemNoKeyCanBeDroppedForEndsTheWalk) {
  auto list = std::make_shared<Node>();
  list->Kind = SeqNode;
  list->File = "m.yaml";
  list->Line = 1;
  list->Items.push_back(Node::Scalar("1", "m.yaml", 1));
  Model m;
  base::Error err = list->Decode(m);
  const DecodeErrors* de = base::As<DecodeErrors>(err);
  ASSERT_NE(de, nullptr);
  EXPECT_EQ(err.Message(), "m.yaml:1: cannot decode a sequence into a block of keys");
  EXPECT_FALSE(de->Complete);
  EXPECT_TRUE(de->Keys.empty());
}

struct Shown {
  double Rate = 0.5;
  int Years = 3;
  std::vector<bool> Flags{true, false};
  std::optional<double> Cap;
  std::map<std::string, double> Shares{{"a", 1}};
  Shared Common{"n"};
  Band Top{1, 2};
  double Hidden = 9;
  template <class V>
  void visitFields(V&& v) {
    v("rate", Rate);
    v("years", Years);
    v("flags", Flags);
    v("cap", Cap);
    v("shares", Shares);
    v("", Common, {.inline_ = true});
    v("top", Top);
    v("-", Hidden);
  }
};

TEST(FieldTable, TheDashKeyAndTheEmptyKeyAreNeverRead) {
  Shown s;
  EXPECT_EQ(Decode("-: 1\n", s).Message(), "[1:1] unknown field \"-\"");
  EXPECT_EQ(Decode("\"\": 1\n", s).Message(), "[1:1] unknown field \"\"");
  EXPECT_EQ(s.Hidden, 9);
  ASSERT_FALSE(Decode("note: inline\n", s));
  EXPECT_EQ(s.Common.Note, "inline");
}

}  // namespace
}  // namespace quorvelin::yamlx

namespace quorvelin::yamlx {
namespace {

// Records where the decoder says it stands when the value decodes itself.
struct WherePath {
  std::string Path, NodePath;
  base::Error decodeYAML(const Node&, Decoder& d) {
    Path = d.path();
    NodePath = d.nodePath();
    return {};
  }
};

struct WhereItem {
  WherePath Rate;
  template <class V>
  void visitFields(V&& v) {
    v("rate", Rate);
  }
};

struct WhereModel {
  std::vector<WhereItem> Strategies;
  std::map<std::string, std::vector<WherePath>> Named;
  WherePath Scalar;
  template <class V>
  void visitFields(V&& v) {
    v("strategies", Strategies);
    v("named", Named);
    v("scalar", Scalar);
  }
};

TEST(Decoder, NodePathKeepsListPositionsThatPathDrops) {
  WhereModel m;
  ASSERT_TRUE(Decode("strategies: [{rate: 1}, {rate: 2}]\nnamed: {a: [1, 2, 3]}\nscalar: 1\n", m).ok());
  ASSERT_EQ(m.Strategies.size(), 2u);
  EXPECT_EQ(m.Strategies[1].Rate.Path, "strategies.rate");
  EXPECT_EQ(m.Strategies[1].Rate.NodePath, "strategies[1].rate");
  EXPECT_EQ(m.Named["a"][2].NodePath, "named.a[2]");
  EXPECT_EQ(m.Scalar.NodePath, "scalar");
}

}  // namespace
}  // namespace quorvelin::yamlx
