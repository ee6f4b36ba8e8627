#include "yamlx/text/patch.h"

#include "base/format.h"
#include "base/strings.h"
#include "yamlx/text/emit.h"

namespace quorvelin::yamlx {

namespace {

std::vector<std::string> cutLines(std::string_view text) {
  std::vector<std::string_view> views = base::SplitLines(text);
  return std::vector<std::string>(views.begin(), views.end());
}

bool blankWithinLine(std::string_view s) { return s.find_first_not_of(" \t\r\f\v") == std::string_view::npos; }

std::string_view leafOf(std::string_view path) {
  size_t dot = path.rfind('.');
  return dot == std::string_view::npos ? path : path.substr(dot + 1);
}

std::string_view parentOf(std::string_view path) {
  size_t dot = path.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : path.substr(0, dot);
}

// Lines this code writes end like the file's lines: with a carriage return
// when the file's lines carry one.
void endLikeFile(std::vector<std::string>& lines, bool crlf) {
  if (!crlf) return;
  for (std::string& l : lines)
    if (!l.ends_with('\r')) l += '\r';
}

bool usesCRLF(const std::vector<std::string>& lines) {
  return !lines.empty() && lines.front().ends_with('\r');
}

// The text's last line has no line end of its own: when written lines become
// the last ones, the last of them loses its carriage return (it would stand
// alone, a line break of another kind), and the line they follow, when it was
// the last, takes one if the file's lines carry them.
void endAtTextEnd(std::vector<std::string>& lines, std::string* followed, bool crlf) {
  if (!lines.empty() && lines.back().ends_with('\r')) lines.back().pop_back();
  if (crlf && followed != nullptr && !followed->ends_with('\r')) *followed += '\r';
}

// The scalar written last in the text, when the text ends inside it: the last
// value of the last key, followed down.
const Node* lastScalar(const Node& root) {
  const Node* n = &root;
  for (;;) {
    if (n->Kind == MapNode && !n->Values.empty()) n = n->Values.back().get();
    else if (n->Kind == SeqNode && !n->Items.empty()) n = n->Items.back().get();
    else return n->Kind == ScalarNode ? n : nullptr;
  }
}

// A block scalar whose last line ends the text without a line break keeps
// no final line break in its value; a line written after it would add one.
// Strip chomping ("|-") keeps the value as it is with a line after it.
void stripLastBlockScalar(std::vector<std::string>& lines, const Node& root) {
  if (lines.empty() || base::TrimASCIISpace(lines.back()).empty()) return;
  const Node* n = lastScalar(root);
  if (n == nullptr || (n->Style != ScalarStyle::Literal && n->Style != ScalarStyle::Folded) || n->Line < 1 ||
      n->Line > static_cast<int>(lines.size()) || n->Column < 1)
    return;
  std::string& header = lines[static_cast<size_t>(n->Line - 1)];
  // The column counts characters; the header's indicator is the first "|" or ">" from there.
  size_t from = 0;
  for (int chars = 1; from < header.size() && chars < n->Column; ++from)
    if ((static_cast<unsigned char>(header[from + 1]) & 0xC0) != 0x80) ++chars;
  size_t i = header.find_first_of("|>", from);
  if (i == std::string::npos) return;
  size_t j = i + 1;
  while (j < header.size() && (base::IsASCIIDigit(header[j]) || header[j] == '+' || header[j] == '-')) {
    if (header[j] == '-') return;
    if (header[j] == '+') {
      header[j] = '-';
      return;
    }
    ++j;
  }
  header.insert(i + 1, 1, '-');
}

// The line a new key goes on instead of `line`: past the blank lines there
// up to the last that holds a tab. Below a new key such a line would stand
// where its value starts (or its plain value goes on), and a tab cannot
// indent that; after the entry above it, it reads as now.
int pastTabBlankLines(const std::vector<std::string>& lines, int line) {
  int at = line;
  for (int l = line; l < static_cast<int>(lines.size()) && blankWithinLine(lines[l]); ++l)
    if (lines[l].find('\t') != std::string::npos) at = l + 1;
  return at;
}

bool emptyBlock(const Node* n) { return n == nullptr || n->Kind == NullNode || (n->Kind == MapNode && n->Keys.empty()); }

}  // namespace

base::Result<Patch> NewPatch(std::string_view text) {
  Patch p;
  QV_ASSIGN_OR_RETURN(p.t_, textLines::make(text));
  return p;
}

bool Patch::Has(std::string_view path) const {
  base::Result<std::optional<entry>> e = t_.find(path);
  return e.has_value() && e->has_value();
}

base::Error Patch::Set(std::string_view path, const Render& render, const std::vector<std::string>& before) {
  // All or nothing: a parent created or a "{}" opened on the way goes back
  // when a later step fails.
  textLines was = t_;
  base::Error err = setKey(path, render, before);
  if (!err && (blockNode(*t_.doc, path) == nullptr || !sameValuesBesides(*was.doc, *t_.doc, path)))
    err = base::Errorf("setting %s here would change other keys of the file: set it by hand", path);
  if (err) t_ = std::move(was);
  return err;
}

base::Error Patch::setKey(std::string_view path, const Render& render, const std::vector<std::string>& before) {
  QV_ASSIGN_OR_RETURN(std::optional<entry> e, t_.find(path));
  // The key as a YAML reader reads it back: the leaf itself, quoted only when
  // it would not read back plain.
  const std::string leaf = EmitKey(leafOf(path));
  if (e) {
    std::string indent(e->col, ' ');
    std::vector<std::string> repl = cutLines(indent + leaf + ":" + render(indent));
    if (e->keyLine == e->end && repl.size() == 1) {
      const std::string& old = t_.lines[e->keyLine];
      if (trailingComment c = findTrailingComment(old)) {
        std::string& line = repl[0];
        if (line.size() < c.hash) line.resize(c.hash, ' ');
        else line += ' ';
        line += old.substr(c.hash);
      }
    }
    endLikeFile(repl, t_.lines[e->keyLine].ends_with('\r'));
    if (e->end + 1 == t_.count()) endAtTextEnd(repl, nullptr, false);
    std::vector<std::string> lines;
    lines.reserve(t_.lines.size() + repl.size());
    lines.insert(lines.end(), t_.lines.begin(), t_.lines.begin() + e->keyLine);
    lines.insert(lines.end(), repl.begin(), repl.end());
    lines.insert(lines.end(), t_.lines.begin() + e->end + 1, t_.lines.end());
    return t_.reset(std::move(lines));
  }
  std::string_view parent = parentOf(path);
  QV_ASSIGN_OR_RETURN(place at, insertPoint(parent, before));
  std::string indent(at.indent, ' ');
  std::vector<std::string> add = cutLines(indent + leaf + ":" + render(indent));
  if (parent.empty() && at.line > 0) {
    std::string above = base::TrimRight(t_.lines[at.line - 1], " \t\r");
    // A new top key after a nested block stands apart from it.
    if (!above.empty() && (keyColumn(above, at.line == 1) > at.indent || above[0] == '-'))
      add.insert(add.begin(), std::string());
  }
  endLikeFile(add, usesCRLF(t_.lines));
  std::vector<std::string> lines = t_.lines;
  if (at.line == t_.count()) {
    stripLastBlockScalar(lines, *t_.doc);
    endAtTextEnd(add, lines.empty() ? nullptr : &lines.back(), usesCRLF(t_.lines));
  }
  lines.insert(lines.begin() + at.line, add.begin(), add.end());
  return t_.reset(std::move(lines));
}

base::Result<Patch::place> Patch::insertPoint(std::string_view parent, const std::vector<std::string>& before) {
  const Node* map = t_.doc.get();
  int last = t_.count() - 1;
  if (!parent.empty()) {
    QV_ASSIGN_OR_RETURN(std::optional<entry> pe, t_.find(parent));
    if (!pe) {
      QV_TRY(Set(parent, [](std::string_view) { return std::string(); }, {}));
      QV_ASSIGN_OR_RETURN(std::optional<entry> created, t_.find(parent));
      if (!created) return base::Errorf("cannot create %s", parent);
      return place{created->col + 2, created->keyLine + 1};
    }
    const Node* node = blockNode(*t_.doc, parent);
    if (node && (node->Kind == ScalarNode || node->Kind == SeqNode))
      return base::Errorf("%s is not a block of keys", parent);
    if (emptyBlock(node)) {
      std::string& line = t_.lines[pe->keyLine];
      // "? key" with no ":" line below: keys written under it would join the key.
      if (pe->end == pe->keyLine && base::TrimASCIISpace(line).starts_with('?'))
        return base::Errorf("line %d: %s is written as an explicit key (? ...) without a value; write it as %s: first",
                            pe->keyLine + 1, parent, leafOf(parent));
      trailingComment c = findTrailingComment(line);
      std::string_view head = std::string_view(line).substr(0, c ? c.start : line.size());
      std::string trimmed = base::TrimRight(head, " \t\r\f\v");
      if (trimmed.ends_with("{}")) {
        line.erase(line.find("{}"), 2);
        const bool cr = line.ends_with('\r');
        line = base::TrimRight(line, cr ? " \r" : " ");
        if (cr) line += '\r';
        QV_TRY(t_.reset(t_.lines));
      }
      return place{pe->col + 2, pe->end + 1};
    }
    map = node;
    last = pe->end;
  }
  QV_ASSIGN_OR_RETURN(std::vector<entry> ents, t_.entries(*map, last));
  if (ents.empty()) return place{0, t_.count()};
  place at{ents.front().col, pastTabBlankLines(t_.lines, ents.back().end + 1)};
  for (auto k = before.rbegin(); k != before.rend(); ++k) {
    std::string_view name = leafOf(*k);
    for (const entry& e : ents)
      if (e.key == name) {
        at.line = pastTabBlankLines(t_.lines, e.end + 1);
        return at;
      }
  }
  return at;
}

base::Error Patch::Delete(std::string_view path) {
  textLines was = t_;
  base::Error err = deleteKey(path);
  if (!err && !sameValuesBesides(*was.doc, *t_.doc, path))
    err = base::Errorf("deleting %s here would change other keys of the file: delete it by hand", path);
  if (err) t_ = std::move(was);
  return err;
}

base::Error Patch::deleteKey(std::string_view path) {
  QV_ASSIGN_OR_RETURN(std::optional<entry> e, t_.find(path));
  if (!e) return {};
  std::vector<std::string> lines = t_.lines;
  lines.erase(lines.begin() + e->start, lines.begin() + e->end + 1);
  const size_t s = e->start;
  if (s > 0 && s < lines.size() && blankWithinLine(lines[s]) && blankWithinLine(lines[s - 1])) lines.erase(lines.begin() + s);
  if (lines.empty()) lines.emplace_back();
  const bool lostFinalBreak = e->end == t_.count() - 1 && e->start > 0;
  textLines was = t_;
  std::vector<std::string> ended = lines;
  if (lostFinalBreak) endAtTextEnd(ended, nullptr, false);
  QV_TRY(t_.reset(std::move(ended)));
  // The text now ends where a line break was: a block scalar ending there
  // would lose its final line break. Keep the break then.
  if (lostFinalBreak && !sameValuesBesides(*was.doc, *t_.doc, path)) {
    lines.emplace_back();
    QV_TRY(t_.reset(std::move(lines)));
  }
  std::string_view parent = parentOf(path);
  if (!parent.empty() && emptyBlock(blockNode(*t_.doc, parent))) return deleteKey(parent);
  return {};
}

}  // namespace quorvelin::yamlx
