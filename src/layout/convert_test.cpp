#include "layout/convert.h"

#include <gtest/gtest.h>

#include <map>

#include "testkit/matchers.h"
#include "yamlx/numbers.h"

namespace quorvelin::layout {
namespace {

using testkit::IsOk;
using ::testing::ElementsAre;

std::shared_ptr<const Catalogue> convertCatalogue() {
  static const auto cat = std::make_shared<const Catalogue>(Catalogue{
      .Name = "in-force field",
      .Records = "in-force",
      .Fields =
          {
              {.Name = "id", .Kind = Kind::Text},
              {.Name = "face", .Kind = Kind::Number},
              {.Name = "issue_date", .Kind = Kind::Date},
              {.Name = "sex", .Kind = Kind::Text, .Default = "F"},
              {.Name = "riders", .Kind = Kind::List},
              {.Name = "rider_faces", .Kind = Kind::List},
          },
      .Aligned = {{"riders", "rider_faces"}},
  });
  return cat;
}

// One converted row: the values, the messages, the named fields, the unknown
// codes and the ignored entries.
struct converted {
  std::vector<std::string> fields;
  std::vector<std::string> msgs;
  std::vector<std::string> named;
  std::vector<std::string> unknown;  // "field=code"
  std::vector<std::string> ignored;
  cellNumbers numbers;
};

class Convert : public ::testing::Test {
 protected:
  // Builds a headerless delimited layout from its fields block.
  void build(const std::string& fields) {
    base::Result<Layout> l = Parse("name: t\nfile: {type: delimited, header: false}\nfields:\n" + fields, "t.yaml",
                                   convertCatalogue());
    ASSERT_THAT(l, IsOk());
    layout_ = std::move(*l);
  }

  // Converts one row given the single cells and the entries by field name.
  converted run(const std::map<std::string, std::string>& cells,
                const std::map<std::string, std::vector<std::string>>& entries = {}) {
    rowBuffers b(*layout_);
    const Catalogue& cat = layout_->Catalogue();
    for (const auto& [name, v] : cells) b.raw.at(static_cast<size_t>(cat.Field(name))) = v;
    for (const auto& [name, v] : entries) b.rawList.at(static_cast<size_t>(cat.Field(name))).assign(v.begin(), v.end());
    bool anyIgnore = false;
    for (const field& f : layout_->fields()) anyIgnore = anyIgnore || !f.ignore.empty();
    dropState drop;
    drop.at.resize(cat.Fields.size());
    std::vector<codeCount> unknown;
    FieldErrs errs;
    converted out;
    convert(*layout_, b, unknown, anyIgnore ? &drop : nullptr, out.fields, errs, &out.numbers);
    out.msgs.assign(errs.Messages().begin(), errs.Messages().end());
    out.named.assign(errs.Fields().begin(), errs.Fields().end());
    for (const codeCount& c : unknown) out.unknown.push_back(c.field + "=" + c.value);
    for (const codeCount& c : drop.ignored) out.ignored.push_back(c.field + "=" + c.value);
    return out;
  }

  std::optional<Layout> layout_;
};

TEST_F(Convert, NumberCellsReadOnceBesideTheirText) {
  struct Case {
    std::string field;
    std::string cell;
    std::optional<double> want;  // the number beside the text
  };
  const std::vector<Case> cases = {
      {"face: {position: 2}", "12.5", 12.5},
      {"face: {position: 2}", " 7 ", 7},
      {"face: {position: 2}", "", std::nullopt},
      {"face: {position: 2}", "abc", std::nullopt},   // its reader words the refusal
      {"face: {position: 2}", "1e400", std::nullopt},  // out of range
      {"face: {position: 2}", "NaN", std::nullopt},
      {"face: {position: 2, scale: 0.01}", " 525 ", 5.25},
      {"face: {position: 2, scale: 1000000}", "2", 2e6},
      {"face: {position: 2, scale: 1000}", "abc", std::nullopt},
      {"face: {position: 2, scale: 1000, blank: '3'}", "", 3},  // a blank is never scaled
      {"face: {position: 2, blank: x}", "", std::nullopt},
      {"face: {position: 2, values: {A: '100'}}", "a", 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field + " <- " + c.cell);
    build("  id: {position: 1}\n  " + c.field + "\n");
    converted got = run({{"face", c.cell}});
    const auto face = static_cast<size_t>(layout_->Catalogue().Field("face"));
    ASSERT_EQ(got.numbers.has.size(), got.fields.size());
    EXPECT_EQ(got.numbers.has[0], 0);  // a text field has none
    if (!c.want) {
      EXPECT_EQ(got.numbers.has[face], 0) << got.numbers.value[face];
      continue;
    }
    ASSERT_EQ(got.numbers.has[face], 1);
    EXPECT_EQ(got.numbers.value[face], *c.want);
    // The number is the one the converted text reads as.
    EXPECT_EQ(got.numbers.value[face], *yamlx::ParseFinite(got.fields[face]));
  }
}

TEST_F(Convert, SingleCells) {
  struct Case {
    std::string field;  // the face/date/sex/riders entry of the layout
    std::string cell;
    std::string want;  // the value of that field
    std::string msg;   // the one message, or ""
  };
  const std::vector<Case> cases = {
      {"face: {position: 2}", "abc", "abc", ""},
      {"face: {position: 2, scale: 1000}", "abc", "abc", "face: \"abc\" is not a number"},
      {"face: {position: 2, scale: 1000}", "NaN", "NaN", "face: \"NaN\" is not a finite number"},
      {"face: {position: 2, scale: 0.01}", " 525 ", "5.25", ""},
      {"face: {position: 2, scale: 1000000}", "2", "2e+06", ""},
      {"face: {position: 2, scale: 0.1}", "3", "0.3", ""},
      {"face: {position: 2, scale: 1000, blank: x}", "", "x", ""},  // a blank is never scaled
      {"issue_date: {position: 2}", "2024/03/31", "2024-03-31", ""},
      {"issue_date: {position: 2, date_format: DD/MM/YYYY}", "05/03/2024", "2024-03-05", ""},
      {"issue_date: {position: 2, date_format: DD/MM/YYYY}", "5/3/2024", "5/3/2024",
       "issue_date: \"5/3/2024\" does not match its date_format"},
      {"issue_date: {position: 2, date_format: DD/MM/YYYY}", "31/02/2024", "31/02/2024",
       "issue_date: \"31/02/2024\" does not match its date_format"},
      {"issue_date: {position: 2, date_format: YYYY-MM-DD}", " 2024-03-05 ", "2024-03-05", ""},
      {"issue_date: {position: 2, date_format: YYYY-MM-DD}", "2024-02-30", "2024-02-30",
       "issue_date: \"2024-02-30\" does not match its date_format"},
      {"issue_date: {position: 2, date_format: YYMMDD}", "690101", "1969-01-01", ""},
      {"issue_date: {position: 2, date_format: YYMMDD}", "680101x", "680101x",
       "issue_date: \"680101x\" does not match its date_format"},
      {"issue_date: {position: 2, date_format: YYMMDD, blank: '681231'}", "", "2068-12-31", ""},
      {"sex: {position: 2, values: {M: Male}}", "m", "Male", ""},
      {"sex: {position: 2, values: {m: Male}}", "M", "M", "sex: \"M\" is not in its values table"},
      {"sex: {position: 2, values: {M: Male}, blank: Q}", " ", "Q", ""},  // a blank is never looked up
      {"sex: {position: 2}", "", "", ""},                                  // mapped: not the default
      {"riders: {position: 2, separator: ';'}", "A; B", "A| B", ""},
      {"riders: {position: 2, separator: '/', leave_out: [lx]}", "A/LX", "A/LX", "riders: \"LX\" is set to be left out"},
      {"riders: {position: 2, separator: ';', blank: 'A;B'}", "", "A|B", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field + " <- " + c.cell);
    build("  id: {position: 1}\n  " + c.field + "\n");
    const std::string name = c.field.substr(0, c.field.find(':'));
    converted got = run({{name, c.cell}});
    const int num = layout_->Catalogue().Field(name);
    EXPECT_EQ(got.fields.at(static_cast<size_t>(num)), c.want);
    if (c.msg.empty()) {
      EXPECT_TRUE(got.msgs.empty()) << got.msgs.front();
    } else {
      EXPECT_THAT(got.msgs, ElementsAre(c.msg));
      EXPECT_THAT(got.named, ElementsAre(name));
    }
  }
}

TEST_F(Convert, UnmappedFieldsTakeTheirDefault) {
  build("  id: {position: 1}\n");
  converted got = run({{"id", "P1"}});
  EXPECT_THAT(got.fields, ElementsAre("P1", "", "", "F", "", ""));
}

TEST_F(Convert, ListsReadFromColumns) {
  build("  id: {position: 1}\n  riders: {positions: [2, 3, 4], values: {A: ACC, B: BEN, C: CAN}}\n");
  EXPECT_EQ(run({}, {{"riders", {"A", "", "c"}}}).fields[4], "ACC||CAN");
  converted unknown = run({}, {{"riders", {"A", "Z", "Z"}}});
  EXPECT_EQ(unknown.fields[4], "ACC");
  EXPECT_TRUE(unknown.msgs.empty());
  EXPECT_THAT(unknown.unknown, ElementsAre("riders=Z", "riders=Z"));

  build("  id: {position: 1}\n  riders: {positions: [2, 3]}\n");
  converted pipe = run({}, {{"riders", {"X|Y", "Z"}}});
  EXPECT_THAT(pipe.msgs, ElementsAre("riders entry 1: \"X|Y\" holds |, which separates a list's entries"));
  EXPECT_EQ(pipe.fields[4], "|Z");  // the bad entry keeps its place
}

TEST_F(Convert, IgnoredEntriesDropTheirAlignedEntries) {
  build("  id: {position: 1}\n  riders: {positions: [2, 3, 4], ignore: [b]}\n"
        "  rider_faces: {positions: [5, 6, 7], scale: 1000}\n");
  converted got = run({}, {{"riders", {"A", "B", "C"}}, {"rider_faces", {"1", "2", "3"}}});
  EXPECT_EQ(got.fields[4], "A|C");
  EXPECT_EQ(got.fields[5], "1000|3000");
  EXPECT_THAT(got.ignored, ElementsAre("riders=B"));
  EXPECT_TRUE(got.msgs.empty());

  // Entry numbers count the dropped entries.
  converted bad = run({}, {{"riders", {"A", "B", "Q"}}, {"rider_faces", {"1", "2", "Q"}}});
  EXPECT_THAT(bad.msgs, ElementsAre("rider_faces entry 3: \"Q\" is not a number"));
  EXPECT_THAT(bad.named, ElementsAre("rider_faces"));

  // In one cell the ignored piece goes, and so does the aligned entry.
  build("  id: {position: 1}\n  riders: {position: 2, separator: ';', ignore: [b]}\n"
        "  rider_faces: {positions: [3, 4, 5]}\n");
  converted cell = run({{"riders", "A; b ;C"}}, {{"rider_faces", {"1", "2", "3"}}});
  EXPECT_EQ(cell.fields[4], "A|C");
  EXPECT_EQ(cell.fields[5], "1|3");
  EXPECT_THAT(cell.ignored, ElementsAre("riders=b"));
}

TEST_F(Convert, NumberAttributesAndRawValues) {
  base::Result<Layout> l = Parse(
      "name: t\nfile: {type: delimited, header: false}\nfields:\n  id: {position: 1}\n"
      "  riders: {positions: [2, 3]}\nattributes:\n  band: {position: 4, kind: number, default: ' 7 '}\n"
      "  zone: {position: 5}\n",
      "t.yaml", convertCatalogue());
  ASSERT_THAT(l, IsOk());
  rowBuffers b(*l);
  b.raw[0] = " P1 ";
  b.rawList[4] = {" A", "B "};
  b.rawAttrs = {"x", " north "};
  FieldErrs errs;
  checkNumberAttrs(*l, b.rawAttrs, errs);
  EXPECT_THAT(errs.Messages(),
              ElementsAre("attribute band: \"x\" is not a number (the attribute is kind: number)"));
  errs.Reset();
  b.rawAttrs[0] = "";
  checkNumberAttrs(*l, b.rawAttrs, errs);
  EXPECT_TRUE(errs.Empty());

  const std::vector<std::string> names = {"id", "riders", "zone", "nothing"};
  auto values = rawValues(*l, names, b);
  ASSERT_TRUE(values.has_value());
  EXPECT_EQ(*values, (std::map<std::string, std::string>{{"id", "P1"}, {"riders", "A|B"}, {"zone", "north"}}));
  EXPECT_FALSE(rawValues(*l, {}, b).has_value());
}

// A cell of white space only is blank, Unicode's white space included; the
// solid ASCII cell takes the short path.
TEST(BlankCell, WhiteSpaceAsUnicodeDefinesIt) {
  struct Case {
    const char* cell;
    bool blank;
  } cases[] = {
      {"", true},          {" ", true},          {"\t\r\n\v\f", true}, {"\u00a0", true},
      {" \u3000 ", true},  {"\u0085", true},     {"x", false},           {" x ", false},
      {"\u00a0x", false},  {"\u200b", false},    {"\xff", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    EXPECT_EQ(blankCell(c.cell), c.blank);
  }
}

TEST(ApplyScale, DividesByWholeReciprocals) {
  EXPECT_EQ(applyScale(3, 0.1), 0.3);
  EXPECT_EQ(applyScale(525, 0.01), 5.25);
  EXPECT_EQ(applyScale(3, 0.3), 3 * 0.3);
  EXPECT_EQ(applyScale(2, 1000), 2000);
}

}  // namespace
}  // namespace quorvelin::layout
