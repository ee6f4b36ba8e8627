#include "runner/all_lines.h"

#include <algorithm>
#include <utility>

#include "assumptions/basis/liability_file.h"
#include "assumptions/basis/liability_keys.h"
#include "base/format.h"
#include "base/strings.h"
#include "modelpoint/products.h"
#include "yamlx/moves.h"
#include "yamlx/operators.h"
#include "yamlx/path_resolve.h"

namespace quorvelin::runner {

namespace {

std::string dotted(const std::string& prefix, const std::string& key) {
  return prefix.empty() ? key : prefix + "." + key;
}

// A map the leaf walk and the not-applied walk enter: one with keys that is
// not an operator map.
bool walkedInto(const yamlx::Node* n) { return yamlx::isMap(n) && !n->Keys.empty() && !yamlx::isOperatorMap(n); }

void leavesUnder(const yamlx::Node& m, const std::string& prefix, std::vector<std::string>& out) {
  for (size_t i = 0; i < m.Keys.size(); ++i) {
    const std::string key = dotted(prefix, m.Keys[i]);
    if (walkedInto(m.Values[i].get())) {
      leavesUnder(*m.Values[i], key, out);
    } else {
      out.push_back(key);
    }
  }
}

void notTakenUnder(const yamlx::Node& m, const std::string& prefix, std::string_view product,
                   std::vector<std::string>& out) {
  for (size_t i = 0; i < m.Keys.size(); ++i) {
    const std::string key = dotted(prefix, m.Keys[i]);
    if (!projection::TakesKey(product, key)) {
      out.push_back(key);
    } else if (walkedInto(m.Values[i].get())) {
      notTakenUnder(*m.Values[i], key, product, out);
    }
  }
}

}  // namespace

std::vector<std::string> leafKeys(const yamlx::Node& tree) {
  std::vector<std::string> out;
  if (yamlx::isMap(&tree)) leavesUnder(tree, "", out);
  return out;
}

std::vector<std::string> allLinesFile::notApplied(std::string_view product) const {
  std::vector<std::string> out;
  if (doc && yamlx::isMap(doc.get())) notTakenUnder(*doc, "", product, out);
  return out;
}

yamlx::Layer allLinesFile::layer(std::string_view product) const {
  return {path, [keys = notApplied(product)](yamlx::Node& tree) {
            for (const std::string& k : keys) deleteKey(tree, k);
            return base::Error{};
          }};
}

base::Outcome<allLinesFile> readAllLines(const std::string& path, const std::vector<std::string>& products) {
  QV_ASSIGN_OR_RETURN(yamlx::LayerTree read, yamlx::ReadLayer(path, assumptions::liabilityOptions()));
  const yamlx::Node& tree = *read.tree;
  for (const char* key : {"extends", "basis_name"}) {
    if (const yamlx::Node* v = tree.At(key))
      return base::Errorf(
          "%s:%d: %s is not allowed in an all-lines file: it changes every line's basis, so it names no base and no "
          "basis (each line's basis name gains +<sensitivity>)",
          path, v->Line, key);
  }
  QV_TRY(assumptions::CheckKeys(tree));
  allLinesFile f{.path = path, .doc = read.tree, .leaves = leafKeys(tree)};
  if (products.empty()) return f;
  std::vector<base::Error> untaken;
  for (const std::string& leaf : f.leaves) {
    const bool taken = std::any_of(products.begin(), products.end(),
                                   [&leaf](const std::string& p) { return projection::TakesKey(p, leaf); });
    if (!taken)
      untaken.push_back(base::Errorf("%s: no line in this run takes %s (products %s)", path, leaf,
                                     base::Join(products, ", ")));
  }
  base::Error err = base::Join(std::move(untaken));
  return {std::move(f), err};
}

void deleteKey(yamlx::Node& tree, std::string_view key) {
  const size_t dot = key.rfind('.');
  const std::string_view parentPath = dot == std::string_view::npos ? std::string_view{} : key.substr(0, dot);
  const std::string_view last = dot == std::string_view::npos ? key : key.substr(dot + 1);
  yamlx::Node* parent = &tree;
  if (!parentPath.empty()) {
    yamlx::KeyRef ref = yamlx::lookupNode(tree, parentPath);
    if (!ref || !yamlx::isMap(ref.value().get())) return;
    parent = ref.value().get();
  }
  auto at = std::find(parent->Keys.begin(), parent->Keys.end(), last);
  if (at != parent->Keys.end()) parent->eraseKey(static_cast<size_t>(at - parent->Keys.begin()));
  if (parent != &tree && parent->Keys.empty()) deleteKey(tree, parentPath);
}

base::Result<std::string> overrideBase(const std::string& override) {
  base::Outcome<yamlx::ParsedFile> parsed = yamlx::ParseFile(override);
  if (!parsed.ok()) return parsed.error();
  QV_ASSIGN_OR_RETURN(std::string base, yamlx::Extends(*parsed->root));
  if (base.empty()) return base::Errorf("%s does not extend a base file", override);
  return yamlx::Rel(override, base);
}

}  // namespace quorvelin::runner
