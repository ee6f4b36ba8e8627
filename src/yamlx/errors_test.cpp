#include "yamlx/errors.h"

#include <gtest/gtest.h>

#include "base/format.h"
#include "platform/files.h"
#include "yamlx/limits.h"
#include "yamlx/open.h"
#include "testkit/matchers.h"

namespace quorvelin::yamlx {
namespace {

using testkit::HasMessage;

TEST(FileError, WordsEachKindOfFailure) {
  base::Result<std::string> missing = ReadFile(QV_TESTDATA "/no-such-file.yaml");
  ASSERT_THAT(missing, HasMessage("the file " QV_TESTDATA "/no-such-file.yaml cannot be found"));
  EXPECT_TRUE(base::Is(missing.error(), platform::ErrNotExist()));
  const FileError* fe = base::As<FileError>(base::Errorf("loading: %w", missing.error()));
  ASSERT_NE(fe, nullptr);
  EXPECT_EQ(fe->Path, QV_TESTDATA "/no-such-file.yaml");

  FileError moved = *fe;
  moved.Hint = "it moved to tables/";
  EXPECT_EQ(moved.Message(),
            "the file " QV_TESTDATA "/no-such-file.yaml cannot be found (it moved to tables/)");

  // A folder opens but does not read: the reason alone, without "read <path>: ".
  base::Result<std::string> dir = ReadFile(QV_TESTDATA);
  ASSERT_THAT(dir, HasMessage("the file " QV_TESTDATA " cannot be read: is a directory"));
  ASSERT_NE(base::As<platform::PathError>(dir.error()), nullptr);

  FileError other("a.yaml", base::New("disk on fire"));
  EXPECT_EQ(other.Message(), "the file a.yaml cannot be read: disk on fire");
}

TEST(MissingError, JoinsHints) {
  EXPECT_EQ(Missing("valuation_date").Message(), "missing required key \"valuation_date\"");
  base::Error err = Missing("basis", "name the reserve basis", std::string("see the help"));
  EXPECT_EQ(err.Message(), "missing required key \"basis\" (name the reserve basis; see the help)");
  const MissingError* me = base::As<MissingError>(err);
  ASSERT_NE(me, nullptr);
  EXPECT_EQ(me->Key, "basis");
  EXPECT_EQ(me->Hint, "name the reserve basis; see the help");
}

TEST(OverLimit, PrintsValuesOfAnyKind) {
  EXPECT_EQ(OverLimit("size", "more than 16 MB", "16 MB",
                      "a YAML input is settings, not data: put large tables in CSV files")
                .Message(),
            "size = more than 16 MB is over the limit of 16 MB (a YAML input is settings, not "
            "data: put large tables in CSV files)");
  EXPECT_EQ(OverLimit("rows", size_t{1000001}, MaxRateTableRows, "split the table").Message(),
            "rows = 1000001 is over the limit of 1000000 (split the table)");
  EXPECT_EQ(OverLimit("bytes", MaxInFlightBytes + 1, MaxInFlightBytes, "x").Message(),
            "bytes = 4294967297 is over the limit of 4294967296 (x)");
}

}  // namespace
}  // namespace quorvelin::yamlx
