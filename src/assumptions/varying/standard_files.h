// Standard table files: reading a table that an input declares (stdSpec,
// standard_decl.h) from its CSV file or a flat rate, checking it, laying
// each key block out as a grid and typing the result.
//
//   QV_ASSIGN_OR_RETURN(stdTable t, readStandard(TablePath(base, ref), stdSpecs().scale));
//   QV_ASSIGN_OR_RETURN(DividendScale s, standardOf<DividendScale>(t, build, blank, head));
//
// The file: an optional comment header, a header row of index columns (the
// input's declared indexes, and for a policy-scoped input any index a
// policy binds; at most two), one "rate" column and key columns (rule keys
// or in-force attributes); one row per cell:
//
//   sex,issue_age,policy_year,rate
//   M,20,1,1.5
//   M,20,2,1.7
//
// Issue ages and years need not be consecutive: the grid is filled between
// them by the between rule (step holds the row below, interpolate draws a
// straight line along ages). A file's errors are gathered, one a line (at
// most 50, then "... and %d more"), each prefixed by the label: the
// declaration's name and the file ("dividend scale div.csv").
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assumptions/varying/ratetable.h"
#include "assumptions/varying/ratetablecheck.h"
#include "assumptions/varying/select_ultimate.h"
#include "assumptions/varying/standard_decl.h"
#include "assumptions/varying/standard_grid.h"
#include "assumptions/varying/tableindex.h"
#include "assumptions/varying/varying.h"
#include "base/error.h"

namespace quorvelin::assumptions {

// A standard table as read, before it is typed: the rate table, and per key
// block (in the reader's block order) its conditions and its grid.
struct stdTable {
  std::shared_ptr<const rateTable> tab{};
  std::vector<match> whens{};
  std::vector<std::shared_ptr<const stdGrid>> grids{};
};

// One use per key column of the table that is a built-in rule key: Key the
// table's key, Attribute the record field the rule key reads.
std::vector<AttributeUse> stdKeyedBuiltins(const rateTable& t);

// A standard table split into key blocks: a policy reads the value of the
// first block whose conditions it meets, else `blank`.
template <class T>
struct stdKeyed final : stdTabled {
  std::shared_ptr<const rateTable> tab{};
  std::vector<match> whens{};
  std::vector<T> vals{};
  T blank{};

  // The value for the policy.
  const T& For(const Policy& p) const {
    for (size_t i = 0; i < whens.size(); i++)
      if (whens[i].matches(p)) return vals[i];
    return blank;
  }
  std::vector<AttributeUse> builtins() const override { return stdKeyedBuiltins(*tab); }
  std::vector<AttributeUse> uses() const override { return tableUses(*tab); }
  bool matchesAny(const Policy& p) const override {
    for (const match& m : whens)
      if (m.matches(p)) return true;
    return false;
  }
  const rateTable* loadedTable() const override { return tab.get(); }
};

// A header cell as compared: a leading byte-order mark removed, trimmed,
// lower case.
std::string headerCell(std::string_view text);

// The old layout (rates in columns named by duration): a header cell that
// is a whole number, or no "rate" cell.
bool isOldLayout(std::span<const std::string> header);
// The columns a standard file gives, for the old-layout message:
// "issue_age, policy_year and rate"; one-index "years_to_maturity or
// attained_age, and rate".
std::string oldLayout(std::span<const std::string> indexes, bool oneIndex);

// Lays one key block of a rate table with a declaration out as its grid
// (called by tableCombos for every block). `axes` are the file's index
// columns, issue_age first when the table continues by attained age.
base::Result<std::shared_ptr<const stdGrid>> buildStd(const rateTable& t, const tableCombo& block,
                                                      std::span<const tableAxis> axes);

// Reads a standard table from its reference (a file, rebased by the
// caller, or a flat rate; options after NUL bytes, table_ref.h).
base::Result<stdTable> readStandard(std::string_view ref, const stdSpec& spec);

// Reads the rows of an opened table's text with the reference's options
// (blank ones filled from the comment header).
base::Result<stdTable> parseStandardBetween(std::string_view file, std::string_view data, const stdSpec& spec,
                                            std::string_view between, std::string_view pastColumn,
                                            std::string_view pastRow);

// Types a read table: each block's grid built into a T (the first error
// returned unchanged); one block without key columns gives its value
// itself, else `head` wraps the keyed table.
template <class T>
base::Result<T> standardOf(const stdTable& t,
                           const std::function<base::Result<T>(const std::shared_ptr<const stdGrid>&)>& build,
                           T blank, const std::function<T(std::shared_ptr<const stdKeyed<T>>)>& head) {
  std::vector<T> vals;
  vals.reserve(t.grids.size());
  for (const std::shared_ptr<const stdGrid>& g : t.grids) {
    QV_ASSIGN_OR_RETURN(T v, build(g));
    vals.push_back(std::move(v));
  }
  if (t.tab->cols.empty() && vals.size() == 1) return std::move(vals.front());
  auto k = std::make_shared<stdKeyed<T>>();
  k->tab = t.tab;
  k->whens = t.whens;
  k->vals = std::move(vals);
  k->blank = std::move(blank);
  return head(std::move(k));
}

// The pages' checked rate table (RateTable) is ratetablecheck.h's.

// Loads the standard table of an input for the table pages: the first row
// of standardInputs matching `key` ("%s does not read a standard table"),
// the file part of `path` with the between word, read with each of the
// row's declarations until one reads (else the first one's error).
base::Result<RateTable> LoadStandardTable(std::string_view key, std::string_view path, std::string_view between);

// The pages' description of a keyed select-and-ultimate table.
struct KeyedTable {
  std::string Name{};
  std::vector<std::string> Keys{};
  std::vector<std::string> Composite{};
  std::vector<TableKey> blocks{};  // the block keys in file order
  keyColumns keyed{};

  // Whether the table has blocks for a blank (composite) value of `column`
  // or needs none: false only when it is keyed by the column and lacks
  // composite blocks for it (keyedtables.cpp).
  bool HasComposite(std::string_view column) const;

  template <class V>
  void visitFields(V&& v) {
    v("name", Name);
    v("keys", Keys);
    v("composite", Composite);
  }
};

// The key blocks of a table described for the pages; nothing for a table
// without blocks.
template <class Block>
std::optional<KeyedTable> keyedOf(std::string_view name, const tableBlocks<Block>* blocks) {
  if (blocks == nullptr) return std::nullopt;
  KeyedTable k;
  k.Name = std::string(name);
  k.Keys = blocks->keys;
  k.Composite = blocks->composites();
  k.blocks = blocks->order;
  k.keyed = blocks->keyed;
  return k;
}

}  // namespace quorvelin::assumptions
