#include "yamlx/text/syntax.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>
#include <utility>

#include "base/format.h"
#include "base/strings.h"
#include "yamlx/build.h"
#include "yamlx/events.h"
#include "yamlx/text/emit.h"
#include "yamlx/node.h"

namespace quorvelin::yamlx {

namespace {

constexpr std::string_view tagPrefix = "tag:yaml.org,2002:";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

int64_t sz(std::string_view s) { return static_cast<int64_t>(s.size()); }

// The offset of a block list item's "-": the last "-" before the item's
// start, over blanks, line breaks and comment lines. Lines are the parser's
// (a lone carriage return, U+0085, U+2028 and U+2029 end one too), or a
// comment on a line above would hide the lines after it.
int64_t dashOffset(std::string_view src, int64_t start) {
  int64_t q = start - 1;
  while (q >= 0 && isBlank(src[q])) --q;
  if (q >= 0 && src[q] == '-') return q;
  size_t ls = base::LineStart(src, static_cast<size_t>(start));
  while (ls > 0) {
    const size_t ps = base::LineStart(src, ls - 1);  // the line above
    size_t pe = ps;
    while (pe < ls && base::LineBreakAt(src, pe) == 0) ++pe;
    std::string_view line = src.substr(ps, pe - ps);
    size_t cut = line.size();
    for (size_t i = 0; i < line.size(); ++i)
      if (line[i] == '#' && (i == 0 || isBlank(line[i - 1]))) {
        cut = i;
        break;
      }
    line = line.substr(0, cut);
    while (!line.empty() && isBlank(line.back())) line.remove_suffix(1);
    if (!line.empty()) return line.back() == '-' ? static_cast<int64_t>(ps + line.size()) - 1 : start;
    ls = ps;
  }
  return start;
}

// The end of a block scalar's span: the end of its last content line.
int64_t blockScalarEnd(std::string_view src, int64_t start) {
  const int64_t hs = lineStartOf(src, start);
  int headIndent = 0;
  while (hs + headIndent < sz(src) && src[hs + headIndent] == ' ') ++headIndent;
  int64_t end = -1;
  int first = -1;
  int64_t p = lineEndOf(src, start);
  while (p < sz(src)) {
    int64_t ls = p + 1;
    if (ls > sz(src)) break;
    int64_t le = lineEndOf(src, ls);
    std::string_view line = src.substr(ls, le - ls);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    int ind = 0;
    while (ind < static_cast<int>(line.size()) && line[ind] == ' ') ++ind;
    bool blank = line.find_first_not_of(" \t") == std::string_view::npos;
    if (!blank) {
      if (first < 0) {
        if (ind <= headIndent) break;
        first = ind;
      } else if (ind < first) {
        break;
      }
      end = ls + sz(line);
    }
    p = le;
  }
  if (end >= 0) return end;
  int64_t e = start;
  while (e < sz(src) && src[e] != '|' && src[e] != '>' && src[e] != '\n') ++e;
  while (e < sz(src) && !isBlank(src[e]) && src[e] != '\n' && src[e] != '\r') ++e;
  return e;
}

struct Comment {
  int64_t offset;
  int line;
  std::string text;
  bool trailing;
};

struct Slot {
  int64_t offset;
  int line;
  SynEntry* entry = nullptr;  // a map entry
  SynNode* list = nullptr;    // or a list's item
  size_t item = 0;
  int64_t regionEnd = 0;  // where comment lines after it still belong below it
};

class Builder {
 public:
  explicit Builder(SynDoc& doc) : doc_(doc), src_(doc.text) {}
  base::Error Run();

 private:
  struct Frame {
    SynPtr node;
    SynPtr key;
    bool haveKey = false;
  };
  void complete(SynPtr n);
  void finishCollection(SynNode& n, int64_t endOffset);
  void attachComments();
  int lineOf(int64_t off) const {
    return static_cast<int>(std::upper_bound(lineStarts_.begin(), lineStarts_.end(), off) - lineStarts_.begin());
  }

  SynDoc& doc_;
  std::string_view src_;
  std::vector<Frame> stack_;
  std::unordered_map<std::string, const SynNode*> anchors_;
  std::vector<std::pair<int64_t, int64_t>> covered_;
  std::vector<int64_t> lineStarts_;
};

void Builder::complete(SynPtr n) {
  if (!n->anchor.empty()) anchors_[n->anchor] = n.get();
  if (stack_.empty()) {
    doc_.docs.back() = std::move(n);
    return;
  }
  Frame& f = stack_.back();
  if (f.node->kind == SynKind::Seq) {
    f.node->items.push_back(std::move(n));
    return;
  }
  if (!f.haveKey) {
    f.key = std::move(n);
    f.haveKey = true;
    return;
  }
  SynEntry e;
  e.key = std::move(f.key);
  e.value = std::move(n);
  f.node->entries.push_back(std::move(e));
  f.haveKey = false;
}

void Builder::finishCollection(SynNode& n, int64_t endOffset) {
  if (n.flow) {
    n.spanStart = n.start.offset;
    n.spanEnd = endOffset;
    n.itemHead.resize(n.items.size());
    return;
  }
  int64_t end = n.start.offset;
  if (n.kind == SynKind::Seq) {
    n.itemHead.resize(n.items.size());
    for (const SynPtr& it : n.items) {
      n.dash.push_back(dashOffset(src_, it->start.offset));
      end = std::max(end, it->spanEnd);
    }
    n.spanStart = n.dash.empty() ? n.start.offset : n.dash.front();
  } else {
    for (const SynEntry& e : n.entries) end = std::max({end, e.key->spanEnd, e.value->spanEnd});
    n.spanStart = n.entries.empty() ? n.start.offset : n.entries.front().key->spanStart;
  }
  n.spanEnd = end;
}

base::Error Builder::Run() {
  EventReader reader(src_);
  for (;;) {
    QV_ASSIGN_OR_RETURN(const Event* ev, reader.Next());
    const Event& e = *ev;
    if (e.type == EventType::StreamEnd) break;
    switch (e.type) {
      case EventType::DocumentStart: doc_.docs.emplace_back(); break;
      case EventType::Scalar: {
        auto n = std::make_unique<SynNode>();
        n->kind = SynKind::Scalar;
        n->start = e.start;
        n->tokenEnd = e.end.offset;
        n->value = e.value;
        n->style = e.style;
        n->tag = e.tag;
        n->anchor = e.anchor;
        n->spanStart = e.start.offset;
        if (e.style == ScalarStyle::Literal || e.style == ScalarStyle::Folded) {
          n->spanEnd = blockScalarEnd(src_, e.start.offset);
          // The header line may carry a comment; the content may not.
          covered_.emplace_back(std::min(lineEndOf(src_, e.start.offset), e.end.offset), e.end.offset);
        } else {
          n->spanEnd = e.end.offset;
          covered_.emplace_back(e.start.offset, e.end.offset);
        }
        complete(std::move(n));
        break;
      }
      case EventType::Alias: {
        auto it = anchors_.find(e.anchor);
        if (it == anchors_.end())
          return base::New(base::Sprintf("[%d:%d] unknown anchor '%s' referenced", e.start.line, e.start.column,
                                         e.anchor));
        auto n = std::make_unique<SynNode>();
        n->kind = SynKind::Alias;
        n->start = e.start;
        n->value = e.anchor;
        n->target = it->second;
        n->spanStart = e.start.offset;
        n->spanEnd = n->tokenEnd = e.end.offset;
        covered_.emplace_back(e.start.offset, e.end.offset);
        // The alias node carries no anchor of its own.
        if (stack_.empty()) {
          doc_.docs.back() = std::move(n);
        } else {
          complete(std::move(n));
        }
        break;
      }
      case EventType::SequenceStart:
      case EventType::MappingStart: {
        if (static_cast<int>(stack_.size()) >= maxTreeDepth)
          return base::New(base::Sprintf("[%d:%d] more than %d levels of nesting", e.start.line, e.start.column,
                                         maxTreeDepth));
        auto n = std::make_unique<SynNode>();
        n->kind = e.type == EventType::MappingStart ? SynKind::Map : SynKind::Seq;
        n->flow = e.flow;
        n->start = e.start;
        n->tag = e.tag;
        n->anchor = e.anchor;
        stack_.push_back(Frame{std::move(n), nullptr, false});
        break;
      }
      case EventType::SequenceEnd:
      case EventType::MappingEnd: {
        SynPtr n = std::move(stack_.back().node);
        stack_.pop_back();
        finishCollection(*n, e.end.offset);
        complete(std::move(n));
        break;
      }
      default: break;
    }
  }
  attachComments();
  return {};
}

// The end of the text whose comment lines after an entry or item, with no
// other entry or item after them there, go below it: its value's (an empty
// one has no span to go by), or for an inline block the whole block's.
int64_t regionOf(const SynNode& parent, const SynNode& value) {
  if (parent.flow) return parent.spanEnd;
  return value.spanEnd > value.spanStart ? value.spanEnd : 0;
}

void Builder::attachComments() {
  lineStarts_.push_back(0);
  // Lines as the parser counts them: a lone carriage return (or U+0085,
  // U+2028, U+2029) ends one too, and a comment after it is on a line of its own.
  for (int64_t i = 0; i < sz(src_);) {
    const int64_t br = static_cast<int64_t>(base::LineBreakAt(src_, static_cast<size_t>(i)));
    i += br > 0 ? br : 1;
    if (br > 0) lineStarts_.push_back(i);
  }
  std::sort(covered_.begin(), covered_.end());
  std::vector<Comment> comments;
  size_t ci = 0;
  for (int64_t i = 0; i < sz(src_); ++i) {
    while (ci < covered_.size() && covered_[ci].second <= i) ++ci;
    if (ci < covered_.size() && covered_[ci].first <= i) {
      i = covered_[ci].second - 1;
      continue;
    }
    if (src_[i] != '#') continue;
    // A comment ends at any line break the parser knows, so no text after a
    // lone carriage return (or U+0085, U+2028, U+2029) is taken into it.
    const int64_t ls = static_cast<int64_t>(base::LineStart(src_, static_cast<size_t>(i)));
    if (i > 0 && !isBlank(src_[i - 1]) && ls != i) continue;
    int64_t le = i;
    while (le < sz(src_) && base::LineBreakAt(src_, static_cast<size_t>(le)) == 0) ++le;
    std::string text(src_.substr(i, le - i));
    // The parser passes over byte-order marks at the start of a line: a
    // comment behind them still stands on a line of its own.
    std::string_view lead = src_.substr(ls, i - ls);
    lead.remove_prefix(MarksAtLineStart(lead, ls == 0).bytes);
    bool trailing = lead.find_first_not_of(" \t") != std::string_view::npos;
    doc_.comments.push_back(SynComment{i, text});
    comments.push_back(Comment{i, lineOf(i), std::move(text), trailing});
    i = le - 1;
  }
  if (comments.empty() || doc_.docs.empty() || !doc_.docs.front()) return;

  std::vector<Slot> slots;
  std::vector<SynNode*> work = {doc_.docs.front().get()};
  // Pre-order, so the slots come in document order.
  while (!work.empty()) {
    SynNode* n = work.back();
    work.pop_back();
    if (n->kind == SynKind::Map) {
      for (auto e = n->entries.rbegin(); e != n->entries.rend(); ++e) work.push_back(e->value.get());
      for (SynEntry& e : n->entries)
        slots.push_back(Slot{e.key->spanStart, lineOf(e.key->spanStart), &e, nullptr, 0, regionOf(*n, *e.value)});
    } else if (n->kind == SynKind::Seq) {
      for (auto it = n->items.rbegin(); it != n->items.rend(); ++it) work.push_back(it->get());
      for (size_t i = 0; i < n->items.size(); ++i) {
        int64_t off = n->flow ? n->items[i]->spanStart : n->dash[i];
        slots.push_back(Slot{off, lineOf(off), nullptr, n, i, regionOf(*n, *n->items[i])});
      }
    }
  }
  std::stable_sort(slots.begin(), slots.end(), [](const Slot& a, const Slot& b) { return a.offset < b.offset; });

  SynNode* root = doc_.docs.front().get();
  auto lineComment = [](const Slot& s) -> std::string& {
    return s.entry ? s.entry->line : s.list->items[s.item]->comment;
  };
  auto footOf = [](const Slot& s) -> std::vector<std::string>& {
    return s.entry ? s.entry->foot : s.list->items[s.item]->foot;
  };
  auto heads = [](const Slot& s) -> std::vector<std::string>& {
    return s.entry ? s.entry->head : s.list->itemHead[s.item];
  };
  auto blankBetween = [&](int fromLine, int toLine) {  // lines strictly between, 1-based
    for (int l = fromLine + 1; l < toLine; ++l) {
      int64_t i = lineStarts_[l - 1];
      while (i < lineStarts_[l] && base::LineBreakAt(src_, static_cast<size_t>(i)) == 0 && isBlank(src_[i])) ++i;
      if (i == lineStarts_[l] || base::LineBreakAt(src_, static_cast<size_t>(i)) > 0) return true;
    }
    return false;
  };
  // The comment lines gathered for each slot's head, with their lines.
  std::vector<std::vector<const Comment*>> groups(slots.size());
  std::vector<const Comment*> tail;
  for (const Comment& c : comments) {
    if (c.trailing) {
      auto first = std::lower_bound(slots.begin(), slots.end(), c.line,
                                    [](const Slot& s, int line) { return s.line < line; });
      const Slot* at = nullptr;
      if (first != slots.end() && first->line == c.line && first->offset < c.offset) {
        at = &*first;
      } else {
        auto after = std::lower_bound(slots.begin(), slots.end(), c.offset,
                                      [](const Slot& s, int64_t off) { return s.offset < off; });
        if (after != slots.begin()) {
          at = &*(after - 1);
        } else if (after != slots.end()) {
          // Before the first entry or item (on the top node's tag or anchor
          // line, or after "---"): it joins the comments above that one.
          groups[static_cast<size_t>(after - slots.begin())].push_back(&c);
          continue;
        }
      }
      if (at) {
        // One comment stands at the end of the line; a second one for the
        // same entry or item (a flow block over several lines) goes below
        // it, each staying a comment of its own.
        // Comment lines already below it (ones written between a key and a
        // value on a later line) come first.
        std::string& l = lineComment(*at);
        if (l.empty() && footOf(*at).empty()) l = c.text;
        else footOf(*at).push_back(c.text);
      } else {
        tail.push_back(&c);
      }
      continue;
    }
    auto next = std::upper_bound(slots.begin(), slots.end(), c.offset,
                                 [](int64_t off, const Slot& s) { return off < s.offset; });
    if (next != slots.begin()) {
      // A comment line between a key (or "-") and its value written on a
      // later line, or after the last entry or item of an inline block, with
      // no entry or item after it there, is printed below the value: it goes
      // there now, so that the comment at the end of the value's (or the
      // block's last) line follows it.
      const Slot& prev = *(next - 1);
      if (c.offset < prev.regionEnd && (next == slots.end() || next->offset >= prev.regionEnd)) {
        footOf(prev).push_back(c.text);
        continue;
      }
    }
    if (next == slots.end()) tail.push_back(&c);
    else groups[next - slots.begin()].push_back(&c);
  }
  for (size_t i = 0; i < slots.size(); ++i) {
    if (groups[i].empty()) continue;
    std::vector<std::string>& h = heads(slots[i]);
    for (size_t k = 0; k < groups[i].size(); ++k) {
      if (k > 0 && blankBetween(groups[i][k - 1]->line, groups[i][k]->line)) h.emplace_back();
      h.push_back(groups[i][k]->text);
    }
    if (blankBetween(groups[i].back()->line, slots[i].line)) h.emplace_back();
  }
  for (size_t k = 0; k < tail.size(); ++k) {
    if (k > 0 && blankBetween(tail[k - 1]->line, tail[k]->line)) root->foot.emplace_back();
    root->foot.push_back(tail[k]->text);
  }
}

std::string tagText(std::string_view tag);

// ---- plain values -----------------------------------------------------------------------------

ScalarTag coreTag(const SynNode& n) {
  if (n.tag.starts_with(tagPrefix)) {
    std::string_view t = std::string_view(n.tag).substr(tagPrefix.size());
    if (t == "str") return ScalarTag::Str;
    if (t == "null") return ScalarTag::Null;
    if (t == "bool") return ScalarTag::Bool;
    if (t == "int" || t == "float") {
      ScalarTag r = ResolvePlain(n.value);
      if (t == "int" && r == ScalarTag::Int) return r;
      if (t == "float" && (r == ScalarTag::Float || r == ScalarTag::Int || r == ScalarTag::Inf || r == ScalarTag::NaN))
        return r == ScalarTag::Int ? ScalarTag::Float : r;
      return ScalarTag::Str;
    }
  }
  if (n.style != ScalarStyle::Plain || n.tag == "!") return ScalarTag::Str;
  return ResolvePlain(n.value);
}

// A scalar's value in one comparable text: its kind and its normal form.
std::string scalarKey(const SynNode& n) {
  ScalarTag t = coreTag(n);
  std::string_view v = n.value;
  switch (t) {
    case ScalarTag::Null: return "n";
    case ScalarTag::Bool: return v.starts_with('t') || v.starts_with('T') ? "btrue" : "bfalse";
    case ScalarTag::Inf: return v.starts_with('-') ? "f-inf" : "f+inf";
    case ScalarTag::NaN: return "fnan";
    case ScalarTag::Int: {
      bool neg = false;
      std::string_view b = v;
      if (!b.empty() && (b[0] == '-' || b[0] == '+')) {
        neg = b[0] == '-';
        b.remove_prefix(1);
      }
      int base = 10;
      if (b.size() > 2 && b[0] == '0' && (b[1] == 'x' || b[1] == 'o')) {
        base = b[1] == 'x' ? 16 : 8;
        b.remove_prefix(2);
      }
      uint64_t u = 0;
      auto r = std::from_chars(b.data(), b.data() + b.size(), u, base);
      if (r.ec != std::errc() || r.ptr != b.data() + b.size()) return "i" + std::string(v);
      if (u == 0) neg = false;
      return std::string("i") + (neg ? "-" : "") + std::to_string(u);
    }
    case ScalarTag::Float: {
      std::string_view b = v;
      if (!b.empty() && b[0] == '+') b.remove_prefix(1);
      double d = 0;
      auto r = std::from_chars(b.data(), b.data() + b.size(), d);
      if (r.ec != std::errc() && r.ec != std::errc::result_out_of_range) return "f" + std::string(v);
      if (d == 0) d = 0;  // -0 equals 0
      char buf[64];
      auto w = std::to_chars(buf, buf + sizeof buf, d);
      return "f" + std::string(buf, w.ptr);
    }
    case ScalarTag::Str: break;
  }
  return "s" + n.value;
}

// What the walks below share: the operation's budget and how deep they are.
// Nesting comes from the text (at most maxTreeDepth levels) and from aliases
// inside aliased nodes, so depth past twice the text's limit can only be
// aliasing, and it is refused before the stack runs out.
struct PlainWalk {
  Expansion& work;
  // The effective entries of each map merged somewhere, computed once: a
  // chain of maps each merging the one before twice would otherwise double
  // its work per level.
  std::unordered_map<const SynNode*, std::vector<std::pair<const SynNode*, const SynNode*>>> merged;
  bool enter(const SynNode& at, int depth) {
    if (depth > 2 * maxTreeDepth) work.refuse(at);
    return !work.over();
  }
};

std::string flowIn(const SynNode& node, PlainWalk& w, bool expanded, int depth);

std::string keyOf(const SynNode* k, PlainWalk& w, bool expanded, int depth) {
  if (k && k->kind == SynKind::Alias) expanded = true;
  k = resolve(k);
  if (!k) return "n";
  if (k->kind == SynKind::Scalar) return scalarKey(*k);
  return "c" + flowIn(*k, w, expanded, depth);
}

using Entries = std::vector<std::pair<const SynNode*, const SynNode*>>;

bool isMergeKey(const SynNode* k) {
  return k && k->kind == SynKind::Scalar && k->style == ScalarStyle::Plain && k->tag.empty() && k->value == "<<";
}

// The entries of a map as a reader sees them: explicit keys over merged ones.
// Every merged map and every entry taken from one counts as expanded work.
void effective(const SynNode& m, Entries& out, PlainWalk& w, bool expanded, int depth) {
  if (!w.enter(m, depth)) return;
  std::unordered_map<std::string, size_t> seen;
  std::vector<const SynNode*> merges;
  for (const SynEntry& e : m.entries) {
    if (isMergeKey(e.key.get())) {
      merges.push_back(resolve(e.value.get()));
      continue;
    }
    std::string k = keyOf(e.key.get(), w, expanded, depth + 1);
    if (auto it = seen.find(k); it != seen.end()) {
      out[it->second].second = e.value.get();
      continue;
    }
    seen.emplace(std::move(k), out.size());
    out.emplace_back(e.key.get(), e.value.get());
  }
  for (const SynNode* src : merges) {
    std::vector<const SynNode*> maps;
    if (src && src->kind == SynKind::Seq) {
      for (const SynPtr& it : src->items) maps.push_back(resolve(it.get()));
    } else {
      maps.push_back(src);
    }
    for (const SynNode* mm : maps) {
      if (!mm || mm->kind != SynKind::Map) continue;
      if (!w.work.spend(*mm)) return;
      auto cached = w.merged.find(mm);
      if (cached == w.merged.end()) {
        Entries inner;
        effective(*mm, inner, w, true, depth + 1);
        if (w.work.over()) return;
        cached = w.merged.emplace(mm, std::move(inner)).first;
      }
      // The map's nodes stay where they are while it grows.
      const Entries& inner = cached->second;
      for (const auto& kv : inner) {
        if (!w.work.spend(*mm)) return;
        if (seen.emplace(keyOf(kv.first, w, true, depth + 1), out.size()).second) out.push_back(kv);
      }
    }
  }
}

bool equalIn(const SynNode* a, const SynNode* b, PlainWalk& w, bool expanded, int depth) {
  if ((a && a->kind == SynKind::Alias) || (b && b->kind == SynKind::Alias)) expanded = true;
  a = resolve(a);
  b = resolve(b);
  if (!a || !b) return a == b;
  if (!w.enter(*a, depth) || (expanded && !w.work.spend(*a))) return false;
  if (a->kind != b->kind) return a->isNull() && b->isNull();
  switch (a->kind) {
    case SynKind::Scalar: return scalarKey(*a) == scalarKey(*b);
    case SynKind::Seq:
      if (a->items.size() != b->items.size()) return false;
      for (size_t i = 0; i < a->items.size(); ++i)
        if (!equalIn(a->items[i].get(), b->items[i].get(), w, expanded, depth + 1)) return false;
      return true;
    case SynKind::Map: {
      Entries ea, eb;
      effective(*a, ea, w, expanded, depth + 1);
      effective(*b, eb, w, expanded, depth + 1);
      if (w.work.over() || ea.size() != eb.size()) return false;
      std::unordered_map<std::string, const SynNode*> index;
      for (auto& [k, v] : eb) index.emplace(keyOf(k, w, expanded, depth + 1), v);
      for (auto& [k, v] : ea) {
        auto it = index.find(keyOf(k, w, expanded, depth + 1));
        if (it == index.end() || !equalIn(v, it->second, w, expanded, depth + 1)) return false;
      }
      return true;
    }
    case SynKind::Alias: return false;
  }
  return false;
}

// A scalar that is not a text, written so that it reads back as the same
// kind: as written when the text alone resolves to that kind; a whole number
// tagged as a float with ".0" added; anything else with its tag.
std::string nonTextScalar(const SynNode& n, ScalarTag t) {
  ScalarTag plain = ResolvePlain(n.value);
  if (plain == t) return n.value;
  if (t == ScalarTag::Float && plain == ScalarTag::Int) {
    std::string_view digits = n.value;
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
    if (std::all_of(digits.begin(), digits.end(), base::IsASCIIDigit)) return n.value + ".0";
  }
  return tagText(n.tag) + " " + EmitText(n.value, true);
}

std::string flowIn(const SynNode& node, PlainWalk& w, bool expanded, int depth) {
  if (node.kind == SynKind::Alias) expanded = true;
  const SynNode* n = resolve(&node);
  if (!n) return "null";
  if (!w.enter(*n, depth)) return {};
  switch (n->kind) {
    case SynKind::Scalar: {
      ScalarTag t = coreTag(*n);
      std::string s = t == ScalarTag::Null ? "null" : t == ScalarTag::Str ? EmitText(n->value, true) : nonTextScalar(*n, t);
      if (expanded && !w.work.spend(*n, static_cast<int64_t>(s.size()))) return {};
      return s;
    }
    case SynKind::Seq: {
      if (expanded && !w.work.spend(*n, 2)) return {};
      std::string s = "[";
      for (size_t i = 0; i < n->items.size(); ++i) {
        if (i) s += ", ";
        s += flowIn(*n->items[i], w, expanded, depth + 1);
        if (w.work.over()) return {};
      }
      return s + "]";
    }
    case SynKind::Map: {
      if (expanded && !w.work.spend(*n, 2)) return {};
      Entries es;
      effective(*n, es, w, expanded, depth + 1);
      std::string s = "{";
      for (size_t i = 0; i < es.size() && !w.work.over(); ++i) {
        if (i) s += ", ";
        s += flowIn(*es[i].first, w, expanded, depth + 1) + ": " + flowIn(*es[i].second, w, expanded, depth + 1);
      }
      return w.work.over() ? std::string() : s + "}";
    }
    case SynKind::Alias: break;
  }
  return "null";
}

// ---- printing ---------------------------------------------------------------------------------

std::string tagText(std::string_view tag) {
  if (tag.empty()) return {};
  if (tag.starts_with(tagPrefix)) return "!!" + std::string(tag.substr(tagPrefix.size()));
  if (tag.starts_with("!")) return std::string(tag);
  return "!<" + std::string(tag) + ">";
}


bool anyComment(const SynNode& n);
bool anyComment(const SynEntry& e) {
  return !e.head.empty() || !e.line.empty() || !e.foot.empty() || (e.value && anyComment(*e.value));
}
bool anyComment(const SynNode& n) {
  if (!n.comment.empty() || !n.foot.empty()) return true;
  for (const auto& h : n.itemHead)
    if (!h.empty()) return true;
  for (const SynEntry& e : n.entries)
    if (anyComment(e)) return true;
  for (const SynPtr& it : n.items)
    if (anyComment(*it)) return true;
  return false;
}

class Printer {
 public:
  explicit Printer(std::string_view src) : src_(src) {}
  std::string out;

  void document(const SynNode& root) {
    if (isBlock(root)) {
      const std::string p = props(root);
      if (p.empty()) {
        block(root, 0, false);
        return;
      }
      // The comments above the first key or item come before the property
      // line: in the text they stand above it or at its end, and so keep
      // their order.
      if (root.kind == SynKind::Map) {
        comments(root.entries.front().head, 0);
        out += p + "\n";
        block(root, 0, true);
      } else {
        if (!root.itemHead.empty()) comments(root.itemHead.front(), 0);
        out += p + "\n";
        skipFirstItemHead_ = true;
        block(root, 0, false);
      }
    } else {
      // A scalar or empty top node holds every comment of the text below it.
      // An empty one is written as a document start, which an empty text
      // would not be.
      std::string t = inlineText(root, false);
      out += t.empty() ? "---" : t;
      endLine(root.comment);
      comments(root.foot, 0);
    }
  }

 private:
  static std::string sp(int n) { return std::string(static_cast<size_t>(n), ' '); }

  void comments(const std::vector<std::string>& lines, int indent) {
    for (const std::string& l : lines) out += l.empty() ? "\n" : sp(indent) + l + "\n";
  }
  void endLine(const std::string& comment) {
    if (!comment.empty()) out += "  " + comment;
    out += "\n";
  }

  // A map or list printed as lines: a non-empty block, or an inline one that
  // holds comments.
  bool isBlock(const SynNode& n) const {
    if (n.kind == SynKind::Map) return !n.entries.empty() && (!n.flow || anyComment(n));
    if (n.kind == SynKind::Seq) return !n.items.empty() && (!n.flow || anyComment(n));
    return false;
  }

  // A literal block for a text with line breaks, when one reads back exactly.
  bool literalFits(const std::string& v) const {
    if (v.find('\n') == std::string::npos || v.empty()) return false;
    if (v[0] == ' ' || v[0] == '\t' || v[0] == '\n') return false;
    return rawSafe(v, true);
  }

  std::string scalarText(const SynNode& n, bool flow) {
    std::string_view tok = src_.substr(n.spanStart, n.tokenEnd - n.spanStart);
    bool block = n.style == ScalarStyle::Literal || n.style == ScalarStyle::Folded;
    if (!block && !base::HasLineBreak(tok)) {
      if (tok.empty() && flow) return "null";
      // Only an anchor or a tag: a blank after it keeps a following "]",
      // "," or ":" out of its name.
      if (n.style == ScalarStyle::Plain && n.value.empty()) return props(n);
      // Written at the start of a line, "---" or "..." before a blank would
      // start or end a document.
      if (n.style == ScalarStyle::Plain && (n.value.starts_with("---") || n.value.starts_with("...")) &&
          (n.value.size() == 3 || n.value[3] == ' ' || n.value[3] == '\t'))
        return props(n) + quote(n.value);
      if (flow && n.style == ScalarStyle::Plain && n.value.find_first_of(",[]{}#:") != std::string::npos)
        return props(n) + quote(n.value);
      // A lone indicator stands plain inside [...] or {...}, but outside it
      // would start a list item or a key.
      if (!flow && n.style == ScalarStyle::Plain && (n.value == "-" || n.value == "?" || n.value == ":"))
        return props(n) + quote(n.value);
      // The parser drops U+FEFF at the start of a line as a byte-order mark.
      if (n.style == ScalarStyle::Plain && n.value.starts_with("\xEF\xBB\xBF")) return props(n) + quote(n.value);
      return std::string(tok);
    }
    if (!n.isText()) return props(n) + n.value;
    return props(n) + quote(n.value);
  }

 public:
  std::string inlineText(const SynNode& n, bool flow) {
    switch (n.kind) {
      case SynKind::Alias: return std::string(src_.substr(n.spanStart, n.spanEnd - n.spanStart));
      case SynKind::Scalar: return scalarText(n, flow);
      case SynKind::Map: {
        std::string s = props(n) + "{";
        for (size_t i = 0; i < n.entries.size(); ++i) {
          if (i) s += ", ";
          // An empty key would print as "null", which reads as the text
          // "null" for a key; "? " keeps it empty.
          const SynNode& k = *n.entries[i].key;
          bool emptyKey = k.kind == SynKind::Scalar && k.style == ScalarStyle::Plain && k.tokenEnd == k.spanStart;
          s += (emptyKey ? std::string("? ") : inlineText(k, true)) + ": " + inlineText(*n.entries[i].value, true);
        }
        return s + "}";
      }
      case SynKind::Seq: {
        std::string s = props(n) + "[";
        for (size_t i = 0; i < n.items.size(); ++i) {
          if (i) s += ", ";
          s += inlineText(*n.items[i], true);
        }
        return s + "]";
      }
    }
    return {};
  }

 private:
  // A block map's key and its colon. A key that "key:" cannot carry (an
  // empty one, or one that is only an anchor or a tag, which would take the
  // colon into its name) goes out as "? key" with the colon on the next line.
  void key(const SynNode& k, int indent) {
    if (k.kind == SynKind::Scalar && k.style == ScalarStyle::Plain && k.value.empty()) {
      std::string p = props(k);
      out += p.empty() ? "?" : "? " + p.substr(0, p.size() - 1);
      out += "\n" + sp(indent) + ":";
      return;
    }
    out += inlineText(k, false) + ":";
  }

  // What follows a key's colon or an item's "-", up to and with the line end.
  void valueAfter(const SynNode& v, int indent, const std::string& comment) {
    if (isBlock(v)) {
      std::string p = props(v);
      if (!p.empty()) out += " " + p.substr(0, p.size() - 1);
      endLine(comment);
      block(v, indent + 2, false);
      return;
    }
    if (v.kind == SynKind::Scalar && (v.style == ScalarStyle::Literal || v.style == ScalarStyle::Folded ||
                                      v.value.find('\n') != std::string::npos) &&
        v.isText() && literalFits(v.value)) {
      std::string p = props(v);
      const std::string& s = v.value;
      std::string chomp = s.ends_with("\n\n") ? "+" : s.ends_with("\n") ? "" : "-";
      out += " " + p + "|" + chomp;
      endLine(comment);
      std::string_view body = s;
      if (chomp.empty()) body.remove_suffix(1);
      size_t pos = 0;
      for (;;) {
        size_t nl = body.find('\n', pos);
        std::string_view line = body.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        out += line.empty() ? "\n" : sp(indent + 2) + std::string(line) + "\n";
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
      }
      if (chomp == "+") out.pop_back();  // the last line break was already written
      comments(v.foot, indent + 2);
      return;
    }
    std::string t = inlineText(v, false);
    if (!t.empty()) out += " " + t;
    endLine(comment);
    comments(v.foot, indent + 2);
  }

  // A block map or list whose first line starts at `indent`; with `started`
  // the first line's indentation (a list item's "- ") is already written.
  void block(const SynNode& n, int indent, bool started) {
    if (n.kind == SynKind::Map) {
      for (size_t i = 0; i < n.entries.size(); ++i) {
        const SynEntry& e = n.entries[i];
        if (!(started && i == 0)) {
          comments(e.head, indent);
          out += sp(indent);
        }
        key(*e.key, indent);
        std::string c = e.line;
        if (!e.value->comment.empty()) c = c.empty() ? e.value->comment : c + " " + e.value->comment;
        if (started && i == 0 && !pendingItemComment_.empty()) {
          c = pendingItemComment_;  // the first key has none of its own
          pendingItemComment_.clear();
        }
        valueAfter(*e.value, indent, c);
        comments(e.foot, indent);
      }
    } else {
      for (size_t i = 0; i < n.items.size(); ++i) {
        const SynNode& it = *n.items[i];
        if (i < n.itemHead.size() && !(i == 0 && std::exchange(skipFirstItemHead_, false)))
          comments(n.itemHead[i], indent);
        if (it.kind == SynKind::Map && isBlock(it) && props(it).empty()) {
          const SynEntry& first = it.entries.front();
          if (!it.comment.empty() && (!first.line.empty() || !first.value->comment.empty())) {
            // Two comments for the first line: the item's stays on the
            // dash's line, the first key's on that key's line.
            out += sp(indent) + "-";
            endLine(it.comment);
            block(it, indent + 2, false);
            continue;
          }
          comments(first.head, indent);
          out += sp(indent) + "- ";
          pendingItemComment_ = it.comment;
          block(it, indent + 2, true);
          continue;
        }
        out += sp(indent) + "-";
        valueAfter(it, indent, it.comment);
      }
    }
    comments(n.foot, indent);
  }

  std::string_view src_;
  std::string pendingItemComment_;
  bool skipFirstItemHead_ = false;  // printed above the top list's property line
};

}  // namespace

std::string props(const SynNode& n) {
  std::string out;
  if (!n.anchor.empty()) out += "&" + n.anchor + " ";
  if (!n.tag.empty()) out += tagText(n.tag) + " ";
  return out;
}

bool Expansion::spend(const SynNode& at, int64_t bytes) {
  if (over_) return false;
  nodes_ += 1;
  bytes_ += bytes;
  if (nodes_ > limits_.expandedNodes || bytes_ > limits_.expandedBytes) refuse(at);
  return !over_;
}

void Expansion::refuse(const SynNode& at) {
  if (over_) return;
  over_ = true;
  at_ = at.start;
}

base::Error Expansion::Err() const {
  if (!over_) return {};
  return base::New(base::Sprintf("[%d:%d] document contains excessive aliasing", at_.line, at_.column));
}

base::Result<bool> plainEqual(const SynNode* a, const SynNode* b, Expansion& work) {
  PlainWalk w{work, {}};
  bool same = equalIn(a, b, w, false, 0);
  QV_TRY(work.Err());
  return same;
}

base::Result<std::vector<std::pair<const SynNode*, const SynNode*>>> effectiveEntries(const SynNode& map,
                                                                                     Expansion& work) {
  PlainWalk w{work, {}};
  Entries out;
  effective(map, out, w, false, 0);
  QV_TRY(work.Err());
  return out;
}

base::Result<std::string> plainKey(const SynNode* key, Expansion& work) {
  PlainWalk w{work, {}};
  std::string k = keyOf(key, w, false, 0);
  QV_TRY(work.Err());
  return k;
}

base::Result<std::string> flowText(const SynNode& n, Expansion& work) {
  PlainWalk w{work, {}};
  std::string s = flowIn(n, w, false, 0);
  QV_TRY(work.Err());
  return s;
}

base::Result<SynDoc> decodePlain(std::string_view text, const TextLimits& limits) {
  QV_TRY(buildTree(text, "", BuildOptions{.decoder = true, .expandedNodes = limits.decodedNodes}));
  return ParseSyntax(text);
}

int64_t lineStartOf(std::string_view src, int64_t off) {
  if (off <= 0) return 0;
  size_t p = src.rfind('\n', static_cast<size_t>(off - 1));
  return p == std::string_view::npos ? 0 : static_cast<int64_t>(p) + 1;
}

int64_t lineEndOf(std::string_view src, int64_t off) {
  size_t p = src.find('\n', static_cast<size_t>(std::max<int64_t>(off, 0)));
  return p == std::string_view::npos ? sz(src) : static_cast<int64_t>(p);
}

bool SynNode::isText() const { return kind == SynKind::Scalar && coreTag(*this) == ScalarTag::Str; }
bool SynNode::isNull() const { return kind == SynKind::Scalar && coreTag(*this) == ScalarTag::Null; }

const SynEntry* SynNode::entry(std::string_view key) const {
  for (const SynEntry& e : entries)
    if (e.key && e.key->kind == SynKind::Scalar && e.key->value == key) return &e;
  return nullptr;
}

SynEntry* SynNode::entry(std::string_view key) {
  return const_cast<SynEntry*>(static_cast<const SynNode*>(this)->entry(key));
}

base::Result<SynDoc> ParseSyntax(std::string_view text) {
  SynDoc doc;
  doc.text = std::string(text);
  Builder b(doc);
  QV_TRY(b.Run());
  return doc;
}

std::string PrintSyntax(const SynDoc& doc) {
  const SynNode* root = doc.root();
  if (!root) {
    // An empty document: only its comments.
    std::string out;
    for (const SynComment& c : doc.comments) out += c.text + "\n";
    return out;
  }
  Printer p(doc.text);
  p.document(*root);
  return p.out;
}

void gatherComments(const SynEntry& e, std::vector<std::string>& out) {
  for (const std::string& h : e.head)
    if (!h.empty()) out.push_back(h);
  if (!e.line.empty()) out.push_back(e.line);
  if (e.value) gatherComments(*e.value, out);
  for (const std::string& f : e.foot)
    if (!f.empty()) out.push_back(f);
}

void gatherComments(const SynNode& n, std::vector<std::string>& out) {
  if (!n.comment.empty()) out.push_back(n.comment);
  for (const SynEntry& e : n.entries) gatherComments(e, out);
  for (size_t i = 0; i < n.items.size(); ++i) {
    if (i < n.itemHead.size())
      for (const std::string& h : n.itemHead[i])
        if (!h.empty()) out.push_back(h);
    gatherComments(*n.items[i], out);
  }
  for (const std::string& f : n.foot)
    if (!f.empty()) out.push_back(f);
}

const SynNode* resolve(const SynNode* n) {
  for (int hops = 0; n && n->kind == SynKind::Alias && hops < 64; ++hops) n = n->target;
  return n;
}

}  // namespace quorvelin::yamlx
