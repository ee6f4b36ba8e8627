// Background job slots: at most one job of a kind at a time.
//
//   std::stop_source stop;
//   if (!srv.run.claim([stop]() mutable { stop.request_stop(); }, [&] { srv.run.name = path; }))
//     return activeRunConflict(srv.run);          // 409
//   std::jthread([&, stop] {
//     base::Error err = guard([&] { return work(stop.get_token()); });
//     srv.run.finish([&] { srv.run.err = err; });
//   }).detach();
//
// The start and record functions run under the slot's mutex, so readers see
// a job's state change as a whole; they must not block or lock the slot.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <streambuf>
#include <vector>
#include <mutex>
#include <string>

#include "base/duration.h"
#include "base/error.h"
#include "base/walltime.h"
#include "runner/runfile.h"

namespace quorvelin::gui {

class job {
 public:
  // Takes the slot when free and calls `start` under the mutex; when taken,
  // calls `cancel` (the new job's context is released) and answers false.
  bool claim(std::function<void()> cancel, const std::function<void()>& start);
  // Frees the slot of a job that failed before its task started.
  void unclaim();
  // Ends the job: `record` under the mutex, then the end time.
  void finish(const std::function<void()>& record);
  // Cancels the running job, when it has a cancel function.
  void stop();
  // From began to the end (or to now while running); zero before any job.
  // The caller holds `mu`.
  base::Duration elapsed() const;
  bool isRunning();

  std::mutex mu;
  bool running = false;
  base::Time began;  // zero: no job since start
  base::Time ended;
  std::function<void()> cancel;
};

// A failed entry of a queue.
struct queueFailed {
  std::string run_file;  // as the page sent it
  std::string error;
  template <class V>
  void visitFields(V&& v) {
    v("run_file", run_file);
    v("error", error);
  }
};

// The queue the run slot works through, kept after it ends until another
// job starts.
struct runQueue {
  std::vector<std::string> Runs;
  int64_t Done = 0;
  int64_t Total = 0;
  std::string Current;
  std::vector<queueFailed> Failed;
  bool Active = false;
  template <class V>
  void visitFields(V&& v) {
    v("runs", Runs);
    v("done", Done);
    v("total", Total);
    v("current", Current);
    v("failed", Failed);
    v("active", Active);
  }
};

// The run slot, shared by runs, queues, period jobs and short holds by
// saves. It is also the run's log sink: every Write appends under `mu`, so a
// status read never splits the bytes of one write.
struct runState : job {
  runState();
  runState(const runState&) = delete;
  runState& operator=(const runState&) = delete;

  // Appends to the log under the mutex.
  void Write(std::string_view bytes);
  // A stream whose every insertion is one Write.
  std::ostream& stream() { return stream_; }
  // Empties what a finished job shows; the caller holds `mu`.
  void clearResult();

  std::string instance;  // 26 characters, new at each start
  std::string kind;
  std::string name;
  std::string hold;  // what a save holding the slot is doing; empty otherwise
  std::string log;
  std::string err;      // the last job's failure, one line
  std::string stopped;  // why the user's stop ended the job
  std::string out;
  std::string runFile;
  std::string resultSummary, resultSigned, resultHref, doneNote;
  bool fileError = false;
  std::string quietNote, quietLink, quietHref;
  std::shared_ptr<runner::Progress> progress = std::make_shared<runner::Progress>();
  std::optional<runQueue> queue;
  int64_t seq = 0;

 private:
  struct sink : std::streambuf {
    runState* owner = nullptr;
    int overflow(int c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
  };
  sink buf_;
  std::ostream stream_;
};

// The scenario generation slot.
struct genState : job {
  std::string name;
  base::Error err;
};

// fn's error; an exception escaping fn becomes "internal error: %v\n%s"
// with the stack, so a crash in a job never ends the program.
base::Error guard(const std::function<base::Error()>& fn);

// The stack of the calling task as text.
std::string stackText();

// The 409 for a taken run slot, worded by what holds it.
base::Error activeRunConflict(runState& run);

// Claims the run slot for a save described by `what`; the returned function
// releases it. A taken slot gives activeRunConflict's 409.
base::Result<std::function<void()>> holdJob(runState& run, const std::string& what);

}  // namespace quorvelin::gui
