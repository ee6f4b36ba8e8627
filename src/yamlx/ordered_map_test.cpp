#include "yamlx/ordered_map.h"

#include <gtest/gtest.h>

#include "yamlx/decode.h"
#include "testkit/matchers.h"

namespace quorvelin::yamlx {
namespace {

using testkit::IsOk;

struct run {
  OrderedMap Portfolios;
  template <class V>
  void visitFields(V&& v) {
    v("portfolios", Portfolios);
  }
};

TEST(OrderedMap, KeepsFileOrderAndEmptyValues) {
  run r;
  base::Error err = Decode(
      "portfolios:\n"
      "  zeta: assets/zeta.yaml\n"
      "  5: \"assets/5.yaml\"\n"
      "  alpha:\n"
      "  tilde: ~\n",
      r);
  ASSERT_THAT(err, IsOk());
  EXPECT_EQ(r.Portfolios, (OrderedMap{{"zeta", "assets/zeta.yaml"},
                                      {"5", "assets/5.yaml"},
                                      {"alpha", ""},
                                      {"tilde", ""}}));
  ASSERT_THAT(Decode("portfolios:\n", r), IsOk());
  EXPECT_TRUE(r.Portfolios.empty());
}

TEST(OrderedMap, RefusesValuesThatAreNoPath) {
  struct Case {
    const char* value;
    const char* want;
  };
  const Case cases[] = {
      {"0.05", "rate: expected a file path, got 0.05"},
      {"1.0", "rate: expected a file path, got 1"},
      {"0x1F", "rate: expected a file path, got 31"},
      {"true", "rate: expected a file path, got true"},
      {"[a, 2]", "rate: expected a file path, got [a 2]"},
      {"{b: 1, a: x}", "rate: expected a file path, got map[a:x b:1]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    run r;
    base::Error err = Decode(std::string("portfolios:\n  ok: a.yaml\n  rate: ") + c.value + "\n", r);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Message(), c.want);
  }
  run r;
  base::Error err = Decode("portfolios: [a.yaml]\n", r);
  ASSERT_TRUE(err);
}

}  // namespace
}  // namespace quorvelin::yamlx
