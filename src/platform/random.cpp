#include "platform/random.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/rand.h>

#include <climits>

#include "base/format.h"

namespace quorvelin::platform {

base::Result<std::string> RandomBytes(size_t n) {
  std::string out(n, '\0');
  auto* p = reinterpret_cast<unsigned char*>(out.data());
  // RAND_bytes takes an int count: fill large requests in pieces.
  while (n > 0) {
    int chunk = n > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n);
    if (RAND_bytes(p, chunk) != 1) {
      char text[256];
      ERR_error_string_n(ERR_get_error(), text, sizeof text);
      return base::Errorf("random bytes: %s", text);
    }
    p += chunk;
    n -= static_cast<size_t>(chunk);
  }
  return out;
}

base::Result<std::string> RandomHex(size_t n) {
  QV_ASSIGN_OR_RETURN(std::string bytes, RandomBytes(n));
  static constexpr char digits[] = "0123456789abcdef";
  std::string out(2 * n, '0');
  for (size_t i = 0; i < n; ++i) {
    auto b = static_cast<unsigned char>(bytes[i]);
    out[2 * i] = digits[b >> 4];
    out[2 * i + 1] = digits[b & 0xF];
  }
  return out;
}

base::Result<std::string> RandomBase32(size_t n) {
  QV_ASSIGN_OR_RETURN(std::string bytes, RandomBytes(n));
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  // 256 is a multiple of 32: the low five bits of a uniform byte are uniform.
  for (char& c : bytes) c = alphabet[static_cast<unsigned char>(c) & 31];
  return bytes;
}

bool SecretsEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace quorvelin::platform
