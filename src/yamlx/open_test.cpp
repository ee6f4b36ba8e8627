#include "yamlx/open.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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

// Two runs that overlap end in either order: each restore takes out its own
// hook, never one installed later, and never puts back one already taken out.
TEST(OpenHook, RestoresOutOfOrder) {
  const std::string path = QV_TESTDATA "/hook.yaml";
  int a = 0, b = 0;
  auto restoreA = SetOpenHook([&](std::string_view) { ++a; });
  auto restoreB = SetOpenHook([&](std::string_view) { ++b; });
  restoreA();
  ASSERT_THAT(ReadFile(path), IsOk());  // B is still current
  restoreB();
  restoreA();                            // a second restore does nothing
  ASSERT_THAT(ReadFile(path), IsOk());  // no hook any more: A is not back
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
}

// Eight tasks install, open and restore at once; each hook writes to state
// freed right after its restore, so a hook called later (or left installed)
// is a use after free that the sanitized build reports.
TEST(OpenHook, EightTasksInstallAndRestoreAtOnce) {
  const std::string path = QV_TESTDATA "/hook.yaml";
  std::atomic<int> failed{0};
  std::vector<std::jthread> tasks;
  for (int t = 0; t < 8; ++t) {
    tasks.emplace_back([&] {
      for (int round = 0; round < 50; ++round) {
        // A hook may be called from several tasks at once: it takes a lock.
        struct record {
          std::mutex mu;
          std::vector<std::string> paths;
        };
        auto seen = std::make_unique<record>();
        auto restore = SetOpenHook([r = seen.get()](std::string_view got) {
          std::lock_guard lock(r->mu);
          r->paths.emplace_back(got);
        });
        for (int k = 0; k < 3; ++k)
          if (!ReadFile(path) || !Open(path)) ++failed;
        restore();
        seen.reset();
      }
    });
  }
  tasks.clear();
  EXPECT_EQ(failed.load(), 0);
  int after = 0;
  auto restore = SetOpenHook([&](std::string_view) { ++after; });
  restore();
  ASSERT_THAT(ReadFile(path), IsOk());
  EXPECT_EQ(after, 0);
}

}  // namespace
}  // namespace quorvelin::yamlx
