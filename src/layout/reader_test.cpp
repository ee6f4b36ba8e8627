#include "layout/reader.h"

#include <gtest/gtest.h>

#include "base/io.h"
#include "testkit/matchers.h"
#include "testkit/byte_source.h"

namespace quorvelin::layout {
namespace {

using testkit::HasMessage;
using testkit::IsOk;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

std::shared_ptr<const Catalogue> readerCatalogue() {
  static const auto cat = std::make_shared<const Catalogue>(Catalogue{
      .Name = "in-force field",
      .Records = "in-force",
      .Fields =
          {
              {.Name = "policy_id", .Kind = Kind::Text},
              {.Name = "face", .Kind = Kind::Number},
              {.Name = "sex", .Kind = Kind::Text},
              {.Name = "riders", .Kind = Kind::List},
              {.Name = "rider_faces", .Kind = Kind::List},
          },
      .Aligned = {{"riders", "rider_faces"}},
  });
  return cat;
}

std::shared_ptr<const Layout> makeLayout(const std::string& text) {
  base::Result<Layout> l = Parse(text, "t.yaml", readerCatalogue());
  if (!l) throw base::InternalError(l.error().Message());
  return std::make_shared<const Layout>(std::move(*l));
}

const std::string headed =
    "name: t\nfile: {type: delimited, header: true}\nfields:\n"
    "  policy_id: {column: Policy_No}\n  face: {column: face, scale: 1000}\n  sex: {column: sex, values: {M: M, F: F}}\n";

// Reads to the end: the policy ids accepted and the error that ended the read.
struct readResult {
  std::vector<std::string> ids;
  base::Error end;
};
readResult readAll(Reader& r) {
  readResult out;
  for (;;) {
    base::Error err = r.Next();
    if (err) {
      out.end = err;
      return out;
    }
    out.ids.push_back(r.Current().Fields[0]);
  }
}

// Ten rows; rows 3 and 7 have a face that is not a number.
std::string tenRows() {
  std::string data = "policy_no,face,sex\n";
  for (int i = 1; i <= 10; ++i) data += base::Sprintf("P%d,%s,M\n", i, i == 3 || i == 7 ? "x" : "2");
  return data;
}

TEST(Reader, BadRowsEndTheReadWithAListAfterTheWholeFile) {
  const std::string data = tenRows();
  auto r = NewReader(testkit::SourceOf(data), makeLayout(headed));
  ASSERT_THAT(r, IsOk());
  readResult got = readAll(**r);
  EXPECT_THAT(got.end, HasMessage("2 bad in-force rows (run with -reject-rows to skip them):\n"
                                  "in-force line 4: face: \"x\" is not a number\n"
                                  "in-force line 8: face: \"x\" is not a number"));
  EXPECT_EQ(got.ids.size(), 2u);  // before the first bad row
  EXPECT_EQ((*r)->Stats().Read, 10);
  EXPECT_EQ((*r)->Stats().Accepted, 2);
  const rowError* re = base::As<rowError>(got.end);
  ASSERT_NE(re, nullptr);
  EXPECT_EQ(re->values, (std::map<std::string, std::string>{{"face", "x"}}));
}

TEST(Reader, RejectedRowsAreCountedAndHandedOver) {
  const std::string data = tenRows();
  auto r = NewReader(testkit::SourceOf(data), makeLayout(headed));
  ASSERT_THAT(r, IsOk());
  std::vector<Rejection> rejected;
  (*r)->Reject = [&](const Rejection& rej) { rejected.push_back(rej); };
  readResult got = readAll(**r);
  EXPECT_TRUE(base::Is(got.end, base::ErrEOF()));
  EXPECT_EQ(got.ids.size(), 8u);
  const ReadStats s = (*r)->Stats();
  EXPECT_EQ(s.Read, 10);
  EXPECT_EQ(s.Accepted, 8);
  EXPECT_EQ(s.Rejected, 2);
  ASSERT_EQ(rejected.size(), 2u);
  EXPECT_EQ(rejected[0].Line, 4);
  EXPECT_THAT(rejected[0].Raw, ElementsAre("P3", "x", "M"));
  EXPECT_EQ(rejected[0].Reason, "face: \"x\" is not a number");
  EXPECT_THAT(rejected[0].Fields, ElementsAre("face"));
  EXPECT_EQ(rejected[0].Values, (std::map<std::string, std::string>{{"face", "x"}}));
}

TEST(Reader, ListsFiftyBadRowsThenCountsTheRest) {
  std::string data = "policy_no,face,sex\n";
  for (int i = 1; i <= 120; ++i) data += base::Sprintf("P%d,x,M\n", i);
  auto r = NewReader(testkit::SourceOf(data), makeLayout(headed));
  ASSERT_THAT(r, IsOk());
  base::Error end = readAll(**r).end;
  const std::string msg = end.Message();
  EXPECT_THAT(msg, StartsWith("120 bad in-force rows (run with -reject-rows to skip them):\nin-force line 2: "));
  EXPECT_THAT(msg, HasSubstr("in-force line 51: face"));
  EXPECT_THAT(msg, Not(HasSubstr("in-force line 52: ")));
  EXPECT_THAT(msg, ::testing::EndsWith("\n... and 70 more bad rows (120 in all)"));

  const std::string one = "policy_no,face,sex\nP1,x,M\nP2,1,M\n";
  auto r1 = NewReader(testkit::SourceOf(one), makeLayout(headed));
  ASSERT_THAT(r1, IsOk());
  EXPECT_THAT(readAll(**r1).end, HasMessage("in-force line 2: face: \"x\" is not a number"));
}

TEST(Reader, UnknownCodesEndTheReadEvenWithReject) {
  const std::string layout =
      "name: t\nfile: {type: delimited, header: true}\nfields:\n  policy_id: {column: id}\n"
      "  riders: {columns: [r1, r2], values: {A: ACC}}\n  sex: {column: sex, values: {M: M}}\n";
  const std::string data = "id,r1,r2,sex\nP1,Z,Z,M\nP2,face,A,M\nP3,Z,A,M\nP4,Y,A,M\nP5,A,A,Q\n";
  auto r = NewReader(testkit::SourceOf(data), makeLayout(layout));
  ASSERT_THAT(r, IsOk());
  int rejected = 0;
  (*r)->Reject = [&](const Rejection&) { ++rejected; };
  EXPECT_THAT(readAll(**r).end,
              HasMessage("in-force file: values not in their field's values table (add each to the field's values, "
                         "to its leave_out to leave out the policies holding it, or to its ignore to drop the entry "
                         "and keep the policy):\n  riders: \"Z\" (3 cells), \"face\" (1 cell), \"Y\" (1 cell)"));
  EXPECT_EQ(rejected, 0);  // the scan past the first unknown code hands nothing over

  // A bad row before an unknown code: the codes win.
  const std::string data2 = "id,r1,r2,sex\nP1,A,A,Q\nP2,A,Z,M\n";
  auto r2 = NewReader(testkit::SourceOf(data2), makeLayout(layout));
  ASSERT_THAT(r2, IsOk());
  EXPECT_THAT(readAll(**r2).end, HasMessage(HasSubstr("\n  riders: \"Z\" (1 cell)")));
}

TEST(Reader, StrayQuoteIsABadRowAndTheReadGoesOn) {
  const std::string data = "policy_no,face,sex\nP1,1,M\nP\"2,1,M\nP3,1,M\n";
  auto r = NewReader(testkit::SourceOf(data), makeLayout(headed));
  ASSERT_THAT(r, IsOk());
  std::vector<std::string> reasons;
  (*r)->Reject = [&](const Rejection& rej) { reasons.push_back(rej.Reason); };
  readResult got = readAll(**r);
  EXPECT_THAT(got.ids, ElementsAre("P1", "P3"));
  EXPECT_THAT(reasons, ElementsAre("parse error on line 3, column 2: bare \" in non-quoted-field"));
}

TEST(Reader, OpeningErrors) {
  const std::string empty;
  EXPECT_THAT(NewReader(testkit::SourceOf(empty), makeLayout(headed)), HasMessage("in-force file: reading header: EOF"));
  const std::string lacking = "Policy_No,other\n";
  EXPECT_THAT(NewReader(testkit::SourceOf(lacking),
                        makeLayout(headed + "attributes:\n  zone: {column: ' Zone '}\n")),
              HasMessage("in-force file header has no column \"face\" (for face), \"sex\" (for sex), \"zone\" (for "
                         "attribute zone)"));
  const std::string fixed = "name: t\nfile: {type: fixed_width, skip_rows: 3}\nfields:\n  policy_id: {start: 1, length: 2}\n";
  const std::string twoLines = "a\nb\n";
  EXPECT_THAT(NewReader(testkit::SourceOf(twoLines), makeLayout(fixed)), HasMessage("in-force file: skipping row 3: EOF"));
}

TEST(Reader, FailFastStopsAtTheFirstProblem) {
  const std::string data = tenRows();
  auto r = NewReaderWithOptions(testkit::SourceOf(data), makeLayout(headed), false, true);
  ASSERT_THAT(r, IsOk());
  EXPECT_THAT(readAll(**r).end, HasMessage("in-force line 4: face: \"x\" is not a number"));
  EXPECT_EQ((*r)->Stats().Read, 3);

  const std::string layout =
      "name: t\nfile: {type: delimited, header: true}\nfields:\n  policy_id: {column: id}\n"
      "  riders: {columns: [r1, r2], values: {A: ACC}}\n";
  const std::string codes = "id,r1,r2\nP1,Z,Z\nP2,Y,A\n";
  auto rc = NewReaderWithOptions(testkit::SourceOf(codes), makeLayout(layout), false, true);
  ASSERT_THAT(rc, IsOk());
  EXPECT_THAT(readAll(**rc).end, HasMessage(::testing::EndsWith(":\n  riders: \"Z\" (2 cells)")));
}

TEST(Reader, NameRowsCountsFromTheFirstDataRow) {
  const std::string layout =
      "name: t\nfile: {type: delimited, header: true, skip_rows: 2}\nfields:\n  face: {column: face}\n";
  const std::string data = "title\nmore\nface\n1\n\n2\n";
  auto r = NewReader(testkit::SourceOf(data), makeLayout(layout));
  ASSERT_THAT(r, IsOk());
  (*r)->NameRows(0, "R");
  readResult got = readAll(**r);
  EXPECT_THAT(got.ids, ElementsAre("R1", "R2"));
  EXPECT_EQ((*r)->DataRow(), 2);
}

TEST(Reader, UniqueRefusesARepeatedKey) {
  const std::string data = "policy_no,face,sex\nP1,1,M\nP2,1,M\nP1,2,F\n";
  // The key set sized from the input's size, true or far off, or not at all.
  for (const int64_t inputBytes : {int64_t{0}, static_cast<int64_t>(data.size()), int64_t{1}, int64_t{1} << 30}) {
    SCOPED_TRACE(inputBytes);
    auto r = NewReader(testkit::SourceOf(data), makeLayout(headed));
    ASSERT_THAT(r, IsOk());
    Reader& rd = **r;
    rd.SetKey(0);
    rd.SetInputBytes(inputBytes);
    rd.Accept = [&](const Row&) { return rd.Unique(); };
    std::vector<Rejection> rejected;
    rd.Reject = [&](const Rejection& rej) { rejected.push_back(rej); };
    readResult got = readAll(rd);
    EXPECT_THAT(got.ids, ElementsAre("P1", "P2"));
    ASSERT_EQ(rejected.size(), 1u);
    EXPECT_EQ(rejected[0].Reason, "duplicate policy_id \"P1\"");
    EXPECT_THAT(rejected[0].Fields, ElementsAre("policy_id"));
  }
}

TEST(Reader, ARowsNumbersAreReadOnceAndOnlyForItsOwnText) {
  const std::string data = "policy_no,face,sex\nP1,2.5,M\nP2,x,M\nP3,,F\n";
  const std::string unscaled =
      "name: t\nfile: {type: delimited, header: true}\nfields:\n"
      "  policy_id: {column: Policy_No}\n  face: {column: face}\n  sex: {column: sex}\n";
  auto r = NewReader(testkit::SourceOf(data), makeLayout(unscaled));
  ASSERT_THAT(r, IsOk());
  Reader& rd = **r;
  std::vector<std::optional<double>> faces;
  rd.Accept = [&](const Row& row) -> base::Error {
    faces.push_back(row.Number(1));
    if (const double* x = row.NumberOf(1, row.Fields[1])) {
      EXPECT_EQ(*x, *row.Number(1));
    }
    EXPECT_EQ(row.NumberOf(1, "2.5 "), nullptr);  // another text is parsed by its reader
    EXPECT_EQ(row.Number(0), std::nullopt);        // a text field: "P1" is no number
    return {};
  };
  EXPECT_TRUE(base::Is(readAll(rd).end, base::ErrEOF()));
  EXPECT_THAT(faces, ElementsAre(std::optional<double>(2.5), std::nullopt, std::nullopt));
  // A row not read through the conversion parses its texts.
  Row hand;
  hand.Fields = {"P9", "12", ""};
  EXPECT_EQ(hand.Number(1), std::optional<double>(12));
  EXPECT_EQ(hand.Number(2), std::nullopt);
  EXPECT_EQ(hand.NumberOf(1, "12"), nullptr);
}

TEST(Reader, KeySetSizedFromTheInputDoesNotGrow) {
  std::string data = "policy_no,face,sex\n";
  for (int i = 0; i < 4000; ++i) data += "P" + std::to_string(10000 + i) + ",1,M\n";
  auto bytesAfter = [&](int64_t inputBytes, int rows) {
    auto r = NewReader(testkit::SourceOf(data), makeLayout(headed));
    EXPECT_THAT(r, IsOk());
    Reader& rd = **r;
    rd.SetKey(0);
    rd.SetInputBytes(inputBytes);
    rd.Accept = [&](const Row&) { return rd.Unique(); };
    for (int i = 0; i < rows; ++i) EXPECT_THAT(rd.Next(), IsOk());
    return rd.KeyBytes();
  };
  const auto size = static_cast<int64_t>(data.size());
  // Sized once, before its first growth, for all 4,000: the same bytes
  // after 600 rows as after all of them, no more than grown row by row.
  EXPECT_EQ(bytesAfter(size, 600), bytesAfter(size, 4000));
  EXPECT_LT(bytesAfter(0, 600), bytesAfter(0, 4000));
  EXPECT_LE(bytesAfter(size, 4000), bytesAfter(0, 4000));
}

TEST(Reader, ARowRefusedAfterTheKeyTestDoesNotBlockItsKey) {
  // P1 passes the key test, then a later check refuses it; only rows that are
  // accepted are remembered, so the next P1 is accepted and the one after is not.
  const std::string data = "policy_no,face,sex\nP1,1,M\nP1,1,F\nP1,2,M\n";
  auto r = NewReader(testkit::SourceOf(data), makeLayout(headed));
  ASSERT_THAT(r, IsOk());
  Reader& rd = **r;
  rd.SetKey(0);
  rd.Accept = [&](const Row& row) -> base::Error {
    QV_TRY(rd.CheckUnique());
    if (row.Fields[2] == "M" && rd.DataRow() == 1) return base::Errorf("refused later");
    rd.Remember();
    return {};
  };
  std::vector<std::string> reasons;
  rd.Reject = [&](const Rejection& rej) { reasons.push_back(rej.Reason); };
  readResult got = readAll(rd);
  EXPECT_THAT(got.ids, ElementsAre("P1"));
  EXPECT_THAT(reasons, ElementsAre("refused later", "duplicate policy_id \"P1\""));
  EXPECT_GT(rd.KeyBytes(), 0u);
}

TEST(Reader, KeepAcceptAndTheirCounts) {
  const std::string data = "policy_no,face,sex\nP1,x,M\nP2,1,M\nP3,1,M\nP4,1,M\nP5,1,M\n";
  auto r = NewReader(testkit::SourceOf(data), makeLayout(headed));
  ASSERT_THAT(r, IsOk());
  Reader& rd = **r;
  std::vector<std::string> observed;
  rd.Observe = [&](const Row& row) { observed.push_back(row.Fields[0]); };
  std::vector<std::string> records;
  rd.OnRecord([&](const Reader::Lookup& get) { records.push_back(std::string(get("face"))); });
  rd.Keep = [&](const Row& row) -> base::Result<bool> {
    if (row.Fields[0] == "P1") {
      EXPECT_TRUE(row.Bad("face"));
      return false;  // left out although bad
    }
    return true;
  };
  rd.Accept = [&](const Row& row) -> base::Error {
    if (row.Fields[0] == "P2") return Filtered();
    if (row.Fields[0] == "P3") return Withheld();
    return {};
  };
  readResult got = readAll(rd);
  EXPECT_TRUE(base::Is(got.end, base::ErrEOF()));
  EXPECT_THAT(got.ids, ElementsAre("P4", "P5"));
  EXPECT_THAT(observed, ElementsAre("P1", "P2", "P3", "P4", "P5"));
  EXPECT_THAT(records, ElementsAre("1000", "1000", "1000", "1000"));
  const ReadStats s = rd.Stats();
  EXPECT_EQ(s.Read, 5);
  EXPECT_EQ(s.Accepted, 2);
  EXPECT_EQ(s.LeftOut, 1);
  EXPECT_EQ(s.Filtered, 1);
  EXPECT_EQ(s.Rejected, 0);
}

TEST(Reader, MissingCellsAndAttributes) {
  const std::string layout =
      "name: t\nfile: {type: delimited, header: false}\nfields:\n  policy_id: {position: 1}\n"
      "  riders: {positions: [2, 3, 4]}\nattributes:\n  zone: {position: 5, default: ' north '}\n";
  const std::string data = "P1,A,B,C,\nP2,A\n";
  auto r = NewReader(testkit::SourceOf(data), makeLayout(layout));
  ASSERT_THAT(r, IsOk());
  std::vector<Rejection> rejected;
  (*r)->Reject = [&](const Rejection& rej) { rejected.push_back(rej); };
  ASSERT_THAT((*r)->Next(), IsOk());
  EXPECT_EQ((*r)->Current().Fields[3], "A|B|C");
  EXPECT_EQ((*r)->Current().Attribute("zone"), std::make_pair(std::string("north"), true));
  EXPECT_EQ((*r)->Current().Attribute("none"), std::make_pair(std::string(), false));
  EXPECT_TRUE(base::Is((*r)->Next(), base::ErrEOF()));
  ASSERT_EQ(rejected.size(), 1u);
  EXPECT_EQ(rejected[0].Reason,
            "riders: the row has 2 columns, expected column 3; attribute zone: the row has 2 columns, expected "
            "column 5");
  EXPECT_THAT(rejected[0].Fields, ElementsAre("riders", "zone"));
  EXPECT_THAT(rejected[0].Raw, ElementsAre("P2", "A"));  // the cells as read, though the reader holds views
}

TEST(Reader, FixedWidthLines) {
  const std::string layout =
      "name: t\nfile: {type: fixed_width, skip_rows: 1}\nfields:\n  policy_id: {start: 1, length: 3}\n"
      "  sex: {start: 5, length: 1}\n";
  const std::string data = "\xEF\xBB\xBFheader\r\nP01 M\r\n   \nSKIP\nP02\nP03 F";
  auto r = NewReader(testkit::SourceOf(data), makeLayout(layout));
  ASSERT_THAT(r, IsOk());
  Reader& rd = **r;
  rd.Skip = [](std::span<const std::string> cells) { return cells[0] == "SKIP"; };
  std::vector<std::pair<std::string, int64_t>> rows;
  for (;;) {
    base::Error err = rd.Next();
    if (err) {
      EXPECT_TRUE(base::Is(err, base::ErrEOF()));
      break;
    }
    rows.emplace_back(rd.Current().Fields[0] + "/" + rd.Current().Fields[2], rd.Line());
  }
  EXPECT_THAT(rows, ElementsAre(std::make_pair("P01/M", 2), std::make_pair("P02/", 5), std::make_pair("P03/F", 6)));
  EXPECT_EQ(rd.Stats().Read, 3);
}

TEST(Reader, IgnoredCodesOfAcceptedRows) {
  const std::string layout =
      "name: t\nfile: {type: delimited, header: true}\nfields:\n  policy_id: {column: id}\n"
      "  riders: {columns: [r1, r2], ignore: [x, w]}\n  rider_faces: {columns: [f1, f2]}\n";
  const std::string data = "id,r1,r2,f1,f2\nP1,A,X,1,2\nP2,w,x,1,2\nP3,A,B,1,2\n";
  auto r = NewReader(testkit::SourceOf(data), makeLayout(layout));
  ASSERT_THAT(r, IsOk());
  std::vector<std::string> faces;
  (*r)->Accept = [&](const Row& row) -> base::Error {
    faces.push_back(row.Fields[3] + "/" + row.Fields[4]);
    return {};
  };
  EXPECT_TRUE(base::Is(readAll(**r).end, base::ErrEOF()));
  EXPECT_THAT(faces, ElementsAre("A/1", "/", "A|B/1|2"));
  auto ignored = (*r)->Ignored();
  ASSERT_TRUE(ignored.has_value());
  std::vector<std::string> got;
  for (const IgnoredEntry& e : *ignored) got.push_back(e.Field + ":" + e.Value + "=" + std::to_string(e.Entries));
  EXPECT_THAT(got, ElementsAre("riders:X=1", "riders:w=1", "riders:x=1"));
}

}  // namespace
}  // namespace quorvelin::layout
