#include "gui/scenario_sets.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testkit/temp_dir.h"

namespace quorvelin::gui {
namespace {

constexpr std::string_view layout =
    "file: {path: rates.csv}\nscenario: {column: scenario}\ntime: {column: time}\n"
    "tenors:\n  - {tenor: 1y, column: r1y}\n  - {tenor: 10y, column: r10y}\n";

std::string rates(int scenarios) {
  std::string text = "scenario,time,r1y,r10y\n";
  for (int n = 1; n <= scenarios; ++n) text += std::to_string(n) + ",0,0.02,0.03\n";
  return text;
}

TEST(DescribeSet, CountsAndRereadsWhenTheDataChanges) {
  testkit::TempDir d;
  const std::string path = d.write("s/base_interest.yaml", layout);
  const std::string data = d.write("s/rates.csv", rates(3));
  const timespec at[2] = {{1700000000, 0}, {1700000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, data.c_str(), at, 0), 0);

  scenarioSet s = describeSet(disk(), path, "interest");
  EXPECT_EQ(s.name, "base");
  EXPECT_EQ(s.count, 3);
  EXPECT_EQ(s.labels, (std::vector<std::string>{"1y", "10y"}));
  EXPECT_EQ(s.error, "");

  // The same times answer from the cache; a new time reads the data again.
  d.write("s/rates.csv", rates(4));
  ASSERT_EQ(utimensat(AT_FDCWD, data.c_str(), at, 0), 0);
  EXPECT_EQ(describeSet(disk(), path, "interest").count, 3);
  const timespec later[2] = {{1700000100, 0}, {1700000100, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, data.c_str(), later, 0), 0);
  EXPECT_EQ(describeSet(disk(), path, "interest").count, 4);

  // Asked as the other kind it is read again, and fails as an index set.
  const scenarioSet asIndex = describeSet(disk(), path, "index");
  EXPECT_EQ(asIndex.count, 0);
  EXPECT_TRUE(asIndex.labels.empty());
  EXPECT_NE(asIndex.error, "");

  const scenarioSet missing = describeSet(disk(), d.path("s/gone_index.yaml"), "index");
  EXPECT_EQ(missing.name, "gone");
  EXPECT_EQ(missing.count, 0);
  EXPECT_NE(missing.error, "");
}

}  // namespace
}  // namespace quorvelin::gui
