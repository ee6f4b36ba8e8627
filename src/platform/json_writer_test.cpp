#include "platform/json_writer.h"

#include <gtest/gtest.h>

#include <limits>

namespace quorvelin::platform {
namespace {

TEST(JSONWriterTest, TextsEscapeAsGoDoes) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"plain", R"("plain")"},
      {"<a&b>", R"("\u003ca\u0026b\u003e")"},
      {"q\"b\\", R"("q\"b\\")"},
      {"\b\f\n\r\t\x01\x1f", R"("\b\f\n\r\t\u0001\u001f")"},
      {"caf\xc3\xa9 \xe2\x82\xac", "\"caf\xc3\xa9 \xe2\x82\xac\""},
      {"bad\xff\xc3", R"("bad\ufffd\ufffd")"},
      {"\xe2\x80\xa8\xe2\x80\xa9", R"("\u2028\u2029")"},
      {"\x7f", "\"\x7f\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(JSONString(c.in), c.want);
  }
}

TEST(JSONWriterTest, NumbersTakeGoFloatForm) {
  struct Case {
    double in;
    std::string want;
  } cases[] = {
      {0.5, "0.5"},       {0.1, "0.1"},        {1, "1"},          {-0.0, "-0"},
      {1e6, "1000000"},   {1e20, "100000000000000000000"},        {1e21, "1e+21"},
      {1e-6, "0.000001"}, {1e-7, "1e-7"},      {1.5e-10, "1.5e-10"}, {0.1 + 0.2, "0.30000000000000004"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    JSONWriter w;
    ASSERT_TRUE(w.number(c.in).ok());
    EXPECT_EQ(w.text(), c.want);
  }
}

TEST(JSONWriterTest, NonFiniteNumbersAreRefusedAndWriteNothing) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double in;
    std::string want;
  } cases[] = {{inf, "json: unsupported value: +Inf"},
               {-inf, "json: unsupported value: -Inf"},
               {std::numeric_limits<double>::quiet_NaN(), "json: unsupported value: NaN"}};
  for (const Case& c : cases) {
    JSONWriter w;
    w.beginArray();
    base::Error err = w.number(c.in);
    EXPECT_EQ(err.Message(), c.want);
    EXPECT_EQ(w.text(), "[");
  }
}

TEST(JSONWriterTest, NestedValuesAreCompactWithCommasBetween) {
  JSONWriter w;
  w.beginObject();
  w.key("a");
  w.beginArray();
  w.integer(-3);
  w.unsignedInteger(18446744073709551615u);
  w.null();
  w.boolean(true);
  w.beginObject();
  w.endObject();
  w.beginArray();
  w.endArray();
  w.endArray();
  w.key("b<");
  w.string("x");
  w.endObject();
  EXPECT_EQ(w.text(), R"({"a":[-3,18446744073709551615,null,true,{},[]],"b\u003c":"x"})");
}

}  // namespace
}  // namespace quorvelin::platform
