#include "gui/handle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "gui/errors.h"

namespace quorvelin::gui {
namespace {

struct pathReq {
  std::string path;
  bool dry = false;
  template <class V>
  void visitFields(V&& v) {
    v("path", path);
    v("dry", dry);
  }
};

Response answer(const HandlerFunc& fn, std::string body = "") {
  Request req;
  req.method = "POST";
  req.path = "/api/x";
  req.body = std::move(body);
  Response res;
  handle(fn)(req, res);
  return res;
}

TEST(HandlerFrame, AnswersValuesAndErrors) {
  struct Case {
    std::string name;
    HandlerFunc fn;
    std::string body;
    int status;
    std::string want;
  };
  const Case cases[] = {
      {"map keys in byte order",
       [](Request&) -> base::Result<Reply> {
         std::map<std::string, int> m;
         m["b"] = 1;
         m["a"] = 2;
         return JSON(m);
       },
       "", 200, "{\"a\":2,\"b\":1}\n"},
      {"markup escaped",
       [](Request&) -> base::Result<Reply> { return base::New("<b>&"); }, "", 400,
       "{\"error\":\"\\u003cb\\u003e\\u0026\"}\n"},
      {"status found through two wraps, outer message kept",
       [](Request&) -> base::Result<Reply> {
         base::Error inner = httpError::Make(409, base::New("slot taken"));
         return base::Errorf("start: %w", base::Errorf("claim: %w", inner));
       },
       "", 409, "{\"error\":\"start: claim: slot taken\"}\n"},
      {"refusal object is a 200",
       [](Request&) -> base::Result<Reply> { return JSON(failed(base::New("bad key"))); }, "", 200,
       "{\"ok\":false,\"errors\":[\"bad key\"],\"messages\":[{\"text\":\"bad key\"}]}\n"},
      {"a value with no JSON form is a 500, not an empty 200",
       [](Request&) -> base::Result<Reply> { return JSON(std::vector<double>{std::nan("")}); }, "", 500,
       "{\"error\":\"json: unsupported value: NaN\"}\n"},
      {"member in other letter case fills its field, unknown ignored",
       [](Request& req) -> base::Result<Reply> {
         pathReq b;
         QV_TRY(readJSON(req, b));
         return JSON(b);
       },
       R"({"PATH":"/m","extra":[1]})", 200, "{\"path\":\"/m\",\"dry\":false}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Response res = answer(c.fn, c.body);
    EXPECT_EQ(res.status, c.status);
    EXPECT_EQ(res.body, c.want);
    EXPECT_EQ(res.Header("Content-Type"), "application/json");
  }
}

TEST(HandlerFrame, EmptyBodyIsABadRequest) {
  Response res = answer([](Request& req) -> base::Result<Reply> {
    pathReq b;
    QV_TRY(readJSON(req, b));
    return JSON(b);
  });
  EXPECT_EQ(res.status, 400);
  EXPECT_THAT(res.body, testing::StartsWith("{\"error\":\"bad request: "));
}

}  // namespace
}  // namespace quorvelin::gui
