// Files and folders through POSIX calls, with the errors worded as Go's os
// package words them: "open a.yaml: no such file or directory".
//
// Every failure of a call on a path is a `PathError` (op, path, errno error),
// and the errno error leads `base::Is` to the shared values `ErrNotExist`,
// `ErrExist` and `ErrPermission`:
//
//   Result<std::string> text = ReadFile("model.yaml");
//   if (!text && base::Is(text.error(), ErrNotExist())) ...   // no such file
//   if (const PathError* pe = base::As<PathError>(text.error())) pe->Path ...
//
// Files are opened with O_CLOEXEC and interrupted calls are retried. The op
// names ("open", "read", "write", "sync", "close", "stat", "chmod", "mkdir",
// "remove", "unlinkat", "rename") and the paths printed are the ones Go
// prints, so messages read the same as in the Go wording they copy.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace quorvelin::platform {

// Shared error values, matched with base::Is through a PathError.
const base::Error& ErrNotExist();    // "file does not exist" (ENOENT)
const base::Error& ErrExist();       // "file already exists" (EEXIST, ENOTEMPTY)
const base::Error& ErrPermission();  // "permission denied" (EACCES, EPERM)
const base::Error& ErrClosed();      // "file already closed"
const base::Error& ErrInvalid();     // "invalid argument" (a path no tree can hold)

// A system call's error number. Its message is the system's text for the
// number with a lower-case first letter ("no such file or directory"), which
// is Go's wording on Linux. It wraps the shared value that matches it, if any.
class Errno final : public base::ErrorNode {
 public:
  explicit Errno(int code);
  std::string Message() const override;
  std::span<const base::Error> Causes() const override;
  int Code;

 private:
  std::vector<base::Error> kind_;
};

// The error for errno value `code`.
base::Error ErrnoError(int code);

// "op path: err", as Go's *fs.PathError.
class PathError final : public base::ErrorNode {
 public:
  PathError(std::string op, std::string path, base::Error err)
      : Op(std::move(op)), Path(std::move(path)), Err(std::move(err)) {}
  std::string Message() const override;
  std::span<const base::Error> Causes() const override { return {&Err, 1}; }
  std::string Op;
  std::string Path;
  base::Error Err;
};

// "op old new: err", as Go's *os.LinkError (rename).
class LinkError final : public base::ErrorNode {
 public:
  LinkError(std::string op, std::string oldPath, std::string newPath, base::Error err)
      : Op(std::move(op)), Old(std::move(oldPath)), New(std::move(newPath)), Err(std::move(err)) {}
  std::string Message() const override;
  std::span<const base::Error> Causes() const override { return {&Err, 1}; }
  std::string Op;
  std::string Old;
  std::string New;
  base::Error Err;
};

// A PathError for the errno value `code`.
base::Error PathErrno(std::string_view op, std::string_view path, int code);

// An open file. Move-only; the destructor closes a file still open (losing a
// close error: call Close to see it).
class File {
 public:
  File() = default;
  File(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // The path the file was opened with.
  const std::string& Name() const { return name_; }
  int fd() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }

  // Writes all of `bytes` ("write <name>: ..." on failure).
  base::Error Write(std::string_view bytes);
  // Reads up to `buf.size()` bytes; 0 at the end of the file.
  base::Result<size_t> Read(std::span<char> buf);
  // Flushes the file's data and metadata to the disk.
  base::Error Sync();
  base::Error Chmod(mode_t mode);
  // Closes the file; a second Close gives "close <name>: file already closed".
  base::Error Close();

 private:
  int fd_ = -1;
  std::string name_;
};

// open(2) with O_CLOEXEC added.
base::Result<File> OpenFile(const std::string& path, int flags, mode_t perm);
// For reading.
base::Result<File> Open(const std::string& path);
// Created or truncated, for writing, permission 0666 before the umask.
base::Result<File> Create(const std::string& path);

// The whole content of a file.
base::Result<std::string> ReadFile(const std::string& path);
// Creates or truncates `path` (permission `perm` before the umask for a new
// file) and writes `bytes`. Not atomic: see the atomic writers for that.
base::Error WriteFile(const std::string& path, std::string_view bytes, mode_t perm);

// The folder for temporary files: $TMPDIR, else "/tmp".
std::string TempDir();

// A new file created exclusively (permission 0600) in `dir` (TempDir() when
// empty), named by `pattern` with its last "*" replaced by random characters
// (appended when the pattern has no "*"). A pattern holding "/" is refused:
// "createtemp <pattern>: pattern contains path separator".
base::Result<File> CreateTemp(const std::string& dir, std::string_view pattern);
// A new folder (permission 0700), named as CreateTemp names files; returns its path.
base::Result<std::string> MkdirTemp(const std::string& dir, std::string_view pattern);

// Flushes a folder's entries (a rename or a new file in it) to the disk.
base::Error SyncDir(const std::string& path);

// rename(2): replaces `newPath` in one step. "rename old new: err".
base::Error Rename(const std::string& oldPath, const std::string& newPath);
// link(2): gives the file at `oldPath` the second name `newPath`, which must
// not exist yet. "link old new: err".
base::Error Link(const std::string& oldPath, const std::string& newPath);
// Removes a file or an empty folder.
base::Error Remove(const std::string& path);
// Removes `path` and everything under it, without following symbolic links.
// A path that does not exist is no error.
base::Error RemoveAll(const std::string& path);
// Creates `path` and any missing parents with permission `perm` (before the
// umask). A path that is already a folder is no error.
base::Error MkdirAll(const std::string& path, mode_t perm);
base::Error Chmod(const std::string& path, mode_t mode);

using FileTime = std::chrono::system_clock::time_point;

struct FileInfo {
  std::string Name;  // the last element of the path
  int64_t Size = 0;
  mode_t Mode = 0;   // st_mode: the type bits and the permission bits
  bool IsDir = false;
  FileTime ModTime;
  mode_t Perm() const { return Mode & 07777; }
};

// stat(2) (follows a symbolic link) and lstat(2) (does not).
base::Result<FileInfo> Stat(const std::string& path);
base::Result<FileInfo> Lstat(const std::string& path);
// The path with every symbolic link resolved (realpath(3)); the target
// must exist.
base::Result<std::string> EvalSymlinks(const std::string& path);
// Whether stat(2) succeeds on `path`.
bool Exists(const std::string& path);

struct DirEntry {
  std::string Name;
  bool IsDir = false;
  bool IsSymlink = false;
};

// The entries of a folder, sorted by name ("." and ".." left out).
base::Result<std::vector<DirEntry>> ReadDir(const std::string& path);

// Returned by a Walk callback: skip the folder it was called for (or, for a
// file, the rest of the folder holding it) / stop the walk without an error.
const base::Error& SkipDir();
const base::Error& SkipAll();

// Called for each path Walk visits. `entry` is null only when the root itself
// cannot be read, and `err` is then that failure. For a folder that cannot be
// listed, the callback is called a second time with the listing's error.
using WalkFunc = std::function<base::Error(const std::string& path, const DirEntry* entry,
                                           const base::Error& err)>;

// Visits `root` and everything under it in lexical order, folders before their
// contents, without following symbolic links (Go's filepath.WalkDir). A
// callback error other than SkipDir/SkipAll stops the walk and is returned.
base::Error Walk(const std::string& root, const WalkFunc& fn);

// $XDG_CONFIG_HOME, else $HOME/.config.
base::Result<std::string> UserConfigDir();

// The running program's path, links resolved.
base::Result<std::string> Executable();

}  // namespace quorvelin::platform
