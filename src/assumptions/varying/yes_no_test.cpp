#include "assumptions/varying/yes_no.h"

#include <gtest/gtest.h>

#include "yamlx/decode.h"
#include "yamlx/test_helpers.h"

namespace quorvelin::assumptions {
namespace {

using yamlx::testutil::msg;

struct switches {
  std::optional<yesNo> HoldStub{};
  template <class V>
  void visitFields(V&& v) {
    v("hold_stub", HoldStub);
  }
};

TEST(YesNo, ReadsBooleansAndTheFourWordsInAnyCase) {
  struct Case {
    std::string yaml;
    std::string want;  // "on", "off", "absent" or the error
  } cases[] = {
      {"true", "on"},
      {"False", "off"},
      {"yes", "on"},
      {"' NO '", "off"},
      {"\"true\"", "on"},
      {"~", "absent"},
      {"maybe", "\"maybe\" must be true or false"},
      {"' y '", "\" y \" must be true or false"},
      {"1", "must be true or false"},
      {"[true]", "must be true or false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    switches s;
    const std::string err = msg(yamlx::Decode("hold_stub: " + c.yaml, s));
    if (!err.empty()) {
      EXPECT_EQ(err, c.want);
      continue;
    }
    EXPECT_EQ(!s.HoldStub ? "absent" : s.HoldStub->On ? "on" : "off", c.want);
  }
  EXPECT_TRUE(switchOr(std::nullopt, true));
  EXPECT_FALSE(switchOr(yesNo{false}, true));
}

}  // namespace
}  // namespace quorvelin::assumptions
