#include "inforce/tablegap.h"

#include "assumptions/varying/select_ultimate.h"
#include "base/format.h"

namespace quorvelin::projection {

namespace {

// The first error in the chain (depth first) whose node is of type T: the
// handle itself, so that the caller keeps its identity.
template <class T>
base::Error findGapError(const base::Error& err) {
  if (!err) return {};
  if (dynamic_cast<const T*>(err.node()) != nullptr) return err;
  for (const base::Error& c : err.node()->Causes()) {
    if (base::Error found = findGapError<T>(c)) return found;
  }
  return {};
}

}  // namespace

std::string TableGapError::Message() const {
  std::string m = Gap.Message() + " Policy " + Policy;
  if (!Product.empty()) m += ", product " + Product;
  if (More == 1) {
    m += ", and 1 more policy with the same combination.";
  } else if (More > 1) {
    m += base::Sprintf(", and %d more policies with the same combination.", More);
  } else {
    m += ".";
  }
  return m;
}

base::Error tableGap(const base::Error& err, std::string_view id) {
  if (base::Error g = findGapError<TableGapError>(err)) return g;
  if (base::Error nb = findGapError<assumptions::NoBlockError>(err)) {
    return base::MakeError<TableGapError>(nb, std::string(id));
  }
  return {};
}

}  // namespace quorvelin::projection
