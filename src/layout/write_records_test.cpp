#include <gtest/gtest.h>

#include "layout/layout.h"
#include "layout/reader.h"
#include "testkit/matchers.h"

namespace quorvelin::layout {
namespace {

using testkit::HasMessage;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::shared_ptr<const Catalogue> writeCatalogue() {
  static const auto cat = std::make_shared<const Catalogue>(Catalogue{
      .Name = "in-force field",
      .Records = "in-force",
      .Fields =
          {
              {.Name = "policy_id", .Kind = Kind::Text},
              {.Name = "sex", .Kind = Kind::Text},
              {.Name = "issue_date", .Kind = Kind::Date},
              {.Name = "face", .Kind = Kind::Number},
              {.Name = "premium", .Kind = Kind::Number},
              {.Name = "riders", .Kind = Kind::List},
              {.Name = "note", .Kind = Kind::Text},
              {.Name = "plan", .Kind = Kind::Text},
          },
  });
  return cat;
}

const std::string writeLayoutText =
    "name: w\nfile: {type: delimited, header: true}\n"
    "fields:\n"
    "  policy_id: {column: Policy}\n"
    "  sex: {column: Sex, values: {M: M, MALE: M, F: F}}\n"
    "  issue_date: {column: Issued, date_format: DD/MM/YYYY}\n"
    "  face: {column: Face, scale: 1000}\n"
    "  premium: {position: 5, scale: 0.01}\n"
    "  riders: {column: Riders, separator: ';'}\n"
    "  note: {column: Note}\n";

std::shared_ptr<const Layout> writeLayout(const std::string& text = writeLayoutText) {
  base::Result<Layout> l = Parse(text, "w.yaml", writeCatalogue());
  if (!l) throw base::InternalError(l.error().Message());
  return std::make_shared<const Layout>(std::move(*l));
}

using Changes = std::vector<std::map<std::string, std::string>>;
using Rows = std::vector<std::vector<std::string>>;

struct written {
  std::string text;
  base::Result<std::vector<AddedColumn>> added;
};

written writeAll(const Layout& l, const std::vector<std::string>& header, const Rows& rows, const Changes& changes) {
  written w{.text = {}, .added = {}};
  w.added = l.WriteRecords(
      [&w](std::string_view s) -> base::Error {
        w.text += s;
        return {};
      },
      header, rows, changes);
  return w;
}

// Every record of `data` read through `l`, as converted field texts.
std::vector<std::vector<std::string>> readBack(std::shared_ptr<const Layout> l, const std::string& data) {
  auto pos = std::make_shared<size_t>(0);
  yamlx::ByteSource src = [&data, pos](std::span<char> buf) -> base::Result<size_t> {
    const size_t n = std::min(buf.size(), data.size() - *pos);
    std::copy_n(data.data() + *pos, n, buf.data());
    *pos += n;
    return n;
  };
  base::Result<std::unique_ptr<Reader>> r = NewReader(src, std::move(l));
  if (!r) throw base::InternalError(r.error().Message());
  std::vector<std::vector<std::string>> out;
  for (;;) {
    base::Error err = (*r)->Next();
    if (base::Is(err, base::ErrEOF())) return out;
    if (err) throw base::InternalError(err.Message());
    out.push_back((*r)->Current().Fields);
  }
}

const std::vector<std::string> header = {"Policy", "Sex", "Issued", "Face", "Prem", "Riders", "Note"};

TEST(WriteRecords, WritesChangesInTheFilesOwnTerms) {
  const auto l = writeLayout();
  const Rows rows = {{"P1", "MALE", "05/03/2024", "2", "100", "X", "n"},
                     {"P2", "F", "06/03/2024", "3", "200", "Y", "m"}};
  const Changes changes = {
      {{"sex", "M"}, {"face", "2500000"}, {"premium", "5.25"}, {"riders", "A|B"}, {"issue_date", "2025-03-05"}},
      {{"plan", "P9"}}};
  written w = writeAll(*l, header, rows, changes);
  ASSERT_TRUE(w.added.has_value()) << w.added.error().Message();
  EXPECT_EQ(w.text,
            "Policy,Sex,Issued,Face,Prem,Riders,Note,issue_date,plan\n"
            "P1,M,05/03/2024,2500,525,A;B,n,2025-03-05,\n"
            "P2,F,06/03/2024,3,200,Y,m,,P9\n");
  ASSERT_EQ(w.added->size(), 2u);
  EXPECT_EQ((*w.added)[0].Field, "issue_date");
  EXPECT_EQ((*w.added)[0].Column, "issue_date");
  EXPECT_EQ((*w.added)[1].Column, "plan");
}

TEST(WriteRecords, AddedColumnsTakeAFreeName) {
  const auto l = writeLayout();
  struct testCase {
    std::vector<std::string> extra;
    std::string column;
  };
  const std::vector<testCase> cases = {
      {{}, "issue_date"},
      {{" Issue_Date "}, "rolled_issue_date"},
      {{"issue_date", "ROLLED_issue_date"}, "rolled_rolled_issue_date"},
  };
  for (const testCase& c : cases) {
    SCOPED_TRACE(c.column);
    std::vector<std::string> h = header;
    h.insert(h.end(), c.extra.begin(), c.extra.end());
    written w = writeAll(*l, h, {{"P1"}}, {{{"issue_date", "2025-01-31"}}});
    ASSERT_TRUE(w.added.has_value());
    ASSERT_EQ(w.added->size(), 1u);
    EXPECT_EQ((*w.added)[0].Column, c.column);
    EXPECT_TRUE(w.text.ends_with("," + c.column + "\n" + "P1" + std::string(h.size(), ',') + "2025-01-31\n"))
        << w.text;
  }
}

TEST(WriteRecords, AValueWithoutFileTextGoesToAnAddedColumn) {
  const auto l = writeLayout();
  // U has no code; "big" is no number under the scale: neither is an error.
  // The names sex and face are taken (ignoring case) by the source's own columns.
  written w = writeAll(*l, header, {{"P1", "M", "", "2"}, {"P2", "F", "", "3"}},
                       {{{"sex", "F"}}, {{"sex", "U"}, {"face", "big"}}});
  ASSERT_TRUE(w.added.has_value());
  EXPECT_EQ(w.text,
            "Policy,Sex,Issued,Face,Prem,Riders,Note,rolled_sex,rolled_face\n"
            "P1,M,,2,,,,F,\n"
            "P2,F,,3,,,,U,big\n");
}

TEST(WriteRecords, RowsAreCutOrFilledToTheHeader) {
  const auto l = writeLayout();
  written w = writeAll(*l, {"Policy", "Note"}, {{"P1", "a", "extra", "more"}, {}}, {{}, {{"note", "b"}}});
  ASSERT_TRUE(w.added.has_value());
  EXPECT_EQ(w.text, "Policy,Note\nP1,a\n,b\n");

  written none = writeAll(*l, header, {}, {});
  ASSERT_TRUE(none.added.has_value());
  EXPECT_THAT(*none.added, IsEmpty());
  EXPECT_EQ(none.text, "Policy,Sex,Issued,Face,Prem,Riders,Note\n");
}

TEST(WriteRecords, Refusals) {
  const auto headed = writeLayout();
  const auto fixed = writeLayout("name: f\nfile: {type: fixed_width}\nfields:\n  policy_id: {start: 1, length: 4}\n");
  const auto noHeader =
      writeLayout("name: f\nfile: {type: delimited, header: false}\nfields:\n  policy_id: {position: 1}\n");
  struct testCase {
    std::string name;
    const Layout* l;
    Rows rows;
    Changes changes;
    std::string message;
  };
  const std::vector<testCase> cases = {
      {"fixed width", fixed.get(), {}, {}, "writing records is supported for delimited files with a header row only"},
      {"no header", noHeader.get(), {}, {}, "writing records is supported for delimited files with a header row only"},
      {"unpaired", headed.get(), {{"P1"}}, {}, "1 rows, 0 changes"},
      {"unknown field", headed.get(), {{"P1"}}, {{{"colour", "red"}}}, "colour is not a field of the catalogue"},
  };
  for (const testCase& c : cases) {
    SCOPED_TRACE(c.name);
    written w = writeAll(*c.l, header, c.rows, c.changes);
    ASSERT_FALSE(w.added.has_value());
    EXPECT_THAT(w.added.error(), HasMessage(c.message));
    EXPECT_EQ(w.text, "");
  }
}

TEST(WriteRecords, AnOutputErrorEndsTheWrite) {
  const auto l = writeLayout();
  const base::Error full = base::New("disk full");
  base::Result<std::vector<AddedColumn>> r =
      l->WriteRecords([&full](std::string_view) { return full; }, header, Rows{{"P1"}}, Changes{{}});
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(base::Is(r.error(), full));
}

TEST(WriteRecords, WrittenFileReadsBackWithTheNewValues) {
  const auto l = writeLayout();
  const Rows rows = {{"P1", "MALE", "05/03/2024", "2", "100", "X", "n"},
                     {"P2", "F", "06/03/2024", "3", "200", "Y", "m"},
                     {"P3", "F", "07/03/2024", "4", "300", "Z", "o"},
                     {"P4", "F", "08/03/2024", "5", "400", "W", "p"}};
  const Changes changes = {
      {{"sex", "M"}, {"face", "2500000"}, {"premium", "5.25"}, {"riders", "A|B"}, {"note", "a,b"}},
      {{"note", "say \"hi\""}, {"riders", ""}, {"face", "1234.5"}},
      {{"note", "\\."}, {"premium", "0.07"}},
      {{"note", "x\ny"}, {"sex", "F"}}};
  written w = writeAll(*l, header, rows, changes);
  ASSERT_TRUE(w.added.has_value());
  EXPECT_THAT(*w.added, IsEmpty());
  EXPECT_NE(w.text.find("\"a,b\""), std::string::npos);
  EXPECT_NE(w.text.find("\"say \"\"hi\"\"\""), std::string::npos);
  EXPECT_NE(w.text.find("\"\\.\""), std::string::npos);

  const auto back = readBack(l, w.text);
  ASSERT_EQ(back.size(), 4u);
  // policy_id, sex, issue_date, face, premium, riders, note, plan
  EXPECT_THAT(back[0], ElementsAre("P1", "M", "2024-03-05", "2.5e+06", "5.25", "A|B", "a,b", ""));
  EXPECT_EQ(back[1][5], "");
  EXPECT_EQ(back[1][6], "say \"hi\"");
  EXPECT_DOUBLE_EQ(std::stod(back[1][3]), 1234.5);
  EXPECT_EQ(back[2][6], "\\.");
  EXPECT_DOUBLE_EQ(std::stod(back[2][4]), 0.07);
  EXPECT_EQ(back[3][6], "x\ny");
  EXPECT_EQ(back[3][1], "F");
}

TEST(WriteRecords, ALeadingBlankIsQuoted) {
  const auto l = writeLayout();
  written w = writeAll(*l, {"Policy", "Note"}, {{"P1", "n"}}, {{{"note", " lead"}}});
  ASSERT_TRUE(w.added.has_value());
  EXPECT_EQ(w.text, "Policy,Note\nP1,\" lead\"\n");
}

// The reader takes the rightmost of equal header keys, so a changed value
// must go there or it would never be read back.
TEST(WriteRecords, ARepeatedHeadingIsWrittenWhereTheReaderReads) {
  const auto l = writeLayout(
      "name: r\nfile: {type: delimited, header: true}\nfields:\n"
      "  policy_id: {column: Policy}\n  note: {column: Note}\n  face: {column: Face, scale: 1000}\n");
  const std::vector<std::string> h = {"Policy", "Note", "Face", " NOTE "};
  written w = writeAll(*l, h, {{"P1", "old1", "2", "old2"}}, {{{"note", "new"}, {"face", "7000"}}});
  ASSERT_TRUE(w.added.has_value());
  EXPECT_EQ(w.text, "Policy,Note,Face,\" NOTE \"\nP1,old1,7,new\n");
  const auto back = readBack(l, w.text);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0][6], "new");
  EXPECT_EQ(back[0][3], "7000");
}

}  // namespace
}  // namespace quorvelin::layout
