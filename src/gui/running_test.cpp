#include "gui/running.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "base/io.h"
#include "base/path.h"
#include "gui/server.h"
#include "platform/json.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::gui {
namespace {

using testing::EndsWith;
using testing::HasSubstr;
using testkit::IsOk;

struct statusView {
  bool running = false;
  bool started = false;
  std::string log, error, stopped, out, elapsed, instance, kind;
  int64_t next = -1, seq = -1;
  std::optional<runQueue> queue;
  template <class V>
  void visitFields(V&& v) {
    v("running", running);
    v("started", started);
    v("log", log);
    v("error", error);
    v("stopped", stopped);
    v("out", out);
    v("elapsed", elapsed);
    v("instance", instance);
    v("kind", kind);
    v("next", next);
    v("seq", seq);
    v("queue", queue);
  }
};

// A server over a temporary model whose runs are a fake: the fake advances
// the progress counters, logs and then does what the run file's name says.
class Runs : public testkit::TempDirTest {
 protected:
  void SetUp() override {
    Options o;
    o.ConfigDir = path("cfg");
    o.HomeDir = dir();
    o.Version = "9.9.9";
    o.Opener = [](const std::string&) { return base::Error(); };
    auto s = Server::New(path("m/config/run.yaml"), o);
    ASSERT_THAT(s, IsOk());
    srv = std::move(*s);
    write("m/config/projection.yaml", "lines_of_business: []\n");
    saved = runProjection;
    runProjection = [this](std::stop_token stop, const runner::Options& o) -> base::Error {
      ran.push_back(base::filepath::Base(o.Out));
      o.Progress->Total = 5;
      o.Progress->Done = 2;
      *o.Log << "projecting " << o.Out << "\n";
      const std::string name = base::filepath::Base(o.Out);
      if (name.starts_with("fail")) return base::New("the line term does not load");
      if (name.starts_with("crash")) throw std::runtime_error("bad index");
      if (name.starts_with("wait")) {
        waiting = true;
        while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return base::ErrCanceled();
      }
      return base::Error();
    };
  }
  void TearDown() override {
    srv->run.stop();
    waitIdle();
    runProjection = saved;
  }
  // A run file writing to the output folder `out`, relative to the config folder.
  std::string runFile(const std::string& name, const std::string& out) {
    return write("m/config/" + name + ".yaml",
                 "projection: projection.yaml\n" + (out.empty() ? "" : "out: ../" + out + "\n"));
  }
  Response call(const std::string& method, const std::string& target, const std::string& body = "") {
    Request req;
    req.method = method;
    req.path = target;
    if (size_t q = target.find('?'); q != std::string::npos) {
      req.path = target.substr(0, q);
      const std::string kv = target.substr(q + 1);
      const size_t eq = kv.find('=');
      req.query.emplace(kv.substr(0, eq), kv.substr(eq + 1));
    }
    req.headers = {{"X-Token", srv->Token()}};
    req.body = body;
    Response res;
    srv->ServeHTTP(req, res);
    return res;
  }
  statusView status(const std::string& since = "0") {
    statusView s;
    EXPECT_THAT(platform::DecodeJSON(call("GET", "/api/run/status?since=" + since).body, s), IsOk());
    return s;
  }
  void waitIdle() {
    for (int i = 0; i < 5000 && srv->run.isRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_FALSE(srv->run.isRunning());
  }
  void waitWaiting() {
    for (int i = 0; i < 5000 && !waiting; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(waiting);
    waiting = false;
  }

  std::unique_ptr<Server> srv;
  runEntry saved;
  std::vector<std::string> ran;  // written by the run task only while a test waits
  std::atomic<bool> waiting{false};
};

TEST_F(Runs, StatusBeforeAnyJob) {
  statusView s = status();
  EXPECT_FALSE(s.started);
  EXPECT_FALSE(s.running);
  EXPECT_EQ(s.log, "");
  EXPECT_EQ(s.next, 0);
  EXPECT_EQ(s.elapsed, "0s");
  EXPECT_EQ(s.seq, 0);
  EXPECT_EQ(s.instance, srv->run.instance);
}

TEST_F(Runs, OneRunAtATimeAndAStopKeepsTheCounts) {
  const std::string rf = runFile("run", "wait");
  Response first = call("POST", "/api/run", R"({"path":")" + rf + R"("})");
  Response second = call("POST", "/api/run", R"({"path":")" + rf + R"("})");
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.body, R"({"out":")" + path("m/wait") + "\"}\n");
  EXPECT_EQ(second.status, 409);
  waitWaiting();
  EXPECT_EQ(call("POST", "/api/run/stop").body, "\"ok\"\n");
  waitIdle();
  statusView s = status();
  EXPECT_EQ(s.stopped, "stopped by the user after 2 of 5 records");
  EXPECT_EQ(s.error, "");
  EXPECT_EQ(s.seq, 1);
  EXPECT_EQ(s.kind, "projection");
  EXPECT_THAT(s.log, testing::StartsWith("run file    " + rf + "\nprojecting "));
  EXPECT_EQ(read("m/wait/run_log.txt"), s.log);
  EXPECT_THAT(s.log, EndsWith("\nSTOPPED: stopped by the user after 2 of 5 records\n"));
  EXPECT_TRUE(srv->Prefs().output_speeds.empty());  // a stopped run gives no speed
  EXPECT_EQ(srv->Prefs().outputs, std::vector<std::string>{path("m/wait")});
}

TEST_F(Runs, StatusSendsTheLogFromSince) {
  ASSERT_EQ(call("POST", "/api/run", R"({"path":")" + runFile("run", "out") + R"("})").status, 200);
  waitIdle();
  const statusView whole = status();
  ASSERT_GT(whole.next, 4);
  EXPECT_EQ(status("4").log, whole.log.substr(4));
  for (const std::string since : {"-3", "99999", "abc", ""}) EXPECT_EQ(status(since).log, whole.log) << since;
  EXPECT_EQ(srv->Prefs().output_speeds.count(path("m/out")), 1u);
}

TEST_F(Runs, RefusedSetUpsFreeTheSlot) {
  Response none = call("POST", "/api/run", R"({"path":")" + runFile("run", "") + R"("})");
  EXPECT_EQ(none.status, 400);
  EXPECT_THAT(none.body, HasSubstr("choose an output folder"));
  EXPECT_FALSE(srv->run.isRunning());
  EXPECT_EQ(call("POST", "/api/run", R"({"path":")" + path("m/config/missing.yaml") + R"("})").status, 400);
  EXPECT_EQ(call("POST", "/api/run/queue", R"({"runs":[]})").status, 400);
  EXPECT_EQ(call("POST", "/api/run", R"({"path":")" + runFile("ok", "out") + R"("})").status, 200);
}

TEST_F(Runs, ACrashEndsTheRunWithItsStackInTheLog) {
  ASSERT_EQ(call("POST", "/api/run", R"({"path":")" + runFile("run", "crash") + R"("})").status, 200);
  waitIdle();
  statusView s = status();
  EXPECT_THAT(s.error, HasSubstr("bad index"));
  EXPECT_THAT(s.error, EndsWith(" (the details are in the run log)"));
  EXPECT_EQ(s.error.find('\n'), std::string::npos);
  const std::string log = read("m/crash/run_log.txt");
  EXPECT_THAT(log, HasSubstr("\nERROR: internal error: bad index\n"));
  EXPECT_GT(std::count(log.begin(), log.end(), '\n'), 4);  // the stack follows
  EXPECT_EQ(call("POST", "/api/run", R"({"path":")" + runFile("again", "out") + R"("})").status, 200);
}

TEST_F(Runs, AQueueGoesOnPastAFailure) {
  const std::string body = R"({"runs":[{"path":")" + runFile("a", "ok1") + R"("},{"path":")" +
                           runFile("b", "fail") + R"("},{"path":")" + runFile("c", "ok3") + R"("}]})";
  Response r = call("POST", "/api/run/queue", body);
  EXPECT_EQ(r.body, "{\"total\":3}\n");
  waitIdle();
  statusView s = status();
  ASSERT_TRUE(s.queue);
  EXPECT_EQ(s.queue->Done, 3);
  ASSERT_EQ(s.queue->Failed.size(), 1u);
  EXPECT_EQ(s.queue->Failed[0].run_file, path("m/config/b.yaml"));
  EXPECT_EQ(s.queue->Failed[0].error, "the line term does not load");
  EXPECT_FALSE(s.queue->Active);
  EXPECT_EQ(s.queue->Current, "");
  EXPECT_EQ(ran, (std::vector<std::string>{"ok1", "fail", "ok3"}));
  EXPECT_EQ(s.seq, 4);  // the queue's start and each of its runs
  EXPECT_TRUE(platform::Exists(path("m/fail/run_log.txt")));
  // A single run drops the finished queue.
  ASSERT_EQ(call("POST", "/api/run", R"({"path":")" + runFile("d", "ok4") + R"("})").status, 200);
  waitIdle();
  EXPECT_FALSE(status().queue);
}

TEST_F(Runs, AStopDuringAQueueRunsNoMore) {
  const std::string body = R"({"runs":[{"path":")" + runFile("a", "ok1") + R"("},{"path":")" +
                           runFile("b", "wait") + R"("},{"path":")" + runFile("c", "ok3") + R"("}]})";
  ASSERT_EQ(call("POST", "/api/run/queue", body).status, 200);
  waitWaiting();
  call("POST", "/api/run/stop");
  waitIdle();
  statusView s = status();
  EXPECT_EQ(s.stopped, "stopped by the user after 2 of 5 records");
  ASSERT_TRUE(s.queue);
  EXPECT_EQ(s.queue->Done, 2);
  EXPECT_TRUE(s.queue->Failed.empty());
  EXPECT_FALSE(s.queue->Active);
  EXPECT_EQ(ran, (std::vector<std::string>{"ok1", "wait"}));
}

TEST_F(Runs, CheckNamesLinesNotReadyInsteadOfTheSettingsError) {
  write("m/config/projection.yaml", R"(valuation_date: not a date
lines_of_business:
  - name: term
    inforce: inforce/term.csv
  - name: sales
    product: term
    new_business: sales.yaml
  - name: other
    product: term
)");
  const std::string rf = write("m/config/run.yaml", "projection: projection.yaml\nout: ../out\nlines: [term, sales]\n");
  checkResult c;
  ASSERT_THAT(platform::DecodeJSON(call("POST", "/api/check", R"({"path":")" + rf + R"("})").body, c), IsOk());
  EXPECT_FALSE(c.ok);
  EXPECT_EQ(c.errors, std::vector<std::string>{"product term: choose a product type"});
  runner::RunFile all;
  all.Projection = "projection.yaml";
  base::Error err = missingInforce(rf, all);
  EXPECT_THAT(err.Message(), HasSubstr("product other has no in-force file"));
  EXPECT_THAT(err.Message(), testing::Not(HasSubstr("product sales")));
}

TEST_F(Runs, CheckRunsTheRunnersChecks) {
  // Past the route's own checks, the run's dry run decides: a projection
  // file the run cannot load is a problem, not a run that would start.
  write("m2/config/inforce/term.csv", "policy_id\n");
  write("m2/config/projection.yaml", R"(valuation_date: not a date
lines_of_business:
  - name: term
    product: term
    inforce: inforce/term.csv
)");
  const std::string rf = write("m2/config/run.yaml", "projection: projection.yaml\nout: ../out\n");
  checkResult c;
  ASSERT_THAT(platform::DecodeJSON(call("POST", "/api/check", R"({"path":")" + rf + R"("})").body, c), IsOk());
  EXPECT_FALSE(c.ok);
  EXPECT_FALSE(c.errors.empty());
}

TEST(FmtElapsed, RoundsAsThePagesShow) {
  struct Case {
    int64_t ms;
    std::string want;
  };
  const Case cases[] = {{0, "0s"}, {350, "350ms"}, {999, "999ms"}, {1040, "1s"},
                        {61250, "1m1.3s"}, {60000, "1m0s"}, {3723400, "1h2m3.4s"}};
  for (const Case& c : cases) EXPECT_EQ(fmtElapsed(c.ms * base::Millisecond), c.want) << c.ms;
}

}  // namespace
}  // namespace quorvelin::gui
