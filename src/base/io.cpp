#include "base/io.h"

namespace quorvelin::base {

const Error& ErrEOF() {
  static const Error err = New("EOF");
  return err;
}

const Error& ErrCanceled() {
  static const Error err = New("context canceled");
  return err;
}

}  // namespace quorvelin::base
