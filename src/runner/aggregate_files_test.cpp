#include "runner/aggregate_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/csv.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::runner {
namespace {

using engine::Aggregate;
using engine::RunResult;
using engine::TotalKey;
using testkit::IsOk;

class AggregateFiles : public testkit::TempDirTest {
 protected:
  std::vector<std::vector<std::string>> rows(const std::string& name) {
    const std::string text = read(name);
    base::csv::Reader r{std::string_view(text)};
    std::vector<std::vector<std::string>> out;
    for (auto rec = r.Read(); rec; rec = r.Read()) out.push_back(*rec);
    return out;
  }
  static std::string cell(const std::vector<std::vector<std::string>>& t, size_t row, const std::string& col) {
    for (size_t c = 0; c < t.at(0).size(); ++c) {
      if (t[0][c] == col) return t.at(row).at(c);
    }
    return "<no column " + col + ">";
  }
};

// Three groups b, a and c with the total, two months each.
RunResult threeGroups() {
  RunResult r;
  for (const std::string& key : std::vector<std::string>{"b", "a", "c", TotalKey}) {
    Aggregate g = Aggregate::New(2);
    g.Records = 1;
    g.Premiums[0] = 10;
    g.Premiums[1] = 20;
    g.InForce[0] = 1;
    g.InForce[1] = 0.5;
    r.Groups.emplace(key, std::move(g));
  }
  return r;
}

TEST_F(AggregateFiles, GroupsInByteOrderThenTheTotalWithItsPeriodStarts) {
  projection::Settings s;
  s.ValuationDate = *base::Date::FromYMD(2024, 12, 31);
  s.HorizonYears = 1;
  auto basis = std::make_shared<assumptions::Basis>();
  basis->Name = "term best estimate";
  basis->SourceFile = "lob/term.yaml";
  basis->SourceFiles = {"lob/term.yaml", "lob/base.yaml"};
  basis->SourceSHA256 = "abc";
  basis->FormatVersion = 2;
  const RunResult res = threeGroups();
  ASSERT_THAT(writeAggregates(dir(), res, 2, basisLookup({}, basis), s,
                              [](std::string_view) { return basisLabels{"none", "", "none", "", "none", ""}; }, {}),
              IsOk());
  auto flows = rows("aggregate_cashflows.csv");
  ASSERT_EQ(flows.size(), 9u);
  std::vector<std::string> order;
  for (size_t i = 1; i < flows.size(); ++i) order.push_back(flows[i][0] + " " + flows[i][1] + " " + flows[i][2]);
  EXPECT_EQ(order, (std::vector<std::string>{"a 1 2025-01-01", "a 2 2025-02-01", "b 1 2025-01-01", "b 2 2025-02-01",
                                             "c 1 2025-01-01", "c 2 2025-02-01", "ALL 1 2025-01-01",
                                             "ALL 2 2025-02-01"}));
  EXPECT_EQ(cell(flows, 2, "net_premiums"), "20.000000");
  EXPECT_EQ(flows[0].back(), "ci_claimants");  // no account value or feature family

  auto summary = rows("aggregate_summary.csv");
  ASSERT_EQ(summary.size(), 5u);
  ASSERT_GE(summary[0].size(), 51u);
  EXPECT_EQ(std::vector<std::string>(summary[0].begin() + 1, summary[0].begin() + 51), aggregateSummaryCols());
  EXPECT_EQ(summary[4][0], "ALL");
  EXPECT_EQ(cell(summary, 4, "basis_name"), "term best estimate");
  EXPECT_EQ(cell(summary, 4, "basis_sources"), "lob/term.yaml;lob/base.yaml");
  EXPECT_EQ(cell(summary, 4, "basis_format_version"), "2");
  EXPECT_EQ(cell(summary, 1, "valuation_date"), "2024-12-31");
  EXPECT_EQ(cell(summary, 1, "horizon_years"), "1");
  EXPECT_EQ(summary[0].back(), "basis_format_version");
}

TEST_F(AggregateFiles, TheCompanyTotalIsDescribedByAllLines) {
  projection::Settings s;  // no valuation date
  auto term = std::make_shared<assumptions::Basis>();
  term->Name = "term";
  term->SourceFile = "term.yaml";
  term->SourceSHA256 = "abc";
  RunResult res;
  res.Groups.emplace("term", Aggregate::New(1));
  res.Groups.emplace(TotalKey, Aggregate::New(1));
  ASSERT_THAT(writeAggregates(dir(), res, 1, basisLookup({{"term", term}}, allLinesBasis()), s,
                              [](std::string_view) { return basisLabels{}; }, {}),
              IsOk());
  auto summary = rows("aggregate_summary.csv");
  ASSERT_EQ(summary.size(), 3u);
  EXPECT_EQ(cell(summary, 1, "basis_name"), "term");
  EXPECT_EQ(cell(summary, 1, "basis_format_version"), "1");
  EXPECT_EQ(cell(summary, 2, "basis_name"), "(all lines)");
  for (const char* empty : {"basis_sha256", "basis_sources", "basis_format_version", "valuation_date",
                            "scenario_interest_file", "scenario_index_file"}) {
    EXPECT_EQ(cell(summary, 2, empty), "") << empty;
  }
}

TEST_F(AggregateFiles, AFolderThatCannotTakeTheFilesLeavesNothing) {
  projection::Settings s;
  const RunResult res = threeGroups();
  EXPECT_TRUE(writeAggregates(path("missing"), res, 2, basisLookup({}, allLinesBasis()), s,
                               [](std::string_view) { return basisLabels{}; }, {}));
  EXPECT_EQ(names(), std::vector<std::string>{});
}

}  // namespace
}  // namespace quorvelin::runner
