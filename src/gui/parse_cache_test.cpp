#include "gui/parse_cache.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/format.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::gui {
namespace {

using testkit::IsOk;

// A load that reads its file itself (as settings, bases and run files do)
// and counts its calls.
struct countingLoad {
  std::string path;
  int calls = 0;
  std::pair<loaded, base::Error> operator()() {
    ++calls;
    loaded l;
    base::Result<std::string> text = disk().Read(path);
    if (!text) return {std::move(l), text.error()};
    l.value = *text;
    l.files = {path};
    return {std::move(l), {}};
  }
};

// A load handed bytes already hashed (as layouts, lines and top facts are).
std::pair<loaded, base::Error> handed(const std::string& path, std::string bytes) {
  loaded l;
  l.exact = {hashBytes(path, bytes)};
  l.value = std::move(bytes);
  return {std::move(l), {}};
}

std::string getText(parseCache& c, countingLoad& load) {
  auto [v, stamp, err] = c.get({"run", load.path, ""}, {}, [&] { return load(); });
  return std::any_cast<std::string>(v) + "|" + (stamp.empty() ? "-" : "stamp");
}

class ParseCache : public testkit::TempDirTest {};

TEST_F(ParseCache, FilesReadByTheLoadAreServedFromTheThirdRead) {
  parseCache c;
  countingLoad load{write("run.yaml", "a")};
  EXPECT_EQ(getText(c, load), "a|-");
  EXPECT_EQ(getText(c, load), "a|stamp");
  EXPECT_EQ(getText(c, load), "a|stamp");
  EXPECT_EQ(load.calls, 2);
  // One byte changed: loaded again; hashed before and after that load, so
  // confirmed at once.
  write("run.yaml", "b");
  EXPECT_EQ(getText(c, load), "b|stamp");
  EXPECT_EQ(getText(c, load), "b|stamp");
  EXPECT_EQ(load.calls, 3);

  countingLoad absent{load.path};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(getText(parseCache::none(), absent), "b|-");
  EXPECT_EQ(absent.calls, 3);
}

TEST_F(ParseCache, HandedBytesAreServedFromTheSecondReadAndErrorsDrop) {
  parseCache c;
  const std::string p = write("layout.yaml", "x: 1\n");
  int calls = 0;
  auto lookUp = [&](bool fail = false) {
    const std::string bytes = read("layout.yaml");
    return c.get({"layout", p, ""}, {hashBytes(p, bytes)}, [&]() -> std::pair<loaded, base::Error> {
      ++calls;
      if (fail) return {loaded{}, base::New("bad layout")};
      return handed(p, bytes);
    });
  };
  EXPECT_FALSE(std::get<1>(lookUp()).empty());
  EXPECT_FALSE(std::get<1>(lookUp()).empty());
  EXPECT_EQ(calls, 1);
  write("layout.yaml", "x: 2\n");
  EXPECT_FALSE(std::get<2>(lookUp(true)).ok());
  EXPECT_EQ(c.size(), 0u);  // a file that breaks is not served again
}

TEST_F(ParseCache, EvictsTheLeastRecentlyUsedByCountAndBySize) {
  parseCache c;
  auto store = [&](const std::string& name, size_t size) {
    const std::string p = path(name);
    const std::string bytes(size, 'x');
    (void)c.get({"top", p, ""}, {}, [&] { return handed(p, bytes); });
  };
  for (int i = 0; i < 512; ++i) store(base::Sprintf("f%d", i), 1);
  // Reading f0 again moves it to the front; the 513th entry pushes out f1.
  const std::string f0 = path("f0");
  int reloads = 0;
  (void)c.get({"top", f0, ""}, {hashBytes(f0, "x")}, [&] {
    ++reloads;
    return handed(f0, "x");
  });
  EXPECT_EQ(reloads, 0);
  store("f512", 1);
  EXPECT_EQ(c.size(), 512u);
  EXPECT_EQ(c.bytes(), 512);
  (void)c.get({"top", path("f1"), ""}, {hashBytes(path("f1"), "x")}, [&] {
    ++reloads;
    return handed(path("f1"), "x");
  });
  EXPECT_EQ(reloads, 1);

  parseCache s;
  auto storeIn = [&](const std::string& name, size_t size) {
    const std::string p = path(name);
    (void)s.get({"top", p, ""}, {}, [&] { return handed(p, std::string(size, 'y')); });
  };
  storeIn("half1", 16'777'216);
  storeIn("half2", 16'777'216);
  EXPECT_EQ(s.size(), 2u);  // exactly 32 MiB stays
  storeIn("one", 1);
  EXPECT_EQ(s.size(), 2u);  // one more byte: half1 goes
  EXPECT_EQ(s.bytes(), 16'777'217);
  storeIn("one", 33'554'433);  // too big for the cache: returned, not stored, and the old entry gone
  EXPECT_EQ(s.size(), 1u);
}

TEST_F(ParseCache, ReadersOfTopFactsExtendsAndLines) {
  parseCache c;
  write("set.yaml", "file: {path: a.csv}\ntenors: [1y]\nindices: [spx]\n");
  EXPECT_EQ(c.top(disk(), path("set.yaml")).set, "interest");
  write("idx.yaml", "file: {path: a.csv}\nindices: [spx]\nlines_of_business: ~\nextends: base.yaml\n");
  const topFacts f = c.top(disk(), path("idx.yaml"));
  EXPECT_EQ(f.set, "index");
  EXPECT_TRUE(f.hasLines);
  EXPECT_EQ(f.extends, "base.yaml");

  write("broken.yaml", "a: [\n");
  EXPECT_EQ(c.extendsOf(path("broken.yaml")), (std::pair<std::string, bool>{"", true}));
  EXPECT_EQ(c.extendsOf(path("idx.yaml")), (std::pair<std::string, bool>{"base.yaml", false}));

  const std::string p = write("projection.yaml", R"(lines_of_business:
  - name: term
    product: term
    inforce: a.csv
    reinsurance: [{file: q.yaml}]
    keep_records: [{field: state, values: [NY]}]
)");
  auto [lines, err] = c.projectionLines(p);
  ASSERT_THAT(err, IsOk());
  ASSERT_EQ(lines.size(), 1u);
  lines[0].Reinsurance->Tree->Items[0]->Get("file")->Str = "changed.yaml";
  lines[0].KeepRecords->Tree->Items[0]->Get("field")->Str = "changed";
  lines[0].Name = "changed";
  auto [again, err2] = c.projectionLines(p);
  EXPECT_EQ(again[0].Name, "term");
  EXPECT_EQ(treatyPaths(again[0].Reinsurance), std::vector<std::string>{"q.yaml"});
  EXPECT_EQ(again[0].KeepRecords->Tree->Items[0]->Get("field")->Str, "state");
}

TEST_F(ParseCache, SettingsStampAfterTheSecondRead) {
  parseCache c;
  const std::string p = write("projection.yaml", "lines_of_business: []\n");
  EXPECT_EQ(std::get<1>(c.settings(p)), "");
  const std::string stamp = std::get<1>(c.settings(p));
  EXPECT_EQ(stamp.size(), 64u);
  EXPECT_EQ(std::get<1>(c.settings(p)), stamp);
  auto [none, noStamp, err] = parseCache::none().settings(p);
  EXPECT_THAT(err, IsOk());
  EXPECT_EQ(noStamp, "");
}

TEST_F(ParseCache, FourReadersOfOneKey) {
  parseCache c;
  const std::string p = write("projection.yaml", "lines_of_business:\n  - name: a\n    reinsurance: q.yaml\n");
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        auto [lines, err] = c.projectionLines(p);
        if (!err.ok() || lines.size() != 1 || treatyPaths(lines[0].Reinsurance) != std::vector<std::string>{"q.yaml"})
          ++wrong;
        if (!lines.empty()) lines[0].Reinsurance->Tree->Str = "mine.yaml";
      }
    });
  }
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(c.size(), 1u);
}

}  // namespace
}  // namespace quorvelin::gui
