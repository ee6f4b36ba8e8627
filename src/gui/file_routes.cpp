// The routes of the pages' file picker, text editor, output listing and
// preview, and of showing and opening outputs.
#include <algorithm>
#include <charconv>

#include "assumptions/basis/basis.h"
#include "base/csv.h"
#include "base/format.h"
#include "base/io.h"
#include "base/path.h"
#include "base/strings.h"
#include "financials/financials.h"
#include "gui/errors.h"
#include "gui/handle.h"
#include "gui/models.h"
#include "gui/server.h"
#include "modelpoint/record_catalogue.h"
#include "platform/files.h"
#include "settings/settings.h"

namespace quorvelin::gui {

namespace {

constexpr int64_t maxEditBytes = 2'097'152;
constexpr size_t maxOutputFiles = 5'000;
constexpr int64_t previewBytes = 1'048'576;
constexpr int64_t maxPreviewLine = 65'536;

struct browseEntry {
  std::string name;
  bool dir = false;
  template <class V>
  void visitFields(V&& v) {
    v("name", name);
    v("dir", dir);
  }
};

struct place {
  std::string label;
  std::string path;
  template <class V>
  void visitFields(V&& v) {
    v("label", label);
    v("path", path);
  }
};

struct browseResp {
  std::string dir, parent, parent_name, file;
  std::vector<browseEntry> entries;
  std::string sep = "/";
  std::string home;
  std::optional<std::vector<place>> places;
  template <class V>
  void visitFields(V&& v) {
    v("dir", dir);
    v("parent", parent);
    v("parent_name", parent_name);
    v("file", file);
    v("entries", entries);
    v("sep", sep);
    v("home", home);
    v("places", places);
  }
};

struct browseErr {
  std::string error;
  bool permission = false;
  template <class V>
  void visitFields(V&& v) {
    v("error", error);
    v("permission", permission, {.omitempty = true});
  }
};

struct fileResp {
  std::string path, content;
  template <class V>
  void visitFields(V&& v) {
    v("path", path);
    v("content", content);
  }
};

struct fileReq {
  std::string path, content, kind;
  template <class V>
  void visitFields(V&& v) {
    v("path", path);
    v("content", content);
    v("kind", kind);
  }
};

struct outFile {
  std::string path;
  int64_t size = 0;
  template <class V>
  void visitFields(V&& v) {
    v("path", path);
    v("size", size);
  }
};

struct outputsResp {
  std::string dir;
  std::optional<std::vector<outFile>> files;
  template <class V>
  void visitFields(V&& v) {
    v("dir", dir);
    v("files", files);
  }
};


struct pathReq {
  std::string path;
  template <class V>
  void visitFields(V&& v) {
    v("path", path);
  }
};

base::Error mustBeAbsolute(const std::string& path) {
  if (!path.starts_with("/")) return base::New("internal error: path must be absolute");
  return {};
}

void writeBrowseErr(Response& res, const base::Error& err) {
  browseErr e{uiMessage(err).text, base::Is(err, platform::ErrPermission())};
  res.status = 400;
  writeJSON(res, JSON(e));
  res.status = 400;
}

bool isFolder(const std::string& path) {
  base::Result<platform::FileInfo> st = platform::Stat(path);
  return st && st->IsDir;
}

// The loader that checks a saved file of `kind`; kinds without one check nothing.
base::Error checkSaved(const std::string& kind, const std::string& path) {
  if (kind == "projection") return projection::LoadSettings(path).error();
  if (kind == "assumptions") return assumptions::LoadBasisWith(path, {}).error();
  if (kind == "inforce_layout") return projection::LoadInforceLayout(path).error();
  if (kind == "financials") return financials::LoadConfigWith(path, nullptr, false, nullptr, nullptr).error();
  return {};
}

// The bytes the preview keeps of the file's start, and the note of a cut.
std::pair<std::string, std::string> previewStart(const std::string& path, base::Error& err) {
  std::string bytes;
  base::Result<platform::File> f = disk().Open(path);
  if (!f) {
    err = f.error();
    return {};
  }
  bytes.resize(static_cast<size_t>(previewBytes + 1));
  size_t got = 0;
  while (got < bytes.size()) {
    base::Result<size_t> n = f->Read(std::span<char>(bytes.data() + got, bytes.size() - got));
    if (!n) {
      err = n.error();
      return {};
    }
    if (*n == 0) break;
    got += *n;
  }
  bytes.resize(got);
  std::string note;
  if (static_cast<int64_t>(got) > previewBytes) {
    const std::string_view first(bytes.data(), static_cast<size_t>(previewBytes));
    const size_t lastBreak = first.rfind('\n');
    const size_t keep = lastBreak == std::string_view::npos ? 0 : lastBreak + 1;
    const int64_t lines = std::count(first.begin(), first.begin() + static_cast<ptrdiff_t>(keep), '\n');
    note = base::Sprintf("The file is larger than %d MB: this is its start.", 1);
    if (previewBytes - static_cast<int64_t>(keep) > maxPreviewLine)
      note = base::Sprintf("Line %d is longer than %d KB: the preview stops before it.", lines + 1, 64);
    bytes.resize(keep);
  }
  size_t start = 0;
  for (int64_t line = 1; start < bytes.size(); ++line) {
    size_t end = bytes.find('\n', start);
    const size_t stop = end == std::string::npos ? bytes.size() : end;
    if (static_cast<int64_t>(stop - start) > maxPreviewLine) {
      bytes.resize(start);
      note = base::Sprintf("Line %d is longer than %d KB: the preview stops before it.", line, 64);
      break;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return {std::move(bytes), std::move(note)};
}

}  // namespace

base::Result<csvResp> csvPreview(const std::string& path, int64_t limit, const std::string& column,
                                 const std::string& value) {
  base::Error readErr;
  auto [bytes, note] = previewStart(path, readErr);
  if (readErr) return readErr;
  base::csv::Reader r{std::string_view(bytes)};
  r.FieldsPerRecord = -1;
  csvResp out;
  out.note = note;
  std::vector<std::vector<std::string>> rows;
  size_t col = 0;
  bool header = !column.empty();
  bool cut = false;
  for (;;) {
    base::Result<std::vector<std::string>> rec = r.Read();
    if (!rec) {
      if (base::Is(rec.error(), base::ErrEOF())) break;
      return rec.error();
    }
    if (header) {
      auto it = std::find(rec->begin(), rec->end(), column);
      if (it == rec->end()) return base::Errorf("%s has no column %s", base::filepath::Base(path), column);
      col = static_cast<size_t>(it - rec->begin());
      header = false;
    } else if (!column.empty() && (col >= rec->size() || (*rec)[col] != value)) {
      continue;
    }
    if (static_cast<int64_t>(rows.size()) > limit) {
      cut = true;
      break;
    }
    rows.push_back(std::move(*rec));
  }
  out.more = cut || !note.empty();
  if (!rows.empty()) out.rows = std::move(rows);
  return out;
}

void Server::fileRoutes() {
  mux_.Handle("GET /api/browse", [this](Request& req, Response& res) {
    browseResp b;
    b.home = homeDir();
    std::string dir = expandHome(base::TrimSpace(req.Query("dir")));
    if (dir.empty()) dir = ".";
    dir = absOrSame(dir);
    base::Result<platform::FileInfo> st = platform::Stat(dir);
    if (st && !st->IsDir) {
      b.file = base::filepath::Base(dir);
      dir = base::filepath::Dir(dir);
    } else if (!st && !base::Is(st.error(), platform::ErrNotExist())) {
      return writeBrowseErr(res, st.error());
    } else if (!st && !req.Query("exact").empty()) {
      return writeBrowseErr(res, base::Errorf("%s does not exist", dir));
    }
    while (!isFolder(dir) && base::filepath::Dir(dir) != dir) dir = base::filepath::Dir(dir);
    base::Result<std::vector<platform::DirEntry>> entries = files().ReadDir(dir);
    if (!entries) return writeBrowseErr(res, entries.error());
    for (const platform::DirEntry& e : *entries)
      if (!e.Name.starts_with(".")) b.entries.push_back({e.Name, e.IsDir});
    std::sort(b.entries.begin(), b.entries.end(), [](const browseEntry& x, const browseEntry& y) {
      if (x.dir != y.dir) return x.dir;
      return base::ToLower(x.name) < base::ToLower(y.name);
    });
    b.dir = dir;
    if (base::filepath::Dir(dir) != dir) {
      b.parent = base::filepath::Dir(dir);
      const std::string last = base::filepath::Base(b.parent);
      b.parent_name = (last.empty() || last == "/" || last == "." || last.ends_with("/")) ? b.parent : last;
    }
    std::vector<place> places;
    auto offer = [&](const std::string& label, const std::string& path) {
      if (!path.empty() && isFolder(path)) places.push_back({label, path});
    };
    if (std::string model = openModelPath(); !model.empty()) offer("Model folder", base::filepath::Dir(model));
    offer("Home", b.home);
    for (const char* sub : {"Desktop", "Documents", "Downloads"})
      if (!b.home.empty()) offer(sub, base::filepath::Join({b.home, sub}));
    if (!places.empty()) b.places = std::move(places);
    writeJSON(res, JSON(b));
  });

  mux_.Handle("GET /api/file", handle([](Request& req) -> base::Result<Reply> {
                const std::string path = req.Query("path");
                QV_ASSIGN_OR_RETURN(platform::FileInfo st, disk().Stat(path));
                if (st.Size > maxEditBytes) return base::New("file is too large to edit here (over 2 MB)");
                QV_ASSIGN_OR_RETURN(std::string content, disk().Read(path));
                return JSON(fileResp{path, std::move(content)});
              }));

  mux_.Handle("POST /api/file", handle([](Request& req) -> base::Result<Reply> {
                fileReq body;
                QV_TRY(readJSON(req, body));
                QV_TRY(mustBeAbsolute(body.path));
                QV_TRY(disk().MkdirAll(base::filepath::Dir(body.path)));
                QV_TRY(disk().Write(body.path, body.content));
                if (base::Error err = checkSaved(body.kind, body.path)) return JSON(failed(err));
                checkResult ok;
                ok.ok = true;
                return JSON(ok);
              }));

  mux_.Handle("GET /api/outputs", handle([](Request& req) -> base::Result<Reply> {
                outputsResp out;
                out.dir = req.Query("dir");
                std::vector<outFile> found;
                base::Error err = platform::Walk(out.dir, [&](const std::string& path, const platform::DirEntry* e,
                                                              const base::Error& walkErr) -> base::Error {
                  if (walkErr) return walkErr;
                  if (e == nullptr || e->IsDir || e->Name.ends_with(".tmp")) return {};
                  QV_ASSIGN_OR_RETURN(platform::FileInfo st, platform::Lstat(path));
                  base::Result<std::string> rel = base::filepath::Rel(out.dir, path);
                  found.push_back({rel ? *rel : path, st.Size});
                  return found.size() >= maxOutputFiles ? platform::SkipAll() : base::Error();
                });
                if (err) return err;
                if (!found.empty()) out.files = std::move(found);
                return JSON(out);
              }));

  mux_.Handle("GET /api/csv", handle([](Request& req) -> base::Result<Reply> {
                const std::string path = req.Query("path");
                const std::string limitText = req.Query("limit");
                int64_t limit = 0;
                auto [end, ec] = std::from_chars(limitText.data(), limitText.data() + limitText.size(), limit);
                if (ec != std::errc() || end != limitText.data() + limitText.size() || limit < 1 || limit > 5'000)
                  limit = 500;
                QV_ASSIGN_OR_RETURN(csvResp out, csvPreview(path, limit, req.Query("column"), req.Query("value")));
                return JSON(out);
              }));

  mux_.Handle("POST /api/reveal", handle([this](Request& req) -> base::Result<Reply> {
                pathReq body;
                QV_TRY(readJSON(req, body));
                // Only an absolute path: nothing the page sends is read as an option of the command.
                QV_TRY(mustBeAbsolute(body.path));
                QV_TRY(opts_.Revealer(body.path));
                return JSON(std::string("ok"));
              }));

  mux_.Handle("POST /api/open", handle([this](Request& req) -> base::Result<Reply> {
                pathReq body;
                QV_TRY(readJSON(req, body));
                const size_t slash = body.path.rfind('/');
                const size_t dot = body.path.rfind('.');
                const bool workbook = dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
                                      base::ToLower(body.path.substr(dot)) == ".xlsx";
                if (!workbook)
                  return base::Errorf("%q is not a workbook (.xlsx): only a run's workbook opens from here", body.path);
                QV_ASSIGN_OR_RETURN(std::string abs, base::filepath::Abs(body.path));
                QV_ASSIGN_OR_RETURN(std::string resolved, platform::EvalSymlinks(abs));
                std::vector<std::string> roots{runFileOut()};
                for (const std::string& o : Prefs().outputs) roots.push_back(o);
                bool allowed = false;
                for (const std::string& root : roots) {
                  if (root.empty()) continue;
                  base::Result<std::string> rootAbs = base::filepath::Abs(root);
                  if (!rootAbs) continue;
                  base::Result<std::string> rootResolved = platform::EvalSymlinks(*rootAbs);
                  if (rootResolved && inside(*rootResolved, resolved)) {
                    allowed = true;
                    break;
                  }
                }
                if (!allowed) return base::Errorf("%s is not in an output folder of this app", body.path);
                if (base::Error err = opts_.Opener(resolved))
                  return httpError::Make(500, base::Errorf("%s could not be opened (%v): use Show in folder",
                                                           base::filepath::Base(resolved), err));
                return JSON(std::string("ok"));
              }));
}

}  // namespace quorvelin::gui
