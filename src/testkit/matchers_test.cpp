#include "testkit/matchers.h"

#include <gtest/gtest-spi.h>

#include "base/format.h"

namespace quorvelin::testkit {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

base::Error failing() { return base::New("open a.yaml: no such file"); }
base::Result<int> failingResult() { return base::Errorf("line %d: %w", 3, failing()); }
base::Result<int> three() { return 3; }

TEST(Matchers, MatchErrorsAndResults) {
  EXPECT_THAT(base::Error(), IsOk());
  EXPECT_THAT(three(), IsOk());
  EXPECT_THAT(failing(), Not(IsOk()));
  EXPECT_THAT(failingResult(), Not(IsOk()));

  EXPECT_THAT(failing(), HasMessage("open a.yaml: no such file"));
  EXPECT_THAT(failingResult(), HasMessage("line 3: open a.yaml: no such file"));
  EXPECT_THAT(failingResult(), HasMessage(HasSubstr("no such")));
  EXPECT_THAT(failing(), HasMessage(std::string("open a.yaml: no such file")));
  EXPECT_THAT(base::Error(), Not(HasMessage("<nil>")));
  EXPECT_THAT(three(), Not(HasMessage(HasSubstr(""))));
  EXPECT_THAT(failing(), Not(HasMessage("open")));
}

// The point of the matchers: a failed check shows the error's text.
TEST(Matchers, AFailureShowsTheMessage) {
  EXPECT_NONFATAL_FAILURE(EXPECT_THAT(failing(), IsOk()), "which is an error: open a.yaml: no such file");
  EXPECT_NONFATAL_FAILURE(EXPECT_THAT(failingResult(), IsOk()),
                          "Actual: error: line 3: open a.yaml: no such file");
  EXPECT_NONFATAL_FAILURE(EXPECT_THAT(failing(), HasMessage("open b.yaml")),
                          "whose message is \"open a.yaml: no such file\"");
  EXPECT_NONFATAL_FAILURE(EXPECT_THAT(three(), HasMessage("x")), "Actual: value: 3, which is no error");
  EXPECT_NONFATAL_FAILURE(EXPECT_THAT(base::Error(), HasMessage("x")), "Actual: no error");
  EXPECT_FATAL_FAILURE(ASSERT_THAT(failingResult(), IsOk()), "which is an error: line 3");
}

}  // namespace
}  // namespace quorvelin::testkit
