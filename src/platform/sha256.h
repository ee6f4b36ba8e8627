// SHA-256 digests as 64 lower-case hex digits.
//
//   SHA256Hex("abc")  // "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"
//
//   SHA256 h;                      // for content that arrives in pieces
//   h.Update(chunk1); h.Update(chunk2);
//   std::string hex = h.Hex();     // the digest of everything given so far
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace quorvelin::platform {

std::string SHA256Hex(std::string_view bytes);

// The digest of a file's content, read in pieces (errors as ReadFile's).
base::Result<std::string> SHA256File(const std::string& path);

class SHA256 {
 public:
  SHA256();
  ~SHA256();
  SHA256(SHA256&& other) noexcept;
  SHA256& operator=(SHA256&& other) noexcept;
  SHA256(const SHA256&) = delete;
  SHA256& operator=(const SHA256&) = delete;

  void Update(std::string_view bytes);
  // The digest of the bytes given so far; more may be added afterwards.
  std::string Hex() const;

 private:
  void* ctx_;  // EVP_MD_CTX
};

}  // namespace quorvelin::platform
