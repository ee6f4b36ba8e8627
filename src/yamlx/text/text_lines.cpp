#include "yamlx/text/text_lines.h"

#include "base/format.h"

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

base::Result<textLines> textLines::make(std::string_view text) {
  textLines t;
  size_t pos = 0;
  for (;;) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) {
      t.lines.emplace_back(text.substr(pos));
      break;
    }
    t.lines.emplace_back(text.substr(pos, nl - pos));
    pos = nl + 1;
  }
  QV_ASSIGN_OR_RETURN(t.doc, ParseText(text, ""));
  return t;
}

base::Error textLines::reset(std::vector<std::string> newLines) {
  textLines next;
  next.lines = std::move(newLines);
  QV_ASSIGN_OR_RETURN(next.doc, ParseText(next.joined(), ""));
  *this = std::move(next);
  return {};
}

std::string textLines::joined() const {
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
  out.reserve(n);
  for (int i = 0; i < n; ++i) {
    entry e;
    e.key = map.Keys[i];
    e.keyLine = map.KeyPos[i].Line - 1;
    if (e.keyLine < 0 || e.keyLine >= count()) throw base::InternalError("yamlx: a key line outside its text");
    e.col = leadingSpaces(lines[e.keyLine]);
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
      if (t.empty() || t.front() != '#' || leadingSpaces(above) != e.col) break;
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
    if (value && value->Kind == MapNode && !value->Keys.empty() && value->KeyPos[0].Line - 1 == ents[idx].keyLine)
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

}  // namespace quorvelin::yamlx
