#include "platform/sha256.h"

#include <openssl/evp.h>

#include <new>
#include <utility>

#include "platform/files.h"

namespace quorvelin::platform {
namespace {

std::string toHex(const unsigned char* digest, unsigned int n) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out(2 * n, '0');
  for (unsigned int i = 0; i < n; ++i) {
    out[2 * i] = digits[digest[i] >> 4];
    out[2 * i + 1] = digits[digest[i] & 0xF];
  }
  return out;
}

// OpenSSL's SHA-256 fails only when it cannot allocate.
void check(int ok) {
  if (ok != 1) throw std::bad_alloc();
}

EVP_MD_CTX* ctxOf(void* p) { return static_cast<EVP_MD_CTX*>(p); }

}  // namespace

std::string SHA256Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  check(EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_sha256(), nullptr));
  return toHex(digest, n);
}

base::Result<std::string> SHA256File(const std::string& path) {
  QV_ASSIGN_OR_RETURN(File f, Open(path));
  SHA256 h;
  std::string buf(1 << 16, '\0');
  for (;;) {
    QV_ASSIGN_OR_RETURN(size_t n, f.Read(buf));
    if (n == 0) break;
    h.Update(std::string_view(buf).substr(0, n));
  }
  return h.Hex();
}

SHA256::SHA256() : ctx_(EVP_MD_CTX_new()) {
  if (ctx_ == nullptr) throw std::bad_alloc();
  if (EVP_DigestInit_ex(ctxOf(ctx_), EVP_sha256(), nullptr) != 1) {
    EVP_MD_CTX_free(ctxOf(ctx_));
    throw std::bad_alloc();
  }
}

SHA256::~SHA256() { EVP_MD_CTX_free(ctxOf(ctx_)); }

SHA256::SHA256(SHA256&& other) noexcept : ctx_(std::exchange(other.ctx_, nullptr)) {}

SHA256& SHA256::operator=(SHA256&& other) noexcept {
  std::swap(ctx_, other.ctx_);
  return *this;
}

void SHA256::Update(std::string_view bytes) {
  if (ctx_ == nullptr) throw base::InternalError("SHA256: used after a move");
  check(EVP_DigestUpdate(ctxOf(ctx_), bytes.data(), bytes.size()));
}

std::string SHA256::Hex() const {
  if (ctx_ == nullptr) throw base::InternalError("SHA256: used after a move");
  // Finishing consumes a context: finish a copy so that Update may go on.
  EVP_MD_CTX* copy = EVP_MD_CTX_new();
  if (copy == nullptr) throw std::bad_alloc();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  int ok = EVP_MD_CTX_copy_ex(copy, ctxOf(ctx_)) == 1 && EVP_DigestFinal_ex(copy, digest, &n) == 1;
  EVP_MD_CTX_free(copy);
  check(ok);
  return toHex(digest, n);
}

}  // namespace quorvelin::platform
