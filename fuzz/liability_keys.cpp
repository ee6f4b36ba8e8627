// The liability file's key check (assumptions/liability_file.h): CheckKeys
// on the tree of a fuzzed YAML text, as an all-lines override or a shared
// template would be checked.
//
// Input: the YAML text, the whole input (texts the tree refuses are
// skipped).
//
// Promises checked: the check leaves the tree as it was (the same values in
// the same order as a fresh read of the text); a second check of the same
// tree gives the same answer; a refusal has a message.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "assumptions/basis/liability_file.h"
#include "fuzz_common.h"

using namespace quorvelin;
using namespace quorvelin::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view yaml(reinterpret_cast<const char*>(data), size);
  std::optional<yamlx::NodePtr> t = tree(yaml);
  if (!t) return 0;
  const std::string detail = "liability file:\n" + escaped(yaml);
  base::Error first = assumptions::CheckKeys(**t);
  std::optional<yamlx::NodePtr> fresh = tree(yaml);
  expect(fresh.has_value() && sameValues(**t, **fresh, true), "the check leaves the tree as it was",
         detail + "\nafter: " + show(**t));
  base::Error second = assumptions::CheckKeys(**t);
  const std::string firstText = first ? first.Message() : "accepted";
  const std::string secondText = second ? second.Message() : "accepted";
  expect(firstText == secondText, "a second check gives the same answer",
         detail + "\nfirst: " + escaped(firstText) + "\nsecond: " + escaped(secondText));
  expect(!first || !first.Message().empty(), "a refusal has a message", detail);
  return 0;
}
