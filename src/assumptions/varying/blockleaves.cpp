#include "assumptions/varying/blockleaves.h"

#include <cmath>

#include "assumptions/varying/tableindex.h"
#include "base/strings.h"
#include "yamlx/decode.h"
#include "yamlx/numbers.h"

namespace quorvelin::assumptions {

namespace {

const base::TypeDesc& leafBareType(const base::TypeDesc& t, bool* optional = nullptr) {
  const base::TypeDesc* b = &t;
  while (b->kind == base::FieldKind::Optional && b->elem != nullptr) {
    if (optional != nullptr) *optional = true;
    b = b->elem;
  }
  return *b;
}

bool isDoubleType(const base::TypeDesc& t) { return t.kind == base::FieldKind::Float && t.width == sizeof(double); }
bool isWholeType(const base::TypeDesc& t) { return t.kind == base::FieldKind::Signed && t.width == sizeof(int64_t); }
bool isVectorLeafType(const base::TypeDesc& t) {
  return t.kind == base::FieldKind::Vector && !t.bits && t.elem != nullptr && isDoubleType(*t.elem);
}

// A whole number a 64-bit field can hold: a larger one would be cast into garbage.
bool fitsWhole(double x) { return x == std::trunc(x) && x >= -9223372036854775808.0 && x < 9223372036854775808.0; }

std::string leafScalarText(const yamlx::Node& n) {
  if (n.Kind != yamlx::ScalarNode) return {};
  return std::string(base::TrimASCIISpace(n.ScalarText()));
}

// A sequence of at least one item, every item a mapping with an entry.
bool isLeafRuleList(const yamlx::Node& n) {
  if (n.Kind != yamlx::SeqNode || n.Items.empty()) return false;
  for (const yamlx::NodePtr& item : n.Items)
    if (item == nullptr || item->Kind != yamlx::MapNode || item->Keys.empty()) return false;
  return true;
}

std::pair<leafRead, base::Error> decodeLeafRules(const yamlx::Node& n, const std::string& key, bool integer) {
  leafRead r;
  r.key = key;
  r.integer = integer;
  r.rules = true;
  auto rules = std::make_shared<Varying<double>>();
  yamlx::Decoder sub;
  if (base::Error e = sub.decode(n, *rules)) return {std::move(r), base::Errorf("%s: %w", key, e)};
  rules->name = key;
  r.table = std::move(rules);
  return {std::move(r), base::Error{}};
}

// The field at the end of `path` in `value`, every optional on the way
// (and at the end, unless `keepLast`) given a value.
void* leafField(void* value, const std::vector<leafStep>& path, bool keepLast, const base::TypeDesc** type) {
  char* at = static_cast<char*>(value);
  const base::TypeDesc* t = nullptr;
  for (size_t i = 0; i < path.size(); ++i) {
    at += path[i].offset;
    t = path[i].type;
    if (keepLast && i + 1 == path.size()) break;
    while (t->kind == base::FieldKind::Optional) {
      at = static_cast<char*>(t->emplace(at));
      t = t->elem;
    }
  }
  *type = t;
  return at;
}

void setLeaf(void* value, const std::vector<leafStep>& path, double x) {
  const base::TypeDesc* t = nullptr;
  void* at = leafField(value, path, false, &t);
  if (isWholeType(*t)) *static_cast<int64_t*>(at) = static_cast<int64_t>(x);
  else *static_cast<double*>(at) = x;
}

void setLeafList(void* value, const std::vector<leafStep>& path, const std::vector<double>& xs) {
  const base::TypeDesc* t = nullptr;
  *static_cast<std::vector<double>*>(leafField(value, path, false, &t)) = xs;
}

// A leaf whose table has no row for the record: an optional number field is
// left empty and a field with a declared numeric blank takes it, so that the
// record runs at what a blank means rather than at the placeholder 0. A list
// keeps its placeholder, the empty list (given, when the field is optional),
// unless it declares a multiplicative blank.
void leaveMissed(const leafRead& leaf, void* value) {
  if (leaf.keepMissed) return;
  if (leaf.optional && !leaf.vector) {
    const base::TypeDesc* t = nullptr;
    void* at = leafField(value, leaf.path, true, &t);
    if (t->kind == base::FieldKind::Optional) t->clear(at);
    return;
  }
  if (leaf.declared) {
    if (leaf.vector) setLeafList(value, leaf.path, {*leaf.declared});
    else setLeaf(value, leaf.path, *leaf.declared);
  }
}

// The number an in-force read gives the record.
base::Result<double> inforceLeaf(const leafRead& leaf, const Policy& p) {
  std::string_view text = base::TrimASCIISpace(p.Attr(leaf.from));
  if (text.empty()) {
    if (!leaf.hasDefault)
      return base::Errorf("%s: in-force attribute %s is blank, and from_inforce has no default", leaf.key, leaf.from);
    return leaf.def;
  }
  base::Result<double> x = yamlx::ParseFinite(text);
  if (!x)
    return base::Errorf("%s: in-force attribute %s = %q is not a %s", leaf.key, leaf.from, text,
                        yamlx::Number(x.error()));
  double y = yamlx::ApplyOps(leaf.ops, *x);
  if (leaf.integer && !fitsWhole(y))
    return base::Errorf("%s: in-force attribute %s = %q is not a whole number", leaf.key, leaf.from, text);
  return y;
}

}  // namespace

bool leafRead::missed(const Policy& p) const {
  if (vtable) return vtable->table != nullptr && !vtable->matchesAny(p);
  if (table) return table->table != nullptr && !table->matchesAny(p);
  return false;
}

bool isReadMapping(const yamlx::Node& n) {
  if (n.Kind != yamlx::MapNode) return false;
  for (const std::string& k : n.Keys) {
    std::string_view key = base::TrimASCIISpace(k);
    if (key == "from_inforce" || key == "from_table") return true;
  }
  return false;
}

std::pair<leafRead, base::Error> decodeLeafRead(const yamlx::Node& n, const std::string& key, bool integer) {
  leafRead r;
  r.key = key;
  r.integer = integer;
  std::vector<base::Error> errs;
  auto table = [&]() -> pendingTable& {
    if (!r.pending) {
      r.pending = std::make_shared<pendingTable>();
      r.pending->key = key;
    }
    return *r.pending;
  };
  for (size_t i = 0; i < n.Keys.size(); ++i) {
    std::string_view k = base::TrimASCIISpace(n.Keys[i]);
    static const yamlx::Node blankNode = *yamlx::Node::Null();
    const yamlx::Node& val = n.Values[i] != nullptr ? *n.Values[i] : blankNode;
    const std::string v = leafScalarText(val);
    if (k == "from_inforce") {
      r.from = v;
      if (base::Error e = CheckAttributeName(v)) errs.push_back(base::Errorf("%s: %s: %w", key, "from_inforce", e));
    } else if (k == "from_table") {
      table().file.File = v;
      if (fromTableFile(val).empty()) errs.push_back(base::Errorf("%s: %s takes a file name", key, "from_table"));
    } else if (k == "columns") {
      std::map<std::string, std::string> cols;
      if (val.Kind == yamlx::MapNode) {
        for (size_t j = 0; j < val.Keys.size(); ++j)
          if (val.Values[j] != nullptr) cols[val.Keys[j]] = leafScalarText(*val.Values[j]);
      }
      table().file.Columns = std::move(cols);
    } else if (k == "between") {
      base::Result<std::string> b = checkBetween(key, v);
      if (!b) errs.push_back(b.error());
      table().file.Between = b ? *b : std::string();
    } else if (k == "default") {
      base::Result<double> x = yamlx::ParseFinite(v);
      if (!x) {
        errs.push_back(base::Errorf("%s: default %q is not a %s", key, v, yamlx::Number(x.error())));
      } else {
        r.def = *x;
        r.hasDefault = true;
        if (integer && !fitsWhole(*x)) errs.push_back(base::Errorf("%s: default %v is not a whole number", key, *x));
      }
    } else if (k == "apply") {
      opsFound o;
      if (val.Kind == yamlx::SeqNode && !val.Items.empty()) o = opsOf(val, key);
      if (o.written && !o.err) r.ops = std::move(o.ops);
      else errs.push_back(base::Errorf("%s: %s must be a list of operators ([{times: x}, {plus: y}])", key, "apply"));
    } else {
      errs.push_back(base::Errorf("%s: unknown key %q with %s (the keys are %s and default)", key, k, "from_inforce",
                                  "from_inforce"));
    }
  }
  if (r.pending && (!r.from.empty() || r.hasDefault))
    errs.push_back(base::Errorf("%s: give %s or %s, not both", key, "from_table", "from_inforce"));
  if (r.pending) {
    r.pending->ops = std::move(r.ops);
    r.ops.clear();
  }
  if (errs.empty()) return {std::move(r), base::Error{}};
  return {std::move(r), base::Join(std::move(errs))};
}

leafSitesFound blockLeafSites(const base::TypeDesc& t, const yamlx::Node& n, const std::string& prefix,
                              const std::vector<leafStep>& path, const std::vector<size_t>& at) {
  leafSitesFound out;
  const base::TypeDesc& rt = leafBareType(t);
  if (rt.kind != base::FieldKind::Record || rt.fields == nullptr) return out;
  if (rt.decodeYAML != nullptr && !rt.leafStruct) {
    // A record with its own decoder is opaque, but for its mapping form.
    if (rt.mappingField == nullptr || n.Kind != yamlx::MapNode || n.Keys.empty()) return out;
    const base::FieldInfo* f = rt.fields().find(rt.mappingField());
    if (f == nullptr) return out;
    std::vector<leafStep> inner = path;
    inner.push_back({f->offset, f->type});
    return blockLeafSites(*f->type, n, prefix, inner, at);
  }
  if (n.Kind != yamlx::MapNode) return out;
  const base::FieldTable& fields = rt.fields();
  for (size_t i = 0; i < n.Keys.size(); ++i) {
    const std::string k(base::TrimASCIISpace(n.Keys[i]));
    const base::FieldInfo* f = fields.find(k);
    if (f == nullptr || n.Values[i] == nullptr) continue;
    const yamlx::Node& v = *n.Values[i];
    bool optional = false;
    const base::TypeDesc& ft = leafBareType(*f->type, &optional);
    std::vector<leafStep> leafPath = path;
    leafPath.push_back({f->offset, f->type});
    std::vector<size_t> leafAt = at;
    leafAt.push_back(i);
    const std::string key = prefix + k;
    // A list's declared blank is the one-value list only when it is
    // multiplicative; any other list's blank is the empty list.
    std::optional<double> declared;
    if (!f->tags.blank.empty() && (!isVectorLeafType(ft) || f->tags.blankclass == "multiplicative")) {
      if (base::Result<double> x = yamlx::ParseFinite(f->tags.blank)) declared = *x;
    }
    auto add = [&](std::pair<leafRead, base::Error> got) {
      if (got.second) {
        out.errs.push_back(got.second);
        return;
      }
      leafRead& r = got.first;
      r.path = leafPath;
      r.optional = optional;
      r.declared = declared;
      out.sites.push_back({leafAt, std::move(r)});
    };
    if (isVectorLeafType(ft) && isReadMapping(v)) {
      std::pair<leafRead, base::Error> got = decodeLeafRead(v, key, false);
      got.first.vector = true;
      got.first.blank = optional && !got.first.hasDefault;
      add(std::move(got));
    } else if (isDoubleType(ft) || isWholeType(ft)) {
      const bool whole = isWholeType(ft);
      if (isLeafRuleList(v)) {
        std::pair<leafRead, base::Error> got = decodeLeafRules(v, key, whole);
        got.first.blank = optional;
        add(std::move(got));
      } else if (isReadMapping(v)) {
        std::pair<leafRead, base::Error> got = decodeLeafRead(v, key, whole);
        got.first.blank = optional && !got.first.hasDefault;
        add(std::move(got));
      }
    } else if (ft.kind == base::FieldKind::Record) {
      leafSitesFound inner = blockLeafSites(*f->type, v, key + ".", leafPath, leafAt);
      for (leafSite& s : inner.sites) out.sites.push_back(std::move(s));
      for (base::Error& e : inner.errs) out.errs.push_back(std::move(e));
    }
  }
  return out;
}

yamlx::NodePtr numberNode(double x) { return yamlx::Node::Scalar(yamlx::FormatNumber(x)); }

yamlx::NodePtr listNode(bool has, double x) {
  auto n = std::make_shared<yamlx::Node>();
  n->Kind = yamlx::SeqNode;
  n->Flow = true;
  if (has) n->Items.push_back(numberNode(x));
  return n;
}

yamlx::NodePtr nullNode() { return yamlx::Node::Null(); }

base::Result<std::vector<leafRead>> decodeLeavesInto(const base::TypeDesc& t, const yamlx::Node& n,
                                                     yamlx::Decoder& d, void* dest, bool blanks) {
  // Looking for reads first costs a walk over the node, not a second decode.
  leafSitesFound found = blockLeafSites(t, n, "", {}, {});
  if (!found.errs.empty()) return base::Join(std::move(found.errs));
  if (found.sites.empty()) {
    QV_TRY(d.decodeValue(n, t, dest));
    return std::vector<leafRead>{};
  }
  // The caller's tree is shared: the placeholders go into a copy of the
  // nodes on each site's path.
  auto root = std::make_shared<yamlx::Node>(n);
  std::vector<leafRead> leaves;
  leaves.reserve(found.sites.size());
  for (leafSite& s : found.sites) {
    yamlx::Node* cur = root.get();
    for (size_t j = 0; j + 1 < s.at.size(); ++j) {
      yamlx::NodePtr& slot = cur->Values.at(s.at[j]);
      slot = std::make_shared<yamlx::Node>(*slot);
      cur = slot.get();
    }
    yamlx::NodePtr placeholder = s.read.vector ? listNode(s.read.hasDefault, s.read.def) : numberNode(s.read.def);
    if (blanks && s.read.blank) placeholder = nullNode();
    placeholder->File = cur->Values.at(s.at.back())->File;
    placeholder->Line = cur->Values.at(s.at.back())->Line;
    cur->Values.at(s.at.back()) = std::move(placeholder);
    leaves.push_back(std::move(s.read));
  }
  base::ResetValue(t, dest);
  QV_TRY(d.decodeValue(*root, t, dest));
  return leaves;
}

base::Error readLeavesInto(const std::vector<leafRead>& leaves, void* value, const Policy& p) {
  for (const leafRead& leaf : leaves) {
    if (leaf.missed(p)) {
      leaveMissed(leaf, value);
      continue;
    }
    if (leaf.vector) {
      if (leaf.vtable) {
        base::Result<Resolved<std::vector<double>>> got = leaf.vtable->ForFrom(p, 0);
        if (!got) return base::Errorf("%s: %w", leaf.key, got.error());
        setLeafList(value, leaf.path, **got);
      } else {
        QV_ASSIGN_OR_RETURN(double x, inforceLeaf(leaf, p));
        setLeafList(value, leaf.path, {x});
      }
      continue;
    }
    if (leaf.table) {
      base::Result<Resolved<double>> got = leaf.table->ForFrom(p, 0);
      if (!got) return base::Errorf("%s: %w", leaf.key, got.error());
      if (leaf.integer && !fitsWhole(**got))
        return base::Errorf("%s: the table's value %v is not a whole number", leaf.key, **got);
      setLeaf(value, leaf.path, **got);
      continue;
    }
    QV_ASSIGN_OR_RETURN(double x, inforceLeaf(leaf, p));
    setLeaf(value, leaf.path, x);
  }
  return {};
}

std::string leafNote(const std::vector<leafRead>& leaves, const Policy& p) {
  std::vector<std::string> parts;
  parts.reserve(leaves.size());
  for (const leafRead& leaf : leaves) {
    if (leaf.rules && leaf.table) {
      base::Result<Resolved<double>> got = leaf.table->ForFrom(p, 0);
      parts.push_back(leaf.key + " " + yamlx::FormatNumber(got ? **got : 0) + " by its rules");
    } else if (leaf.table || leaf.vtable) {
      const rateTable* t = leaf.table ? leaf.table->table.get() : leaf.vtable->table.get();
      parts.push_back(leaf.key + " from table " + (t != nullptr ? t->file : std::string()));
    } else {
      std::string_view text = base::TrimASCIISpace(p.Attr(leaf.from));
      parts.push_back(base::Sprintf("%s read from in-force attribute %s = %s", leaf.key, leaf.from,
                                    text.empty() ? "blank: default " + yamlx::FormatNumber(leaf.def) : std::string(text)));
    }
  }
  return base::Join(parts, ", ");
}

bool leavesDefaulted(const std::vector<leafRead>& leaves) {
  for (const leafRead& leaf : leaves)
    if (!leaf.hasDefault) return false;
  return true;
}

bool leavesPending(const std::vector<leafRead>& leaves) {
  for (const leafRead& leaf : leaves)
    if (leaf.pending) return true;
  return false;
}

base::Outcome<std::vector<leafRead>> loadLeafTables(const std::vector<leafRead>& leaves, std::string_view base) {
  std::vector<leafRead> out = leaves;
  std::vector<base::Error> errs;
  for (leafRead& leaf : out) {
    if (!leaf.pending) continue;
    if (leaf.vector) {
      auto t = std::make_shared<Varying<std::vector<double>>>();
      t->fromTable = leaf.pending;
      if (base::Error e = t->loadTable(base)) {
        errs.push_back(e);
        leaf.pending.reset();
        continue;
      }
      leaf.vtable = std::move(t);
    } else {
      auto t = std::make_shared<Varying<double>>();
      t->fromTable = leaf.pending;
      if (base::Error e = t->loadTable(base)) {
        errs.push_back(e);
        leaf.pending.reset();
        continue;
      }
      leaf.table = std::move(t);
    }
    leaf.pending.reset();
  }
  // A table that failed was read (its error is reported): it is no longer
  // pending, so it is not also reported as never read.
  return {std::move(out), base::Join(std::move(errs))};
}

base::Error decodeBlockValue(const base::TypeDesc& t, const yamlx::Node& n, yamlx::Decoder& d, void* dest,
                             std::shared_ptr<const std::vector<leafRead>>& leaves, bool keepMissed) {
  QV_ASSIGN_OR_RETURN(std::vector<leafRead> got, decodeLeavesInto(t, n, d, dest, false));
  for (leafRead& leaf : got) leaf.keepMissed = keepMissed;
  if (got.empty()) leaves.reset();
  else leaves = std::make_shared<const std::vector<leafRead>>(std::move(got));
  return {};
}

base::Error loadRuleLeaves(std::shared_ptr<const std::vector<leafRead>>& leaves, std::string_view base) {
  if (!leaves || !leavesPending(*leaves)) return {};
  base::Outcome<std::vector<leafRead>> got = loadLeafTables(*leaves, base);
  leaves = std::make_shared<const std::vector<leafRead>>(std::move(*got));
  return got.error();
}

}  // namespace quorvelin::assumptions
