#include "layout/layout.h"

#include <gtest/gtest.h>

#include "testkit/matchers.h"
#include "testkit/temp_dir.h"
#include "yamlx/errors.h"

namespace quorvelin::layout {
namespace {

using testkit::HasMessage;
using testkit::IsOk;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::shared_ptr<const Catalogue> inForce() {
  static const auto cat = std::make_shared<const Catalogue>(Catalogue{
      .Record = "",
      .Name = "in-force field",
      .Records = "in-force",
      .Fields =
          {
              {.Name = "policy_id", .Kind = Kind::Text, .Required = true},
              {.Name = "issue_age", .Kind = Kind::Integer},
              {.Name = "face", .Kind = Kind::Number},
              {.Name = "issue_date", .Kind = Kind::Date},
              {.Name = "smoker", .Kind = Kind::Switch},
              {.Name = "riders", .Kind = Kind::List},
              {.Name = "rider_faces", .Kind = Kind::List},
              {.Name = "sex", .Kind = Kind::Text},
          },
      .CheckAttribute =
          [](std::string_view name) -> base::Error {
            if (name.starts_with("_")) return base::Errorf("%q must start with a letter", name);
            return {};
          },
      .KindExamples = {{Kind::Date, "issue_date"}, {Kind::List, "riders"}},
      .Retired = {{"band", "band is no longer read: give face instead"}},
      .Aligned = {{"riders", "rider_faces"}},
  });
  return cat;
}

const std::string delimitedHead = "name: admin\nfile: {type: delimited, header: true}\n";
const std::string fixedHead = "name: admin\nfile: {type: fixed_width}\n";

base::Result<Layout> parse(const std::string& text) { return Parse(text, "admin.yaml", inForce()); }

TEST(Parse, BuildsFieldsInCatalogueOrder) {
  base::Result<Layout> l = parse(delimitedHead +
                                 "fields:\n"
                                 "  sex: {column: ' Gender '}\n"
                                 "  face: {position: 3, scale: 1000}\n"
                                 "  policy_id: {column: Policy}\n"
                                 "  smoker: {value: true}\n"
                                 "  issue_age: {value: 1000000}\n"
                                 "  issue_date: {column: Issued, date_format: DD/MM/YYYY}\n"
                                 "  riders: {column: Riders, values: {' a ': ACC, b: 1.50}, ignore: [x]}\n"
                                 "  rider_faces: {value: [1000000.0, null, 5]}\n");
  ASSERT_THAT(l, IsOk());
  EXPECT_EQ(l->Name, "admin");
  EXPECT_EQ(l->Delimiter, U',');
  EXPECT_TRUE(l->Header);
  EXPECT_EQ(l->SkipRows, 0);
  EXPECT_EQ(l->SourceFile, "admin.yaml");
  EXPECT_EQ(l->SourceSHA256.size(), 64u);

  std::vector<std::string> names;
  for (const field& f : l->fields()) names.push_back(f.name);
  EXPECT_THAT(names, ElementsAre("policy_id", "issue_age", "face", "issue_date", "smoker", "riders",
                                 "rider_faces", "sex"));
  const auto f = l->fields();
  EXPECT_EQ(f[0].column, "policy");
  EXPECT_EQ(f[0].heading, "Policy");
  EXPECT_EQ(f[0].index, -1);
  EXPECT_EQ(f[1].constant, "1000000");
  EXPECT_EQ(f[2].index, 2);
  EXPECT_EQ(f[2].scale, 1000);
  EXPECT_EQ(f[3].layout, "02/01/2006");
  EXPECT_FALSE(f[3].anyDate);
  EXPECT_EQ(f[4].constant, "Y");
  ASSERT_NE(f[5].values, nullptr);
  EXPECT_EQ(f[5].values->at("a"), "ACC");
  EXPECT_EQ(f[5].values->at("b"), "1.5");
  EXPECT_THAT(f[5].ignore, ElementsAre("x"));
  EXPECT_THAT(f[5].dropWith, ElementsAre(5, 6));
  ASSERT_TRUE(f[6].consts.has_value());
  EXPECT_THAT(*f[6].consts, ElementsAre("1e+06", "", "5"));
  EXPECT_EQ(f[7].column, "gender");
  EXPECT_EQ(f[7].heading, "Gender");
}

TEST(Parse, FileSettings) {
  base::Result<Layout> fixed = parse(
      "name: ' '\nfile: {type: ' Fixed_Width ', skip_rows: 2}\n"
      "fields:\n  policy_id: {start: 1, length: 8}\n  issue_date: {start: 9, length: 10}\n"
      "  riders: {columns: [{start: 20, length: 2}, {length: 2, start: 22.0}]}\n"
      "  rider_faces: {start: 30, length: 9, separator: ','}\n");  // no delimiter to clash with
  ASSERT_THAT(fixed, IsOk());
  EXPECT_EQ(fixed->Name, " ");
  EXPECT_TRUE(fixed->FixedWidth);
  EXPECT_EQ(fixed->SkipRows, 2);
  const auto f = fixed->fields();
  EXPECT_EQ(f[0].start, 0);
  EXPECT_EQ(f[0].length, 8);
  EXPECT_EQ(f[1].layout, "2006-01-02");
  EXPECT_TRUE(f[1].anyDate);
  ASSERT_EQ(f[2].entries.size(), 2u);
  EXPECT_EQ(f[2].entries[1].start, 21);
  EXPECT_EQ(f[3].separator, ",");

  base::Result<Layout> semi = parse(
      "name: a\nfile: {type: delimited, header: false, delimiter: ';'}\n"
      "fields:\n  policy_id: {position: 1}\n  riders: {positions: [2, 3]}\n");
  ASSERT_THAT(semi, IsOk());
  EXPECT_EQ(semi->Delimiter, U';');
  EXPECT_EQ(semi->fields()[1].entries[1].index, 2);
}

TEST(Parse, Refusals) {
  struct Case {
    std::string text;
    std::string want;  // the whole message after "admin.yaml: "
  };
  const std::string pid = "  policy_id: {column: P}\n";
  const std::vector<Case> cases = {
      {"record: in_force\n", "missing required key \"name\"\nmissing required key \"file.type\" (delimited or fixed_width)\n"
       "required field \"policy_id\" is not mapped"},
      {"name: a\nfile: {type: csv}\n", "file.type \"csv\" must be delimited or fixed_width\nrequired field \"policy_id\" is not mapped"},
      {"name: a\nfile: {type: delimited, skip_rows: -1}\nfields:\n  policy_id: {position: 1}\n",
       "delimited files need \"file.header\" (true or false)\nfile.skip_rows = -1 must not be negative"},
      {"name: a\nfile: {type: delimited, header: true, delimiter: ab}\nfields:\n" + pid,
       "file.delimiter \"ab\" must be a single character (or tab, comma, pipe)"},
      {"name: a\nfile: {type: fixed_width, delimiter: '|'}\nfields:\n  policy_id: {start: 1, length: 2}\n",
       "fixed_width files do not use file.header or file.delimiter"},
      {"name: a\nrecord: bond_holdings\nfile: {type: delimited, header: true}\nfields:\n" + pid,
       "record is bond_holdings, but the layout is read here for in_force records"},
      {delimitedHead + "fields:\n" + pid + "  zeta: {column: Z}\n  band: {column: B}\n  alpha: {column: A}\n",
       "unknown field \"alpha\" (fields are policy_id, issue_age, face, issue_date, smoker, riders, rider_faces, "
       "sex)\nband is no longer read: give face instead\nunknown field \"zeta\" (fields are policy_id, issue_age, "
       "face, issue_date, smoker, riders, rider_faces, sex)"},
      {delimitedHead + "fields:\n  policy_id: {column: P, value: x}\n",
       "fields.policy_id: give exactly one of column, position, start/length, or value"},
      {delimitedHead + "fields:\n" + pid + "  riders: {}\n",
       "fields.riders: give exactly one of column, position, start/length, columns, positions, or value"},
      {delimitedHead + "fields:\n  policy_id: {column: '  '}\n", "fields.policy_id: column is blank"},
      {delimitedHead + "fields:\n  policy_id: {start: 1, length: 3}\n",
       "fields.policy_id: start/length are for fixed_width files; use column or position"},
      {"name: a\nfile: {type: delimited, header: false}\nfields:\n" + pid,
       "fields.policy_id: column names need file.header: true; use position instead"},
      {fixedHead + "fields:\n  policy_id: {start: 1}\n", "fields.policy_id: fixed_width fields need start and length"},
      {fixedHead + "fields:\n  policy_id: {start: 0, length: 0}\n",
       "fields.policy_id: start = 0 must be at least 1\nlength = 0 must be at least 1"},
      {delimitedHead + "fields:\n" + pid + "  issue_date: {column: D, date_format: D/M/YYYY}\n",
       "fields.issue_date: date_format \"D/M/YYYY\": only YYYY, YY, MM, DD and separators are allowed"},
      {delimitedHead + "fields:\n" + pid + "  issue_date: {column: D, date_format: YYYY-MM}\n",
       "fields.issue_date: date_format \"YYYY-MM\" needs YYYY (or YY), MM and DD"},
      {delimitedHead + "fields:\n" + pid + "  face: {column: F, date_format: YYYY-MM-DD}\n",
       "fields.face: date_format applies only to dates (issue_date)"},
      {delimitedHead + "fields:\n" + pid + "  face: {column: F, scale: 0}\n", "fields.face: scale must not be 0"},
      {delimitedHead + "fields:\n" + pid + "  issue_age: {column: F, scale: 2}\n",
       "fields.issue_age: scale applies only to numeric fields"},
      {delimitedHead + "fields:\n" + pid + "  riders: {column: R, scale: 2}\n",
       "fields.riders: scale applies only to numeric fields, and to list fields read from columns (each entry)"},
      {"name: a\nfile: {type: delimited, header: true, delimiter: ';'}\nfields:\n" + pid +
           "  riders: {column: R, separator: ';+'}\n",
       "fields.riders: separator must differ from the file delimiter"},
      {delimitedHead + "fields:\n" + pid + "  riders: {columns: [A, B], separator: '+'}\n",
       "fields.riders: separator is for a list in one column: columns and a list value give one entry each"},
      {delimitedHead + "fields:\n" + pid + "  face: {column: F, separator: '+'}\n",
       "fields.face: separator applies only to list fields (riders) and must not be empty"},
      {delimitedHead + "fields:\n" + pid + "  face: {column: F, leave_out: [x]}\n",
       "fields.face: leave_out applies only to list fields (riders)"},
      {"name: a\nfile: {type: delimited, header: false}\nfields:\n  policy_id: {position: 1}\n"
       "  riders: {positions: [2, 0]}\n",
       "fields.riders: positions entry 2 = 0 must be at least 1 (positions are 1-based)"},
      {fixedHead + "fields:\n  policy_id: {start: 1, length: 2}\n  riders: {positions: [2]}\n",
       "fields.riders: positions are for delimited files; in a fixed_width file give columns as {start, length}"},
      {fixedHead + "fields:\n  policy_id: {start: 1, length: 2}\n  riders: {columns: [{start: 1, length: 1.5}]}\n",
       "fields.riders: columns entry 1: a fixed_width file's columns are {start, length}"},
      {delimitedHead + "fields:\n" + pid + "  riders: {columns: [A, ' ']}\n", "fields.riders: columns entry 2 is blank"},
      {delimitedHead + "fields:\n" + pid + "  riders: {columns: []}\n", "fields.riders: columns must list at least one column"},
      {delimitedHead + "fields:\n" + pid + "  riders: {value: []}\n", "fields.riders: a list value must not be empty"},
      {delimitedHead + "fields:\n" + pid + "  riders: {column: R, leave_out: [Acc], ignore: [aCC]}\n",
       "fields.riders: \"aCC\" is in both leave_out and ignore: leave_out rejects the row, ignore drops the entry; "
       "give it in one"},
      {delimitedHead + "fields:\n" + pid + "  riders: {column: R, values: {w: WOP}, ignore: [W]}\n",
       "fields.riders: \"W\" is in both values and ignore: ignore drops the entry before its code is looked up; "
       "give it in one"},
      {delimitedHead + "fields:\n" + pid + "  riders: {columns: [A, B, C]}\n  rider_faces: {columns: [D, E]}\n",
       "fields.riders has 3 entries and fields.rider_faces 2: their entries line up by position, so give each the "
       "same number"},
      {delimitedHead + "fields:\n" + pid + "attributes:\n  sex: {column: S}\n  _x: {column: X}\n",
       "attributes._x: \"_x\" must start with a letter\nattributes.sex: \"sex\" is an in-force field's name; give "
       "the attribute another name"},
      {delimitedHead + "fields:\n" + pid + "attributes:\n  band: {column: B, kind: number, default: abc}\n"
       "  rate: {value: 'Infinity', kind: Number}\n  tier: {column: T, kind: count}\n",
       "attributes.band: default \"abc\" is not a number (the attribute is kind: number)\n"
       "attributes.rate: value \"Infinity\" is not a finite number (the attribute is kind: number)\nattributes.tier: kind "
       "\"count\" must be text or number"},
      {delimitedHead + "fields:\n" + pid + "defaults_confirmed: [sex, face, ' sex', nope]\n",
       "defaults_confirmed: \"sex\" is listed twice\ndefaults_confirmed: \"nope\" is not an in-force field (fields "
       "are policy_id, issue_age, face, issue_date, smoker, riders, rider_faces, sex)"},
      {delimitedHead + "fields:\n" + pid + "  issue_date: [{when: x, value: 1}]\n",
       "fields.issue_date: rules and from_table apply to numbers, whole numbers, texts and switches, not date fields"},
      {delimitedHead + "fields:\n" + pid + "  face: {from_table: t.csv, column: F}\n",
       "fields.face: from_table takes only columns (the table's headers mapped to in-force fields): the table gives "
       "the value"},
      {delimitedHead + "fields:\n" + pid + "  face: {from_table: ' '}\n", "fields.face: from_table: give the table's CSV file"},
      {delimitedHead + "fields:\n" + pid + "  face: {from_table: t.csv, columns: [A]}\n",
       "fields.face: columns: give header: in-force name pairs, for example {SEG: issue_state}"},
      {delimitedHead + "fields:\n" + pid + "  face: {from_table: t.csv, columns: {SEG: 3}}\n",
       "fields.face: columns: SEG: give an in-force field or attribute name"},
      {delimitedHead + "fields:\n" + pid + "  face: {columns: {SEG: sex}}\n",
       "fields.face: columns is a list of the field's columns (a map of a table's columns goes with from_table)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_THAT(parse(c.text), HasMessage("admin.yaml: " + c.want));
  }
}

TEST(Parse, AttributesAndDerivedFields) {
  base::Result<Layout> l = parse(delimitedHead +
                                 "fields:\n"
                                 "  policy_id: {column: P}\n"
                                 "  face: [{when: 'x', value: 1}]\n"
                                 "  sex: {from_table: ' seg.csv ', columns: {' SEG ': ' issue_state '}}\n"
                                 "attributes:\n"
                                 "  zone: {column: Z, default: north}\n"
                                 "  band: {value: 2.50, kind: ' NUMBER '}\n");
  ASSERT_THAT(l, IsOk());
  const auto f = l->fields();
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[1].constant, "");
  ASSERT_NE(f[1].derived, nullptr);
  EXPECT_EQ(f[1].derived->Kind, yamlx::SeqNode);
  ASSERT_NE(f[2].derived, nullptr);
  EXPECT_EQ(f[2].derived->Get("from_table")->Str, "seg.csv");
  EXPECT_EQ(f[2].derived->At("columns.SEG")->Str, "issue_state");

  const auto a = l->attrs();
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0].name, "band");
  EXPECT_EQ(a[0].kind, Kind::Number);
  EXPECT_EQ(a[0].num, -1);
  EXPECT_EQ(a[0].constant, "2.5");
  EXPECT_EQ(a[1].name, "zone");
  EXPECT_EQ(a[1].blank, "north");
  EXPECT_THAT(l->numberAttrs(), ElementsAre("band"));
}

TEST(Parse, DecodingErrorsComeBackUnchanged) {
  base::Result<Layout> l = parse(delimitedHead + "fields:\n  policy_id: {column: P, colour: red}\n");
  ASSERT_FALSE(l.has_value());
  EXPECT_THAT(l, HasMessage(HasSubstr("colour")));
  EXPECT_THAT(parse(delimitedHead + "fields:\n  policy_id: []\n"),
              HasMessage(HasSubstr("a rule list must not be empty")));
}

TEST(ParseFor, PicksTheCatalogueOfTheRecord) {
  auto bonds = std::make_shared<const Catalogue>(Catalogue{
      .Record = "bond_holdings", .Name = "bond holdings field", .Records = "bond holdings",
      .Fields = {{.Name = "cusip", .Kind = Kind::Text, .Required = true}}});
  auto cash = std::make_shared<const Catalogue>(Catalogue{
      .Record = "cash", .Name = "cash field", .Records = "cash", .Fields = {{.Name = "amount", .Kind = Kind::Number}}});
  const std::vector<std::shared_ptr<const Catalogue>> cats = {bonds, cash};
  base::Result<Layout> l = ParseFor(
      "name: b\nrecord: ' bond_holdings'\nfile: {type: delimited, header: true}\nfields:\n  cusip: {column: C}\n",
      "b.yaml", cats);
  ASSERT_THAT(l, IsOk());
  EXPECT_EQ(l->Catalogue().Record, "bond_holdings");
  EXPECT_THAT(ParseFor("name: b\nfile: {type: delimited, header: true}\n", "b.yaml", cats),
              HasMessage("b.yaml: record \"in_force\" must be bond_holdings or cash"));
}

class LoadTest : public testkit::TempDirTest {};

TEST_F(LoadTest, ReadsTheFileAndNamesItsPath) {
  const std::string path = write("admin.yaml", delimitedHead + "fields:\n  policy_id: {column: P}\n");
  base::Result<Layout> l = Load(path, inForce());
  ASSERT_THAT(l, IsOk());
  EXPECT_EQ(l->SourceFile, path);
  base::Result<Layout> missing = Load(this->path("none.yaml"), inForce());
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(base::As<yamlx::FileError>(missing.error()), nullptr);
}

TEST(Article, VowelsTakeAn) {
  EXPECT_EQ(article("in-force field"), "an in-force field");
  EXPECT_EQ(article("bond holdings field"), "a bond holdings field");
  EXPECT_EQ(article(""), "a ");
}

}  // namespace
}  // namespace quorvelin::layout
