#include "runner/all_lines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testkit/matchers.h"
#include "testkit/temp_dir.h"
#include "yamlx/node.h"

namespace quorvelin::runner {
namespace {

using testkit::HasMessage;
using testkit::IsOk;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class AllLinesTest : public testkit::TempDirTest {};

// lapse is taken by term but not by spia; mortality.rated_age_grade_off by
// spia but not by term; mortality itself and expenses by every product.
const char* stress =
    "# every line at once\n"
    "mortality:\n"
    "  scalar: {times: 1.1}\n"
    "  rated_age_grade_off: {start_age: 70, end_age: 80}\n"
    "lapse:\n"
    "  scalar: {times: 1.2}\n"
    "  additive: 0.01\n"
    "expenses: {}\n";

TEST_F(AllLinesTest, LeavesAndKeysNotApplied) {
  const std::string path = write("all.yaml", stress);
  base::Outcome<allLinesFile> f = readAllLines(path, {"term", "spia"});
  ASSERT_THAT(f, IsOk());
  EXPECT_THAT(f->leaves,
              ElementsAre("mortality.scalar", "mortality.rated_age_grade_off.start_age",
                          "mortality.rated_age_grade_off.end_age", "lapse.scalar", "lapse.additive", "expenses"));
  EXPECT_THAT(f->notApplied("spia"), ElementsAre("lapse"));
  EXPECT_THAT(f->notApplied("term"), ElementsAre("mortality.rated_age_grade_off"));

  // The layers delete those keys and nothing else.
  auto laid = [&](std::string_view product) {
    yamlx::NodePtr tree = f->doc->clone();
    yamlx::Layer l = f->layer(product);
    EXPECT_EQ(l.Path, path);
    EXPECT_THAT(l.Edit(*tree), IsOk());
    return tree;
  };
  yamlx::NodePtr spia = laid("spia");
  EXPECT_THAT(spia->Keys, ElementsAre("mortality", "expenses"));
  EXPECT_THAT(spia->At("mortality")->Keys, ElementsAre("scalar", "rated_age_grade_off"));
  yamlx::NodePtr term = laid("term");
  EXPECT_THAT(term->Keys, ElementsAre("mortality", "lapse", "expenses"));
  EXPECT_THAT(term->At("mortality")->Keys, ElementsAre("scalar"));
  // The file read is not changed by a layer's edit.
  EXPECT_THAT(f->doc->At("lapse")->Keys, ElementsAre("scalar", "additive"));
}

TEST_F(AllLinesTest, Refusals) {
  const std::string untaken = write("untaken.yaml", stress);
  base::Outcome<allLinesFile> f = readAllLines(untaken, {"spia"});
  EXPECT_TRUE(f.has_value());
  EXPECT_THAT(f.error(), HasMessage(untaken + ": no line in this run takes lapse.scalar (products spia)\n" +
                                    untaken + ": no line in this run takes lapse.additive (products spia)"));
  EXPECT_THAT(readAllLines(untaken, {}), IsOk());

  write("base.yaml", "lapse:\n  scalar: 1\n");
  struct testCase {
    const char* name;
    const char* text;
    const char* message;  // after the file's path
  };
  const testCase cases[] = {
      {"extends", "lapse:\n  scalar: 2\nextends: base.yaml\n",
       ":3: extends is not allowed in an all-lines file: it changes every line's basis, so it names no base and no "
       "basis (each line's basis name gains +<sensitivity>)"},
      {"basis_name", "basis_name: stressed\nlapse:\n  scalar: 2\n",
       ":1: basis_name is not allowed in an all-lines file: it changes every line's basis, so it names no base and "
       "no basis (each line's basis name gains +<sensitivity>)"},
  };
  for (const testCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = write(std::string(c.name) + ".yaml", c.text);
    base::Outcome<allLinesFile> r = readAllLines(path, {"term"});
    EXPECT_FALSE(r.has_value());
    EXPECT_THAT(r.error(), HasMessage(path + c.message));
  }
  // A key no liability file has: the liability file's own refusal.
  base::Outcome<allLinesFile> unknown = readAllLines(write("unknown.yaml", "lapse:\n  scalr: 2\n"), {"term"});
  EXPECT_FALSE(unknown.has_value());
  EXPECT_THAT(unknown.error(), HasMessage(::testing::HasSubstr("scalr")));
}

TEST_F(AllLinesTest, DeleteKey) {
  struct testCase {
    const char* key;
    const char* want;  // the keys left, as "a b.c"
  };
  const testCase cases[] = {
      {"lapse.scalar", "mortality.scalar lapse.additive"},
      {"mortality.scalar", "lapse.scalar lapse.additive"},  // the emptied mortality goes too
      {"lapse", "mortality.scalar"},
      {"lapse.missing", "mortality.scalar lapse.scalar lapse.additive"},
      {"missing.scalar", "mortality.scalar lapse.scalar lapse.additive"},
  };
  for (const testCase& c : cases) {
    SCOPED_TRACE(c.key);
    base::Result<yamlx::NodePtr> tree =
        yamlx::parseNode("mortality:\n  scalar: 1\nlapse:\n  scalar: 2\n  additive: 0\n", "t.yaml");
    ASSERT_THAT(tree, IsOk());
    deleteKey(**tree, c.key);
    std::string left;
    for (const std::string& k : leafKeys(**tree)) left += (left.empty() ? "" : " ") + k;
    EXPECT_EQ(left, c.want);
  }
}

TEST_F(AllLinesTest, OverrideBase) {
  const std::string over = write("stress/lob/term_up.yaml", "extends: ../../lob/term.yaml\nlapse:\n  scalar: 2\n");
  base::Result<std::string> b = overrideBase(over);
  ASSERT_THAT(b, IsOk());
  EXPECT_EQ(*b, dir() + "/lob/term.yaml");
  const std::string alone = write("alone.yaml", "lapse:\n  scalar: 2\n");
  EXPECT_THAT(overrideBase(alone), HasMessage(alone + " does not extend a base file"));
  EXPECT_FALSE(overrideBase(dir() + "/none.yaml").has_value());
}

}  // namespace
}  // namespace quorvelin::runner
