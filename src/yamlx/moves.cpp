#include "yamlx/moves.h"

#include <utility>

#include "base/format.h"
#include "base/strings.h"

namespace quorvelin::yamlx {
namespace {

// The text before the last ".", and whether there is one.
std::pair<std::string_view, bool> parentOf(std::string_view path) {
  size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return {std::string_view(), false};
  return {path.substr(0, dot), true};
}

std::string_view lastPart(std::string_view path) {
  size_t dot = path.rfind('.');
  return dot == std::string_view::npos ? path : path.substr(dot + 1);
}


int indexOf(const Node& m, std::string_view key) { return m.Find(key); }

std::string warning(const Move& mv) {
  return base::Sprintf("%s is deprecated: it is now %s (quorvelin upgrade rewrites the file)", mv.From,
                       mv.To);
}

base::Error conflict(const Pos& pos, std::string_view oldName, std::string_view newName) {
  return base::Errorf("%s:%d: %s is the deprecated name of %s: give one of them", pos.File, pos.Line,
                      oldName, newName);
}

// A move between different parents; conflicts are appended to `errs`.
void applyBetween(Node& root, const Move& mv, std::vector<std::string>& warnings,
                  std::vector<base::Error>& errs) {
  KeyRef from = lookupNode(root, mv.From);
  if (!from) return;
  NodePtr value = from.value();
  Pos pos = from.map->KeyPos[from.index];
  if (lookupNode(root, mv.To)) {
    errs.push_back(conflict(pos, mv.From, mv.To));
    return;
  }
  Node* oldMap = from.map;
  oldMap->eraseKey(static_cast<size_t>(from.index));

  std::vector<std::string> to = base::Split(mv.To, ".");
  Node* cur = &root;
  for (size_t i = 0; i + 1 < to.size(); ++i) {
    Node* next = cur->Get(to[i]);
    if (next == nullptr || next->Kind == NullNode) {
      NodePtr block = Node::Map(pos.File, pos.Line);
      cur->set(to[i], block, pos);
      next = block.get();
    } else if (next->Kind != MapNode) {
      errs.push_back(base::Errorf("%s:%d: cannot move %s to %s: %s is not a block", pos.File, pos.Line,
                                  mv.From, mv.To, to[i]));
      return;
    }
    cur = next;
  }
  cur->set(to.back(), value, pos);
  warnings.push_back(warning(mv));

  // Only the level that held the key goes when it is left empty.
  if (oldMap != &root && oldMap->Keys.empty()) {
    auto [parent, has] = parentOf(mv.From);
    if (has) {
      if (KeyRef holder = lookupNode(root, parent); holder && holder.value().get() == oldMap) {
        holder.map->eraseKey(static_cast<size_t>(holder.index));
      }
    }
  }
}

// The map reached by walking `parts` through maps from `m` (nullptr when a
// part is missing or not a map).
Node* walkMaps(Node& m, std::span<const std::string> parts) {
  Node* cur = &m;
  for (const std::string& p : parts) {
    Node* next = cur->Get(p);
    if (!isMap(next)) return nullptr;
    cur = next;
  }
  return cur;
}

}  // namespace

bool Move::rename() const {
  auto [fromParent, fromHas] = parentOf(From);
  auto [toParent, toHas] = parentOf(To);
  if (!fromHas && !toHas) return true;
  return fromHas && toHas && fromParent == toParent;
}

namespace {

// lookupNode and lookupAll for a const and a mutable tree alike.
template <class N>
BasicKeyRef<N> lookupIn(N& root, std::string_view path) {
  std::vector<std::string> parts = base::Split(path, ".");
  N* cur = &root;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (!isMap(cur)) return {};
    int k = indexOf(*cur, parts[i]);
    if (k < 0) return {};
    if (i + 1 == parts.size()) return {cur, k};
    cur = cur->Values[k].get();
  }
  return {};
}

template <class N>
std::vector<BasicKeyRef<N>> lookupAllIn(N& root, std::string_view path) {
  std::vector<std::string> parts = base::Split(path, ".");
  // The nodes the walk has reached, in tree order, one part at a time: no
  // recursion, however the lists nest.
  std::vector<N*> level = {&root};
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string_view part = parts[i];
    bool listStep = part.ends_with("[]");
    if (listStep) part.remove_suffix(2);
    bool last = i + 1 == parts.size();
    std::vector<N*> next;
    std::vector<BasicKeyRef<N>> found;
    for (N* n : level) {
      if (!isMap(n)) continue;
      int k = indexOf(*n, part);
      if (k < 0) continue;
      if (last) {
        found.push_back({n, k});
        continue;
      }
      N* v = n->Values[k].get();
      if (!listStep) {
        next.push_back(v);
      } else if (v != nullptr && v->Kind == SeqNode) {
        for (const NodePtr& item : v->Items) next.push_back(item.get());
      }
    }
    if (last) return found;
    level = std::move(next);
  }
  return {};
}

}  // namespace

KeyRef lookupNode(Node& root, std::string_view path) { return lookupIn(root, path); }
ConstKeyRef lookupNode(const Node& root, std::string_view path) { return lookupIn(root, path); }
std::vector<KeyRef> lookupAll(Node& root, std::string_view path) { return lookupAllIn(root, path); }
std::vector<ConstKeyRef> lookupAll(const Node& root, std::string_view path) { return lookupAllIn(root, path); }

base::Result<bool> applyRename(Node& root, const Move& mv) {
  bool found = false;
  std::vector<base::Error> errs;
  std::string newName(lastPart(mv.To));
  for (const KeyRef& at : lookupAll(root, mv.From)) {
    found = true;
    Node& m = *at.map;
    if (indexOf(m, newName) >= 0) {
      errs.push_back(conflict(m.KeyPos[at.index], m.Keys[at.index], newName));
      continue;
    }
    m.Keys[at.index] = newName;
  }
  if (!errs.empty()) return base::Join(std::move(errs));
  return found;
}

base::Outcome<std::vector<std::string>> ApplyMoves(Node& root, std::span<const Move> moves) {
  std::vector<std::string> warnings;
  std::vector<base::Error> errs;
  for (const Move& mv : moves) {
    if (mv.rename()) {
      base::Result<bool> found = applyRename(root, mv);
      if (!found) {
        for (base::Error& e : base::Unjoin(found.error())) errs.push_back(std::move(e));
      } else if (*found) {
        warnings.push_back(warning(mv));
      }
      continue;
    }
    applyBetween(root, mv, warnings, errs);
  }
  return {std::move(warnings), base::Join(std::move(errs))};
}

bool hasMove(const Node& root, std::span<const Move> moves) {
  for (const Move& mv : moves) {
    if (lookupNode(root, mv.From)) return true;
    if (mv.rename() && !lookupAll(root, mv.From).empty()) return true;
  }
  return false;
}

bool renameMap(Node& m, std::span<const std::string> parts, std::string_view newLast) {
  // Walked one part at a time over the maps reached so far, so that nested
  // lists cannot deepen the stack.
  std::vector<Node*> level = {&m};
  bool found = false;
  for (size_t i = 0; i < parts.size() && !level.empty(); ++i) {
    std::string_view part = parts[i];
    bool listStep = part.ends_with("[]");
    if (listStep) part.remove_suffix(2);
    bool last = i + 1 == parts.size();
    std::vector<Node*> next;
    for (Node* n : level) {
      int k = indexOf(*n, part);
      if (k < 0) continue;
      if (last) {
        // Where both are given the new key's value stays.
        if (indexOf(*n, newLast) >= 0) {
          n->eraseKey(static_cast<size_t>(k));
        } else {
          n->Keys[k] = std::string(newLast);
        }
        found = true;
        continue;
      }
      Node* v = n->Values[k].get();
      if (!listStep) {
        if (isMap(v)) next.push_back(v);
      } else if (v != nullptr && v->Kind == SeqNode) {
        for (const NodePtr& item : v->Items) {
          if (isMap(item.get())) next.push_back(item.get());
        }
      }
    }
    level = std::move(next);
  }
  return found;
}

std::vector<std::string> MoveMap(Node& m, std::span<const Move> moves) {
  std::vector<std::string> made;
  for (const Move& mv : moves) {
    if (mv.rename()) {
      std::vector<std::string> parts = base::Split(mv.From, ".");
      if (renameMap(m, parts, lastPart(mv.To))) made.push_back(base::Sprintf("%s -> %s", mv.From, mv.To));
      continue;
    }
    std::vector<std::string> from = base::Split(mv.From, ".");
    std::span<const std::string> fromParents(from.data(), from.size() - 1);
    Node* holder = walkMaps(m, fromParents);
    if (holder == nullptr) continue;
    int k = indexOf(*holder, from.back());
    if (k < 0) continue;
    NodePtr value = holder->Values[k];
    Pos pos = holder->KeyPos[k];
    holder->eraseKey(static_cast<size_t>(k));
    if (holder->Keys.empty() && from.size() > 1) {
      Node* grand = walkMaps(m, fromParents.first(fromParents.size() - 1));
      if (grand != nullptr) grand->Delete(fromParents.back());
    }

    std::vector<std::string> to = base::Split(mv.To, ".");
    std::span<const std::string> toParents(to.data(), to.size() - 1);
    if (Node* target = walkMaps(m, toParents); target != nullptr && indexOf(*target, to.back()) >= 0) {
      continue;  // the new key is given: it wins
    }
    Node* cur = &m;
    for (const std::string& p : toParents) {
      Node* next = cur->Get(p);
      if (!isMap(next)) {
        NodePtr block = Node::Map(pos.File, pos.Line);
        cur->set(p, block, pos);
        next = block.get();
      }
      cur = next;
    }
    cur->set(to.back(), value, pos);
    made.push_back(base::Sprintf("%s -> %s", mv.From, mv.To));
  }
  return made;
}

}  // namespace quorvelin::yamlx
