// The file access of the handlers: one small interface, so that handlers
// can run over another store than the local disk, its implementation on
// the local file system, and the path helpers the handlers share.
//
//   Files& fs = srv.files();
//   QV_TRY(fs.Write("/m/config/run.yaml", text));   // whole or not at all
//   inside("/m", "/m/config/run.yaml")             // true
//   QV_ASSIGN_OR_RETURN(auto csvs, globFiles(fs, "/m/*/tables/*.csv"));
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "platform/files.h"

namespace quorvelin::gui {

class Files {
 public:
  virtual ~Files() = default;
  virtual base::Result<std::string> Read(const std::string& path) = 0;
  // Replaces the file's content in one step, making its folder first.
  virtual base::Error Write(const std::string& path, std::string_view data) = 0;
  virtual base::Error MkdirAll(const std::string& dir) = 0;
  virtual base::Result<platform::File> Open(const std::string& path) = 0;
  virtual base::Result<platform::FileInfo> Stat(const std::string& path) = 0;
  virtual base::Result<std::vector<platform::DirEntry>> ReadDir(const std::string& dir) = 0;
  virtual base::Error Remove(const std::string& path) = 0;
  bool Exists(const std::string& path) { return Stat(path).has_value(); }
};

// The local file system. Write and Remove count as saves in progress while
// they run, so the idle quit never ends the program in the middle of one;
// a file written over keeps its permission bits, a new one gets 0644.
class localFiles final : public Files {
 public:
  base::Result<std::string> Read(const std::string& path) override;
  base::Error Write(const std::string& path, std::string_view data) override;
  base::Error MkdirAll(const std::string& dir) override;
  base::Result<platform::File> Open(const std::string& path) override;
  base::Result<platform::FileInfo> Stat(const std::string& path) override;
  base::Result<std::vector<platform::DirEntry>> ReadDir(const std::string& dir) override;
  base::Error Remove(const std::string& path) override;
};

// The one local file layer.
Files& disk();

// `path` made absolute, or unchanged when that fails.
std::string absOrSame(const std::string& path);
// Whether `path` lies strictly inside `dir`, lexically (no links resolved).
bool inside(const std::string& dir, const std::string& path);
// `path` relative to `base` when it lies at or below it, else unchanged.
std::string relInside(const std::string& base, const std::string& path);
// The "*.yaml" files directly in `dir` (on the disk), sorted; none when the
// folder cannot be read.
std::vector<std::string> yamlFilesIn(const std::string& dir);
// The start of a CSV file as the pages preview it: at most 1 MiB, no line
// over 64 KiB, at most `limit` rows after the header (all rows, or with
// `column` the header and the rows whose `column` equals `value`).
struct csvResp {
  std::optional<std::vector<std::vector<std::string>>> rows;
  bool more = false;
  std::string note;
  template <class V>
  void visitFields(V&& v) {
    v("rows", rows);
    v("more", more);
    v("note", note);
  }
};
base::Result<csvResp> csvPreview(const std::string& path, int64_t limit, const std::string& column,
                                 const std::string& value);

// The paths matching the shell pattern (wildcards in any element), sorted
// in byte order; missing folders match nothing.
base::Result<std::vector<std::string>> globFiles(Files& fs, const std::string& pattern);

}  // namespace quorvelin::gui
