#include "projection/annuity.h"

#include <gtest/gtest.h>

namespace quorvelin::projection {
namespace {

TEST(OldPaymentTiming, MapsOnlyTheDeprecatedWords) {
  struct Case {
    const char* text;
    const char* word;
    bool old;
  };
  const Case cases[] = {{"arrears", "immediate", true}, {" Arrears ", "immediate", true},
                        {"ADVANCE", "due", true},       {"due", "", false},
                        {"immediate", "", false},       {"", "", false}};
  for (const Case& c : cases) {
    auto [word, old] = OldPaymentTiming(c.text);
    EXPECT_EQ(word, c.word) << c.text;
    EXPECT_EQ(old, c.old) << c.text;
  }
}

}  // namespace
}  // namespace quorvelin::projection
