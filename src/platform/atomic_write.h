// Writes that either appear whole or change nothing, even when the program
// stops halfway or the disk fills.
//
//   QV_TRY(WriteFileAtomic("out/manifest.yaml", text, 0644));
//
//   QV_ASSIGN_OR_RETURN(AtomicWriter w, CreateAtomic(cacheDir));
//   QV_TRY(w.Write(part1));  ...          // the destructor aborts on any way out
//   QV_TRY(w.Commit(cacheDir + "/entry"));
//
//   class ModelFiles : public FileSetFiles { ... };   // the caller's store
//   ModelFiles store;                                 // (Write calls WriteFileAtomic)
//   QV_TRY(WriteFileSet(store, {{"a.yaml", a}, {"b.yaml", b}}));
//   // a failure puts back every file written before it
//
// Temporary files are created exclusively (never reusing a name), flushed to
// the disk and renamed over the target in one step; after a failure no
// temporary file remains and the target keeps its previous content.
#pragma once

#include <sys/types.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/files.h"

namespace quorvelin::platform {

// Writes `data` to a new hidden temporary file beside `path` (".<base>.*.tmp"),
// flushes and closes it, gives it `perm`, renames it over `path` and flushes
// the folder, so that the new name survives a crash too. The folder is not
// created. Failures are the system's, unchanged; when only the folder's
// flush fails, the new content is already in place.
base::Error WriteFileAtomic(const std::string& path, std::string_view data, mode_t perm);

// A file written piece by piece and put in place by Commit. It moves once
// from open to committed or aborted; destroying it aborts when neither
// happened, so it is safe on every way out of the writing code.
class AtomicWriter {
 public:
  AtomicWriter(AtomicWriter&& other) noexcept;
  AtomicWriter& operator=(AtomicWriter&& other) noexcept;
  AtomicWriter(const AtomicWriter&) = delete;
  AtomicWriter& operator=(const AtomicWriter&) = delete;
  ~AtomicWriter();

  base::Error Write(std::string_view bytes);
  // Flushes, closes, sets permission 0644 and renames to `finalPath`.
  // A second commit, or a commit after Abort, is refused with
  // "yamlx.CreateAtomic: already committed or aborted" (the text predates
  // the move to platform; logs and callers know it by that name).
  base::Error Commit(const std::string& finalPath);
  // Closes and removes the temporary file; nothing after a commit or abort.
  void Abort();

 private:
  friend base::Result<AtomicWriter> CreateAtomic(const std::string& dir);
  explicit AtomicWriter(File f) : file_(std::move(f)), name_(file_.Name()) {}
  File file_;
  std::string name_;
  bool done_ = false;
};

// Makes `dir` (and its parents, 0755) and a new "*.tmp" file in it.
base::Result<AtomicWriter> CreateAtomic(const std::string& dir);

// One file of a set: its path and its new content.
struct FileChange {
  std::string Path;
  std::string Data;
};

// The store a file set is written through. Write is expected to be atomic (as
// WriteFileAtomic is), so that a failed write leaves the old file in place.
class FileSetFiles {
 public:
  virtual ~FileSetFiles() = default;
  virtual bool Exists(const std::string& path) = 0;
  virtual base::Result<std::string> Read(const std::string& path) = 0;
  virtual base::Error Remove(const std::string& path) = 0;
  virtual base::Error Write(const std::string& path, std::string_view data) = 0;
};

// Saves the changes in order, skipping those whose bytes are already in
// place. When one write fails, the files written before it are put back (the
// latest first: old bytes rewritten, new files removed) and the result lists
// "save <path>: <failure>" then any "restore <path>: <failure>", one per line.
// A path named twice refuses the set: "duplicate file in save: <path>".
base::Error WriteFileSet(FileSetFiles& files, std::span<const FileChange> changes);
base::Error WriteFileSet(FileSetFiles& files, std::initializer_list<FileChange> changes);

}  // namespace quorvelin::platform
