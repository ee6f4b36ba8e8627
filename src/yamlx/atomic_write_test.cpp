#include "yamlx/atomic_write.h"

#include <gtest/gtest.h>

#include <map>

#include "base/strings.h"
#include "yamlx/test_helpers.h"

namespace quorvelin::yamlx {
namespace {

using testutil::msg;

class AtomicWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base::Result<std::string> d = platform::MkdirTemp("", "yamlx-atomic-*");
    ASSERT_TRUE(d) << d.error().Message();
    dir = *d;
  }
  void TearDown() override { (void)platform::RemoveAll(dir); }

  std::string path(std::string_view name) const { return dir + "/" + std::string(name); }
  std::string read(std::string_view name) const {
    base::Result<std::string> r = platform::ReadFile(path(name));
    return r ? *r : "<" + r.error().Message() + ">";
  }
  void write(std::string_view name, std::string_view data) const {
    ASSERT_FALSE(platform::WriteFile(path(name), data, 0644));
  }
  // Names left in the folder, to see that no temporary file stays behind.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    base::Result<std::vector<platform::DirEntry>> entries = platform::ReadDir(dir);
    if (!entries) return {"<" + entries.error().Message() + ">"};
    for (const platform::DirEntry& e : *entries) out.push_back(e.Name);
    return out;
  }

  std::string dir;
};

TEST_F(AtomicWriteTest, WritesReplacesAndLeavesNoTemporaryFile) {
  ASSERT_FALSE(WriteFileAtomic(path("a.yaml"), "one\n", 0644));
  EXPECT_EQ(read("a.yaml"), "one\n");
  EXPECT_EQ(platform::Stat(path("a.yaml"))->Perm(), 0644u);

  // A read-only target is still replaced: the rename puts the new file in place.
  ASSERT_FALSE(platform::Chmod(path("a.yaml"), 0444));
  ASSERT_FALSE(WriteFileAtomic(path("a.yaml"), "two\n", 0640));
  EXPECT_EQ(read("a.yaml"), "two\n");
  EXPECT_EQ(platform::Stat(path("a.yaml"))->Perm(), 0640u);
  EXPECT_EQ(names(), std::vector<std::string>{"a.yaml"});
}

TEST_F(AtomicWriteTest, FailuresLeaveTheTargetAndNoTemporaryFile) {
  // The folder is not created.
  base::Error err = WriteFileAtomic(path("missing/a.yaml"), "x", 0644);
  ASSERT_TRUE(err);
  EXPECT_TRUE(base::Is(err, platform::ErrNotExist())) << err.Message();
  EXPECT_TRUE(names().empty());

  // A target that is a folder fails at the rename; the temporary file goes.
  ASSERT_FALSE(platform::MkdirAll(path("sub/inner"), 0755));
  err = WriteFileAtomic(path("sub"), "x", 0644);
  ASSERT_TRUE(err);
  EXPECT_TRUE(base::HasPrefix(err.Message(), "rename " + path(".sub."))) << err.Message();
  EXPECT_EQ(names(), std::vector<std::string>{"sub"});
}

TEST_F(AtomicWriteTest, CreateAtomicCommitsOnceAndAbortsOtherwise) {
  {
    base::Result<AtomicWriter> w = CreateAtomic(path("cache/x"));
    ASSERT_TRUE(w) << w.error().Message();
    ASSERT_FALSE(w->Write("part one, "));
    ASSERT_FALSE(w->Write("part two"));
    ASSERT_FALSE(w->Commit(path("entry")));
    EXPECT_EQ(read("entry"), "part one, part two");
    EXPECT_EQ(platform::Stat(path("entry"))->Perm(), 0644u);
    EXPECT_EQ(msg(w->Commit(path("entry2"))), "yamlx.CreateAtomic: already committed or aborted");
    w->Abort();  // after a commit: nothing
    EXPECT_EQ(read("entry"), "part one, part two");
  }
  {
    base::Result<AtomicWriter> w = CreateAtomic(path("cache/x"));
    ASSERT_TRUE(w);
    ASSERT_FALSE(w->Write("lost"));
    w->Abort();
    EXPECT_EQ(msg(w->Commit(path("entry3"))), "yamlx.CreateAtomic: already committed or aborted");
  }
  {
    base::Result<AtomicWriter> w = CreateAtomic(path("cache/x"));
    ASSERT_TRUE(w);
    ASSERT_FALSE(w->Write("dropped when the writer goes"));
  }
  base::Result<std::vector<platform::DirEntry>> left = platform::ReadDir(path("cache/x"));
  ASSERT_TRUE(left);
  EXPECT_TRUE(left->empty());
  EXPECT_EQ(names(), (std::vector<std::string>{"cache", "entry"}));
}

// Files on the disk, written atomically; records the calls and can fail a
// chosen removal so that a failed restore shows.
class diskFiles : public FileSetFiles {
 public:
  bool Exists(const std::string& p) override {
    calls.push_back("exists " + p);
    return platform::Exists(p);
  }
  base::Result<std::string> Read(const std::string& p) override {
    calls.push_back("read " + p);
    return platform::ReadFile(p);
  }
  base::Error Remove(const std::string& p) override {
    calls.push_back("remove " + p);
    if (p == failRemove) return base::New("cannot remove");
    return platform::Remove(p);
  }
  base::Error Write(const std::string& p, std::string_view data) override {
    calls.push_back("write " + p);
    return WriteFileAtomic(p, data, 0644);
  }
  std::vector<std::string> calls;
  std::string failRemove;
};

TEST_F(AtomicWriteTest, FileSetPutsBackEveryFileWrittenBeforeAFailure) {
  diskFiles store;
  // Three new files; the third's folder does not exist.
  base::Error err = WriteFileSet(store, {{path("a.csv"), "a"},
                                         {path("b.csv"), "b"},
                                         {path("none/c.csv"), "c"}});
  ASSERT_TRUE(err);
  EXPECT_TRUE(base::HasPrefix(err.Message(), "save " + path("none/c.csv") + ": open "))
      << err.Message();
  EXPECT_FALSE(base::Contains(err.Message(), "\n")) << err.Message();
  EXPECT_TRUE(base::Is(err, platform::ErrNotExist()));
  EXPECT_TRUE(names().empty());

  // An existing file changed, then a new one that fails: the old bytes come back.
  write("old.yaml", "before\n");
  err = WriteFileSet(store, {{path("old.yaml"), "after\n"}, {path("gone/new.yaml"), "x"}});
  ASSERT_TRUE(err);
  EXPECT_TRUE(base::HasPrefix(err.Message(), "save " + path("gone/new.yaml") + ": ")) << err.Message();
  EXPECT_EQ(read("old.yaml"), "before\n");
  EXPECT_EQ(names(), (std::vector<std::string>{"old.yaml"}));

  // A file that cannot be read before the set starts stops it with the store's error.
  ASSERT_FALSE(platform::MkdirAll(path("taken"), 0755));
  err = WriteFileSet(store, {{path("old.yaml"), "after\n"}, {path("taken"), "x"}});
  EXPECT_EQ(msg(err), "read " + path("taken") + ": is a directory");
  EXPECT_EQ(read("old.yaml"), "before\n");
}

TEST_F(AtomicWriteTest, FileSetReportsEachFailedRestore) {
  diskFiles store;
  store.failRemove = path("b.csv");
  base::Error err = WriteFileSet(store, {{path("a.csv"), "a"},
                                         {path("b.csv"), "b"},
                                         {path("none/c.csv"), "c"}});
  ASSERT_TRUE(err);
  std::vector<std::string> lines = base::Split(err.Message(), "\n");
  ASSERT_EQ(lines.size(), 2u) << err.Message();
  EXPECT_TRUE(base::HasPrefix(lines[0], "save " + path("none/c.csv") + ": "));
  EXPECT_EQ(lines[1], "restore " + path("b.csv") + ": cannot remove");
  // The other file was still put back.
  EXPECT_EQ(names(), std::vector<std::string>{"b.csv"});
}

TEST_F(AtomicWriteTest, FileSetRefusesDuplicatesAndSkipsUnchangedFiles) {
  diskFiles store;
  base::Error err = WriteFileSet(store, {{path("a.csv"), "1"}, {path("a.csv"), "2"}});
  EXPECT_EQ(msg(err), "duplicate file in save: " + path("a.csv"));
  EXPECT_EQ(store.calls, std::vector<std::string>{"exists " + path("a.csv")});
  EXPECT_TRUE(names().empty());

  write("a.csv", "same");
  write("b.csv", "old");
  store.calls.clear();
  ASSERT_FALSE(WriteFileSet(store, {{path("a.csv"), "same"}, {path("b.csv"), "new"}}));
  EXPECT_EQ(store.calls, (std::vector<std::string>{"exists " + path("a.csv"), "read " + path("a.csv"),
                                                   "exists " + path("b.csv"), "read " + path("b.csv"),
                                                   "write " + path("b.csv")}));
  EXPECT_EQ(read("b.csv"), "new");

  store.calls.clear();
  ASSERT_FALSE(WriteFileSet(store, {{path("a.csv"), "same"}, {path("b.csv"), "new"}}));
  for (const std::string& c : store.calls) EXPECT_FALSE(base::HasPrefix(c, "write ")) << c;
}

}  // namespace
}  // namespace quorvelin::yamlx
