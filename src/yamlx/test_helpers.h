// Helpers shared by the yamlx tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/error.h"
#include "yamlx/node.h"

namespace quorvelin::yamlx::testutil {

// The message of an error, "" for none.
inline std::string msg(const base::Error& err) { return err ? err.Message() : ""; }

// The tree of a text that must parse.
inline NodePtr parse(std::string_view text, std::string_view name = "f.yaml") {
  base::Result<NodePtr> r = ParseText(text, name);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Message());
  return r ? *r : Node::Map();
}

// Every text a patch gives must load again.
inline void expectLoads(const std::string& text) {
  base::Result<NodePtr> tree = ParseText(text, "patched.yaml");
  EXPECT_TRUE(tree.has_value()) << text << "\n" << (tree ? "" : tree.error().Message());
}

}  // namespace quorvelin::yamlx::testutil
