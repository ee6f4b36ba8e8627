#include "app/launcher.h"

#include <thread>

#include "base/format.h"
#include "base/path.h"
#include "platform/files.h"

namespace quorvelin::app {

namespace {

void printLine(std::FILE* f, const std::string& line) {
  std::fputs((line + "\n").c_str(), f);
  std::fflush(f);
}

}  // namespace

int launcher::start() {
  base::Result<gui::Server::Listener> l = srv->Listen();
  if (!l) {
    printLine(errOut, "quorvelin-gui: " + l.error().Message());
    return 1;
  }
  url = l->url;
  auto http = std::shared_ptr<platform::HTTPServer>(std::move(l->http));
  serving = std::jthread([this, http] {
    try {
      if (base::Error err = srv->Serve(*http)) {
        printLine(errOut, "quorvelin-gui: " + err.Message());
        exit(1);
      }
    } catch (const std::exception& e) {
      printLine(errOut, base::Sprintf("quorvelin-gui: internal error in the server: %v", e.what()));
      exit(1);
    }
  });
  if (win == nullptr) return browser(false);
  if (base::Error err = openWindow()) {
    printLine(out, "The window could not start (" + err.Message() + "); opening the browser instead.");
    return browser(true);
  }
  return 0;
}

base::Error launcher::openWindow() {
  if (!getenv("QUORVELIN_NO_WINDOW").empty()) return base::New("QUORVELIN_NO_WINDOW is set");
  try {
    return win->run(url);
  } catch (const std::exception& e) {
    return base::Errorf("internal error in the window: %v", e.what());
  }
}

int launcher::browser(bool fallback) {
  if (fallback) {
    srv->OpenedInBrowser();
    srv->SetPicker(nullptr);
  }
  printLine(out, "Close the browser tab to quit.");
  if (base::Error err = openBrowser(url)) printLine(out, "could not open a browser: " + err.Message());
  if (smoke) return waitPing("browser");
  srv->QuitWhenIdle();  // ends the program itself
  return 0;
}

int launcher::waitPing(const std::string& place) {
  if (srv->FirstPing()->waitFor(pingLimit)) {
    printLine(out, place);
    return 0;
  }
  std::fputs(base::Sprintf("-smoke: the page did not load in the %s within %s\n", place, pingLimit.String()).c_str(),
             errOut);
  std::fflush(errOut);
  return 1;
}

std::string appFolder(const std::string& exe) {
  const std::string macos = base::filepath::Dir(exe);
  const std::string contents = base::filepath::Dir(macos);
  const std::string bundle = base::filepath::Dir(contents);
  const std::string name = base::filepath::Base(bundle);
  if (base::filepath::Base(macos) == "MacOS" && base::filepath::Base(contents) == "Contents" && name.size() >= 4 && name.ends_with(".app"))
    return base::filepath::Dir(bundle);
  return "";
}

std::vector<std::string> launchDirsFrom(const std::string& cwd, const std::string& exe) {
  std::vector<std::string> dirs;
  if (!cwd.empty()) dirs.push_back(cwd);
  if (!exe.empty()) {
    dirs.push_back(base::filepath::Dir(exe));
    if (std::string app = appFolder(exe); !app.empty()) dirs.push_back(app);
  }
  return dirs;
}

std::string defaultRunFile(const std::vector<std::string>& dirs) {
  for (const std::string& d : dirs) {
    base::Result<platform::FileInfo> st = platform::Stat(base::filepath::Join({d, "config"}));
    if (st && st->IsDir) return base::filepath::Join({d, "config", "run.yaml"});
  }
  if (dirs.empty()) return "run.yaml";
  return base::filepath::Join({dirs.back(), "config", "run.yaml"});
}

}  // namespace quorvelin::app
