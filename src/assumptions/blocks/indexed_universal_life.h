// The indexed universal life block of a basis: a universal life part and a
// fixed indexed annuity part, both present in every built block and reading
// the same interest scenario set.
//
// Partial: the loader still refuses the indexed universal life block, so only the members
// other parts read so far are here; reading the block completes the record.
#pragma once

#include "assumptions/blocks/fixed_indexed_annuity.h"
#include "assumptions/blocks/universal_life.h"

namespace quorvelin::assumptions {

struct IndexedUniversalLife {
  UniversalLife UL{};
  FixedIndexedAnnuity Indexed{};

  template <class V>
  void visitFields(V&& v) {
    v("universal_life", UL);
    v("indexed", Indexed);
  }
};

struct PolicyIUL {
  PolicyUniversalLife PolicyUL{};
};

}  // namespace quorvelin::assumptions
