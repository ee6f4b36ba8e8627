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

TEST(Job, GuardTurnsACrashIntoAnError) {
  base::Error err = guard([]() -> base::Error { throw base::InternalError("index 7 out of range"); });
  const std::string text = err.Message();
  EXPECT_THAT(text, testing::StartsWith("internal error: index 7 out of range\n"));
  EXPECT_GT(text.size(), std::string("internal error: index 7 out of range\n").size());  // the stack follows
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

}  // namespace
}  // namespace quorvelin::gui
