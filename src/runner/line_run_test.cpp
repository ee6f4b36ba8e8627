#include "runner/line_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "runner/line_output.h"
#include "runner/load.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::runner {
namespace {

using testkit::HasMessage;
using testkit::IsOk;
using ::testing::HasSubstr;

TEST(LineRun, ALineFolderIsOneSafePathElementInsideTheOutputFolder) {
  EXPECT_EQ(lineDir("", "../x").value(), "");  // no output folder: nothing is written
  EXPECT_EQ(lineDir("/m/output", "term_20-a").value(), "/m/output/term_20-a");
  for (const char* bad : {"..", "a/b", "", "x y", "/abs"}) {
    SCOPED_TRACE(bad);
    base::Result<std::string> d = lineDir("/m/output", bad);
    ASSERT_FALSE(d);
    EXPECT_THAT(d.error(), HasMessage(base::Sprintf("line %q cannot name a folder: use letters, digits, _ and -", bad)));
  }
}

class LineRunFiles : public testkit::TempDirTest {};

TEST_F(LineRunFiles, TheLoadReportWarnsOfEachUnmappedField) {
  base::Result<RunFile> rf = LoadRunFile("testdata/model/config/run.yaml");
  ASSERT_THAT(rf, IsOk());
  Options o = rf->Options("testdata/model/config/run.yaml");
  o.LoadReport = false;  // the line's ledger asks for the report
  base::Result<loadedRun> run = load(o);
  ASSERT_THAT(run, IsOk());
  base::Result<std::unique_ptr<preparedLine>> pl = prepareLine(run->lines.at(0), run->s);
  ASSERT_THAT(pl, IsOk());
  (*pl)->unmapped = {"line term20: first", "line term20: second"};
  std::ostringstream log;
  base::Result<lineResult> lr = projectLine(**pl, {}, o, run->s, "", log);
  ASSERT_THAT(lr, IsOk());
  ASSERT_NE(lr->report, nullptr);
  EXPECT_EQ(lr->report->warnings, (std::vector<std::pair<std::string, std::string>>{
                                      {"unmapped_field", "line term20: first"},
                                      {"unmapped_field", "line term20: second"}}));
  ASSERT_THAT(writeLoadReport(*lr, path("load_report.csv"), "", {}), IsOk());
  EXPECT_THAT(read("load_report.csv"),
              HasSubstr("\nwarning,unmapped_field,line term20: first\nwarning,unmapped_field,line term20: second\n"));
}

// A prepared line of `product` over `basis`, read through a small layout.
class PolicySwitches : public testkit::TempDirTest {
 protected:
  preparedLine line(const std::string& product, const assumptions::Basis& basis, bool premiumsByYear = false) {
    std::string fields = "  id: {column: id}\n  issue_age: {column: age}\n  face: {column: face}\n";
    if (premiumsByYear) fields += "  modal_premium_by_policy_year: {column: premiums}\n";
    base::Result<projection::InforceLayout> lay = projection::LoadInforceLayout(
        write("layout.yaml", "name: admin\nfile: {type: delimited, header: true}\nfields:\n" + fields));
    if (!lay) throw base::InternalError(lay.error().Message());
    preparedLine pl;
    pl.line.Name = "l";
    pl.line.Product = product;
    pl.basis = std::make_shared<const assumptions::Basis>(basis);
    pl.layout = std::make_shared<const projection::InforceLayout>(std::move(*lay));
    return pl;
  }
};

TEST_F(PolicySwitches, FollowTheProductAndTheBasis) {
  assumptions::Basis plain;
  assumptions::Basis guaranteed;
  guaranteed.UniversalLife.emplace();
  guaranteed.UniversalLife->SecondaryGuarantees.emplace_back();
  assumptions::Basis ulNoGuarantee;
  ulNoGuarantee.UniversalLife.emplace();
  assumptions::Basis iulGuaranteed;
  iulGuaranteed.IndexedUniversalLife.emplace();
  iulGuaranteed.IndexedUniversalLife->UL.SecondaryGuarantees.emplace_back();
  assumptions::Basis fiaIncome;
  fiaIncome.FixedIndexedAnnuity.emplace();
  fiaIncome.FixedIndexedAnnuity->Contract.MinimumCashValue.MaturityIncome.emplace();
  assumptions::Basis avIncome;
  avIncome.AccountValue.emplace();
  avIncome.AccountValue->Contract.MinimumCashValue.MaturityIncome.emplace();
  // A Model 805 option that adds no policy column: the fee taken once a year.
  assumptions::Basis avFeeOnly;
  avFeeOnly.AccountValue.emplace();
  avFeeOnly.AccountValue->Contract.MinimumCashValue.FeeTiming = "end_of_year";
  assumptions::Basis chargebacks;
  chargebacks.Chargebacks.emplace();

  struct Case {
    const char* name;
    std::string product;
    const assumptions::Basis& basis;
    bool premiumsByYear;
    policySwitches want;
  } cases[] = {
      {"nothing optional", "term", plain, false, {}},
      {"universal life with a guarantee", "ul", guaranteed, false, {.sg = true}},
      {"universal life without one", "ul", ulNoGuarantee, false, {}},
      {"a guarantee the product cannot read", "term", guaranteed, false, {}},
      {"indexed universal life with a guarantee", "iul", iulGuaranteed, false, {.fia = true, .sg = true}},
      {"indexed annuity with a maturity income", "fia", fiaIncome, false, {.fia = true, .mi = true}},
      {"account value with a maturity income", "term", avIncome, false, {.mi = true}},
      {"a Model 805 fee timing alone", "term", avFeeOnly, false, {}},
      {"premiums by policy year", "term", plain, true, {.prem = true}},
      {"chargebacks", "term", chargebacks, false, {.cb = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const policySwitches got = policySwitchesOf(line(c.product, c.basis, c.premiumsByYear));
    EXPECT_EQ(got.fia, c.want.fia);
    EXPECT_EQ(got.sg, c.want.sg);
    EXPECT_EQ(got.prem, c.want.prem);
    EXPECT_FALSE(got.bonus);
    EXPECT_EQ(got.nb, c.want.nb);
    EXPECT_EQ(got.cb, c.want.cb);
    EXPECT_EQ(got.mi, c.want.mi);
  }
}

}  // namespace
}  // namespace quorvelin::runner
