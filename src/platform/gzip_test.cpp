#include "platform/gzip.h"

#include <gtest/gtest.h>

#include "platform/random.h"
#include "testkit/matchers.h"

namespace quorvelin::platform {
namespace {

using testkit::HasMessage;
using testkit::IsOk;
using ::testing::Not;

TEST(Gzip, RoundTripsAtEveryLevel) {
  const std::string text = [] {
    std::string s;
    for (int i = 0; i < 20000; ++i) s += "line " + std::to_string(i % 97) + ",0.050\n";
    return s;
  }();
  const std::string noise = *RandomBytes(100000);
  for (const std::string* input : {&text, &noise}) {
    for (int level : {GzipDefaultCompression, 0, GzipBestSpeed, GzipBestCompression}) {
      SCOPED_TRACE(level);
      auto packed = GzipCompress(*input, level);
      ASSERT_THAT(packed, IsOk());
      ASSERT_GE(packed->size(), 18u);
      EXPECT_EQ((*packed)[0], '\x1f');
      EXPECT_EQ((*packed)[1], '\x8b');
      auto back = GzipDecompress(*packed);
      ASSERT_THAT(back, IsOk());
      EXPECT_EQ(*back, *input);
    }
  }
  EXPECT_LT(GzipCompress(text)->size(), text.size() / 10);
  EXPECT_EQ(*GzipDecompress(*GzipCompress("")), "");
  EXPECT_EQ(GzipCompress("x", 10).error().Message(), "gzip: invalid compression level: 10");
}

TEST(Gzip, ConcatenatedMembersReadAsOne) {
  std::string two = *GzipCompress("first ") + *GzipCompress("second");
  EXPECT_EQ(*GzipDecompress(two), "first second");
}

TEST(Gzip, RefusesBadInput) {
  const std::string good = *GzipCompress(std::string(5000, 'z') + "tail");
  std::string badCrc = good;
  badCrc[badCrc.size() - 6] ^= 1;  // inside the CRC-32 of the trailer
  std::string badLength = good;
  badLength[badLength.size() - 2] ^= 1;  // inside ISIZE
  std::string badBody = good;
  badBody[12] = '\xff';
  struct Case {
    const char* name;
    std::string input;
    const char* message;
  };
  const Case cases[] = {
      {"empty", "", "unexpected EOF"},
      {"not gzip", "hello world, plain text", "gzip: invalid header"},
      {"header only", good.substr(0, 10), "unexpected EOF"},
      {"truncated body", good.substr(0, good.size() / 2), "unexpected EOF"},
      {"trailer cut", good.substr(0, good.size() - 3), "unexpected EOF"},
      {"checksum", badCrc, "gzip: invalid checksum"},
      {"length", badLength, "gzip: invalid checksum"},
      {"garbage after", good + "junk!", "gzip: invalid header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = GzipDecompress(c.input);
    EXPECT_THAT(r, HasMessage(c.message));
  }
  auto r = GzipDecompress(badBody);
  ASSERT_THAT(r, Not(IsOk()));
  EXPECT_TRUE(r.error().Message().starts_with("flate: corrupt input before offset ") ||
              r.error().Message() == "gzip: invalid checksum")
      << r.error().Message();
}

TEST(Gzip, OutputBoundStopsABomb) {
  // 4 MiB of zeros packs into about 4 KiB, stopped at a bound of 64 KiB; the
  // limits benchmark stops a 64 MiB bomb at 1 MiB.
  const std::string bomb = *GzipCompress(std::string(4 << 20, '\0'), GzipBestCompression);
  ASSERT_LT(bomb.size(), 8000u);
  auto r = GzipDecompress(bomb, 1 << 16);
  EXPECT_THAT(r, HasMessage("gzip: decompressed data exceeds 65536 bytes"));
  // Exactly at the bound is fine; one byte under is not.
  const std::string exact = *GzipCompress(std::string(1000, 'a'));
  EXPECT_EQ(GzipDecompress(exact, 1000)->size(), 1000u);
  EXPECT_EQ(GzipDecompress(exact, 999).error().Message(), "gzip: decompressed data exceeds 999 bytes");
  EXPECT_EQ(GzipDecompress(exact, 0).error().Message(), "gzip: decompressed data exceeds 0 bytes");
}

}  // namespace
}  // namespace quorvelin::platform
