#include "assumptions/varying/items.h"

#include <algorithm>

namespace quorvelin::assumptions {

base::Error ItemReads::loadTable(std::string_view base) {
  std::vector<base::Error> errs;
  for (leafRead& leaf : leaves) {
    if (!leaf.pending) continue;
    auto t = std::make_shared<Varying<double>>();
    t->fromTable = std::move(leaf.pending);
    leaf.pending.reset();
    if (base::Error e = t->loadTable(base)) {
      errs.push_back(e);
      continue;
    }
    leaf.table = std::move(t);
  }
  if (errs.empty()) return {};
  return base::Join(std::move(errs));
}

std::vector<base::Error> ItemReads::pendingTables() const {
  std::vector<base::Error> out;
  for (const leafRead& leaf : leaves)
    if (leaf.pending) out.push_back(leaf.pending->notRead());
  return out;
}

std::vector<AttributeUse> itemAttributeUses(const std::string& key, const ItemReads& reads) {
  std::vector<AttributeUse> out;
  for (const leafRead& leaf : reads.leaves) {
    if (leaf.table) {
      std::vector<AttributeUse> inner = leaf.table->attributeUses();
      out.insert(out.end(), inner.begin(), inner.end());
      continue;
    }
    if (leaf.from.empty()) continue;  // a table that did not load reads nothing
    AttributeUse u;
    u.Key = key + "." + leaf.key;
    u.Attribute = leaf.from;
    u.FromInforce = true;
    out.push_back(std::move(u));
  }
  return out;
}

std::vector<AttributeUse> itemBuiltinUses(const ItemReads& reads) {
  std::vector<AttributeUse> out;
  for (const leafRead& leaf : reads.leaves) {
    if (!leaf.table) continue;
    std::vector<AttributeUse> inner = leaf.table->builtinUses();
    out.insert(out.end(), inner.begin(), inner.end());
  }
  return out;
}

std::vector<const tabled*> itemReadTables(const ItemReads& reads) {
  std::vector<const tabled*> out;
  for (const leafRead& leaf : reads.leaves) {
    if (leaf.vtable && leaf.vtable->table) out.push_back(leaf.vtable.get());
    else if (leaf.table && leaf.table->table) out.push_back(leaf.table.get());
  }
  return out;
}

}  // namespace quorvelin::assumptions
