// The start-up controller: runs the chosen mode (window, or else the
// browser) to its end and gives the exit status. It sees the server and
// the window only through the two small interfaces below.
#pragma once

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gui/server.h"

namespace quorvelin::app {

// What the launcher needs of the GUI server.
class server {
 public:
  virtual ~server() = default;
  virtual std::shared_ptr<gui::oneShot> FirstPing() = 0;
  [[noreturn]] virtual void QuitWhenIdle() = 0;
  virtual base::Result<gui::Server::Listener> Listen() = 0;
  virtual base::Error Serve(platform::HTTPServer& listener) = 0;
  virtual void OpenedInBrowser() = 0;
  virtual void SetPicker(std::shared_ptr<gui::Picker> picker) = 0;
};

// The desktop window; this build has none, so the launcher goes to the
// browser.
class window {
 public:
  virtual ~window() = default;
  virtual base::Error run(const std::string& url) = 0;
};

struct launcher {
  server* srv = nullptr;
  window* win = nullptr;
  std::function<base::Error(const std::string&)> openBrowser;
  bool smoke = false;
  std::FILE* out = stdout;
  std::FILE* errOut = stderr;
  std::function<void(int)> exit;
  std::function<std::string(const std::string&)> getenv;
  std::string url;
  std::atomic<bool> quitting{false};
  base::Duration pingLimit = base::Second * 30;
  // The serving task: it runs for the life of the program (a launcher that
  // is destroyed waits for it).
  std::jthread serving;

  int start();
  base::Error openWindow();
  int browser(bool fallback);  // returns only with smoke on
  int waitPing(const std::string& place);
};

// The launch folders: the working folder, the running program's folder
// with its links resolved, and the folder holding an application bundle.
std::vector<std::string> launchDirsFrom(const std::string& cwd, const std::string& exe);
std::string appFolder(const std::string& exe);
std::string defaultRunFile(const std::vector<std::string>& dirs);

}  // namespace quorvelin::app
