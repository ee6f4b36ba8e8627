// Cryptographically strong random bytes (OpenSSL's RAND_bytes).
//
//   QV_ASSIGN_OR_RETURN(std::string token, RandomHex(16));  // 32 hex digits
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"

namespace quorvelin::platform {

// `n` random bytes; an error when the generator cannot be seeded.
base::Result<std::string> RandomBytes(size_t n);

// `n` random bytes as 2n lower-case hex digits.
base::Result<std::string> RandomHex(size_t n);

// `n` characters drawn from A-Z and 2-7 (the base-32 alphabet).
base::Result<std::string> RandomBase32(size_t n);

// Whether two secrets are equal, in a time that does not depend on where
// they first differ (CRYPTO_memcmp); texts of other lengths are unequal.
bool SecretsEqual(std::string_view a, std::string_view b);

}  // namespace quorvelin::platform
