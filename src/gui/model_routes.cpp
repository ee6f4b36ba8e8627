// Opening models, the recent list, and making and copying model folders.
#include <algorithm>
#include <set>

#include "base/format.h"
#include "base/path.h"
#include "base/strings.h"
#include "gui/errors.h"
#include "gui/handle.h"
#include "gui/models.h"
#include "gui/server.h"
#include "platform/files.h"
#include "runner/store.h"
#include "yamlx/node.h"
#include "yamlx/path_resolve.h"
#include "yamlx/text/emit.h"

namespace quorvelin::gui {

namespace {

struct recentModel {
  std::string name, folder, projection;
  bool current = false;
  std::string created_with;
  template <class V>
  void visitFields(V&& v) {
    v("name", name);
    v("folder", folder);
    v("projection", projection);
    v("current", current);
    v("created_with", created_with, {.omitempty = true});
  }
};

struct openModelReq {
  std::string path;
  bool dry = false;
  template <class V>
  void visitFields(V&& v) {
    v("path", path);
    v("dry", dry);
  }
};

struct openModelResp {
  bool not_model = false;
  std::string folder;
  bool opened = false;
  std::optional<recentModel> model;
  template <class V>
  void visitFields(V&& v) {
    v("not_model", not_model, {.omitempty = true});
    v("folder", folder, {.omitempty = true});
    v("opened", opened, {.omitempty = true});
    v("model", model, {.omitempty = true});
  }
};

struct forgetReq {
  std::string remove;
  template <class V>
  void visitFields(V&& v) {
    v("remove", remove);
  }
};

struct makeModelReq {
  std::string name, where;
  template <class V>
  void visitFields(V&& v) {
    v("name", name);
    v("where", where);
  }
};


constexpr std::string_view runningWords = "A run is going. Stop it or wait for it to finish, then ";

// Performs and can undo the writes of one command.
struct modelWriter {
  Files& files;
  std::string root;
  std::vector<std::string> wrote;
  std::vector<std::string> made;

  base::Error mkdir(const std::string& dir) {
    std::vector<std::string> missing;
    for (std::string d = dir;; d = base::filepath::Dir(d)) {
      if (files.Exists(d)) break;
      missing.push_back(d);
      if (d == root || base::filepath::Dir(d) == d) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
      QV_TRY(files.MkdirAll(*it));
      made.push_back(*it);
    }
    return {};
  }
  base::Error write(const std::string& path, std::string_view bytes) {
    QV_TRY(mkdir(base::filepath::Dir(path)));
    wrote.push_back(path);
    return files.Write(path, bytes);
  }
  void undo() {
    for (auto it = wrote.rbegin(); it != wrote.rend(); ++it) (void)files.Remove(*it);
    for (auto it = made.rbegin(); it != made.rend(); ++it) (void)files.Remove(*it);
  }
};

bool isYAML(const std::string& path) {
  const std::string ext = base::ToLower(base::filepath::Ext(path));
  return ext == ".yaml" || ext == ".yml";
}

std::string mustRel(const std::string& base, const std::string& path) {
  base::Result<std::string> rel = base::filepath::Rel(base, path);
  return rel ? *rel : base::filepath::Base(path);
}

bool within(const std::string& dir, const std::string& path) { return path == dir || inside(dir, path); }

bool holdsHistory(Files& fs, const std::string& dir) {
  for (const char* marker : {"RUN_INCOMPLETE.txt", "period.yaml"}) {
    base::Result<platform::FileInfo> st = fs.Stat(base::filepath::Join({dir, marker}));
    if (st && !st->IsDir) return true;
  }
  return false;
}

bool passedOver(const std::string& name) {
  return name == ".quorvelin-cache" || name == ".DS_Store" || name.ends_with(".tmp");
}

// The line with the old text's first written form after the key replaced
// by the new text as YAML writes it; false when no form is there.
bool replaceOnLine(std::string& line, const std::string& oldText, const std::string& newText) {
  size_t start = line.find(": ");
  if (start != std::string::npos) start += 2;
  else if ((start = line.find("- ")) != std::string::npos) start += 2;
  else start = 0;
  const std::string forms[] = {"\"" + oldText + "\"", "'" + oldText + "'", yamlx::EmitText(oldText, false), oldText};
  for (const std::string& form : forms) {
    const size_t at = line.find(form, start);
    if (at == std::string::npos) continue;
    line.replace(at, form.size(), yamlx::EmitText(newText, false));
    return true;
  }
  return false;
}

}  // namespace

std::string modelNameProblem(const std::string& name) {
  if (name.empty()) return "Give the model a name.";
  if (name == "." || name == "..") return "A model's name cannot be . or ..";
  for (size_t i = 0; i < name.size();) {
    char32_t c = 0;
    size_t len = 1;
    const auto b = static_cast<unsigned char>(name[i]);
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0 && i + 1 < name.size()) {
      c = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(name[i + 1]) & 0x3Fu);
      len = 2;
    } else {
      c = 0x100;  // beyond the control characters either way
      len = (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
    }
    if (c == '/' || c == '\\' || c <= 31 || (c >= 127 && c <= 159)) return "A model's name cannot hold / or \\.";
    i += len;
  }
  return "";
}

std::string emptyModelFile(const std::string& version) {
  return base::Sprintf("format_version: 2\ncreated_with: %q\nlines_of_business: []\n", version);
}

std::string replaceTopKey(std::string_view text, std::string_view key, std::string_view value) {
  const std::string prefix = std::string(key) + ":";
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    if (text.substr(at, end - at).starts_with(prefix))
      return std::string(text.substr(0, at)) + prefix + " " + std::string(value) + std::string(text.substr(end));
    if (end == text.size()) break;
    at = end + 1;
  }
  std::string out(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out + "\n" + prefix + " " + std::string(value) + "\n";
}

recentModel recentModelOf(Files& fs, const std::string& projection, bool current) {
  recentModel m{modelName(projection), modelFolder(projection), projection, current, ""};
  if (yamlx::NodePtr top = yamlTop(fs, projection)) {
    if (const yamlx::Node* c = top->Get("created_with"); c && c->Kind == yamlx::ScalarNode)
      m.created_with = base::TrimSpace(c->ScalarText());
  }
  return m;
}

std::vector<recentModel> recentRows(Server& srv) {
  std::vector<recentModel> rows;
  const std::string open = srv.openModelPath();
  for (const std::string& p : srv.recentModels()) rows.push_back(recentModelOf(srv.files(), p, p == open));
  return rows;
}

std::set<std::string> Server::runHistory(const std::string& projection) {
  std::set<std::string> skip{base::filepath::Clean(absOrSame(runner::DefaultStore(projection)))};
  std::vector<std::string> dirs{modelFolder(projection)};
  while (!dirs.empty()) {
    const std::string dir = dirs.back();
    dirs.pop_back();
    base::Result<std::vector<platform::DirEntry>> entries = files().ReadDir(dir);
    if (!entries) continue;
    for (const platform::DirEntry& e : *entries) {
      const std::string p = base::filepath::Join({dir, e.Name});
      if (e.IsDir && !e.IsSymlink) {
        if (!passedOver(e.Name)) dirs.push_back(p);
        continue;
      }
      if (e.IsDir || !isYAML(p)) continue;
      std::optional<runner::RunFile> rf = readRunFileWith(files(), p);
      if (!rf || rf->Out.empty()) continue;
      skip.insert(base::filepath::Clean(absOrSame(rf->Options(p).Out)));
    }
  }
  return skip;
}

base::Result<makeModelResp> Server::copyModel(const std::string& projection, const std::string& target) {
  struct walker {
    Server& srv;
    const std::string source, target, projection;
    std::set<std::string> skip;
    std::set<std::string> outside;
    modelWriter w;
    std::vector<std::string> path;  // the folders being copied, links resolved

    // A text value's link rule: the new text, an outside path, and whether it is a link.
    std::tuple<std::string, std::string, bool> copiedLink(const std::string& folder, const std::string& text) {
      const std::string v = base::TrimSpace(text);
      if (v.empty() || v.find('\n') != std::string::npos || v.find('\r') != std::string::npos ||
          v.find("://") != std::string::npos)
        return {"", "", false};
      if (v.starts_with("/")) {
        const std::string clean = base::filepath::Clean(v);
        if (within(source, clean)) return {base::filepath::Join({target, mustRel(source, clean)}), "", true};
        if (platform::Exists(clean)) return {text, clean, true};
        return {"", "", false};
      }
      bool climbs = false;
      for (std::string_view part : base::Split(v, "/"))
        if (part == "..") climbs = true;
      if (!climbs) return {"", "", false};
      const std::string joined = base::filepath::Join({folder, v});
      if (within(source, joined)) return {"", "", false};
      if (platform::Exists(joined)) return {joined, joined, true};
      return {"", "", false};
    }

    std::optional<std::string> copiedOut(const std::string& folder, const std::string& copyFolder,
                                         const std::string& text) {
      const std::string v = base::TrimSpace(text);
      if (v.empty()) return std::nullopt;
      const std::string resolved = base::filepath::Clean(yamlx::Resolve(folder, v));
      if (!within(source, resolved)) return mustRel(copyFolder, base::filepath::Join({target, "output"}));
      if (base::filepath::IsAbs(v)) return base::filepath::Join({target, mustRel(source, resolved)});
      return std::nullopt;
    }

    std::string copiedYAML(const std::string& src, const std::string& dst, const std::string& bytes) {
      base::Result<yamlx::NodePtr> top = yamlx::ParseText(bytes, src);
      if (!top || !*top) return bytes;
      const bool runFile = readRunFileWith(srv.files(), src).has_value();
      const std::string folder = base::filepath::Dir(src);
      std::vector<std::pair<yamlx::Node*, std::string>> changes;
      std::vector<std::pair<yamlx::Node*, bool>> todo{{top->get(), true}};
      while (!todo.empty()) {
        auto [n, isTop] = todo.back();
        todo.pop_back();
        if (n == nullptr) continue;
        if (n->Kind == yamlx::MapNode) {
          for (size_t i = n->Keys.size(); i-- > 0;) {
            yamlx::Node* v = n->Values[i].get();
            if (isTop && runFile && n->Keys[i] == "out" && v && v->Kind == yamlx::ScalarNode && v->IsStr) {
              if (auto out = copiedOut(folder, base::filepath::Dir(dst), v->Str)) changes.push_back({v, *out});
              continue;
            }
            todo.push_back({v, false});
          }
        } else if (n->Kind == yamlx::SeqNode) {
          for (auto it = n->Items.rbegin(); it != n->Items.rend(); ++it) todo.push_back({it->get(), false});
        } else if (n->Kind == yamlx::ScalarNode && n->IsStr) {
          auto [next, out, link] = copiedLink(folder, n->Str);
          if (!link) continue;
          if (!out.empty()) outside.insert(out);
          if (next != n->Str) changes.push_back({n, next});
        }
      }
      if (changes.empty()) return bytes;
      std::vector<std::string> lines = base::Split(bytes, "\n");
      bool inPlace = true;
      for (const auto& [n, next] : changes) {
        const size_t at = static_cast<size_t>(n->Line);
        if (n->Line < 1 || at > lines.size() || !replaceOnLine(lines[at - 1], n->Str, next)) {
          inPlace = false;
          break;
        }
      }
      if (inPlace) return base::Join(lines, "\n");
      for (const auto& [n, next] : changes) n->Str = next;
      return (*top)->Canonical().Text;
    }

    base::Error walk(const std::string& dir) {
      QV_ASSIGN_OR_RETURN(std::string id, platform::EvalSymlinks(dir));
      // A link back into a folder being copied would copy for ever.
      if (std::find(path.begin(), path.end(), id) != path.end())
        return base::Errorf("%s leads back into a folder being copied", dir);
      QV_ASSIGN_OR_RETURN(std::vector<platform::DirEntry> entries, srv.files().ReadDir(dir));
      const std::string copyDir = base::filepath::Join({target, mustRel(source, dir)});
      if (entries.empty()) return w.mkdir(copyDir);
      path.push_back(id);
      for (const platform::DirEntry& e : entries) {
        const std::string p = base::filepath::Join({dir, e.Name});
        if (skip.contains(base::filepath::Clean(p)) || passedOver(e.Name) || (e.IsDir && e.IsSymlink)) continue;
        QV_ASSIGN_OR_RETURN(platform::FileInfo st, srv.files().Stat(p));
        if (st.IsDir) {
          if (!holdsHistory(srv.files(), p)) QV_TRY(walk(p));
          continue;
        }
        QV_ASSIGN_OR_RETURN(std::string bytes, srv.files().Read(p));
        const std::string dst = base::filepath::Join({target, mustRel(source, p)});
        if (isYAML(p)) {
          bytes = copiedYAML(p, dst, bytes);
          if (p == projection)
            bytes = replaceTopKey(bytes, "created_with", base::Sprintf("%q", srv.Version()));
        }
        QV_TRY(w.write(dst, bytes));
      }
      path.pop_back();
      return {};
    }
  };
  const std::string source = modelFolder(projection);
  walker wk{*this, source, target, projection, runHistory(projection), {}, modelWriter{files(), target, {}, {}}, {}};
  if (base::Error err = wk.walk(source)) {
    wk.w.undo();
    return base::Errorf("The model could not be copied to %s: %v", target, err);
  }
  makeModelResp resp;
  resp.projection = base::filepath::Join({target, mustRel(source, projection)});
  resp.outside.assign(wk.outside.begin(), wk.outside.end());
  return resp;
}

base::Result<std::pair<std::string, bool>> Server::newModelTarget(Request& req) {
  makeModelReq body;
  QV_TRY(readJSON(req, body));
  const std::string name = base::TrimSpace(body.name);
  if (std::string problem = modelNameProblem(name); !problem.empty()) return base::New(problem);
  const std::string whereText = expandHome(base::TrimSpace(body.where));
  if (whereText.empty()) return base::New("Choose the folder the model goes in.");
  const std::string where = absOrSame(whereText);
  base::Result<platform::FileInfo> st = files().Stat(where);
  if (!st || !st->IsDir) return base::Errorf("There is no folder %s.", where);
  const std::string folder = base::filepath::Join({where, name});
  base::Result<platform::FileInfo> existing = files().Stat(folder);
  if (!existing) return std::pair{folder, false};
  base::Result<std::vector<platform::DirEntry>> entries =
      existing->IsDir ? files().ReadDir(folder) : base::Result<std::vector<platform::DirEntry>>(base::New(""));
  if (!entries || !entries->empty())
    return httpError::Make(409, base::Errorf("There is already a folder named %s there. Choose another name.", name));
  return std::pair{folder, true};
}

base::Result<std::function<void()>> Server::holdForMaking(const std::string& what) {
  const base::Error busy = httpError::Make(409, base::New(std::string(runningWords) + "make the model."));
  if (run.isRunning()) return busy;
  base::Result<std::function<void()>> release = holdJob(run, what);
  if (!release) return busy;
  return release;
}

void Server::modelRoutes() {
  mux_.Handle("GET /api/models/recent", handle([this](Request&) { return base::Result<Reply>(JSON(recentRows(*this))); }));
  mux_.Handle("POST /api/models/recent", handle([this](Request& req) -> base::Result<Reply> {
                forgetReq body;
                QV_TRY(readJSON(req, body));
                ForgetRecent(body.remove);
                return JSON(recentRows(*this));
              }));
  mux_.Handle("POST /api/models/open", handle([this](Request& req) -> base::Result<Reply> {
                openModelReq body;
                QV_TRY(readJSON(req, body));
                std::string p = expandHome(base::TrimSpace(body.path));
                if (!p.empty()) p = absOrSame(p);
                const std::string found = findModelIn(files(), p);
                openModelResp resp;
                if (found.empty()) {
                  resp.not_model = true;
                  base::Result<platform::FileInfo> st = files().Stat(p);
                  resp.folder = st && !st->IsDir ? base::filepath::Dir(p) : p;
                  return JSON(resp);
                }
                if (body.dry) {
                  resp.model = recentModelOf(files(), found, found == openModelPath());
                  return JSON(resp);
                }
                const base::Error busy =
                    httpError::Make(409, base::New(std::string(runningWords) + "open the model."));
                if (run.isRunning()) return busy;
                base::Result<std::function<void()>> release = holdJob(run, "Opening a model");
                if (!release) return busy;
                changePrefs([&](prefs&) { pushRecentLocked(); });
                openModelAt(found);
                changePrefs([&](prefs&) { pushRecentLocked(); });
                (*release)();
                resp.opened = true;
                resp.model = recentModelOf(files(), openModelPath(), true);
                return JSON(resp);
              }));
  mux_.Handle("POST /api/models/new", handle([this](Request& req) -> base::Result<Reply> {
                QV_ASSIGN_OR_RETURN(auto target, newModelTarget(req));
                QV_ASSIGN_OR_RETURN(std::function<void()> release, holdForMaking("Making a model"));
                const std::string folder = target.first;
                const std::string file = base::filepath::Join({folder, "config", "projection.yaml"});
                modelWriter w{files(), folder, {}, {}};
                base::Error err = w.write(file, emptyModelFile(Version()));
                if (err) w.undo();
                release();
                if (err) return base::Errorf("The model could not be made in %s: %v", folder, err);
                return JSON(makeModelResp{file, {}});
              }));
  mux_.Handle("POST /api/models/copy", handle([this](Request& req) -> base::Result<Reply> {
                const std::string open = openModelPath();
                if (open.empty()) return base::New("No model is open. Open a model folder from Home.");
                QV_ASSIGN_OR_RETURN(auto target, newModelTarget(req));
                if (within(modelFolder(open), target.first))
                  return base::New("The copy cannot go inside the model's own folder. Choose another place.");
                QV_ASSIGN_OR_RETURN(std::function<void()> release, holdForMaking("Saving the model as a copy"));
                base::Result<makeModelResp> copied = copyModel(open, target.first);
                release();
                if (!copied) return copied.error();
                return JSON(*copied);
              }));
}

}  // namespace quorvelin::gui
