// The end-of-input signal shared by every reader (Go's io.EOF), and the
// cancellation signal shared by every task.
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

// The error of work stopped because its caller cancelled it (Go's
// context.Canceled): "context canceled".
const Error& ErrCanceled();

}  // namespace quorvelin::base
