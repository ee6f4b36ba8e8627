#include "gui/server.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "base/format.h"
#include "base/path.h"
#include "base/strings.h"
#include "gui/lines.h"
#include "gui/models.h"
#include "gui/projections.h"
#include "platform/atomic_write.h"
#include "platform/files.h"
#include "platform/json.h"
#include "platform/random.h"
#include "platform/spawn.h"

namespace quorvelin::gui {

std::atomic<int> savesInProgress{0};

namespace {

constexpr size_t maxRecent = 10;

bool fileNotDir(const std::string& path) {
  base::Result<platform::FileInfo> st = platform::Stat(path);
  return st && !st->IsDir;
}

}  // namespace

base::Error openURL(const std::string& address) {
  // xdg-open would read a leading "-" as one of its options.
  if (address.starts_with("-")) return base::Errorf("%q is neither an address nor a file path", address);
  if (base::Error err = platform::StartCommand({"xdg-open", address}, false))
    return base::Errorf("could not start xdg-open: %w", err);
  return {};
}

base::Error OpenInBrowser(const std::string& address) { return openURL(address); }

base::Error revealPath(const std::string& path) {
  QV_ASSIGN_OR_RETURN(platform::FileInfo st, platform::Stat(path));
  // Absolute, so that no folder name is read as an option of xdg-open.
  QV_ASSIGN_OR_RETURN(std::string abs, base::filepath::Abs(path));
  const std::string dir = st.IsDir ? abs : base::filepath::Dir(abs);
  return platform::StartCommand({"xdg-open", dir}, true);
}

Server::~Server() = default;

base::Result<std::unique_ptr<Server>> Server::New(const std::string& defaultRunFile, Options opts) {
  QV_ASSIGN_OR_RETURN(std::string token, platform::RandomHex(16));
  QV_ASSIGN_OR_RETURN(std::string instance, platform::RandomBase32(26));
  std::unique_ptr<Server> s(new Server());
  s->token_ = std::move(token);
  s->run.instance = std::move(instance);
  s->opts_ = std::move(opts);
  if (!s->opts_.Opener) s->opts_.Opener = openURL;
  if (!s->opts_.Revealer) s->opts_.Revealer = revealPath;
  if (s->opts_.Version.empty()) s->opts_.Version = "dev";
  s->prefs_ = s->loadPrefs();
  s->lastRun_ = s->prefs_.run_file;
  if (s->prefs_.run_file.empty()) s->prefs_.run_file = defaultRunFile;
  s->routes();
  return s;
}

std::string Server::RunFile() {
  std::lock_guard lock(prefsMu_);
  return prefs_.run_file;
}

void Server::OpenRunFile(const std::string& path) {
  base::Result<std::string> a = base::filepath::Abs(path);
  if (!a) return;
  std::lock_guard lock(prefsMu_);
  prefs_.run_file = *a;
}

std::string Server::homeDir() {
  if (!opts_.HomeDir.empty()) return opts_.HomeDir;
  const char* h = std::getenv("HOME");
  return h != nullptr ? h : "";
}

std::string Server::expandHome(const std::string& path) {
  const std::string home = homeDir();
  if (home.empty()) return path;
  if (path == "~") return home;
  if (path.starts_with("~/") || path.starts_with("~\\")) return base::filepath::Join({home, path.substr(2)});
  return path;
}

// ---- preferences ----

std::string Server::prefsPath() {
  std::string dir = opts_.ConfigDir;
  if (dir.empty()) {
    base::Result<std::string> d = platform::UserConfigDir();
    if (!d) return "";
    dir = *d;
  }
  return base::filepath::Join({dir, "Quorvelin", "gui.json"});
}

prefs Server::loadPrefs() {
  prefs p;
  const std::string path = prefsPath();
  if (path.empty()) return p;
  base::Result<std::string> text = platform::ReadFile(path);
  if (!text) return p;
  // A broken file counts as empty as a whole: half a record is no better.
  if (platform::DecodeJSON(*text, p)) p = prefs{};
  if (!p.run_file.empty() && !platform::Exists(base::filepath::Dir(p.run_file))) p.run_file.clear();
  if (!p.model.empty() && !platform::Exists(p.model)) p.model.clear();
  std::erase_if(p.recent, [](const std::string& r) { return !platform::Exists(r); });
  return p;
}

void Server::savePrefsLocked() {
  if (!prefs_.run_file.empty() && files().Exists(prefs_.run_file)) {
    if (std::string m = gui::modelPath(files(), prefs_.run_file, prefs_.model); !m.empty()) prefs_.model = m;
  }
  const std::string path = prefsPath();
  if (path.empty()) return;
  // Always the disk, whatever layer the handlers use: the preferences are
  // the user's, not the model's. A failed write keeps the old file whole.
  base::Result<std::string> compact = platform::EncodeJSON(prefs_);
  if (!compact) return;
  (void)disk().Write(path, platform::IndentJSON(*compact, "  "));
}

void Server::savePrefs() {
  {
    std::lock_guard lock(prefsMu_);
    savePrefsLocked();
  }
  notifyRecent();
}

prefs Server::Prefs() {
  std::lock_guard lock(prefsMu_);
  return prefs_;
}

void Server::changePrefs(const std::function<void(prefs&)>& change) {
  {
    std::lock_guard lock(prefsMu_);
    change(prefs_);
    savePrefsLocked();
  }
  notifyRecent();
}

// ---- the open model and the recent list ----

std::string Server::modelPath() {
  const prefs p = Prefs();
  return gui::modelPath(files(), p.run_file, p.model);
}

namespace {

std::string openModelOf(Files& fs, const prefs& p) {
  const std::string m = modelPath(fs, p.run_file, p.model);
  if (m.empty()) return "";
  const std::string abs = absOrSame(m);
  base::Result<platform::FileInfo> st = fs.Stat(abs);
  return st && !st->IsDir ? abs : "";
}

}  // namespace

std::string Server::openModelPath() { return openModelOf(files(), Prefs()); }

void Server::pushRecentLocked() {
  const std::string open = openModelOf(files(), prefs_);
  if (open.empty()) return;
  std::vector<std::string> list{open};
  for (const std::string& r : prefs_.recent) {
    if (list.size() >= maxRecent) break;
    if (r != open) list.push_back(r);
  }
  prefs_.recent = std::move(list);
}

std::vector<std::string> Server::recentModels() {
  std::vector<std::string> out;
  if (std::string open = openModelPath(); !open.empty()) out.push_back(open);
  for (const std::string& r : Prefs().recent) {
    if (out.size() >= maxRecent) break;
    if (std::find(out.begin(), out.end(), r) == out.end() && platform::Exists(r)) out.push_back(r);
  }
  return out;
}

void Server::ForgetRecent(const std::string& projection) {
  changePrefs([&](prefs& p) { std::erase(p.recent, projection); });
}

void Server::withSpeed(runFolder& rf) {
  const prefs p = Prefs();
  auto it = p.output_speeds.find(rf.dir);
  if (it == p.output_speeds.end() || !rf.incomplete.empty()) return;
  if (rf.written.After(it->second.ended.Add(base::Minute))) return;
  rf.policy_projections = it->second.policy_projections;
  rf.seconds = it->second.seconds;
}

std::string Server::runFileOut() {
  const std::string rfPath = Prefs().run_file;
  if (rfPath.empty()) return "";
  auto [rf, err] = loadRunFileOrDefault(rfPath);
  if (!err.ok()) return "";
  const std::string out = rf.Options(rfPath).Out;
  if (out.empty()) return "";
  return absOrSame(out);
}

void Server::rememberOutput(const std::string& dir, const std::string& runFile) {
  constexpr size_t maxOutputs = 50;
  const std::string folder = absOrSame(dir);
  const std::string runAbs = runFile.empty() ? std::string() : absOrSame(runFile);
  changePrefs([&](prefs& p) {
    std::vector<std::string> list{folder};
    for (const std::string& o : p.outputs)
      if (o != folder) list.push_back(o);
    for (size_t i = maxOutputs; i < list.size(); ++i) {
      p.output_runs.erase(list[i]);
      p.output_speeds.erase(list[i]);
    }
    if (list.size() > maxOutputs) list.resize(maxOutputs);
    p.outputs = std::move(list);
    if (!runAbs.empty()) p.output_runs[folder] = runAbs;
  });
}

void Server::recordSpeed(const std::string& dir, int64_t records, base::Duration took) {
  if (records <= 0 || took <= base::Duration()) return;
  const std::string folder = absOrSame(dir);
  auto [rf, isRun] = readRunFolder(folder);
  runSpeed speed;
  speed.policy_projections = isRun ? records * (static_cast<int64_t>(rf.sensitivities.size()) + 1) : records;
  speed.seconds = took.Seconds();
  speed.ended = base::Now();
  changePrefs([&](prefs& p) { p.output_speeds[folder] = speed; });
}

Files& Server::files() { return opts_.FileLayer ? *opts_.FileLayer : disk(); }

std::vector<std::string> Server::modelRunFiles() {
  std::vector<std::string> out;
  for (const projectionRow& r : projections(*this).projections) out.push_back(r.run_file);
  return out;
}

void Server::OpenModel(const std::string& projection) {
  base::Result<std::string> a = base::filepath::Abs(projection);
  if (!a) return;
  {
    std::lock_guard lock(prefsMu_);
    prefs_.model = *a;
    prefs_.run_file = placeholderRun(files(), base::filepath::Dir(*a));
  }
  // The listing reads the preferences itself: no lock held meanwhile.
  const std::vector<std::string> list = modelRunFiles();
  if (list.empty()) return;
  const std::string home = base::filepath::Dir(*a);
  std::string chosen = list.front();
  for (const std::string& r : list) {
    if (base::filepath::Dir(r) == home) {
      chosen = r;
      break;
    }
  }
  std::lock_guard lock(prefsMu_);
  prefs_.run_file = chosen;
}

void Server::openModelAt(const std::string& projection) {
  const std::string beside = base::filepath::Join({base::filepath::Dir(projection), "run.yaml"});
  if (readRunFileWith(files(), beside)) {
    {
      std::lock_guard lock(prefsMu_);
      prefs_.run_file = absOrSame(beside);
      prefs_.model = projection;
    }
    if (absOrSame(modelPath()) == projection) return;
  }
  OpenModel(projection);
}

std::string Server::LaunchRunFile(const std::vector<std::string>& launchDirs) {
  for (const std::string& dir : launchDirs) {
    const std::string p = base::filepath::Join({dir, "config", "run.yaml"});
    if (fileNotDir(p)) return p;
  }
  return "";
}

std::string Server::launchModel(const std::vector<std::string>& launchDirs) {
  for (const std::string& dir : launchDirs) {
    const std::string want = absOrSame(base::filepath::Join({dir, "config", "projection.yaml"}));
    const std::string found = findModelIn(disk(), dir);
    if (!found.empty() && found == want && topHasKey(disk(), found, "lines_of_business")) return found;
  }
  return "";
}

bool Server::reopenLast() {
  const prefs before = Prefs();
  auto setRun = [this](const std::string& run) {
    std::lock_guard lock(prefsMu_);
    prefs_.run_file = run;
  };
  if (!lastRun_.empty()) {
    setRun(lastRun_);
    if (!openModelPath().empty()) return true;
  }
  if (!before.model.empty() && files().Exists(before.model)) {
    if (!lastRun_.empty() && !heldModel(files(), before.model, lastRun_).empty()) {
      setRun(lastRun_);
      return true;
    }
    OpenModel(before.model);
    if (!openModelPath().empty()) return true;
  }
  std::lock_guard lock(prefsMu_);
  prefs_.run_file = before.run_file;
  prefs_.model = before.model;
  return false;
}

void Server::OpenAtStart(const std::string& runFlag, const std::vector<std::string>& launchDirs) {
  if (!runFlag.empty()) {
    OpenRunFile(runFlag);
    return;
  }
  if (reopenLast()) return;
  if (std::string rf = LaunchRunFile(launchDirs); !rf.empty()) {
    changePrefs([&](prefs& p) {
      if (base::Result<std::string> a = base::filepath::Abs(rf)) p.run_file = *a;
      pushRecentLocked();
    });
    return;
  }
  if (std::string m = launchModel(launchDirs); !m.empty()) {
    OpenModel(m);
    changePrefs([&](prefs&) { pushRecentLocked(); });
  }
}

// ---- tabs and the idle check ----

bool Server::busy() { return run.isRunning() || gen.isRunning() || savesInProgress.load() > 0; }

void Server::ExitWhenIdle(const std::function<std::optional<base::Time>()>& nextTick,
                          const std::function<void(const std::string&)>& exit) {
  for (;;) {
    try {
      base::Time prev;
      for (;;) {
        std::optional<base::Time> now = nextTick();
        if (!now) return;
        const bool b = busy();
        if (std::string reason = tabs_.check(*now, prev, b); !reason.empty()) {
          exit(reason);
          return;
        }
        prev = *now;
      }
    } catch (const std::exception& e) {
      // A fault in the check must not stop the program: report it, start over.
      const std::string text = base::Sprintf("internal error in the idle check: %v\n%s", e.what(), stackText());
      std::fprintf(stderr, "%s\n", text.c_str());
      std::lock_guard lock(run.mu);
      if (run.running) run.log += text + "\n";
    } catch (...) {
      const std::string text = "internal error in the idle check: unknown exception\n" + stackText();
      std::fprintf(stderr, "%s\n", text.c_str());
      std::lock_guard lock(run.mu);
      if (run.running) run.log += text + "\n";
    }
  }
}

void Server::QuitWhenIdle() {
  ExitWhenIdle(
      [] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        return std::optional<base::Time>(base::Now());
      },
      [](const std::string& reason) {
        std::printf("%s %s; exiting\n", base::ClockHHMMSS(base::Now()).c_str(), reason.c_str());
        std::fflush(stdout);
        std::_Exit(0);
      });
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// ---- the window bridge ----

std::pair<bool, bool> Server::Pending() {
  bool unsaved = false;
  {
    std::lock_guard lock(win_.mu);
    unsaved = win_.unsaved;
  }
  const bool running = run.isRunning() || gen.isRunning();
  return {running, unsaved};
}

bool Server::StopAndWait(base::Duration limit) {
  run.stop();
  gen.stop();
  const base::Time start = base::Now();
  while (busy()) {
    if (base::Now().Sub(start) > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

void Server::OnUnsaved(std::function<void(bool)> fn) {
  std::lock_guard lock(win_.mu);
  win_.onUnsaved = std::move(fn);
}

void Server::OnRecent(std::function<void(const std::vector<RecentModel>&)> fn) {
  {
    std::lock_guard lock(win_.mu);
    win_.onRecent = std::move(fn);
    win_.lastRecent.reset();
  }
  notifyRecent();
}

void Server::SetPicker(std::shared_ptr<Picker> picker) {
  std::lock_guard lock(win_.mu);
  win_.picker = std::move(picker);
}

void Server::OpenedInBrowser() {
  std::lock_guard lock(win_.mu);
  win_.fallback = true;
}

std::string Server::windowNote() {
  std::lock_guard lock(win_.mu);
  return win_.fallback ? "Quorvelin opened in your browser because its own window could not start on this computer."
                       : "";
}

bool Server::inWindow() {
  std::lock_guard lock(win_.mu);
  return win_.picker != nullptr;
}

std::vector<RecentModel> Server::menuRecent() {
  const std::string open = openModelPath();
  std::vector<RecentModel> rows;
  for (const std::string& p : recentModels()) rows.push_back(RecentModel{modelName(p), p, p == open});
  return rows;
}

void Server::notifyRecent() {
  std::function<void(const std::vector<RecentModel>&)> fn;
  {
    std::lock_guard lock(win_.mu);
    fn = win_.onRecent;
  }
  if (!fn) return;
  std::vector<RecentModel> rows = menuRecent();
  bool changed = false;
  {
    std::lock_guard lock(win_.mu);
    if (!win_.lastRecent || *win_.lastRecent != rows) {
      win_.lastRecent = rows;
      changed = true;
    }
  }
  if (changed) fn(rows);
}

std::string Server::pickDir(const std::string& start) {
  const std::string path = expandHome(base::TrimSpace(start));
  if (path.empty()) return "";
  base::Result<std::string> a = base::filepath::Abs(path);
  if (!a) return "";
  base::Result<platform::FileInfo> st = files().Stat(*a);
  if (!st) return "";
  return st->IsDir ? *a : base::filepath::Dir(*a);
}

}  // namespace quorvelin::gui
