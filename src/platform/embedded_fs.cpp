#include "platform/embedded_fs.h"

#include <algorithm>
#include <set>

namespace quorvelin::platform {
namespace {

// Go's fs.ValidPath.
bool validPath(std::string_view p) {
  if (p == ".") return true;
  if (p.empty()) return false;
  for (;;) {
    size_t slash = p.find('/');
    std::string_view elem = p.substr(0, slash);
    if (elem.empty() || elem == "." || elem == "..") return false;
    if (slash == std::string_view::npos) return true;
    p.remove_prefix(slash + 1);
  }
}

std::string_view parentOf(std::string_view p) {
  size_t slash = p.rfind('/');
  return slash == std::string_view::npos ? std::string_view(".") : p.substr(0, slash);
}

std::string_view baseOf(std::string_view p) {
  size_t slash = p.rfind('/');
  return slash == std::string_view::npos ? p : p.substr(slash + 1);
}

std::string join(std::string_view dir, std::string_view name) {
  if (dir == ".") return std::string(name);
  std::string out(dir);
  out += '/';
  out += name;
  return out;
}

base::Error pathError(std::string_view op, std::string_view path, const base::Error& err) {
  return base::MakeError<PathError>(std::string(op), std::string(path), err);
}

}  // namespace

EmbeddedFS::EmbeddedFS(std::span<const EmbeddedFile> files) {
  std::map<std::string, std::set<std::pair<std::string, bool>>, std::less<>> tree;
  tree["."];
  for (const EmbeddedFile& f : files) {
    std::string_view path = f.path;
    files_.emplace(std::string(path),
                   std::string_view(reinterpret_cast<const char*>(f.begin),
                                    static_cast<size_t>(f.end - f.begin)));
    // The file in its folder, and each folder in its parent up to the root.
    bool isDir = false;
    for (std::string_view p = path; p != ".";) {
      std::string_view parent = parentOf(p);
      tree[std::string(parent)].emplace(std::string(baseOf(p)), isDir);
      p = parent;
      isDir = true;
    }
  }
  for (auto& [dir, entries] : tree) {
    std::vector<DirEntry>& list = dirs_[dir];
    // The set is ordered by name, which is unique within a folder.
    for (const auto& [name, isDir] : entries) list.push_back(DirEntry{.Name = name, .IsDir = isDir});
  }
}

base::Result<std::string_view> EmbeddedFS::ReadFile(std::string_view path) const {
  if (!validPath(path)) return pathError("open", path, ErrInvalid());
  if (auto it = files_.find(path); it != files_.end()) return it->second;
  if (dirs_.contains(path)) return pathError("read", path, base::New("is a directory"));
  return pathError("open", path, ErrNotExist());
}

base::Result<std::vector<DirEntry>> EmbeddedFS::ReadDir(std::string_view path) const {
  if (!validPath(path)) return pathError("open", path, ErrInvalid());
  if (auto it = dirs_.find(path); it != dirs_.end()) return it->second;
  if (files_.contains(path)) return pathError("read", path, base::New("not a directory"));
  return pathError("open", path, ErrNotExist());
}

bool EmbeddedFS::Exists(std::string_view path) const {
  return validPath(path) && (files_.contains(path) || dirs_.contains(path));
}

bool EmbeddedFS::IsDir(std::string_view path) const {
  return validPath(path) && dirs_.contains(path);
}

base::Error EmbeddedFS::Walk(std::string_view root, const WalkFunc& fn) const {
  // Go's fs.WalkDir over this tree; a folder's entries come from the index,
  // so the only failure is a root that does not exist.
  auto walkDir = [&](auto& self, const std::string& path, const DirEntry& d) -> base::Error {
    base::Error err = fn(path, &d, base::Error());
    if (err || !d.IsDir) {
      if (err == SkipDir() && d.IsDir) return {};
      return err;
    }
    for (const DirEntry& e : dirs_.find(path)->second) {
      err = self(self, join(path, e.Name), e);
      if (err) {
        if (err == SkipDir()) break;
        return err;
      }
    }
    return {};
  };
  base::Error err;
  const std::string start(root);
  if (!Exists(root)) {
    err = fn(start, nullptr,
             pathError("stat", root, validPath(root) ? ErrNotExist() : ErrInvalid()));
  } else {
    DirEntry d{.Name = std::string(root == "." ? "." : baseOf(root)), .IsDir = IsDir(root)};
    err = walkDir(walkDir, start, d);
  }
  if (err == SkipDir() || err == SkipAll()) return {};
  return err;
}

}  // namespace quorvelin::platform
