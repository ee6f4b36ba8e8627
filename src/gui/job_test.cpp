#include "gui/job.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>

#include "gui/errors.h"
#include "testkit/matchers.h"

namespace quorvelin::gui {
namespace {

using testkit::HasMessage;

TEST(Job, TwoClaimsAtOnceOneWinsTheOtherIsCancelled) {
  for (int round = 0; round < 20; ++round) {
    runState slot;
    std::atomic<int> won{0};
    std::atomic<int> cancelled{0};
    std::barrier sync(2);
    auto claimer = [&] {
      std::stop_source stop;
      sync.arrive_and_wait();
      if (slot.claim([stop]() mutable { stop.request_stop(); }, [&] { slot.name = "run"; })) {
        ++won;
      } else if (stop.stop_requested()) {
        ++cancelled;
      }
    };
    std::thread a(claimer), b(claimer);
    a.join();
    b.join();
    EXPECT_EQ(won.load(), 1);
    EXPECT_EQ(cancelled.load(), 1);
    EXPECT_TRUE(slot.isRunning());
  }
}

TEST(Job, ElapsedAndStop) {
  job j;
  {
    std::lock_guard lock(j.mu);
    EXPECT_EQ(j.elapsed(), base::Duration());
  }
  j.stop();  // free slot: nothing
  bool cancelled = false;
  ASSERT_TRUE(j.claim([&] { cancelled = true; }, [&] { j.began = base::Now().Add(-base::Second); }));
  j.stop();
  EXPECT_TRUE(cancelled);
  j.finish(nullptr);
  std::lock_guard lock(j.mu);
  const base::Duration fixed = j.elapsed();
  EXPECT_GE(fixed, base::Second);
  EXPECT_EQ(j.elapsed(), fixed);
}

TEST(Job, HoldsAndConflicts) {
  runState run;
  auto release = holdJob(run, "Opening a model");
  ASSERT_TRUE(release.has_value());
  EXPECT_THAT(activeRunConflict(run), HasMessage("Opening a model is in progress; wait a moment and try again"));
  auto second = holdJob(run, "Saving");
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(base::As<httpError>(second.error())->code, 409);
  (*release)();
  EXPECT_FALSE(run.isRunning());
  ASSERT_TRUE(run.claim(nullptr, [&] { run.name = "/m/run.yaml"; }));
  EXPECT_THAT(activeRunConflict(run),
              HasMessage("a run is in progress: /m/run.yaml; wait for it to finish or stop it"));
  run.finish(nullptr);
  ASSERT_TRUE(run.claim(nullptr, [&] { run.name.clear(); }));
  EXPECT_THAT(activeRunConflict(run),
              HasMessage("a run is in progress: the current run; wait for it to finish or stop it"));
}

[[gnu::noinline]] base::Error failDeepInside() { throw base::InternalError("index 7 out of range"); }

TEST(Job, GuardTurnsACrashIntoAnError) {
  base::Error err = guard([]() -> base::Error { return failDeepInside(); });
  const std::string text = err.Message();
  EXPECT_THAT(text, testing::StartsWith("internal error: index 7 out of range\n"));
  // The stack is the one where the error was thrown, not where guard caught it.
  EXPECT_THAT(text, testing::HasSubstr("failDeepInside"));
  EXPECT_THAT(guard([]() -> base::Error { throw std::runtime_error("boom"); }).Message(),
              testing::StartsWith("internal error: boom\n"));
  EXPECT_EQ(statusError(err), "internal error: index 7 out of range (the details are in the run log)");
  EXPECT_EQ(statusError(base::New("internal error: once")), "internal error: once");
  EXPECT_THAT(guard([] { return base::New("plain"); }), HasMessage("plain"));
}

TEST(Messages, RewordsAndJoins) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"lapse.rate is missing (or the deprecated lapse_rate)", "lapse.rate is missing"},
      {"line a: reads index SPX from the index scenarios, so give projection.scenarios.index",
       "line a reads index SPX from the index scenarios: choose projection.scenarios.index"},
      {"asset b reads tenor 10y, so give projection.scenarios.interest",
       "asset b reads the 10y scenario rate: choose projection.scenarios.interest"},
      {"asset c reads a tenor, so give x", "asset c reads a scenario rate: choose x"},
      {"the file needs scenarios: give projection.scenarios.interest", "the file needs scenarios: choose projection.scenarios.interest"},
      {"bond d is a floater, so give a curve", "bond d is a floater, which reads a scenario rate: choose a curve"},
      {"asset cashflow_id C7 has no rows", "asset its cash flows (C7) have no rows"},
  };
  for (const Case& c : cases) EXPECT_EQ(uiText(c.in).text, c.want) << c.in;

  base::Error joined = base::Join({base::New("first\nsecond"), base::Errorf("wrapped: %w", base::New("third")),
                                   base::New("first")});
  std::vector<message> all = uiMessages(joined);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2].text, "wrapped: third");
  EXPECT_EQ(uiMessage(joined).text, "first; second; wrapped: third");
  EXPECT_EQ(uiMessage(base::Error()).text, "");
  checkResult f = failed(joined);
  EXPECT_FALSE(f.ok);
  EXPECT_EQ(f.errors, (std::vector<std::string>{"first", "second", "wrapped: third"}));
}

TEST(Messages, KeysBecomeLabelsAndPathsBaseNames) {
  struct Case {
    std::string in, text, title;
    std::vector<std::string> refs;
  };
  const Case cases[] = {
      {"/models/a/config/projection.yaml: issue_age must be a whole number", "Issue age must be a whole number",
       "/models/a/config/projection.yaml: issue age must be a whole number", {"issue_age"}},
      {"the \"issue_age\" of row 3 is blank", "the \"Issue age\" of row 3 is blank", "", {"issue_age"}},
      {"column \"issue_age\" is not in the file", "column \"issue_age\" is not in the file", "", {}},
      {"/m/tables/q.csv has no rows", "q.csv has no rows", "/m/tables/q.csv has no rows", {}},
      {"us_stat has no method for product fia yet (wave 2)",
       "the US statutory reserve method is not available for Fixed indexed annuity (FIA) in this version", "", {}},
      {"us_stat has no method for product zzz", "the US statutory reserve method is not available for zzz in this version",
       "", {}},
      {"line 3: string was used where mapping is expected",
       "line 3: this is not a description file (a line of text where its keys are expected)", "", {}},
      {"riders[1].premium.rate is negative", "riders[1].premium.rate is negative", "", {}},
      {"face and issue_age disagree", "face and issue age disagree", "", {"issue_age"}},
      // A key inside a block the products require reads as the key alone.
      {"universal_life.issue_age is negative", "Issue age is negative", "", {"universal_life.issue_age"}},
      {"\"https://example.com/a/b.csv\" is not a web address", "\"https://example.com/a/b.csv\" is not a web address",
       "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    message m = uiText(c.in);
    EXPECT_EQ(m.text, c.text);
    EXPECT_EQ(m.title, c.title);
    std::vector<std::string> keys;
    for (const messageRef& r : m.refs) keys.push_back(r.key);
    EXPECT_EQ(keys, c.refs);
  }
  message one = uiText("issue_age and issue_age");
  ASSERT_EQ(one.refs.size(), 1u);
  EXPECT_EQ(one.refs[0].where, "on Policies \u203a In-force file");
  EXPECT_EQ(one.refs[0].href, "#/product/{line}/policies/inforce");

  // A file that cannot be found keeps its own words, paths and all.
  const std::string missing =
      "/models/a/config/projection.yaml: mortality.table: the file /models/a/tables/x.csv cannot be found";
  std::vector<message> ms = uiMessages(base::New(missing));
  ASSERT_EQ(ms.size(), 1u);
  EXPECT_EQ(ms[0].text, missing);
  EXPECT_TRUE(ms[0].title.empty());

  message joined = uiMessage(base::Join({base::New("A"), base::New("/m/x.csv: bad")}));
  EXPECT_EQ(joined.text, "A; x.csv: bad");
  EXPECT_EQ(joined.title, "A; /m/x.csv: bad");
}

TEST(Messages, LabelInSentence) {
  EXPECT_EQ(labelInSentence("Mortality table", false), "mortality table");
  EXPECT_EQ(labelInSentence("Mortality table", true), "Mortality table");
  EXPECT_EQ(labelInSentence("US statutory reserve", false), "US statutory reserve");
  EXPECT_EQ(labelInSentence("X", false), "X");
}

}  // namespace
}  // namespace quorvelin::gui
