#include "assumptions/basis/classes.h"

#include <gtest/gtest.h>

#include <optional>

#include "assumptions/basis/attributes.h"
#include "assumptions/basis/basis.h"
#include "assumptions/blocks/account_value.h"
#include "assumptions/blocks/dividends.h"
#include "assumptions/blocks/fixed_indexed_annuity.h"
#include "assumptions/blocks/indexed_universal_life.h"
#include "assumptions/blocks/interest_sensitive_whole_life.h"
#include "assumptions/blocks/policy_loans.h"
#include "assumptions/varying/varying_test_helpers.h"
#include "testkit/temp_dir.h"
#include "yamlx/test_helpers.h"

namespace quorvelin::assumptions {
namespace {

using yamlx::testutil::msg;

// A keyed table with blocks for the given keys (already reduced to its columns).
SelectUltimateTable keyedTableOf(std::string name, keyColumns cols, std::vector<TableKey> blocks) {
  auto b = std::make_shared<tableBlocks<SelectUltimateTable>>();
  b->file = name;
  if (cols.sex) b->keys.emplace_back("sex");
  if (cols.smoker) b->keys.emplace_back("smoker");
  if (cols.cls) b->keys.emplace_back("uw_class");
  b->keyed = cols;
  for (TableKey& k : blocks) b->add(k, SelectUltimateTable{});
  SelectUltimateTable t;
  t.SetName(std::move(name));
  t.blocks = std::move(b);
  return t;
}

KeyedTable described(const SelectUltimateTable& t) { return *keyedTable(&t); }

// Blocks of every smoker status (blank included) for both sexes.
std::vector<TableKey> bySexSmoker() {
  std::vector<TableKey> out;
  for (Sex s : {Sex::Male, Sex::Female})
    for (const char* sm : {"", "smoker", "nonsmoker"}) out.push_back(TableKey{s, sm, ""});
  return out;
}

struct classRecord {
  SelectUltimateTable mortality;
  SelectUltimateTable lapse;
  SelectUltimateTable shared;  // named by the same file as `mortality`
  std::vector<SelectUltimateTable> riders;
  template <class V>
  void visitFields(V&& v) {
    v("mortality", mortality);
    v("lapse", lapse);
    v("shared", shared);
    v("riders", riders);
  }
};

TEST(ClassInputsOf, FilesTablesUnderTheFirstKeyAndSkipsRiders) {
  classRecord r;
  r.mortality = keyedTableOf("tables/q.csv", {.sex = true, .smoker = true}, bySexSmoker());
  r.lapse = keyedTableOf("lapse.csv", {.sex = true}, {{Sex::Male, "", ""}});
  r.shared = r.mortality;
  r.riders.push_back(keyedTableOf("rider.csv", {.sex = true}, {{Sex::Male, "", ""}}));
  const std::vector<inputFile> files = {
      {"mortality.table", "tables/./q.csv"}, {"other.table", "tables/q.csv"}, {"rider.table", "rider.csv"}};
  std::vector<ClassInput> in = ClassInputsOf(files, r);
  ASSERT_EQ(in.size(), 2u);
  EXPECT_EQ(in[0].Key, "mortality.table");
  ASSERT_EQ(in[0].Tables.size(), 1u);  // the same name and keys met twice
  EXPECT_EQ(in[1].Key, "");            // no key names lapse.csv
  EXPECT_EQ(in[1].Tables.at(0).Name, "lapse.csv");
  EXPECT_FALSE(ClassesCovered(in));
  EXPECT_TRUE(ClassesCovered(std::span(in).first(1)));
  EXPECT_TRUE(ClassesCovered({}));

  // Keyed by smoker status, a table covers a record with none only through
  // a block whose smoker cell is blank.
  std::vector<TableKey> noBlank = bySexSmoker();
  std::erase_if(noBlank, [](const TableKey& k) { return k.Smoker.empty(); });
  const ClassInput strict{.Key = "k", .Tables = {described(keyedTableOf("s.csv", {.sex = true, .smoker = true}, noBlank))}};
  EXPECT_FALSE(ClassesCovered(std::span(&strict, 1)));
}

TEST(ClassGaps, EitherTableCoversAndCountsJoinByReducedKey) {
  // One table by sex and smoker status (male only), another by sex and class
  // (female only): a key covered by either is no gap.
  ClassInput in{.Key = "mortality.table",
                .Tables = {described(keyedTableOf("a.csv", {.sex = true, .smoker = true},
                                                  {{Sex::Male, "smoker", ""}, {Sex::Male, "nonsmoker", ""}})),
                           described(keyedTableOf("b.csv", {.sex = true, .cls = true},
                                                  {{Sex::Female, "", "preferred"}}))}};
  const std::map<TableKey, int64_t> counts = {
      {{Sex::Male, "smoker", "standard"}, 5},           // covered by a.csv
      {{Sex::Female, "smoker", "preferred"}, 4},        // covered by b.csv
      {{Sex::Female, "smoker", "super_preferred"}, 2},  // a gap
      {{Sex::Male, "", ""}, 1},                         // a gap
      {{Sex::Female, "nonsmoker", "standard"}, 0},      // never a gap
  };
  std::vector<ClassGap> gaps = ClassGaps(std::span(&in, 1), counts);
  ASSERT_EQ(gaps.size(), 1u);
  EXPECT_EQ(gaps[0].Columns, (std::vector<std::string>{"sex", "smoker", "uw_class"}));
  EXPECT_EQ(gaps[0].Tables, (std::vector<std::string>{"a.csv", "b.csv"}));
  EXPECT_EQ(gaps[0].Records, 3);
  EXPECT_EQ(gaps[0].Combos, (std::vector<ClassCount>{{{Sex::Male, "", ""}, 1},
                                                      {{Sex::Female, "smoker", "super_preferred"}, 2}}));
  EXPECT_EQ(msg(ClassGapsErr(gaps)),
            "mortality.table a.csv, b.csv has no rates for 3 records: male, no smoker status, no class (1), female "
            "smoker super preferred (2). Each policy reads its own block of the table (a blank cell only a policy "
            "with no value): map the class in the in-force format, or add the blocks to the table");

  // Only classes the tables have: no gap and no error, though not covered.
  const std::map<TableKey, int64_t> held = {{{Sex::Male, "smoker", "standard"}, 7}};
  EXPECT_FALSE(ClassesCovered(std::span(&in, 1)));
  EXPECT_TRUE(ClassGaps(std::span(&in, 1), held).empty());
  EXPECT_EQ(msg(ClassGapsErr({})), "");
}

TEST(ClassGapsErr, RecordWordAndTableAloneWhenNoKey) {
  ClassGap one{.Key = "", .Tables = {"q.csv"}, .Columns = {"sex"}, .Records = 1,
               .Combos = {{{Sex::Female, "", ""}, 1}}};
  ClassGap two = one;
  two.Key = "lapse.table";
  two.Records = 2;
  two.Combos[0].Records = 2;
  const std::vector<base::Error> errs = base::Unjoin(ClassGapsErr(std::vector{one, two}));
  ASSERT_EQ(errs.size(), 2u);
  EXPECT_TRUE(msg(errs[0]).starts_with("q.csv has no rates for 1 record: female (1). Each"));
  EXPECT_TRUE(msg(errs[1]).starts_with("lapse.table q.csv has no rates for 2 records: female (2). Each"));
}

TEST(ClassWords, WordsThenAbsences) {
  const std::vector<std::string> all = {"sex", "smoker", "uw_class"};
  struct Case {
    TableKey k;
    std::vector<std::string> cols;
    std::string want;
  } cases[] = {
      {{Sex::Female, "smoker", "super_preferred"}, all, "female smoker super preferred"},
      {{Sex::Male, "", ""}, all, "male, no smoker status, no class"},
      {{Sex::Male, "", ""}, {"smoker", "uw_class"}, "no smoker status, no class"},
      {{Sex::Male, "nonsmoker", "standard"}, {"uw_class", "region"}, "standard"},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassWords(c.k, c.cols), c.want);
}

TEST(CompareKeys, SexThenSmokerBytesThenClassPlace) {
  std::vector<TableKey> keys = {
      {Sex::Female, "", ""},          {Sex::Male, "smoker", ""},        {Sex::Male, "nonsmoker", "preferred"},
      {Sex::Male, "nonsmoker", "substandard"}, {Sex::Male, "nonsmoker", "odd"}, {Sex::Male, "", "standard"},
  };
  std::sort(keys.begin(), keys.end(), [](const TableKey& a, const TableKey& b) { return compareKeys(a, b) < 0; });
  const std::vector<TableKey> want = {
      {Sex::Male, "", "standard"},     {Sex::Male, "nonsmoker", "odd"}, {Sex::Male, "nonsmoker", "substandard"},
      {Sex::Male, "nonsmoker", "preferred"}, {Sex::Male, "smoker", ""},  {Sex::Female, "", ""},
  };
  EXPECT_EQ(keys, want);
  EXPECT_EQ(compareKeys({Sex::Male, "", "x"}, {Sex::Male, "", ""}), 0);
}

TEST(ClassInputsOf, ALoadedBasisFilesItsTablesUnderItsInputFileKeys) {
  EXPECT_TRUE(ClassInputsOf(static_cast<const Basis*>(nullptr)).empty());
  testkit::TempDir d;
  d.write("lob/tables/q.csv", "sex,issue_age,policy_year,rate\nM,40,1,0.001\nF,40,1,0.002\n");
  const std::string path = d.write("lob/liability.yaml", "mortality:\n  table: tables/q.csv\n");
  base::Result<Basis> b = LoadBasisWith(path, {});
  ASSERT_TRUE(b) << b.error().Message();
  std::vector<ClassInput> in = ClassInputsOf(&*b);
  ASSERT_EQ(in.size(), 1u);
  EXPECT_EQ(in[0].Key, "mortality.table");
  EXPECT_TRUE(ClassesCovered(in));  // keyed by sex alone: every class of each sex
}

// The blocks the loader does not read yet, held as a basis would hold them:
// the generic walks go through them.
struct unreadBlocks {
  std::optional<AccountValue> AV;
  std::optional<FixedIndexedAnnuity> FIA;
  std::optional<IndexedUniversalLife> IUL;
  std::optional<InterestSensitiveWholeLife> ISWL;
  std::optional<Dividends> Div;
  std::optional<PolicyLoans> Loans;
  template <class V>
  void visitFields(V&& v) {
    v("account_value", AV);
    v("fixed_indexed_annuity", FIA);
    v("indexed_universal_life", IUL);
    v("interest_sensitive_whole_life", ISWL);
    v("dividends", Div);
    v("policy_loans", Loans);
  }
};

TEST(UnreadBlocks, ClassAndAttributeWalksReachTheirTables) {
  auto keyed = std::make_shared<tableBlocks<SelectUltimateTable>>();
  keyed->keys = {"sex"};
  keyed->keyed = {.sex = true};
  keyed->add(TableKey{Sex::Male, "", ""}, SelectUltimateTable{});
  auto coi = std::make_shared<SelectUltimateTable>();
  coi->Name = "coi.csv";
  coi->blocks = keyed;

  unreadBlocks b;
  b.IUL.emplace();
  b.IUL->UL.COITable = coi;
  b.IUL->UL.SecondaryGuarantees.push_back({.Name = "nlg", .HasCOITable = true, .COITable = coi});
  b.AV.emplace();
  b.AV->Contract.GLWB = std::make_shared<const GLWB>();
  b.Loans.emplace();
  b.Loans->ChargedRate = testutil::rulesOf<scenarios::RateSource>({{.Rate = 0.05, .Scalar = 1}});

  const std::vector<inputFile> files = {{"indexed_universal_life.coi_table", "coi.csv"}};
  const std::vector<ClassInput> in = ClassInputsOf(files, b);
  ASSERT_EQ(in.size(), 1u);
  EXPECT_EQ(in[0].Key, "indexed_universal_life.coi_table");
  EXPECT_EQ(in[0].Tables.size(), 1u);
  EXPECT_FALSE(ClassesCovered(in));  // no female block

  const Attributes a = AttributeUsesOf(b);
  EXPECT_TRUE(a.Uses.empty());
  EXPECT_TRUE(a.checks.empty());
  EXPECT_TRUE(b.AV->Contract.HasGLWB());
}

}  // namespace
}  // namespace quorvelin::assumptions
