#include "yamlx/text/sequence_patch.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "base/format.h"
#include "base/strings.h"
#include "yamlx/text/emit.h"
#include "yamlx/text/syntax.h"

namespace quorvelin::yamlx {

namespace {

struct sourceEdit {
  int64_t start = 0, end = 0;  // the byte span replaced ([start, start) inserts)
  std::string text;
};

int64_t size64(std::string_view s) { return static_cast<int64_t>(s.size()); }

// Applies edits to a text: the highest offset first, so that the offsets of
// the others stay valid. At one offset a replacement goes before insertions,
// and insertions keep the order they were made in.
std::string applySourceEdits(std::string_view text, std::vector<sourceEdit> edits, int64_t base = 0) {
  std::vector<size_t> order(edits.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const sourceEdit &x = edits[a], &y = edits[b];
    if (x.start != y.start) return x.start > y.start;
    bool xi = x.start == x.end, yi = y.start == y.end;
    if (xi != yi) return !xi;
    return xi ? a > b : a < b;
  });
  std::string out(text);
  for (size_t i : order) {
    const sourceEdit& e = edits[i];
    out.replace(static_cast<size_t>(e.start - base), static_cast<size_t>(e.end - e.start), e.text);
  }
  return out;
}

std::string sameLineEnds(std::string s, std::string_view source) {
  if (source.find("\r\n") == std::string_view::npos) return s;
  s = base::ReplaceAll(s, "\r\n", "\n");
  return base::ReplaceAll(s, "\n", "\r\n");
}

// A text read for patching: one document whose top node is a map. The text
// is parsed as it stands (the parser takes a carriage return before a line
// feed as part of the line end), so every offset refers to its own bytes.
base::Result<SynDoc> sequenceMap(std::string_view text) {
  QV_ASSIGN_OR_RETURN(SynDoc d, ParseSyntax(text));
  if (d.docs.size() != 1) return base::New("expected one YAML document");
  if (!d.root() || d.root()->kind != SynKind::Map) return base::New("expected YAML map");
  return d;
}

base::Result<std::string> keyName(const SynNode& k, Expansion& work) {
  const SynNode* r = resolve(&k);
  if (r && r->kind == SynKind::Scalar) return r->value;
  return flowText(k, work);
}

// The `name` of a map item as text ("" without one); another item's one-line
// form.
base::Result<std::string> sourceName(const SynNode& item, Expansion& work) {
  const SynNode* n = resolve(&item);
  if (n && n->kind == SynKind::Map) {
    QV_ASSIGN_OR_RETURN(auto entries, effectiveEntries(*n, work));
    for (const auto& [k, v] : entries) {
      const SynNode* key = resolve(k);
      if (!key || key->kind != SynKind::Scalar || key->value != "name") continue;
      const SynNode* val = resolve(v);
      if (val && val->kind == SynKind::Scalar && !val->isNull()) return val->value;
      return std::string();
    }
    return std::string();
  }
  return flowText(item, work);
}

int columnOf(std::string_view src, int64_t off) { return static_cast<int>(off - lineStartOf(src, off)); }

class Reconciler {
 public:
  Reconciler(const SynDoc& src, const SynDoc& regen, Expansion& work)
      : st_(src.text), rt_(regen.text), work_(work) {}

  base::Error reconcile(const SynNode& a, const SynNode& b, std::vector<sourceEdit>& edits) {
    QV_ASSIGN_OR_RETURN(bool same, plainEqual(&a, &b, work_));
    if (same) return {};
    if (a.kind == SynKind::Map && b.kind == SynKind::Map) return map(a, b, edits);
    if (a.kind == SynKind::Seq && b.kind == SynKind::Seq) return seq(a, b, edits);
    QV_ASSIGN_OR_RETURN(std::string text, flowText(b, work_));
    if (a.spanStart > 0 && !isSpaceOrBreak(st_[a.spanStart - 1])) text.insert(0, " ");
    edits.push_back(sourceEdit{a.spanStart, a.spanEnd, std::move(text)});
    return {};
  }

 private:
  static bool isSpaceOrBreak(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  int64_t lineAfter(int64_t off) const { return std::min(lineEndOf(st_, off) + 1, size64(st_)); }

  // A key of the regenerated text as written there when it stands on one
  // line, else in flow style.
  base::Result<std::string> keyOut(const SynNode& k, bool flow) const {
    if (k.kind == SynKind::Scalar && k.style != ScalarStyle::Literal && k.style != ScalarStyle::Folded &&
        k.anchor.empty()) {
      std::string_view t = k.text(rt_);
      bool oneLine = !base::HasLineBreak(t) && !t.empty();
      if (oneLine && !(flow && k.style == ScalarStyle::Plain && t.find_first_of(",[]{}#:") != std::string_view::npos))
        return std::string(t);
    }
    return flowText(k, work_);
  }

  base::Error map(const SynNode& a, const SynNode& b, std::vector<sourceEdit>& edits) {
    std::unordered_map<std::string, const SynEntry*> inB;
    for (const SynEntry& e : b.entries) {
      QV_ASSIGN_OR_RETURN(std::string k, keyName(*e.key, work_));
      inB.emplace(std::move(k), &e);
    }
    std::unordered_set<std::string> inA;
    std::vector<bool> gone(a.entries.size(), false);
    for (size_t i = 0; i < a.entries.size(); ++i) {
      const SynEntry& e = a.entries[i];
      QV_ASSIGN_OR_RETURN(std::string k, keyName(*e.key, work_));
      inA.insert(k);
      auto it = inB.find(k);
      if (it != inB.end()) {
        QV_TRY(reconcile(*e.value, *it->second->value, edits));
        continue;
      }
      gone[i] = true;
      if (a.flow) continue;
      int64_t start = lineStartOf(st_, e.key->spanStart);
      std::string_view before = st_.substr(start, e.key->spanStart - start);
      std::string keep = before.find('-') != std::string_view::npos ? std::string(before) + "\n" : "";
      edits.push_back(sourceEdit{start, lineAfter(e.value->spanEnd), std::move(keep)});
    }
    const size_t n = a.entries.size();
    if (a.flow) {
      size_t left = std::count(gone.begin(), gone.end(), false);
      if (left == 0 && n > 0) {
        edits.push_back(sourceEdit{a.entries.front().key->spanStart, a.entries.back().value->spanEnd, ""});
      } else {
        for (size_t i = 0; i < n;) {
          if (!gone[i]) {
            ++i;
            continue;
          }
          size_t j = i;
          while (j + 1 < n && gone[j + 1]) ++j;
          if (j + 1 == n)
            edits.push_back(sourceEdit{a.entries[i - 1].value->spanEnd, a.entries[j].value->spanEnd, ""});
          else
            edits.push_back(sourceEdit{a.entries[i].key->spanStart, a.entries[j + 1].key->spanStart, ""});
          i = j + 1;
        }
      }
    }
    std::vector<std::string> added;
    for (const SynEntry& e : b.entries) {
      QV_ASSIGN_OR_RETURN(std::string k, keyName(*e.key, work_));
      if (inA.contains(k)) continue;
      QV_ASSIGN_OR_RETURN(std::string key, keyOut(*e.key, a.flow));
      QV_ASSIGN_OR_RETURN(std::string value, flowText(*e.value, work_));
      added.push_back(key + ": " + value);
    }
    if (added.empty()) return {};
    if (a.flow) {
      bool remain = std::count(gone.begin(), gone.end(), false) > 0;
      edits.push_back(sourceEdit{a.spanEnd - 1, a.spanEnd - 1, (remain ? ", " : "") + base::Join(added, ", ")});
      return {};
    }
    const std::string indent(static_cast<size_t>(columnOf(st_, a.entries.front().key->spanStart)), ' ');
    std::string text;
    for (const std::string& line : added) text += indent + line + "\n";
    int64_t le = lineEndOf(st_, a.spanEnd);
    if (le == size64(st_)) {
      edits.push_back(sourceEdit{le, le, "\n" + text});
    } else {
      edits.push_back(sourceEdit{le + 1, le + 1, std::move(text)});
    }
    return {};
  }

  base::Error seq(const SynNode& a, const SynNode& b, std::vector<sourceEdit>& edits) {
    std::unordered_map<std::string, size_t> filed;
    std::vector<std::string> srcNames, newNames;
    for (size_t j = 0; j < a.items.size(); ++j) {
      QV_ASSIGN_OR_RETURN(std::string name, sourceName(*a.items[j], work_));
      srcNames.push_back(std::move(name));
      filed[srcNames.back()] = j;
    }
    for (const SynPtr& it : b.items) {
      QV_ASSIGN_OR_RETURN(std::string name, sourceName(*it, work_));
      newNames.push_back(std::move(name));
    }
    const SynNode* first = a.items.empty() ? nullptr : resolve(a.items.front().get());
    if (a.items.size() == b.items.size() && first && first->kind == SynKind::Map) {
      std::unordered_set<std::string> borne(newNames.begin(), newNames.end());
      for (size_t i = 0; i < a.items.size(); ++i)
        if (!filed.contains(newNames[i]) && !borne.contains(srcNames[i])) filed[newNames[i]] = i;
    }
    if (!a.flow && a.items.empty()) return base::New("cannot patch empty block sequence");

    struct Piece {
      int j = -1;  // the source item, or -1
      std::string text;
    };
    std::vector<Piece> pieces;
    const int dashCol = a.flow || a.dash.empty() ? 0 : columnOf(st_, a.dash.front());
    for (size_t k = 0; k < b.items.size(); ++k) {
      auto f = filed.find(newNames[k]);
      if (f != filed.end()) {
        const size_t j = f->second;
        const SynNode& item = *a.items[j];
        int64_t ps = a.flow ? item.spanStart : lineStartOf(st_, a.dash[j]);
        int64_t pe = a.flow ? item.spanEnd : lineAfter(item.spanEnd);
        std::vector<sourceEdit> sub;
        QV_TRY(reconcile(item, *b.items[k], sub));
        for (const sourceEdit& e : sub)
          if (e.start < ps || e.end > pe) throw base::InternalError("yamlx: an item's edit outside the item");
        pieces.push_back(Piece{static_cast<int>(j), applySourceEdits(st_.substr(ps, pe - ps), std::move(sub), ps)});
        continue;
      }
      const SynNode& item = *b.items[k];
      if (a.flow) {
        QV_ASSIGN_OR_RETURN(std::string text, flowText(item, work_));
        pieces.push_back(Piece{-1, std::move(text)});
        continue;
      }
      const SynNode* r = &item;
      int64_t colOff = r->kind == SynKind::Map && !r->flow && !r->entries.empty() ? r->entries.front().key->spanStart
                                                                                  : r->spanStart;
      const size_t itemCol = static_cast<size_t>(columnOf(rt_, colOff));
      std::vector<std::string_view> lines = base::SplitLines(item.text(rt_));
      const std::string indent(static_cast<size_t>(dashCol), ' ');
      std::string text = indent + "- ";
      for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view l = lines[i];
        if (i > 0) {
          if (l.substr(0, itemCol).find_first_not_of(' ') == std::string_view::npos && l.size() >= itemCol)
            l.remove_prefix(itemCol);
          text += "\n" + indent + "  ";
        }
        text += l;
      }
      pieces.push_back(Piece{-1, text + "\n"});
    }

    if (a.flow) {
      const int64_t open = static_cast<int64_t>(st_.find('[', static_cast<size_t>(a.spanStart)));
      const int64_t close = a.spanEnd - 1;
      std::string body;
      for (size_t p = 0; p < pieces.size(); ++p) {
        const Piece& pc = pieces[p];
        std::string sep;
        if (pc.j >= 0) {
          int64_t from = pc.j == 0 ? open + 1 : a.items[pc.j - 1]->spanEnd;
          sep = std::string(st_.substr(from, a.items[pc.j]->spanStart - from));
          if (p == 0) {
            size_t comma = sep.find(',');
            if (comma != std::string::npos) sep.erase(0, comma + 1);
          } else if (sep.find(',') == std::string::npos) {
            sep.insert(0, ", ");
          }
        } else if (p > 0) {
          sep = ", ";
        }
        body += sep + pc.text;
      }
      if (!a.items.empty() && !b.items.empty()) body += st_.substr(a.items.back()->spanEnd, close - a.items.back()->spanEnd);
      edits.push_back(sourceEdit{open + 1, close, std::move(body)});
      return {};
    }

    const int64_t rs = lineStartOf(st_, a.dash.front());
    const int64_t re = lineAfter(a.spanEnd);
    std::string_view region = st_.substr(rs, re - rs);
    std::string text;
    if (b.items.empty()) {
      // "[]" where the first "-" was; one level deeper than the key above when
      // the list stood at its key's column (a "[]" there would not belong to it).
      int col = dashCol;
      for (int64_t ls = rs; ls > 0;) {
        int64_t ps = lineStartOf(st_, ls - 1);
        std::string_view line = st_.substr(ps, ls - 1 - ps);
        std::string t = base::TrimSpace(line);
        if (!t.empty() && t[0] != '#') {
          int above = static_cast<int>(line.find_first_not_of(' '));
          if (above >= col && t.back() != '-') col = above + 2;
          break;
        }
        ls = ps;
      }
      text = std::string(static_cast<size_t>(col), ' ') + "[]\n";
    } else {
      for (const Piece& pc : pieces) {
        if (pc.j > 0) {
          int64_t from = lineAfter(a.items[pc.j - 1]->spanEnd);
          int64_t to = lineStartOf(st_, a.dash[pc.j]);
          if (to > from) text += st_.substr(from, to - from);
        }
        text += pc.text;
        if (!text.ends_with('\n')) text += '\n';
      }
    }
    if (!region.ends_with('\n') && text.ends_with('\n')) text.pop_back();
    if (text != region) edits.push_back(sourceEdit{rs, re, std::move(text)});
    return {};
  }

  std::string_view st_, rt_;
  Expansion& work_;
};

// The decoded source with one key's value replaced equals the decoded result.
base::Result<bool> equalWithKey(const SynNode& result, const SynNode& source, std::string_view key,
                                const SynNode* value, Expansion& work) {
  using Index = std::unordered_map<std::string, const SynNode*>;
  auto index = [&](const SynNode& m) -> base::Result<Index> {
    Index out;
    QV_ASSIGN_OR_RETURN(auto entries, effectiveEntries(m, work));
    for (const auto& [k, v] : entries) {
      QV_ASSIGN_OR_RETURN(std::string name, plainKey(k, work));
      out.emplace(std::move(name), v);
    }
    return out;
  };
  QV_ASSIGN_OR_RETURN(Index res, index(result));
  QV_ASSIGN_OR_RETURN(Index src, index(source));
  std::string k;
  QV_ASSIGN_OR_RETURN(auto entries, effectiveEntries(source, work));
  for (const auto& [kn, v] : entries)
    if (resolve(kn) && resolve(kn)->kind == SynKind::Scalar && resolve(kn)->value == key) {
      QV_ASSIGN_OR_RETURN(k, plainKey(kn, work));
    }
  if (res.size() != src.size()) return false;
  for (const auto& [name, v] : src) {
    auto it = res.find(name);
    if (it == res.end()) return false;
    QV_ASSIGN_OR_RETURN(bool same, plainEqual(it->second, name == k ? value : v, work));
    if (!same) return false;
  }
  return true;
}

const SynEntry* topEntry(const SynNode& root, std::string_view key) {
  for (const SynEntry& e : root.entries) {
    const SynNode* k = resolve(e.key.get());
    if (k && k->kind == SynKind::Scalar && k->value == key) return &e;
  }
  return nullptr;
}

// ---- comments onto a regenerated tree ---------------------------------------------------------

std::string nameText(const SynNode& item) {
  const SynNode* n = resolve(&item);
  if (!n || n->kind != SynKind::Map) return {};
  for (const SynEntry& e : n->entries) {
    const SynNode* k = resolve(e.key.get());
    if (k && k->kind == SynKind::Scalar && k->value == "name") {
      const SynNode* v = resolve(e.value.get());
      return v && v->kind == SynKind::Scalar && !v->isNull() ? v->value : std::string();
    }
  }
  return {};
}

std::string firstToken(const SynNode& n, std::string_view src) {
  switch (n.kind) {
    case SynKind::Scalar:
    case SynKind::Alias: return std::string(n.text(src));
    case SynKind::Map:
      if (n.flow) return "{";
      return n.entries.empty() ? std::string() : firstToken(*n.entries.front().key, src);
    case SynKind::Seq: return n.flow ? "[" : "-";
  }
  return {};
}

class CommentCopier {
 public:
  CommentCopier(std::string_view src, std::string_view regen, Expansion& work)
      : st_(src), rt_(regen), work_(work) {}

  base::Error copy(const SynNode* s, SynNode* r) {
    if (!s || !r) return {};
    r->comment = s->comment;
    if (s->kind == SynKind::Seq && r->kind == SynKind::Seq) return list(*s, *r);
    if (s->kind == SynKind::Map && r->kind == SynKind::Map) return map(*s, *r);
    return {};
  }

 private:
  base::Error entry(const SynEntry& s, SynEntry& r) {
    r.foot = s.foot;
    r.head = s.head;
    r.line = s.line;
    return copy(s.value.get(), r.value.get());
  }

  // Comments belong to their item: each regenerated item takes the comments
  // of the source item it stands for, and the comments of source items that
  // are gone go under the list, never onto another item. An item stands for
  // the source item with its name; in a list not all named, for the first
  // source item that reads as the same values, else the first with the same
  // first token (so an item dropped before an unchanged one with the same
  // first key leaves its comments behind rather than lending them); in a
  // named list whose names changed in place, for the item at its position.
  base::Error list(const SynNode& s, SynNode& r) {
    std::vector<std::string> srcNames;
    bool named = !s.items.empty();
    for (const SynPtr& it : s.items) {
      srcNames.push_back(nameText(*it));
      named = named && !srcNames.back().empty();
    }
    if (named && s.items.size() > r.items.size())
      return base::New("removing structure items is not supported: retain the item and edit its assignment");
    r.foot = s.foot;
    r.itemHead.assign(r.items.size(), {});
    std::vector<bool> matched(s.items.size(), false);
    std::vector<int> match(r.items.size(), -1);
    std::vector<std::string> regenNames;
    for (const SynPtr& it : r.items) regenNames.push_back(nameText(*it));
    std::unordered_set<std::string> newNames(regenNames.begin(), regenNames.end());
    // The source items by name and by first token, each in order.
    std::unordered_map<std::string, std::vector<size_t>> byName, byToken;
    for (size_t i = 0; i < s.items.size(); ++i) {
      if (!srcNames[i].empty()) byName[srcNames[i]].push_back(i);
      if (!named) byToken[firstToken(*s.items[i], st_)].push_back(i);
    }
    auto assign = [&](size_t k, size_t j) {
      match[k] = static_cast<int>(j);
      matched[j] = true;
    };
    // The first source item of the index under `key` not yet matched that
    // passes `fits`.
    auto first = [&](std::unordered_map<std::string, std::vector<size_t>>& index, const std::string& key,
                     auto&& fits) -> base::Result<int> {
      auto it = index.find(key);
      if (it == index.end()) return -1;
      for (size_t j : it->second) {
        if (matched[j]) continue;
        QV_ASSIGN_OR_RETURN(bool ok, fits(j));
        if (ok) return static_cast<int>(j);
      }
      return -1;
    };
    auto any = [](size_t) -> base::Result<bool> { return true; };
    for (size_t k = 0; k < r.items.size(); ++k) {
      if (regenNames[k].empty()) continue;
      QV_ASSIGN_OR_RETURN(int j, first(byName, regenNames[k], any));
      if (j >= 0) assign(k, static_cast<size_t>(j));
    }
    if (!named) {
      for (size_t k = 0; k < r.items.size(); ++k) {
        if (match[k] >= 0) continue;
        auto same = [&](size_t j) { return plainEqual(s.items[j].get(), r.items[k].get(), work_); };
        QV_ASSIGN_OR_RETURN(int j, first(byToken, firstToken(*r.items[k], rt_), same));
        if (j >= 0) assign(k, static_cast<size_t>(j));
      }
      for (size_t k = 0; k < r.items.size(); ++k) {
        if (match[k] >= 0) continue;
        QV_ASSIGN_OR_RETURN(int j, first(byToken, firstToken(*r.items[k], rt_), any));
        if (j >= 0) assign(k, static_cast<size_t>(j));
      }
    } else {
      for (size_t k = 0; k < r.items.size() && k < s.items.size(); ++k)
        if (match[k] < 0 && !matched[k] && !newNames.contains(srcNames[k])) assign(k, k);
    }
    for (size_t k = 0; k < r.items.size(); ++k) {
      if (match[k] < 0) continue;
      const size_t j = static_cast<size_t>(match[k]);
      QV_TRY(copy(s.items[j].get(), r.items[k].get()));
      if (j < s.itemHead.size()) r.itemHead[k] = s.itemHead[j];
    }
    for (size_t i = 0; i < s.items.size(); ++i) {
      if (matched[i]) continue;
      std::vector<std::string> gone;
      if (i < s.itemHead.size())
        for (const std::string& h : s.itemHead[i])
          if (!h.empty()) gone.push_back(h);
      gatherComments(*s.items[i], gone);
      if (gone.empty()) continue;
      r.foot.insert(r.foot.end(), gone.begin(), gone.end());
      r.flow = false;
    }
    return {};
  }

  base::Error map(const SynNode& s, SynNode& r) {
    r.foot = s.foot;
    std::vector<std::string> srcKeys;
    for (const SynEntry& se : s.entries) {
      QV_ASSIGN_OR_RETURN(std::string k, keyName(*se.key, work_));
      srcKeys.push_back(std::move(k));
    }
    std::unordered_set<std::string> newKeys;
    for (SynEntry& e : r.entries) {
      QV_ASSIGN_OR_RETURN(std::string k, keyName(*e.key, work_));
      auto at = std::find(srcKeys.begin(), srcKeys.end(), k);
      if (at != srcKeys.end()) QV_TRY(entry(s.entries[static_cast<size_t>(at - srcKeys.begin())], e));
      newKeys.insert(std::move(k));
    }
    for (size_t i = 0; i < s.entries.size(); ++i) {
      if (newKeys.contains(srcKeys[i])) continue;
      std::vector<std::string> gone;
      gatherComments(s.entries[i], gone);
      if (gone.empty()) continue;
      std::vector<std::string>& to = r.entries.empty() ? r.foot : r.entries.back().foot;
      to.insert(to.end(), gone.begin(), gone.end());
    }
    if (r.flow && !r.entries.empty()) {
      std::vector<std::string> any;
      for (const SynEntry& e : r.entries) gatherComments(e, any);
      if (!any.empty()) r.flow = false;
    }
    return {};
  }

  std::string_view st_, rt_;
  Expansion& work_;
};

}  // namespace

base::Result<std::string> PatchNamedSequence(std::string_view source, std::string_view regenerated,
                                             std::string_view key) {
  QV_ASSIGN_OR_RETURN(SynDoc src, sequenceMap(source));
  QV_ASSIGN_OR_RETURN(SynDoc regen, sequenceMap(regenerated));
  const SynEntry* a = topEntry(*src.root(), key);
  const SynEntry* b = topEntry(*regen.root(), key);
  if (!a || !b) return base::Errorf("missing sequence %s", key);
  std::vector<sourceEdit> edits;
  Expansion work;
  Reconciler rc(src, regen, work);
  QV_TRY(rc.reconcile(*a->value, *b->value, edits));
  std::string out = sameLineEnds(applySourceEdits(source, std::move(edits)), source);

  QV_ASSIGN_OR_RETURN(SynDoc result, decodePlain(out));
  QV_ASSIGN_OR_RETURN(SynDoc before, decodePlain(source));
  QV_ASSIGN_OR_RETURN(SynDoc wanted, decodePlain(regenerated));
  const SynNode* srcRoot = resolve(before.root());
  if (!srcRoot || srcRoot->kind != SynKind::Map) return base::New("expected YAML map");
  const SynNode* resRoot = resolve(result.root());
  const SynEntry* w = wanted.root() && wanted.root()->kind == SynKind::Map ? topEntry(*wanted.root(), key) : nullptr;
  if (!resRoot || resRoot->kind != SynKind::Map || !w || result.docs.size() != 1)
    return base::New("sequence patch changed unrelated values");
  QV_ASSIGN_OR_RETURN(bool same, equalWithKey(*resRoot, *srcRoot, key, w->value.get(), work));
  if (!same) return base::New("sequence patch changed unrelated values");
  return out;
}

base::Result<std::string> PatchSourceValues(std::string_view source, std::string_view regenerated,
                                            const TextLimits& limits) {
  QV_ASSIGN_OR_RETURN(SynDoc src, sequenceMap(source));
  QV_ASSIGN_OR_RETURN(SynDoc regen, sequenceMap(regenerated));
  std::vector<sourceEdit> edits;
  Expansion work(limits);
  Reconciler rc(src, regen, work);
  QV_TRY(rc.reconcile(*src.root(), *regen.root(), edits));
  std::string out = sameLineEnds(applySourceEdits(source, std::move(edits)), source);

  QV_ASSIGN_OR_RETURN(SynDoc result, decodePlain(out, limits));
  QV_ASSIGN_OR_RETURN(SynDoc wanted, decodePlain(regenerated, limits));
  if (result.docs.size() != 1) return base::New("source patch changed values");
  QV_ASSIGN_OR_RETURN(bool same, plainEqual(result.root(), wanted.root(), work));
  if (!same) return base::New("source patch changed values");
  return out;
}

base::Result<std::string> PreserveListComments(std::string_view source, std::string_view regenerated) {
  if (source == regenerated) return std::string(regenerated);
  QV_ASSIGN_OR_RETURN(SynDoc src, ParseSyntax(source));
  QV_ASSIGN_OR_RETURN(SynDoc regen, ParseSyntax(regenerated));
  if (src.docs.size() != 1 || regen.docs.size() != 1) return base::New("expected one YAML document");
  Expansion work;
  CommentCopier cc(src.text, regen.text, work);
  QV_TRY(cc.copy(src.root(), regen.root()));
  std::string out = sameLineEnds(PrintSyntax(regen), regenerated);
  // The printer must keep every value; a text that reads otherwise is refused.
  QV_ASSIGN_OR_RETURN(SynDoc wanted, decodePlain(regenerated));
  base::Result<SynDoc> printed = decodePlain(out);
  if (!printed || printed->docs.size() != 1) return base::New("copying the comments changed the values");
  QV_ASSIGN_OR_RETURN(bool same, plainEqual(printed->root(), wanted.root(), work));
  if (!same) return base::New("copying the comments changed the values");
  return out;
}

}  // namespace quorvelin::yamlx
