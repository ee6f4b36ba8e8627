#include "yamlx/text/encode.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testkit/matchers.h"
#include "yamlx/strict_load.h"

namespace quorvelin::yamlx {
namespace {

using testkit::HasMessage;
using testkit::IsOk;

struct EncodedRecord {
  std::string Name;
  std::string Word;
  std::vector<std::string> Lines;
  std::vector<std::string> Tags;
  int64_t Workers = 0;
  double Rate = 0;
  bool Flag = false;
  std::optional<bool> Maybe;
  std::optional<bool> Absent;
  template <class V>
  void visitFields(V&& v) {
    v("name", Name);
    v("word", Word, {.omitempty = true});
    v("lines", Lines);
    v("tags", Tags, {.omitempty = true});
    v("workers", Workers);
    v("rate", Rate, {.omitempty = true});
    v("flag", Flag, {.omitempty = true});
    v("maybe", Maybe, {.omitempty = true});
    v("absent", Absent, {.omitempty = true});
  }
  friend bool operator==(const EncodedRecord&, const EncodedRecord&) = default;
};

TEST(EncodeRecord, WritesInFieldOrderOmitsEmptyAndReadsBack) {
  EncodedRecord r;
  r.Name = "no";
  r.Lines = {"a, b", "term"};
  r.Workers = 4;
  r.Rate = 1e6;
  r.Maybe = false;
  base::Result<std::string> got = EncodeRecord(r);
  ASSERT_THAT(got, IsOk());
  EXPECT_EQ(*got, "name: \"no\"\nlines: [\"a, b\", term]\nworkers: 4\nrate: 1e+06\nmaybe: false\n");
  EncodedRecord back;
  EXPECT_THAT(Parse(*got, "r.yaml", back), IsOk());
  EXPECT_EQ(back, r);
}

TEST(EncodeRecord, EmptyListIsWrittenUnlessOmitted) {
  base::Result<std::string> got = EncodeRecord(EncodedRecord{});
  ASSERT_THAT(got, IsOk());
  EXPECT_EQ(*got, "name: \"\"\nlines: []\nworkers: 0\n");
}

struct MapRecord {
  std::map<std::string, double> Rates;
  template <class V>
  void visitFields(V&& v) {
    v("rates", Rates);
  }
};

TEST(EncodeRecord, RefusesWhatItCannotWrite) {
  MapRecord m;
  EXPECT_THAT(EncodeRecord(m), HasMessage("rates: this value cannot be written"));
}

}  // namespace
}  // namespace quorvelin::yamlx
