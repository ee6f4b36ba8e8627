#include "yamlx/extends.h"

#include <algorithm>
#include <utility>

#include "base/format.h"
#include "base/path.h"
#include "base/strings.h"
#include "platform/sha256.h"
#include "yamlx/limits.h"
#include "yamlx/operators.h"
#include "yamlx/path_resolve.h"

namespace quorvelin::yamlx {
namespace {



std::string joinArrow(const std::vector<std::string>& list) {
  std::string out;
  for (const std::string& s : list) {
    if (!out.empty()) out += " -> ";
    out += s;
  }
  return out;
}

std::string canonicalText(const Node& tree) { return tree.Canonical().Text; }

// The state of one chain load.
struct chainLoad {
  explicit chainLoad(const Options& o) : opts(o) {}

  const Options& opts;
  int version = 1;
  std::vector<std::string> warnings;
  std::vector<ShortList> shortLists;
  std::vector<std::string> notes;
};

struct fileRead {
  NodePtr tree;
  std::string raw;
  int version = 1;
};

// Reads one file of a chain, a base or a layer.
base::Result<fileRead> readOne(const std::string& path, chainLoad& st) {
  QV_ASSIGN_OR_RETURN(ParsedFile parsed, ParseFile(path));
  fileRead f{std::move(parsed.root), std::move(parsed.raw), 1};
  QV_TRY(checkFiniteTree(*f.tree, path));  // the tree just read, not a second parse
  QV_ASSIGN_OR_RETURN(f.version, nodeVersion(*f.tree));
  if (!st.opts.Operators) QV_TRY(checkNoOperators(*f.tree));
  if (!st.opts.Moves.empty()) {
    QV_ASSIGN_OR_RETURN(std::vector<std::string> moved, ApplyMoves(*f.tree, st.opts.Moves));
    std::string name = base::filepath::Base(path);
    for (const std::string& w : moved) st.warnings.push_back(name + ": " + w);
  }
  return f;
}

// The `name` of a list item: its text, or its written form for a number.
std::string itemName(const Node* item) {
  if (!isMap(item)) return "";
  const Node* name = item->Get("name");
  if (name == nullptr || name->Kind != ScalarNode) return "";
  return name->ScalarText();
}

void shortLists(const Node& lower, const Node& top, const std::string& file, std::string_view prefix,
                std::vector<ShortList>& out) {
  // Depth first in the top tree's key order, as a recursion would go, with
  // an explicit stack of maps present in both trees and the next key of each.
  struct Frame {
    const Node* lower;
    const Node* top;
    std::string prefix;
    size_t next = 0;
  };
  std::vector<Frame> stack;
  if (isMap(&lower) && isMap(&top)) stack.push_back({&lower, &top, std::string(prefix)});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == f.top->Keys.size()) {
      stack.pop_back();
      continue;
    }
    size_t i = f.next++;
    const Node* lv = f.lower->Get(f.top->Keys[i]);
    if (lv == nullptr) continue;
    const Node* tv = f.top->Values[i].get();
    std::string key = join(f.prefix, f.top->Keys[i]);
    if (isMap(tv)) {
      if (isMap(lv)) stack.push_back({lv, tv, std::move(key)});  // invalidates f
      continue;
    }
    if (tv == nullptr || tv->Kind != SeqNode || lv->Kind != SeqNode) continue;
    std::vector<std::string> names;
    for (const NodePtr& item : tv->Items) names.push_back(itemName(item.get()));
    ShortList sl{key, file, {}};
    for (const NodePtr& item : lv->Items) {
      std::string n = itemName(item.get());
      if (!n.empty() && std::find(names.begin(), names.end(), n) == names.end()) sl.Left.push_back(n);
    }
    if (!sl.Left.empty()) out.push_back(std::move(sl));
  }
}

void dropDependents(Node& lower, const Node& top, const Options& opts) {
  for (const Dependent& d : opts.Dependents) {
    const Node* v = top.At(d.Key);
    if (v == nullptr || v->Kind != NullNode) continue;
    for (const std::string& k : d.Keys) {
      if (lookupNode(top, k)) continue;  // the top file gives it (even as null)
      if (KeyRef ref = lookupNode(lower, k)) {
        ref.map->eraseKey(static_cast<size_t>(ref.index));
      }
    }
  }
}

// Merges one file over the tree below it, with operators when allowed.
base::Result<NodePtr> mergeStep(NodePtr lower, NodePtr top, chainLoad& st) {
  if (!st.opts.Operators) return Merge(std::move(lower), std::move(top));
  base::Outcome<NodePtr> r = mergeOps(std::move(lower), std::move(top), "", st.opts.PathKeys, st.notes);
  if (!r.ok()) return r.error();
  return *std::move(r);
}

struct chainResult {
  NodePtr tree;
  std::vector<std::string> sources;
  std::string raw;
};

base::Result<chainResult> chain(const std::string& path, std::vector<std::string> list, chainLoad& st) {
  QV_ASSIGN_OR_RETURN(std::string abs, base::filepath::Abs(path));
  if (std::find(list.begin(), list.end(), abs) != list.end()) {
    list.push_back(abs);
    return base::Errorf("%s: extends cycle: %s", path, joinArrow(list));
  }
  list.push_back(abs);
  if (list.size() > static_cast<size_t>(MaxExtendsDepth)) {
    return base::Errorf("%s: extends chain longer than %d files: %s", path, MaxExtendsDepth, joinArrow(list));
  }
  QV_ASSIGN_OR_RETURN(fileRead f, readOne(path, st));
  if (list.size() == 1) st.version = f.version;
  QV_ASSIGN_OR_RETURN(std::string basePath, Extends(*f.tree));
  if (basePath.empty()) {
    if (st.opts.Operators) {
      if (OperatorAt op = FindOperator(*f.tree); op.node != nullptr) return errNeedsBase(*op.node, op.path);
    }
    return chainResult{std::move(f.tree), {path}, std::move(f.raw)};
  }
  f.tree->Delete("extends");
  basePath = Rel(path, basePath);
  QV_ASSIGN_OR_RETURN(chainResult below, chain(basePath, list, st));
  RewritePaths(*below.tree, st.opts.PathKeys, base::filepath::Dir(basePath), base::filepath::Dir(path));
  dropDependents(*below.tree, *f.tree, st.opts);
  shortLists(*below.tree, *f.tree, path, "", st.shortLists);
  QV_ASSIGN_OR_RETURN(NodePtr merged, mergeStep(std::move(below.tree), f.tree, st));
  chainResult r{std::move(merged), {path}, std::move(f.raw)};
  r.sources.insert(r.sources.end(), below.sources.begin(), below.sources.end());
  return r;
}

// The chain of the path, then its layers; the sources and the hash.
base::Result<MergedTree> merged(const std::string& path, chainLoad& st) {
  QV_ASSIGN_OR_RETURN(chainResult c, chain(path, {}, st));
  NodePtr tree = std::move(c.tree);
  std::vector<std::string> layerSources;
  for (const Layer& layer : st.opts.Layers) {
    QV_ASSIGN_OR_RETURN(fileRead f, readOne(layer.Path, st));
    if (layer.Edit) QV_TRY(layer.Edit(*f.tree));
    if (const Node* ext = f.tree->Get("extends"))
      return base::Errorf("%s:%d: %q is not supported in this file: it is merged over another, and extends none",
                          layer.Path, ext->Line, "extends");
    RewritePaths(*f.tree, st.opts.PathKeys, base::filepath::Dir(layer.Path), base::filepath::Dir(path));
    dropDependents(*tree, *f.tree, st.opts);
    shortLists(*tree, *f.tree, layer.Path, "", st.shortLists);
    QV_ASSIGN_OR_RETURN(tree, mergeStep(std::move(tree), f.tree, st));
    layerSources.insert(layerSources.begin(), layer.Path);
  }
  MergedTree out;
  out.sources = std::move(layerSources);
  out.sources.insert(out.sources.end(), c.sources.begin(), c.sources.end());
  if (c.sources.size() == 1 && st.opts.Layers.empty()) {
    out.hash = platform::SHA256Hex(c.raw);
  } else {
    out.hash = platform::SHA256Hex(canonicalText(*tree));
  }
  out.tree = std::move(tree);
  return out;
}

}  // namespace

base::Result<std::string> Extends(const Node& tree) {
  if (!isMap(&tree)) return std::string();
  const Node* v = tree.Get("extends");
  if (v == nullptr) return std::string();
  if (v->Kind == ScalarNode && v->IsStr) {
    std::string t = base::TrimSpace(v->Str);
    if (!t.empty()) return t;
  }
  return base::Errorf("%s:%d: %q must be the path of one base file", v->File, v->Line, "extends");
}

NodePtr Merge(NodePtr base, NodePtr child) {
  if (!isMap(base.get()) || !isMap(child.get())) return child;
  // Pairs of maps to merge, handled without recursion: merging a map into
  // the base's map of the same key does not depend on the order of pairs.
  std::vector<std::pair<Node*, Node*>> stack = {{base.get(), child.get()}};
  while (!stack.empty()) {
    auto [b, c] = stack.back();
    stack.pop_back();
    for (size_t i = 0; i < c->Keys.size(); ++i) {
      const std::string& k = c->Keys[i];
      const NodePtr& cv = c->Values[i];
      if (cv == nullptr || cv->Kind == NullNode) {
        b->Delete(k);
        continue;
      }
      int at = b->Find(k);
      if (at >= 0 && isMap(b->Values[at].get()) && isMap(cv.get())) {
        NodePtr bv = b->Values[at];
        b->set(k, bv, c->KeyPos[i]);
        stack.push_back({bv.get(), cv.get()});
        continue;
      }
      b->set(k, cv, c->KeyPos[i]);
    }
  }
  return base;
}

bool completeDecode(const base::Error& err) {
  const DecodeErrors* de = base::As<DecodeErrors>(err);
  return de != nullptr && de->Complete;
}

base::Result<LayerTree> ReadLayer(const std::string& path, const Options& opts) {
  chainLoad st{opts};
  QV_ASSIGN_OR_RETURN(fileRead f, readOne(path, st));
  return LayerTree{std::move(f.tree), std::move(st.warnings)};
}

base::Result<MergedTree> LoadMerged(const std::string& path, std::span<const std::string> pathKeys) {
  Options opts;
  opts.PathKeys.assign(pathKeys.begin(), pathKeys.end());
  return LoadMergedWith(path, opts);
}

base::Result<MergedTree> LoadMergedWith(const std::string& path, const Options& opts) {
  chainLoad st{opts};
  return merged(path, st);
}

base::Outcome<Loaded> loadWith(const std::string& path, const Options& opts, const RecordTarget& target) {
  QV_ASSIGN_OR_RETURN(ParsedFile parsed, ParseFile(path));
  bool chainRoad = HasExtends(parsed.raw) || hasMove(*parsed.root, opts.Moves) || !opts.Layers.empty();
  if (!chainRoad) {
    if (opts.Operators) {
      if (OperatorAt op = FindOperator(*parsed.root); op.node != nullptr) return errNeedsBase(*op.node, op.path);
    }
    base::Outcome<File> plain = target.load(path);
    if (!plain.has_value() || (plain.error() && !completeDecode(plain.error()))) return plain.error();
    Loaded loaded;
    loaded.File = std::move(*plain);
    loaded.Sources = {path};
    base::Result<int> v = Version(loaded.File.Raw);
    loaded.Version = v ? *v : 1;
    loaded.Paths = PathsAt(*parsed.root, opts.PathKeys, path);
    return {std::move(loaded), plain.error()};
  }
  chainLoad st{opts};
  QV_ASSIGN_OR_RETURN(MergedTree m, merged(path, st));
  base::Error err = pendingErrors(*m.tree, target.decodeTree(*m.tree));
  if (err && !completeDecode(err)) return err;
  Loaded loaded;
  loaded.File = yamlx::File{path, canonicalText(*m.tree), m.hash};
  loaded.Sources = std::move(m.sources);
  loaded.Version = st.version;
  loaded.Warnings = std::move(st.warnings);
  loaded.ShortLists = std::move(st.shortLists);
  loaded.Operators = std::move(st.notes);
  loaded.Paths = PathsAt(*m.tree, opts.PathKeys, path);
  return {std::move(loaded), err};
}

base::Outcome<ExtendedFile> loadExtends(const std::string& path, std::span<const std::string> pathKeys,
                                        const RecordTarget& target) {
  QV_ASSIGN_OR_RETURN(std::string raw, ReadYAML(path));
  if (!HasExtends(raw)) {
    base::Outcome<File> plain = target.load(path);
    if (!plain.has_value()) return plain.error();
    return {ExtendedFile{std::move(*plain), {path}}, plain.error()};
  }
  QV_ASSIGN_OR_RETURN(MergedTree m, LoadMerged(path, pathKeys));
  QV_TRY(target.decodeTree(*m.tree));
  return ExtendedFile{yamlx::File{path, canonicalText(*m.tree), m.hash}, std::move(m.sources)};
}

LayeredError::LayeredError(std::string path, std::vector<LayerErrors> layers)
    : Path(std::move(path)), Layers(std::move(layers)) {
  for (const LayerErrors& g : Layers) all_.insert(all_.end(), g.Errs.begin(), g.Errs.end());
}

std::string LayeredError::Message() const {
  if (all_.size() == 1) {
    // A decoding error of the file names the file already ("f.yaml: [1:1] …",
    // "f.yaml:3: …"): the path is not given twice.
    std::string one = all_.front().Message();
    if (one.size() > Path.size() && one.starts_with(Path) && one[Path.size()] == ':') return one;
    return base::Sprintf("%s: %s", Path, one);
  }
  std::string out = base::Sprintf("%s: %d errors", Path, all_.size());
  for (const LayerErrors& g : Layers) {
    out += "\n  " + g.Name + ":";
    for (const base::Error& e : g.Errs) {
      std::string msg = e.Message();
      std::string indented;
      for (char ch : msg) {
        indented += ch;
        if (ch == '\n') indented += "    ";
      }
      out += "\n    " + indented;
    }
  }
  return out;
}

std::vector<base::Error> Flatten(const base::Error& err) {
  std::vector<base::Error> out;
  if (!err) return out;
  // An explicit stack, so that errors nested in errors cannot deepen the
  // call stack; parts come off in order.
  std::vector<base::Error> stack = {err};
  while (!stack.empty()) {
    base::Error e = std::move(stack.back());
    stack.pop_back();
    std::vector<base::Error> parts;
    if (const auto* de = dynamic_cast<const DecodeErrors*>(e.node())) {
      parts = de->Errs;
    } else if (const auto* le = dynamic_cast<const LayeredError*>(e.node())) {
      for (const LayerErrors& g : le->Layers) parts.insert(parts.end(), g.Errs.begin(), g.Errs.end());
    } else if (std::vector<base::Error> joined = base::Unjoin(e); joined.size() != 1 || !(joined[0] == e)) {
      parts = std::move(joined);
    } else {
      out.push_back(std::move(e));
      continue;
    }
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
      if (*it) stack.push_back(*it);
    }
  }
  return out;
}

base::Error Layered(std::string_view path, std::vector<LayerErrors> groups) {
  std::vector<LayerErrors> kept;
  for (LayerErrors& g : groups) {
    std::vector<base::Error> flat;
    for (const base::Error& e : g.Errs) {
      std::vector<base::Error> f = Flatten(e);
      flat.insert(flat.end(), f.begin(), f.end());
    }
    if (!flat.empty()) kept.push_back({std::move(g.Name), std::move(flat)});
  }
  if (kept.empty()) return base::Error();
  return base::MakeError<LayeredError>(std::string(path), std::move(kept));
}

}  // namespace quorvelin::yamlx
