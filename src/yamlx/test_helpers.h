// Helpers shared by the yamlx tests (the ones for any library are in
// src/testkit).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/error.h"
#include "testkit/matchers.h"
#include "yamlx/node.h"

namespace quorvelin::yamlx::testutil {

// The message of an error, "" for none.
inline std::string msg(const base::Error& err) { return err ? err.Message() : ""; }
// The message of a Result's or an Outcome's error, "" for none.
template <class R>
std::string msg(const R& r) {
  if constexpr (requires { r.ok(); }) return msg(r.error());
  else return r.has_value() ? "" : r.error().Message();
}

// The tree of a text that must parse.
inline NodePtr parse(std::string_view text, std::string_view name = "f.yaml") {
  base::Result<NodePtr> r = ParseText(text, name);
  EXPECT_THAT(r, testkit::IsOk());
  return r ? *r : Node::Map();
}

// Every text a patch gives must load again.
inline void expectLoads(const std::string& text) {
  base::Result<NodePtr> tree = ParseText(text, "patched.yaml");
  EXPECT_THAT(tree, testkit::IsOk()) << text;
}

}  // namespace quorvelin::yamlx::testutil
