#include "runner/line_checks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runner/shared.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::runner {
namespace {

using testkit::HasMessage;
using testkit::IsOk;
using ::testing::HasSubstr;

projection::Line namedLine(std::string name, std::string product) {
  projection::Line l;
  l.Name = std::move(name);
  l.Product = std::move(product);
  return l;
}

TEST(CheckGuaranteeKeys, RefusesTheSharedKeyOnly) {
  auto withGuarantees = [](std::vector<std::string> names) {
    assumptions::Basis b;
    b.UniversalLife.emplace();
    for (std::string& n : names) {
      assumptions::SecondaryGuarantee g;
      g.Name = std::move(n);
      b.UniversalLife->SecondaryGuarantees.push_back(std::move(g));
    }
    return b;
  };
  std::map<std::string, assumptions::Basis> bases;
  bases.emplace("a", withGuarantees({"b_c", "x"}));
  bases.emplace("a_b", withGuarantees({"c"}));
  bases.emplace("b", withGuarantees({"c"}));
  const BasisLoader load = [&bases](const projection::Line& l) -> base::Result<assumptions::Basis> {
    if (l.Name == "broken") return base::New("does not load");
    return bases.at(l.Name);
  };
  EXPECT_THAT(checkGuaranteeKeys({namedLine("a", "ul"), namedLine("a_b", "ul"), namedLine("b", "ul")}, load),
              HasMessage("lines a (guarantee b_c) and a_b (guarantee c) would share the company results' guarantee "
                         "columns, keyed a_b_c (<line>_<guarantee>): rename a line or a guarantee"));
  // No prefix relation: never compared; a term product takes no guarantees.
  EXPECT_THAT(checkGuaranteeKeys({namedLine("a", "ul"), namedLine("b", "ul")}, load), IsOk());
  EXPECT_THAT(checkGuaranteeKeys({namedLine("a", "ul"), namedLine("a_b", "term")}, load), IsOk());
  // A basis that does not load is left to the line's own preparation.
  EXPECT_THAT(checkGuaranteeKeys({namedLine("broken", "ul"), namedLine("broken_x", "ul")},
                                 [](const projection::Line&) -> base::Result<assumptions::Basis> {
                                   return base::New("does not load");
                                 }),
              IsOk());
}

class LineBasisTest : public testkit::TempDirTest {};

TEST_F(LineBasisTest, ExtendedTermNeedsANonforfeitureBasis) {
  projection::Line line = namedLine("wl", "whole_life");
  line.Assumptions = write("liability.yaml", "eti_election: 1\n");
  shared s;
  base::Result<assumptions::Basis> b = loadBasis(line, s);
  ASSERT_FALSE(b);
  EXPECT_THAT(b.error(), HasMessage(HasSubstr(
                             "eti_election is 1 but the line has no nonforfeiture basis, so no policy can take "
                             "extended term. Choose a nonforfeiture basis, or set eti_election to 0 (a lapse takes "
                             "the cash value)")));

  auto nf = std::make_shared<NonforfeitureBasis>();
  nf->TakesModifiedPremiums = true;
  s.nfBasis = std::make_shared<std::map<std::string, NonforfeitureBasisPtr>>(
      std::map<std::string, NonforfeitureBasisPtr>{{"wl", nf}});
  s.inputs = runInputs::New();
  EXPECT_THAT(loadBasis(line, s), IsOk());
  EXPECT_EQ(s.inputs.reads("line/wl"), std::set<std::string>{line.Assumptions});
}

TEST_F(LineBasisTest, AnOverlayIsLaidOverTheLinesBasis) {
  projection::Line line = namedLine("term", "term");
  line.Assumptions = write("liability.yaml", "basis_name: base\nlapse:\n  additive: 0\n");
  lineOverlay ov;
  ov.sensitivity = "lapse_up";
  ov.layers.push_back(yamlx::Layer{write("up.yaml", "lapse:\n  additive: 0.01\n"), {}});
  shared s;
  s.overlays = std::make_shared<std::map<std::string, lineOverlay>>(std::map<std::string, lineOverlay>{{"term", ov}});
  base::Result<assumptions::Basis> b = loadBasis(line, s);
  ASSERT_THAT(b, IsOk());
  EXPECT_EQ(b->Name, "base+lapse_up");
  EXPECT_EQ(b->LapseAdditive.Values(), std::vector<double>{0.01});
}

TEST(LineBasis, TreatiesCheckedAgainstProductScenariosAndReserves) {
  auto set = std::make_shared<reinsurance::Treaties>();
  set->SourceFile = "re.yaml";
  set->Treaties.push_back({.Name = "Y", .Form = "yrt", .Reinsurer = "R", .File = "re.yaml"});
  set->Treaties.push_back(
      {.Name = "M", .Form = "modco", .Reinsurer = "R", .File = "re.yaml", .ModcoRate = {.Tenor = "10y"}});
  shared s;
  s.treaties = std::make_shared<std::map<std::string, TreatySetPtr>>(std::map<std::string, TreatySetPtr>{{"fda", set}});
  const assumptions::Basis basis;
  const std::string reserves =
      "re.yaml: treaty M: modco cedes a share of the gross reserve, but the line holds no reserves; give the line a "
      "reserve method (reserves:, or the run's -reserves)";
  EXPECT_THAT(checkLineBasis(namedLine("fda", "fda"), s, basis),
              HasMessage("re.yaml: treaty Y: product fda does not take yrt reinsurance\n"
                         "re.yaml: treaty M: modco_rate reads tenor 10y, but the line reads no interest rate "
                         "scenarios: name the file as projection.scenarios.interest\n" +
                         reserves));
  s.resBasis = std::make_shared<std::map<std::string, ReserveBasisPtr>>(
      std::map<std::string, ReserveBasisPtr>{{"fda", std::make_shared<ReserveBasis>()}});
  EXPECT_THAT(checkLineBasis(namedLine("fda", "fda"), s, basis), HasMessage(::testing::Not(HasSubstr(reserves))));
  // A line without treaties is not looked at.
  EXPECT_THAT(checkLineBasis(namedLine("other", "fda"), s, basis), IsOk());
}

TEST_F(LineBasisTest, TreatiesReadOnlyMappedFields) {
  base::Result<projection::InforceLayout> l = projection::ParseInforceLayout(
      "name: admin\nfile: {type: delimited, header: true}\nfields:\n  id: {column: id}\n  sex: {column: sex}\n"
      "  issue_age: {column: age}\n  issue_date: {column: issued}\n  face: {column: face}\n"
      "  policy_count: {column: count}\n",
      "admin.yaml");
  ASSERT_THAT(l, IsOk());
  reinsurance::Treaties t;
  t.SourceFile = "re.yaml";
  t.Treaties = {Treaty{"q1", "yrt", "R", "re.yaml", "", {"sex", "uw_class", "region"}, std::nullopt, std::nullopt},
                Treaty{"q2", "yrt", "R", "re.yaml", "", {"uw_class"}, std::nullopt, std::nullopt}};
  EXPECT_THAT(checkTreatyFields(&t, *l),
              HasMessage("re.yaml: treaty q1 reads in-force field uw_class, which layout \"admin\" (admin.yaml) does "
                         "not map\n"
                         "re.yaml: treaty q2 reads in-force field uw_class, which layout \"admin\" (admin.yaml) does "
                         "not map"));
  EXPECT_THAT(checkTreatyFields(nullptr, *l), IsOk());
}

}  // namespace
}  // namespace quorvelin::runner
