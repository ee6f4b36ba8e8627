#include "base/io.h"

namespace quorvelin::base {

const Error& ErrEOF() {
  static const Error err = New("EOF");
  return err;
}

}  // namespace quorvelin::base
