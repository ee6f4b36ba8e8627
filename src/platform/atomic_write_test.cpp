#include "platform/atomic_write.h"

#include <gtest/gtest.h>

#include <map>

#include "base/strings.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::platform {
namespace {

using testkit::HasMessage;
using testkit::IsOk;
using ::testing::Each;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

class AtomicWriteTest : public testkit::TempDirTest {};

TEST_F(AtomicWriteTest, WritesReplacesAndLeavesNoTemporaryFile) {
  ASSERT_THAT(WriteFileAtomic(path("a.yaml"), "one\n", 0644), IsOk());
  EXPECT_EQ(read("a.yaml"), "one\n");
  EXPECT_EQ(Stat(path("a.yaml"))->Perm(), 0644u);

  // A read-only target is still replaced: the rename puts the new file in place.
  ASSERT_THAT(Chmod(path("a.yaml"), 0444), IsOk());
  ASSERT_THAT(WriteFileAtomic(path("a.yaml"), "two\n", 0640), IsOk());
  EXPECT_EQ(read("a.yaml"), "two\n");
  EXPECT_EQ(Stat(path("a.yaml"))->Perm(), 0640u);
  EXPECT_EQ(names(), std::vector<std::string>{"a.yaml"});
}

TEST_F(AtomicWriteTest, FailuresLeaveTheTargetAndNoTemporaryFile) {
  // The folder is not created.
  base::Error err = WriteFileAtomic(path("missing/a.yaml"), "x", 0644);
  ASSERT_TRUE(err);
  EXPECT_TRUE(base::Is(err, ErrNotExist())) << err.Message();
  EXPECT_THAT(names(), IsEmpty());

  // A target that is a folder fails at the rename; the temporary file goes.
  ASSERT_THAT(MkdirAll(path("sub/inner"), 0755), IsOk());
  err = WriteFileAtomic(path("sub"), "x", 0644);
  EXPECT_THAT(err, HasMessage(StartsWith("rename " + path(".sub."))));
  EXPECT_EQ(names(), std::vector<std::string>{"sub"});
}

TEST_F(AtomicWriteTest, CreateAtomicCommitsOnceAndAbortsOtherwise) {
  {
    base::Result<AtomicWriter> w = CreateAtomic(path("cache/x"));
    ASSERT_THAT(w, IsOk());
    ASSERT_THAT(w->Write("part one, "), IsOk());
    ASSERT_THAT(w->Write("part two"), IsOk());
    ASSERT_THAT(w->Commit(path("entry")), IsOk());
    EXPECT_EQ(read("entry"), "part one, part two");
    EXPECT_EQ(Stat(path("entry"))->Perm(), 0644u);
    EXPECT_THAT(w->Commit(path("entry2")), HasMessage("yamlx.CreateAtomic: already committed or aborted"));
    w->Abort();  // after a commit: nothing
    EXPECT_EQ(read("entry"), "part one, part two");
  }
  {
    base::Result<AtomicWriter> w = CreateAtomic(path("cache/x"));
    ASSERT_THAT(w, IsOk());
    ASSERT_THAT(w->Write("lost"), IsOk());
    w->Abort();
    EXPECT_THAT(w->Commit(path("entry3")), HasMessage("yamlx.CreateAtomic: already committed or aborted"));
  }
  {
    base::Result<AtomicWriter> w = CreateAtomic(path("cache/x"));
    ASSERT_THAT(w, IsOk());
    ASSERT_THAT(w->Write("dropped when the writer goes"), IsOk());
  }
  EXPECT_THAT(names("cache/x"), IsEmpty());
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
    return ReadFile(p);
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
  EXPECT_THAT(err, HasMessage(StartsWith("save " + path("none/c.csv") + ": open ")));
  EXPECT_THAT(err, HasMessage(Not(HasSubstr("\n"))));
  EXPECT_TRUE(base::Is(err, ErrNotExist()));
  EXPECT_THAT(names(), IsEmpty());

  // An existing file changed, then a new one that fails: the old bytes come back.
  write("old.yaml", "before\n");
  err = WriteFileSet(store, {{path("old.yaml"), "after\n"}, {path("gone/new.yaml"), "x"}});
  EXPECT_THAT(err, HasMessage(StartsWith("save " + path("gone/new.yaml") + ": ")));
  EXPECT_EQ(read("old.yaml"), "before\n");
  EXPECT_EQ(names(), (std::vector<std::string>{"old.yaml"}));

  // A file that cannot be read before the set starts stops it with the store's error.
  ASSERT_THAT(MkdirAll(path("taken"), 0755), IsOk());
  err = WriteFileSet(store, {{path("old.yaml"), "after\n"}, {path("taken"), "x"}});
  EXPECT_THAT(err, HasMessage("read " + path("taken") + ": is a directory"));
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
  EXPECT_THAT(err, HasMessage("duplicate file in save: " + path("a.csv")));
  EXPECT_EQ(store.calls, std::vector<std::string>{"exists " + path("a.csv")});
  EXPECT_THAT(names(), IsEmpty());

  write("a.csv", "same");
  write("b.csv", "old");
  store.calls.clear();
  ASSERT_THAT(WriteFileSet(store, {{path("a.csv"), "same"}, {path("b.csv"), "new"}}), IsOk());
  EXPECT_EQ(store.calls, (std::vector<std::string>{"exists " + path("a.csv"), "read " + path("a.csv"),
                                                   "exists " + path("b.csv"), "read " + path("b.csv"),
                                                   "write " + path("b.csv")}));
  EXPECT_EQ(read("b.csv"), "new");

  store.calls.clear();
  ASSERT_THAT(WriteFileSet(store, {{path("a.csv"), "same"}, {path("b.csv"), "new"}}), IsOk());
  EXPECT_THAT(store.calls, Each(Not(StartsWith("write "))));
}

}  // namespace
}  // namespace quorvelin::platform
