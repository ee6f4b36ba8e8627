#include "engine/run.h"

#include <gtest/gtest.h>

#include <string>

#include "testkit/matchers.h"

namespace quorvelin::engine {
namespace {

using testkit::HasMessage;
using testkit::IsOk;

TEST(CheckRunSizes, RefusesWorkersFirstThenBatch) {
  struct Case {
    int64_t workers, batch;
    std::string want;  // empty: accepted
  };
  const Case cases[] = {
      {0, 0, ""},
      {256, 100'000, ""},
      {257, 100'000, "workers = 257 is over the limit of 256 (use fewer workers (-workers, or workers in the run "
                     "file); 0 uses every CPU)"},
      {257, 100'001, "workers = 257 is over the limit of 256 (use fewer workers (-workers, or workers in the run "
                     "file); 0 uses every CPU)"},
      {8, 100'001, "batch = 100001 is over the limit of 100000 (use a smaller batch (-batch); the default is 1000)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    if (c.want.empty()) {
      EXPECT_THAT(CheckRunSizes(c.workers, c.batch), IsOk());
    } else {
      EXPECT_THAT(CheckRunSizes(c.workers, c.batch), HasMessage(c.want));
    }
  }
}

}  // namespace
}  // namespace quorvelin::engine
