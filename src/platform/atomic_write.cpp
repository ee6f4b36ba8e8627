#include "platform/atomic_write.h"

#include <unordered_set>

#include "base/format.h"
#include "base/path.h"

namespace quorvelin::platform {

base::Error WriteFileAtomic(const std::string& path, std::string_view data, mode_t perm) {
  std::string dir = base::filepath::Dir(path);
  base::Result<File> created =
      CreateTemp(dir, "." + base::filepath::Base(path) + ".*.tmp");
  if (!created) return created.error();
  File f = std::move(*created);
  const std::string tmp = f.Name();
  auto fail = [&](base::Error err) {
    if (f.IsOpen()) (void)f.Close();
    (void)Remove(tmp);
    return err;
  };
  if (base::Error err = f.Write(data)) return fail(err);
  if (base::Error err = f.Sync()) return fail(err);
  if (base::Error err = f.Close()) return fail(err);
  if (base::Error err = Chmod(tmp, perm)) return fail(err);
  if (base::Error err = Rename(tmp, path)) return fail(err);
  // The rename lives in the folder's entries: without this flush a crash
  // could bring back the old file even though the write was reported done.
  return SyncDir(dir);
}

AtomicWriter::AtomicWriter(AtomicWriter&& other) noexcept
    : file_(std::move(other.file_)), name_(std::move(other.name_)), done_(other.done_) {
  other.done_ = true;
}

AtomicWriter& AtomicWriter::operator=(AtomicWriter&& other) noexcept {
  if (this != &other) {
    Abort();
    file_ = std::move(other.file_);
    name_ = std::move(other.name_);
    done_ = other.done_;
    other.done_ = true;
  }
  return *this;
}

AtomicWriter::~AtomicWriter() { Abort(); }

base::Error AtomicWriter::Write(std::string_view bytes) { return file_.Write(bytes); }

base::Error AtomicWriter::Commit(const std::string& finalPath) {
  if (done_) return base::Errorf("yamlx.CreateAtomic: already committed or aborted");
  if (base::Error err = file_.Sync()) {
    Abort();
    return err;
  }
  base::Error err = file_.Close();
  done_ = true;
  if (!err) err = Chmod(name_, 0644);
  if (!err) err = Rename(name_, finalPath);
  if (err) (void)Remove(name_);
  return err;
}

void AtomicWriter::Abort() {
  if (done_) return;
  done_ = true;
  if (file_.IsOpen()) (void)file_.Close();
  (void)Remove(name_);
}

base::Result<AtomicWriter> CreateAtomic(const std::string& dir) {
  if (base::Error err = MkdirAll(dir, 0755)) return err;
  base::Result<File> f = CreateTemp(dir, "*.tmp");
  if (!f) return f.error();
  return AtomicWriter(std::move(*f));
}

namespace {
struct snapshot {
  const FileChange* change;
  std::string before;
  bool existed;
};
}  // namespace

base::Error WriteFileSet(FileSetFiles& files, std::span<const FileChange> changes) {
  std::vector<snapshot> staged;
  std::unordered_set<std::string_view> seen;
  for (const FileChange& c : changes) {
    if (!seen.insert(c.Path).second) return base::Errorf("duplicate file in save: %s", c.Path);
    snapshot s{&c, {}, files.Exists(c.Path)};
    if (s.existed) {
      base::Result<std::string> old = files.Read(c.Path);
      if (!old) return old.error();
      if (*old == c.Data) continue;  // already in place: nothing to write
      s.before = std::move(*old);
    }
    staged.push_back(std::move(s));
  }
  for (size_t i = 0; i < staged.size(); ++i) {
    const FileChange& c = *staged[i].change;
    base::Error err = files.Write(c.Path, c.Data);
    if (!err) continue;
    std::vector<base::Error> errs{base::Errorf("save %s: %w", c.Path, err)};
    // Put back what was written before the failure, the latest first; the
    // file whose write failed kept its old content.
    for (size_t k = i; k-- > 0;) {
      const snapshot& s = staged[k];
      base::Error undo = s.existed ? files.Write(s.change->Path, s.before)
                                   : files.Remove(s.change->Path);
      if (undo) errs.push_back(base::Errorf("restore %s: %w", s.change->Path, undo));
    }
    return base::Join(std::move(errs));
  }
  return {};
}

base::Error WriteFileSet(FileSetFiles& files, std::initializer_list<FileChange> changes) {
  return WriteFileSet(files, std::span<const FileChange>(changes.begin(), changes.size()));
}

}  // namespace quorvelin::platform
