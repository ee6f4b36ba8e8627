#include "runner/class_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::runner {
namespace {

using testkit::HasMessage;
using testkit::IsOk;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class ClassCheckTest : public testkit::TempDirTest {
 protected:
  void SetUp() override {
    write("tables/ns.csv",
          "sex,smoker,issue_age,policy_year,rate\nM,NS,40,1,0.001\nF,NS,40,1,0.002\n");
    write("tables/both.csv", "sex,issue_age,policy_year,rate\nM,40,1,0.001\nF,40,1,0.002\n");
    write("ns.yaml", "mortality:\n  table: tables/ns.csv\n");
    write("both.yaml", "mortality:\n  table: tables/both.csv\n");
    write("layout.yaml",
          "name: admin\nfile: {type: delimited, header: true}\nfields:\n  id: {column: id}\n  sex: {column: sex}\n"
          "  smoker: {column: smoker}\n  issue_age: {column: age}\n  issue_date: {column: issued}\n"
          "  face: {column: face}\n  policy_count: {column: count}\n");
    write("in.csv", "id,sex,smoker,age,issued,face,count\nP1,M,S,40,2020-01-01,1000,1\nP2,F,S,40,2020-01-01,1000,1\n"
                    "P3,M,NS,40,2020-01-01,1000,1\n");
  }
  projection::Line line(std::string name, std::string assumptions, std::string inforce = "in.csv") {
    projection::Line l;
    l.Name = std::move(name);
    l.Product = "term";
    l.Assumptions = path(assumptions);
    l.Inforce = path(inforce);
    l.InforceLayout = path("layout.yaml");
    return l;
  }
};

TEST_F(ClassCheckTest, UncoveredRecordsFailEachLine) {
  shared s;
  const std::vector<projection::Line> lines = {line("a", "ns.yaml"), line("b", "both.yaml"), line("c", "ns.yaml")};
  base::Error err = checkClasses(Options{}, s, lines);
  ASSERT_FALSE(err.ok());
  const std::vector<std::string> parts = base::Split(err.Message(), "\n");
  ASSERT_GE(parts.size(), 2u);
  EXPECT_THAT(parts[0], StartsWith("line a: mortality.table"));
  EXPECT_THAT(parts[0], HasSubstr("has no rates for 2 records"));
  EXPECT_THAT(parts.back(), StartsWith("line c: mortality.table"));

  // The check records nothing as read by the run.
  shared recorded;
  recorded.inputs = runInputs::New();
  EXPECT_FALSE(checkClasses(Options{}, recorded, {lines[0]}).ok());
  EXPECT_TRUE(recorded.inputs.files().empty());

  Options reject;
  reject.RejectRows = true;
  EXPECT_THAT(checkClasses(reject, s, lines), IsOk());
}

TEST_F(ClassCheckTest, CoveredOrUnreadableLinesPass) {
  shared s;
  // Covered: the file is never opened, so a missing one does not matter.
  EXPECT_THAT(checkClasses(Options{}, s, {line("b", "both.yaml", "missing.csv")}), IsOk());
  // Not covered but the file cannot be opened: left to the run's own steps.
  EXPECT_THAT(checkClasses(Options{}, s, {line("a", "ns.yaml", "missing.csv")}), IsOk());
  // A sales-only line reads no in-force file.
  projection::Line sales = line("n", "ns.yaml", "");
  sales.Inforce.clear();
  sales.NewBusiness = path("plan.yaml");
  EXPECT_THAT(checkClasses(Options{}, s, {sales}), IsOk());
}

}  // namespace
}  // namespace quorvelin::runner
