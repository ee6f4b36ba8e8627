#include <unistd.h>

#include <cstdio>
#include <thread>

#include "base/format.h"
#include "base/path.h"
#include "base/strings.h"
#include "embedded/web.h"
#include "gui/catalogue.h"
#include "gui/errors.h"
#include "gui/models.h"
#include "gui/projections.h"
#include "gui/server.h"
#include "platform/files.h"
#include "platform/random.h"
#include "yamlx/node.h"

namespace quorvelin::gui {

namespace {

struct aboutInfo {
  std::string licence = "Quorvelin is proprietary software, licensed to its users under the terms of their agreement.";
  std::string copyright = "Copyright the Quorvelin developers.";
  std::string notices = "The licence and the notices of the libraries Quorvelin uses come with its installation.";
  std::string version;
  std::string toolchain;
  template <class V>
  void visitFields(V&& v) {
    v("licence", licence);
    v("copyright", copyright);
    v("notices", notices);
    v("version", version);
    v("toolchain", toolchain);
  }
};

struct stateResp {
  std::string run_file;
  std::string cwd;
  std::vector<productTypeInfo> product_types;
  std::string projection;
  bool model_open = false;
  std::string run_projection;
  std::vector<menu> menus;
  std::vector<std::string> hidden_routes;
  bool reporting_on = false;
  aboutInfo about;
  bool window = false;
  template <class V>
  void visitFields(V&& v) {
    v("run_file", run_file);
    v("cwd", cwd);
    v("product_types", product_types);
    v("projection", projection);
    v("model_open", model_open);
    v("run_projection", run_projection);
    v("menus", menus);
    v("hidden_routes", hidden_routes);
    v("reporting_on", reporting_on);
    v("about", about);
    v("window", window);
  }
};

struct pingReq {
  std::string id;
  template <class V>
  void visitFields(V&& v) {
    v("id", id);
  }
};

struct unsavedReq {
  bool unsaved = false;
  template <class V>
  void visitFields(V&& v) {
    v("unsaved", unsaved);
  }
};

struct openLinkReq {
  std::string url;
  template <class V>
  void visitFields(V&& v) {
    v("url", url);
  }
};

struct pickReq {
  std::string title;
  std::string mode;
  std::string start;
  template <class V>
  void visitFields(V&& v) {
    v("title", title);
    v("mode", mode);
    v("start", start);
  }
};

struct pickResp {
  bool native = false;
  std::string path;
  template <class V>
  void visitFields(V&& v) {
    v("native", native);
    v("path", path);
  }
};

std::string workingDir() {
  char buf[4096];
  return getcwd(buf, sizeof buf) != nullptr ? std::string(buf) : std::string();
}

// Whether the model's projection settings list a valuation.
bool reportingOnFor(const std::string& projection) {
  if (projection.empty()) return false;
  base::Result<std::string> text = platform::ReadFile(projection);
  if (!text) return false;
  base::Result<yamlx::NodePtr> top = yamlx::ParseText(*text, projection);
  if (!top || !*top) return false;
  const yamlx::Node* v = (*top)->Get("valuations");
  return v != nullptr && v->Kind == yamlx::SeqNode && !v->Items.empty();
}

bool asciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// An address the system browser may open: http or https with a host, or
// mailto. The scheme is compared in lower case; the normalised form has it
// in lower case. Control characters and blanks are refused outright.
std::optional<std::string> webAddress(std::string_view raw) {
  for (char c : raw) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b == 0x7f) return std::nullopt;
  }
  const size_t colon = raw.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const std::string scheme = base::ToLower(raw.substr(0, colon));
  if (!asciiLetter(scheme[0])) return std::nullopt;
  for (char c : scheme)
    if (!asciiLetter(c) && !base::IsASCIIDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  const std::string_view rest = raw.substr(colon + 1);
  if (scheme == "mailto") return scheme + ":" + std::string(rest);
  if (scheme != "http" && scheme != "https") return std::nullopt;
  if (!rest.starts_with("//")) return std::nullopt;
  std::string_view authority = rest.substr(2);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  if (host.starts_with('[')) {
    host = host.substr(0, host.find(']') == std::string_view::npos ? host.size() : host.find(']') + 1);
  } else if (size_t p = host.find(':'); p != std::string_view::npos) {
    host = host.substr(0, p);
  }
  if (host.empty()) return std::nullopt;
  return scheme + ":" + std::string(rest);
}

std::string contentType(std::string_view path) {
  const std::string ext = base::ToLower(base::filepath::Ext(path));
  if (ext == ".html") return "text/html; charset=utf-8";
  if (ext == ".js" || ext == ".mjs") return "text/javascript; charset=utf-8";
  if (ext == ".css") return "text/css; charset=utf-8";
  if (ext == ".json") return "application/json";
  if (ext == ".svg") return "image/svg+xml";
  if (ext == ".png") return "image/png";
  if (ext == ".woff2") return "font/woff2";
  if (ext == ".ico") return "image/x-icon";
  return "application/octet-stream";
}

void serveWebFile(Request& req, Response& res) {
  const platform::EmbeddedFS& web = embedded::web();
  std::string rel = req.path.substr(1);
  if (!rel.empty() && rel.back() == '/') rel.pop_back();
  if (rel.empty()) rel = ".";
  if (web.IsDir(rel)) rel = rel == "." ? "index.html" : rel + "/index.html";
  base::Result<std::string_view> bytes = web.ReadFile(rel);
  if (!bytes) {
    platform::WriteText(res, 404, "404 page not found\n");
    return;
  }
  res.SetHeader("Content-Type", contentType(rel));
  res.body = std::string(*bytes);
}

}  // namespace

void Server::routes() {
  mux_.KeepFromSubtrees("/api/");
  mux_.Handle("GET /", serveWebFile);
  runRoutes();
  fileRoutes();
  modelRoutes();
  homeRoutes();

  mux_.Handle("GET /api/state", handle([this](Request&) -> base::Result<Reply> {
    stateResp s;
    s.run_file = RunFile();
    s.cwd = workingDir();
    s.product_types = products();
    const prefs p = Prefs();
    s.projection = modelPath();
    s.model_open = !openModelPath().empty();
    s.run_projection = runProjectionPath(files(), p.run_file, p.model);
    s.menus = shownMenus();
    s.hidden_routes = hiddenRoutes();
    s.reporting_on = s.model_open && reportingOnFor(s.projection);
    s.about.version = opts_.Version;
    s.about.toolchain = "g++ " __VERSION__;
    s.window = inWindow();
    return JSON(s);
  }));

  mux_.Handle("GET /api/projections",
              handle([this](Request&) -> base::Result<Reply> { return JSON(projections(*this)); }));

  mux_.Handle("POST /api/ping", handle([this](Request& req) -> base::Result<Reply> {
    pingReq body;
    // A ping counts even when its body does not decode.
    if (readJSON(req, body)) body.id.clear();
    tabs_.ping(body.id, base::Now());
    return JSON(std::string("ok"));
  }));

  mux_.Handle("POST /api/bye", handle([this](Request& req) -> base::Result<Reply> {
    tabs_.bye(req.Query("id"), base::Now());
    return JSON(std::string("ok"));
  }));

  mux_.Handle("POST /api/unsaved", handle([this](Request& req) -> base::Result<Reply> {
    unsavedReq body;
    QV_TRY(readJSON(req, body));
    std::function<void(bool)> fn;
    {
      std::lock_guard lock(win_.mu);
      win_.unsaved = body.unsaved;
      fn = win_.onUnsaved;
    }
    if (fn) fn(body.unsaved);
    return JSON(std::string("ok"));
  }));

  mux_.Handle("POST /api/open-link", handle([this](Request& req) -> base::Result<Reply> {
    openLinkReq body;
    QV_TRY(readJSON(req, body));
    std::optional<std::string> address = webAddress(body.url);
    if (!address) return base::Errorf("%q is not a web address", body.url);
    if (base::Error err = opts_.Opener(*address))
      return base::Errorf("the browser could not be opened on %s: %v", *address, err);
    return JSON(std::string("ok"));
  }));

  mux_.Handle("POST /api/pick", handle([this](Request& req) -> base::Result<Reply> {
    pickReq body;
    QV_TRY(readJSON(req, body));
    std::shared_ptr<Picker> picker;
    {
      std::lock_guard lock(win_.mu);
      picker = win_.picker;
    }
    if (!picker) return JSON(pickResp{});
    const std::string mode = body.mode.empty() ? std::string("file") : body.mode;
    if (mode != "file" && mode != "dir") return base::Errorf("%q is not a picker mode (file or dir)", body.mode);
    base::Result<std::string> path = picker->Pick(body.title, mode, pickDir(body.start));
    if (!path) return base::Errorf("the system's file dialog could not open: %v", path.error());
    return JSON(pickResp{true, *path});
  }));
}

void Server::ServeHTTP(Request& req, Response& res) {
  const std::string offered = req.path == "/api/bye" ? req.Query("t") : req.Header("X-Token");
  if (req.path.size() >= 5 && req.path.starts_with("/api/") && !platform::SecretsEqual(offered, token_)) {
    platform::WriteText(res, 403, "forbidden\n");
    return;
  }
  mux_.ServeHTTP(req, res);
}

base::Result<Server::Listener> Server::Listen() {
  QV_ASSIGN_OR_RETURN(std::unique_ptr<platform::HTTPServer> http, platform::HTTPServer::Listen("127.0.0.1"));
  Listener l;
  l.url = base::Sprintf("http://%s/?t=%s", http->Addr(), token_);
  l.http = std::move(http);
  std::printf("%s Quorvelin GUI at %s\n", base::ClockHHMMSS(base::Now()).c_str(), l.url.c_str());
  std::fflush(stdout);
  return l;
}

base::Error Server::Serve(platform::HTTPServer& listener) {
  return listener.Serve([this](Request& req, Response& res) { ServeHTTP(req, res); });
}

base::Error Server::ListenAndOpen(bool open) {
  QV_ASSIGN_OR_RETURN(Listener l, Listen());
  std::printf("Close the browser tab to quit.\n");
  if (open) {
    if (base::Error err = opts_.Opener(l.url)) std::printf("could not open a browser: %s\n", err.Message().c_str());
  }
  std::fflush(stdout);
  std::thread([this] { QuitWhenIdle(); }).detach();
  return Serve(*l.http);
}

}  // namespace quorvelin::gui
