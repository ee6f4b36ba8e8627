// Read-only file trees compiled into the program by the CMake function
// qv_embed, so that the program needs no files beside it.
//
// In CMakeLists.txt:   qv_embed(quorvelin-gui starter ${CMAKE_CURRENT_SOURCE_DIR}/starter)
// In the code:
//   #include "embedded/starter.h"            // generated: declares embedded::starter()
//   const platform::EmbeddedFS& fs = embedded::starter();
//   QV_ASSIGN_OR_RETURN(std::string_view text, fs.ReadFile("models/base.yaml"));
//
// Paths follow Go's io/fs rules: relative to the embedded folder, "/" between
// elements, no "", "." or ".." elements; "." names the folder itself. The
// bytes live in the program image: views stay valid for the whole run.
// Errors are worded as Go's: "open a/b.yaml: file does not exist".
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/files.h"

namespace quorvelin::platform {

// One file of an embedded tree, as the generated code lists it.
struct EmbeddedFile {
  const char* path;
  const unsigned char* begin;
  const unsigned char* end;
};

class EmbeddedFS {
 public:
  explicit EmbeddedFS(std::span<const EmbeddedFile> files);

  // A file's bytes, without a copy.
  base::Result<std::string_view> ReadFile(std::string_view path) const;
  // A folder's entries sorted by name.
  base::Result<std::vector<DirEntry>> ReadDir(std::string_view path) const;
  // Whether a file or folder has this path.
  bool Exists(std::string_view path) const;
  bool IsDir(std::string_view path) const;
  // Visits `root` and everything under it in lexical order, as Walk in
  // files.h does on disk (the same callback, SkipDir and SkipAll).
  base::Error Walk(std::string_view root, const WalkFunc& fn) const;

 private:
  std::map<std::string, std::string_view, std::less<>> files_;
  std::map<std::string, std::vector<DirEntry>, std::less<>> dirs_;
};

}  // namespace quorvelin::platform
