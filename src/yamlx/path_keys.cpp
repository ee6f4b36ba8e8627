#include "yamlx/path_keys.h"

#include <algorithm>
#include <utility>

#include "base/path.h"
#include "base/strings.h"
#include "yamlx/path_resolve.h"

namespace quorvelin::yamlx {
namespace {

constexpr std::string_view kAnyFromTable = "**.from_table";

std::vector<std::string> split(std::string_view s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t at = s.find(sep, start);
    if (at == std::string_view::npos) {
      parts.emplace_back(s.substr(start));
      return parts;
    }
    parts.emplace_back(s.substr(start, at - start));
    start = at + 1;
  }
}


bool isText(const Node* n) { return n != nullptr && n->Kind == ScalarNode && n->IsStr; }

// Every `from_table` text at any depth, in tree order. `N` is Node or const
// Node, as the caller's tree.
template <class N>
void eachFromTable(N& root, const std::function<void(std::string_view, N&)>& fn) {
  // An explicit stack keeps deep trees off the call stack; children go on
  // it in reverse so that they come off in tree order, reports included.
  struct Step {
    N* node;
    bool report;
  };
  std::vector<Step> stack = {{&root, false}};
  while (!stack.empty()) {
    Step s = stack.back();
    stack.pop_back();
    if (s.report) {
      fn(kAnyFromTable, *s.node);
      continue;
    }
    N* n = s.node;
    std::vector<Step> children;
    if (n->Kind == MapNode) {
      for (size_t i = 0; i < n->Keys.size(); ++i) {
        N* v = n->Values[i].get();
        if (v == nullptr) continue;
        bool report = n->Keys[i] == "from_table" && isText(v) && !base::TrimSpace(v->Str).empty() &&
                      !isNumberText(v->Str);
        children.push_back({v, report});
      }
    } else if (n->Kind == SeqNode) {
      for (const NodePtr& item : n->Items) {
        if (item != nullptr) children.push_back({item.get(), false});
      }
    }
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
}

// The walk of one path key from the root (pathAt), with an explicit stack.
template <class N>
void walkPath(N& root, std::span<const std::string> parts, std::span<const std::string> words,
              std::string_view key, const std::function<void(std::string_view, N&)>& fn) {
  struct Step {
    N* node;
    size_t part;
  };
  std::vector<Step> stack = {{&root, 0}};
  while (!stack.empty()) {
    Step s = stack.back();
    stack.pop_back();
    N* n = s.node;
    std::vector<Step> next;
    if (n->Kind == SeqNode) {
      // A rule list: each rule's value, with the same parts left.
      for (const NodePtr& item : n->Items) {
        if (item != nullptr && item->Kind == MapNode) {
          if (N* v = item->Get("value")) next.push_back({v, s.part});
        }
      }
    } else if (s.part < parts.size()) {
      if (n->Kind != MapNode) continue;
      std::string_view part = parts[s.part];
      if (part == "*") {
        for (const NodePtr& v : n->Values) {
          if (v != nullptr) next.push_back({v.get(), s.part + 1});
        }
      } else if (part.ends_with("[]")) {
        part.remove_suffix(2);
        N* v = n->Get(part);
        if (v != nullptr && v->Kind == SeqNode) {
          for (const NodePtr& item : v->Items) {
            if (item != nullptr) next.push_back({item.get(), s.part + 1});
          }
        }
      } else if (N* v = n->Get(part)) {
        next.push_back({v, s.part + 1});
      }
    } else if (isText(n)) {
      std::string t = base::TrimSpace(n->Str);
      if (t.empty() || isNumberText(n->Str)) continue;
      std::string low = base::ToLower(t);
      if (std::find(words.begin(), words.end(), low) != words.end()) continue;
      fn(key, *n);
    }
    for (auto it = next.rbegin(); it != next.rend(); ++it) stack.push_back(*it);
  }
}

template <class N>
void eachPathIn(N& root, std::span<const std::string> pathKeys, const std::function<void(std::string_view, N&)>& fn) {
  for (const std::string& entry : pathKeys) {
    std::string_view path = entry;
    std::vector<std::string> words;
    if (size_t colon = path.find(':'); colon != std::string_view::npos) {
      words = split(path.substr(colon + 1), ',');
      path = path.substr(0, colon);
    }
    if (path == kAnyFromTable) {
      eachFromTable(root, fn);
      continue;
    }
    std::vector<std::string> parts = split(path, '.');
    walkPath(root, parts, words, path, fn);
  }
}

}  // namespace

void eachPath(const Node& root, std::span<const std::string> pathKeys,
              const std::function<void(std::string_view key, const Node& value)>& fn) {
  eachPathIn(root, pathKeys, fn);
}

void eachPath(Node& root, std::span<const std::string> pathKeys,
              const std::function<void(std::string_view key, Node& value)>& fn) {
  eachPathIn(root, pathKeys, fn);
}

std::vector<PathValue> PathsAt(const Node& root, std::span<const std::string> pathKeys, std::string_view path) {
  std::vector<PathValue> out;
  eachPath(root, pathKeys, [&](std::string_view key, const Node& value) {
    std::string resolved = Rel(path, base::TrimSpace(value.Str));
    for (const PathValue& pv : out) {
      if (pv.Path == resolved) return;
    }
    out.push_back({std::string(key), std::move(resolved)});
  });
  return out;
}

void RewritePaths(Node& root, std::span<const std::string> pathKeys, std::string_view fromDir,
                  std::string_view toDir) {
  eachPath(root, pathKeys, [&](std::string_view, Node& value) {
    if (base::filepath::IsAbs(value.Str)) return;
    base::Result<std::string> rel = base::filepath::Rel(toDir, base::filepath::Join({fromDir, value.Str}));
    if (rel) value.Str = *rel;
  });
}

}  // namespace quorvelin::yamlx
