#include "runner/outputs.h"

#include <fcntl.h>

#include <algorithm>
#include <cmath>

#include "base/path.h"
#include "base/strconv.h"
#include "base/strings.h"
#include "platform/sha256.h"

namespace quorvelin::runner {

using base::Error;

void appendFixed(std::string& dst, double x, int decimals) {
  if (std::fabs(x) < 1e-9) x = 0;  // NaN compares false and stays NaN
  const size_t start = dst.size();
  base::AppendFloat(dst, x, 'f', decimals);
  if (dst.size() > start && dst[start] == '-' &&
      dst.find_first_not_of("0.", start + 1) == std::string::npos) {
    dst.erase(start, 1);
  }
}

std::string fixed(double x, int decimals) {
  std::string s;
  appendFixed(s, x, decimals);
  return s;
}

std::string shortest(double x) { return base::FormatFloat(x, 'f', -1); }

std::string pcts(std::span<const double> xs) {
  std::string out;
  for (size_t i = 0; i < xs.size(); ++i) {
    if (i > 0) out += '|';
    base::AppendFloat(out, xs[i], 'f', -1);
  }
  return out;
}

std::vector<std::string> formatAll(std::span<const double> xs, int decimals) {
  std::vector<std::string> out;
  out.reserve(xs.size());
  for (double x : xs) out.push_back(fixed(x, decimals));
  return out;
}

outFile::outFile(outFile&& o) noexcept
    : file_(std::move(o.file_)), path_(std::move(o.path_)), done_(std::exchange(o.done_, true)) {}

outFile& outFile::operator=(outFile&& o) noexcept {
  if (this != &o) {
    Abort();
    file_ = std::move(o.file_);
    path_ = std::move(o.path_);
    done_ = std::exchange(o.done_, true);
  }
  return *this;
}

Error outFile::Write(std::string_view bytes) {
  if (done_) return platform::ErrClosed();
  return file_.Write(bytes);
}

Error outFile::Close() {
  if (done_) return {};
  done_ = true;
  const std::string tmp = path_ + ".tmp";
  Error err = file_.Close();
  if (!err) err = platform::Rename(tmp, path_);
  if (err) (void)platform::Remove(tmp);  // the close or rename error is the one to report
  return err;
}

void outFile::Abort() {
  if (done_) return;
  done_ = true;
  (void)file_.Close();
  (void)platform::Remove(path_ + ".tmp");
}

base::Result<outFile> createOutput(const std::string& path) {
  seeOutput(path);
  // A stale temporary file is truncated and reused, but never through a
  // symbolic link: that would empty whatever file the link points at.
  QV_ASSIGN_OR_RETURN(platform::File f,
                      platform::OpenFile(path + ".tmp", O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW, 0666));
  outFile out(std::move(f), path);
  out.done_ = false;
  return out;
}

base::csv::Writer outputWriter(outFile& f) {
  return base::csv::Writer([&f](std::string_view b) { return f.Write(b); }, outputBufferSize);
}

Error flushClose(base::csv::Writer& w, outFile& f) {
  if (Error err = w.Flush()) {
    f.Abort();
    return err;
  }
  return f.Close();
}

Error writeCSV(const std::string& path, const std::vector<std::string>& header,
               const std::function<Error(base::csv::Writer&)>& rows) {
  QV_ASSIGN_OR_RETURN(outFile f, createOutput(path));
  base::csv::Writer w = outputWriter(f);
  // A header that failed to write is remembered by the writer and reported
  // by the flush.
  (void)w.Write(header);
  if (Error err = rows(w)) {
    f.Abort();
    return err;
  }
  return flushClose(w, f);
}

Error csvOut::close() {
  if (closed_) return {};
  closed_ = true;
  return flushClose(w_, f_);
}

void csvOut::abort() {
  if (closed_) return;
  closed_ = true;
  f_.Abort();
}

base::Result<std::unique_ptr<csvOut>> newCSVOut(const std::string& path) {
  QV_ASSIGN_OR_RETURN(outFile f, createOutput(path));
  return std::make_unique<csvOut>(std::move(f));
}

Error WriteCSVFile(const std::string& path, const std::vector<std::string>& comments,
                   const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows) {
  QV_ASSIGN_OR_RETURN(outFile f, createOutput(path));
  for (const std::string& c : comments) {
    if (Error err = f.Write("# " + c + "\n")) {
      f.Abort();
      return err;
    }
  }
  base::csv::Writer w = outputWriter(f);
  (void)w.Write(header);
  for (const auto& row : rows) {
    if (Error err = w.Write(row)) {
      f.Abort();
      return err;
    }
  }
  if (Error err = w.Flush()) {
    f.Abort();
    return err;
  }
  return f.Close();  // a failed Close has already deleted the temporary file
}

namespace {

struct watchList {
  std::mutex mu;
  std::vector<std::shared_ptr<outputWatch>> list;
};

watchList& watches() {
  static watchList* w = new watchList;  // lives as long as the process; never destroyed under a late writer
  return *w;
}

}  // namespace

std::pair<std::shared_ptr<outputWatch>, std::function<void()>> watchOutputs(std::string_view dir) {
  auto w = std::make_shared<outputWatch>(base::filepath::Clean(dir));
  {
    std::lock_guard lock(watches().mu);
    watches().list.push_back(w);
  }
  const outputWatch* id = w.get();  // by identity: two watches on one folder are two watches
  auto stop = [id] {
    std::lock_guard lock(watches().mu);
    std::erase_if(watches().list, [id](const std::shared_ptr<outputWatch>& x) { return x.get() == id; });
  };
  return {w, std::function<void()>(stop)};
}

void seeOutput(std::string_view path) {
  std::lock_guard lock(watches().mu);
  if (watches().list.empty()) return;
  const std::string p = base::filepath::Clean(path);
  for (const auto& w : watches().list) {
    if (p.size() > w->dir_.size() && p.starts_with(w->dir_) && p[w->dir_.size()] == '/') {
      std::lock_guard wl(w->mu_);
      w->paths_.push_back(p);
    }
  }
}

std::vector<std::string> outputWatch::paths() const {
  std::lock_guard lock(mu_);
  return paths_;
}

Error outputWatch::remove(const std::map<std::string, bool>& existed) const {
  const std::vector<std::string> recorded = paths();
  for (const std::string& p : recorded) {
    for (const std::string& f : {p, p + ".tmp"}) {
      Error err = platform::Remove(f);
      if (err && !base::Is(err, platform::ErrNotExist())) return err;
    }
  }
  std::vector<std::string> dirs;
  for (const auto& [dir, was] : existed) {
    if (!was) dirs.push_back(dir);
  }
  std::stable_sort(dirs.begin(), dirs.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& d : dirs) {
    auto entries = platform::ReadDir(d);
    if (!entries || !entries->empty()) continue;
    QV_TRY(platform::Remove(d));
  }
  return {};
}

std::map<std::string, bool> existing(const std::vector<std::string>& dirs) {
  std::map<std::string, bool> out;
  for (const std::string& d : dirs) out[base::filepath::Clean(d)] = platform::Stat(d).has_value();
  return out;
}

std::string fileNameOf(std::string_view id) {
  std::string out;
  for (char c : id) {
    bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                c == '_';
    out.push_back(safe ? c : '_');
  }
  if (out.size() > 100) out.resize(100);
  if (out == id && !windowsReserved(out)) return out;
  return out + "-" + platform::SHA256Hex(id).substr(0, 8);
}

bool windowsReserved(std::string_view name) {
  std::string head = base::ToUpper(name.substr(0, name.find('.')));
  if (head == "CON" || head == "PRN" || head == "AUX" || head == "NUL") return true;
  return head.size() == 4 && (head.starts_with("COM") || head.starts_with("LPT")) && head[3] >= '1' && head[3] <= '9';
}

}  // namespace quorvelin::runner
