#include "runner/line_prep.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/sha256.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::runner {
namespace {

using testkit::IsOk;

class LinePrepTest : public testkit::TempDirTest {
 protected:
  shared withSettings() {
    auto set = std::make_shared<projection::Settings>();
    set->ValuationDate = *base::Date::FromYMD(2024, 12, 31);
    set->HorizonYears = 1;
    shared s;
    s.settings = set;
    return s;
  }
};

TEST_F(LinePrepTest, CountRowsSkipsHeaderSkippedRowsAndBlankLines) {
  std::string layout = write("layout.yaml",
                             "name: admin\nfile: {type: delimited, header: true, skip_rows: 2}\n"
                             "fields:\n  id: {column: id}\n");
  std::string data = write("inforce.csv", "skip one\r\nskip two\nid\nP1\r\n  \nP2\nP3\n\n");
  EXPECT_EQ(countRows(data, layout), 3);
  EXPECT_EQ(countRows(dir() + "/missing.csv", layout), 0);
  EXPECT_EQ(countRows(data, dir() + "/missing.yaml"), 0);
}

// A source over bytes in hand, in chunks of three, that counts its reads.
yamlx::ByteSource chunks(std::string data, int* reads) {
  auto at = std::make_shared<size_t>(0);
  return [data = std::move(data), at, reads](std::span<char> buf) -> base::Result<size_t> {
    ++*reads;
    size_t n = std::min({buf.size(), size_t{3}, data.size() - *at});
    std::copy_n(data.data() + *at, n, buf.data());
    *at += n;
    return n;
  };
}

TEST(HashingReader, DigestOnlyAfterTheEnd) {
  const std::string data = "id,face\nP1,1000\nP2,2000\n";
  int reads = 0, digests = 0;
  std::string got;
  yamlx::ByteSource r = hashingReader(chunks(data, &reads), [&](const std::string& sha) {
    ++digests;
    got = sha;
  });
  char buf[4];
  ASSERT_EQ(*r(buf), 3u);  // stopped half-way: no digest
  EXPECT_EQ(digests, 0);
  while (*r(buf) > 0) {
  }
  EXPECT_EQ(*r(buf), 0u);  // a read past the end does not digest again
  EXPECT_EQ(digests, 1);
  EXPECT_EQ(got, platform::SHA256Hex(data));
}

TEST(BufferedSource, AsksTheStreamForWholeBuffers) {
  int reads = 0;
  std::string data(100, 'x');
  // The inner stream gives at most 3 bytes a read, so 100 bytes take 34
  // reads and one more for the end, whatever the caller asks for.
  yamlx::ByteSource r = bufferedSource(chunks(data, &reads), 64);
  std::string out;
  char buf[1];
  for (;;) {
    base::Result<size_t> n = r(buf);
    ASSERT_TRUE(n);
    if (*n == 0) break;
    out.append(buf, *n);
  }
  EXPECT_EQ(out, data);
  EXPECT_EQ(reads, 35);
}

TEST_F(LinePrepTest, ReaderBlockAndSecondaryGuaranteeSwitch) {
  shared s = withSettings();
  auto set = std::make_shared<projection::Settings>(*s.settings);
  set->Structure.Declared = true;
  s.settings = set;
  auto st = std::make_shared<projection::Structure>();
  projection::Block a, b;
  a.Name = "first";
  a.Lines = {"ul"};
  b.Name = "second";
  b.Lines = {"ul"};
  st->Blocks = {a, b};
  s.structure = st;
  preparedLine pl;
  pl.line.Name = "ul";
  pl.line.Product = "ul";
  pl.basis = std::make_shared<assumptions::Basis>();
  EXPECT_EQ(pl.readerBlock(s), "first");
  set->Structure.Declared = false;  // no declared structure, no treaty with assets
  EXPECT_EQ(pl.readerBlock(s), "");

  EXPECT_FALSE(pl.ignoresSG(s));  // outside a sensitivity
  s.sensitivity = "lapse_up";
  EXPECT_TRUE(pl.ignoresSG(s));
  pl.line.Product = "term";
  EXPECT_FALSE(pl.ignoresSG(s));
}

TEST_F(LinePrepTest, ReadingTheInforceFileHashesItOnceAtTheEnd) {
  std::string layout = write("layout.yaml",
                             "name: admin\nfile: {type: delimited, header: true}\nfields:\n  id: {column: id}\n");
  const std::string data = "id\nP1\nP2\n";
  preparedLine pl;
  pl.line.Name = "x";
  pl.line.Product = "term";
  pl.line.Inforce = write("inforce.csv", data);
  base::Result<projection::InforceLayout> l = projection::LoadInforceLayout(layout);
  ASSERT_THAT(l, IsOk());
  pl.layout = std::make_shared<const projection::InforceLayout>(std::move(*l));
  shared s = withSettings();
  s.inputs = runInputs::New();
  (void)pl.checkRecords(s);
  EXPECT_EQ(pl.inforceSHA, platform::SHA256Hex(data));
  EXPECT_EQ(s.inputs.reads("line/x"), std::set<std::string>{pl.line.Inforce});
  // Once known the digest is not taken again.
  pl.inforceSHA = "known";
  (void)pl.checkRecords(s);
  EXPECT_EQ(pl.inforceSHA, "known");
  pl.inforceSHA.clear();
  EXPECT_EQ(pl.inforceHash(), platform::SHA256Hex(data));
}

}  // namespace
}  // namespace quorvelin::runner
