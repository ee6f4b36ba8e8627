#include "yamlx/path_resolve.h"

#include <gtest/gtest.h>

namespace quorvelin::yamlx {
namespace {

TEST(PathResolve, FollowTheRulesForNamesInFiles) {
  struct Case {
    const char* op;
    std::string got;
    const char* want;
  };
  const Case cases[] = {
      {"Rel", Rel("model/run.yaml", "tables//./q.csv"), "model/tables/q.csv"},
      {"Rel", Rel("model/run.yaml", "../../../q.csv"), "../../q.csv"},
      {"Rel", Rel("run.yaml", "q.csv"), "q.csv"},
      {"Rel", Rel("model/run.yaml", "/abs//q.csv"), "/abs//q.csv"},
      {"Rel", Rel("model/run.yaml", ""), ""},
      {"Rel", Rel("model/run.yaml", "none"), "model/none"},
      {"Resolve", Resolve("/m/products", "../tables/q.csv"), "/m/tables/q.csv"},
      {"Resolve", Resolve("/m", "/../x//y/"), "/x/y"},
      {"Resolve", Resolve("/m", "none"), "none"},
      {"Resolve", Resolve("/m", ""), ""},
      {"Resolve", Resolve("", "a/./b"), "a/b"},
      {"Resolve", Resolve("m", "../../x"), "../x"},
      {"RelTo", RelTo("/m/products", "/m/tables/q.csv"), "../tables/q.csv"},
      {"RelTo", RelTo("model", "/abs/q.csv"), "/abs/q.csv"},
      {"RelTo", RelTo("/m", "tables/q.csv"), "tables/q.csv"},
      {"RelTo", RelTo("", "tables/q.csv"), "tables/q.csv"},
      {"RelTo", RelTo("model", "model/tables/q.csv"), "tables/q.csv"},
      {"RelTo", RelTo("../a", "b"), "b"},  // no relative form: unchanged
      {"RelTo", RelTo("/m", "none"), "none"},
      {"RelTo", RelTo("/m", ""), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " -> " + c.want);
    EXPECT_EQ(c.got, c.want);
  }
}

}  // namespace
}  // namespace quorvelin::yamlx
