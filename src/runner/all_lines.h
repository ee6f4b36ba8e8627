// A sensitivity's all-lines file: a liability assumption file that holds
// only the keys it changes (each a plain value, or a times/plus operator on
// the line's value), laid over every line of the run as the first layer of
// the line's overlay. A key a line's product does not take is left out for
// that line.
//
//   QV_ASSIGN_OR_RETURN(allLinesFile f, readAllLines("stress/all.yaml", {"term", "fda"}));
//   f.leaves                  // {"lapse.scalar", "mortality.scalar"}, in file order
//   f.notApplied("spia")      // {"lapse"}: the key where the product stops taking it
//   opts.Layers.push_back(f.layer("spia"));   // the file with those keys deleted
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "yamlx/extends.h"
#include "yamlx/node.h"

namespace quorvelin::runner {

struct allLinesFile {
  std::string path;
  yamlx::NodePtr doc;               // the file as read
  std::vector<std::string> leaves;  // its leaf keys, in file order

  // The keys the product does not take, depth first in file order, each at
  // the shallowest level where the product stops taking it.
  std::vector<std::string> notApplied(std::string_view product) const;
  // The file as a layer for a line of the product: the keys it does not
  // take are deleted from the layer's tree.
  yamlx::Layer layer(std::string_view product) const;
};

// The dotted keys of the tree's leaves in file order: a value that is not a
// map, an empty map or an operator map (times/plus) is a leaf; any other map
// is walked into.
std::vector<std::string> leafKeys(const yamlx::Node& tree);

// Reads the all-lines file alone as a liability assumption file. It may name
// no base (`extends`) nor basis name, and each of its leaves must be taken
// by at least one of `products` (none given: no leaf is tested); every leaf
// no product takes is reported in one error, beside the file as read.
base::Outcome<allLinesFile> readAllLines(const std::string& path, const std::vector<std::string>& products);

// Deletes the dotted key from the tree, and with it every map the deletion
// leaves empty on the way up (but the top); a key not there changes nothing.
void deleteKey(yamlx::Node& tree, std::string_view key);

// The file an override extends, taken relative to the override's folder.
base::Result<std::string> overrideBase(const std::string& override);

}  // namespace quorvelin::runner
