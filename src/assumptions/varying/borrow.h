// Views of what a basis owns, for what is resolved per policy: a pointer
// that does not share ownership, so making, copying and dropping it touch
// no reference count. Workers resolving policies at once then never write
// the same counter (one cache line every worker would write). A view lives
// no longer than its owner: the basis, which the engine keeps for the run.
//
//   std::shared_ptr<const Scale> v = Borrow(basisScale);   // no count moved
#pragma once

#include <memory>

namespace quorvelin::assumptions {

template <class T>
std::shared_ptr<const T> Borrow(const std::shared_ptr<const T>& p) {
  return std::shared_ptr<const T>(std::shared_ptr<const T>(), p.get());
}

// A view of a value its owner (the basis) keeps alive.
template <class T>
std::shared_ptr<const T> BorrowHeld(const T* held) {
  return std::shared_ptr<const T>(std::shared_ptr<const T>(), held);
}

}  // namespace quorvelin::assumptions
