#include "assumptions/mortality/prudent_estimate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <thread>

#include "platform/embedded_fs.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::assumptions {
namespace {

using testing::HasSubstr;
using testkit::HasMessage;
using testkit::IsOk;

// A file set built in memory, for tables of the prescribed shape.
class fixtureSet {
 public:
  explicit fixtureSet(std::map<std::string, std::string> files) : data_(std::move(files)) {
    for (const auto& [path, bytes] : data_) {
      const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
      files_.push_back({path.c_str(), p, p + bytes.size()});
    }
    fs_ = std::make_unique<platform::EmbeddedFS>(files_);
  }
  const platform::EmbeddedFS& fs() const { return *fs_; }

 private:
  std::map<std::string, std::string> data_;
  std::vector<platform::EmbeddedFile> files_;
  std::unique_ptr<platform::EmbeddedFS> fs_;
};

constexpr const char* towardComment = "# NAIC Valuation Manual; each row holds from its key up to the next row's\n";

// The rows the published tables show, in their shape (8 grading rows, 7
// industry bands, 2 age bands of each company table).
std::map<std::string, std::string> vm20Rows() {
  std::string buhl = std::string(towardComment) + "attained_age,credibility,margin\n";
  const int bc[] = {20, 23, 28, 33, 38, 43, 48, 53, 58, 63, 68, 73, 78, 83, 88, 90, 92, 94, 96, 98, 99};
  const char* b0[] = {"0.204", "0.2",   "0.193", "0.186", "0.179", "0.171", "0.163", "0.155", "0.146", "0.137", "0.127",
                      "0.116", "0.103", "0.089", "0.08",  "0.073", "0.065", "0.057", "0.046", "0.033", "0.023"};
  const char* b106[] = {"0.053", "0.051", "0.05",  "0.048", "0.046", "0.044", "0.042", "0.04",  "0.038", "0.035", "0.033",
                        "0.03",  "0.027", "0.023", "0.021", "0.019", "0.017", "0.015", "0.012", "0.008", "0.006"};
  for (int i = 0; i < 21; i++) buhl += "0," + std::to_string(bc[i]) + "," + b0[i] + "\n";
  for (int i = 0; i < 21; i++) buhl += "106," + std::to_string(bc[i]) + "," + b106[i] + "\n";
  std::string lf = std::string(towardComment) + "attained_age,credibility,margin\n";
  const int lc[] = {20, 23, 28, 33, 38, 43, 48, 53, 58, 63, 68, 73, 78, 83, 88, 93};
  const char* l0[] = {"0.159", "0.145", "0.132", "0.121", "0.11",  "0.1",   "0.091", "0.083",
                      "0.076", "0.069", "0.063", "0.058", "0.053", "0.048", "0.044", "0.04"};
  const char* l106[] = {"0.041", "0.037", "0.034", "0.031", "0.028", "0.026", "0.024", "0.021",
                        "0.02",  "0.018", "0.016", "0.015", "0.014", "0.012", "0.011", "0.01"};
  for (int i = 0; i < 16; i++) lf += "0," + std::to_string(lc[i]) + "," + l0[i] + "\n";
  for (int i = 0; i < 16; i++) lf += "106," + std::to_string(lc[i]) + "," + l106[i] + "\n";
  return {
      {std::string(vm20GradingPath), std::string(towardComment) +
                                         "credibility,a,b,c\n20,10,2,8\n31,11,3,8\n49,20,3,11\n50,20,4,12\n"
                                         "57,25,5,13\n85,50,9,22\n88,50,9,23\n94,50,10,25\n"},
      {std::string(vm20IndustryMarginsPath), std::string(towardComment) +
                                                 "attained_age,margin\n0,0.204\n46,0.202\n48,0.2\n60,0.182\n"
                                                 "80,0.136\n100,0.074\n106,0.053\n"},
      {std::string(vm20BuhlmannPath), buhl},
      {std::string(vm20LimitedFluctuationPath), lf},
  };
}

// The fixture tables, read once for the whole test program.
const fixtureSet& vm20Fixture() {
  static const fixtureSet set(vm20Rows());
  return set;
}
const base::Result<std::vector<gradingRow>>& fixtureGrading() {
  static const base::Result<std::vector<gradingRow>> rows = gradingTableOf(vm20Fixture().fs());
  return rows;
}
const base::Result<vm20MarginTables>& fixtureMargins() {
  static const base::Result<vm20MarginTables> tables = marginTablesOf(vm20Fixture().fs());
  return tables;
}
const vm20Source fixtureSource{fixtureGrading, fixtureMargins};

TEST(PrudentEstimateTest, PrescribedTablesAreNotInThisBuild) {
  EXPECT_THAT(vm20GradingTable(),
              HasMessage(HasSubstr("open USA_Mortality/vm20_grading.csv: not in this build")));
  EXPECT_THAT(vm20Margins(), HasMessage(HasSubstr("open USA_Mortality/vm20_margins/company_buhlmann.csv")));
  // Read once: every call gives the first call's result.
  EXPECT_EQ(&vm20GradingTable(), &vm20GradingTable());
  testkit::TempDir d;
  d.write("ind.csv", "attained_age,rate\n0,0.01\n120,1\n");
  EXPECT_THAT(build(towardFile{.Table = TableRef{"ind.csv"}, .Credibility = 0.5}, d.path("basis.yaml")),
              HasMessage(HasSubstr("not in this build")));
}

TEST(PrudentEstimateTest, ReadsTablesOfThePrescribedShape) {
  ASSERT_THAT(fixtureGrading(), IsOk());
  ASSERT_THAT(fixtureMargins(), IsOk());
  struct Case {
    int64_t pct, a, b, c;
  } rows[] = {{20, 10, 2, 8}, {48, 11, 3, 8}, {49, 20, 3, 11}, {89, 50, 9, 23}, {100, 50, 10, 25}};
  for (const Case& c : rows) {
    const auto g = newVM20Grading(fixtureGrading, c.pct, 0, {}, {});
    ASSERT_THAT(g, IsOk());
    EXPECT_EQ(std::tuple((*g)->a, (*g)->b, (*g)->c), std::tuple(c.a, c.b, c.c)) << c.pct;
  }
  const vm20MarginTables& m = *fixtureMargins();
  EXPECT_EQ(m.industry.at(45, 0), 0.204);
  EXPECT_EQ(m.industry.at(47, 0), 0.202);
  EXPECT_EQ(m.industry.at(120, 0), 0.053);
  EXPECT_EQ(m.buhlmann.at(-3, 19), 0.204);
  EXPECT_EQ(m.buhlmann.at(110, 100), 0.006);
  EXPECT_EQ(m.limitedFluctuation.at(50, 93), 0.04);

  const std::string g = std::string(vm20GradingPath);
  struct Bad {
    std::string data, msg;
  } bad[] = {
      {"credibility,a,b,c\n", g + ": the header must be credibility,a,b,c"},
      {"credibility,a,b\n20,1,2\n", g + ": the header must be credibility,a,b,c"},
      {"#c\ncredibility,a,b,c\n20,1,2\n", g + " line 3: want 4 cells"},
      {"credibility,a,b,c\n20.5,1,2,3\n", g + " line 2: bad cell \"20.5\""},
      {"credibility,a,b,c\n20,1,2,x\n", g + " line 2: bad cell \"x\""},
  };
  for (const Bad& b : bad) {
    const fixtureSet set(std::map<std::string, std::string>{{g, b.data}});
    EXPECT_THAT(gradingTableOf(set.fs()), HasMessage(b.msg)) << b.data;
  }
  std::map<std::string, std::string> files = vm20Rows();
  files[std::string(vm20BuhlmannPath)] = "attained_age,credibility,margin\n0,20,0.2\n0,30,0.1\n5,20,0.1\n";
  EXPECT_THAT(marginTablesOf(fixtureSet(files).fs()),
              HasMessage(std::string(vm20BuhlmannPath) + ": not a full grid of attained ages by credibility"));
  files = vm20Rows();
  files[std::string(vm20IndustryMarginsPath)] = "attained_age,margin\n46,0.2\n0,0.1\n";
  EXPECT_THAT(marginTablesOf(fixtureSet(files).fs()),
              HasMessage(std::string(vm20IndustryMarginsPath) + ": attained ages out of order"));
}

TEST(PrudentEstimateTest, GradingWeightsByHand) {
  vm20Grading g;
  g.a = 20, g.b = 4, g.c = 12, g.d = 10;
  std::vector<double> want(14, 1.0);
  for (int k = 8; k >= 1; k--) want.push_back(k / 9.0);
  want.push_back(0);
  EXPECT_EQ(g.weights(45), want);
  EXPECT_EQ(g.weights(100), std::vector<double>{0});
  EXPECT_EQ(g.weights(120), std::vector<double>{0});
  // grade_to before M': the grading ends at M'.
  g.g = 5;
  std::vector<double> raised(14, 1.0);
  raised.push_back(0);
  EXPECT_EQ(g.weights(45), raised);
  g.industryOnly = true;
  EXPECT_TRUE(g.weights(45).empty());
}

TEST(PrudentEstimateTest, CapNotesNameTheIssueAges) {
  const auto selectAges = [](int lo, int hi) {
    return SelectUltimateTable::fromRates("c.csv", lo, 2, std::vector<double>(static_cast<size_t>(hi - lo + 1) * 2, 0.01),
                                          {0.02}, false);
  };
  vm20Grading g;
  g.a = 20, g.b = 4, g.c = 12, g.d = 10, g.e = 50;
  g.record(selectAges(30, 60));
  g.record(SelectUltimateTable::fromRates("u.csv", 0, 0, {}, {0.1, 0.2}, false));  // no select period: not looked at
  EXPECT_EQ(g.capNotes(), std::vector<std::string>{
                              "prudent-estimate mortality: the last year on company rates (policy year 50) is past the "
                              "most VM-20 9.C.7.b.iv permits (M) at issue ages 30 to 60; it is capped there"});
  vm20Grading one;
  one.a = 20, one.b = 4, one.c = 12, one.d = 10, one.g = 3;
  one.record(selectAges(30, 30));
  EXPECT_EQ(one.capNotes(), std::vector<std::string>{
                                "prudent-estimate mortality: the last year of the grading (policy year 3) is before "
                                "the last year on company rates at issue age 30; it is raised to that year"});
}

// An industry table by attained age 0 to 120, rate a/1000 (1 at 120).
std::string industryRows() {
  std::string s = "attained_age,rate\n";
  for (int a = 0; a < 120; a++) s += std::to_string(a) + "," + std::to_string(a) + "e-3\n";
  return s + "120,1\n";
}

TEST(PrudentEstimateTest, BuildsTheBlock) {
  testkit::TempDir d;
  d.write("lob/ind.csv", industryRows());
  const std::string basis = d.path("lob/basis.yaml");
  const TableRef ind{"ind.csv"};

  base::Result<std::shared_ptr<mortalityToward>> none = build(std::nullopt, basis, fixtureSource);
  ASSERT_THAT(none, IsOk());
  EXPECT_EQ(*none, nullptr);
  none = build(towardFile{.Table = TableRef{"  "}}, basis, fixtureSource);
  ASSERT_THAT(none, IsOk());
  EXPECT_EQ(*none, nullptr);
  EXPECT_THAT(build(towardFile{.Margins = "some"}, basis, fixtureSource),
              HasMessage("mortality.toward.margins \"some\" must be vm20 or none"));

  // Halves away from zero: 19.5% is 20%, VM-20's grading; 19.4% the industry table alone.
  base::Result<std::shared_ptr<mortalityToward>> t =
      build(towardFile{.Table = ind, .Credibility = 0.195, .ClaimsDuration = 10}, basis, fixtureSource);
  ASSERT_THAT(t, IsOk());
  EXPECT_FALSE((*t)->grading->industryOnly);
  ASSERT_TRUE((*t)->weights);
  EXPECT_EQ((*t)->weights(45).size(), 19u);  // row 20: K 10, M 12, Z 18, then 0 from year 19
  ASSERT_TRUE((*t)->cm);                     // margins vm20 with vm20 weights
  EXPECT_EQ((*t)->cm(45), 0.204);
  EXPECT_EQ((*t)->im(50), 0.2);
  EXPECT_EQ((*t)->warnings().size(), 1u);
  t = build(towardFile{.Table = ind, .Credibility = 0.194, .CredibilityMethod = "Limited_Fluctuation"}, basis,
            fixtureSource);
  ASSERT_THAT(t, IsOk());
  EXPECT_TRUE((*t)->grading->industryOnly);
  EXPECT_FALSE((*t)->weights);
  EXPECT_EQ((*t)->cm(45), 0.159);

  // A weight file: no margins unless asked; with vm20 margins under 20% the
  // company table is not used at all.
  d.write("lob/w.csv", "policy_year,rate\n1,1\n2,0.5\n3,0\n");
  t = build(towardFile{.Table = ind, .Weights = " w.csv "}, basis, fixtureSource);
  ASSERT_THAT(t, IsOk());
  EXPECT_EQ((*t)->weights(70), (std::vector<double>{1, 0.5, 0}));
  EXPECT_FALSE((*t)->cm);
  EXPECT_TRUE((*t)->warnings().empty());
  t = build(towardFile{.Table = ind, .Weights = "w.csv", .Credibility = 0.1, .Margins = "VM20"}, basis, fixtureSource);
  ASSERT_THAT(t, IsOk());
  EXPECT_FALSE((*t)->weights);
  // VM20 in capitals is a file name.
  EXPECT_THAT(build(towardFile{.Table = ind, .Weights = "VM20"}, basis, fixtureSource),
              HasMessage(HasSubstr("VM20")));

  t = build(towardFile{.Table = ind, .Weights = "w.csv", .TableDate = "2200-12-31"}, basis, fixtureSource);
  ASSERT_THAT(t, IsOk());
  EXPECT_EQ((*t)->indYear, 2200);
  EXPECT_THAT(
      build(towardFile{.Table = TableRef{"missing.csv"}, .Weights = "w.csv", .Credibility = 1.5, .ClaimsDuration = -2,
                       .GradeTo = -1, .ExperienceDate = "2020-13-01", .TableDate = "1899-12-31"},
            basis, fixtureSource),
      HasMessage(testing::AllOf(
          testing::StartsWith("mortality.toward.table: "),
          HasSubstr("\nmortality.toward.credibility: 1.5 is a share from 0 to 1 (0.96 is 96%)\n"
                    "mortality.toward.experience_date: date \"2020-13-01\" must be YYYY-MM-DD\n"
                    "mortality.toward.table_date: 1899-12-31 is outside 1900-2200\n"
                    "mortality.toward.claims_duration: -2 is a number of policy years, 0 or more\n"
                    "mortality.toward.grade_to: -1 is a number of policy years, 0 or more"))));
}

TEST(PrudentEstimateTest, WeightFiles) {
  testkit::TempDir d;
  const std::string basis = d.path("basis.yaml");
  d.write("w.csv", "policy_year,rate\n1,1\n2,0.7\n");
  EXPECT_EQ(weightsFile(basis, "w.csv").value(), (std::vector<double>{1, 0.7}));
  d.write("age.csv", "issue_age,policy_year,rate\n20,1,1\n40,1,0.5\n");
  EXPECT_THAT(weightsFile(basis, "age.csv"),
              HasMessage(HasSubstr("the weights vary by policy year only (policy_year,rate)")));
  d.write("big.csv", "policy_year,rate\n1,1\n2,1\n3,1.2\n");
  EXPECT_THAT(weightsFile(basis, "big.csv"),
              HasMessage("mortality.toward.weights (big.csv): policy year 3's weight 1.2 is not from 0 to 1"));
}

SelectUltimateTable agesFrom(std::string name, int first, double base, int n = 101) {
  std::vector<double> ult;
  for (int i = 0; i < n; i++) ult.push_back(base + i / 1000.0);
  return SelectUltimateTable::fromRates(std::move(name), first, 0, {}, ult, false);
}

// A table keyed by the given key columns with one block per key.
SelectUltimateTable keyedBy(std::string name, keyColumns cols, std::vector<std::string> names,
                            std::vector<std::pair<TableKey, SelectUltimateTable>> blocks) {
  auto b = std::make_shared<tableBlocks<SelectUltimateTable>>();
  b->file = name;
  b->keys = std::move(names);
  b->keyed = cols;
  for (auto& [k, t] : blocks) b->add(k, std::move(t));
  SelectUltimateTable t;
  t.SetName(std::move(name));
  t.blocks = std::move(b);
  return t;
}

TEST(PrudentEstimateTest, BlendsTheIndustryTableAlone) {
  mortalityToward t;
  t.industry = agesFrom("ind.csv", 20, 0.01);
  t.im = [](int64_t) { return 0.2; };
  t.indYear = 2012;
  t.improveFrom({MortalityImprovement{.Rate = 0.01, .BaseYear = 2015}.withFlatFactors()}, true);
  base::Result<SelectUltimateTable> b = t.blend(nullptr, "");
  ASSERT_THAT(b, IsOk());
  EXPECT_EQ(b->Name, "ind.csv");
  EXPECT_EQ(b->SelectPeriod, 0);
  // The date factor first, then the margin, each held.
  EXPECT_DOUBLE_EQ(b->Qx(30, 1), (0.02 * std::pow(0.99, 3)) * 1.2);
  EXPECT_EQ(b->LastAge(), 120);
}

TEST(PrudentEstimateTest, BlendsKeyedTablesBlockByBlock) {
  const keyColumns bySex{.sex = true}, bySmoker{.smoker = true};
  const TableKey m{Sex::Male, "", ""}, f{Sex::Female, "", ""};
  const SelectUltimateTable ind =
      keyedBy("ind.csv", bySex, {"sex"}, {{m, agesFrom("ind.csv", 20, 0.02)}, {f, agesFrom("ind.csv", 20, 0.01)}});
  MortalityBlend b{.Industry = &ind, .Weights = [](int64_t) { return std::vector<double>{1, 0.5}; }};
  const SelectUltimateTable com =
      keyedBy("com.csv", bySex, {"sex"}, {{m, agesFrom("com.csv", 20, 0.04)}, {f, agesFrom("com.csv", 20, 0.03)}});
  b.Company = &com;
  base::Result<SelectUltimateTable> t = b.Table("com.csv toward ind.csv");
  ASSERT_THAT(t, IsOk());
  ASSERT_EQ(t->blocks->order.size(), 2u);
  const SelectUltimateTable& female = t->blocks->blocks.at(f);
  EXPECT_EQ(female.SelectPeriod, 2);
  EXPECT_DOUBLE_EQ(female.Qx(30, 1), 0.03 + 0.01);
  EXPECT_DOUBLE_EQ(female.Qx(30, 2), 0.5 * (0.01 + 0.011) + 0.5 * (0.03 + 0.011));
  EXPECT_DOUBLE_EQ(female.Qx(30, 5), 0.5 * (0.01 + 0.014) + 0.5 * (0.03 + 0.014));

  const SelectUltimateTable smoke = keyedBy("s.csv", bySmoker, {"smoker"},
                                            {{TableKey{Sex::Male, "smoker", ""}, agesFrom("s.csv", 20, 0.05)},
                                             {TableKey{Sex::Male, "nonsmoker", ""}, agesFrom("s.csv", 20, 0.03)}});
  b.Company = &smoke;
  t = b.Table("x");
  ASSERT_THAT(t, IsOk());
  EXPECT_EQ(t->blocks->keys, (std::vector<std::string>{"sex", "smoker"}));
  EXPECT_EQ(t->blocks->order.size(), 4u);
  EXPECT_DOUBLE_EQ(t->blocks->blocks.at(TableKey{Sex::Female, "smoker", ""}).Qx(20, 1), 0.05);

  const SelectUltimateTable maleOnly = keyedBy("m.csv", bySex, {"sex"}, {{m, agesFrom("m.csv", 20, 0.04)}});
  const SelectUltimateTable femaleOnly = keyedBy("f.csv", bySex, {"sex"}, {{f, agesFrom("f.csv", 20, 0.04)}});
  EXPECT_THAT((MortalityBlend{.Company = &maleOnly, .Industry = &femaleOnly}.Table("x")),
              HasMessage("weighted mortality: the company table (m.csv) and the industry table (f.csv) have no block "
                         "in common"));
  EXPECT_THAT((MortalityBlend{}.Table("x")), HasMessage("weighted mortality: no industry table"));

  const SelectUltimateTable plain = agesFrom("p.csv", 20, 0.01);
  MortalityBlend uneven{.Company = &plain, .Industry = &plain, .Weights = [](int64_t x) {
                          return std::vector<double>{1, x < 40 ? 0.0 : 0.5};
                        }};
  EXPECT_THAT(uneven.Table("x"), HasMessage("the weights end on 0 at issue age 20 but 0.5 at issue age 40: they must "
                                            "end on one weight"));
}

TEST(PrudentEstimateTest, BlendShapes) {
  // Final weight 1: the company's select period and last age; a company
  // rate of 1 gives 1.
  const SelectUltimateTable ind = SelectUltimateTable::fromRates("i.csv", 20, 3, std::vector<double>(41 * 3, 0.001),
                                                                 std::vector<double>(81, 0.002), false);
  std::vector<double> cult(61, 0.003);
  cult.back() = 1;
  const SelectUltimateTable com =
      SelectUltimateTable::fromRates("c.csv", 20, 5, std::vector<double>(41 * 5, 0.0005), cult, false);
  MortalityBlend b{.Company = &com, .Industry = &ind, .Weights = [](int64_t) { return std::vector<double>{0, 1}; }};
  base::Result<SelectUltimateTable> t = b.Table("x");
  ASSERT_THAT(t, IsOk());
  EXPECT_EQ(t->SelectPeriod, 5);
  EXPECT_EQ(t->LastAge(), com.LastAge());
  EXPECT_EQ(t->Qx(30, 1), 0.001);   // weight 0: industry
  EXPECT_EQ(t->Qx(30, 2), 0.0005);  // weight 1: company
  EXPECT_EQ(t->Qx(20, com.LastAge() - 19), 1);
  // Final weight 0: the industry's select period and last age.
  b.Weights = [](int64_t) { return std::vector<double>{1, 0}; };
  t = b.Table("x");
  ASSERT_THAT(t, IsOk());
  EXPECT_EQ(t->SelectPeriod, 3);
  EXPECT_EQ(t->LastAge(), ind.LastAge());
}

TEST(PrudentEstimateTest, HeldLastColumnKeepsEachIssueAgesOwnRate) {
  // An industry table of issue ages 20 to 60 by 25 policy years that holds
  // its last column, blended alone (weight 0).
  std::vector<double> sel, last;
  for (int x = 20; x <= 60; x++) {
    for (int t = 1; t <= 24; t++) sel.push_back(0.001 * (x - 19) + 0.0001 * t);
    last.push_back(0.1 + 0.001 * (x - 20));
  }
  const SelectUltimateTable ind = SelectUltimateTable::fromRates("i.csv", 20, 24, sel, last, true);
  base::Result<SelectUltimateTable> t = MortalityBlend{.Industry = &ind}.Table("i.csv");
  ASSERT_THAT(t, IsOk());
  for (int x : {20, 40, 60})
    for (int y : {1, 24, 25, 26, 40}) EXPECT_EQ(t->Qx(x, y), ind.Ended(x, y) ? 1 : ind.Qx(x, y)) << x << " " << y;
  EXPECT_EQ(t->Qx(40, 26), last[20]);
}

TEST(PrudentEstimateTest, LoaderBlendsEachCompanyTableOnce) {
  mortalityToward t;
  t.industry = agesFrom("ind.csv", 20, 0.01);
  t.weights = [](int64_t) { return std::vector<double>{1}; };
  int reads = 0, badReads = 0;
  const tableLoader<SelectUltimateTable> company = [&](std::string_view path) -> loadedTable<SelectUltimateTable> {
    if (path == "bad.csv" && badReads++ > 0) return {};  // a failed file, asked again
    if (path == "bad.csv") return {nullptr, base::New("bad.csv: no such file")};
    reads++;
    return {std::make_shared<const SelectUltimateTable>(agesFrom(std::string(path), 20, 0.02)), base::Error{}};
  };
  const tableLoader<SelectUltimateTable> load = t.over(std::make_shared<blendedTables>(), company);
  loadedTable<SelectUltimateTable> a = load(" com.csv ");
  ASSERT_FALSE(a.err);
  EXPECT_EQ(a.table->Name, "com.csv toward ind.csv");
  EXPECT_EQ(load("com.csv").table, a.table);
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(load("").table->Name, "ind.csv");  // no company table: the industry table alone
  EXPECT_THAT(load("bad.csv").err, HasMessage("bad.csv: no such file"));
  // Asked again, the failed file gives nothing, never the industry table alone.
  const loadedTable<SelectUltimateTable> again = load("bad.csv");
  EXPECT_EQ(again.table, nullptr);
  EXPECT_FALSE(again.err);
}

TEST(PrudentEstimateTest, LoadersOnEightThreadsBlendEachTableOnceAndShareIt) {
  mortalityToward t;
  t.industry = agesFrom("ind.csv", 20, 0.01);
  t.weights = [](int64_t) { return std::vector<double>{1}; };
  std::atomic<int> reads{0};
  const tableLoader<SelectUltimateTable> company = [&](std::string_view path) -> loadedTable<SelectUltimateTable> {
    reads++;
    return {std::make_shared<const SelectUltimateTable>(agesFrom(std::string(path), 20, 0.02)), base::Error{}};
  };
  auto tables = std::make_shared<blendedTables>();
  const tableLoader<SelectUltimateTable> load = t.over(tables, company);
  const std::vector<std::string> paths = {"a.csv", "b.csv", " a.csv", "c.csv", "", "b.csv "};
  constexpr int kThreads = 8;
  std::vector<std::vector<const SelectUltimateTable*>> got(kThreads);
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; ++i)
      threads.emplace_back([&, i] {
        for (int round = 0; round < 20; ++round)
          for (const std::string& p : paths) got[i].push_back(load(p).table.get());
      });
  }
  EXPECT_EQ(reads, 3);  // a, b and c, once each
  EXPECT_EQ(tables->size(), 4u);
  for (int i = 1; i < kThreads; ++i) EXPECT_EQ(got[i], got[0]) << "thread " << i;
  EXPECT_EQ(got[0][0], got[0][2]);  // " a.csv" is a.csv
}

TEST(PrudentEstimateTest, TableDatesAndNotes) {
  mortalityToward t;
  EXPECT_FALSE(t.historical(2012));  // no improvement
  t.improveFrom({MortalityImprovement{.Rate = 0.01, .BaseYear = 2015}.withFlatFactors()}, true);
  EXPECT_FALSE(t.historical(0));
  EXPECT_FALSE(t.historical(2015));
  dateFactorFunc h = t.historical(2017);
  ASSERT_TRUE(h);
  EXPECT_DOUBLE_EQ(h(Sex::Male, false)(70), std::pow(0.99, -2));
  EXPECT_EQ(yearOf(0, "tables/2015_vbt_anb.csv"), 2015);
  EXPECT_EQ(yearOf(2001, "tables/2015_vbt_anb.csv"), 2001);
  EXPECT_EQ(yearOf(0, "other.csv"), 0);

  mortalityToward v;
  v.improveFrom({MortalityImprovement{}, MortalityImprovement{.Rate = 0.01, .BaseYear = 2015}}, false);
  EXPECT_FALSE(v.historical(2012));
  EXPECT_FALSE(v.historical(2013));
  EXPECT_EQ(v.warnings(), std::vector<std::string>{
                              "prudent-estimate mortality: mortality improvement varies by policy, so each table's "
                              "own date is not used: every rate is improved from the improvement's base year"});
}

}  // namespace
}  // namespace quorvelin::assumptions
