// The GUI server: one record for the life of the process that holds the
// access token, the router, the job slots, the preferences, the browser
// tabs and the bridge to the desktop window.
//
//   QV_ASSIGN_OR_RETURN(auto srv, Server::New("/m/config/run.yaml", Options{.Version = "0.1.0"}));
//   srv->OpenAtStart(runFlag, launchDirs);
//   QV_TRY(srv->ListenAndOpen(/*open=*/true));   // prints the page address, serves
//
// Every path under "/api/" needs the token: in the header X-Token, or for
// "/api/bye" alone (a beacon carries no header) in the query parameter t.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/duration.h"
#include "base/error.h"
#include "base/walltime.h"
#include "gui/files.h"
#include "gui/freshness.h"
#include "gui/handle.h"
#include "gui/job.h"
#include "gui/models.h"
#include "gui/parse_cache.h"
#include "gui/runs.h"
#include "gui/tabs.h"
#include "platform/embedded_fs.h"
#include "platform/http.h"

namespace quorvelin::gui {

// The native open dialog the desktop window lends the server.
class Picker {
 public:
  virtual ~Picker() = default;
  // The chosen path, empty when the user cancelled.
  virtual base::Result<std::string> Pick(const std::string& title, const std::string& mode,
                                         const std::string& start) = 0;
};

// One row of the recent-models menu.
struct RecentModel {
  std::string Name;
  std::string Projection;
  bool Current = false;
  friend bool operator==(const RecentModel&, const RecentModel&) = default;
};

struct Options {
  const platform::EmbeddedFS* Docs = nullptr;  // help documents
  std::string Version;                          // empty: "dev"
  std::shared_ptr<Files> FileLayer;             // empty: the disk
  std::function<base::Error(const std::string&)> Opener;  // empty: openURL
  std::function<base::Error(const std::string&)> Revealer;  // empty: revealPath
  std::string ConfigDir;                        // empty: the user's configuration folder
  std::string HomeDir;                          // empty: the user's home folder
};

// How fast the run that wrote an output folder went.
struct runSpeed {
  int64_t policy_projections = 0;
  double seconds = 0;
  base::Time ended;
  template <class V>
  void visitFields(V&& v) {
    v("policy_projections", policy_projections);
    v("seconds", seconds);
    v("ended", ended);
  }
};

// The preferences file "gui.json".
struct prefs {
  std::string run_file;
  std::string model;
  std::vector<std::string> outputs;
  std::map<std::string, std::string> output_runs;
  std::map<std::string, runSpeed> output_speeds;
  std::map<std::string, std::string> model_edits;
  std::vector<std::string> recent;
  template <class V>
  void visitFields(V&& v) {
    v("run_file", run_file);
    v("model", model, {.omitempty = true});
    v("outputs", outputs, {.omitempty = true});
    v("output_runs", output_runs, {.omitempty = true});
    v("output_speeds", output_speeds, {.omitempty = true});
    v("model_edits", model_edits, {.omitempty = true});
    v("recent", recent, {.omitempty = true});
  }
};

// Saves under way anywhere in the program; the idle check never quits and a
// close keeps waiting while it is above zero.
extern std::atomic<int> savesInProgress;

// Opens an address or a file with the system's default application
// (xdg-open, started without a shell and not waited for).
base::Error openURL(const std::string& address);
base::Error OpenInBrowser(const std::string& address);
// Opens the folder that is, or holds, `path` in the file manager, waiting
// for the command; a non-zero exit status is an error.
base::Error revealPath(const std::string& path);

struct homeResp;

class Server {
 public:
  static base::Result<std::unique_ptr<Server>> New(const std::string& defaultRunFile, Options opts);
  ~Server();

  const std::string& Token() const { return token_; }
  std::string RunFile();
  // Makes `path` absolute and current; nothing is saved.
  void OpenRunFile(const std::string& path);
  void OpenAtStart(const std::string& runFlag, const std::vector<std::string>& launchDirs);
  void OpenModel(const std::string& projection);
  // Makes the model of `projection` the open one: through the run.yaml
  // beside it when that is a run file of this model, else OpenModel.
  void openModelAt(const std::string& projection);
  std::string LaunchRunFile(const std::vector<std::string>& launchDirs);
  std::string launchModel(const std::vector<std::string>& launchDirs);
  bool reopenLast();

  // Listening and the gate.
  struct Listener {
    std::unique_ptr<platform::HTTPServer> http;
    std::string url;
  };
  base::Result<Listener> Listen();
  base::Error Serve(platform::HTTPServer& listener);
  base::Error ListenAndOpen(bool open);
  void ServeHTTP(Request& req, Response& res);

  // Tabs and the idle check.
  std::shared_ptr<oneShot> FirstPing() { return tabs_.firstPing(); }
  bool busy();
  // Checks at every tick time `nextTick` gives (nullopt ends the ticks);
  // calls `exit` with the reason and returns when the check says quit.
  void ExitWhenIdle(const std::function<std::optional<base::Time>()>& nextTick,
                    const std::function<void(const std::string&)>& exit);
  [[noreturn]] void QuitWhenIdle();

  // The window bridge.
  std::pair<bool, bool> Pending();
  bool StopAndWait(base::Duration limit);
  void OnUnsaved(std::function<void(bool)> fn);
  void OnRecent(std::function<void(const std::vector<RecentModel>&)> fn);
  void SetPicker(std::shared_ptr<Picker> picker);
  void OpenedInBrowser();
  std::string windowNote();
  bool inWindow();
  std::vector<RecentModel> menuRecent();
  void notifyRecent();
  std::string pickDir(const std::string& start);
  // Takes every entry equal to `projection` out of the recent list and saves.
  void ForgetRecent(const std::string& projection);
  // The file layer the handlers work through.
  Files& files();
  // Fills the folder's speed from the preferences when the speed was
  // recorded for what the folder now holds.
  void withSpeed(runFolder& rf);
  // The current run file's output folder, absolute; empty when it has none
  // or does not load.
  std::string runFileOut();
  // Puts `dir` first among the remembered output folders (at most 50), with
  // the run file that writes it.
  void rememberOutput(const std::string& dir, const std::string& runFile);
  // Keeps how fast a run that ended without error went.
  void recordSpeed(const std::string& dir, int64_t records, base::Duration took);
  const std::string& Version() const { return opts_.Version; }

  // Run freshness (gui/freshness.h): the verdict on a projection's last
  // run; an input's change ("removed", "changed" or empty); whether the
  // file at `path`, now hashing to `now`, is still the open model's
  // projection file that hashed to `recorded` (it differs only in its
  // valuations list).
  freshness freshnessOf(Files& fs, const std::optional<runFolder>& last, const std::string& modelFolder,
                        const std::string& version);
  std::string changed(Files& fs, const runInput& in);
  // What Home shows of the open model (gui/home.h).
  homeResp home();
  bool sameModel(Files& fs, const std::string& path, const std::string& now, const std::string& recorded);

  // The cleaned absolute paths a copy of the model leaves behind: its
  // store and the output folders of its run files.
  std::set<std::string> runHistory(const std::string& projection);
  // Copies the model of `projection` into `target`, rebasing its paths;
  // undone on failure.
  base::Result<makeModelResp> copyModel(const std::string& projection, const std::string& target);

  // The preferences. Every read, change and save takes prefsMu_, and
  // notifyRecent runs after it is released.
  std::string prefsPath();
  prefs loadPrefs();
  void savePrefs();
  prefs Prefs();
  // Applies `change` and saves, under the one preferences lock.
  void changePrefs(const std::function<void(prefs&)>& change);

  // The model of the current run file, and the recent list.
  std::string modelPath();
  std::string openModelPath();
  std::vector<std::string> recentModels();

  runState run;
  genState gen;
  parseCache parsed;
  hashCache hashes;

 private:
  Server() = default;
  void routes();
  void runRoutes();
  void fileRoutes();
  void modelRoutes();
  void homeRoutes();
  // The folder a new model goes to, and whether it was there (empty) already.
  base::Result<std::pair<std::string, bool>> newModelTarget(Request& req);
  // Holds the run slot while a model is made; the function releases it.
  base::Result<std::function<void()>> holdForMaking(const std::string& what);
  void savePrefsLocked();
  void pushRecentLocked();
  // The run files of the open model, as the projections list orders them.
  std::vector<std::string> modelRunFiles();
  std::string homeDir();
  std::string expandHome(const std::string& path);

  std::string token_;
  platform::Router mux_;
  std::mutex prefsMu_;
  prefs prefs_;
  tabs tabs_;
  struct windowState {
    std::mutex mu;
    bool unsaved = false;
    std::function<void(bool)> onUnsaved;
    bool fallback = false;
    std::shared_ptr<Picker> picker;
    std::function<void(const std::vector<RecentModel>&)> onRecent;
    std::optional<std::vector<RecentModel>> lastRecent;
  } win_;
  Options opts_;
  std::string lastRun_;
};

}  // namespace quorvelin::gui
