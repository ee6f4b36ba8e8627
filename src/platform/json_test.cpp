#include "platform/json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/walltime.h"
#include "testkit/matchers.h"

namespace quorvelin::platform {
namespace {

using testkit::HasMessage;
using testkit::IsOk;

struct jsonInner {
  std::string name;
  double rate = 0;
  template <class V>
  void visitFields(V&& v) {
    v("name", name);
    v("rate", rate);
  }
};

struct jsonOuter {
  std::string text;
  std::optional<std::vector<int>> absent;
  std::vector<int> empty;
  std::map<std::string, int> byKey;
  std::string note;
  std::vector<jsonInner> rows;
  base::Time at;
  bool flag = false;
  template <class V>
  void visitFields(V&& v) {
    v("text", text);
    v("absent", absent);
    v("empty", empty);
    v("by_key", byKey);
    v("note", note, {.omitempty = true});
    v("rows", rows, {.omitempty = true});
    v("at", at);
    v("flag", flag, {.omitempty = true});
  }
};

TEST(EncodeJSON, WritesAsGoDoes) {
  jsonOuter o;
  o.text = "<b>&\xff\u2028";
  o.byKey["b"] = 2;
  o.byKey["a"] = 1;
  o.byKey["B"] = 3;
  o.at = base::Time::Unix(1700000000, 500000000).UTC();
  base::Result<std::string> text = EncodeJSON(o);
  ASSERT_THAT(text, IsOk());
  EXPECT_EQ(*text,
            "{\"text\":\"\\u003cb\\u003e\\u0026\\ufffd\\u2028\",\"absent\":null,\"empty\":[],"
            "\"by_key\":{\"B\":3,\"a\":1,\"b\":2},\"at\":\"2023-11-14T22:13:20.5Z\"}\n");

  o.absent.emplace();
  o.note = "n";
  o.rows.push_back({"x", 0.1});
  o.flag = true;
  o.at = base::Time::Unix(1700000000, 0).UTC();
  text = EncodeJSON(o);
  ASSERT_THAT(text, IsOk());
  EXPECT_THAT(*text, testing::HasSubstr("\"absent\":[]"));
  EXPECT_THAT(*text, testing::HasSubstr("\"note\":\"n\",\"rows\":[{\"name\":\"x\",\"rate\":0.1}],"
                                        "\"at\":\"2023-11-14T22:13:20Z\",\"flag\":true}\n"));
}

TEST(EncodeJSON, RefusesWhatHasNoJSONForm) {
  jsonInner bad{"x", std::numeric_limits<double>::quiet_NaN()};
  EXPECT_THAT(EncodeJSON(bad), HasMessage("json: unsupported value: NaN"));
  std::vector<double> inf{1, std::numeric_limits<double>::infinity()};
  EXPECT_THAT(EncodeJSON(inf), HasMessage("json: unsupported value: +Inf"));
}

TEST(IndentJSON, LaysOutAsGoIndent) {
  EXPECT_EQ(IndentJSON("{\"a\":\"x,{y}\",\"b\":[],\"c\":{\"d\":[1,2]},\"e\":{}}\n", "  "),
            "{\n  \"a\": \"x,{y}\",\n  \"b\": [],\n  \"c\": {\n    \"d\": [\n      1,\n      2\n    ]\n  },\n"
            "  \"e\": {}\n}");
}

TEST(DecodeJSON, LenientAsGoIs) {
  struct Case {
    std::string body;
    std::string name;
    double rate;
    std::string err;
  };
  const Case cases[] = {
      {R"({"NAME":"a","Rate":2,"other":[1,{}]})", "a", 2, ""},
      {R"({"name":"b"} trailing words)", "b", 0, ""},
      {R"({"name":null})", "", 0, ""},
      {"", "", 0, "EOF"},
      {"  \n", "", 0, "EOF"},
      {R"({"name":3})", "", 0, "json: cannot unmarshal number into field name of type string"},
      {R"({"rate":"x"})", "", 0, "json: cannot unmarshal string into field rate of type float64"},
      {R"([1])", "", 0, "json: cannot unmarshal array into value of type object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    jsonInner in;
    base::Error err = DecodeJSON(c.body, in);
    if (c.err.empty()) {
      ASSERT_THAT(err, IsOk());
      EXPECT_EQ(in.name, c.name);
      EXPECT_EQ(in.rate, c.rate);
    } else {
      EXPECT_THAT(err, HasMessage(c.err));
    }
  }
  jsonInner in;
  EXPECT_THAT(DecodeJSON("{\"name\":", in), HasMessage(testing::HasSubstr("parse error")));
}

TEST(JSON, RoundTripsARecord) {
  jsonOuter o;
  o.text = "t";
  o.absent = std::vector<int>{1, 2};
  o.byKey = {{"k", 4}};
  o.rows = {{"r", 1.5}};
  o.at = base::Time::Unix(1700000000, 123000000).UTC();
  base::Result<std::string> text = EncodeJSON(o);
  ASSERT_THAT(text, IsOk());
  jsonOuter back;
  ASSERT_THAT(DecodeJSON(*text, back), IsOk());
  EXPECT_EQ(EncodeJSON(back).value(), *text);
}

}  // namespace
}  // namespace quorvelin::platform
