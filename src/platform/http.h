// The HTTP transport of the local server: a listener on the loopback
// interface and a router of "METHOD /path/{param}" patterns. The HTTP
// library stays inside http.cpp; callers see these plain records.
//
//   Router r;
//   r.Handle("GET /api/items/{id}", [](const HTTPRequest& q, HTTPResponse& a) {
//     a.body = q.PathValue("id");
//   });
//   QV_ASSIGN_OR_RETURN(auto srv, HTTPServer::Listen("127.0.0.1"));
//   srv->Addr();                                  // "127.0.0.1:41234"
//   QV_TRY(srv->Serve([&](HTTPRequest& q, HTTPResponse& a) { r.ServeHTTP(q, a); }));
//
// The router answers as Go's ServeMux does: a path not in clean form (".",
// "..", "//") gets a 301 to its clean form and no handler runs; a path no
// pattern matches gets 404 "404 page not found"; a path that matches only
// with other methods gets 405 with an `Allow` header. A pattern ending in
// "/" matches the whole subtree below it, the longest such prefix winning,
// and only when no exact pattern matches. A GET pattern also answers HEAD.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace quorvelin::platform {

struct HTTPRequest {
  std::string method;
  std::string path;  // percent-decoded
  std::multimap<std::string, std::string> query;  // decoded, in the order sent per key
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::map<std::string, std::string> pathValues;  // filled by the router

  // The first value of a header (names compared regardless of case), or "".
  std::string Header(std::string_view name) const;
  // The first value of a query parameter, or "".
  std::string Query(std::string_view name) const;
  std::string PathValue(std::string_view name) const;
};

struct HTTPResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // Replaces the header's value (names compared regardless of case).
  void SetHeader(std::string_view name, std::string value);
  std::string Header(std::string_view name) const;
};

using HTTPHandler = std::function<void(HTTPRequest&, HTTPResponse&)>;

// A plain-text answer: the body and "text/plain; charset=utf-8".
void WriteText(HTTPResponse& res, int status, std::string body);

class Router {
 public:
  // `pattern` is a method, one blank and a path; "{name}" matches one
  // segment. A second registration of the same pattern is a program fault.
  void Handle(std::string_view pattern, HTTPHandler handler);
  // Subtree patterns never match paths under this prefix (an API's unknown
  // path must stay a 404 rather than fall to the page files).
  void KeepFromSubtrees(std::string prefix);
  void ServeHTTP(HTTPRequest& req, HTTPResponse& res) const;

 private:
  struct Route {
    std::string method;
    std::vector<std::string> segments;  // of an exact pattern
    std::string prefix;                 // of a subtree pattern ("/" ends it)
    bool subtree = false;
    HTTPHandler handler;
  };
  bool matches(const Route& r, const std::vector<std::string>& segs, const std::string& path,
               std::map<std::string, std::string>* values) const;
  std::vector<Route> routes_;
  std::vector<std::string> kept_;
};

// Go's cleaning of a request path: a leading "/", ".." and "." resolved,
// "//" folded, a trailing "/" kept.
std::string CleanRequestPath(std::string_view path);

class HTTPServer {
 public:
  ~HTTPServer();
  HTTPServer(const HTTPServer&) = delete;
  HTTPServer& operator=(const HTTPServer&) = delete;

  // Listens on `host` at a port the system picks.
  static base::Result<std::unique_ptr<HTTPServer>> Listen(const std::string& host);
  // "host:port".
  std::string Addr() const;
  // Serves every request with `handler`, each on a task of a large pool (a
  // request may wait a long time, on a file dialog say); returns when Stop
  // is called or the listener fails.
  base::Error Serve(HTTPHandler handler);
  void Stop();

 private:
  struct Impl;
  explicit HTTPServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace quorvelin::platform
