// A fixture for the tests of a basis block that the loader builds rule by
// rule: a liability file holding only the block's key, decoded, its tables
// read beside the file and built as the loader builds it.
//
//   struct cashValueBlock {
//     using File = cashValueFile;
//     using Built = CashValueSpec;
//     static constexpr std::string_view key = "cash_values";
//     static auto build(Varying<File> f) { return buildCashValues(std::move(f)); }
//   };
//   class CashValueRules : public testutil::BlockRules<cashValueBlock> {};
//   EXPECT_EQ(load("cash_values: {}\n"), "cash_values: give one of ...");
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assumptions/varying/policy.h"
#include "assumptions/varying/varying.h"
#include "assumptions/varying/varying_tables.h"
#include "testkit/temp_dir.h"
#include "yamlx/decode.h"
#include "yamlx/test_helpers.h"

namespace quorvelin::assumptions::testutil {

template <class Block>
class BlockRules : public testkit::TempDirTest {
 protected:
  // A liability file's block key alone.
  struct holder {
    std::optional<Varying<typename Block::File>> value;
    template <class V>
    void visitFields(V&& v) {
      v(Block::key, value);
    }
  };

  // Decoded, its tables read, and built; the decoding or table error, else the build's.
  std::string load(std::string_view yaml) {
    const std::string path = write("model/basis.yaml", yaml);
    holder h;
    if (base::Error e = yamlx::Decode(yaml, h)) return "decode: " + e.Message();
    if (std::vector<base::Error> errs = resolveTables(h, path); !errs.empty())
      return "tables: " + yamlx::testutil::msg(errs.front());
    if (!h.value) return "(absent)";
    auto [built, err] = Block::build(std::move(*h.value));
    rules = std::move(built);
    return yamlx::testutil::msg(err);
  }

  Policy policy(std::string plan, std::initializer_list<std::pair<const std::string, std::string>> attrs = {}) {
    Policy p;
    p.IssueAge = 40;
    p.PlanCode = std::move(plan);
    p.Attrs = MakeAttrs(attrs);
    return p;
  }

  Varying<typename Block::Built> rules;
};

}  // namespace quorvelin::assumptions::testutil
