#include "yamlx/operators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include "yamlx/test_helpers.h"
#include "testkit/matchers.h"

namespace quorvelin::yamlx {
namespace {

using testkit::HasMessage;
using testkit::IsOk;

using testutil::parse;

// Merges child over base with operators; returns the canonical text of the
// result, the notes and the error message ("" for none).
struct Merged {
  std::string text;
  std::vector<std::string> notes;
  std::string err;
};

Merged mergeTexts(std::string_view base, std::string_view child, std::vector<std::string> pathKeys = {}) {
  Merged out;
  base::Outcome<NodePtr> r =
      mergeOps(parse(base, "base.yaml"), parse(child, "child.yaml"), "", pathKeys, out.notes);
  out.text = (*r)->Canonical().Text;  // the merged tree holds beside its problems
  out.err = r.error() ? r.error().Message() : "";
  return out;
}

TEST(FormatNumber, ShortestExactForm) {
  struct Case {
    double x;
    std::string want;
  } cases[] = {
      {0.65 * 1.1, "0.7150000000000001"},
      {0.65 * 1.2, "0.78"},
      {1e-7, "1e-07"},
      {1e-6, "0.000001"},
      {-2.5e-7, "-2.5e-07"},
      {0, "0"},
      {-0.0, "-0"},
      {1e21, "1000000000000000000000"},
      {123456789.125, "123456789.125"},
      {0.1 + 0.2, "0.30000000000000004"},
      {5e-324, "5e-324"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(FormatNumber(c.x), c.want);
  }
}

TEST(Op, ApplyTextAndWriting) {
  std::vector<Op> ops = {{true, 1.1, "1.10"}, {false, 0.002, "0.002"}};
  EXPECT_EQ(ApplyOps(ops, 2.0), 2.0 * 1.1 + 0.002);
  EXPECT_EQ(OpsText(ops), "× 1.10 + 0.002");
  EXPECT_EQ(OpsText({}), "");
  EXPECT_EQ(opsWritten(ops), "{times: 1.10} then {plus: 0.002}");
  EXPECT_EQ(NothingToApplyTo("lapse.scalar", ops).Message(),
            "lapse.scalar: {times: 1.10} then {plus: 0.002} has nothing to apply to (the base does not set it)");
}

TEST(ParseOp, RefusesMalformedOperators) {
  struct Case {
    std::string text;
    std::string want;  // "" when it parses
  } cases[] = {
      {"x: {times: 1.2, plus: 0.01}\n",
       "f.yaml:1: x: one operator per key (times or plus); chain files to combine"},
      {"x: {times: \"1.2\"}\n", "f.yaml:1: x: times: the operand must be one number"},
      {"x: {times: [1.2]}\n", "f.yaml:1: x: times: the operand must be one number"},
      {"x: {plus: abc}\n", "f.yaml:1: x: plus: the operand must be one number"},
      {"x: {plus: ~}\n", "f.yaml:1: x: plus: the operand must be one number"},
      {"x: {times: .inf}\n", "f.yaml:1: x: times = .inf: the operand must be one number"},
      {"x: {times: 1e999}\n", "f.yaml:1: x: times = 1e999: the operand must be one number"},
      {"x: {times: true}\n", "f.yaml:1: x: times = true: the operand must be one number"},
      {"x: {times: 1.10}\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    NodePtr root = parse(c.text, "f.yaml");
    base::Result<Op> op = ParseOp(*root->Get("x"), "x");
    if (c.want.empty()) {
      ASSERT_THAT(op, IsOk());
      EXPECT_TRUE(op->Times);
      EXPECT_EQ(op->Operand, 1.1);
      EXPECT_EQ(op->Text, "1.10");
      EXPECT_EQ(op->String(), "{times: 1.10}");
    } else {
      EXPECT_THAT(op, HasMessage(c.want));
    }
  }
}

TEST(MergeOps, AppliesToEachShapeOfValue) {
  struct Case {
    std::string name, base, child, text, note;
  } cases[] = {
      {"number", "a: {scalar: 0.65}\n", "a: {scalar: {times: 1.1}}\n", "a:\n  scalar: 0.7150000000000001\n",
       "a.scalar 0.65 × 1.1 = 0.7150000000000001"},
      {"written form on the left", "rate: 0.050\n", "rate: {plus: 0.01}\n", "rate: 0.060000000000000005\n",
       "rate 0.050 + 0.01 = 0.060000000000000005"},
      {"list of numbers", "r: [1, 2, 3, 4, 5]\n", "r: {times: 2}\n", "r:\n  - 2\n  - 4\n  - 6\n  - 8\n  - 10\n",
       "r: each of 5 values × 2"},
      {"empty list", "r: []\n", "r: {times: 2}\n", "r: []\n", "r: each of 0 values × 2"},
      {"from_table", "m: {from_table: q.csv}\n", "m: {times: 1.2}\n",
       "m:\n  from_table: \"q.csv\"\n  apply:\n    -\n      times: 1.2\n", "m: from_table \"q.csv\" × 1.2"},
      {"from_inforce with default", "m: {from_inforce: rate, default: 0.5}\n", "m: {plus: 0.25}\n",
       "m:\n  from_inforce: \"rate\"\n  default: 0.75\n  apply:\n    -\n      plus: 0.25\n",
       "m: from_inforce \"rate\" + 0.25 (default 0.75)"},
      {"codes", "m: {from_inforce: cls, codes: {A: 1, B: [1, 2]}, default: A}\n", "m: {times: 2}\n",
       "m:\n  from_inforce: \"cls\"\n  codes:\n    A: 2\n    B:\n      - 2\n      - 4\n  default: \"A\"\n",
       "m: each of 2 codes × 2"},
      {"codes and a numeric default", "m: {from_holdings: c, codes: {A: 1}, default: 3}\n", "m: {times: 2}\n",
       "m:\n  from_holdings: \"c\"\n  codes:\n    A: 2\n  default: 6\n", "m: each of 1 codes and the default × 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Merged m = mergeTexts(c.base, c.child);
    EXPECT_EQ(m.err, "");
    EXPECT_EQ(m.text, c.text);
    ASSERT_EQ(m.notes.size(), 1u);
    EXPECT_EQ(m.notes[0], c.note);
  }
}

TEST(MergeOps, RuleListKeepsConditionsAndCountsReads) {
  Merged m = mergeTexts(
      "lapse:\n"
      "  - {when: {sex: F}, value: 0.1}\n"
      "  - {value: [0.2, 0.3]}\n"
      "  - {from_inforce: lapse_rate}\n",
      "lapse: {times: 2}\n");
  EXPECT_EQ(m.err, "");
  EXPECT_EQ(m.text,
            "lapse:\n"
            "  -\n"
            "    when:\n"
            "      sex: \"F\"\n"
            "    value: 0.2\n"
            "  -\n"
            "    value:\n"
            "      - 0.4\n"
            "      - 0.6\n"
            "  -\n"
            "    from_inforce: \"lapse_rate\"\n"
            "    apply:\n"
            "      -\n"
            "        times: 2\n");
  EXPECT_EQ(m.notes, std::vector<std::string>{"lapse: each of 3 rules × 2 (1 read from_inforce: each record's value)"});
}

TEST(MergeOps, RefusesWhatIsNoNumber) {
  struct Case {
    std::string name, base, child, want;
    std::vector<std::string> pathKeys;
  } cases[] = {
      {"text", "a: abc\n", "a: {times: 2}\n", "child.yaml:1: times/plus apply to numbers; a is text", {}},
      {"switch", "a: true\n", "a: {times: 2}\n", "child.yaml:1: times/plus apply to numbers; a is true or false", {}},
      {"mixed list", "a: [1, x]\n", "a: {times: 2}\n",
       "child.yaml:1: times/plus apply to numbers; a is a list that is not of numbers", {}},
      {"plain block", "a: {b: 1}\n", "a: {times: 2}\n", "child.yaml:1: times/plus apply to numbers; a is a block of keys", {}},
      {"path key", "t: rates.csv\n", "t: {times: 2}\n", "child.yaml:1: times/plus apply to numbers; t is a file",
       {"t"}},
      {"default naming no code", "m: {from_inforce: c, codes: {A: 1}, default: Z}\n", "m: {times: 2}\n",
       "child.yaml:1: times/plus apply to numbers; m is text", {}},
      {"default of a read that is text", "m: {from_inforce: c, default: x}\n", "m: {times: 2}\n",
       "child.yaml:1: times/plus apply to numbers; m is text", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Merged m = mergeTexts(c.base, c.child, c.pathKeys);
    EXPECT_EQ(m.err, c.want);
    EXPECT_TRUE(m.notes.empty());
  }
}

TEST(MergeOps, CollectsEveryProblemAndKeepsTheBase) {
  Merged m = mergeTexts("a: x\nb: {c: y}\nd: 1\n",
                        "a: {times: 2}\n"
                        "b:\n"
                        "  c: {plus: 1}\n"
                        "d: {times: 2, plus: 1}\n");
  EXPECT_EQ(m.err,
            "child.yaml:1: times/plus apply to numbers; a is text\n"
            "child.yaml:3: times/plus apply to numbers; b.c is text\n"
            "child.yaml:4: d: one operator per key (times or plus); chain files to combine");
  EXPECT_EQ(m.text, "a: \"x\"\nb:\n  c: \"y\"\nd: 1\n");
}

TEST(MergeOps, PendingOperatorsPileUpInFileOrder) {
  std::vector<std::string> notes;
  NodePtr tree = parse("a: 1\n", "base.yaml");
  tree = mergeOps(tree, parse("s: {times: 1.1}\nn: ~\n", "one.yaml"), "", {}, notes).value();
  tree = mergeOps(tree, parse("s: {plus: 0.01}\n", "two.yaml"), "", {}, notes).value();
  EXPECT_EQ(tree->Canonical().Text, "a: 1\ns:\n  -\n    times: 1.1\n  -\n    plus: 0.01\n");
  EXPECT_TRUE(notes.empty());
  base::Outcome<Pending> p = PendingOps(tree->Get("s"), "s");
  ASSERT_THAT(p.error(), IsOk());
  EXPECT_TRUE(p->pending);
  EXPECT_EQ(opsWritten(p->ops), "{times: 1.1} then {plus: 0.01}");
  EXPECT_FALSE(PendingOps(tree->Get("a"), "a")->pending);
  EXPECT_FALSE(PendingOps(nullptr, "x")->pending);
  // A malformed operator is pending still, with its error beside and no ops.
  NodePtr bad = parse("s: [{times: 1.1}, {plus: x}]\n", "bad.yaml");
  base::Outcome<Pending> q = PendingOps(bad->Get("s"), "s");
  ASSERT_TRUE(q.has_value());
  EXPECT_TRUE(q->pending);
  EXPECT_TRUE(q->ops.empty());
  EXPECT_TRUE(q.error());
}

TEST(MergeOps, ChainedOperatorsMultiplyInFileOrder) {
  std::vector<std::string> notes;
  NodePtr tree = parse("x: 0.65\ny: 2\n", "base.yaml");
  tree = mergeOps(tree, parse("x: {times: 1.1}\ny: {times: 1.2}\n", "file.yaml"), "", {}, notes).value();
  tree = mergeOps(tree, parse("x: {times: 1.2}\ny: {plus: 0.01}\n", "layer.yaml"), "", {}, notes).value();
  EXPECT_EQ(tree->Get("x")->Raw, FormatNumber(0.65 * 1.1 * 1.2));
  EXPECT_EQ(tree->Get("y")->Raw, FormatNumber(2 * 1.2 + 0.01));
  EXPECT_EQ(tree->Get("x")->File, "layer.yaml");
}

TEST(MergeOps, NullRemovesAndEmptyMapKeeps) {
  Merged m = mergeTexts("a: 1\nb: {c: 1}\nd: 2\n", "a: ~\nb: {}\ne: 3\n");
  EXPECT_EQ(m.text, "b:\n  c: 1\nd: 2\ne: 3\n");
}

TEST(MergeOps, NewKeysComeLastAndPointAtTheChild) {
  NodePtr base = parse("a: 1\nb: 2\n", "base.yaml");
  std::vector<std::string> notes;
  NodePtr tree = mergeOps(base, parse("c: 3\nb: 4\n", "child.yaml"), "", {}, notes).value();
  EXPECT_EQ(tree->Keys, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(tree->KeyPos[1].File, "child.yaml");
  EXPECT_EQ(tree->KeyPos[1].Line, 2);
}

TEST(WithApply, AppendsToAnExistingApplyList) {
  std::vector<std::string> notes;
  NodePtr tree = parse("m: {from_table: q.csv}\n", "base.yaml");
  tree = mergeOps(tree, parse("m: {times: 1.1}\n", "one.yaml"), "", {}, notes).value();
  tree = mergeOps(tree, parse("m: {plus: 0.5}\n", "two.yaml"), "", {}, notes).value();
  const Node* apply = tree->At("m.apply");
  ASSERT_NE(apply, nullptr);
  ASSERT_EQ(apply->Items.size(), 2u);
  EXPECT_EQ(opText(*apply->Items[0]), "{times: 1.1}");
  EXPECT_EQ(opText(*apply->Items[1]), "{plus: 0.5}");
}

TEST(OperandsOnly, ReplacesOperatorMapsByTheirOperands) {
  NodePtr tree = parse("lapse:\n  scalar: {times: 1.1}\n  rates: [{plus: 2}, 3]\nx: 1\n", "f.yaml");
  NodePtr plain = OperandsOnly(*tree);
  EXPECT_EQ(plain->Canonical().Text, "lapse:\n  scalar: 1.1\n  rates:\n    - 2\n    - 3\nx: 1\n");
  EXPECT_TRUE(isOperatorMap(tree->At("lapse.scalar")));  // the original is untouched
}

TEST(ErrNeedsBase, NamesTheOperator) {
  NodePtr tree = parse("a:\n  b: {times: 1.5}\n", "f.yaml");
  EXPECT_EQ(errNeedsBase(*tree->At("a.b"), "a.b").Message(),
            "f.yaml:2: a.b: {times: 1.5} needs a base: this file extends nothing");
}

TEST(MergeOps, DeepTreesGiveAnError) {
  // Trees built in code are not bound by the parser's depth limit.
  NodePtr base = Node::Map("base.yaml", 1);
  NodePtr child = Node::Map("child.yaml", 1);
  Node* b = base.get();
  Node* c = child.get();
  for (int i = 0; i < maxTreeDepth + 5; ++i) {
    NodePtr nb = Node::Map("base.yaml", 1);
    NodePtr nc = Node::Map("child.yaml", 1);
    b->set("k", nb, Pos{"base.yaml", 1});
    c->set("k", nc, Pos{"child.yaml", 1});
    b = nb.get();
    c = nc.get();
  }
  std::vector<std::string> notes;
  base::Outcome<NodePtr> r = mergeOps(base, child, "", {}, notes);
  EXPECT_THAT(r.error(), HasMessage(::testing::HasSubstr("is over the limit of")));
}

}  // namespace
}  // namespace quorvelin::yamlx
