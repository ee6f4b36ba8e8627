#include "fuzz_common.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>

#include "base/strconv.h"

namespace quorvelin::fuzz {

void fail(std::string_view promise, std::string_view detail) {
  std::fprintf(stderr, "\n==== broken promise: %.*s\n", static_cast<int>(promise.size()), promise.data());
  if (!detail.empty()) std::fprintf(stderr, "%.*s\n", static_cast<int>(detail.size()), detail.data());
  std::fflush(stderr);
  __builtin_trap();
}

std::string escaped(std::string_view s) { return base::Quote(s); }

// The folder made by tempFolder; never freed, so the exit handler may run
// after static destructors.
static const std::string* madeTempFolder = nullptr;

const std::string& tempFolder(std::string_view target) {
  if (madeTempFolder == nullptr) {
    std::string tmpl = "/tmp/qv_fuzz_" + std::string(target) + ".XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) fail("a temporary folder for the target's files", "mkdtemp failed");
    madeTempFolder = new std::string(tmpl);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(*madeTempFolder, ec);
    });
  }
  return *madeTempFolder;
}

std::string writeTempFile(std::string_view target, std::string_view name, std::string_view bytes) {
  std::string path = tempFolder(target) + "/" + std::string(name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) fail("a file of the target is written", path);
  return path;
}

FuzzFields::FuzzFields(const uint8_t* data, size_t size)
    : all_(reinterpret_cast<const char*>(data), size) {
  static constexpr std::string_view sep = "\n===\n";
  size_t start = 0;
  for (;;) {
    starts_.push_back(start);
    size_t at = all_.find(sep, start);
    if (at == std::string_view::npos) {
      parts_.push_back(all_.substr(start));
      break;
    }
    parts_.push_back(all_.substr(start, at - start));
    start = at + sep.size();
  }
}

std::string_view FuzzFields::after(size_t n) const {
  if (n >= starts_.size()) return {};
  return all_.substr(starts_[n]);
}

std::optional<yamlx::NodePtr> tree(std::string_view text) {
  base::Result<yamlx::NodePtr> t = yamlx::ParseText(text, "fuzz.yaml");
  if (!t) return std::nullopt;
  return *t;
}

bool sameValues(const yamlx::Node& a, const yamlx::Node& b, bool ordered) {
  // An explicit stack: fuzzed trees nest up to the builder's depth limit.
  std::vector<std::pair<const yamlx::Node*, const yamlx::Node*>> todo{{&a, &b}};
  while (!todo.empty()) {
    auto [x, y] = todo.back();
    todo.pop_back();
    if (x->Kind != y->Kind) return false;
    switch (x->Kind) {
      case yamlx::MapNode:
        if (x->Keys.size() != y->Keys.size()) return false;
        for (size_t i = 0; i < x->Keys.size(); ++i) {
          int j = ordered ? (y->Keys[i] == x->Keys[i] ? static_cast<int>(i) : -1) : y->Find(x->Keys[i]);
          if (j < 0) return false;
          todo.emplace_back(x->Values[i].get(), y->Values[static_cast<size_t>(j)].get());
        }
        break;
      case yamlx::SeqNode:
        if (x->Items.size() != y->Items.size()) return false;
        for (size_t i = 0; i < x->Items.size(); ++i) todo.emplace_back(x->Items[i].get(), y->Items[i].get());
        break;
      case yamlx::ScalarNode:
        if (x->IsStr != y->IsStr) return false;
        if (x->IsStr ? x->Str != y->Str : x->Raw != y->Raw) return false;
        break;
      case yamlx::NullNode:
        break;
    }
  }
  return true;
}

std::string show(const yamlx::Node& n) { return n.Canonical().Text; }

yamlx::NodePtr without(const yamlx::Node& root, std::string_view path) {
  yamlx::NodePtr copy = root.clone();
  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    size_t dot = path.find('.', start);
    parts.emplace_back(path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // The maps along the path, as far as they go.
  std::vector<yamlx::Node*> chain{copy.get()};
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    yamlx::Node* next = chain.back()->Get(parts[i]);
    if (next == nullptr || (next->Kind != yamlx::MapNode && next->Kind != yamlx::NullNode)) break;
    chain.push_back(next);
    if (next->Kind == yamlx::NullNode) break;
  }
  if (chain.size() == parts.size() && chain.back()->Kind == yamlx::MapNode) chain.back()->Delete(parts.back());
  // Parents left empty (or null, as a patch replaces a null parent by a map).
  for (size_t i = chain.size() - 1; i > 0; --i) {
    const yamlx::Node* n = chain[i];
    if (n->Kind == yamlx::NullNode || (n->Kind == yamlx::MapNode && n->Keys.empty()))
      chain[i - 1]->Delete(parts[i - 1]);
    else
      break;
  }
  return copy;
}

std::optional<std::string> scalarAt(const yamlx::Node& root, std::string_view path) {
  const yamlx::Node* n = root.At(path);
  if (n == nullptr || n->Kind != yamlx::ScalarNode) return std::nullopt;
  return n->ScalarText();
}

std::optional<std::string> pathFrom(std::string_view field) {
  if (field.empty() || field.find_first_of(std::string_view("\n\r\0", 3)) != std::string_view::npos)
    return std::nullopt;
  int parts = 1;
  char prev = '.';
  for (char c : field) {
    if (c == '.') {
      if (prev == '.') return std::nullopt;
      ++parts;
    }
    prev = c;
  }
  if (prev == '.' || parts > 4) return std::nullopt;
  return std::string(field);
}

bool samePlain(const yamlx::SynNode* a, const yamlx::SynNode* b) {
  yamlx::Expansion budget;
  base::Result<bool> same = yamlx::plainEqual(a, b, budget);
  return !same || *same;
}

}  // namespace quorvelin::fuzz
