#include "yamlx/text/text_lines.h"

#include "base/format.h"
#include "base/strings.h"
#include "yamlx/events.h"

namespace quorvelin::yamlx {

namespace {


std::string_view trimWhite(std::string_view s) {
  while (!s.empty() && isWhite(s.front())) s.remove_prefix(1);
  while (!s.empty() && isWhite(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::vector<std::string> splitPath(std::string_view path) {
  std::vector<std::string> parts;
  size_t pos = 0;
  for (;;) {
    size_t dot = path.find('.', pos);
    parts.emplace_back(path.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos));
    if (dot == std::string_view::npos) break;
    pos = dot + 1;
  }
  return parts;
}

int leadingSpaces(std::string_view line) {
  int n = 0;
  while (n < static_cast<int>(line.size()) && line[n] == ' ') ++n;
  return n;
}

int keyColumn(std::string_view line, bool textStart) {
  const LineMarks marks = MarksAtLineStart(line, textStart);
  return marks.columns + leadingSpaces(line.substr(marks.bytes));
}

bool blankOrComment(std::string_view line) {
  std::string_view t = trimWhite(line);
  return t.empty() || t.front() == '#';
}

trailingComment findTrailingComment(std::string_view line) {
  // No quote may follow the "#": only a "#" after the last quote can start one.
  size_t from = line.find_last_of("\"'");
  from = from == std::string_view::npos ? 0 : from + 1;
  for (size_t i = line.find('#', from); i != std::string_view::npos; i = line.find('#', i + 1)) {
    if (i == 0 || !isWhite(line[i - 1])) continue;
    size_t s = i;
    while (s > 0 && isWhite(line[s - 1])) --s;
    return trailingComment{s, i};
  }
  return {};
}

base::Error checkLineBreaks(std::string_view text) {
  int line = 1;
  for (size_t i = 0; i < text.size();) {
    const size_t n = base::LineBreakAt(text, i);
    if (n == 0) {
      ++i;
      continue;
    }
    const char* what = nullptr;
    if (text[i] == '\r' && n == 1) what = "a carriage return alone (CR)";
    else if (n == 2 && text[i] != '\r') what = "U+0085 (NEL)";
    else if (n == 3) what = text[i + 2] == '\xA8' ? "U+2028 (line separator)" : "U+2029 (paragraph separator)";
    if (what != nullptr)
      return base::Errorf("line %d ends with %s: save the file with LF or CRLF line ends to edit it here", line, what);
    ++line;
    i += n;
  }
  return {};
}

base::Result<textLines> textLines::make(std::string_view text) {
  textLines t;
  t.unwritable = checkLineBreaks(text);
  if (t.unwritable) t.unwritableText_ = std::string(text);
  for (std::string_view l : base::SplitLines(text)) {
    const size_t end = static_cast<size_t>(l.data() - text.data()) + l.size();
    t.lines.emplace_back(base::LineBreakAt(text, end) == 2 && text[end] == '\r' ? std::string_view(l.data(), l.size() + 1)
                                                                                : l);
  }
  QV_ASSIGN_OR_RETURN(t.doc, ParseText(text, ""));
  return t;
}

base::Error textLines::reset(std::vector<std::string> newLines) {
  if (unwritable) return unwritable;
  textLines next;
  next.lines = std::move(newLines);
  const std::string text = next.joined();
  // New lines come from callers: they must not bring a break that would
  // number the text's lines differently from its line table.
  QV_TRY(checkLineBreaks(text));
  QV_ASSIGN_OR_RETURN(next.doc, ParseText(text, ""));
  *this = std::move(next);
  return {};
}

std::string textLines::joined() const {
  if (unwritable) return unwritableText_;
  size_t n = 0;
  for (const std::string& l : lines) n += l.size() + 1;
  std::string out;
  out.reserve(n);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

base::Result<std::vector<entry>> textLines::entries(const Node& map, int last) const {
  std::vector<entry> out;
  const int n = static_cast<int>(map.Keys.size());
  // An inline map spread over several lines has no lines of its own per key.
  if (map.Flow && n > 0)
    return base::Errorf("line %d: a block written on one line ({...}) cannot be rewritten; write it one key a line",
                        map.KeyPos[0].Line);
  out.reserve(n);
  for (int i = 0; i < n; ++i) {
    entry e;
    e.key = map.Keys[i];
    e.keyLine = map.KeyPos[i].Line - 1;
    if (e.keyLine < 0 || e.keyLine >= count())
      return base::Errorf("line %d: the key %s lies outside the text's lines and cannot be rewritten", e.keyLine + 1,
                          e.key);
    e.col = keyColumn(lines[e.keyLine], e.keyLine == 0);
    if (i > 0 && out.back().keyLine == e.keyLine)
      return base::Errorf("line %d: a block written on one line ({...}) cannot be rewritten; write it one key a line",
                          e.keyLine + 1);
    out.push_back(std::move(e));
  }
  for (int i = 0; i < n; ++i) {
    entry& e = out[i];
    int end = i + 1 < n ? out[i + 1].keyLine - 1 : last;
    if (end >= count()) end = count() - 1;
    while (end > e.keyLine && blankOrComment(lines[end])) --end;
    if (end < e.keyLine) end = e.keyLine;
    e.end = end;
    const int floor = i > 0 ? out[i - 1].keyLine + 1 : 0;
    int start = e.keyLine;
    while (start - 1 >= floor) {
      std::string_view above = lines[start - 1];
      std::string_view t = trimWhite(above);
      if (t.empty() || t.front() != '#' || keyColumn(above, start - 1 == 0) != e.col) break;
      --start;
    }
    e.start = start;
  }
  for (int i = 0; i + 1 < n; ++i) {
    entry& e = out[i];
    if (e.end < out[i + 1].start) continue;
    int end = out[i + 1].start - 1;
    while (end > e.keyLine && blankOrComment(lines[end])) --end;
    if (end < e.keyLine) end = e.keyLine;
    e.end = end;
  }
  return out;
}

base::Result<std::optional<entry>> textLines::find(std::string_view path) const {
  std::vector<std::string> parts = splitPath(path);
  const Node* cur = doc.get();
  int last = count() - 1;
  std::string sofar;
  for (size_t p = 0; p < parts.size(); ++p) {
    if (cur == nullptr || cur->Kind != MapNode) return std::optional<entry>{};
    QV_ASSIGN_OR_RETURN(std::vector<entry> ents, entries(*cur, last));
    int idx = -1;
    for (size_t i = 0; i < ents.size(); ++i)
      if (ents[i].key == parts[p]) {
        idx = static_cast<int>(i);
        break;
      }
    if (idx < 0) return std::optional<entry>{};
    sofar = join(sofar, parts[p]);
    if (p + 1 == parts.size()) return std::optional<entry>(std::move(ents[idx]));
    const Node* value = cur->Values[idx].get();
    // An inline parent, also one whose keys go on below its key line
    // ("a: {\nc: 1}"): a key written into its lines would land outside it.
    if (value && value->Kind == MapNode && !value->Keys.empty() &&
        (value->Flow || value->KeyPos[0].Line - 1 == ents[idx].keyLine))
      return base::Errorf("line %d: %s is written on one line ({...}); write it one key a line to upgrade",
                          ents[idx].keyLine + 1, sofar);
    last = ents[idx].end;
    cur = value;
  }
  return std::optional<entry>{};
}

const Node* blockNode(const Node& root, std::string_view path) {
  const Node* cur = &root;
  for (const std::string& part : splitPath(path)) {
    if (cur == nullptr || cur->Kind != MapNode) return nullptr;
    cur = cur->Get(part);
  }
  return cur;
}

bool sameValues(const Node& a, const Node& b) {
  std::vector<std::pair<const Node*, const Node*>> work = {{&a, &b}};
  while (!work.empty()) {
    auto [x, y] = work.back();
    work.pop_back();
    if (x->Kind != y->Kind) return false;
    switch (x->Kind) {
      case MapNode:
        if (x->Keys.size() != y->Keys.size()) return false;
        for (size_t i = 0; i < x->Keys.size(); ++i) {
          const Node* v = y->Get(x->Keys[i]);
          if (!v) return false;
          work.emplace_back(x->Values[i].get(), v);
        }
        break;
      case SeqNode:
        if (x->Items.size() != y->Items.size()) return false;
        for (size_t i = 0; i < x->Items.size(); ++i) work.emplace_back(x->Items[i].get(), y->Items[i].get());
        break;
      case ScalarNode:
        if (x->IsStr != y->IsStr || x->Str != y->Str || x->Raw != y->Raw) return false;
        break;
      case NullNode: break;
    }
  }
  return true;
}

namespace {

// Removes the key at `parts` and then every map on the way down to it left
// without keys, from the deepest up. A null on the way counts as an empty
// map, as the patches treat it (the tree is a copy).
void removeWithEmptyParents(Node& root, const std::vector<std::string>& parts) {
  std::vector<Node*> chain = {&root};
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    Node* next = chain.back()->Get(parts[i]);
    if (next != nullptr && next->Kind == NullNode) next->Kind = MapNode;
    if (next == nullptr || next->Kind != MapNode) break;
    chain.push_back(next);
  }
  if (chain.size() == parts.size()) chain.back()->Delete(parts.back());
  for (size_t i = chain.size() - 1; i > 0; --i) {
    if (!chain[i]->Keys.empty()) return;
    chain[i - 1]->Delete(parts[i - 1]);
  }
}

}  // namespace

bool sameValuesBesides(const Node& before, const Node& after, std::string_view path) {
  const std::vector<std::string> parts = splitPath(path);
  NodePtr a = before.clone(), b = after.clone();
  removeWithEmptyParents(*a, parts);
  removeWithEmptyParents(*b, parts);
  return sameValues(*a, *b);
}

}  // namespace quorvelin::yamlx
