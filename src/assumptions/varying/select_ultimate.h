// Select-and-ultimate tables: annual decrement rates (mortality, lapse) and
// cost-of-insurance rates per 1,000, read by issue age and policy year.
//
// A table holds one set of rates, or key blocks by sex, smoker status and
// underwriting class of which a policy must pick one first:
//
//   QV_ASSIGN_OR_RETURN(SelectUltimateTable t, table.ForPolicy("mortality", policy));
//   double q = t.Qx(policy.IssueAge, policyYear);      // constant time, no allocation
//
// Whatever the file's layout (select and ultimate by issue age and policy
// year, ultimate by attained age, or a grid on two other axes), Qx reads
// the nearest row or entry and never extrapolates. A table by calendar or
// projection year is bound to the policy's dates by ForPolicy; the shared
// table never changes, ForPolicy copies the small table value only (the
// rates stay shared).
//
// An input that names no table holds no SelectUltimateTable at all (a null
// pointer in its rule value); the operations here are those of a present table.
//
// Reading a keyed or unbound dated table with Qx is a fault of the caller:
// it throws base::InternalError with the table's message. QxStrict gives
// the same failures, and an issue age outside the table, as errors.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assumptions/varying/policy.h"
#include "assumptions/varying/sex.h"
#include "assumptions/varying/standard_grid.h"
#include "base/error.h"

namespace quorvelin::assumptions {

// Which of the key columns sex, smoker and uw_class a file has.
struct keyColumns {
  bool sex = false;
  bool smoker = false;
  bool cls = false;

  // The key reduced to these columns: absent columns read male, empty, empty.
  TableKey reduce(const TableKey& k) const;
  // "sex M, smoker \"nonsmoker\", uw_class \"standard\"": the parts of the
  // columns the file has, joined by ", ".
  std::string describe(const TableKey& k) const;
  // The key in words: "male nonsmoker, standard plus", "male, no smoker
  // status, no class"; only the columns shown and present.
  std::string phrase(const TableKey& k, bool showSex, bool showSmoker, bool showClass) const;
};

// The key blocks of a table, with the file order of the keys beside the
// map (messages follow it).
template <class Block>
struct tableBlocks {
  std::string file{};
  std::vector<std::string> keys{};  // the key column names in file order
  keyColumns keyed{};
  std::map<TableKey, Block> blocks{};
  std::vector<TableKey> order{};   // the keys in the order their blocks first appear

  // Files a block under its key (the caller has checked it is new).
  void add(TableKey key, Block block) {
    order.push_back(key);
    blocks.emplace(std::move(key), std::move(block));
  }
  // The block for the key reduced to the file's columns, or a NoBlockError.
  base::Result<const Block*> of(std::string_view input, Sex sex, std::string_view smoker,
                                std::string_view cls) const;
  // The key columns (of "smoker" and "uw_class", in that order) for which
  // every block has a composite (the same key with that field empty) beside it.
  std::vector<std::string> composites() const;
};

// A keyed table has no block for a policy's key.
class NoBlockError final : public base::ErrorNode {
 public:
  std::string Input;   // the input that asked; may be empty
  std::string File;
  TableKey Key;        // the policy's key reduced to the file's columns
  std::vector<TableKey> Blocks;  // every block key, in file order
  keyColumns keyed;

  std::string Message() const override;
  // The phrase the listed blocks share, and each nearby block's phrase.
  std::pair<std::string, std::vector<std::string>> Near() const;
  // Whether another policy's key, reduced to the file's columns, is this
  // same missing combination.
  bool SameCombination(Sex sex, std::string_view smoker, std::string_view cls) const;
};

// How an issue age x and a policy year t become an index on a grid axis:
// age·x + year·(t − 1) + offset.
struct decrementAxis {
  int64_t age = 0;
  int64_t year = 0;
  int64_t offset = 0;
};

// What the pages show of a table.
struct TableShape {
  int SelectPeriod = 0;
  int FirstAge = 0;
  int MaxAge = 0;
  int LastAge = 0;
  std::vector<std::string> Keys{};
};

// A table's name as a view. Only a literal or a view converts to it, never
// a string, whose text could go before the view does.
struct TableName : std::string_view {
  using std::string_view::string_view;
  constexpr TableName() = default;
};

// The select and ultimate rates of a table, shared by every copy of it.
struct suRates {
  std::vector<double> sel{};  // select rows, one flat array: row i, year j at i × SelectPeriod + j
  int selRows = 0;
  std::vector<double> ult{};  // ultimate entries
};

class SelectUltimateTable {
 public:
  // The file as the reference gave it: a view of the text `nameText` owns,
  // so a copy (a policy's bound table among them) copies no text. SetName
  // gives a table its name; a string cannot be assigned to the view.
  TableName Name{};
  std::shared_ptr<const std::string> nameText{};
  int MinIssueAge = 0;
  int SelectPeriod = 0;   // on a keyed table, the largest of its blocks'
  std::shared_ptr<const suRates> rates{};
  std::shared_ptr<const tableBlocks<SelectUltimateTable>> blocks{};
  bool holdLastColumn = false;
  std::shared_ptr<const stdGrid> grid{};
  std::array<decrementAxis, 2> axes{};
  bool clockNeeded = false;     // the grid has a calendar_year or projection_year axis
  bool calendarNeeded = false;  // it has a calendar_year axis
  bool clockBound = false;      // set on ForPolicy's copy once the dated axes are bound

  // The table of no deaths: 121 zero rates for attained ages 0 to 120.
  static SelectUltimateTable noDeaths();
  // A table of ultimate rates by attained age from `firstAge` (or a select
  // table when `selectPeriod` > 0, its select rows flat in `sel`).
  static SelectUltimateTable fromRates(std::string name, int minIssueAge, int selectPeriod, std::vector<double> sel,
                                       std::vector<double> ult, bool holdLastColumn);

  void SetName(std::string name) {
    nameText = std::make_shared<const std::string>(std::move(name));
    Name = TableName(nameText->data(), nameText->size());
  }

  bool Keyed() const { return blocks != nullptr; }
  // The key column names of a keyed table in file order; none otherwise.
  std::vector<std::string> KeyColumns() const;
  // The blocks in file order; an unkeyed table lists itself.
  std::vector<const SelectUltimateTable*> Blocks() const;
  // The block for the key (an unkeyed table gives itself), or a NoBlockError.
  base::Result<const SelectUltimateTable*> For(std::string_view input, Sex sex, std::string_view smoker,
                                               std::string_view cls) const;
  // The block for the policy with its dated axes bound: a copy of the block
  // (sharing its rates), or an error.
  // The policy's table refers to this table's rates without sharing their
  // ownership, so that workers resolving policies at once never write the
  // same reference counts: it lives no longer than this table (the basis).
  base::Result<SelectUltimateTable> ForPolicy(std::string_view input, const Policy& p) const;
  // A copy that refers to this table's rates, blocks and grid without
  // owning them.
  SelectUltimateTable borrowed() const;
  bool UsesPolicyClock() const;
  // No block has a grid.
  bool IsAgeTable() const;

  // The annual rate at issue age x in policy year t (t below 1 reads 1).
  // Throws base::InternalError on a keyed table and on an unbound dated one.
  double Qx(int64_t x, int64_t t) const;
  base::Result<double> QxStrict(int64_t x, int64_t t) const;

  struct ageRange {
    int first = 0;
    int last = 0;
    bool has = false;  // the table has an issue-age range
  };
  ageRange issueAges() const;
  int LastAge() const;
  bool pastLastAge(int64_t x, int64_t t) const;
  bool Ended(int64_t x, int64_t t) const;
  int LastAttainableAge(int x) const;
  // 1 for a rate of 1 or more; else q·s held within 0 and 1.
  static double ScaledQ(double q, double s);
  TableShape Shape() const;

 private:
  [[noreturn]] void stop(const base::Error& err) const;
};

// "%s: a table with key columns (%s) can't be used here, as no policy picks
// the block; use one file per cell".
base::Error ErrKeyed(const SelectUltimateTable& t);

// ---- template members ---------------------------------------------------------------

template <class Block>
base::Result<const Block*> tableBlocks<Block>::of(std::string_view input, Sex sex, std::string_view smoker,
                                                  std::string_view cls) const {
  const TableKey key = keyed.reduce(TableKey{sex, std::string(smoker), std::string(cls)});
  if (auto it = blocks.find(key); it != blocks.end()) return &it->second;
  auto e = std::make_shared<NoBlockError>();
  e->Input = std::string(input);
  e->File = file;
  e->Key = key;
  e->Blocks = order;
  e->keyed = keyed;
  return base::Error(std::move(e));
}

template <class Block>
std::vector<std::string> tableBlocks<Block>::composites() const {
  std::vector<std::string> out;
  const auto has = [&](std::string_view name) {
    for (const std::string& k : keys)
      if (k == name) return true;
    return false;
  };
  for (std::string_view col : {std::string_view("smoker"), std::string_view("uw_class")}) {
    if (!has(col)) continue;
    bool all = true;
    for (const TableKey& k : order) {
      TableKey c = k;
      if (col == "smoker") c.Smoker.clear();
      else c.UWClass.clear();
      if (!blocks.contains(c)) {
        all = false;
        break;
      }
    }
    if (all) out.emplace_back(col);
  }
  return out;
}

}  // namespace quorvelin::assumptions
