#include "platform/http.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <set>

#include "base/format.h"
#include "base/path.h"
#include "base/strings.h"

namespace quorvelin::platform {

namespace {

// Requests that wait on a person (a file dialog) must not starve the rest.
constexpr size_t httpThreads = 64;

std::vector<std::string> pathSegments(std::string_view path) {
  std::vector<std::string> out;
  size_t i = 1;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    out.emplace_back(path.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

}  // namespace

std::string HTTPRequest::Header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (base::EqualFold(k, name)) return v;
  return "";
}

std::string HTTPRequest::Query(std::string_view name) const {
  auto it = query.find(std::string(name));
  return it == query.end() ? "" : it->second;
}

std::string HTTPRequest::PathValue(std::string_view name) const {
  auto it = pathValues.find(std::string(name));
  return it == pathValues.end() ? "" : it->second;
}

void HTTPResponse::SetHeader(std::string_view name, std::string value) {
  for (auto& [k, v] : headers) {
    if (base::EqualFold(k, name)) {
      v = std::move(value);
      return;
    }
  }
  headers.emplace_back(std::string(name), std::move(value));
}

std::string HTTPResponse::Header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (base::EqualFold(k, name)) return v;
  return "";
}

void WriteText(HTTPResponse& res, int status, std::string body) {
  res.status = status;
  res.SetHeader("Content-Type", "text/plain; charset=utf-8");
  res.body = std::move(body);
}

std::string CleanRequestPath(std::string_view p) {
  if (p.empty()) return "/";
  std::string path(p);
  if (path[0] != '/') path.insert(path.begin(), '/');
  std::string clean = base::filepath::Clean(path);
  if (path.size() > 1 && path.back() == '/' && clean != "/") clean += '/';
  return clean;
}

void Router::Handle(std::string_view pattern, HTTPHandler handler) {
  const size_t blank = pattern.find(' ');
  if (blank == std::string_view::npos) throw base::InternalError("router: pattern without a method: " + std::string(pattern));
  Route r;
  r.method = std::string(pattern.substr(0, blank));
  const std::string_view path = pattern.substr(blank + 1);
  if (path.empty() || path[0] != '/') throw base::InternalError("router: pattern without a path: " + std::string(pattern));
  if (path.back() == '/') {
    r.subtree = true;
    r.prefix = std::string(path);
  } else {
    r.segments = pathSegments(path);
  }
  for (const Route& o : routes_) {
    if (o.method == r.method && o.subtree == r.subtree && o.prefix == r.prefix && o.segments == r.segments)
      throw base::InternalError("router: pattern registered twice: " + std::string(pattern));
  }
  r.handler = std::move(handler);
  routes_.push_back(std::move(r));
}

void Router::KeepFromSubtrees(std::string prefix) { kept_.push_back(std::move(prefix)); }

bool Router::matches(const Route& r, const std::vector<std::string>& segs, const std::string& path,
                     std::map<std::string, std::string>* values) const {
  if (r.subtree) {
    if (!path.starts_with(r.prefix)) return false;
    for (const std::string& k : kept_)
      if (path.starts_with(k)) return false;
    return true;
  }
  if (r.segments.size() != segs.size()) return false;
  for (size_t i = 0; i < segs.size(); ++i) {
    const std::string& want = r.segments[i];
    if (want.size() > 2 && want.front() == '{' && want.back() == '}') {
      if (segs[i].empty()) return false;
      continue;
    }
    if (want != segs[i]) return false;
  }
  if (values != nullptr) {
    for (size_t i = 0; i < segs.size(); ++i) {
      const std::string& want = r.segments[i];
      if (want.size() > 2 && want.front() == '{' && want.back() == '}')
        (*values)[want.substr(1, want.size() - 2)] = segs[i];
    }
  }
  return true;
}

void Router::ServeHTTP(HTTPRequest& req, HTTPResponse& res) const {
  const std::string clean = CleanRequestPath(req.path);
  if (clean != req.path) {
    // As Go's mux: the clean form is the one place a handler answers, so
    // no gate or handler ever reasons about a dotted or doubled path.
    std::string location;
    for (char c : clean) {
      const unsigned char b = static_cast<unsigned char>(c);
      if (b <= 0x20 || b >= 0x7f || c == '%' || c == '?' || c == '#' || c == '"')
        location += base::Sprintf("%%%02X", int(b));
      else
        location += c;
    }
    std::string raw;
    for (const auto& [k, v] : req.query) {
      raw += raw.empty() ? "?" : "&";
      raw += k + "=" + v;
    }
    res.status = 301;
    res.SetHeader("Location", location);
    res.SetHeader("Content-Type", "text/html; charset=utf-8");
    res.body = req.method == "GET" ? "<a href=\"" + location + "\">Moved Permanently</a>.\n\n" : "";
    return;
  }
  const std::vector<std::string> segs = pathSegments(req.path);
  auto methodFits = [&](const Route& r) { return r.method == req.method || (r.method == "GET" && req.method == "HEAD"); };
  const Route* best = nullptr;
  std::set<std::string> allowed;
  for (const Route& r : routes_) {
    if (r.subtree || !matches(r, segs, req.path, nullptr)) continue;
    if (methodFits(r)) {
      if (best == nullptr || r.method == req.method) best = &r;
    } else {
      allowed.insert(r.method);
    }
  }
  if (best == nullptr && allowed.empty()) {
    for (const Route& r : routes_) {
      if (!r.subtree || !matches(r, segs, req.path, nullptr)) continue;
      if (methodFits(r)) {
        if (best == nullptr || r.prefix.size() > best->prefix.size()) best = &r;
      } else {
        allowed.insert(r.method);
      }
    }
  }
  if (best != nullptr) {
    req.pathValues.clear();
    matches(*best, segs, req.path, &req.pathValues);
    best->handler(req, res);
    return;
  }
  if (!allowed.empty()) {
    if (allowed.contains("GET")) allowed.insert("HEAD");
    std::string allow;
    for (const std::string& m : allowed) allow += (allow.empty() ? "" : ", ") + m;
    res.SetHeader("Allow", allow);
    WriteText(res, 405, "Method Not Allowed\n");
    return;
  }
  WriteText(res, 404, "404 page not found\n");
}

struct HTTPServer::Impl {
  httplib::Server server;
  std::string host;
  int port = 0;
  std::atomic<bool> stopped{false};
};

HTTPServer::HTTPServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HTTPServer::~HTTPServer() = default;

base::Result<std::unique_ptr<HTTPServer>> HTTPServer::Listen(const std::string& host) {
  auto impl = std::make_unique<Impl>();
  impl->host = host;
  impl->server.new_task_queue = [] { return new httplib::ThreadPool(httpThreads); };
  impl->port = impl->server.bind_to_any_port(host);
  if (impl->port <= 0) return base::Errorf("listen tcp %s:0: could not bind", host);
  return std::unique_ptr<HTTPServer>(new HTTPServer(std::move(impl)));
}

std::string HTTPServer::Addr() const { return base::Sprintf("%s:%d", impl_->host, impl_->port); }

base::Error HTTPServer::Serve(HTTPHandler handler) {
  // One catch-all handler per method (the library reads a request's body
  // only for a matched method handler, never before its pre-routing hook);
  // the request line is at most 8192 bytes, so the pattern stays cheap.
  auto all = [handler = std::move(handler)](const httplib::Request& in, httplib::Response& out) {
    HTTPRequest req;
    req.method = in.method;
    req.path = in.path;
    req.query.insert(in.params.begin(), in.params.end());
    req.headers.assign(in.headers.begin(), in.headers.end());
    req.body = in.body;
    HTTPResponse res;
    handler(req, res);
    out.status = res.status;
    std::string type;
    for (auto& [k, v] : res.headers) {
      if (base::EqualFold(k, "Content-Type"))
        type = v;
      else
        out.set_header(k, v);
    }
    out.set_content(res.body, type.empty() ? "text/plain; charset=utf-8" : type);
  };
  const std::string any = ".*";
  impl_->server.Get(any, all);
  impl_->server.Post(any, all);
  impl_->server.Put(any, all);
  impl_->server.Patch(any, all);
  impl_->server.Delete(any, all);
  impl_->server.Options(any, all);
  if (!impl_->server.listen_after_bind() && !impl_->stopped) return base::Errorf("serve %s: the listener failed", Addr());
  return {};
}

void HTTPServer::Stop() {
  impl_->stopped = true;
  impl_->server.stop();
}

}  // namespace quorvelin::platform
