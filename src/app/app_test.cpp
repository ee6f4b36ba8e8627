#include <gtest/gtest.h>

#include "app/flags.h"
#include "app/launcher.h"

namespace quorvelin::app {
namespace {

TEST(Flags, ReadsAsGoDoes) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string run;
    bool smoke;
  };
  const Case cases[] = {
      {{"-run=x.yaml"}, -1, "x.yaml", false},
      {{"-run", "x.yaml", "-smoke"}, -1, "x.yaml", true},
      {{"--run", "y.yaml"}, -1, "y.yaml", false},
      {{"-smoke=false"}, -1, "", false},
      {{"-h"}, 0, "", false},
      {{"-help"}, 0, "", false},
      {{"-nope"}, 2, "", false},
      {{"-run"}, 2, "", false},
      {{"-smoke=maybe"}, 2, "", false},
      {{"--", "-smoke"}, -1, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    flagSet f("quorvelin-gui");
    std::string& run = f.text("run", "", "run file to open");
    bool& smoke = f.boolean("smoke", "self-check");
    std::FILE* sink = std::tmpfile();
    EXPECT_EQ(f.parse(c.args, sink), c.status);
    std::fclose(sink);
    if (c.status == -1) {
      EXPECT_EQ(run, c.run);
      EXPECT_EQ(smoke, c.smoke);
    }
  }
}

TEST(Flags, ComplaintComesBeforeTheList) {
  flagSet f("quorvelin-gui");
  (void)f.boolean("smoke", "self-check");
  std::FILE* sink = std::tmpfile();
  ASSERT_EQ(f.parse({"-x"}, sink), 2);
  std::rewind(sink);
  char buf[512] = {};
  size_t n = std::fread(buf, 1, sizeof buf - 1, sink);
  std::fclose(sink);
  EXPECT_EQ(std::string(buf, n),
            "flag provided but not defined: -x\nUsage of quorvelin-gui:\n  -smoke\n    \tself-check\n");
}

TEST(LaunchDirs, BundlesAndDefaultRunFile) {
  EXPECT_EQ(launchDirsFrom("", ""), std::vector<std::string>{});
  EXPECT_EQ(defaultRunFile({}), "run.yaml");
  EXPECT_EQ(launchDirsFrom("/w", "/Apps/Q.app/Contents/MacOS/quorvelin-gui"),
            (std::vector<std::string>{"/w", "/Apps/Q.app/Contents/MacOS", "/Apps"}));
  EXPECT_EQ(launchDirsFrom("/w", "/Apps/Q.app/Contents/Resources/quorvelin-gui"),
            (std::vector<std::string>{"/w", "/Apps/Q.app/Contents/Resources"}));
  EXPECT_EQ(appFolder("/x/.app/Contents/MacOS/p"), "/x");
  EXPECT_EQ(appFolder("/x/app/Contents/MacOS/p"), "");
  // No launch folder has a config folder: the last one's, file or not.
  EXPECT_EQ(defaultRunFile({"/nonexistent-a", "/nonexistent-b"}), "/nonexistent-b/config/run.yaml");
}

struct fakeServer final : server {
  std::shared_ptr<gui::oneShot> first = std::make_shared<gui::oneShot>();
  bool listenFails = false;
  bool openedInBrowser = false;
  bool pickerCleared = false;
  std::shared_ptr<gui::oneShot> FirstPing() override { return first; }
  [[noreturn]] void QuitWhenIdle() override { throw std::logic_error("the launcher waits for the ping instead"); }
  base::Result<gui::Server::Listener> Listen() override {
    if (listenFails) return base::New("listen tcp 127.0.0.1:0: address in use");
    QV_ASSIGN_OR_RETURN(auto http, platform::HTTPServer::Listen("127.0.0.1"));
    return gui::Server::Listener{std::move(http), "http://page"};
  }
  base::Error Serve(platform::HTTPServer&) override { return {}; }
  void OpenedInBrowser() override { openedInBrowser = true; }
  void SetPicker(std::shared_ptr<gui::Picker> p) override { pickerCleared = p == nullptr; }
};

struct fakeWindow final : window {
  int runs = 0;
  base::Error fails;
  base::Error run(const std::string&) override {
    ++runs;
    return fails;
  }
};

std::string readAll(std::FILE* f) {
  std::rewind(f);
  std::string out;
  char buf[512];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  return out;
}

TEST(Launcher, ChoosesTheWindowOrTheBrowser) {
  struct Case {
    std::string name;
    std::string noWindow;
    bool hasWindow;
    base::Error windowFails;
    bool listenFails;
    int status;
    int windowRuns;
    std::string out;
    std::string err;
  };
  const std::string fellBack = "The window could not start (QUORVELIN_NO_WINDOW is set); opening the browser instead.\n";
  const Case cases[] = {
      {"empty QUORVELIN_NO_WINDOW opens the window", "", true, {}, false, 0, 1, "", ""},
      {"set QUORVELIN_NO_WINDOW opens the browser", "1", true, {}, false, 0, 0,
       fellBack + "Close the browser tab to quit.\nbrowser\n", ""},
      {"window failing falls back", "", true, base::New("no display"), false, 0, 1,
       "The window could not start (no display); opening the browser instead.\nClose the browser tab to quit.\n"
       "browser\n",
       ""},
      {"no window at all goes to the browser", "", false, {}, false, 0, 0,
       "Close the browser tab to quit.\nbrowser\n", ""},
      {"cannot listen", "", true, {}, true, 1, 0, "", "quorvelin-gui: listen tcp 127.0.0.1:0: address in use\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakeServer srv;
    srv.listenFails = c.listenFails;
    srv.first->fire();
    fakeWindow win;
    win.fails = c.windowFails;
    std::vector<std::string> opened;
    launcher l;
    l.srv = &srv;
    l.win = c.hasWindow ? &win : nullptr;
    l.openBrowser = [&](const std::string& url) {
      opened.push_back(url);
      return base::Error();
    };
    l.smoke = true;
    l.out = std::tmpfile();
    l.errOut = std::tmpfile();
    l.exit = [](int status) { FAIL() << "exit " << status; };
    l.getenv = [&](const std::string& name) { return name == "QUORVELIN_NO_WINDOW" ? c.noWindow : ""; };
    EXPECT_EQ(l.start(), c.status);
    EXPECT_EQ(win.runs, c.windowRuns);
    EXPECT_EQ(readAll(l.out), c.out);
    EXPECT_EQ(readAll(l.errOut), c.err);
    const bool fallback = c.hasWindow && c.out.find("could not start") != std::string::npos;
    EXPECT_EQ(srv.openedInBrowser, fallback);
    EXPECT_EQ(srv.pickerCleared, fallback);
    EXPECT_EQ(opened.size(), c.out.find("browser\n") != std::string::npos ? 1u : 0u);
    std::fclose(l.out);
    std::fclose(l.errOut);
  }
}

TEST(Launcher, SmokeTimesOut) {
  fakeServer srv;
  launcher l;
  l.srv = &srv;
  l.errOut = std::tmpfile();
  l.pingLimit = base::Second / 100;
  EXPECT_EQ(l.waitPing("browser"), 1);
  EXPECT_EQ(readAll(l.errOut), "-smoke: the page did not load in the browser within 10ms\n");
  std::fclose(l.errOut);
}

}  // namespace
}  // namespace quorvelin::app
