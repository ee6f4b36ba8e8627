#include "runner/shared.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quorvelin::runner {
namespace {

using ::testing::ElementsAre;

TEST(WorkbookLabelFor, LinesScenarioAndSensitivity) {
  shared st;
  auto set = std::make_shared<projection::Settings>();
  st.settings = set;
  st.sensitivity = "lapse up";
  st.labels.reserve = "default basis";
  auto vm20 = std::make_shared<ReserveBasis>();
  vm20->Name = "VM-20";
  st.resBasis = std::make_shared<const std::map<std::string, ReserveBasisPtr>>(
      std::map<std::string, ReserveBasisPtr>{{"term", vm20}, {"annuity", nullptr}});
  std::vector<projection::Line> lines(3);
  lines[0].Name = "term";
  lines[0].Product = "term";
  lines[1].Name = "annuity";
  lines[1].Product = "spia";
  lines[2].Name = "wl";
  lines[2].Product = "whole_life";
  Options o;
  o.Version = "2.0";

  workbookLabel l = st.workbookLabelFor(o, "term", 4, lines);
  EXPECT_EQ(l.line, "term");
  EXPECT_EQ(l.scenario, 0);  // the projection runs no scenarios
  EXPECT_EQ(l.sensitivity, "lapse up");
  EXPECT_EQ(l.version, "2.0");
  EXPECT_THAT(l.lines, ElementsAre(workbookLine{"term", "term", "VM-20"}, workbookLine{"annuity", "spia", "none"},
                                   workbookLine{"wl", "whole_life", "default basis"}));

  set->ScenarioRun = "base";
  EXPECT_EQ(st.workbookLabelFor(o, "", 4, {}).scenario, 4);
}

}  // namespace
}  // namespace quorvelin::runner
