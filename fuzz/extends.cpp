// Extends chains (LoadMerged, extends.h).
//
// Input: up to nine files f0.yaml ... f8.yaml cut at "\n===\n"; f0.yaml is
// loaded. An input is skipped when a file names under `extends` anything but
// one of these files, so the fuzzer reads nothing else on the machine.
//
// Promises checked, for a chain that loads: it follows the extends keys from
// f0.yaml, holds no cycle and at most MaxExtendsDepth files; the merged tree
// is each file (format_version and extends taken out) merged over the one it
// extends, maps key by key, a null removing the key, anything else replacing
// the value whole; the hash is that of the bytes for one file, of the merged
// canonical text for a chain.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/path.h"
#include "base/strings.h"
#include "fuzz_common.h"
#include "platform/sha256.h"
#include "yamlx/extends.h"
#include "yamlx/limits.h"

using namespace quorvelin;
using namespace quorvelin::fuzz;

namespace {

constexpr int maxFiles = 9;

// The folder of the chain's files, made once; the exit handler removes it
// (the name is never freed, so the handler may run after static destructors).
const std::string& folder() {
  static const std::string* dir = [] {
    char tmpl[] = "/tmp/qv_fuzz_extends.XXXXXX";
    const char* made = mkdtemp(tmpl);
    if (made == nullptr) fail("a temporary folder for the chain", "mkdtemp failed");
    auto* name = new std::string(made);
    std::atexit([] {
      for (int i = 0; i < maxFiles; ++i) ::unlink((folder() + "/f" + std::to_string(i) + ".yaml").c_str());
      ::rmdir(folder().c_str());
    });
    return name;
  }();
  return *dir;
}

std::string fileName(int i) { return folder() + "/f" + std::to_string(i) + ".yaml"; }

// The file index an extends value names, or -1.
int named(std::string_view written) {
  std::string trimmed = base::TrimSpace(written);
  std::string_view v = trimmed;
  if (v.size() == 7 && v[0] == 'f' && v[1] >= '0' && v[1] <= '8' && v.substr(2) == ".yaml") return v[1] - '0';
  return -1;
}

// Merge of `child` over `base` as the header states it, written plainly
// (recursive: the trees here are at most a few levels deep).
yamlx::NodePtr refMerge(yamlx::NodePtr base, const yamlx::NodePtr& child) {
  if (!yamlx::isMap(base.get()) || !yamlx::isMap(child.get())) return child;
  for (size_t i = 0; i < child->Keys.size(); ++i) {
    const std::string& k = child->Keys[i];
    const yamlx::NodePtr& cv = child->Values[i];
    if (cv->Kind == yamlx::NullNode) {
      base->Delete(k);
      continue;
    }
    yamlx::Node* bv = base->Get(k);
    if (yamlx::isMap(bv) && yamlx::isMap(cv.get())) {
      int at = base->Find(k);
      refMerge(base->Values[static_cast<size_t>(at)], cv);
    } else {
      base->set(k, cv->clone(), child->KeyPos[i]);
    }
  }
  return base;
}

int depthOf(const yamlx::Node& n) {
  int d = 0;
  std::vector<std::pair<const yamlx::Node*, int>> todo{{&n, 1}};
  while (!todo.empty()) {
    auto [x, level] = todo.back();
    todo.pop_back();
    d = std::max(d, level);
    for (const auto& v : x->Values) todo.emplace_back(v.get(), level + 1);
    for (const auto& v : x->Items) todo.emplace_back(v.get(), level + 1);
  }
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFields f(data, size);
  int n = static_cast<int>(std::min<size_t>(f.size(), maxFiles));
  std::vector<std::string> texts;
  std::vector<yamlx::NodePtr> trees;
  std::vector<int> next;
  for (int i = 0; i < n; ++i) {
    std::string_view text = i == n - 1 ? f.after(static_cast<size_t>(i)) : f.at(static_cast<size_t>(i));
    texts.emplace_back(text);
    auto t = tree(text);
    trees.push_back(t ? *t : nullptr);
    next.push_back(-1);
    if (!t) {
      if (text.find("extends") != std::string_view::npos) return 0;  // could still name some other file
      continue;
    }
    if (depthOf(**t) > 40) return 0;
    if (const yamlx::Node* ext = (*t)->Get("extends")) {
      if (ext->Kind != yamlx::ScalarNode) continue;  // refused by the loader
      int to = named(ext->ScalarText());
      if (to < 0) return 0;
      next.back() = to;
    }
  }
  for (int i = 0; i < maxFiles; ++i) {
    std::string path = fileName(i);
    if (i < n) {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << texts[static_cast<size_t>(i)];
    } else {
      ::unlink(path.c_str());
    }
  }

  base::Result<yamlx::MergedTree> m = yamlx::LoadMerged(fileName(0), {});
  if (!m) return 0;
  std::string detail;
  for (int i = 0; i < n; ++i) detail += "f" + std::to_string(i) + ".yaml: " + escaped(texts[static_cast<size_t>(i)]) + "\n";

  // The chain the files describe.
  std::vector<int> chain;
  for (int i = 0; i >= 0 && i < n; i = next[static_cast<size_t>(i)]) {
    expect(std::find(chain.begin(), chain.end(), i) == chain.end(), "a chain that loads has no cycle", detail);
    chain.push_back(i);
    expect(trees[static_cast<size_t>(i)] != nullptr, "every file of a chain that loads is a model file", detail);
  }
  expect(chain.size() <= static_cast<size_t>(yamlx::MaxExtendsDepth), "a chain holds at most MaxExtendsDepth files",
         detail);
  expect(m->sources.size() == chain.size(), "the sources are the chain's files", detail);
  for (size_t i = 0; i < chain.size(); ++i)
    expect(base::filepath::Base(m->sources[i]) == "f" + std::to_string(chain[i]) + ".yaml",
           "the sources are the chain's files in order", detail + "source " + m->sources[i]);

  yamlx::NodePtr want;
  for (size_t i = chain.size(); i-- > 0;) {
    yamlx::NodePtr t = trees[static_cast<size_t>(chain[i])]->clone();
    t->Delete("extends");
    t->Delete("format_version");
    want = want ? refMerge(want, t) : t;
  }
  expect(m->tree != nullptr && sameValues(*want, *m->tree, false), "the merged tree is each file merged over its base",
         detail + "want: " + escaped(show(*want)) + "\ngot: " + escaped(m->tree ? show(*m->tree) : "<none>"));
  std::string hash = chain.size() == 1 ? platform::SHA256Hex(texts[0]) : platform::SHA256Hex(m->tree->Canonical().Text);
  expect(m->hash == hash, "the hash is that of the bytes, or of the merged text for a chain", detail);
  return 0;
}
