#include "platform/http.h"

#include <gtest/gtest.h>

namespace quorvelin::platform {
namespace {

TEST(CleanRequestPath, AsGoMux) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a/b", "/a/b"}, {"//api/state", "/api/state"}, {"/x/../api/state", "/api/state"},
      {"/a/./b/", "/a/b/"}, {"", "/"}, {"a", "/a"}, {"/..", "/"},
  };
  for (auto [in, want] : cases) EXPECT_EQ(CleanRequestPath(in), want) << in;
}

TEST(Router, AnswersAsGoMux) {
  Router r;
  std::string hit;
  r.KeepFromSubtrees("/api/");
  r.Handle("GET /", [&](HTTPRequest&, HTTPResponse&) { hit = "pages"; });
  r.Handle("GET /api/state", [&](HTTPRequest&, HTTPResponse&) { hit = "state"; });
  r.Handle("POST /api/run", [&](HTTPRequest&, HTTPResponse&) { hit = "run"; });
  r.Handle("GET /api/items/{id}", [&](HTTPRequest& q, HTTPResponse&) { hit = "item " + q.PathValue("id"); });
  struct Case {
    std::string method, path;
    int status;
    std::string hit, allow, location;
  };
  const Case cases[] = {
      {"GET", "/api/state", 200, "state", "", ""},
      {"HEAD", "/api/state", 200, "state", "", ""},
      {"POST", "/api/state", 405, "", "GET, HEAD", ""},
      {"GET", "/api/run", 405, "", "POST", ""},
      {"GET", "/api/items/7", 200, "item 7", "", ""},
      {"GET", "/api/items/", 404, "", "", ""},
      {"GET", "/api/nothing", 404, "", "", ""},
      {"POST", "/api/nothing", 404, "", "", ""},
      {"GET", "/api", 200, "pages", "", ""},
      {"GET", "/index.html", 200, "pages", "", ""},
      {"POST", "/index.html", 405, "", "GET, HEAD", ""},
      {"GET", "//api/state", 301, "", "", "/api/state"},
      {"GET", "/x/../api/state", 301, "", "", "/api/state"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path);
    hit.clear();
    HTTPRequest q;
    q.method = c.method;
    q.path = c.path;
    HTTPResponse a;
    r.ServeHTTP(q, a);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(hit, c.hit);
    EXPECT_EQ(a.Header("Allow"), c.allow);
    EXPECT_EQ(a.Header("Location"), c.location);
    if (c.status == 404) {
      EXPECT_EQ(a.body, "404 page not found\n");
    }
  }
}

TEST(Router, RefusesAPatternTwice) {
  Router r;
  r.Handle("GET /a", [](HTTPRequest&, HTTPResponse&) {});
  EXPECT_THROW(r.Handle("GET /a", [](HTTPRequest&, HTTPResponse&) {}), base::InternalError);
  EXPECT_THROW(r.Handle("/a", [](HTTPRequest&, HTTPResponse&) {}), base::InternalError);
}

}  // namespace
}  // namespace quorvelin::platform
