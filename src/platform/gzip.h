// Gzip streams (RFC 1952) in memory.
//
//   QV_ASSIGN_OR_RETURN(std::string packed, GzipCompress(text));
//   QV_ASSIGN_OR_RETURN(std::string back, GzipDecompress(packed));
//
// Decompression checks the checksum and length of every member, accepts
// members written one after another (as gzip and Go's reader do), refuses
// truncated or corrupt input, and stops with an error as soon as the output
// would pass `maxSize`, so that a small hostile file cannot exhaust memory.
// The errors use Go's compress/gzip wording ("gzip: invalid header",
// "gzip: invalid checksum", "unexpected EOF").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace quorvelin::platform {

// zlib's levels: 0 (stored) to 9 (smallest); -1 is the default (6).
inline constexpr int GzipDefaultCompression = -1;
inline constexpr int GzipBestSpeed = 1;
inline constexpr int GzipBestCompression = 9;

// The default bound on decompressed output: 4 GiB.
inline constexpr uint64_t GzipDefaultMaxSize = uint64_t{1} << 32;

base::Result<std::string> GzipCompress(std::string_view data,
                                       int level = GzipDefaultCompression);

base::Result<std::string> GzipDecompress(std::string_view data,
                                         uint64_t maxSize = GzipDefaultMaxSize);

}  // namespace quorvelin::platform
