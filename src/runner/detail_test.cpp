#include "runner/detail.h"

#include <gtest/gtest.h>

#include "platform/sha256.h"

namespace quorvelin::runner {
namespace {

TEST(DetailFilter, Settings) {
  struct Case {
    const char* spec;
    std::vector<std::string> selected, notSelected;
  } cases[] = {
      {" all ", {"P1", "", "ALL"}, {}},
      {"ALL", {"ALL"}, {"P1", "all"}},
      {" P1 , P2", {"P1", "P2"}, {"p1", "P3", ""}},
      {"P1,,P2", {"P1", "", "P2"}, {"P3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec);
    auto want = detailFilter(c.spec);
    ASSERT_TRUE(want);
    projection::ModelPoint mp;
    for (const std::string& id : c.selected) {
      mp.ID = id;
      EXPECT_TRUE(want(mp)) << id;
    }
    for (const std::string& id : c.notSelected) {
      mp.ID = id;
      EXPECT_FALSE(want(mp)) << id;
    }
  }
  EXPECT_FALSE(detailFilter("  "));
}

TEST(DetailNames, OneSafeNameStaysUniqueWithinAProjection) {
  detailNames names;
  // Records that share one file-safe name get numbered names after the first.
  EXPECT_EQ(names.next("POL-1"), "POL-1_cashflows.csv");
  std::string base = "POL_1-" + platform::SHA256Hex("POL 1").substr(0, 8);
  EXPECT_EQ(names.next("POL 1"), base + "_cashflows.csv");
  EXPECT_EQ(names.next("POL 1"), base + "__record_2_cashflows.csv");
  EXPECT_EQ(names.next("POL 1"), base + "__record_3_cashflows.csv");
}

}  // namespace
}  // namespace quorvelin::runner
