#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::platform {
namespace {

using testkit::HasMessage;
using testkit::IsOk;
using ::testing::Not;

class FilesTest : public testkit::TempDirTest {};

TEST(Errno, WordsAsGoAndMatchesTheSharedValues) {
  struct Case {
    int code;
    const char* message;
    const base::Error* kind;
  };
  const Case cases[] = {
      {ENOENT, "no such file or directory", &ErrNotExist()},
      {EACCES, "permission denied", &ErrPermission()},
      {EPERM, "operation not permitted", &ErrPermission()},
      {EEXIST, "file exists", &ErrExist()},
      {ENOTEMPTY, "directory not empty", &ErrExist()},
      {EISDIR, "is a directory", nullptr},
      {ENOTDIR, "not a directory", nullptr},
      {ENOSPC, "no space left on device", nullptr},
      {EXDEV, "invalid cross-device link", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    base::Error err = PathErrno("open", "a/b.yaml", c.code);
    EXPECT_EQ(err.Message(), std::string("open a/b.yaml: ") + c.message);
    for (const base::Error* kind : {&ErrNotExist(), &ErrPermission(), &ErrExist()}) {
      EXPECT_EQ(base::Is(err, *kind), kind == c.kind) << kind->Message();
    }
    const PathError* pe = base::As<PathError>(err);
    ASSERT_NE(pe, nullptr);
    EXPECT_EQ(pe->Op, "open");
    EXPECT_EQ(pe->Path, "a/b.yaml");
    ASSERT_NE(base::As<Errno>(err), nullptr);
    EXPECT_EQ(base::As<Errno>(err)->Code, c.code);
  }
}

TEST_F(FilesTest, WriteThenReadBackAndStat) {
  const std::string p = path("a.txt");
  std::string big(200000, 'x');
  big[123456] = '\0';
  ASSERT_THAT(WriteFile(p, big, 0640), IsOk());
  auto text = ReadFile(p);
  ASSERT_THAT(text, IsOk());
  EXPECT_EQ(*text, big);

  auto info = Stat(p);
  ASSERT_THAT(info, IsOk());
  EXPECT_EQ(info->Name, "a.txt");
  EXPECT_EQ(info->Size, 200000);
  EXPECT_FALSE(info->IsDir);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(info->Perm(), 0640u & ~mask);
  EXPECT_GT(info->ModTime.time_since_epoch().count(), 0);

  ASSERT_THAT(Chmod(p, 0600), IsOk());
  EXPECT_EQ(Stat(p)->Perm(), 0600u);
  EXPECT_TRUE(Exists(p));
  EXPECT_TRUE(Stat(dir())->IsDir);
}

TEST_F(FilesTest, ErrorsNameTheOperationAndPath) {
  const std::string missing = path("missing.yaml");
  auto r = ReadFile(missing);
  ASSERT_THAT(r, HasMessage("open " + missing + ": no such file or directory"));
  EXPECT_TRUE(base::Is(r.error(), ErrNotExist()));
  EXPECT_FALSE(Exists(missing));

  r = ReadFile(dir());
  EXPECT_THAT(r, HasMessage("read " + dir() + ": is a directory"));

  EXPECT_EQ(Stat(missing).error().Message(), "stat " + missing + ": no such file or directory");
  EXPECT_EQ(WriteFile(path("no/such/x"), "a", 0644).Message(),
            "open " + path("no/such/x") + ": no such file or directory");
  EXPECT_EQ(Remove(missing).Message(), "remove " + missing + ": no such file or directory");
  EXPECT_EQ(Rename(missing, path("b")).Message(),
            "rename " + missing + " " + path("b") + ": no such file or directory");
  EXPECT_TRUE(base::Is(Rename(missing, path("b")), ErrNotExist()));
  EXPECT_EQ(Link(missing, path("b")).Message(), "link " + missing + " " + path("b") + ": no such file or directory");
}

TEST_F(FilesTest, FileCloseTwiceAndExclusiveCreate) {
  auto f = OpenFile(path("x"), O_WRONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_THAT(f, IsOk());
  EXPECT_THAT(f->Write("hello"), IsOk());
  EXPECT_THAT(f->Sync(), IsOk());
  EXPECT_THAT(f->Close(), IsOk());
  base::Error again = f->Close();
  EXPECT_EQ(again.Message(), "close " + path("x") + ": file already closed");
  EXPECT_TRUE(base::Is(again, ErrClosed()));

  auto dup = OpenFile(path("x"), O_WRONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_THAT(dup, Not(IsOk()));
  EXPECT_TRUE(base::Is(dup.error(), ErrExist()));
  EXPECT_EQ(dup.error().Message(), "open " + path("x") + ": file exists");
}

TEST_F(FilesTest, CreateTempFollowsThePattern) {
  struct Case {
    const char* pattern;
    const char* prefix;
    const char* suffix;
  };
  for (const Case& c : {Case{".a.yaml.*.tmp", ".a.yaml.", ".tmp"}, Case{"*.tmp", "", ".tmp"},
                        Case{"plain", "plain", ""}, Case{"a*b*c", "a*b", "c"}}) {
    SCOPED_TRACE(c.pattern);
    auto f = CreateTemp(dir(), c.pattern);
    ASSERT_THAT(f, IsOk());
    std::string name = f->Name();
    ASSERT_TRUE(name.starts_with(dir() + "/" + c.prefix)) << name;
    ASSERT_TRUE(name.ends_with(c.suffix)) << name;
    EXPECT_GT(name.size(), dir().size() + 1 + std::string_view(c.prefix).size() +
                               std::string_view(c.suffix).size());
    EXPECT_EQ(Stat(name)->Perm(), 0600u);
    EXPECT_THAT(f->Write("data"), IsOk());
    EXPECT_THAT(f->Close(), IsOk());
    EXPECT_EQ(*ReadFile(name), "data");
  }
  // Two temporary files from one pattern never share a name.
  auto a = CreateTemp(dir(), "same*");
  auto b = CreateTemp(dir(), "same*");
  ASSERT_THAT(a, IsOk());
  ASSERT_THAT(b, IsOk());
  EXPECT_NE(a->Name(), b->Name());

  auto bad = CreateTemp(dir(), "x/*.tmp");
  EXPECT_THAT(bad, HasMessage("createtemp x/*.tmp: pattern contains path separator"));
  auto nodir = CreateTemp(path("nodir"), "*.tmp");
  ASSERT_THAT(nodir, Not(IsOk()));
  EXPECT_TRUE(base::Is(nodir.error(), ErrNotExist()));
  EXPECT_TRUE(nodir.error().Message().starts_with("open " + path("nodir") + "/"));
  EXPECT_FALSE(Exists(path("nodir")));
}

TEST_F(FilesTest, MkdirTempAndTempDir) {
  auto d = MkdirTemp(dir(), "run-*-x");
  ASSERT_THAT(d, IsOk());
  EXPECT_TRUE(d->starts_with(dir() + "/run-"));
  EXPECT_TRUE(d->ends_with("-x"));
  EXPECT_TRUE(Stat(*d)->IsDir);
  EXPECT_EQ(Stat(*d)->Perm(), 0700u);
  EXPECT_EQ(MkdirTemp(dir(), "a/b").error().Message(),
            "mkdirtemp a/b: pattern contains path separator");
  EXPECT_EQ(MkdirTemp(path("gone"), "x").error().Message(),
            "stat " + path("gone") + ": no such file or directory");

  const char* old = std::getenv("TMPDIR");
  std::string saved = old ? old : "";
  setenv("TMPDIR", dir().c_str(), 1);
  EXPECT_EQ(platform::TempDir(), dir());
  unsetenv("TMPDIR");
  EXPECT_EQ(platform::TempDir(), "/tmp");
  if (old) setenv("TMPDIR", saved.c_str(), 1);
}

TEST_F(FilesTest, MkdirAllRemoveAndRemoveAll) {
  const std::string deep = path("a/b/c");
  ASSERT_THAT(MkdirAll(deep + "/", 0755), IsOk());
  EXPECT_TRUE(Stat(deep)->IsDir);
  EXPECT_THAT(MkdirAll(deep, 0755), IsOk());  // already there
  ASSERT_THAT(WriteFile(path("a/file"), "x", 0644), IsOk());
  EXPECT_EQ(MkdirAll(path("a/file/sub"), 0755).Message(),
            "mkdir " + path("a/file") + ": not a directory");

  EXPECT_EQ(Remove(path("a")).Message(), "remove " + path("a") + ": directory not empty");
  EXPECT_TRUE(base::Is(Remove(path("a")), ErrExist()));
  ASSERT_THAT(WriteFile(deep + "/leaf", "x", 0644), IsOk());
  ASSERT_EQ(symlink(dir().c_str(), path("a/b/loop").c_str()), 0);  // must not be followed
  ASSERT_THAT(RemoveAll(path("a")), IsOk());
  EXPECT_FALSE(Exists(path("a")));
  EXPECT_TRUE(Exists(dir()));
  EXPECT_THAT(RemoveAll(path("a")), IsOk());  // missing: no error
  EXPECT_EQ(RemoveAll(dir() + "/.").Message(), "RemoveAll " + dir() + "/.: invalid argument");

  ASSERT_THAT(WriteFile(path("f"), "x", 0644), IsOk());
  EXPECT_THAT(Remove(path("f")), IsOk());
  ASSERT_THAT(MkdirAll(path("empty"), 0755), IsOk());
  EXPECT_THAT(Remove(path("empty")), IsOk());
  EXPECT_FALSE(Exists(path("empty")));
}

TEST_F(FilesTest, RenameReplacesAndSyncsTheFolder) {
  ASSERT_THAT(WriteFile(path("new"), "new", 0644), IsOk());
  ASSERT_THAT(WriteFile(path("old"), "old", 0644), IsOk());
  ASSERT_THAT(Rename(path("new"), path("old")), IsOk());
  EXPECT_EQ(*ReadFile(path("old")), "new");
  EXPECT_FALSE(Exists(path("new")));
  EXPECT_THAT(SyncDir(dir()), IsOk());
  EXPECT_EQ(SyncDir(path("none")).Message(), "open " + path("none") + ": no such file or directory");
}

TEST_F(FilesTest, LinkGivesASecondNameThatOutlivesAReplacement) {
  ASSERT_THAT(WriteFile(path("a"), "first", 0644), IsOk());
  ASSERT_THAT(Link(path("a"), path("kept")), IsOk());
  EXPECT_TRUE(base::Is(Link(path("a"), path("kept")), ErrExist()));
  ASSERT_THAT(WriteFile(path("b"), "second", 0644), IsOk());
  ASSERT_THAT(Rename(path("b"), path("a")), IsOk());
  EXPECT_EQ(*ReadFile(path("kept")), "first");
}

TEST_F(FilesTest, ReadDirSortsAndWalkVisitsInLexicalOrder) {
  for (const char* d : {"b", "a", "a/z", "a/y", "c"}) ASSERT_THAT(MkdirAll(path(d), 0755), IsOk());
  for (const char* f : {"b/2", "b/1", "a/z/f", "a/y/f", "a/x", "c/only", "a.txt"}) {
    ASSERT_THAT(WriteFile(path(f), "", 0644), IsOk());
  }
  auto entries = ReadDir(dir());
  ASSERT_THAT(entries, IsOk());
  std::vector<std::string> names;
  for (const DirEntry& e : *entries) names.push_back(e.Name + (e.IsDir ? "/" : ""));
  EXPECT_EQ(names, (std::vector<std::string>{"a/", "a.txt", "b/", "c/"}));
  EXPECT_EQ(ReadDir(path("none")).error().Message(),
            "open " + path("none") + ": no such file or directory");
  EXPECT_EQ(ReadDir(path("a.txt")).error().Message(), "readdirent " + path("a.txt") + ": not a directory");

  std::vector<std::string> seen;
  base::Error err = Walk(dir(), [&](const std::string& p, const DirEntry* e, const base::Error& err) {
    EXPECT_THAT(err, IsOk());
    EXPECT_NE(e, nullptr);
    seen.push_back(p.substr(dir().size()));
    if (p == path("a/y")) return SkipDir();        // skip a folder
    if (p == path("b/1")) return SkipDir();        // on a file: skip the rest of its folder
    return base::Error();
  });
  EXPECT_THAT(err, IsOk());
  EXPECT_EQ(seen, (std::vector<std::string>{"", "/a", "/a/x", "/a/y", "/a/z", "/a/z/f", "/a.txt",
                                            "/b", "/b/1", "/c", "/c/only"}));

  seen.clear();
  err = Walk(dir(), [&](const std::string& p, const DirEntry*, const base::Error&) {
    seen.push_back(p.substr(dir().size()));
    return p == path("a/x") ? SkipAll() : base::Error();
  });
  EXPECT_THAT(err, IsOk());
  EXPECT_EQ(seen.back(), "/a/x");

  // The root is passed as given; the paths under it are joined and cleaned.
  seen.clear();
  EXPECT_THAT(Walk(dir() + "/c/",
                   [&](const std::string& p, const DirEntry*, const base::Error&) {
                     seen.push_back(p.substr(dir().size()));
                     return base::Error();
                   }),
              IsOk());
  EXPECT_EQ(seen, (std::vector<std::string>{"/c/", "/c/only"}));

  base::Error stop = base::New("stop");
  err = Walk(dir(), [&](const std::string& p, const DirEntry*, const base::Error&) {
    return p == path("b") ? stop : base::Error();
  });
  EXPECT_EQ(err, stop);

  int calls = 0;
  err = Walk(path("none"), [&](const std::string& p, const DirEntry* e, const base::Error& err) {
    ++calls;
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(p, path("none"));
    return err;
  });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(err.Message(), "lstat " + path("none") + ": no such file or directory");
}

TEST(Environment, UserConfigDirFollowsXdgThenHome) {
  auto saveEnv = [](const char* k) -> std::optional<std::string> {
    const char* v = std::getenv(k);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  auto restore = [](const char* k, const std::optional<std::string>& v) {
    if (v) setenv(k, v->c_str(), 1); else unsetenv(k);
  };
  auto xdg = saveEnv("XDG_CONFIG_HOME");
  auto home = saveEnv("HOME");

  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(*UserConfigDir(), "/cfg");
  setenv("XDG_CONFIG_HOME", "rel", 1);
  EXPECT_EQ(UserConfigDir().error().Message(), "path in $XDG_CONFIG_HOME is relative");
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(*UserConfigDir(), "/home/u/.config");
  unsetenv("HOME");
  EXPECT_EQ(UserConfigDir().error().Message(), "neither $XDG_CONFIG_HOME nor $HOME are defined");

  restore("XDG_CONFIG_HOME", xdg);
  restore("HOME", home);
}

TEST(Environment, ExecutableIsThisProgram) {
  auto exe = Executable();
  ASSERT_THAT(exe, IsOk());
  EXPECT_TRUE(exe->starts_with("/"));
  EXPECT_TRUE(exe->ends_with("/qv_platform_test")) << *exe;
  EXPECT_THAT(Stat(*exe), IsOk());
}

}  // namespace
}  // namespace quorvelin::platform
