#include "gui/running.h"

#include <charconv>
#include <memory>
#include <thread>

#include "base/format.h"
#include "base/io.h"
#include "base/path.h"
#include "base/strings.h"
#include "gui/errors.h"
#include "gui/handle.h"
#include "gui/lines.h"
#include "gui/server.h"
#include "runner/check.h"
#include "runner/run.h"
#include "runner/store.h"
#include "settings/settings.h"

namespace quorvelin::gui {

namespace {

struct queueReq {
  std::vector<saveReq> runs;
  template <class V>
  void visitFields(V&& v) {
    v("runs", runs);
  }
};

struct runResp {
  std::string out;
  template <class V>
  void visitFields(V&& v) {
    v("out", out);
  }
};

struct queueResp {
  int64_t total = 0;
  template <class V>
  void visitFields(V&& v) {
    v("total", total);
  }
};

struct statusResp {
  std::string kind;
  std::string name;
  bool running = false;
  std::string log;
  int64_t next = 0;
  std::string error;
  std::string stopped;
  std::string out;
  std::string run_file;
  bool started = false;
  std::string elapsed;
  int64_t seq = 0;
  std::string instance;
  std::string result_summary, result_signed, result_href, done_note;
  std::string quiet_note, quiet_link, quiet_href;
  bool file_error = false;
  std::optional<runQueue> queue;
  bool quiet = false;  // whether the quiet keys are sent
  template <class V>
  void visitFields(V&& v) {
    v("kind", kind);
    v("name", name);
    v("running", running);
    v("log", log);
    v("next", next);
    v("error", error);
    v("stopped", stopped);
    v("out", out);
    v("run_file", run_file);
    v("started", started);
    v("elapsed", elapsed);
    v("seq", seq);
    v("instance", instance);
    v("result_summary", result_summary, {.omitempty = true});
    v("result_signed", result_signed, {.omitempty = true});
    v("result_href", result_href, {.omitempty = true});
    v("done_note", done_note, {.omitempty = true});
    v("file_error", file_error, {.omitempty = true});
    v("queue", queue, {.omitempty = true});
  }
};

// The quiet end's keys travel even when their link texts are empty, so they
// get their own record around the status.
struct quietStatusResp : statusResp {
  template <class V>
  void visitFields(V&& v) {
    statusResp::visitFields(v);
    v("quiet_note", quiet_note);
    v("quiet_link", quiet_link);
    v("quiet_href", quiet_href);
  }
};

bool selected(const runner::RunFile& rf, const std::string& name) {
  if (rf.Lines.empty()) return true;
  for (const std::string& l : rf.Lines)
    if (l == name) return true;
  return false;
}

// A job's end: a stop, a failure or a success, with the log kept beside
// the outputs.
void recordEnd(Server& srv, const std::stop_source& stop, const base::Error& err, const std::string& out) {
  runState& run = srv.run;
  std::string log;
  int64_t done = 0;
  base::Duration took;
  {
    std::lock_guard lock(run.mu);
    const bool cancelled = err && (base::Is(err, base::ErrCanceled()) || stop.stop_requested());
    if (cancelled) {
      run.stopped = base::Sprintf("stopped by the user after %d of %d records", run.progress->Done.load(),
                                  run.progress->Total.load());
      run.log += base::Sprintf("\nSTOPPED: %s\n", run.stopped);
    } else if (err) {
      run.err = statusError(err);
      run.log += base::Sprintf("\nERROR: %s\n", err.Message());
    }
    log = run.log;
    done = run.progress->Done.load();
    took = run.elapsed();
  }
  if (!err) srv.recordSpeed(out, done, took);
  if (!out.empty()) (void)disk().Write(base::filepath::Join({out, "run_log.txt"}), log);
}

// Starts a run's log and state; the caller has built the options.
void beginRun(Server& srv, runner::Options& o, const std::string& path) {
  runState& run = srv.run;
  srv.rememberOutput(o.Out, path);
  auto progress = std::make_shared<runner::Progress>();
  {
    std::lock_guard lock(run.mu);
    run.kind = "projection";
    run.name = path;
    run.clearResult();
    run.err.clear();
    run.stopped.clear();
    run.out = o.Out;
    run.began = base::Now();
    run.ended = base::Time();
    run.runFile = absOrSame(path);
    run.progress = progress;
    run.log.clear();
    ++run.seq;
  }
  o.Log = &run.stream();
  o.Progress = progress;
  run.Write(base::Sprintf("%-12s%s\n", "run file", path));
}

base::Result<Reply> checkRoute(Request& req) {
  saveReq body;
  QV_TRY(readJSON(req, body));
  auto check = [&]() -> base::Error {
    QV_ASSIGN_OR_RETURN(runner::RunFile rf, runner::LoadRunFile(body.path));
    QV_TRY(missingInforce(body.path, rf));
    runner::Options o = rf.Options(body.path);
    if (body.skip_sensitivities) o.Sensitivities.clear();
    return checkProjection(o);
  };
  if (base::Error err = check()) return JSON(failed(err));
  checkResult ok;
  ok.ok = true;
  return JSON(ok);
}

base::Result<Reply> runRoute(Server& srv, Request& req) {
  saveReq body;
  QV_TRY(readJSON(req, body));
  std::stop_source stop;
  runState& run = srv.run;
  if (!run.claim([stop]() mutable { stop.request_stop(); }, [&] { run.clearResult(); }))
    return activeRunConflict(run);
  base::Result<runner::Options> o = runOptions(srv, body.path, body.skip_sensitivities);
  if (!o) {
    run.unclaim();
    stop.request_stop();
    return o.error();
  }
  {
    std::lock_guard lock(run.mu);
    run.queue.reset();
  }
  beginRun(srv, *o, body.path);
  const std::string out = o->Out;
  std::thread([&srv, stop, opts = std::move(*o)]() mutable {
    base::Error err = guard([&] { return runProjection(stop.get_token(), opts); });
    recordEnd(srv, stop, err, opts.Out);
    srv.run.finish(nullptr);
    stop.request_stop();
  }).detach();
  return JSON(runResp{out});
}

void runQueueTask(Server& srv, std::stop_source stop, std::vector<saveReq> entries) {
  runState& run = srv.run;
  int64_t handled = 0;
  for (const saveReq& e : entries) {
    if (stop.stop_requested()) break;
    {
      std::lock_guard lock(run.mu);
      run.queue->Current = e.path;
      run.out.clear();
      run.runFile = absOrSame(e.path);
    }
    bool began = false;
    std::string out;
    base::Error err = guard([&]() -> base::Error {
      QV_ASSIGN_OR_RETURN(runner::Options o, runOptions(srv, e.path, e.skip_sensitivities));
      beginRun(srv, o, e.path);
      began = true;
      out = o.Out;
      return runProjection(stop.get_token(), o);
    });
    if (began) recordEnd(srv, stop, err, out);
    const bool cancelled = err && (base::Is(err, base::ErrCanceled()) || stop.stop_requested());
    std::lock_guard lock(run.mu);
    run.queue->Done = ++handled;
    if (err && !cancelled) {
      const std::string text = statusError(err);
      run.queue->Failed.push_back({e.path, text});
      if (!began) run.err = text;
    }
  }
  run.finish([&] {
    run.queue->Active = false;
    run.queue->Current.clear();
    if (stop.stop_requested() && run.stopped.empty()) run.stopped = "stopped by the user";
  });
  stop.request_stop();
}

base::Result<Reply> queueRoute(Server& srv, Request& req) {
  queueReq body;
  QV_TRY(readJSON(req, body));
  if (body.runs.empty()) return base::New("no projection to run");
  std::stop_source stop;
  runQueue q;
  for (const saveReq& r : body.runs) q.Runs.push_back(r.path);
  q.Total = static_cast<int64_t>(q.Runs.size());
  q.Active = true;
  runState& run = srv.run;
  if (!run.claim([stop]() mutable { stop.request_stop(); }, [&] {
        run.clearResult();
        run.queue = q;
        run.err.clear();
        run.stopped.clear();
        run.out.clear();
        run.runFile.clear();
        run.began = base::Now();
        run.ended = base::Time();
        ++run.seq;
      }))
    return activeRunConflict(run);
  std::thread(runQueueTask, std::ref(srv), stop, std::move(body.runs)).detach();
  return JSON(queueResp{q.Total});
}

base::Result<Reply> statusRoute(Server& srv, Request& req) {
  runState& run = srv.run;
  const std::string sinceText = req.Query("since");
  int64_t since = 0;
  auto [end, ec] = std::from_chars(sinceText.data(), sinceText.data() + sinceText.size(), since);
  if (ec != std::errc() || end != sinceText.data() + sinceText.size()) since = 0;
  quietStatusResp s;
  {
    std::lock_guard lock(run.mu);
    const auto size = static_cast<int64_t>(run.log.size());
    if (since < 0 || since > size) since = 0;
    s.kind = run.kind;
    s.name = run.name;
    s.running = run.running && run.hold.empty();
    s.log = run.log.substr(static_cast<size_t>(since));
    s.next = size;
    s.error = run.err;
    s.stopped = run.stopped;
    s.out = run.out;
    s.run_file = run.runFile;
    s.started = !run.began.Equal(base::Time());
    s.elapsed = fmtElapsed(run.elapsed());
    s.seq = run.seq;
    s.instance = run.instance;
    const bool clean = !run.running && run.err.empty() && run.stopped.empty();
    if (clean && !run.resultSummary.empty() && !run.resultSigned.empty()) {
      s.result_summary = run.resultSummary;
      s.result_signed = run.resultSigned;
    }
    s.result_href = run.resultHref;
    if (clean) s.done_note = run.doneNote;
    if (clean && !run.quietNote.empty()) {
      s.quiet = true;
      s.quiet_note = run.quietNote;
      s.quiet_link = run.quietLink;
      s.quiet_href = run.quietHref;
    }
    s.file_error = !run.err.empty() && run.fileError;
    s.queue = run.queue;
  }
  if (s.quiet) return JSON(s);
  return JSON(static_cast<const statusResp&>(s));
}

}  // namespace

runEntry runProjection = [](std::stop_token stop, const runner::Options& o) { return runner::Run(stop, o); };
checkEntry checkProjection = [](const runner::Options& o) { return runner::Check(o); };

base::Error missingInforce(const std::string& runFilePath, const runner::RunFile& rf) {
  const std::string projection =
      base::filepath::Join({base::filepath::Dir(absOrSame(runFilePath)), rf.Projection});
  base::Result<projection::Settings> settings = projection::LoadSettings(projection);
  if (settings) return {};
  std::vector<base::Error> found;
  for (const lineForm& l : mergedLines(projection)) {
    if (!selected(rf, l.Name)) continue;
    if (base::TrimSpace(l.Product).empty() && l.NewSalesOf.empty()) {
      found.push_back(base::Errorf("product %s: choose a product type", l.Name));
    } else if (base::TrimSpace(l.Inforce).empty() && !(!l.NewBusiness.empty() && l.Inforce.empty())) {
      found.push_back(base::Errorf(
          "product %s has no in-force file: choose one, or untick it to leave it out of the run", l.Name));
    }
  }
  if (found.empty()) return settings.error();
  return base::Join(std::move(found));
}

base::Result<runner::Options> runOptions(Server& srv, const std::string& path, bool skipSensitivities) {
  QV_ASSIGN_OR_RETURN(runner::RunFile rf, runner::LoadRunFile(path));
  QV_TRY(missingInforce(path, rf));
  runner::Options o = rf.Options(path);
  o.Version = srv.Version();
  if (skipSensitivities) o.Sensitivities.clear();
  if (o.Out.empty()) return base::New("choose an output folder");
  if (o.Store.empty()) o.Store = runner::DefaultStore(o.Projection);
  return o;
}

std::string fmtElapsed(base::Duration d) {
  const int64_t ns = d.Nanoseconds();
  const int64_t unit = ns >= base::Second.Nanoseconds() ? 100'000'000 : 1'000'000;
  // Halves away from zero.
  const int64_t rounded = (ns + unit / 2) / unit * unit;
  return base::Duration(rounded).String();
}

void Server::runRoutes() {
  mux_.Handle("POST /api/check", handle([this](Request& req) { return checkRoute(req); }));
  mux_.Handle("POST /api/run", handle([this](Request& req) { return runRoute(*this, req); }));
  mux_.Handle("POST /api/run/queue", handle([this](Request& req) { return queueRoute(*this, req); }));
  mux_.Handle("POST /api/run/stop", handle([this](Request&) -> base::Result<Reply> {
                run.stop();
                return JSON(std::string("ok"));
              }));
  mux_.Handle("GET /api/run-file", handle([this](Request& req) -> base::Result<Reply> {
                QV_ASSIGN_OR_RETURN(std::string body, runFileFor(*this, req.Query("path"), req.Query("projection")));
                return Reply{std::move(body), {}};
              }));
  mux_.Handle("POST /api/run-file", handle([this](Request& req) -> base::Result<Reply> {
                saveReq body;
                QV_TRY(readJSON(req, body));
                QV_ASSIGN_OR_RETURN(std::string answer, runFileFor(*this, body.path, ""));
                const std::string chosen = absOrSame(body.path.empty() ? Prefs().run_file : body.path);
                changePrefs([&](prefs& p) { p.run_file = chosen; });
                return Reply{std::move(answer), {}};
              }));
  mux_.Handle("GET /api/runs",
              handle([this](Request& req) -> base::Result<Reply> { return JSON(listRuns(*this, req.Query("dir"))); }));
  mux_.Handle("GET /api/run/status", handle([this](Request& req) { return statusRoute(*this, req); }));
}

}  // namespace quorvelin::gui
