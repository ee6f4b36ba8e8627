#include "platform/spawn.h"

#include <gtest/gtest.h>

#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::platform {
namespace {

using testkit::HasMessage;
using testkit::IsOk;

TEST(StartCommand, PassesArgumentsUnchangedAndReportsTheExit) {
  testkit::TempDir d;
  // A shell would run the second command; the argument vector keeps it text.
  const std::string marker = d.path("ran");
  EXPECT_THAT(StartCommand({"sh", "-c", "test \"$1\" = 'x; touch " + marker + "'", "sh", "x; touch " + marker}, true),
              IsOk());
  EXPECT_FALSE(platform::Exists(marker));
  EXPECT_THAT(StartCommand({"sh", "-c", "exit 3"}, true), HasMessage("exit status 3"));
  EXPECT_THAT(StartCommand({"no-such-program-here"}, false), HasMessage(testing::HasSubstr("exec: \"no-such-program-here\"")));
  EXPECT_THAT(StartCommand({}, false), HasMessage("exec: no command"));
  EXPECT_THAT(StartCommand({"true"}, false), IsOk());
}

}  // namespace
}  // namespace quorvelin::platform
