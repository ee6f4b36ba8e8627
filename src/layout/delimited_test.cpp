#include "layout/delimited.h"

#include <gtest/gtest.h>

#include "base/io.h"
#include "layout/field_errors.h"
#include "testkit/matchers.h"

namespace quorvelin::layout {
namespace {

using testkit::HasMessage;
using testkit::IsOk;
using ::testing::ElementsAre;

TEST(Delimiter, WordsAndSingleCharacters) {
  struct Case {
    std::string text;
    char32_t want;
  };
  for (const Case& c : std::vector<Case>{{"tab", U'\t'},
                                         {"TAB", U'\t'},
                                         {"\\t", U'\t'},
                                         {"\t", U'\t'},
                                         {"Comma", U','},
                                         {"PIPE", U'|'},
                                         {";", U';'},
                                         {" ", U' '},
                                         {"\u00a7", U'\u00a7'}}) {
    SCOPED_TRACE(c.text);
    base::Result<char32_t> got = Delimiter(c.text);
    ASSERT_THAT(got, IsOk());
    EXPECT_EQ(*got, c.want);
  }
  for (const std::string text : {"", "ab", "\"", "\n", "\r", "\xff"}) {
    SCOPED_TRACE(text);
    EXPECT_THAT(Delimiter(text),
                HasMessage(base::Sprintf(
                    "file.delimiter %q must be a single character (or tab, comma, pipe)", text)));
  }
}

TEST(ColumnAt, NameOrPosition) {
  const std::string exactlyOne =
      "give exactly one of column (a header name) or position (a 1-based column number)";
  EXPECT_THAT(ColumnAt(std::nullopt, std::nullopt, true), HasMessage(exactlyOne));
  EXPECT_THAT(ColumnAt("Age", 2, true), HasMessage(exactlyOne));
  EXPECT_THAT(ColumnAt(std::nullopt, 0, true),
              HasMessage("position = 0 must be at least 1 (positions are 1-based)"));
  EXPECT_THAT(ColumnAt("Age", std::nullopt, false),
              HasMessage("column names need file.header: true; use position instead"));

  base::Result<Column> byName = ColumnAt("  Issue Age ", std::nullopt, true);
  ASSERT_THAT(byName, IsOk());
  EXPECT_EQ(byName->Heading, "Issue Age");
  EXPECT_EQ(byName->Index, -1);

  base::Result<Column> byPos = ColumnAt(std::nullopt, 3, false);
  ASSERT_THAT(byPos, IsOk());
  EXPECT_EQ(byPos->Heading, "");
  EXPECT_EQ(byPos->Index, 2);
}

TEST(HeaderKey, TrimsThenLowerCases) {
  EXPECT_EQ(HeaderKey("  Issue Age\t"), "issue age");
  EXPECT_NE(HeaderKey("issue_age"), HeaderKey("issue age"));
}

TEST(OpenCSV, SkippedRowsAndHeaderErrors) {
  base::Result<CSV> short1 = OpenCSV("a\nb\n", {.SkipRows = 3});
  EXPECT_THAT(short1, HasMessage("skipping row 3: EOF"));
  ASSERT_FALSE(short1.has_value());
  EXPECT_TRUE(base::Is(short1.error(), base::ErrEOF()));

  base::Result<CSV> empty = OpenCSV("", {.Header = true});
  EXPECT_THAT(empty, HasMessage("reading header: EOF"));
  EXPECT_TRUE(base::Is(empty.error(), base::ErrEOF()));

  // The CSV reader's own error, wrapped.
  EXPECT_THAT(OpenCSV("x\"y\n", {.Header = true}),
              HasMessage("reading header: parse error on line 1, column 2: bare \" in non-quoted-field"));
}

TEST(OpenCSV, HeaderMatchingRightmostWins) {
  base::Result<CSV> c = OpenCSV("Age; AGE ;Name\n1;2;x\n", {.Delimiter = ';', .Header = true});
  ASSERT_THAT(c, IsOk());
  EXPECT_EQ(c->Index("age"), 1);
  EXPECT_EQ(c->Index(" NAME"), 2);
  EXPECT_EQ(c->Index("sex"), std::nullopt);

  Column byName{.Heading = "Name"};
  EXPECT_TRUE(c->Find(byName));
  EXPECT_EQ(byName.Index, 2);
  Column byPos{.Heading = "", .Index = 7};
  EXPECT_TRUE(c->Find(byPos));
  EXPECT_EQ(byPos.Index, 7);
  Column none{.Heading = "sex"};
  EXPECT_FALSE(c->Find(none));
  EXPECT_EQ(none.Index, -1);
}

TEST(CSV, NextCountsRecordsAndPassesOverBlankRows) {
  // Skip row, header, a row, an empty line (no record), a blank row (a
  // record, passed over), a row with a byte-order mark before it all.
  const std::string data = "\xEF\xBB\xBFtitle\nid,v\nP1,1\n\n   \nP2,2\n";
  base::Result<CSV> c = OpenCSV(data, {.Header = true, .SkipRows = 1});
  ASSERT_THAT(c, IsOk());
  EXPECT_EQ(c->Records(), 2);
  EXPECT_EQ(c->Index("id"), 0);

  std::vector<std::string> row;
  ASSERT_THAT(c->Next(row), IsOk());
  EXPECT_THAT(row, ElementsAre("P1", "1"));
  EXPECT_EQ(c->Line(), 3);
  EXPECT_EQ(c->Records(), 3);

  ASSERT_THAT(c->Next(row), IsOk());
  EXPECT_THAT(row, ElementsAre("P2", "2"));
  EXPECT_EQ(c->Line(), 6);
  EXPECT_EQ(c->Records(), 5);

  EXPECT_TRUE(base::Is(c->Next(row), base::ErrEOF()));
  EXPECT_EQ(c->Records(), 5);
}

TEST(CSV, ReadErrorComesBackCountedAndTheWalkCanGoOn) {
  base::Result<CSV> c = OpenCSV("a,b\nx,y\"z\nc,d\n", {.Header = true});
  ASSERT_THAT(c, IsOk());
  std::vector<std::string> row;
  EXPECT_THAT(c->Next(row), HasMessage("parse error on line 2, column 4: bare \" in non-quoted-field"));
  EXPECT_EQ(c->Records(), 2);
  EXPECT_EQ(c->Line(), 2);
  ASSERT_THAT(c->Next(row), IsOk());
  EXPECT_THAT(row, ElementsAre("c", "d"));
}

TEST(CSV, ReadsFromAChunkedSource) {
  // A source handing out three bytes at a time, the options applied.
  std::string data = "h1|h2\n  a| b\n";
  size_t pos = 0;
  yamlx::ByteSource src = [&](std::span<char> buf) -> base::Result<size_t> {
    const size_t n = std::min<size_t>({buf.size(), 3, data.size() - pos});
    std::copy_n(data.data() + pos, n, buf.data());
    pos += n;
    return n;
  };
  base::Result<CSV> c = OpenCSV(std::move(src), {.Delimiter = '|', .Header = true, .TrimLeadingSpace = true});
  ASSERT_THAT(c, IsOk());
  std::vector<std::string> row;
  ASSERT_THAT(c->Next(row), IsOk());
  EXPECT_THAT(row, ElementsAre("a", "b"));
}

TEST(MissingColumns, JoinsEntries) {
  const std::vector<std::string> missing = {"\"Age\" (for issue_age)", "\"Sex\" (for sex)"};
  EXPECT_THAT(MissingColumns("in-force", missing),
              HasMessage("in-force file header has no column \"Age\" (for issue_age), \"Sex\" (for sex)"));
}

TEST(Cell, InRangeOrRowTooShort) {
  const std::vector<std::string> row = {"a", "b", "c"};
  EXPECT_EQ(*Cell(row, 2), "c");
  EXPECT_THAT(Cell(row, 5), HasMessage("the row has 3 columns, expected column 6"));
}

TEST(FieldErrs, JoinedNamesEachFieldOnceInFirstOrder) {
  FieldErrs errs;
  EXPECT_TRUE(errs.Empty());
  errs.Add("face", "face \"x\" is not a number");
  errs.Add("sex", "sex \"Q\" must be M or F");
  errs.Add("face", "face must not be negative");
  base::Error err = errs.Joined("P17: ");
  EXPECT_THAT(err, HasMessage("P17: face \"x\" is not a number; sex \"Q\" must be M or F; "
                              "face must not be negative"));
  const FieldError* fe = base::As<FieldError>(err);
  ASSERT_NE(fe, nullptr);
  EXPECT_THAT(fe->Fields, ElementsAre("face", "sex"));
  // Wrapped further, the fields are still found by type.
  EXPECT_NE(base::As<FieldError>(base::Errorf("line 4: %w", err)), nullptr);

  errs.Reset();
  EXPECT_TRUE(errs.Empty());
  EXPECT_TRUE(errs.Fields().empty());
}

}  // namespace
}  // namespace quorvelin::layout
