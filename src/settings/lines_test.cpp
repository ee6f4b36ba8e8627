// The lines of business of the projection file and their treaty lists.
#include <gtest/gtest.h>

#include "base/strings.h"
#include "settings/settings.h"
#include "settings/treatyfiles.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::projection {
namespace {

using testkit::HasMessage;
using testkit::IsOk;
using testing::HasSubstr;

constexpr std::string_view productHint =
    "one of preneed, whole_life, term, spia, fda, ul, fia, endowment, iswl, iul";

class LinesTest : public testing::Test {
 protected:
  base::Outcome<Settings> inspect(std::string_view lines) {
    path = dir.write("projection.yaml", "lines_of_business:\n" + std::string(lines));
    return InspectSettings(path);
  }
  std::string problems(const base::Outcome<Settings>& r) {
    if (r.ok()) return "";
    return base::TrimPrefix(r.error().Message(), path + ": ");
  }

  testkit::TempDir dir;
  std::string path;
};

// An in-force line with every required key.
std::string inforceLine(std::string_view name, std::string_view product, std::string_view more = "") {
  std::string s = "  - {name: " + std::string(name) + ", product: " + std::string(product) +
                  ", inforce: in/" + std::string(name) + ".csv, inforce_layout: builtin:standard, assumptions: a.yaml";
  if (!more.empty()) s += ", " + std::string(more);
  return s + "}\n";
}

TEST_F(LinesTest, EachKindReportsItsMissingKeysAndIsDropped) {
  struct Case {
    std::string lines, want;
  } cases[] = {
      // Only name and new_business: a new-sales-only line.
      {"  - {name: ns, new_business: plan.yaml}\n",
       "missing required key \"lines_of_business[0].product\" (" + std::string(productHint) +
           ")\nmissing required key \"lines_of_business[0].assumptions\""},
      // inforce without a layout: only the layout is missing; the name is
      // not recorded, so the next line of that name is not used twice.
      {"  - {name: t, product: term, inforce: t.csv, assumptions: a.yaml}\n" + inforceLine("t", "term"),
       "missing required key \"lines_of_business[0].inforce_layout\""},
      {"  - {new_sales_of: t}\n",
       "missing required key \"lines_of_business[0].name\"\n"
       "missing required key \"lines_of_business[0].new_business\" (a sales plan YAML: a new-sales line projects one)"},
      // An empty text counts as written.
      {"  - {name: '', product: '', inforce: '', inforce_layout: '', assumptions: ''}\n",
       "lines_of_business[0]: line name \"\" may use only letters, digits, _ and -\n"
       "lines_of_business[0]: product \"\" must be preneed, whole_life, term, spia, fda, ul, fia, endowment, iswl or "
       "iul\n"
       "lines_of_business[0].inforce: give a file\n"
       "lines_of_business[0].inforce_layout: give a file\n"
       "lines_of_business[0].assumptions: give a file"},
      {"  - {tags: [x]}\n",
       "missing required key \"lines_of_business[0].name\"\n"
       "missing required key \"lines_of_business[0].product\" (" + std::string(productHint) +
           ")\nmissing required key \"lines_of_business[0].inforce\"\n"
           "missing required key \"lines_of_business[0].inforce_layout\"\n"
           "missing required key \"lines_of_business[0].assumptions\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    base::Outcome<Settings> r = inspect(c.lines);
    EXPECT_EQ(problems(r), c.want);
  }
  base::Outcome<Settings> r = inspect(cases[1].lines);
  ASSERT_EQ(r.value().Lines.size(), 1u);
  EXPECT_EQ(r.value().Lines[0].Inforce, dir.path("in/t.csv"));
}

TEST_F(LinesTest, KeysRefusedByKind) {
  struct Case {
    std::string lines, want;
  } cases[] = {
      // The product is refused even when it equals the parent's.
      {inforceLine("t", "term") +
           "  - {name: n, new_sales_of: ' t ', new_business: p.yaml, product: term, inforce: x.csv, inforce_layout: l,"
           " ledger: l.csv, keep_records: [], reinsurance: r.yaml}\n",
       "lines_of_business[1] (n): product is not allowed on a linked new-sales line: it comes from the parent, t "
       "(new_sales_of)\n"
       "lines_of_business[1] (n): inforce is not allowed on a linked new-sales line: it comes from the parent, t "
       "(new_sales_of)\n"
       "lines_of_business[1] (n): inforce_layout is not allowed on a linked new-sales line: it comes from the "
       "parent, t (new_sales_of)\n"
       "lines_of_business[1] (n): ledger is not allowed on a linked new-sales line: it comes from the parent, t "
       "(new_sales_of)\n"
       "lines_of_business[1] (n): keep_records is not allowed on a linked new-sales line: it comes from the parent, "
       "t (new_sales_of)\n"
       "lines_of_business[1] (n): reinsurance is not allowed on a linked new-sales line: it comes from the parent, t "
       "(new_sales_of)"},
      {"  - {name: n, new_sales_of: ' ', new_business: p.yaml}\n",
       "lines_of_business[0]: new_sales_of is blank (give the name of the in-force line whose new sales this line "
       "is)"},
      // fund_by_deposit_year is ignored on a new-sales-only line; ledger is not.
      {"  - {name: s, product: term, assumptions: a.yaml, new_business: p.yaml, ledger: l.csv,"
       " fund_by_deposit_year: f.csv, keep_records: [{field: face, above: 1}]}\n",
       "lines_of_business[0] (s): ledger is not allowed on a new-sales-only line: nothing of it is in force at the "
       "valuation date\n"
       "lines_of_business[0]: keep_records is not allowed on a new-sales-only line (it has no in-force file; its "
       "sales plan's cells are not filtered)"},
      {inforceLine("t", "term", "new_business: p.yaml, keep_records: [{field: face, above: 1}]"),
       "lines_of_business[0]: keep_records is not allowed on a line with new_business (its sales plan's cells are "
       "not filtered)"},
      {inforceLine("t", "Term", "allow_duplicate_ids: false") + inforceLine("u", "term", "allow_duplicate_ids: true") +
           inforceLine("p", "spia", "allow_duplicate_ids: true"),
       "lines_of_business[1]: allow_duplicate_ids is only supported on in-force payout annuity lines"},
      {inforceLine("p", "spia") + "  - {name: n, new_sales_of: p, new_business: p.yaml, allow_duplicate_ids: true}\n",
       "lines_of_business[1]: allow_duplicate_ids is only supported on in-force payout annuity lines"},
      {inforceLine("t", "term", "keep_records: [{field: face}]"),
       "lines_of_business[0]: keep_records[0]: give one test (in, not_in, above, at_least, below, at_most, between, blank)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    EXPECT_EQ(problems(inspect(c.lines)), c.want);
  }
}

TEST_F(LinesTest, StoresEachKeyResolved) {
  base::Outcome<Settings> r = inspect(
      "  - {name: t, product: ' TERM ', inforce: in/t.csv, inforce_layout: lay/t.yaml, assumptions: a.yaml,"
      " reserves: none, nonforfeiture: NONE, ledger: ' l.csv ', fund_by_deposit_year: ' ', new_business: nb.yaml}\n"
      "  - {name: s, product: ul, assumptions: s.yaml, new_business: s.yaml, fund_by_deposit_year: f.csv}\n");
  ASSERT_THAT(r, IsOk());
  const Settings& s = r.value();
  ASSERT_EQ(s.Lines.size(), 2u);
  const Line& t = s.Lines[0];
  EXPECT_EQ(t.Product, "term");
  EXPECT_EQ(t.Inforce, dir.path("in/t.csv"));
  EXPECT_EQ(t.InforceLayout, dir.path("lay/t.yaml"));
  EXPECT_EQ(t.Reserves, "none");
  EXPECT_EQ(t.Nonforfeiture, dir.path("NONE"));  // only the lower-case word means none
  EXPECT_EQ(t.Ledger, dir.path("l.csv"));
  EXPECT_EQ(t.FundByDepositYear, "");
  EXPECT_EQ(t.NewBusiness, dir.path("nb.yaml"));
  EXPECT_FALSE(SalesOnly(t));
  EXPECT_EQ(s.Lines[1].FundByDepositYear, "");
  EXPECT_TRUE(SalesOnly(s.Lines[1]));
}

TEST_F(LinesTest, LinkedLinesInheritFromTheirInforceParent) {
  base::Outcome<Settings> r = inspect(
      inforceLine("t", "term", "reserves: r.yaml, nonforfeiture: nf.yaml, reinsurance: [a.yaml, b.yaml], tags: [x]") +
      "  - {name: n1, new_sales_of: t, new_business: p1.yaml, reserves: none}\n"
      "  - {name: n2, new_sales_of: t, new_business: p2.yaml, assumptions: own.yaml}\n");
  ASSERT_THAT(r, IsOk());
  const std::vector<Line>& lines = r.value().Lines;
  ASSERT_EQ(lines.size(), 3u);
  for (const Line* l : {&lines[1], &lines[2]}) {
    SCOPED_TRACE(l->Name);
    EXPECT_EQ(l->Product, "term");
    EXPECT_EQ(l->InforceLayout, "builtin:standard");
    EXPECT_EQ(ReinsurancePaths(*l), (std::vector<std::string>{dir.path("a.yaml"), dir.path("b.yaml")}));
    EXPECT_EQ(l->Nonforfeiture, dir.path("nf.yaml"));
    EXPECT_EQ(l->Inforce, "");
    EXPECT_TRUE(l->Tags.empty());
    EXPECT_TRUE(SalesOnly(*l));
  }
  EXPECT_EQ(lines[1].Reserves, "none");  // its own none, whatever the parent's
  EXPECT_EQ(lines[1].Assumptions, dir.path("a.yaml"));
  EXPECT_EQ(lines[2].Reserves, dir.path("r.yaml"));
  EXPECT_EQ(lines[2].Assumptions, dir.path("own.yaml"));
  EXPECT_EQ(lines[2].NewBusiness, dir.path("p2.yaml"));
}

TEST_F(LinesTest, InheritanceProblemsAndTheUninheritedLinesOfAFailedFile) {
  base::Outcome<Settings> r = inspect(inforceLine("t", "term") +
                                      "  - {name: s, product: ul, assumptions: a.yaml, new_business: p.yaml}\n"
                                      "  - {name: n1, new_sales_of: T, new_business: p.yaml}\n"
                                      "  - {name: n2, new_sales_of: n3, new_business: p.yaml}\n"
                                      "  - {name: n3, new_sales_of: t, new_business: p.yaml}\n"
                                      "  - {name: n4, new_sales_of: s, new_business: p.yaml}\n");
  EXPECT_EQ(problems(r),
            "line n1: new_sales_of names T, which is not a line of this projection\n"
            "line n2: new_sales_of names n3, which is itself a linked new-sales line (of t): name the in-force line\n"
            "line n4: new_sales_of names s, which is a new-sales-only line: a linked line's parent is an in-force "
            "line");
  ASSERT_EQ(r.value().Lines.size(), 6u);
  EXPECT_EQ(r.value().Lines[4].Product, "term");  // the copy comes back with the problems

  // With an earlier problem inheritance does not run: the lines stay as read.
  r = inspect(inforceLine("ALL", "term") + "  - {name: n, new_sales_of: ALL, new_business: p.yaml}\n");
  EXPECT_EQ(problems(r), "lines_of_business[0]: line name \"ALL\" is reserved for the company total");
  ASSERT_EQ(r.value().Lines.size(), 2u);
  EXPECT_EQ(r.value().Lines[1].Product, "");

  // InheritFromParents leaves its input alone.
  std::vector<Line> in(2);
  in[0].Name = "t";
  in[0].Inforce = "t.csv";
  in[0].Product = "term";
  in[1].Name = "n";
  in[1].NewSalesOf = "t";
  base::Outcome<std::vector<Line>> out = InheritFromParents(in);
  ASSERT_THAT(out, IsOk());
  EXPECT_EQ(out.value()[1].Product, "term");
  EXPECT_EQ(in[1].Product, "");
}

TEST_F(LinesTest, TreatyLists) {
  struct Case {
    std::string reinsurance;
    std::vector<std::string> paths;
    std::string problems;
  } cases[] = {
      {"none", {}, ""},
      {"''", {}, ""},
      {"[]", {}, ""},
      {"' t/yrt.yaml '", {"t/yrt.yaml"}, ""},
      {"NONE", {"NONE"}, ""},
      {"[a.yaml, {file: b.yaml}]", {"a.yaml", "b.yaml"}, ""},
      {"[none, ' ', {allowance_overrides: {x: [1]}}, c.yaml]",
       {"c.yaml"},
       "lines_of_business[0]: reinsurance[0]: \"none\" is not a treaty file (leave it out of the list; an empty list "
       "is not reinsured)\n"
       "lines_of_business[0]: reinsurance[1]: \"\" is not a treaty file (leave it out of the list; an empty list is "
       "not reinsured)\n"
       "lines_of_business[0]: reinsurance[2]: file is missing (the treaty file)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reinsurance);
    base::Outcome<Settings> r = inspect(inforceLine("t", "term", "reinsurance: " + c.reinsurance));
    EXPECT_EQ(problems(r), c.problems);
    ASSERT_EQ(r.value().Lines.size(), 1u);
    std::vector<std::string> want;
    for (const std::string& p : c.paths) want.push_back(dir.path(p));
    const Line& line = r.value().Lines[0];
    EXPECT_EQ(ReinsurancePaths(line), want);
    EXPECT_EQ(ReinsuranceFile(line), want.size() == 1 ? want[0] : "");
  }
}

TEST_F(LinesTest, AMapEntryKeepsItsOverridesAndTheirJSON) {
  base::Outcome<Settings> r = inspect(
      inforceLine("t", "term",
                  "reinsurance: [{file: c.yaml, allowance_overrides: {' coins_a ': [0.50, 1e-1],"
                  " quota: [{sex: F, issue_age: [40, 60], value: [1]}, {value: [0.25]}]}}]"));
  ASSERT_THAT(r, IsOk());
  const std::vector<TreatyFile>& treaties = r.value().Lines[0].Reinsurance;
  ASSERT_EQ(treaties.size(), 1u);
  const TreatyFile& t = treaties[0];
  EXPECT_EQ(t.Path, dir.path("c.yaml"));
  ASSERT_EQ(t.AllowanceOverrides.size(), 2u);
  ASSERT_TRUE(t.AllowanceOverrides.contains("coins_a"));
  EXPECT_EQ(t.AllowanceOverrides.at("coins_a").Values(), (std::vector<std::vector<double>>{{0.5, 0.1}}));
  EXPECT_EQ(t.OverrideText, (std::map<std::string, std::string>{
                                {"coins_a", "[0.5,0.1]"},
                                {"quota", R"([{"issue_age":[40,60],"sex":"F","value":[1]},{"value":[0.25]}])"}}));
}

TEST_F(LinesTest, AReinsuranceValueOfAnotherFormFailsTheLoad) {
  struct Case {
    std::string reinsurance, cause;
  } cases[] = {
      {"[{file: c.yaml, allowance_overrid: {x: [1]}}]", "unknown field \"allowance_overrid\""},
      {"{file: c.yaml}", "reinsurance takes a text or a list, not a block of keys"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reinsurance);
    base::Outcome<Settings> r = inspect(inforceLine("t", "term", "reinsurance: " + c.reinsurance));
    ASSERT_FALSE(r.ok());
    EXPECT_THAT(r, HasMessage(HasSubstr("reinsurance: give a treaty file, or a list of treaty files (each a path, or "
                                        "{file, allowance_overrides}): ")));
    EXPECT_THAT(r, HasMessage(HasSubstr(c.cause)));
    EXPECT_TRUE(r.value().Lines.empty());  // the load failed as a whole
  }
}

TEST(TreatyJSON, ValuesAsAGenericReaderTypesThem) {
  struct Case {
    std::string yaml, want;
  } cases[] = {
      {"v: [1, -2, 0x1F, 2.50, 1e21, 1e-7, -0.0, true, ~, text, '1', \"<&>\"]",
       R"([1,-2,31,2.5,1e+21,1e-7,-0,true,null,"text","1","\u003c\u0026\u003e"])"},
      {"v: {b: 1, a: {d: [], c: {}}}", R"({"a":{"c":{},"d":[]},"b":1})"},
      {"v: 18446744073709551615", "18446744073709551615"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    base::Result<yamlx::NodePtr> tree = yamlx::ParseText(c.yaml, "t.yaml");
    ASSERT_THAT(tree, IsOk());
    base::Result<std::string> json = yamlValueJSON(*(*tree)->Get("v"));
    ASSERT_THAT(json, IsOk());
    EXPECT_EQ(*json, c.want);
  }
  base::Result<yamlx::NodePtr> tree = yamlx::ParseText("v: [-.inf]", "t.yaml");
  ASSERT_THAT(tree, IsOk());
  EXPECT_THAT(yamlValueJSON(*(*tree)->Get("v")), HasMessage("json: unsupported value: -Inf"));
}

}  // namespace
}  // namespace quorvelin::projection
