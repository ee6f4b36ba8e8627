// quorvelin-gui: the program's entry point.
#include <unistd.h>

#include <cstdio>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/flags.h"
#include "app/launcher.h"
#include "base/path.h"
#include "gui/server.h"
#include "platform/files.h"

namespace {

using namespace quorvelin;

const char* const version = "0.1.0";

[[noreturn]] void fail(const base::Error& err) {
  std::fprintf(stderr, "quorvelin-gui: %s\n", err.Message().c_str());
  std::exit(1);
}

// The running program's path made absolute with its links resolved; empty
// when it cannot be found.
std::string programFile(const std::string& cwd, const char* argv0) {
  if (base::Result<std::string> exe = platform::Executable()) return *exe;
  std::string p = argv0 != nullptr ? argv0 : "";
  if (p.empty() || cwd.empty()) return "";
  if (p.starts_with("./")) p = p.substr(2);
  if (!base::filepath::IsAbs(p)) p = base::filepath::Join({cwd, p});
  char resolved[PATH_MAX];
  return realpath(p.c_str(), resolved) != nullptr ? std::string(resolved) : "";
}

struct serverAdapter final : app::server {
  gui::Server& s;
  explicit serverAdapter(gui::Server& s) : s(s) {}
  std::shared_ptr<gui::oneShot> FirstPing() override { return s.FirstPing(); }
  [[noreturn]] void QuitWhenIdle() override { s.QuitWhenIdle(); }
  base::Result<gui::Server::Listener> Listen() override { return s.Listen(); }
  base::Error Serve(platform::HTTPServer& l) override { return s.Serve(l); }
  void OpenedInBrowser() override { s.OpenedInBrowser(); }
  void SetPicker(std::shared_ptr<gui::Picker> p) override { s.SetPicker(std::move(p)); }
};

}  // namespace

int main(int argc, char** argv) {
  app::flagSet flags("quorvelin-gui");
  std::string& runFlag = flags.text("run", "",
      "run file to open (default: the last model opened, else config/run.yaml in the folder the app is launched from)");
  bool& noBrowser = flags.boolean("no-browser", "print the URL instead of opening the window or the browser");
  bool& smoke = flags.boolean("smoke",
      "self-check: open the window (else the browser), wait for the page to load, print which (\"window\" or "
      "\"browser\"), and quit");
  if (int status = flags.parse(std::vector<std::string>(argv + 1, argv + argc), stderr); status >= 0) return status;

  char buf[PATH_MAX];
  const std::string cwd = getcwd(buf, sizeof buf) != nullptr ? std::string(buf) : std::string();
  const std::vector<std::string> dirs = app::launchDirsFrom(cwd, programFile(cwd, argv[0]));
  base::Result<std::unique_ptr<gui::Server>> srv =
      gui::Server::New(app::defaultRunFile(dirs), gui::Options{.Docs = nullptr, .Version = version, .FileLayer = {}, .Opener = {}, .Revealer = {}, .ConfigDir = {}, .HomeDir = {}});
  if (!srv) fail(srv.error());
  (*srv)->OpenAtStart(runFlag, dirs);

  if (noBrowser) {
    if (base::Error err = (*srv)->ListenAndOpen(false)) fail(err);
    return 0;
  }
  serverAdapter adapter(**srv);
  app::launcher l;
  l.srv = &adapter;
  l.openBrowser = gui::OpenInBrowser;
  l.smoke = smoke;
  l.exit = [](int status) { std::exit(status); };
  l.getenv = [](const std::string& name) {
    const char* v = std::getenv(name.c_str());
    return std::string(v != nullptr ? v : "");
  };
  const int status = l.start();
  std::fflush(stdout);
  std::_Exit(status);
}
