#include "gui/job.h"

#include <boost/stacktrace.hpp>

#include <sstream>

#include "base/format.h"
#include "gui/errors.h"

namespace quorvelin::gui {

bool job::claim(std::function<void()> cancelFn, const std::function<void()>& start) {
  std::lock_guard lock(mu);
  if (running) {
    if (cancelFn) cancelFn();
    return false;
  }
  running = true;
  cancel = std::move(cancelFn);
  if (start) start();
  return true;
}

void job::unclaim() {
  std::lock_guard lock(mu);
  running = false;
}

void job::finish(const std::function<void()>& record) {
  std::lock_guard lock(mu);
  if (record) record();
  ended = base::Now();
  running = false;
}

void job::stop() {
  std::lock_guard lock(mu);
  if (running && cancel) cancel();
}

base::Duration job::elapsed() const {
  if (began.Equal(base::Time())) return base::Duration();
  if (!running) return ended.Sub(began);
  return base::Now().Sub(began);
}

bool job::isRunning() {
  std::lock_guard lock(mu);
  return running;
}

runState::runState() : stream_(&buf_) { buf_.owner = this; }

void runState::Write(std::string_view bytes) {
  std::lock_guard lock(mu);
  log.append(bytes);
}

void runState::clearResult() {
  resultSummary.clear();
  resultSigned.clear();
  resultHref.clear();
  doneNote.clear();
  fileError = false;
  quietNote.clear();
  quietLink.clear();
  quietHref.clear();
}

int runState::sink::overflow(int c) {
  if (c == traits_type::eof()) return traits_type::not_eof(c);
  const char ch = static_cast<char>(c);
  owner->Write(std::string_view(&ch, 1));
  return c;
}

std::streamsize runState::sink::xsputn(const char* s, std::streamsize n) {
  owner->Write(std::string_view(s, static_cast<size_t>(n)));
  return n;
}

std::string stackText() {
  std::ostringstream stack;
  stack << boost::stacktrace::stacktrace();
  return stack.str();
}

base::Error guard(const std::function<base::Error()>& fn) {
  auto crash = [](std::string_view what) { return base::Errorf("internal error: %v\n%s", what, stackText()); };
  try {
    return fn();
  } catch (const base::InternalError& e) {
    // Where it was thrown says more than where it was caught.
    return base::Errorf("internal error: %v\n%s", e.what(), e.Stack().String());
  } catch (const std::exception& e) {
    return crash(e.what());
  } catch (...) {
    return crash("unknown exception");
  }
}

base::Error activeRunConflict(runState& run) {
  std::lock_guard lock(run.mu);
  if (run.running && !run.hold.empty())
    return httpError::Make(409, base::Errorf("%s is in progress; wait a moment and try again", run.hold));
  const std::string name = run.name.empty() ? std::string("the current run") : run.name;
  return httpError::Make(409, base::Errorf("a run is in progress: %s; wait for it to finish or stop it", name));
}

base::Result<std::function<void()>> holdJob(runState& run, const std::string& what) {
  // A hold has no context to cancel and stamps no end: the slot's last run
  // stays what the status routes show.
  if (!run.claim(nullptr, [&] { run.hold = what; })) return activeRunConflict(run);
  return std::function<void()>([&run] {
    std::lock_guard lock(run.mu);
    run.running = false;
    run.hold.clear();
  });
}

}  // namespace quorvelin::gui
