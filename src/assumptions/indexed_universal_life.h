// The indexed universal life block of a basis: a universal life part and a
// fixed indexed annuity part, both present in every built block and reading
// the same interest scenario set.
#pragma once

#include "assumptions/fixed_indexed_annuity.h"
#include "assumptions/universal_life.h"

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
