#include "platform/embedded_fs.h"

#include <gtest/gtest.h>

#include "embedded/testembed.h"
#include "platform/files.h"
#include "testkit/matchers.h"

namespace quorvelin::platform {
namespace {

using testkit::IsOk;

const EmbeddedFS& fs() { return embedded::testembed(); }

TEST(EmbeddedFS, HoldsEveryFileOfTheFolderByteForByte) {
  // Compare with the folder on disk: every file, the same bytes.
  const std::string root = std::string(QV_TESTDATA) + "/embed";
  int count = 0;
  base::Error err = platform::Walk(root, [&](const std::string& path, const DirEntry* e,
                                             const base::Error& walkErr) -> base::Error {
    if (walkErr) return walkErr;
    if (e->IsDir) return {};
    const std::string rel = path.substr(root.size() + 1);
    SCOPED_TRACE(rel);
    auto embedded = fs().ReadFile(rel);
    EXPECT_THAT(embedded, IsOk());
    if (embedded) {
      EXPECT_EQ(*embedded, *ReadFile(path));
    }
    ++count;
    return {};
  });
  EXPECT_THAT(err, IsOk());
  EXPECT_EQ(count, 6);
  EXPECT_EQ(*fs().ReadFile("models/base/lapse.yaml"), "lapse: 0.05\n");
  EXPECT_EQ(fs().ReadFile("tables/empty.csv")->size(), 0u);
  EXPECT_EQ(*fs().ReadFile("tables/odd name é.txt"), "Grüße\n");
  // Views point into the program image: the same bytes on every call.
  EXPECT_EQ(fs().ReadFile("model.yaml")->data(), fs().ReadFile("model.yaml")->data());
}

TEST(EmbeddedFS, ReadDirListsFoldersSortedByName) {
  auto names = [](const std::vector<DirEntry>& list) {
    std::vector<std::string> out;
    for (const DirEntry& e : list) out.push_back(e.Name + (e.IsDir ? "/" : ""));
    return out;
  };
  EXPECT_EQ(names(*fs().ReadDir(".")), (std::vector<std::string>{"model.yaml", "models/", "tables/"}));
  EXPECT_EQ(names(*fs().ReadDir("models")), (std::vector<std::string>{"a.txt", "base/"}));
  EXPECT_EQ(names(*fs().ReadDir("tables")),
            (std::vector<std::string>{"empty.csv", "mortality.csv", "odd name é.txt"}));
  EXPECT_TRUE(fs().Exists("models/base"));
  EXPECT_TRUE(fs().IsDir("models/base"));
  EXPECT_TRUE(fs().Exists("model.yaml"));
  EXPECT_FALSE(fs().IsDir("model.yaml"));
  EXPECT_FALSE(fs().Exists("nothing"));
}

TEST(EmbeddedFS, ErrorsInGoWording) {
  struct Case {
    const char* path;
    bool dir;  // ReadDir rather than ReadFile
    const char* message;
    const base::Error* kind;
  };
  const Case cases[] = {
      {"models/none.yaml", false, "open models/none.yaml: file does not exist", &ErrNotExist()},
      {"none", true, "open none: file does not exist", &ErrNotExist()},
      {"models", false, "read models: is a directory", nullptr},
      {"model.yaml", true, "read model.yaml: not a directory", nullptr},
      {"/model.yaml", false, "open /model.yaml: invalid argument", &ErrInvalid()},
      {"models/../model.yaml", false, "open models/../model.yaml: invalid argument", &ErrInvalid()},
      {"./model.yaml", false, "open ./model.yaml: invalid argument", &ErrInvalid()},
      {"models/", true, "open models/: invalid argument", &ErrInvalid()},
      {"", false, "open : invalid argument", &ErrInvalid()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    base::Error err = c.dir ? fs().ReadDir(c.path).error() : fs().ReadFile(c.path).error();
    EXPECT_EQ(err.Message(), c.message);
    if (c.kind) {
      EXPECT_TRUE(base::Is(err, *c.kind));
    }
    EXPECT_NE(base::As<PathError>(err), nullptr);
  }
}

TEST(EmbeddedFS, WalkInLexicalOrderWithSkipDir) {
  std::vector<std::string> seen;
  base::Error err = fs().Walk(".", [&](const std::string& p, const DirEntry* e, const base::Error&) {
    seen.push_back(p + (e->IsDir ? "/" : ""));
    return p == "models/base" ? SkipDir() : base::Error();
  });
  EXPECT_THAT(err, IsOk());
  EXPECT_EQ(seen, (std::vector<std::string>{"./", "model.yaml", "models/", "models/a.txt", "models/base/",
                                            "tables/", "tables/empty.csv", "tables/mortality.csv",
                                            "tables/odd name é.txt"}));
  seen.clear();
  EXPECT_THAT(fs().Walk("models",
                        [&](const std::string& p, const DirEntry*, const base::Error&) {
                          seen.push_back(p);
                          return base::Error();
                        }),
              IsOk());
  EXPECT_EQ(seen, (std::vector<std::string>{"models", "models/a.txt", "models/base", "models/base/lapse.yaml"}));

  err = fs().Walk("gone", [&](const std::string&, const DirEntry* e, const base::Error& err) {
    EXPECT_EQ(e, nullptr);
    return err;
  });
  EXPECT_EQ(err.Message(), "stat gone: file does not exist");
}

TEST(EmbeddedFS, EmptyTree) {
  EmbeddedFS empty({});
  EXPECT_TRUE(empty.ReadDir(".")->empty());
  EXPECT_TRUE(base::Is(empty.ReadFile("a").error(), ErrNotExist()));
}

}  // namespace
}  // namespace quorvelin::platform
