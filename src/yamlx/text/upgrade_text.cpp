#include "yamlx/text/upgrade_text.h"

#include <algorithm>
#include <optional>
#include <set>
#include <unordered_map>

#include "base/format.h"
#include "base/strings.h"
#include "yamlx/text/emit.h"
#include "yamlx/events.h"
#include "yamlx/strict_load.h"
#include "yamlx/text/text_lines.h"

namespace quorvelin::yamlx {

namespace {

std::string_view parentPath(std::string_view path) {
  size_t dot = path.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : path.substr(0, dot);
}

std::string_view leafPart(std::string_view path) {
  size_t dot = path.rfind('.');
  return dot == std::string_view::npos ? path : path.substr(dot + 1);
}

// The line end the text uses for lines this code writes.
std::string_view lineEnd(std::string_view text) { return text.find("\r\n") != std::string_view::npos ? "\r" : ""; }

// Replaces the first key of a key line (^(\s*)([^:#\s][^:#]*?)(\s*:)) by `key`.
std::string replaceFirstKey(const std::string& line, std::string_view key) {
  size_t i = 0;
  while (i < line.size() && isWhite(line[i])) ++i;
  if (i == line.size() || line[i] == ':' || line[i] == '#') return line;
  size_t colon = line.find_first_of(":#", i);
  if (colon == std::string::npos || line[colon] != ':') return line;
  size_t keyEnd = colon;
  while (keyEnd > i && isWhite(line[keyEnd - 1])) --keyEnd;
  return line.substr(0, i) + std::string(key) + line.substr(keyEnd);
}

struct cut {
  const Move* move;
  entry e;
  std::vector<std::string> lines;  // the entry's lines from its start to its end
};

base::Result<Rewritten> moveBetween(std::string_view text, const std::vector<const Move*>& moves) {
  QV_ASSIGN_OR_RETURN(textLines t, textLines::make(text));
  std::vector<base::Error> problems;
  std::vector<cut> cuts;
  for (const Move* mv : moves) {
    base::Result<std::optional<entry>> from = t.find(mv->From);
    if (!from) {
      problems.push_back(base::Errorf("%s: %w", mv->From, from.error()));
      continue;
    }
    if (!from->has_value()) continue;
    base::Result<std::optional<entry>> to = t.find(mv->To);
    if (to && to->has_value()) {
      problems.push_back(base::Errorf("the file has both %s and %s: keep one", mv->From, mv->To));
      continue;
    }
    const entry& e = **from;
    cuts.push_back(cut{mv, e, std::vector<std::string>(t.lines.begin() + e.start, t.lines.begin() + e.end + 1)});
  }
  if (!problems.empty()) return base::Join(std::move(problems));
  if (cuts.empty()) return Rewritten{std::string(text), {}};
  QV_TRY(t.unwritable);

  struct group {
    std::string parent;
    std::vector<const cut*> cuts;
    int first = 0;
  };
  std::vector<group> groups;
  for (const cut& c : cuts) {
    std::string parent(parentPath(c.move->To));
    auto g = std::find_if(groups.begin(), groups.end(), [&](const group& x) { return x.parent == parent; });
    if (g == groups.end()) {
      groups.push_back(group{parent, {&c}, c.e.start});
    } else {
      g->cuts.push_back(&c);
      g->first = std::min(g->first, c.e.start);
    }
  }

  std::vector<bool> removed(t.lines.size(), false);
  auto removeLines = [&](int from, int to) {
    for (int i = from; i <= to; ++i) removed[i] = true;
  };
  for (const cut& c : cuts) removeLines(c.e.start, c.e.end);

  // Parents whose keys all move away go too, unless a move puts keys under them.
  std::vector<std::string> movedList;
  std::set<std::string> moved, newParents;
  for (const cut& c : cuts) {
    movedList.push_back(c.move->From);
    moved.insert(c.move->From);
    std::string_view to = c.move->To;
    for (size_t dot = to.find('.'); dot != std::string_view::npos; dot = to.find('.', dot + 1))
      newParents.insert(std::string(to.substr(0, dot)));
  }
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t i = 0; i < movedList.size(); ++i) {
      std::string p(parentPath(movedList[i]));
      if (p.empty() || moved.contains(p) || newParents.contains(p)) continue;
      const Node* node = blockNode(*t.doc, p);
      if (!node || node->Kind != MapNode) continue;
      bool all = true;
      for (const std::string& k : node->Keys) all = all && moved.contains(join(p, k));
      if (!all) continue;
      base::Result<std::optional<entry>> pe = t.find(p);
      if (!pe || !pe->has_value()) continue;
      removeLines((**pe).keyLine, (**pe).end);
      moved.insert(p);
      movedList.push_back(p);
      changed = true;
    }
  }

  const std::string_view eol = lineEnd(text);
  // The blocks to write before or after a line, with the column of their
  // first line: of blocks after one line, the deeper ones close the inner
  // blocks that end there, so they come first.
  struct placed {
    int col;
    std::vector<std::string> lines;
  };
  std::unordered_map<int, std::vector<placed>> before, after;
  for (const group& g : groups) {
    std::vector<std::string> block;
    int col = 0;
    int at = g.first;  // the line the block goes at
    bool placeAfter = false;
    const std::string& T = g.parent;
    QV_ASSIGN_OR_RETURN(std::optional<entry> tEntry, T.empty() ? base::Result<std::optional<entry>>(std::nullopt)
                                                                 : t.find(T));
    // The entry of `scope` (the top map when empty) whose lines hold `line`:
    // a block put after it keeps every unmoved key under its own parent.
    auto enclosing = [&](const std::string& scope, int line) -> base::Result<std::optional<entry>> {
      const Node* map = t.doc.get();
      int last = t.count() - 1;
      if (!scope.empty()) {
        QV_ASSIGN_OR_RETURN(std::optional<entry> se, t.find(scope));
        if (!se) return std::optional<entry>{};
        map = blockNode(*t.doc, scope);
        last = se->end;
      }
      if (!map || map->Kind != MapNode) return std::optional<entry>{};
      QV_ASSIGN_OR_RETURN(std::vector<entry> ents, t.entries(*map, last));
      for (const entry& e : ents)
        if (e.start <= line && line <= e.end) return std::optional<entry>(e);
      return std::optional<entry>{};
    };
    if (!T.empty() && tEntry) {
      const Node* node = blockNode(*t.doc, T);
      if (!node || node->Kind != MapNode || node->Keys.empty())
        return base::Errorf("%s is not a block of keys: move its keys by hand", T);
      col = keyColumn(t.lines[node->KeyPos[0].Line - 1], node->KeyPos[0].Line == 1);
      at = tEntry->end;
      placeAfter = true;
    } else {
      std::vector<std::string> parts = T.empty() ? std::vector<std::string>{} : splitPath(T);
      size_t k = 0;
      std::string ancestor;
      for (size_t n = parts.size(); n-- > 1;) {
        std::string prefix = base::Join(std::vector<std::string>(parts.begin(), parts.begin() + n), ".");
        QV_ASSIGN_OR_RETURN(std::optional<entry> pe, t.find(prefix));
        if (!pe) continue;
        const Node* node = blockNode(*t.doc, prefix);
        // An empty or null block stays as it is written; filling it would
        // mean writing its key a second time.
        if (!node || node->Kind != MapNode || node->Keys.empty())
          return base::Errorf("%s is not a block of keys: move its keys by hand", prefix);
        col = keyColumn(t.lines[node->KeyPos[0].Line - 1], node->KeyPos[0].Line == 1);
        k = n;
        ancestor = prefix;
        if (!g.cuts.front()->move->From.starts_with(prefix + ".")) {
          at = pe->end;
          placeAfter = true;
        }
        break;
      }
      for (size_t i = k; i < parts.size(); ++i)
        block.push_back(std::string(static_cast<size_t>(col + 2 * (i - k)), ' ') + parts[i] + ":" +
                        std::string(eol));
      col += 2 * static_cast<int>(parts.size() - k);
      if (!placeAfter) {
        // In place of the first moved lines would put the keys that follow
        // them (in the block that encloses them) under the new header: the
        // block goes after that enclosing entry instead.
        QV_ASSIGN_OR_RETURN(std::optional<entry> enc, enclosing(ancestor, g.first));
        if (enc) {
          at = enc->end;
          placeAfter = true;
        }
      }
    }
    for (const cut* c : g.cuts) {
      const int shift = col - c->e.col;
      for (size_t i = 0; i < c->lines.size(); ++i) {
        std::string line = c->lines[i];
        if (!base::TrimASCIISpace(line).empty()) {
          if (shift > 0) {
            line.insert(0, static_cast<size_t>(shift), ' ');
          } else if (shift < 0) {
            line.erase(0, static_cast<size_t>(std::min(-shift, leadingSpaces(line))));
          }
        }
        if (c->e.start + static_cast<int>(i) == c->e.keyLine) line = replaceFirstKey(line, leafPart(c->move->To));
        block.push_back(std::move(line));
      }
    }
    const int headCol = block.empty() ? col : leadingSpaces(block.front());
    (placeAfter ? after[at] : before[at]).push_back(placed{headCol, std::move(block)});
  }

  std::vector<std::string> out;
  out.reserve(t.lines.size());
  auto emit = [&](std::vector<placed>& blocks) {
    std::stable_sort(blocks.begin(), blocks.end(), [](const placed& x, const placed& y) { return x.col > y.col; });
    for (const placed& b : blocks) out.insert(out.end(), b.lines.begin(), b.lines.end());
  };
  for (int i = 0; i < t.count(); ++i) {
    if (auto b = before.find(i); b != before.end()) emit(b->second);
    if (!removed[i]) {
      bool skipBlank = base::TrimASCIISpace(t.lines[i]).empty() && i > 0 && removed[i - 1] && !out.empty() && base::TrimASCIISpace(out.back()).empty();
      if (!skipBlank) out.push_back(t.lines[i]);
    }
    if (auto a = after.find(i); a != after.end()) emit(a->second);
  }
  Rewritten r;
  r.text = base::Join(out, "\n");
  for (const cut& c : cuts) r.changes.push_back(c.move->From + " -> " + c.move->To);
  return r;
}

// The places on a line where `leaf` stands as a key: at the line's start or
// after white space, "{" or ",", and before optional white space and ":".
// The byte-order marks the parser passes over at the start of the line
// (`textStart`: the text's first line) leave a key right after them at the
// line's start.
std::string renameOnLine(const std::string& line, bool textStart, std::string_view from, std::string_view to) {
  const size_t lineStart = MarksAtLineStart(line, textStart).bytes;
  std::string out;
  size_t pos = 0;
  for (size_t i = line.find(from); i != std::string::npos; i = line.find(from, i + 1)) {
    if (i < pos) continue;
    bool startOk = i == lineStart || (i > 0 && (isWhite(line[i - 1]) || line[i - 1] == '{' || line[i - 1] == ','));
    size_t j = i + from.size();
    while (j < line.size() && isWhite(line[j])) ++j;
    if (!startOk || j >= line.size() || line[j] != ':') continue;
    out.append(line, pos, i - pos);
    out += to;
    pos = i + from.size();
  }
  out.append(line, pos);
  return out;
}

base::Result<Rewritten> renames(std::string_view text, const std::vector<const Move*>& moves) {
  QV_ASSIGN_OR_RETURN(textLines t, textLines::make(text));
  std::vector<base::Error> problems;
  Rewritten r;
  for (const Move* mv : moves) {
    std::vector<KeyRef> found = lookupAll(*t.doc, mv->From);
    if (found.empty()) continue;
    std::string_view fromLeaf = leafPart(mv->From);
    if (fromLeaf.ends_with("[]")) fromLeaf.remove_suffix(2);
    std::string_view toLeaf = leafPart(mv->To);
    std::set<int> done;
    for (const KeyRef& ref : found) {
      const int line = ref.map->KeyPos.at(static_cast<size_t>(ref.index)).Line;
      if (ref.map->Find(toLeaf) >= 0) {
        problems.push_back(base::Errorf("line %d: the file has both %s and %s: keep one", line, fromLeaf, toLeaf));
        continue;
      }
      if (!done.insert(line).second) continue;
      if (line < 1 || line > t.count())
        return base::Errorf("line %d: the key %s lies outside the text's lines and cannot be rewritten", line, fromLeaf);
      std::string& l = t.lines[static_cast<size_t>(line - 1)];
      std::string renamed = renameOnLine(l, line == 1, fromLeaf, toLeaf);
      if (renamed != l) QV_TRY(t.unwritable);
      l = std::move(renamed);
    }
    r.changes.push_back(mv->From + " -> " + mv->To);
  }
  if (!problems.empty()) return base::Join(std::move(problems));
  r.text = t.joined();
  return r;
}

bool plainFlowText(std::string_view s) {
  static constexpr std::string_view words[] = {"n", "y", "~", "no", "on", "off", "yes", "null", "true", "false"};
  std::string lower = base::ToLower(s);
  for (std::string_view w : words)
    if (lower == w) return false;
  if (s.empty()) return false;
  auto first = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '.' || c == '/'; };
  if (!first(s[0])) return false;
  for (char c : s)
    if (!first(c) && !(c >= '0' && c <= '9') && c != '-') return false;
  // ".5" or ".inf" would read back as numbers: the shared emitter has the last word.
  return plainSafe(s, true);
}

}  // namespace

base::Result<Rewritten> RewriteMoves(std::string_view text, std::span<const Move> moves) {
  std::vector<const Move*> renameList, between;
  for (const Move& mv : moves) (mv.rename() ? renameList : between).push_back(&mv);
  const base::Error changedValues =
      base::New("rewriting these moves would change the file's values: move the keys by hand");
  QV_ASSIGN_OR_RETURN(Rewritten first, moveBetween(text, between));
  if (!first.changes.empty() && !ParseText(first.text, "")) return changedValues;
  if (!renameList.empty()) {
    QV_ASSIGN_OR_RETURN(Rewritten second, renames(first.text, renameList));
    first.changes.insert(first.changes.end(), second.changes.begin(), second.changes.end());
    first.text = std::move(second.text);
  }
  // The upgrade writes the result over the user's file: the loader must read
  // the new text as it read the old one, or the result is refused rather than
  // written (moves that feed one another can end elsewhere).
  if (!first.changes.empty()) {
    base::Result<NodePtr> rewritten = ParseText(first.text, "");
    bool same = rewritten.has_value();
    if (same) {
      QV_ASSIGN_OR_RETURN(NodePtr moved, ParseText(text, ""));
      bool conflicts = !ApplyMoves(*moved, moves).ok();
      same = conflicts || (ApplyMoves(**rewritten, moves).ok() && sameValues(**rewritten, *moved));
    }
    if (!same) return changedValues;
  }
  return first;
}

base::Result<std::string> SetVersion(std::string_view text, int version) {
  const std::string want = "format_version: " + std::to_string(version);
  QV_ASSIGN_OR_RETURN(textLines t, textLines::make(text));
  const std::string eol(lineEnd(text));
  std::vector<std::string> out;
  // The version is the top map's key, wherever the tree found it: never a
  // line inside a quoted or block text that merely looks like one.
  QV_ASSIGN_OR_RETURN(std::optional<entry> v, t.find("format_version"));
  if (v) {
    std::string line = std::string(static_cast<size_t>(v->col), ' ') + want;
    std::string_view old = t.lines[v->keyLine];
    const bool cr = old.ends_with('\r');
    if (cr) old.remove_suffix(1);
    if (v->keyLine == v->end && old == line) return std::string(text);
    QV_TRY(t.unwritable);
    if (cr) line += '\r';
    // The key's lines, its value on a line below included, with any comment on them.
    out.assign(t.lines.begin(), t.lines.begin() + v->keyLine);
    out.push_back(std::move(line));
    out.insert(out.end(), t.lines.begin() + v->end + 1, t.lines.end());
  } else {
    QV_TRY(t.unwritable);
    int a = t.count();
    int col = 0;
    if (!t.doc->Keys.empty()) {
      QV_ASSIGN_OR_RETURN(std::vector<entry> ents, t.entries(*t.doc, t.count() - 1));
      const int keyLine = ents.front().keyLine;
      col = ents.front().col;  // a top map may be indented as a whole
      a = keyLine;
      while (a > 0 && base::TrimSpace(t.lines[a - 1]).starts_with("#")) --a;
      if (a == 0) a = keyLine;
    }
    std::vector<std::string> lines = std::move(t.lines);
    if (a == static_cast<int>(lines.size()) && a > 0 && lines.back().empty()) {
      lines.pop_back();
      a = static_cast<int>(lines.size());
    }
    out.assign(lines.begin(), lines.begin() + a);
    out.push_back(std::string(static_cast<size_t>(col), ' ') + want + eol);
    if (a < static_cast<int>(lines.size())) {
      out.push_back(eol);
      out.insert(out.end(), lines.begin() + a, lines.end());
    } else {
      out.emplace_back();
    }
  }
  std::string result = base::Join(out, "\n");
  // The result must read as the same file with the version set, both as a
  // tree and as the loader reads the version.
  base::Result<NodePtr> after = ParseText(result, "");
  bool ok = after.has_value();
  if (ok) {
    const Node* got = (*after)->Get("format_version");
    base::Result<int> read = Version(result);
    ok = got != nullptr && got->Kind == ScalarNode && !got->IsStr && got->Raw == std::to_string(version) &&
         read.has_value() && *read == version && sameValuesBesides(*t.doc, **after, "format_version");
  }
  if (!ok)
    return base::Errorf("cannot write format_version %d into this file's text: write %q at the top by hand",
                        version, want);
  return result;
}

base::Result<Rewritten> RewriteEntryValues(std::string_view text, std::string_view path,
                                           const std::map<std::string, std::string>& values) {
  QV_ASSIGN_OR_RETURN(textLines t, textLines::make(text));
  QV_ASSIGN_OR_RETURN(std::optional<entry> e, t.find(path));
  Rewritten r;
  if (!e) {
    r.text = std::string(text);
    return r;
  }
  auto isWordStart = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  auto isWord = [&](char c) { return isWordStart(c) || (c >= '0' && c <= '9'); };
  for (int l = e->keyLine; l <= e->end; ++l) {
    std::string& line = t.lines[l];
    for (size_t p = line.find(':'); p != std::string::npos; p = line.find(':', p + 1)) {
      size_t i = p + 1;
      while (i < line.size() && isWhite(line[i])) ++i;
      char q1 = 0, q2 = 0;
      if (i < line.size() && (line[i] == '"' || line[i] == '\'')) q1 = line[i++];
      if (i >= line.size() || !isWordStart(line[i])) continue;
      size_t ws = i;
      while (i < line.size() && isWord(line[i])) ++i;
      size_t we = i;
      if (i < line.size() && (line[i] == '"' || line[i] == '\'')) q2 = line[i++];
      while (i < line.size() && isWhite(line[i])) ++i;
      if (i < line.size() && std::string_view(",}]#").find(line[i]) == std::string_view::npos) continue;
      std::string word = line.substr(ws, we - ws);
      auto it = values.find(base::ToLower(word));
      if (it != values.end() && q1 == q2) {
        line.replace(ws, we - ws, it->second);
        r.changes.push_back(word + " -> " + it->second);
        i = i - word.size() + it->second.size();
      }
      p = i > 0 ? i - 1 : 0;
    }
  }
  if (r.changes.empty()) {
    r.text = std::string(text);
    return r;
  }
  QV_TRY(t.unwritable);
  r.text = t.joined();
  QV_TRY(ParseText(r.text, ""));  // a new value must leave the text readable
  return r;
}

std::string Flow(const Node& node) {
  switch (node.Kind) {
    case MapNode: {
      std::string s = "{";
      for (size_t i = 0; i < node.Keys.size(); ++i) {
        if (i) s += ", ";
        s += keyText(node.Keys[i]) + ": " + Flow(*node.Values[i]);
      }
      return s + "}";
    }
    case SeqNode: {
      std::string s = "[";
      for (size_t i = 0; i < node.Items.size(); ++i) {
        if (i) s += ", ";
        s += Flow(*node.Items[i]);
      }
      return s + "]";
    }
    case NullNode: return "null";
    case ScalarNode:
      if (!node.IsStr) return node.Raw;
      return plainFlowText(node.Str) ? node.Str : quote(node.Str);
  }
  return "null";
}

}  // namespace quorvelin::yamlx
