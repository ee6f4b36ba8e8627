// Gzip streams (platform/gzip.h).
//
// Input: one byte choosing the level and the size bound, then the bytes.
//
// Promises checked: compressed bytes decompress to the same bytes; bytes
// that decompress compress and decompress back to the same bytes; the output
// never passes the size bound (a larger result is refused); a stream
// truncated by one byte is refused.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_common.h"
#include "platform/gzip.h"

using namespace quorvelin;
using namespace quorvelin::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  int level = (data[0] % 11) - 1;  // -1 .. 9
  uint64_t bound = (data[0] & 0x80) ? 64 : (uint64_t{1} << 20);
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  base::Result<std::string> packed = platform::GzipCompress(bytes, level);
  expect(packed.has_value(), "any bytes compress", escaped(bytes));
  base::Result<std::string> back = platform::GzipDecompress(*packed);
  expect(back.has_value() && *back == bytes, "compressed bytes decompress to the same bytes",
         escaped(bytes) + " level " + std::to_string(level));
  base::Result<std::string> cut = platform::GzipDecompress(std::string_view(*packed).substr(0, packed->size() - 1));
  expect(!cut.has_value(), "a truncated stream is refused", escaped(bytes));
  if (!bytes.empty()) {
    base::Result<std::string> small = platform::GzipDecompress(*packed, bytes.size() - 1);
    expect(!small.has_value(), "output past the bound is refused", escaped(bytes));
  }

  base::Result<std::string> out = platform::GzipDecompress(bytes, bound);
  if (!out) return 0;
  expect(out->size() <= bound, "decompressed output stays within the bound", escaped(bytes));
  base::Result<std::string> again = platform::GzipCompress(*out);
  expect(again.has_value(), "decompressed bytes compress", escaped(bytes));
  base::Result<std::string> round = platform::GzipDecompress(*again);
  expect(round.has_value() && *round == *out, "decompressed bytes survive a round trip", escaped(bytes));
  return 0;
}
