#include "yamlx/strict_load.h"

#include <gtest/gtest.h>

#include "testkit/matchers.h"
#include "testkit/temp_dir.h"
#include "yamlx/errors.h"
#include "yamlx/limits.h"
#include "yamlx/numbers.h"

namespace quorvelin::yamlx {
namespace {

using testkit::IsOk;

struct Item {
  std::string Name;
  double Rate = 0;
  template <class V>
  void visitFields(V&& v) {
    v("name", Name);
    v("rate", Rate);
  }
};

struct Settings {
  std::string Name;
  double Rate = 0;
  std::vector<double> Rates;
  std::vector<Item> Items;
  std::string Timestamps;
  template <class V>
  void visitFields(V&& v) {
    v("name", Name);
    v("rate", Rate);
    v("rates", Rates);
    v("items", Items);
    v("timestamps", Timestamps);
  }
};

struct Mixed {
  std::map<std::string, double> M;
  template <class V>
  void visitFields(V&& v) {
    v("m", M);
  }
};

std::string errorOf(std::string_view text) {
  Settings s;
  base::Outcome<File> r = Parse(text, "f.yaml", s);
  return r.error() ? r.error().Message() : "<nil>";
}

TEST(Parse, Refusals) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"format_version: 2.0\n", "f.yaml: format_version \"2.0\" must be a whole number from 1"},
      {"format_version: 0\n", "f.yaml: format_version \"0\" must be a whole number from 1"},
      {"format_version: 4\n",
       "f.yaml: format_version 4 is newer than this version of quorvelin reads (3): upgrade quorvelin"},
      {"name: nan\n", "f.yaml:1: name = nan is not a finite number (quote it if it is a name)"},
      {"rate: .inf\n", "f.yaml:1: rate = .inf is not a finite number"},
      {"rates: [1, 2, -Infinity]\nitems:\n  - rate: .NaN\n",
       "f.yaml:1: rates[2] = -Infinity is not a finite number (quote it if it is a name)\n"
       "f.yaml:3: items[0].rate = .NaN is not a finite number"},
      {"nan\n", "f.yaml:1: value = nan is not a finite number (quote it if it is a name)"},
      {"extends: base.yaml\n",
       "f.yaml: \"extends\" is not supported for this kind of file (only liability assumptions, projection "
       "settings, financials, reinsurance, new business plan, portfolio assumptions and strategy files can "
       "extend another)"},
      {"\"ext\\x65nds\": base.yaml\n",
       "f.yaml: \"extends\" is not supported for this kind of file (only liability assumptions, projection "
       "settings, financials, reinsurance, new business plan, portfolio assumptions and strategy files can "
       "extend another)"},
      {"items:\n  - name: a\n    rate: {times: 2}\n",
       "f.yaml:3: items.rate: times/plus are only allowed in liability (and asset) assumption files"},
      {"rate:\n  plus: 1\n",
       "f.yaml:2: rate: times/plus are only allowed in liability (and asset) assumption files"},
      {"name: x\nrate: high\n", "f.yaml:2: rate takes a number, not \"high\""},
      {"name: x\nbogus: 1\n", "f.yaml: [2:1] unknown field \"bogus\""},
      {"name: [\n", "f.yaml: [2:1] did not find expected node content (while parsing a flow node)"},
      {"name: x\nname: y\n", "f.yaml: [2:1] mapping key \"name\" already defined at [1:1]"},
      // Checks read the tree: a tag or an escape cannot hide what they refuse.
      {"rate: !!float \".inf\"\n", "f.yaml:1: rate = .inf is not a finite number"},
      {"rate: !!float \".nan\"\n", "f.yaml:1: rate = .nan is not a finite number"},
      {"rates: [1, !!float '-.Inf']\n", "f.yaml:1: rates[1] = -.Inf is not a finite number"},
      {"rate: &r .nan\nrates: [*r]\n", "f.yaml:1: rate = .nan is not a finite number"},
      {"shares: {\"\\x74imes\": 1.1}\n",
       "f.yaml:1: shares: times/plus are only allowed in liability (and asset) assumption files"},
      {"shares: !!map {times: 1.1}\n",
       "f.yaml:1: shares: times/plus are only allowed in liability (and asset) assumption files"},
      {"items:\n  - {name: a}\n  - rate: {\"pl\\u0075s\": 1}\n",
       "f.yaml:3: items.rate: times/plus are only allowed in liability (and asset) assumption files"},
      {"{name: x,\nformat_version: 4}\n",
       "f.yaml: format_version 4 is newer than this version of quorvelin reads (3): upgrade quorvelin"},
      {"name: x\nformat_version: [2]\n", "f.yaml: format_version \"\" must be a whole number from 1"},
      {"format_version: \"2.0\"\n", "f.yaml: format_version \"2.0\" must be a whole number from 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(errorOf(c.text), c.message);
  }
}

TEST(Parse, Accepted) {
  struct Case {
    const char* text;
  } cases[] = {
      {"format_version: \"2\"\nname: x\n"},
      {"format_version: '2' # set by hand\nname: x\n"},
      {"format_version: 3\r\nname: x\r\n"},
      {"name: \"nan\"\n"},
      {"name: 'inf'\n"},
      {"timestamps: many\n"},          // a key holding the letters times
      {"rate: 1\nitems: [{name: times, rate: 2}]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Settings s;
    base::Outcome<File> r = Parse(c.text, "f.yaml", s);
    EXPECT_THAT(r, IsOk());
    EXPECT_EQ(r->Path, "f.yaml");
    EXPECT_EQ(r->Raw, c.text);
  }
  // The version is the top-level key, wherever the text puts it; a line
  // inside a quoted text is text.
  Settings flow;
  base::Outcome<File> r = Parse("{name: x,\nformat_version: 2}\n", "f.yaml", flow);
  EXPECT_THAT(r, IsOk());
  EXPECT_EQ(flow.Name, "x");
  Settings quoted;
  r = Parse("name: \"a\nformat_version: 9\"\nrate: 1\n", "f.yaml", quoted);
  EXPECT_THAT(r, IsOk());
  EXPECT_EQ(quoted.Name, "a format_version: 9");
  EXPECT_EQ(Version("{name: x,\nformat_version: 2}\n").value(), 2);
  EXPECT_EQ(Version("name: \"a\nformat_version: 9\"\n").value(), 1);
  // A map of times/plus that holds another key is no operator map.
  Mixed mixed;
  EXPECT_FALSE(Parse("m: {times: 2, other: 1}\n", "f.yaml", mixed).error());
}

TEST(Parse, EmptyFileKeepsTheRecord) {
  Settings s;
  s.Rate = 5;
  base::Outcome<File> r = Parse("", "f.yaml", s);
  EXPECT_THAT(r, IsOk());
  EXPECT_EQ(s.Rate, 5);
  EXPECT_EQ(r->SHA256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Parse, OneUndeclaredKeyStillLoadsTheRest) {
  Settings s;
  base::Outcome<File> r = Parse("format_version: 3\nname: x\nbogus: 1\nrate: 0.5\n", "f.yaml", s);
  const DecodeErrors* de = base::As<DecodeErrors>(r.error());
  ASSERT_NE(de, nullptr) << r.error().Message();
  ASSERT_EQ(de->Errs.size(), 1u);
  EXPECT_EQ(r.error().Message(), "f.yaml: [3:1] unknown field \"bogus\"");
  EXPECT_TRUE(de->Complete);
  EXPECT_EQ(de->Keys, (std::vector<std::string>{"bogus"}));
  EXPECT_EQ(r->Path, "f.yaml");
  EXPECT_EQ(s.Name, "x");
  EXPECT_EQ(s.Rate, 0.5);

  Settings t;
  r = Parse("name: x\nrate: high\nrates: [1]\n", "f.yaml", t);
  ASSERT_NE(base::As<DecodeErrors>(r.error()), nullptr);
  EXPECT_EQ(r.error().Message(), "f.yaml:2: rate takes a number, not \"high\"");
  // The worded error keeps the typed one as its cause.
  const KeyTypeError* kte = base::As<KeyTypeError>(r.error());
  ASSERT_NE(kte, nullptr);
  EXPECT_EQ(kte->Line, 2);
  EXPECT_EQ(kte->Key, "rate");
  EXPECT_EQ(t.Rates, (std::vector<double>{1}));
}

TEST(Parse, EveryErrorOfAFile) {
  Settings s;
  base::Outcome<File> r = Parse(
      "name: x\n"
      "items:\n"
      "  - name: a\n"
      "    colour: red\n"
      "rate: [1]\n"
      "other: 2\n",
      "f.yaml", s);
  const DecodeErrors* de = base::As<DecodeErrors>(r.error());
  ASSERT_NE(de, nullptr) << r.error().Message();
  EXPECT_EQ(r.error().Message(),
            "f.yaml:4: items.colour: unknown field \"colour\"\n"
            "f.yaml:5: rate takes one value (a number), not a list\n"
            "f.yaml:6: other: unknown field \"other\"");
  EXPECT_TRUE(de->Complete);
  EXPECT_EQ(de->Keys, (std::vector<std::string>{"items.colour", "rate", "other"}));
  EXPECT_EQ(s.Name, "x");
  EXPECT_EQ(r->Path, "f.yaml");
}

TEST(Parse, ANonFiniteRefusalIsErrNotFinite) {
  Settings s;
  base::Outcome<File> r = Parse("rate: !!float \".inf\"\n", "f.yaml", s);
  EXPECT_TRUE(base::Is(r.error(), ErrNotFinite()));
  EXPECT_FALSE(r.has_value());
}

TEST(Parse, TheTypedErrorIsFoundAmongMany) {
  Settings s;
  base::Outcome<File> r = Parse("name: x\nrate: high\nbogus: 1\n", "f.yaml", s);
  ASSERT_NE(base::As<DecodeErrors>(r.error()), nullptr);
  EXPECT_EQ(r.error().Message(), "f.yaml:2: rate takes a number, not \"high\"\nf.yaml:3: bogus: unknown field \"bogus\"");
  const KeyTypeError* kte = base::As<KeyTypeError>(r.error());
  ASSERT_NE(kte, nullptr);
  EXPECT_EQ(kte->Msg, "rate takes a number, not \"high\"");
}

TEST(Parse, MoreThanFiftyProblems) {
  std::string text;
  for (int i = 0; i < 70; ++i) text += "bad" + std::to_string(i) + ": 1\n";
  Settings s;
  base::Outcome<File> r = Parse(text, "f.yaml", s);
  const DecodeErrors* de = base::As<DecodeErrors>(r.error());
  ASSERT_NE(de, nullptr);
  EXPECT_EQ(de->Errs.size(), 50u);
  EXPECT_FALSE(de->Complete);
  EXPECT_FALSE(r.has_value());
}

TEST(VersionRule, Lines) {
  EXPECT_EQ(Version("a: 1\n").value(), 1);
  EXPECT_EQ(Version("a:\n  format_version: 2\n").value(), 1);
  EXPECT_EQ(Version("format_version: \"2\"\n").value(), 2);
  EXPECT_EQ(Version("format_version : '2'   # comment\n").value(), 2);
  EXPECT_EQ(Version("format_version: 3\r\na: 1\r\n").value(), 3);
  // The version is the top-level key of the text's tree, so a repeated key
  // is the parser's refusal, not a choice between two lines.
  EXPECT_EQ(Version("format_version: 2 x\nformat_version: 3\n").error().Message(),
            "[2:1] mapping key \"format_version\" already defined at [1:1]");
  EXPECT_EQ(Version("format_version: x\n").error().Message(), "format_version \"x\" must be a whole number from 1");

  auto s = stripVersion("a: 1\nformat_version: 2 # c\r\nb: [\n");
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->version, 2);
  EXPECT_EQ(s->text, "a: 1\n" + std::string(21, ' ') + "\r\nb: [\n");
  // The decoder reports the same line numbers as the file.
  Settings st;
  EXPECT_EQ(Parse("format_version: 2\nname: x\nbogus: 1\n", "f.yaml", st).error().Message(),
            "f.yaml: [3:1] unknown field \"bogus\"");

  NodePtr root = *ParseText("a: 1\nformat_version: \"4\"\n", "g.yaml");
  EXPECT_EQ(nodeVersion(*root).error().Message(),
            "g.yaml:2: format_version 4 is newer than this version of quorvelin reads (3): upgrade quorvelin");
  EXPECT_EQ(root->Keys, (std::vector<std::string>{"a"}));
  NodePtr two = *ParseText("format_version: 2\n", "g.yaml");
  EXPECT_EQ(nodeVersion(*two).value(), 2);
  EXPECT_EQ(nodeVersion(*two).value(), 1);
}

std::string depthError(std::string_view text) {
  base::Error err = CheckYAML(text, "f.yaml");
  return err ? err.Message() : "<nil>";
}

TEST(CheckYAML, Nesting) {
  const std::string refusedAt3 = "f.yaml:3: nesting = more than 64 levels is over the limit of 64 (flatten the file)";
  std::string nested;  // 60 levels of block maps
  for (int i = 0; i < 60; ++i) nested += std::string(2 * i, ' ') + "k" + std::to_string(i) + ":\n";
  const std::string at = std::string(120, ' ');
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"a: 1\nb: " + std::string(65, '[') + std::string(65, ']') + "\n",
       "f.yaml:2: nesting = more than 64 levels is over the limit of 64 (flatten the file)"},
      {"a: " + std::string(63, '[') + std::string(63, ']') + "\n", "<nil>"},
      {"a: \"" + std::string(80, '[') + "\"\nb: '" + std::string(80, '{') + "'\n", "<nil>"},
      {"a: 1 #" + std::string(80, '[') + "\n#" + std::string(80, '[') + "\n", "<nil>"},
      {nested + at + "- - - x\n", "<nil>"},
      {nested + at + "- - - - x\n",
       "f.yaml:61: nesting = more than 64 levels is over the limit of 64 (flatten the file)"},
      // Inside an open flow a comment line is scanned, not skipped, and its
      // brackets after "#" do not count.
      {"a: " + std::string(63, '[') + "\n  # [[[\n  [1]\n", refusedAt3},
      {"a: " + std::string(63, '[') + "\n\n  1\n", "<nil>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    EXPECT_EQ(depthError(c.text), c.message);
  }
}

class TempDir : public testkit::TempDirTest {};

// On a small limit; the production one is read in full by the limits benchmark.
TEST_F(TempDir, SizeLimitIsExact) {
  constexpr int64_t limit = 1000;
  std::string exact(static_cast<size_t>(limit), '#');
  std::string path = write("exact.yaml", exact);
  base::Result<std::string> ok = ReadYAML(path, limit);
  ASSERT_TRUE(ok.has_value()) << ok.error().Message();
  EXPECT_EQ(ok->size(), exact.size());
  std::string over = write("over.yaml", exact + "#");
  EXPECT_EQ(ReadYAML(over, limit).error().Message(),
            over + ": size = more than 1000 bytes is over the limit of 1000 bytes (a YAML input is settings, not "
                   "data: put large tables in CSV files)");
  // A limit of whole megabytes is stated in them.
  EXPECT_EQ(CheckYAML(std::string((2 << 20) + 1, '#'), "big.yaml", 2 << 20).Message(),
            "big.yaml: size = more than 2 MB is over the limit of 2 MB (a YAML input is settings, not data: put large "
            "tables in CSV files)");
}

TEST_F(TempDir, LoadReadsChecksAndDecodes) {
  std::string file = write("s.yaml", "format_version: 3\nname: n\nrate: 0.25\n");
  Settings s;
  base::Outcome<File> r = Load(file, s);
  ASSERT_THAT(r, IsOk());
  EXPECT_EQ(s.Rate, 0.25);
  EXPECT_EQ(r->Raw, "format_version: 3\nname: n\nrate: 0.25\n");
  EXPECT_EQ(r->SHA256.size(), 64u);

  base::Outcome<ParsedFile> pf = ParseFile(file);
  ASSERT_THAT(pf, IsOk());
  EXPECT_EQ(pf->root->At("rate")->Raw, "0.25");
  EXPECT_EQ(pf->root->File, file);
  EXPECT_EQ(pf->raw, r->Raw);
  std::string bad = write("bad.yaml", "a: 1\na: 2\n");
  pf = ParseFile(bad);
  EXPECT_EQ(pf.error().Message(), bad + ":2: key \"a\" is given twice");
  EXPECT_EQ(pf->raw, "a: 1\na: 2\n");
  EXPECT_NE(base::As<FileError>(ParseFile(path("none.yaml")).error()), nullptr);

  Settings m;
  base::Outcome<File> missing = Load(path("none.yaml"), m);
  EXPECT_NE(base::As<FileError>(missing.error()), nullptr);
  EXPECT_FALSE(missing.has_value());
}

TEST(Operators, FindOperatorBoundsTheDepthNotTheSize) {
  // One list of 1.1M numbers, then an operator: the walk is as long as the
  // tree, its work list only as deep.
  auto list = std::make_shared<Node>();
  list->Kind = SeqNode;
  list->Items.reserve(1100000);
  for (int i = 0; i < 1100000; ++i) list->Items.push_back(Node::Scalar("1", "f", 1));
  NodePtr root = Node::Map("f", 1);
  root->set("a", list, Pos{"f", 1});
  EXPECT_EQ(FindOperator(*root).node, nullptr);
  NodePtr op = Node::Map("f", 2);
  op->set("plus", Node::Scalar("1"), Pos{"f", 2});
  root->set("b", op, Pos{"f", 2});
  EXPECT_EQ(FindOperator(*root).path, "b");

  // As deep as the tree builder allows.
  NodePtr top = Node::Map("f", 1);
  Node* at = top.get();
  for (int i = 1; i < maxTreeDepth; ++i) {
    NodePtr next = Node::Map("f", 1);
    at->set("k", next, Pos{"f", 1});
    at = next.get();
  }
  at->set("times", Node::Scalar("1"), Pos{"f", 1});
  EXPECT_EQ(FindOperator(*top).path.size(), 2u * (maxTreeDepth - 1) - 1);
}

TEST(Operators, FindOperator) {
  NodePtr root = *ParseText("a:\n  - b: 1\n  - c: {times: 2, plus: 1}\nd: {times: 1}\n", "f");
  OperatorAt op = FindOperator(*root);
  ASSERT_NE(op.node, nullptr);
  EXPECT_EQ(op.path, "a.c");
  EXPECT_EQ(op.node->Line, 3);
  EXPECT_EQ(FindOperator(*ParseText("a: {times: 1, x: 2}\n", "f").value()).node, nullptr);
  EXPECT_FALSE(HasExtends("a: 1\n"));
  EXPECT_TRUE(HasExtends("extends: x\n"));
  EXPECT_FALSE(HasExtends("a:\n  extends: x\n"));
  EXPECT_FALSE(HasExtends("- extends\n"));
  EXPECT_FALSE(HasExtends("extends: [\n"));
}

// The version line ends where the parser ends the line.
TEST(VersionRule, EveryLineBreakEndsTheLine) {
  EXPECT_EQ(Version("format_version: 2\u2028a: 1\n").value(), 2);
  EXPECT_EQ(Version("a: 1\rformat_version: 3\rb: 2").value(), 3);
  EXPECT_EQ(Version("a: 1\xC2\x85" "format_version: 2\xC2\x85").value(), 2);
  auto s = stripVersion("a: 1\rformat_version: 2\rb: 1");
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->text, "a: 1\r" + std::string(17, ' ') + "\rb: 1");
}

}  // namespace
}  // namespace quorvelin::yamlx
