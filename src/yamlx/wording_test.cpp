#include "yamlx/wording.h"

#include <gtest/gtest.h>

#include "testkit/matchers.h"

namespace quorvelin::yamlx {
namespace {

using testkit::IsOk;

TEST(Brief, OneLineWithoutExcerpt) {
  base::Error cause = base::New(
      "f.yaml: [3:7] unknown field \"x\"\n"
      "   2 | a: 1\n"
      ">  3 | b: 2\n"
      "            ^\n"
      "\n"
      "  and more [10:2] here  ");
  base::Error b = Brief(cause);
  EXPECT_EQ(b.Message(), "f.yaml: line 3: unknown field \"x\"; and more line 10: here");
  EXPECT_TRUE(base::Is(b, cause));
  EXPECT_THAT(Brief(base::Error()), IsOk());
  EXPECT_EQ(Brief(base::New("   1 | only\n")).Message(), "");
}

TEST(ShortMessage, KeepsBlankLinesDropsExcerpt) {
  EXPECT_EQ(ShortMessage("[3:7] bad value\n\nsecond\n  > 3 | x: 1\n    ^\n\n\n"),
            "line 3, column 7: bad value\n\nsecond");
  EXPECT_EQ(ShortMessage("no position [x:1] here"), "no position [x:1] here");
  EXPECT_EQ(ShortMessage("12 |not excerpt"), "12 |not excerpt");
}

}  // namespace
}  // namespace quorvelin::yamlx
