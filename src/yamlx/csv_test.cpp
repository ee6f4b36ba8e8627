#include "yamlx/csv.h"

#include <gtest/gtest.h>

#include "base/format.h"

#include <cstring>

#include "base/io.h"
#include "yamlx/test_helpers.h"
#include "testkit/matchers.h"

namespace quorvelin::yamlx {
namespace {

using testkit::HasMessage;
using testkit::IsOk;
using ::testing::Not;

using Row = std::vector<std::string>;

using testutil::msg;

// Every remaining row of a table, or the first error's message as the last row.
std::vector<Row> rest(HeadedCSV& t, std::vector<int>* lines = nullptr) {
  std::vector<Row> out;
  for (;;) {
    base::Result<Row> row = t.Next();
    if (!row) {
      if (row.error() != base::ErrEOF()) out.push_back({row.error().Message()});
      return out;
    }
    if (lines) lines->push_back(t.Line());
    out.push_back(*row);
  }
}

TEST(NewCSVReader, SkipsTheByteOrderMark) {
  auto r = NewCSVReader("\xEF\xBB\xBFtenor,rate\n1,0.05\n");
  base::Result<Row> head = r->Read();
  ASSERT_THAT(head, IsOk());
  EXPECT_EQ(*head, (Row{"tenor", "rate"}));
  EXPECT_EQ(*r->Read(), (Row{"1", "0.05"}));

  // The same through a source handing out one byte at a time.
  std::string data = "\xEF\xBB\xBF" "a,b\n";
  size_t pos = 0;
  auto src = NewCSVReader(ByteSource([&](std::span<char> buf) -> base::Result<size_t> {
    if (pos == data.size() || buf.empty()) return size_t{0};
    buf[0] = data[pos++];
    return size_t{1};
  }));
  EXPECT_EQ(*src->Read(), (Row{"a", "b"}));
  // Positions count from after the mark, and only one mark is dropped.
  auto quoted = NewCSVReader("\xEF\xBB\xBF\"a\"x\n");
  EXPECT_THAT(quoted->Read(), HasMessage("parse error on line 1, column 3: extraneous or missing \" in quoted-field"));
  auto twice = NewCSVReader("\xEF\xBB\xBF\xEF\xBB\xBF" "a\n");
  EXPECT_EQ(*twice->Read(), (Row{"\xEF\xBB\xBF" "a"}));
  EXPECT_EQ(twice->InputOffset(), 5);
  // Leading spaces are kept and every record must be as long as the first.
  auto strict = NewCSVReader("a,b\n c,d\ne\n");
  EXPECT_EQ(*strict->Read(), (Row{"a", "b"}));
  EXPECT_EQ(*strict->Read(), (Row{" c", "d"}));
  EXPECT_THAT(strict->Read(), Not(IsOk()));
}

TEST(TableMetadata, ReadsTheCommentHeader) {
  const std::string text =
      "\xEF\xBB\xBF# quorvelin table: 1\n"
      "# Units: Per 1,000\n"
      "# between: interpolate\n"
      "Tenor ,RATE\n"
      "1,0.05\n"
      "   \n"
      "2,0.06\n";
  TableMetadata meta;
  base::Result<HeadedCSV> t = ReadHeadedTableCSV(text, "t.csv", "tenor,rate", {"tenor", "rate"}, meta);
  ASSERT_THAT(t, IsOk());
  EXPECT_EQ(meta.Units, "per 1,000");
  EXPECT_EQ(meta.Between, "interpolate");
  EXPECT_EQ(t->Header, (Row{"Tenor ", "RATE"}));
  std::vector<int> lines;
  EXPECT_EQ(rest(*t, &lines), (std::vector<Row>{{"1", "0.05"}, {"2", "0.06"}}));
  EXPECT_EQ(lines, (std::vector<int>{5, 7}));

  TableHeader header;
  ASSERT_THAT(TableMetadataReader("# free text\n# colour: red\n\n#quorvelin_table:1\n# past_last_column: "
                                  "Continue_By_Attained_Age\n# name:\nage,q\n",
                                  header),
              IsOk());
  EXPECT_EQ(header.Meta, (TableMetadata{.PastLastColumn = "continue_by_attained_age"}));
  EXPECT_EQ(header.Lines, 6);
  EXPECT_EQ(header.Body, "age,q\n");
}

TEST(TableMetadata, RefusesBadHeaders) {
  struct Case {
    const char* text;
    const char* want;
  };
  const Case cases[] = {
      {"# quorvelin table: 2\na,b\n", "unsupported table comment declaration \"# quorvelin table: 2\""},
      {"# quorvelin table: 1\n# quorvelin table: 1\n",
       "unsupported table comment declaration \"# quorvelin table: 1\""},
      {"# quorvelin table: 1\n# name: x\n# colour: red\n", "line 3: unknown table metadata field \"colour\""},
      {"# quorvelin table: 1\n# units: percent\n",
       "line 2: units \"percent\" must be rate, per 1,000, multiple or amount"},
      {"# quorvelin table: 1\n# past last row: extend\n", "line 2: past last row \"extend\" must be hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TableHeader header;
    EXPECT_EQ(msg(TableMetadataReader(c.text, header)), c.want);
  }
  // What was read before the failure comes back, and the name goes in front.
  TableMetadata meta;
  base::Result<HeadedCSV> t = ReadHeadedTableCSV(
      "# quorvelin table: 1\n# name: q\n# between: linear\nage,q\n", "q.csv", "age,q", {"age", "q"}, meta);
  EXPECT_THAT(t, HasMessage("q.csv: line 3: between \"linear\" must be step or interpolate"));
  EXPECT_EQ(meta.Name, "q");
}

TEST(TableMetadata, WritesTheHeaderAndReadsItBack) {
  std::string out;
  EXPECT_EQ(*TableMetadata{}.WriteTo(out), 0u);
  EXPECT_EQ(out, "");

  base::Result<size_t> n = TableMetadata{.Units = "rate"}.WriteTo(out);
  const std::string seven =
      "# quorvelin table: 1\n# name:\n# source:\n# units: rate\n# between rows:\n"
      "# past last row:\n# past last column:\n";
  ASSERT_THAT(n, IsOk());
  EXPECT_EQ(out, seven);
  EXPECT_EQ(*n, seven.size());

  const TableMetadata full{.Name = " 2017 CSO ", .Source = "SOA: tables",
                           .Units = "Per 1,000", .Between = "Step", .PastLastRow = "hold",
                           .PastLastColumn = "continue_by_attained_age"};
  std::string text;
  ASSERT_THAT(full.WriteTo(text), IsOk());
  EXPECT_EQ(text,
            "# quorvelin table: 1\n# name: 2017 CSO\n# source: SOA: tables\n# units: Per 1,000\n"
            "# between rows: Step\n# past last row: hold\n# past last column: continue_by_attained_age\n");
  TableHeader header;
  ASSERT_THAT(TableMetadataReader(text + "age,q\n", header), IsOk());
  EXPECT_EQ(header.Meta, (TableMetadata{.Name = "2017 CSO", .Source = "SOA: tables", .Units = "per 1,000",
                                        .Between = "step", .PastLastRow = "hold",
                                        .PastLastColumn = "continue_by_attained_age"}));
  EXPECT_EQ(header.Lines, 7);

  std::string untouched = "keep";
  EXPECT_EQ(msg(TableMetadata{.Name = "a\nb"}.WriteTo(untouched).error()),
            "table name must fit on one line");
  EXPECT_EQ(msg(TableMetadata{.Units = "percent"}.WriteTo(untouched).error()),
            "units \"percent\" must be rate, per 1,000, multiple or amount");
  EXPECT_EQ(untouched, "keep");
}

TEST(TableMetadata, CheckUnits) {
  EXPECT_THAT(TableMetadata{}.CheckUnits("rate"), IsOk());
  EXPECT_THAT(TableMetadata{.Units = "multiple"}.CheckUnits(""), IsOk());
  EXPECT_THAT(TableMetadata{.Units = "rate"}.CheckUnits("rate"), IsOk());
  EXPECT_EQ(msg(TableMetadata{.Units = "multiple"}.CheckUnits("rate")),
            "the table declares units \"multiple\", but this input expects \"rate\"");
}

TEST(HeadedCSV, RefusesAMissingOrWrongHeader) {
  struct Case {
    const char* name;
    const char* text;
    const char* want;
  };
  const Case cases[] = {
      {"t.csv", "", "t.csv: the file is empty; the header must be tenor,rate"},
      {"t.csv", "# only a comment\n\n", "t.csv: the file is empty; the header must be tenor,rate"},
      {"t.csv", "# note\nrate,tenor\n", "t.csv: line 2: the header must be tenor,rate"},
      {"", "tenor\n", "line 1: the header must be tenor,rate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    base::Result<HeadedCSV> t = ReadHeadedCSV(c.text, c.name, "tenor,rate", {"tenor", "rate"});
    EXPECT_THAT(t, HasMessage(c.want));
  }
  // The CSV reader's own refusals keep their wording, behind the name.
  base::Result<HeadedCSV> quote = ReadHeadedCSV("tenor,\"rate\n", "t.csv", "tenor,rate", {"tenor", "rate"});
  ASSERT_THAT(quote, HasMessage(::testing::StartsWith("t.csv: ")));
  EXPECT_TRUE(base::Is(quote.error(), base::csv::ErrQuote()));

  base::Result<HeadedCSV> extra = ReadHeadedCSV("  # x\n TENOR, Rate ,note\n", "t", "tenor,rate", {"tenor", "rate"});
  ASSERT_THAT(extra, IsOk());
  EXPECT_EQ(extra->Header, (Row{"TENOR", "Rate ", "note"}));
}

TEST(HeadedCSV, CountsCellsPerRow) {
  const char* text = "a,b\nx\n1,2,3\n,,\n# data,row\n1,2,3,4,5\n";
  struct Case {
    int min, max;
    std::vector<Row> want;
  };
  const Case cases[] = {
      {2, 2,
       {{"t.csv: line 2: the row has 1 cells, expected 2"}}},
      {1, 0, {{"x"}, {"1", "2", "3"}, {"", "", ""}, {"# data", "row"}, {"1", "2", "3", "4", "5"}}},
      {2, 0, {{"t.csv: line 2: the row has 1 cells, expected at least 2"}}},
      {1, 3, {{"x"}, {"1", "2", "3"}, {"", "", ""}, {"# data", "row"},
              {"t.csv: line 6: the row has 5 cells, expected at most 3"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.min << "/" << c.max);
    base::Result<HeadedCSV> t = ReadHeadedCSV(text, "t.csv", "a,b", {"a"});
    ASSERT_THAT(t, IsOk());
    t->Min = c.min;
    t->Max = c.max;
    EXPECT_EQ(rest(*t), c.want);
  }
  base::Result<HeadedCSV> exact = ReadHeadedCSV("a,b\n1,2,3\n", "t.csv", "a,b", {"a", "b"});
  exact->Max = 2;
  EXPECT_EQ(rest(*exact), (std::vector<Row>{{"t.csv: line 2: the row has 3 cells, expected 2"}}));
  EXPECT_EQ(msg(exact->Errorf("line %d: bad", 9)), "t.csv: line 9: bad");
}

}  // namespace
}  // namespace quorvelin::yamlx
