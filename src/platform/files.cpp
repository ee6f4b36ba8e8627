#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/format.h"
#include "base/path.h"

namespace quorvelin::platform {
namespace {

// Retries a system call interrupted by a signal.
template <class F>
auto noEINTR(F&& f) {
  for (;;) {
    auto r = f();
    if (r != -1 || errno != EINTR) return r;
  }
}

// A folder's path and one entry's name, as RemoveAll names what it fails on.
std::string joinPath(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

FileTime toTime(const timespec& ts) {
  return FileTime(std::chrono::duration_cast<FileTime::duration>(
      std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec)));
}

FileInfo toInfo(const std::string& path, const struct stat& st) {
  FileInfo info;
  info.Name = base::filepath::Base(path);
  info.Size = st.st_size;
  info.Mode = st.st_mode;
  info.IsDir = S_ISDIR(st.st_mode);
  info.ModTime = toTime(st.st_mtim);
  return info;
}

uint32_t randomNumber() {
  uint32_t n = 0;
  if (getrandom(&n, sizeof n, 0) != static_cast<ssize_t>(sizeof n)) {
    // getrandom on Linux does not fail for 4 bytes once the pool is ready;
    // fall back to a clock-derived value rather than a fixed one.
    n = static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }
  return n;
}

// Splits a temporary-name pattern at its last "*".
base::Result<std::pair<std::string, std::string>> prefixAndSuffix(std::string_view op,
                                                                  std::string_view pattern) {
  if (pattern.find('/') != std::string_view::npos) {
    return base::MakeError<PathError>(std::string(op), std::string(pattern),
                                      base::New("pattern contains path separator"));
  }
  size_t star = pattern.rfind('*');
  if (star == std::string_view::npos) return std::pair{std::string(pattern), std::string()};
  return std::pair{std::string(pattern.substr(0, star)), std::string(pattern.substr(star + 1))};
}

// Appends the entries of an open folder (without "." and ".."), in the
// order the system gives them.
base::Error readEntries(DIR* dir, const std::string& path, std::vector<DirEntry>& out) {
  for (;;) {
    errno = 0;
    dirent* d = readdir(dir);
    if (d == nullptr) {
      int e = errno;
      return e != 0 ? PathErrno("readdirent", path, e) : base::Error();
    }
    std::string_view n = d->d_name;
    if (n == "." || n == "..") continue;
    DirEntry e{.Name = std::string(n)};
    unsigned char type = d->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (fstatat(dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
      }
    }
    e.IsDir = type == DT_DIR;
    e.IsSymlink = type == DT_LNK;
    out.push_back(std::move(e));
  }
}

base::Error removeAllAt(int parentFd, const std::string& name, const std::string& fullPath);

base::Error removeContents(int dirFd, const std::string& fullPath) {
  DIR* dir = fdopendir(dirFd);
  if (dir == nullptr) {
    int e = errno;
    close(dirFd);
    return PathErrno("fdopendir", fullPath, e);
  }
  std::vector<DirEntry> entries;
  if (base::Error err = readEntries(dir, fullPath, entries)) {
    closedir(dir);
    return err;
  }
  base::Error first;
  for (const DirEntry& entry : entries) {
    base::Error err = removeAllAt(dirfd(dir), entry.Name, joinPath(fullPath, entry.Name));
    if (err && !first) first = err;
  }
  closedir(dir);
  return first;
}

base::Error removeAllAt(int parentFd, const std::string& name, const std::string& fullPath) {
  if (noEINTR([&] { return unlinkat(parentFd, name.c_str(), 0); }) == 0 || errno == ENOENT) {
    return {};
  }
  int unlinkErr = errno;
  if (unlinkErr != EISDIR && unlinkErr != EPERM && unlinkErr != EACCES) {
    return PathErrno("unlinkat", fullPath, unlinkErr);
  }
  int fd = noEINTR([&] {
    return openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  });
  if (fd < 0) {
    if (errno == ENOENT) return {};
    if (errno == ENOTDIR || errno == ELOOP) return PathErrno("unlinkat", fullPath, unlinkErr);
    return PathErrno("openfdat", fullPath, errno);
  }
  base::Error inner = removeContents(fd, fullPath);
  if (noEINTR([&] { return unlinkat(parentFd, name.c_str(), AT_REMOVEDIR); }) == 0 ||
      errno == ENOENT) {
    return {};
  }
  if (inner) return inner;
  return PathErrno("unlinkat", fullPath, errno);
}

base::Error walkDir(const std::string& path, const DirEntry& d, const WalkFunc& fn) {
  base::Error err = fn(path, &d, base::Error());
  if (err || !d.IsDir) {
    if (err == SkipDir() && d.IsDir) return {};
    return err;
  }
  auto entries = ReadDir(path);
  if (!entries) {
    err = fn(path, &d, entries.error());
    if (err) {
      if (err == SkipDir()) return {};
      return err;
    }
    return {};
  }
  for (const DirEntry& e : *entries) {
    err = walkDir(base::filepath::Join({path, e.Name}), e, fn);
    if (err) {
      if (err == SkipDir()) break;
      return err;
    }
  }
  return {};
}

}  // namespace

const base::Error& ErrNotExist() {
  static const base::Error err = base::New("file does not exist");
  return err;
}
const base::Error& ErrExist() {
  static const base::Error err = base::New("file already exists");
  return err;
}
const base::Error& ErrPermission() {
  static const base::Error err = base::New("permission denied");
  return err;
}
const base::Error& ErrInvalid() {
  static const base::Error err = base::New("invalid argument");
  return err;
}
const base::Error& ErrClosed() {
  static const base::Error err = base::New("file already closed");
  return err;
}

Errno::Errno(int code) : Code(code) {
  switch (code) {
    case ENOENT: kind_.push_back(ErrNotExist()); break;
    case EEXIST:
    case ENOTEMPTY: kind_.push_back(ErrExist()); break;
    case EACCES:
    case EPERM: kind_.push_back(ErrPermission()); break;
    default: break;
  }
}

std::string Errno::Message() const {
  // strerrordesc_np is the C locale's text, whatever the user's locale.
  const char* text = strerrordesc_np(Code);
  if (text == nullptr) return base::Sprintf("errno %d", Code);
  std::string out = text;
  // Go's table lower-cases the first letter unless the word is an acronym.
  if (!out.empty() && std::isupper(static_cast<unsigned char>(out[0])) &&
      !(out.size() > 1 && std::isupper(static_cast<unsigned char>(out[1])))) {
    out[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[0])));
  }
  return out;
}

std::span<const base::Error> Errno::Causes() const { return kind_; }

base::Error ErrnoError(int code) { return base::MakeError<Errno>(code); }

std::string PathError::Message() const { return Op + " " + Path + ": " + Err.Message(); }

std::string LinkError::Message() const {
  return Op + " " + Old + " " + New + ": " + Err.Message();
}

base::Error PathErrno(std::string_view op, std::string_view path, int code) {
  return base::MakeError<PathError>(std::string(op), std::string(path), ErrnoError(code));
}

File::File(File&& other) noexcept : fd_(other.fd_), name_(std::move(other.name_)) {
  other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.fd_;
    name_ = std::move(other.name_);
    other.fd_ = -1;
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) close(fd_);
}

base::Error File::Write(std::string_view bytes) {
  if (fd_ < 0) return base::MakeError<PathError>("write", name_, ErrClosed());
  while (!bytes.empty()) {
    ssize_t n = noEINTR([&] { return ::write(fd_, bytes.data(), bytes.size()); });
    if (n < 0) return PathErrno("write", name_, errno);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

base::Result<size_t> File::Read(std::span<char> buf) {
  if (fd_ < 0) return base::MakeError<PathError>("read", name_, ErrClosed());
  ssize_t n = noEINTR([&] { return ::read(fd_, buf.data(), buf.size()); });
  if (n < 0) return PathErrno("read", name_, errno);
  return static_cast<size_t>(n);
}

base::Error File::Sync() {
  if (fd_ < 0) return base::MakeError<PathError>("sync", name_, ErrClosed());
  if (noEINTR([&] { return fsync(fd_); }) != 0) return PathErrno("sync", name_, errno);
  return {};
}

base::Error File::Chmod(mode_t mode) {
  if (fd_ < 0) return base::MakeError<PathError>("chmod", name_, ErrClosed());
  if (noEINTR([&] { return fchmod(fd_, mode); }) != 0) return PathErrno("chmod", name_, errno);
  return {};
}

base::Error File::Close() {
  if (fd_ < 0) return base::MakeError<PathError>("close", name_, ErrClosed());
  int fd = fd_;
  fd_ = -1;
  // Linux releases the descriptor even when close reports EINTR: never retry.
  if (::close(fd) != 0 && errno != EINTR) return PathErrno("close", name_, errno);
  return {};
}

base::Result<File> OpenFile(const std::string& path, int flags, mode_t perm) {
  int fd = noEINTR([&] { return ::open(path.c_str(), flags | O_CLOEXEC, perm); });
  if (fd < 0) return PathErrno("open", path, errno);
  return File(fd, path);
}

base::Result<File> Open(const std::string& path) { return OpenFile(path, O_RDONLY, 0); }

base::Result<File> Create(const std::string& path) {
  return OpenFile(path, O_RDWR | O_CREAT | O_TRUNC, 0666);
}

base::Result<std::string> ReadFile(const std::string& path) {
  QV_ASSIGN_OR_RETURN(File f, Open(path));
  std::string out;
  struct stat st;
  if (fstat(f.fd(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    out.reserve(static_cast<size_t>(st.st_size) + 1);
  }
  char buf[65536];
  for (;;) {
    QV_ASSIGN_OR_RETURN(size_t n, f.Read(buf));
    if (n == 0) break;
    out.append(buf, n);
  }
  return out;
}

base::Error WriteFile(const std::string& path, std::string_view bytes, mode_t perm) {
  QV_ASSIGN_OR_RETURN(File f, OpenFile(path, O_WRONLY | O_CREAT | O_TRUNC, perm));
  base::Error err = f.Write(bytes);
  base::Error closeErr = f.Close();
  return err ? err : closeErr;
}

std::string TempDir() {
  const char* dir = std::getenv("TMPDIR");
  if (dir == nullptr || *dir == '\0') return "/tmp";
  return dir;
}

namespace {
// Go's joinPath for temporary names: the folder, one "/", the name.
std::string tempPrefix(const std::string& dir, const std::string& prefix) {
  std::string out = dir.empty() ? TempDir() : dir;
  if (out.back() != '/') out += '/';
  return out + prefix;
}
}  // namespace

base::Result<File> CreateTemp(const std::string& dir, std::string_view pattern) {
  QV_ASSIGN_OR_RETURN(auto parts, prefixAndSuffix("createtemp", pattern));
  const std::string prefix = tempPrefix(dir, parts.first);
  std::string name = prefix + "XXXXXX" + parts.second;
  // mkostemps creates the file exclusively (O_EXCL, permission 0600) and
  // tries other names while one is taken.
  int fd = noEINTR([&] {
    return mkostemps(name.data(), static_cast<int>(parts.second.size()), O_CLOEXEC);
  });
  if (fd < 0) {
    if (errno == EEXIST) {
      return base::MakeError<PathError>("createtemp", prefix + "*" + parts.second, ErrExist());
    }
    return PathErrno("open", name, errno);
  }
  return File(fd, name);
}

base::Result<std::string> MkdirTemp(const std::string& dir, std::string_view pattern) {
  QV_ASSIGN_OR_RETURN(auto parts, prefixAndSuffix("mkdirtemp", pattern));
  const std::string folder = dir.empty() ? TempDir() : dir;
  const std::string prefix = tempPrefix(folder, parts.first);
  // mkdtemp takes no suffix after the random part, so this is its loop:
  // mkdir creates exclusively, and a taken name is tried again.
  for (int attempt = 0; attempt < 10000; ++attempt) {
    std::string name = prefix + std::to_string(randomNumber()) + parts.second;
    if (mkdir(name.c_str(), 0700) == 0) return name;
    int e = errno;
    if (e == EEXIST) continue;
    if (e == ENOENT) {
      struct stat st;
      if (stat(folder.c_str(), &st) != 0 && errno == ENOENT) return PathErrno("stat", folder, ENOENT);
    }
    return PathErrno("mkdir", name, e);
  }
  return base::MakeError<PathError>("mkdirtemp", prefix + "*" + parts.second, ErrExist());
}

base::Error SyncDir(const std::string& path) {
  QV_ASSIGN_OR_RETURN(File f, OpenFile(path, O_RDONLY | O_DIRECTORY, 0));
  base::Error err = f.Sync();
  base::Error closeErr = f.Close();
  return err ? err : closeErr;
}

base::Error Rename(const std::string& oldPath, const std::string& newPath) {
  if (::rename(oldPath.c_str(), newPath.c_str()) != 0) {
    return base::MakeError<LinkError>("rename", oldPath, newPath, ErrnoError(errno));
  }
  return {};
}

base::Error Link(const std::string& oldPath, const std::string& newPath) {
  if (::link(oldPath.c_str(), newPath.c_str()) != 0) {
    return base::MakeError<LinkError>("link", oldPath, newPath, ErrnoError(errno));
  }
  return {};
}

base::Error Remove(const std::string& path) {
  if (noEINTR([&] { return unlink(path.c_str()); }) == 0) return {};
  int e = errno;
  if (noEINTR([&] { return rmdir(path.c_str()); }) == 0) return {};
  // unlink of a folder gives EISDIR or EPERM depending on the system, but
  // rmdir of a file always gives ENOTDIR: that tells which error is real.
  if (errno != ENOTDIR) e = errno;
  return PathErrno("remove", path, e);
}

base::Error RemoveAll(const std::string& path) {
  if (path.empty()) return {};
  std::string_view trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
  if (trimmed == "." || trimmed.ends_with("/.") || trimmed == ".." || trimmed.ends_with("/..")) {
    return PathErrno("RemoveAll", path, EINVAL);
  }
  base::Error err = Remove(path);
  if (!err || base::Is(err, ErrNotExist())) return {};
  size_t slash = trimmed.rfind('/');
  std::string parent = slash == std::string_view::npos ? "."
                       : slash == 0                    ? "/"
                                                       : std::string(trimmed.substr(0, slash));
  std::string name(slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1));
  int parentFd = noEINTR([&] { return ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (parentFd < 0) {
    if (errno == ENOENT) return {};
    return PathErrno("open", parent, errno);
  }
  err = removeAllAt(parentFd, name, path);
  close(parentFd);
  return err;
}

base::Error MkdirAll(const std::string& path, mode_t perm) {
  // The missing folders, deepest first, found by walking up to one that exists.
  std::vector<std::string> missing;
  std::string_view p = path;
  for (;;) {
    struct stat st;
    std::string cur(p);
    if (stat(cur.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) break;
      return PathErrno("mkdir", cur, ENOTDIR);
    }
    missing.push_back(cur);
    size_t i = p.size();
    while (i > 0 && p[i - 1] == '/') --i;
    size_t j = i;
    while (j > 0 && p[j - 1] != '/') --j;
    if (j <= 1) break;
    p = p.substr(0, j - 1);
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (mkdir(it->c_str(), perm) != 0) {
      int e = errno;
      struct stat st;
      if (lstat(it->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
      return PathErrno("mkdir", *it, e);
    }
  }
  return {};
}

base::Error Chmod(const std::string& path, mode_t mode) {
  if (noEINTR([&] { return ::chmod(path.c_str(), mode); }) != 0) {
    return PathErrno("chmod", path, errno);
  }
  return {};
}

base::Result<FileInfo> Stat(const std::string& path) {
  struct stat st;
  if (noEINTR([&] { return ::stat(path.c_str(), &st); }) != 0) return PathErrno("stat", path, errno);
  return toInfo(path, st);
}

base::Result<std::string> EvalSymlinks(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return PathErrno("realpath", path, errno);
  return std::string(resolved.get());
}

base::Result<FileInfo> Lstat(const std::string& path) {
  struct stat st;
  if (noEINTR([&] { return ::lstat(path.c_str(), &st); }) != 0) {
    return PathErrno("lstat", path, errno);
  }
  return toInfo(path, st);
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

base::Result<std::vector<DirEntry>> ReadDir(const std::string& path) {
  // Opened as any file, so that a file gives Go's "readdirent <path>: not a
  // directory" rather than an open error.
  int fd = noEINTR([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); });
  if (fd < 0) return PathErrno("open", path, errno);
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    int e = errno;
    close(fd);
    return PathErrno("readdirent", path, e);
  }
  std::vector<DirEntry> out;
  base::Error err = readEntries(dir, path, out);
  closedir(dir);
  if (err) return err;
  std::sort(out.begin(), out.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.Name < b.Name; });
  return out;
}

const base::Error& SkipDir() {
  static const base::Error err = base::New("skip this directory");
  return err;
}

const base::Error& SkipAll() {
  static const base::Error err = base::New("skip everything and stop the walk");
  return err;
}

base::Error Walk(const std::string& root, const WalkFunc& fn) {
  base::Error err;
  struct stat st;
  if (noEINTR([&] { return ::lstat(root.c_str(), &st); }) != 0) {
    err = fn(root, nullptr, PathErrno("lstat", root, errno));
  } else {
    DirEntry d{.Name = base::filepath::Base(root), .IsDir = S_ISDIR(st.st_mode), .IsSymlink = S_ISLNK(st.st_mode)};
    err = walkDir(root, d, fn);
  }
  if (err == SkipDir() || err == SkipAll()) return {};
  return err;
}

base::Result<std::string> UserConfigDir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && *xdg != '\0') {
    if (xdg[0] != '/') return base::New("path in $XDG_CONFIG_HOME is relative");
    return std::string(xdg);
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    return base::New("neither $XDG_CONFIG_HOME nor $HOME are defined");
  }
  return std::string(home) + "/.config";
}

base::Result<std::string> Executable() {
  std::string buf(256, '\0');
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return PathErrno("readlink", "/proc/self/exe", errno);
    if (static_cast<size_t>(n) < buf.size()) {
      buf.resize(static_cast<size_t>(n));
      break;
    }
    buf.resize(buf.size() * 2);
  }
  // The kernel marks a program whose file was replaced while it runs.
  constexpr std::string_view deleted = " (deleted)";
  if (buf.ends_with(deleted)) buf.resize(buf.size() - deleted.size());
  return buf;
}

}  // namespace quorvelin::platform
