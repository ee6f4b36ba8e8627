#include "assumptions/varying/table_open.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"
#include "yamlx/errors.h"

namespace quorvelin::assumptions {
namespace {

using testkit::HasMessage;
using testkit::IsOk;

TEST(OpenTableTest, PointsAMissingMovedTableToItsNewFolder) {
  testkit::TempDir d;
  std::string path = d.path("tables/2015_vbt_anb.csv");
  base::Result<platform::File> f = openTable(path);
  ASSERT_FALSE(f);
  EXPECT_THAT(f, HasMessage("the file " + path +
                            " cannot be found (moved to tables/USA_Mortality/ in October 2026)"));
  const yamlx::FileError* fe = base::As<yamlx::FileError>(f.error());
  ASSERT_NE(fe, nullptr);
  EXPECT_EQ(fe->Path, path);
  EXPECT_TRUE(base::Is(f.error(), platform::ErrNotExist()));

  EXPECT_THAT(openTable(d.path("tables/scale_g2_anb.csv")),
              HasMessage(testing::EndsWith("(moved to tables/USA_Improvements/ in October 2026)")));
}

TEST(OpenTableTest, LeavesEveryOtherOutcomeAsTheOpenerGivesIt) {
  testkit::TempDir d;
  // Not in a folder named tables, or not a table that moved: no hint.
  for (std::string path : {d.path("other/2015_vbt_anb.csv"), d.path("tables/mine.csv"),
                           d.path("Tables/2015_vbt_anb.csv")}) {
    SCOPED_TRACE(path);
    EXPECT_THAT(openTable(path), HasMessage("the file " + path + " cannot be found"));
  }
  // A moved name that exists where it is opens.
  std::string kept = d.write("tables/2015_vbt_anb.csv", "age,rate\n0,0.1\n");
  base::Result<platform::File> f = openTable(kept);
  ASSERT_THAT(f, IsOk());
  EXPECT_THAT(f->Close(), IsOk());
}

}  // namespace
}  // namespace quorvelin::assumptions
