#include "yamlx/text/expand_flow.h"

#include <algorithm>
#include <set>

#include "base/format.h"
#include "yamlx/text/syntax.h"
#include "yamlx/text/text_lines.h"

namespace quorvelin::yamlx {

namespace {

// An inline map written again as a block: only its own bytes change (from
// the blanks before its "{" to its "}"), so every other line stays as it is.
class Expander {
 public:
  Expander(const SynDoc& doc, const std::set<const SynNode*>& marked, Expansion& work)
      : doc_(doc), src_(doc.text), marked_(marked), work_(work),
        eol_(doc.text.find("\r\n") != std::string::npos ? "\r\n" : "\n") {}

  // The block text of a marked map whose holding key stands at `holderCol`
  // (spaces before it): a line for each entry, two columns further in.
  base::Result<std::string> expand(const SynNode& m, int holderCol, bool outermost) {
    std::string out;
    std::string p = props(m);
    if (!p.empty()) out += " " + p.substr(0, p.size() - 1);
    const std::string indent(static_cast<size_t>(holderCol + 2), ' ');
    if (outermost) {
      // Comments inside an inline map written over several lines.
      for (const SynComment& c : doc_.comments)
        if (c.offset >= m.spanStart && c.offset < m.spanEnd) out += eol_ + indent + c.text;
    }
    for (const SynEntry& e : m.entries) {
      QV_ASSIGN_OR_RETURN(std::string key, oneLine(*e.key));
      out += eol_ + indent + key + ":";
      if (marked_.contains(e.value.get())) {
        QV_ASSIGN_OR_RETURN(std::string inner, expand(*e.value, holderCol + 2, false));
        out += inner;
        continue;
      }
      QV_ASSIGN_OR_RETURN(std::string v, oneLine(*e.value));
      if (!v.empty()) out += " " + v;
    }
    return out;
  }

 private:
  // A node as written when it stands on one line, else in flow style.
  base::Result<std::string> oneLine(const SynNode& n) {
    std::string_view t = n.text(src_);
    if (t.find('\n') == std::string_view::npos && t.find('\r') == std::string_view::npos &&
        n.style != ScalarStyle::Literal && n.style != ScalarStyle::Folded)
      return std::string(t);
    return flowText(n, work_);
  }

  const SynDoc& doc_;
  std::string_view src_;
  const std::set<const SynNode*>& marked_;
  Expansion& work_;
  std::string eol_;
};

}  // namespace

base::Result<std::string> ExpandFlowParents(std::string_view text, const std::vector<std::string>& paths,
                                            const TextLimits& limits) {
  QV_ASSIGN_OR_RETURN(SynDoc doc, ParseSyntax(text));
  if (doc.docs.size() != 1 || !doc.root() || doc.root()->kind != SynKind::Map) return std::string(text);
  std::set<const SynNode*> marked;
  for (const std::string& path : paths) {
    std::vector<std::string> parts = splitPath(path);
    const SynNode* cur = doc.root();
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      const SynEntry* e = cur->entry(parts[i]);
      if (!e || e->value->kind != SynKind::Map) break;
      if (e->value->flow) marked.insert(e->value.get());
      cur = e->value.get();
    }
  }
  if (marked.empty()) return std::string(text);
  // The lines written here end like the file's lines, LF or CRLF.
  QV_TRY(checkLineBreaks(text));

  struct Edit {
    int64_t start, end;
    std::string text;
  };
  std::vector<Edit> edits;
  Expansion budget(limits);
  Expander ex(doc, marked, budget);
  // The outermost marked maps: marked values of unmarked maps.
  std::vector<const SynNode*> work = {doc.root()};
  while (!work.empty()) {
    const SynNode* m = work.back();
    work.pop_back();
    for (const SynEntry& e : m->entries) {
      const SynNode* v = e.value.get();
      if (v->kind != SynKind::Map) continue;
      if (!marked.contains(v)) {
        work.push_back(v);
        continue;
      }
      int64_t start = v->spanStart;
      while (start > 0 && (doc.text[start - 1] == ' ' || doc.text[start - 1] == '\t')) --start;
      int64_t keyLine = lineStartOf(doc.text, e.key->spanStart);
      int holderCol = static_cast<int>(e.key->spanStart - keyLine);
      QV_ASSIGN_OR_RETURN(std::string block, ex.expand(*v, holderCol, true));
      edits.push_back(Edit{start, v->spanEnd, std::move(block)});
    }
  }
  std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.start > b.start; });
  std::string out = doc.text;
  for (const Edit& e : edits) out.replace(e.start, e.end - e.start, e.text);

  QV_ASSIGN_OR_RETURN(SynDoc before, decodePlain(text, limits));
  base::Result<SynDoc> after = decodePlain(out, limits);
  if (!after) return base::Errorf("expand inline map: %w", after.error());
  if (after->docs.size() != before.docs.size()) return base::New("expanding an inline map changed its values");
  QV_ASSIGN_OR_RETURN(bool same, plainEqual(before.root(), after->root(), budget));
  if (!same) return base::New("expanding an inline map changed its values");
  return out;
}

}  // namespace quorvelin::yamlx
