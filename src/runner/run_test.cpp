#include "runner/run.h"

#include <gtest/gtest.h>

namespace quorvelin::runner {
namespace {

TEST(Run, IncompleteReasonReadsTheMarker) {
  struct Case {
    std::string text, want;
  } cases[] = {
      {"This run started at 2026-01-02 03:04:05; if this file is still here, the run did not finish: "
       "stopped by the user\n",
       "stopped by the user"},
      {"This run started at 2026-01-02 03:04:05; if this file is still here, the run did not finish: \n", ""},
      {"  written by hand  \n", "written by hand"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(IncompleteReason(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace quorvelin::runner
