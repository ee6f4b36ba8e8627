#include "platform/sha256.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::platform {
namespace {

using testkit::HasMessage;

TEST(SHA256, KnownDigestsWholeAndInPieces) {
  struct Case {
    std::string input;
    const char* hex;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 10));
    EXPECT_EQ(SHA256Hex(c.input), c.hex);
    SHA256 h;
    for (size_t i = 0; i < c.input.size(); i += 4099) h.Update(std::string_view(c.input).substr(i, 4099));
    EXPECT_EQ(h.Hex(), c.hex);
    EXPECT_EQ(h.Hex(), c.hex);  // asking twice does not disturb the state
  }
}

TEST(SHA256, HexMidwayThenContinue) {
  SHA256 h;
  h.Update("a");
  EXPECT_EQ(h.Hex(), SHA256Hex("a"));
  h.Update("bc");
  EXPECT_EQ(h.Hex(), SHA256Hex("abc"));
  SHA256 moved = std::move(h);
  moved.Update("d");
  EXPECT_EQ(moved.Hex(), SHA256Hex("abcd"));
}

TEST(SHA256, FileDigestAndMissingFile) {
  testkit::TempDir dir;
  std::string big(300000, 'q');
  EXPECT_EQ(*SHA256File(dir.write("f", big)), SHA256Hex(big));
  EXPECT_THAT(SHA256File(dir.path("none")), HasMessage("open " + dir.path("none") + ": no such file or directory"));
}

}  // namespace
}  // namespace quorvelin::platform
