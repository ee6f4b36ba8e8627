#include "platform/zip.h"

#include <zip.h>

#include <memory>
#include <string_view>

#include "base/format.h"
#include "platform/atomic_write.h"
#include "platform/files.h"

namespace quorvelin::platform {
namespace {

base::Error zipError(std::string_view what, zip_error_t* err) {
  return base::Errorf("zip: %s: %s", what, zip_error_strerror(err));
}

base::Error archiveError(std::string_view what, zip_t* za) {
  return zipError(what, zip_get_error(za));
}

base::Error checkName(std::string_view name) {
  if (name.empty()) return base::New("zip: empty entry name");
  if (name.front() == '/') return base::Errorf("zip: entry name %s is absolute", name);
  size_t start = 0;
  while (start <= name.size()) {
    size_t slash = name.find('/', start);
    if (slash == std::string_view::npos) slash = name.size();
    std::string_view elem = name.substr(start, slash - start);
    if (elem == "." || elem == ".." || (elem.empty() && slash != name.size())) {
      return base::Errorf("zip: entry name %s has an empty, \".\" or \"..\" element", name);
    }
    start = slash + 1;
  }
  return {};
}

struct SourceFree {
  void operator()(zip_source_t* s) const { zip_source_free(s); }
};

}  // namespace

ZipWriter::ZipWriter(ZipTime time) : time_(time) {}

base::Error ZipWriter::Add(std::string name, std::string bytes) {
  QV_TRY(checkName(name));
  for (const Entry& e : entries_) {
    if (e.name == name) return base::Errorf("zip: duplicate entry %s", name);
  }
  entries_.push_back(Entry{std::move(name), std::move(bytes)});
  return {};
}

base::Result<std::string> ZipWriter::Bytes() const {
  const ZipTime& t = time_;
  if (t.Year < 1980 || t.Year > 2107 || t.Month < 1 || t.Month > 12 || t.Day < 1 || t.Day > 31 ||
      t.Hour < 0 || t.Hour > 23 || t.Minute < 0 || t.Minute > 59 || t.Second < 0 || t.Second > 59) {
    return base::Errorf("zip: time %04d-%02d-%02d %02d:%02d:%02d cannot be stored", t.Year, t.Month, t.Day,
                        t.Hour, t.Minute, t.Second);
  }
  // libzip writes nothing for an archive without entries; the format's
  // empty archive is its end record alone.
  if (entries_.empty()) return std::string("PK\x05\x06", 4) + std::string(18, '\0');
  const auto dosDate = static_cast<zip_uint16_t>(((t.Year - 1980) << 9) | (t.Month << 5) | t.Day);
  const auto dosTime = static_cast<zip_uint16_t>((t.Hour << 11) | (t.Minute << 5) | (t.Second / 2));

  zip_error_t err;
  zip_error_init(&err);
  std::unique_ptr<zip_source_t, SourceFree> buffer(zip_source_buffer_create(nullptr, 0, 0, &err));
  if (!buffer) {
    base::Error e = zipError("create buffer", &err);
    zip_error_fini(&err);
    return e;
  }
  zip_t* za = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &err);
  if (za == nullptr) {
    base::Error e = zipError("open", &err);
    zip_error_fini(&err);
    return e;
  }
  zip_error_fini(&err);
  // The archive frees its source when closed; keep ours to read the result.
  zip_source_keep(buffer.get());

  for (const Entry& e : entries_) {
    zip_source_t* src = zip_source_buffer(za, e.bytes.data(), e.bytes.size(), 0);
    if (src == nullptr) {
      base::Error out = archiveError("add " + e.name, za);
      zip_discard(za);
      return out;
    }
    zip_int64_t idx = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
    if (idx < 0) {
      zip_source_free(src);
      base::Error out = archiveError("add " + e.name, za);
      zip_discard(za);
      return out;
    }
    const auto i = static_cast<zip_uint64_t>(idx);
    if (zip_set_file_compression(za, i, ZIP_CM_DEFLATE, 0) != 0 ||
        zip_file_set_dostime(za, i, dosTime, dosDate, 0) != 0 ||
        zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_UNIX, (0100644u) << 16) != 0) {
      base::Error out = archiveError("add " + e.name, za);
      zip_discard(za);
      return out;
    }
  }
  if (zip_close(za) != 0) {
    base::Error out = archiveError("write", za);
    zip_discard(za);
    return out;
  }

  zip_source_t* s = buffer.get();
  if (zip_source_open(s) != 0) return zipError("read back", zip_source_error(s));
  std::string out;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_source_stat(s, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) out.reserve(st.size);
  char chunk[65536];
  for (;;) {
    zip_int64_t n = zip_source_read(s, chunk, sizeof chunk);
    if (n < 0) {
      base::Error e = zipError("read back", zip_source_error(s));
      zip_source_close(s);
      return e;
    }
    if (n == 0) break;
    out.append(chunk, static_cast<size_t>(n));
  }
  zip_source_close(s);
  return out;
}

base::Error ZipWriter::WriteFile(const std::string& path, mode_t perm) const {
  QV_ASSIGN_OR_RETURN(std::string bytes, Bytes());
  return WriteFileAtomic(path, bytes, perm);
}

}  // namespace quorvelin::platform
