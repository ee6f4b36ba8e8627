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

}  // namespace
}  // namespace quorvelin::app
