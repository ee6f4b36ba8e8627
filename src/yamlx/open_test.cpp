#include "yamlx/open.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvelin::yamlx {
namespace {

TEST(OpenHook, SeesSuccessfulOpensAndRestoresInReverse) {
  std::vector<std::string> first, second;
  auto restoreFirst = SetOpenHook([&](std::string_view p) { first.emplace_back(p); });
  const std::string path = QV_TESTDATA "/hook.yaml";
  ASSERT_TRUE(ReadFile(path));
  auto restoreSecond = SetOpenHook([&](std::string_view p) { second.emplace_back(p); });
  ASSERT_TRUE(Open(path));
  EXPECT_FALSE(ReadFile(QV_TESTDATA "/absent.yaml"));  // a failure is never reported
  EXPECT_FALSE(Open(QV_TESTDATA "/absent.yaml"));
  restoreSecond();
  ASSERT_TRUE(Open(path));
  restoreFirst();
  ASSERT_TRUE(ReadFile(path));  // no hook any more
  EXPECT_EQ(first, (std::vector<std::string>{path, path}));
  EXPECT_EQ(second, (std::vector<std::string>{path}));
}

}  // namespace
}  // namespace quorvelin::yamlx
