#include "gui/tabs.h"

#include <gtest/gtest.h>


#include "gui/server.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::gui {
namespace {

const base::Time t0 = base::Time::Unix(1'800'000'000, 0);
base::Time at(int64_t seconds) { return t0.Add(base::Second * seconds); }

// One step of a tick sequence: what happens at second `at`, and what the
// tick at that second answers.
struct step {
  int64_t sec;
  std::string event;  // "ping A", "bye A", "busy", "" (a plain tick)
  std::string want;
};

TEST(Tabs, TickSequences) {
  struct Case {
    std::string name;
    std::vector<step> steps;
  };
  const std::string closed = "every browser tab closed";
  const std::string silent = "no contact from the browser for 10m0s";
  const Case cases[] = {
      {"no ping ever: never quits", {{0, "", ""}, {1000, "", ""}}},
      {"one tab says bye: quits after 5 seconds",
       {{0, "ping A", ""}, {1, "bye A", ""}, {6, "", ""}, {7, "", closed}}},
      {"two tabs, one says bye: stays",
       {{0, "ping A", ""}, {0, "ping B", ""}, {1, "bye A", ""}, {10, "", ""}, {20, "", ""}}},
      {"reload: bye then a ping from the new page",
       {{0, "ping A", ""}, {1, "bye A", ""}, {1, "ping A2", ""}, {10, "", ""}}},
      {"a bye from a tab that never pinged still counts",
       {{0, "ping A", ""}, {1, "bye A", ""}, {2, "bye X", ""}, {7, "", ""}, {8, "", closed}}},
      {"busy holds the exit until the work ends",
       {{0, "ping A", ""}, {1, "bye A", ""}, {7, "busy", ""}, {8, "", closed}}},
      {"silent tab: quits after 10 minutes",
       {{0, "ping A", ""}, {20, "", ""}, {40, "", ""}, {600, "", ""}, {601, "", silent}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tabs t;
    base::Time prev;
    // Ticks come every second between the steps, so no gap reads as a sleep.
    int64_t next = 0;
    for (const step& s : c.steps) {
      for (; next < s.sec; ++next) {
        ASSERT_EQ(t.check(at(next), prev, false), "") << "tick " << next;
        prev = at(next);
      }
      bool busy = false;
      if (s.event.starts_with("ping ")) t.ping(s.event.substr(5), at(s.sec));
      if (s.event.starts_with("bye ")) t.bye(s.event.substr(4), at(s.sec));
      if (s.event == "busy") busy = true;
      EXPECT_EQ(t.check(at(s.sec), prev, busy), s.want) << "second " << s.sec;
      prev = at(s.sec);
      next = s.sec + 1;
    }
  }
}

TEST(Tabs, SleepOrClockChangeRestartsTheClocks) {
  for (int64_t gap : {7200, -7200}) {
    SCOPED_TRACE(gap);
    tabs t;
    t.ping("A", at(0));
    EXPECT_EQ(t.check(at(1), at(0), false), "");
    // Two hours asleep: the tick after waking restarts the counting.
    EXPECT_EQ(t.check(at(1 + gap), at(1), false), "");
    EXPECT_EQ(t.check(at(2 + gap), at(1 + gap), false), "");
    EXPECT_EQ(t.check(at(1 + gap + 600), at(gap + 600), false), "");
    EXPECT_EQ(t.check(at(2 + gap + 600), at(1 + gap + 600), false), "no contact from the browser for 10m0s");
  }
}

TEST(Tabs, FirstPingFiresOnce) {
  tabs t;
  auto first = t.firstPing();
  EXPECT_FALSE(first->waitFor(base::Duration()));
  t.ping("A", at(0));
  EXPECT_TRUE(first->waitFor(base::Duration()));
  EXPECT_EQ(t.firstPing(), first);
}

TEST(ExitWhenIdle, EndsWithTheReasonAndHoldsWhileBusy) {
  testkit::TempDir d;
  Options o;
  o.ConfigDir = d.path("cfg");
  auto s = Server::New("run.yaml", o);
  ASSERT_THAT(s, testkit::IsOk());
  Server& srv = **s;
  auto post = [&](const std::string& path, const std::string& body) {
    Request req;
    req.method = "POST";
    req.path = path;
    req.headers = {{"X-Token", srv.Token()}};
    req.query = {{"t", srv.Token()}, {"id", "A"}};
    req.body = body;
    Response res;
    srv.ServeHTTP(req, res);
    EXPECT_EQ(res.status, 200) << path;
  };
  // The routes stamp the real time; the ticks count from it.
  const base::Time start = base::Now();
  post("/api/ping", R"({"id":"A"})");
  post("/api/bye", "");
  ASSERT_TRUE(srv.run.claim(nullptr, nullptr));  // a run holds the exit
  int64_t n = -1;
  std::string reason;
  int64_t quitAt = -1;
  srv.ExitWhenIdle(
      [&]() -> std::optional<base::Time> {
        if (++n > 30) return std::nullopt;
        if (n == 12) srv.run.finish(nullptr);
        return start.Add(base::Second * n);
      },
      [&](const std::string& r) {
        reason = r;
        quitAt = n;
      });
  EXPECT_EQ(reason, "every browser tab closed");
  EXPECT_EQ(quitAt, 12);
}

}  // namespace
}  // namespace quorvelin::gui
