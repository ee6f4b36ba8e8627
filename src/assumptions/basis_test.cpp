#include "assumptions/basis.h"

#include <gtest/gtest.h>

#include "base/fields.h"

namespace quorvelin::assumptions {
namespace {

TEST(Basis, WalksListTheInputsAndLeaveOutTheUndeclaredBlocks) {
  const base::FieldTable& t = base::fieldTable<Basis>();
  std::vector<std::string> keys;
  for (const base::FieldInfo& f : t.fields) keys.emplace_back(f.key);
  EXPECT_EQ(keys.front(), "name");
  EXPECT_EQ(keys.back(), "policy_loans");
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "riders"), 0);
}

}  // namespace
}  // namespace quorvelin::assumptions
