#include "gui/files.h"

#include <algorithm>
#include <atomic>

#include "base/path.h"
#include "gui/server.h"
#include "platform/atomic_write.h"
#include "yamlx/path_resolve.h"

namespace quorvelin::gui {

namespace {

// Counts one save for as long as it lives.
struct saveInProgress {
  saveInProgress() { ++savesInProgress; }
  ~saveInProgress() { --savesInProgress; }
  saveInProgress(const saveInProgress&) = delete;
  saveInProgress& operator=(const saveInProgress&) = delete;
};

bool hasWildcard(std::string_view s) { return s.find_first_of("*?[") != std::string_view::npos; }

}  // namespace

base::Result<std::string> localFiles::Read(const std::string& path) { return platform::ReadFile(path); }

base::Error localFiles::Write(const std::string& path, std::string_view data) {
  saveInProgress counted;
  QV_TRY(platform::MkdirAll(base::filepath::Dir(path), 0755));
  mode_t perm = 0644;
  if (base::Result<platform::FileInfo> st = platform::Stat(path)) perm = st->Perm();
  return platform::WriteFileAtomic(path, data, perm);
}

base::Error localFiles::MkdirAll(const std::string& dir) { return platform::MkdirAll(dir, 0755); }

base::Result<platform::File> localFiles::Open(const std::string& path) { return platform::Open(path); }

base::Result<platform::FileInfo> localFiles::Stat(const std::string& path) { return platform::Stat(path); }

base::Result<std::vector<platform::DirEntry>> localFiles::ReadDir(const std::string& dir) {
  return platform::ReadDir(dir);
}

base::Error localFiles::Remove(const std::string& path) {
  saveInProgress counted;
  return platform::Remove(path);
}

Files& disk() {
  static localFiles local;
  return local;
}

std::string absOrSame(const std::string& path) {
  base::Result<std::string> a = base::filepath::Abs(path);
  return a ? *a : path;
}

bool inside(const std::string& dir, const std::string& path) {
  base::Result<std::string> rel =
      base::filepath::Rel(base::filepath::Clean(dir), base::filepath::Clean(path));
  if (!rel) return false;
  return *rel != "." && *rel != ".." && !rel->starts_with("../") && !base::filepath::IsAbs(*rel);
}

std::string relInside(const std::string& base, const std::string& path) {
  const std::string rel = yamlx::RelTo(base, path);
  if (rel == ".." || rel.starts_with("../")) return path;
  return rel;
}

std::vector<std::string> yamlFilesIn(const std::string& dir) {
  std::vector<std::string> out;
  base::Result<std::vector<platform::DirEntry>> entries = platform::ReadDir(dir);
  if (!entries) return out;
  for (const platform::DirEntry& e : *entries) {
    base::Result<bool> m = base::filepath::Match("*.yaml", e.Name);
    if (m && *m) out.push_back(base::filepath::Join({dir, e.Name}));
  }
  std::sort(out.begin(), out.end());
  return out;
}

base::Result<std::vector<std::string>> globFiles(Files& fs, const std::string& pattern) {
  std::vector<std::string> out;
  if (!hasWildcard(pattern)) {
    if (fs.Exists(pattern)) out.push_back(pattern);
    return out;
  }
  const size_t slash = pattern.rfind('/');
  const std::string dirPart = slash == std::string::npos ? "." : (slash == 0 ? "/" : pattern.substr(0, slash));
  const std::string namePart = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  std::vector<std::string> dirs;
  if (hasWildcard(dirPart)) {
    QV_ASSIGN_OR_RETURN(dirs, globFiles(fs, dirPart));
  } else {
    dirs.push_back(dirPart);
  }
  for (const std::string& dir : dirs) {
    base::Result<platform::FileInfo> st = fs.Stat(dir);
    if (!st) {
      if (base::Is(st.error(), platform::ErrNotExist())) continue;
      return st.error();
    }
    if (!st->IsDir) continue;
    base::Result<std::vector<platform::DirEntry>> entries = fs.ReadDir(dir);
    if (!entries) {
      if (base::Is(entries.error(), platform::ErrNotExist())) continue;
      return entries.error();
    }
    for (const platform::DirEntry& e : *entries) {
      QV_ASSIGN_OR_RETURN(bool m, base::filepath::Match(namePart, e.Name));
      if (m) out.push_back(base::filepath::Join({dir, e.Name}));
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace quorvelin::gui
