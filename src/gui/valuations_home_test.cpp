#include "gui/valuations_home.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "gui/server.h"
#include "platform/sha256.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::gui {
namespace {

using testkit::IsOk;

TEST(ValuationsBlock, SplitsAroundTheBlock) {
  struct blockCase {
    std::string text{};
    std::string before{}, block{}, after{};
    bool found;
  };
  const std::vector<blockCase> cases = {
      {"a: 1\n", "a: 1\n", "", "", false},
      {"a: 1\nvaluations:\n  - {name: x, file: x.yaml}\nb: 2\n", "a: 1\n",
       "valuations:\n  - {name: x, file: x.yaml}\n", "b: 2\n", true},
      // Items written in the first column belong to it; trailing blank lines
      // and a comment in the first column do not.
      {"valuations:\n- name: x\n  file: x.yaml\n\n\n# next\nb: 2\n", "", "valuations:\n- name: x\n  file: x.yaml\n",
       "\n\n# next\nb: 2\n", true},
      {"valuations:\n  - {name: x, file: x.yaml}\n---\n", "", "valuations:\n  - {name: x, file: x.yaml}\n", "---\n",
       true},
      {"valuations: []", "", "valuations: []", "", true},
  };
  for (const blockCase& c : cases) {
    SCOPED_TRACE(c.text);
    const valuationsSplit s = valuationsBlock(c.text);
    EXPECT_EQ(s.before, c.before);
    EXPECT_EQ(s.block, c.block);
    EXPECT_EQ(s.after, c.after);
    EXPECT_EQ(s.found, c.found);
    EXPECT_EQ(s.before + s.block + s.after, c.text);
  }
}

TEST(HomeSummary, CountsProjectionsAndValuations) {
  struct summaryCase {
    std::vector<std::string> projections{};
    std::vector<std::string> valuations{};
    std::string want{};
  };
  const std::vector<summaryCase> cases = {
      {{}, {}, "0 projections"},
      {{"up_to_date", "not_run", "up_to_date"}, {}, "3 projections · 1 not run yet"},
      {{"failed", "up_to_date"}, {"not_run"}, "1 valuation · 2 projections · 1 projection out of date · 1 valuation not run"},
      {{"untracked", "out_of_date", "not_run"}, {}, "3 projections · 2 out of date · 1 not run yet"},
      {{"up_to_date"}, {}, "1 projection · all up to date"},
      {{}, {"up_to_date", "up_to_date"}, "2 valuations · 0 projections · all up to date"},
      {{"not_run", "not_run"}, {"out_of_date", "running", ""},
       "3 valuations · 2 projections · 2 projections not run · 1 valuation out of date · 1 valuation running · 1 "
       "valuation could not be read"},
  };
  for (const summaryCase& c : cases) {
    std::vector<homeValuation> rows{};
    for (const std::string& s : c.valuations) rows.push_back(homeValuation{.state = s});
    EXPECT_EQ(homeSummary(c.projections, rows), c.want);
  }
  std::vector<std::string> many(1200, "up_to_date");
  EXPECT_EQ(homeSummary(many, {}), "1,200 projections · all up to date");
}

TEST(SameModel, FollowsRecordedEditsElseDropsTheValuations) {
  testkit::TempDir d;
  Options o;
  o.ConfigDir = d.path("cfg");
  auto s = Server::New(d.path("m/run.yaml"), o);
  ASSERT_THAT(s, IsOk());
  Server& srv = **s;
  const std::string base = "lines_of_business:\n  - name: term\n";
  const std::string model = d.write("m/projection.yaml", base + "valuations:\n  - {name: a, file: a.yaml}\n");
  const std::string other = d.write("m/other.yaml", base);
  srv.OpenModel(model);
  const std::string now = platform::SHA256Hex(base + "valuations:\n  - {name: a, file: a.yaml}\n");
  const std::string c = std::string(64, 'c'), b = std::string(64, 'b');
  // Without a record, the text less its valuations must hash to the record.
  EXPECT_TRUE(srv.sameModel(disk(), model, now, platform::SHA256Hex(base)));
  EXPECT_FALSE(srv.sameModel(disk(), model, now, c));
  EXPECT_FALSE(srv.sameModel(disk(), other, platform::SHA256Hex(base), platform::SHA256Hex(base)));
  // Edits A→B and B→C recorded: a run recorded at C still matches A.
  srv.changePrefs([&](prefs& p) { p.model_edits = {{now, b}, {b, c}}; });
  EXPECT_TRUE(srv.sameModel(disk(), model, now, c));
  // A loop ends the walk.
  srv.changePrefs([&](prefs& p) { p.model_edits = {{now, b}, {b, now}}; });
  EXPECT_FALSE(srv.sameModel(disk(), model, now, c));
}

}  // namespace
}  // namespace quorvelin::gui
