// The end-of-input signal shared by every reader (Go's io.EOF).
//
//   auto rec = reader.Read();
//   if (!rec && Is(rec.error(), ErrEOF())) break;   // no more records
//
// It is a marker, not a failure: readers return it unwrapped.
#pragma once

#include "base/error.h"

namespace quorvelin::base {

// The error "EOF".
const Error& ErrEOF();

}  // namespace quorvelin::base
