#include "runner/company.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "testkit/matchers.h"

namespace quorvelin::runner {
namespace {

using engine::Aggregate;
using engine::TotalKey;
using testkit::HasMessage;
using testkit::IsOk;

// A line result whose total has `policies` policies over 12 months.
lineResult lineOf(double policies) {
  lineResult lr;
  Aggregate total = Aggregate::New(12);
  total.Records = 1;
  total.Policies = policies;
  total.InForce[0] = policies;
  lr.res.Groups.emplace(TotalKey, std::move(total));
  lr.info.rejected = 1;
  return lr;
}

TEST(Company, EachLineIsProjectedOnceAndAddedInRunOrder) {
  auto settings = std::make_shared<projection::Settings>();
  settings->HorizonYears = 1;
  shared sh;
  sh.settings = settings;
  std::vector<projection::Line> lines(3);
  lines[0].Name = "b";
  lines[1].Name = "a";
  lines[2].Name = "c";
  std::vector<std::string> projected;
  lineProjector projector = [&](const projection::Line& l) -> base::Result<projectedLine> {
    projected.push_back(l.Name);
    return projectedLine{lineOf(l.Name == "a" ? 1 : 2), true};
  };
  std::vector<std::string> printed;
  companyPrinter printer = [&](const engine::RunResult& c) { printed = c.GroupKeys(); };
  std::ostringstream log;
  scenarioResults results;
  base::Result<companyBuild> c = buildCompany(sh, 0, lines, results, nullptr, projector, printer, log);
  ASSERT_THAT(c, IsOk());
  EXPECT_EQ(projected, (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(printed, (std::vector<std::string>{"a", "b", "c", TotalKey}));
  EXPECT_EQ(c->res.Groups.at(TotalKey).Policies, 5);
  EXPECT_EQ(c->res.Groups.at(TotalKey).InForce[0], 5);
  EXPECT_FALSE(c->stmts);
  EXPECT_EQ(results.info.at(0).size(), 3u);

  // A line left out of the projection is taken from the base run.
  scenarioResults base = results;
  base.company[0] = c->res;
  projected.clear();
  projector = [&](const projection::Line& l) -> base::Result<projectedLine> {
    projected.push_back(l.Name);
    if (l.Name != "a") return projectedLine{{}, false};
    return projectedLine{lineOf(10), true};
  };
  scenarioResults again;
  base::Result<companyBuild> d = buildCompany(sh, 0, lines, again, &base, projector, nullptr, log);
  ASSERT_THAT(d, IsOk());
  EXPECT_EQ(d->res.Groups.at(TotalKey).Policies, 14);
  EXPECT_EQ(again.info.at(0).at("b").rejected, 1);

  // A failing line ends the build.
  projector = [](const projection::Line& l) -> base::Result<projectedLine> {
    return base::Errorf("line %s: broken", l.Name);
  };
  EXPECT_THAT(buildCompany(sh, 0, lines, again, nullptr, projector, nullptr, log), HasMessage("line b: broken"));
}

}  // namespace
}  // namespace quorvelin::runner
