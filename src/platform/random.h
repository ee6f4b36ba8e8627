// Cryptographically strong random bytes (OpenSSL's RAND_bytes).
//
//   QV_ASSIGN_OR_RETURN(std::string token, RandomHex(16));  // 32 hex digits
#pragma once

#include <cstddef>
#include <string>

#include "base/error.h"

namespace quorvelin::platform {

// `n` random bytes; an error when the generator cannot be seeded.
base::Result<std::string> RandomBytes(size_t n);

// `n` random bytes as 2n lower-case hex digits.
base::Result<std::string> RandomHex(size_t n);

}  // namespace quorvelin::platform
