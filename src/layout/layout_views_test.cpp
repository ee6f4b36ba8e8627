#include <gtest/gtest.h>

#include "layout/layout.h"
#include "layout/reader.h"
#include "testkit/matchers.h"

namespace quorvelin::layout {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

std::shared_ptr<const Catalogue> viewsCatalogue() {
  static const auto cat = std::make_shared<const Catalogue>(Catalogue{
      .Name = "in-force field",
      .Records = "in-force",
      .Fields =
          {
              {.Name = "policy_id", .Kind = Kind::Text, .Required = true},
              {.Name = "issue_age", .Kind = Kind::Integer},
              {.Name = "face", .Kind = Kind::Number},
              {.Name = "issue_date", .Kind = Kind::Date},
              {.Name = "paid_to", .Kind = Kind::Date},
              {.Name = "riders", .Kind = Kind::List, .Choices = {"ADB"}},
              {.Name = "rider_faces", .Kind = Kind::List},
              {.Name = "sex", .Kind = Kind::Text},
              {.Name = "plan", .Kind = Kind::Text},
          },
      .Aligned = {{"riders", "rider_faces"}},
  });
  return cat;
}

Layout parseViews(const std::string& text) {
  base::Result<Layout> l = Parse(text, "v.yaml", viewsCatalogue());
  if (!l) throw base::InternalError(l.error().Message());
  return std::move(*l);
}

const Layout& delimitedLayout() {
  static const Layout l = parseViews(
      "name: v\nfile: {type: delimited, header: true}\n"
      "fields:\n"
      "  policy_id: {column: ' Policy '}\n"
      "  issue_age: {position: 3}\n"
      "  face: {column: AGE, scale: 1000, blank: '0'}\n"
      "  issue_date: {column: Issued, date_format: MM/DD/YYYY}\n"
      "  paid_to: {column: Paid}\n"
      "  riders: {columns: [F1, F2], values: {a: ADB}, leave_out: [X], ignore: [N]}\n"
      "  rider_faces: {column: Faces, separator: ';'}\n"
      "  sex: {value: M}\n"
      "  plan: {from_table: tables/plan.csv, columns: {SEG: issue_state}}\n"
      "attributes:\n"
      "  segment: {column: Seg}\n"
      "  region: {position: 9}\n"
      "  tier: {value: gold}\n"
      "  band: {column: Band, kind: number}\n");
  return l;
}

const Layout& fixedLayout() {
  static const Layout l = parseViews(
      "name: f\nfile: {type: fixed_width}\n"
      "fields:\n"
      "  policy_id: {start: 1, length: 10}\n"
      "  issue_age: {start: 11, length: 2}\n"
      "  riders: {columns: [{start: 13, length: 3}, {start: 16, length: 3}]}\n"
      "attributes:\n"
      "  segment: {start: 11, length: 2}\n");
  return l;
}

FieldMapping mappingNamed(const Layout& l, std::string_view name) {
  for (FieldMapping& m : l.Mappings()) {
    if (m.Field == name) return m;
  }
  throw base::InternalError("no mapping");
}

TEST(LayoutViews, MappingsSayWhereEachFieldComesFrom) {
  const Layout& l = delimitedLayout();
  const FieldMapping age = mappingNamed(l, "issue_age");
  EXPECT_EQ(age.Position, 3);
  EXPECT_EQ(age.Column, "");
  const FieldMapping face = mappingNamed(l, "face");
  EXPECT_EQ(face.Column, "AGE");
  EXPECT_EQ(face.Position, 0);
  EXPECT_EQ(face.Scale, 1000);
  EXPECT_EQ(face.Blank, "0");
  EXPECT_EQ(mappingNamed(l, "policy_id").Column, "Policy");

  EXPECT_EQ(mappingNamed(l, "issue_date").DateFormat, "MM/DD/YYYY");
  EXPECT_EQ(mappingNamed(l, "paid_to").DateFormat, "YYYY-MM-DD");
  EXPECT_FALSE(l.UsesDefaultDateFormat("issue_date"));
  EXPECT_TRUE(l.UsesDefaultDateFormat("paid_to"));
  EXPECT_FALSE(l.UsesDefaultDateFormat("face"));
  EXPECT_EQ(l.DateLayout("issue_date"), "01/02/2006");
  EXPECT_EQ(l.DateLayout("face"), "");

  const FieldMapping riders = mappingNamed(l, "riders");
  EXPECT_THAT(riders.Columns, ElementsAre("F1", "F2"));
  EXPECT_EQ(riders.Separator, "");
  EXPECT_TRUE(riders.Multi());
  EXPECT_THAT(riders.LeaveOut, ElementsAre("X"));
  EXPECT_THAT(riders.Ignore, ElementsAre("N"));
  ASSERT_NE(riders.Values, nullptr);
  EXPECT_EQ(riders.Values->at("a"), "ADB");
  const FieldMapping faces = mappingNamed(l, "rider_faces");
  EXPECT_EQ(faces.Separator, ";");
  EXPECT_FALSE(faces.Multi());

  EXPECT_EQ(mappingNamed(l, "sex").Constant, "M");
  const FieldMapping plan = mappingNamed(l, "plan");
  EXPECT_FALSE(plan.Constant.has_value());
  EXPECT_EQ(plan.FromTable, "tables/plan.csv");
  ASSERT_TRUE(plan.TableColumns.has_value());
  EXPECT_THAT(*plan.TableColumns, ElementsAre(Pair("SEG", "issue_state")));
}

TEST(LayoutViews, FixedWidthSpansAreOneBased) {
  const Layout& l = fixedLayout();
  const FieldMapping age = mappingNamed(l, "issue_age");
  EXPECT_EQ(age.Start, 11);
  EXPECT_EQ(age.Length, 2);
  EXPECT_EQ(age.Position, 0);
  const FieldMapping riders = mappingNamed(l, "riders");
  EXPECT_THAT(riders.Spans, ElementsAre(Pair(13, 3), Pair(16, 3)));
  EXPECT_TRUE(riders.Multi());
  EXPECT_EQ(l.AttributeSource("segment"), "characters 11-12");
}

TEST(LayoutViews, Questions) {
  const Layout& l = delimitedLayout();
  EXPECT_THAT(l.FieldNames(), ElementsAre("policy_id", "issue_age", "face", "issue_date", "paid_to", "riders",
                                          "rider_faces", "sex", "plan"));
  EXPECT_THAT(l.Attributes(), ElementsAre("band", "region", "segment", "tier"));
  EXPECT_THAT(l.NumberAttributes(), ElementsAre("band"));
  EXPECT_THAT(l.DefaultsConfirmed(), IsEmpty());
  EXPECT_TRUE(l.Maps("plan"));
  EXPECT_TRUE(l.Maps("sex"));
  EXPECT_FALSE(l.Maps("segment"));
  const std::vector<Derived> derived = l.Derived();
  ASSERT_EQ(derived.size(), 1u);
  EXPECT_EQ(derived[0].Field, "plan");
  ASSERT_NE(derived[0].Spec, nullptr);
  EXPECT_NE(derived[0].Spec->Get("from_table"), nullptr);

  EXPECT_EQ(l.AttributeSource("segment"), "column Seg");
  EXPECT_EQ(l.AttributeSource("region"), "column 9");
  EXPECT_EQ(l.AttributeSource("tier"), "constant \"gold\"");
  EXPECT_EQ(l.AttributeSource("nosuch"), "");
  const std::vector<FieldMapping> attrs = l.AttributeMappings();
  ASSERT_EQ(attrs.size(), 4u);
  EXPECT_EQ(attrs[1].Field, "region");
  EXPECT_EQ(attrs[1].Position, 9);
}

TEST(LayoutViews, WithoutAndOnlyNarrowACopy) {
  const Layout& l = delimitedLayout();
  const std::vector<std::string> without = {"face", "segment"};
  const Layout w = l.Without(without);
  EXPECT_FALSE(w.Maps("face"));
  EXPECT_THAT(w.Attributes(), ElementsAre("band", "region", "segment", "tier"));
  EXPECT_TRUE(l.Maps("face"));

  const std::vector<std::string> only = {"policy_id", "region"};
  const Layout o = l.Only(only);
  EXPECT_THAT(o.FieldNames(), ElementsAre("policy_id"));
  EXPECT_THAT(o.Attributes(), ElementsAre("region"));
  EXPECT_THAT(o.NumberAttributes(), IsEmpty());
  EXPECT_EQ(l.FieldNames().size(), 9u);
  EXPECT_EQ(l.Attributes().size(), 4u);
}

TEST(LayoutViews, EditsChangeOnlyTheirOwnCopy) {
  const Layout& l = delimitedLayout();
  Layout c = l.Copy();
  Layout other = l.Copy();
  c.SetBlank("face", "7");
  EXPECT_EQ(mappingNamed(c, "face").Blank, "7");
  EXPECT_EQ(mappingNamed(l, "face").Blank, "0");
  EXPECT_EQ(mappingNamed(other, "face").Blank, "0");
  // The copy shares the code table, read only.
  EXPECT_EQ(mappingNamed(c, "riders").Values, mappingNamed(l, "riders").Values);

  const std::vector<std::string> codes = {"Y", "Z"};
  c.AddLeaveOut("riders", codes);
  c.AddLeaveOut("policy_id", codes);  // a text field: nothing changes
  c.AddLeaveOut("nosuch", codes);
  EXPECT_THAT(mappingNamed(c, "riders").LeaveOut, ElementsAre("X", "Y", "Z"));
  EXPECT_THAT(mappingNamed(l, "riders").LeaveOut, ElementsAre("X"));
  EXPECT_THAT(mappingNamed(c, "policy_id").LeaveOut, IsEmpty());

  c.SetConstant("riders", "ADB");
  c.SetConstant("plan", "P1");
  c.SetBlank("nosuch", "x");
  const FieldMapping riders = mappingNamed(c, "riders");
  EXPECT_EQ(riders.Constant, "ADB");
  EXPECT_THAT(riders.Columns, IsEmpty());
  EXPECT_EQ(riders.Values, nullptr);
  EXPECT_THAT(riders.LeaveOut, IsEmpty());
  EXPECT_THAT(riders.Ignore, IsEmpty());
  EXPECT_FALSE(riders.Multi());
  EXPECT_EQ(mappingNamed(c, "plan").Constant, "P1");
  EXPECT_THAT(c.Derived(), IsEmpty());
  EXPECT_TRUE(mappingNamed(l, "riders").Multi());
  EXPECT_EQ(l.Derived().size(), 1u);
}

TEST(LayoutViews, SnapshotSharesNothingThatCanChange) {
  const Layout& l = delimitedLayout();
  Layout s = l.Snapshot();
  EXPECT_NE(&s.Catalogue(), &l.Catalogue());
  EXPECT_EQ(s.Catalogue().Fields.size(), l.Catalogue().Fields.size());
  const FieldMapping riders = mappingNamed(s, "riders");
  ASSERT_NE(riders.Values, nullptr);
  EXPECT_NE(riders.Values, mappingNamed(l, "riders").Values);
  EXPECT_EQ(*riders.Values, *mappingNamed(l, "riders").Values);
  s.SetConstant("face", "1");
  EXPECT_EQ(mappingNamed(l, "face").Column, "AGE");
}

// An edited copy reads through the reader: a field made constant no longer
// needs its column, and a new blank value fills an empty cell.
TEST(LayoutViews, AnEditedCopyReads) {
  Layout c = parseViews(
                 "name: r\nfile: {type: delimited, header: true}\n"
                 "fields:\n  policy_id: {column: Policy}\n  sex: {column: Sex}\n  plan: {column: Plan}\n")
                 .Copy();
  c.SetConstant("sex", "F");
  c.SetBlank("plan", "base");
  const std::string data = "Policy,Plan\nP1,\n";
  size_t pos = 0;
  yamlx::ByteSource src = [&](std::span<char> buf) -> base::Result<size_t> {
    const size_t n = std::min(buf.size(), data.size() - pos);
    std::copy_n(data.data() + pos, n, buf.data());
    pos += n;
    return n;
  };
  base::Result<std::unique_ptr<Reader>> r = NewReader(src, std::make_shared<const Layout>(std::move(c)));
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  ASSERT_FALSE((*r)->Next());
  EXPECT_EQ((*r)->Current().Fields[7], "F");
  EXPECT_EQ((*r)->Current().Fields[8], "base");
}

}  // namespace
}  // namespace quorvelin::layout
