#include "testkit/matchers.h"

namespace quorvelin::base {

void PrintTo(const Error& err, std::ostream* os) {
  if (err) {
    *os << "error: " << err.Message();
  } else {
    *os << "no error";
  }
}

}  // namespace quorvelin::base
