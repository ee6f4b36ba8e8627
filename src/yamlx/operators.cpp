#include "yamlx/operators.h"

#include <cmath>
#include <utility>

#include "base/format.h"
#include "base/strconv.h"
#include "base/strings.h"
#include "yamlx/decode.h"
#include "yamlx/limits.h"
#include "yamlx/moves.h"
#include "yamlx/numbers.h"

namespace quorvelin::yamlx {
namespace {

bool isList(const Node* n) { return n != nullptr && n->Kind == SeqNode; }

NodePtr newList(const Node& at) {
  NodePtr n = Node::Map(at.File, at.Line);
  n->Kind = SeqNode;
  return n;
}

// The value of `key` of a map as a shared node; nullptr when absent.
NodePtr valueOf(const Node& m, std::string_view key) {
  int i = m.Find(key);
  return i < 0 ? nullptr : m.Values[i];
}

Pos posOf(const Node& n) { return Pos{n.File, n.Line}; }

// A plain scalar that reads as a finite number.
bool isNumber(const Node* n) {
  return n != nullptr && n->Kind == ScalarNode && !n->IsStr && ParseFinite(n->Raw).has_value();
}

// The path part of a path key (before any ":").
std::string_view pathKeyPath(std::string_view entry) {
  size_t colon = entry.find(':');
  return colon == std::string_view::npos ? entry : entry.substr(0, colon);
}

// Applying one operator to one base value: the operator map, its parsed form,
// the dotted key and the file kind's path keys.
struct Applier {
  const NodePtr& at;
  const Op& op;
  std::string_view key;
  std::span<const std::string> pathKeys;

  std::string symbol() const { return op.Symbol() + " " + op.Text; }

  base::Error fail(std::string_view words) const {
    return base::Errorf("%s:%d: times/plus apply to numbers; %s is %s", at->File, at->Line, key, words);
  }
  base::Error failFor(const Node* n) const { return fail(describeValue(n, key, pathKeys)); }

  NodePtr computed(const Node& number) const {
    return Node::Scalar(FormatNumber(op.Apply(*ParseFinite(number.Raw))), at->File, at->Line);
  }

  // A number, or a list of numbers, changed; nullptr when `v` is neither.
  NodePtr changedValue(const Node* v) const {
    if (isNumber(v)) return computed(*v);
    if (!isList(v)) return nullptr;
    NodePtr list = newList(*at);
    for (const NodePtr& item : v->Items) {
      if (!isNumber(item.get())) return nullptr;
      list->Items.push_back(computed(*item));
    }
    return list;
  }

  // A read from the in-force or holdings record without codes: the operator
  // joins its apply list and changes its default.
  base::Result<NodePtr> changeRead(const Node& read) const {
    NodePtr r = withApply(read, at);
    if (const Node* d = r->Get("default")) {
      NodePtr nd = changedValue(d);
      if (nd == nullptr) return fail("text");
      r->set("default", nd, posOf(*at));
    }
    return r;
  }

  base::Result<AppliedOp> apply(const NodePtr& bv) const {
    // Nothing to apply to: the operator stays pending as written.
    if (bv == nullptr || bv->Kind == NullNode) return AppliedOp{at, ""};

    if (PendingOps(bv.get(), key)->pending) {
      NodePtr list = newList(*at);
      if (isList(bv.get())) {
        list->Items = bv->Items;
      } else {
        list->Items.push_back(bv);
      }
      list->Items.push_back(at);
      return AppliedOp{list, ""};
    }

    switch (bv->Kind) {
      case ScalarNode: {
        if (!isNumber(bv.get())) return failFor(bv.get());
        NodePtr n = computed(*bv);
        return AppliedOp{n, base::Sprintf("%s %s %s = %s", key, bv->Raw, symbol(), n->Raw)};
      }
      case SeqNode:
        if (bv->Items.empty() || !isMap(bv->Items.front().get())) return numberList(*bv);
        return ruleList(*bv);
      case MapNode:
        return readMap(*bv);
      default:
        return failFor(bv.get());
    }
  }

  base::Result<AppliedOp> numberList(const Node& bv) const {
    NodePtr list = newList(*at);
    for (const NodePtr& item : bv.Items) {
      if (!isNumber(item.get())) return fail("a list that is not of numbers");
      list->Items.push_back(computed(*item));
    }
    return AppliedOp{list, base::Sprintf("%s: each of %d values %s", key, bv.Items.size(), symbol())};
  }

  base::Result<AppliedOp> ruleList(const Node& bv) const {
    NodePtr list = newList(bv);
    int reads = 0;
    std::string readKey;
    for (const NodePtr& item : bv.Items) {
      if (!isMap(item.get())) return fail("a list that is not of numbers");
      if (const Node* v = item->Get("value")) {
        NodePtr nv = changedValue(v);
        if (nv == nullptr) return failFor(v);
        NodePtr rule = item->clone();
        rule->set("value", nv, posOf(*at));
        list->Items.push_back(rule);
        continue;
      }
      if (item->Get("from_table")) {
        list->Items.push_back(withApply(*item, at));
      } else if (item->Get("from_inforce") || item->Get("from_holdings")) {
        auto r = changeRead(*item);
        if (!r) return r.error();
        list->Items.push_back(*r);
        readKey = item->Get("from_inforce") ? "from_inforce" : "from_holdings";
      } else {
        return fail("a list that is not of numbers");
      }
      ++reads;
    }
    std::string note = base::Sprintf("%s: each of %d rules %s", key, bv.Items.size(), symbol());
    if (reads > 0) {
      if (readKey.empty()) readKey = "from_table";
      note += base::Sprintf(" (%d read %s: each record's value)", reads, readKey);
    }
    return AppliedOp{list, note};
  }

  base::Result<AppliedOp> readMap(const Node& bv) const {
    if (const Node* table = bv.Get("from_table")) {
      return AppliedOp{withApply(bv, at),
                       base::Sprintf("%s: %s %s %s", key, "from_table", inline_(*table), symbol())};
    }
    std::string readKey = bv.Get("from_inforce") ? "from_inforce" : "from_holdings";
    const Node* source = bv.Get(readKey);
    if (source == nullptr) return failFor(&bv);
    if (bv.Get("codes") == nullptr) {
      auto r = changeRead(bv);
      if (!r) return r.error();
      std::string note = base::Sprintf("%s: %s %s %s", key, readKey, inline_(*source), symbol());
      if (const Node* d = (*r)->Get("default")) note += base::Sprintf(" (default %s)", d->Raw);
      return AppliedOp{*r, note};
    }
    NodePtr copy = bv.clone();
    Node* codes = copy->Get("codes");
    if (!isMap(codes)) return failFor(codes);
    for (NodePtr& v : codes->Values) {
      NodePtr nv = changedValue(v.get());
      if (nv == nullptr) return failFor(v.get());
      v = nv;  // the code keeps its key position
    }
    bool defaultChanged = false;
    if (const Node* d = copy->Get("default")) {
      if (NodePtr nd = changedValue(d)) {
        copy->set("default", nd, posOf(*at));
        defaultChanged = true;
      } else if (!(d->Kind == ScalarNode && d->IsStr && namesCode(*codes, d->Str))) {
        return failFor(d);
      }
    }
    std::string note = base::Sprintf("%s: each of %d codes", key, codes->Keys.size());
    if (defaultChanged) note += " and the default";
    note += " " + symbol();
    return AppliedOp{copy, note};
  }

  static bool namesCode(const Node& codes, std::string_view text) {
    std::string t = base::TrimSpace(text);
    for (const std::string& k : codes.Keys) {
      if (k == t) return true;
    }
    return false;
  }
};

base::Error tooDeep(const Node& n) {
  return base::Errorf("%s:%d: %w", n.File, n.Line,
                      OverLimit("nesting", base::Sprintf("more than %d levels", maxTreeDepth), maxTreeDepth,
                                "flatten the file"));
}

void mergeOpsAt(Node& base, const Node& child, std::string_view prefix, std::span<const std::string> pathKeys,
                std::vector<std::string>& notes, int depth, std::vector<base::Error>& problems) {
  if (depth > maxTreeDepth) {
    problems.push_back(tooDeep(child));
    return;
  }
  for (size_t i = 0; i < child.Keys.size(); ++i) {
    const std::string& k = child.Keys[i];
    const NodePtr& cv = child.Values[i];
    const Pos& kp = child.KeyPos[i];
    std::string dotted = join(prefix, k);
    NodePtr bv = valueOf(base, k);
    if (isOperatorMap(cv.get())) {
      base::Result<Op> op = ParseOp(*cv, dotted);
      if (!op) {
        problems.push_back(op.error());
        continue;
      }
      base::Result<AppliedOp> r = applyOp(bv, cv, *op, dotted, pathKeys);
      if (!r) {
        problems.push_back(r.error());
        continue;
      }
      if (!r->note.empty()) notes.push_back(r->note);
      base.set(k, r->value, kp);
    } else if (cv->Kind == NullNode) {
      base.Delete(k);
    } else if (isMap(cv.get()) && isMap(bv.get()) && !isOperatorMap(bv.get())) {
      mergeOpsAt(*bv, *cv, dotted, pathKeys, notes, depth + 1, problems);
      base.set(k, bv, kp);
    } else {
      base.set(k, cv, kp);
    }
  }
}

}  // namespace

double Op::Apply(double x) const { return Times ? Operand * x : Operand + x; }

std::string Op::Symbol() const { return Times ? "×" : "+"; }

std::string Op::Key() const { return Times ? "times" : "plus"; }

std::string Op::String() const { return "{" + Key() + ": " + Text + "}"; }

double ApplyOps(std::span<const Op> ops, double x) {
  for (const Op& op : ops) x = op.Times ? x * op.Operand : x + op.Operand;
  return x;
}

std::string OpsText(std::span<const Op> ops) {
  std::string out;
  for (const Op& op : ops) {
    if (!out.empty()) out += ' ';
    out += op.Symbol() + " " + op.Text;
  }
  return out;
}

std::string FormatNumber(double x) {
  // Exponent form only for the tiny numbers that would need many zeros.
  char form = (x != 0 && std::fabs(x) < 1e-6) ? 'e' : 'f';
  return base::FormatFloat(x, form, -1);
}

bool isOperatorMap(const Node* n) {
  if (!isMap(n) || n->Keys.empty()) return false;
  for (const std::string& k : n->Keys) {
    if (k != "times" && k != "plus") return false;
  }
  return true;
}

base::Result<Op> ParseOp(const Node& n, std::string_view key) {
  if (n.Keys.size() != 1) {
    return base::Errorf("%s:%d: %s: one operator per key (times or plus); chain files to combine", n.File,
                        n.Line, key);
  }
  const std::string& opKey = n.Keys[0];
  const NodePtr& v = n.Values[0];
  if (v == nullptr || v->Kind != ScalarNode || v->IsStr) {
    return base::Errorf("%s:%d: %s: %s: the operand must be one number", n.File, n.Line, key, opKey);
  }
  base::Result<double> x = ParseFinite(v->Raw);
  if (!x) {
    return base::Errorf("%s:%d: %s: %s = %s: the operand must be one %s", n.File, n.Line, key, opKey, v->Raw,
                        Number(x.error()));
  }
  return Op{opKey == "times", *x, v->Raw};
}

base::Outcome<Pending> PendingOps(const Node* n, std::string_view key) {
  Pending r;
  if (isOperatorMap(n)) {
    r.pending = true;
    base::Result<Op> op = ParseOp(*n, key);
    if (!op) return {std::move(r), op.error()};
    r.ops.push_back(*op);
    return r;
  }
  if (!isList(n) || n->Items.empty()) return r;
  for (const NodePtr& item : n->Items) {
    if (!isOperatorMap(item.get())) return r;
  }
  r.pending = true;
  for (const NodePtr& item : n->Items) {
    base::Result<Op> op = ParseOp(*item, key);
    if (!op) {
      r.ops.clear();
      return {std::move(r), op.error()};
    }
    r.ops.push_back(*op);
  }
  return r;
}

NodePtr OperandsOnly(const Node& root) {
  NodePtr copy = root.clone();
  // An explicit stack keeps deep trees off the call stack.
  std::vector<Node*> stack = {copy.get()};
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    std::vector<NodePtr>& children = n->Kind == MapNode ? n->Values : n->Items;
    for (NodePtr& c : children) {
      if (isOperatorMap(c.get())) {
        c = c->Values.front();
      } else if (c != nullptr && (c->Kind == MapNode || c->Kind == SeqNode)) {
        stack.push_back(c.get());
      }
    }
  }
  return copy;
}

std::string opsWritten(std::span<const Op> ops) {
  std::string out;
  for (const Op& op : ops) {
    if (!out.empty()) out += " then ";
    out += op.String();
  }
  return out;
}

base::Error NothingToApplyTo(std::string_view key, std::span<const Op> ops) {
  return base::Errorf("%s: %s has nothing to apply to (the base does not set it)", key, opsWritten(ops));
}

std::string opText(const Node& m) {
  std::string out = "{";
  for (size_t i = 0; i < m.Keys.size(); ++i) {
    if (i > 0) out += ", ";
    out += m.Keys[i] + ": " + inline_(*m.Values[i]);
  }
  return out + "}";
}

base::Error errNeedsBase(const Node& opMap, std::string_view key) {
  return base::Errorf("%s:%d: %s: %s needs a base: this file extends nothing", opMap.File, opMap.Line, key,
                      opText(opMap));
}

std::string describeValue(const Node* n, std::string_view key, std::span<const std::string> pathKeys) {
  for (const std::string& pk : pathKeys) {
    if (pathKeyPath(pk) == key) return "a file";
  }
  if (n == nullptr) return "not set";
  if (n->Kind == MapNode) return "a block of keys";
  if (n->Kind == SeqNode) return "a list that is not of numbers";
  if (n->Kind == ScalarNode && n->IsStr) return "text";
  if (n->Kind == ScalarNode && n->Tag() == ScalarTag::Bool) return "true or false";
  return "not a number";
}

NodePtr withApply(const Node& read, const NodePtr& at) {
  NodePtr copy = read.clone();
  NodePtr apply = valueOf(*copy, "apply");
  if (isList(apply.get())) {
    apply->Items.push_back(at);
    return copy;
  }
  NodePtr list = newList(*at);
  // A malformed apply is kept in front, for the decoder to report.
  if (apply != nullptr) list->Items.push_back(apply);
  list->Items.push_back(at);
  copy->set("apply", list, posOf(*at));
  return copy;
}

base::Result<AppliedOp> applyOp(const NodePtr& bv, const NodePtr& at, const Op& op, std::string_view key,
                                std::span<const std::string> pathKeys) {
  return Applier{at, op, key, pathKeys}.apply(bv);
}

base::Outcome<NodePtr> mergeOps(NodePtr base, NodePtr child, std::string_view prefix,
                                std::span<const std::string> pathKeys, std::vector<std::string>& notes) {
  if (!isMap(base.get()) || !isMap(child.get())) return child;
  std::vector<base::Error> problems;
  mergeOpsAt(*base, *child, prefix, pathKeys, notes, 1, problems);
  if (problems.empty()) return base;
  return {std::move(base), base::Join(std::move(problems))};
}

base::Error pendingErrors(const Node& merged, const base::Error& err) {
  const DecodeErrors* de = base::As<DecodeErrors>(err);
  if (de == nullptr) return err;
  std::vector<base::Error> errs = de->Errs;
  for (size_t i = 0; i < errs.size() && i < de->Keys.size(); ++i) {
    if (!errs[i]) continue;
    std::string k = de->Keys[i];
    while (true) {
      ConstKeyRef ref = lookupNode(merged, k);
      const Node* n = ref ? ref.value().get() : nullptr;
      base::Outcome<Pending> p = PendingOps(n, k);
      if (p.ok() && p->pending) {
        errs[i] = base::Errorf("%s:%d: %w", n->File, n->Line, NothingToApplyTo(k, p->ops));
        break;
      }
      size_t dot = k.rfind('.');
      if (dot == std::string::npos) break;
      k.resize(dot);
    }
  }
  auto out = std::make_shared<DecodeErrors>();
  out->Errs = std::move(errs);
  out->Keys = de->Keys;
  out->Complete = de->Complete;
  return base::Error(std::move(out));
}

}  // namespace quorvelin::yamlx
