#include "platform/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "base/format.h"

namespace quorvelin::platform {
namespace {

// zlib counts in uInt: feed larger buffers in pieces.
constexpr size_t maxChunk = UINT_MAX;

uInt chunkOf(size_t n) { return static_cast<uInt>(std::min(n, maxChunk)); }

struct Deflater {
  z_stream zs{};
  bool ready = false;
  ~Deflater() {
    if (ready) deflateEnd(&zs);
  }
};

struct Inflater {
  z_stream zs{};
  bool ready = false;
  ~Inflater() {
    if (ready) inflateEnd(&zs);
  }
};

base::Error corrupt(const z_stream& zs, uint64_t consumedBefore) {
  std::string_view msg = zs.msg ? zs.msg : "";
  if (msg == "incorrect header check" || msg == "unknown compression method" ||
      msg == "unknown header flags set" || msg == "header crc mismatch") {
    return base::New("gzip: invalid header");
  }
  if (msg == "incorrect data check" || msg == "incorrect length check") {
    return base::New("gzip: invalid checksum");
  }
  return base::Errorf("flate: corrupt input before offset %d", consumedBefore + zs.total_in);
}

}  // namespace

base::Result<std::string> GzipCompress(std::string_view data, int level) {
  if (level < -1 || level > 9) return base::Errorf("gzip: invalid compression level: %d", level);
  Deflater d;
  // 16 + MAX_WBITS: a gzip header and trailer around the deflate stream.
  int rc = deflateInit2(&d.zs, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  if (rc == Z_MEM_ERROR) throw std::bad_alloc();
  if (rc != Z_OK) return base::Errorf("gzip: cannot start compression (zlib %d)", rc);
  d.ready = true;

  std::string out;
  out.resize(data.size() <= maxChunk ? deflateBound(&d.zs, static_cast<uLong>(data.size()))
                                     : data.size() + data.size() / 1000 + 64);
  size_t produced = 0;
  const auto* in = reinterpret_cast<const Bytef*>(data.data());
  size_t left = data.size();
  for (;;) {
    if (d.zs.avail_in == 0 && left > 0) {
      d.zs.next_in = const_cast<Bytef*>(in);
      d.zs.avail_in = chunkOf(left);
      in += d.zs.avail_in;
      left -= d.zs.avail_in;
    }
    if (produced == out.size()) out.resize(out.size() * 2 + 64);
    d.zs.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
    d.zs.avail_out = chunkOf(out.size() - produced);
    const uInt room = d.zs.avail_out;
    rc = deflate(&d.zs, left == 0 ? Z_FINISH : Z_NO_FLUSH);
    produced += room - d.zs.avail_out;
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      return base::Errorf("gzip: compression failed (zlib %d)", rc);
    }
  }
  out.resize(produced);
  return out;
}

base::Result<std::string> GzipDecompress(std::string_view data, uint64_t maxSize) {
  Inflater f;
  int rc = inflateInit2(&f.zs, 16 + MAX_WBITS);
  if (rc == Z_MEM_ERROR) throw std::bad_alloc();
  if (rc != Z_OK) return base::Errorf("gzip: cannot start decompression (zlib %d)", rc);
  f.ready = true;
  if (data.empty()) return base::New("unexpected EOF");

  // Output may reach maxSize; one byte more proves it is too long.
  const uint64_t cap = maxSize == UINT64_MAX ? maxSize : maxSize + 1;
  std::string out;
  out.resize(static_cast<size_t>(std::min<uint64_t>(
      cap, std::max<uint64_t>(uint64_t{data.size()} * 4, 1 << 16))));
  size_t produced = 0;
  const auto* in = reinterpret_cast<const Bytef*>(data.data());
  size_t left = data.size();
  uint64_t consumedBefore = 0;  // input of the members already finished
  for (;;) {
    if (f.zs.avail_in == 0 && left > 0) {
      f.zs.next_in = const_cast<Bytef*>(in);
      f.zs.avail_in = chunkOf(left);
      in += f.zs.avail_in;
      left -= f.zs.avail_in;
    }
    if (produced == out.size()) {
      if (out.size() >= cap) {
        return base::Errorf("gzip: decompressed data exceeds %d bytes", maxSize);
      }
      out.resize(static_cast<size_t>(std::min<uint64_t>(cap, uint64_t{out.size()} * 2)));
    }
    f.zs.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
    f.zs.avail_out = chunkOf(out.size() - produced);
    const uInt room = f.zs.avail_out;
    rc = inflate(&f.zs, Z_NO_FLUSH);
    produced += room - f.zs.avail_out;
    if (produced > maxSize) {
      return base::Errorf("gzip: decompressed data exceeds %d bytes", maxSize);
    }
    if (rc == Z_STREAM_END) {
      if (f.zs.avail_in == 0 && left == 0) break;
      // Another member follows: it must be a gzip member too.
      consumedBefore += f.zs.total_in;
      if (inflateReset(&f.zs) != Z_OK) return base::New("gzip: invalid header");
      continue;
    }
    if (rc == Z_DATA_ERROR) return corrupt(f.zs, consumedBefore);
    if (rc == Z_MEM_ERROR) throw std::bad_alloc();
    if (rc == Z_BUF_ERROR || rc == Z_OK) {
      // No progress with all input given: the stream ends early.
      if (f.zs.avail_in == 0 && left == 0 && f.zs.avail_out > 0) {
        return base::New("unexpected EOF");
      }
      continue;
    }
    return base::Errorf("gzip: decompression failed (zlib %d)", rc);
  }
  out.resize(produced);
  return out;
}

}  // namespace quorvelin::platform
