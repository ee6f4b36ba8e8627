#include "yamlx/open.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/matchers.h"

namespace quorvelin::yamlx {
namespace {

using testkit::IsOk;
using ::testing::Not;

TEST(OpenHook, SeesSuccessfulOpensAndRestoresInReverse) {
  std::vector<std::string> first, second;
  auto restoreFirst = SetOpenHook([&](std::string_view p) { first.emplace_back(p); });
  const std::string path = QV_TESTDATA "/hook.yaml";
  ASSERT_THAT(ReadFile(path), IsOk());
  auto restoreSecond = SetOpenHook([&](std::string_view p) { second.emplace_back(p); });
  ASSERT_THAT(Open(path), IsOk());
  EXPECT_THAT(ReadFile(QV_TESTDATA "/absent.yaml"), Not(IsOk()));  // a failure is never reported
  EXPECT_THAT(Open(QV_TESTDATA "/absent.yaml"), Not(IsOk()));
  restoreSecond();
  ASSERT_THAT(Open(path), IsOk());
  restoreFirst();
  ASSERT_THAT(ReadFile(path), IsOk());  // no hook any more
  EXPECT_EQ(first, (std::vector<std::string>{path, path}));
  EXPECT_EQ(second, (std::vector<std::string>{path}));
}

}  // namespace
}  // namespace quorvelin::yamlx
