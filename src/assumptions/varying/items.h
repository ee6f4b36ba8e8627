// Per-policy reads of one item of a product file's list (a rider, a
// strategy, a guarantee design, a treaty).
//
// An item whose number fields are read per policy (see blockleaves.h)
// keeps those reads in `ItemReads` and gets an `ItemPolicy`, which rebuilds
// the item for each policy from its file form:
//
//   ItemPolicy<Rider> per{.key = "riders[0]", .reads = file.Reads,
//                         .build = [file](const Policy& p) -> base::Result<Rider> {
//                           QV_ASSIGN_OR_RETURN(riderPlain f, ReadItem(file.Reads, file.plain, p));
//                           return buildRider(f);
//                         }};
//   QV_ASSIGN_OR_RETURN(Rider r, per.For(policy));   // "riders[0], k read from ...: ..." on failure
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "assumptions/varying/blockleaves.h"
#include "assumptions/varying/varying.h"

namespace quorvelin::assumptions {

struct ItemReads {
  std::vector<leafRead> leaves;  // in the order the sites were found

  bool Any() const { return !leaves.empty(); }
  // Reads every leaf's declared table relative to `base`; the failures joined.
  base::Error loadTable(std::string_view base);
  base::Error LoadTables(std::string_view base) { return loadTable(base); }
  // "not read" for each leaf whose table is still declared.
  std::vector<base::Error> pendingTables() const;
};

// The leaf's uses: its table's (or rules') uses, else its column read.
std::vector<AttributeUse> itemAttributeUses(const std::string& key, const ItemReads& reads);
std::vector<AttributeUse> itemBuiltinUses(const ItemReads& reads);
std::vector<const tabled*> itemReadTables(const ItemReads& reads);

template <class T>
struct ItemPolicy {
  std::string key;  // "riders[0]"
  ItemReads reads;
  std::function<base::Result<T>(const Policy&)> build;

  // The item for the policy; a failure names the item and what was read.
  base::Result<T> For(const Policy& p) const {
    base::Result<T> got = build(p);
    if (got) return got;
    return base::Errorf("%s, %s: %w", key, leafNote(reads.leaves, p), got.error());
  }
  std::vector<AttributeUse> attributeUses() const { return itemAttributeUses(key, reads); }
  std::vector<AttributeUse> builtinUses() const { return itemBuiltinUses(reads); }
  base::Error checkPolicy(const Policy& p) const {
    base::Result<T> got = For(p);
    return got ? base::Error{} : got.error();
  }
  std::vector<const tabled*> readTables() const { return itemReadTables(reads); }
};

// A copy of the item's file form with every leaf read for the policy.
template <class F>
base::Result<F> ReadItem(const ItemReads& reads, const F& base, const Policy& p) {
  return readLeaves(reads.leaves, base, p);
}

}  // namespace quorvelin::assumptions
