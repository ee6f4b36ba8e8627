// Per-record number leaves of plain blocks.
//
// A record used as an input's value (a floored rate, a rider, a strategy)
// may write any of its number fields, or list-of-number fields, as a read
// for each record instead of a literal:
//
//   floor: {from_inforce: min_rate, default: 0.01}      # an in-force column
//   market_rate: {spread: {from_table: spreads.csv}}    # a table, nested
//   cap: [{plan: A, value: 0.05}, {value: 0.04}]        # a rule list
//
// `decodeLeaves` decodes such a block once, with each read replaced by a
// placeholder (its default, 0, an empty list or, for an optional field of
// an item block, nothing) and gives the reads as `leafRead`s. The decoded
// block is the base value; `readLeaves` gives, for one record, a copy of it
// with every leaf set:
//
//   QV_ASSIGN_OR_RETURN(std::vector<leafRead> leaves, decodeLeaves(node, d, base, false));
//   QV_ASSIGN_OR_RETURN(Floored f, readLeaves(leaves, base, policy));
//
// The syntax tree handed in is never written: the placeholders go into a
// copy whose nodes on each read's path are copied (a Node copy shares its
// children). `readLeaves` writes only its own copy, so many workers read one
// base at once.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "assumptions/varying/varying.h"
#include "base/fields.h"
#include "yamlx/node.h"

namespace quorvelin::assumptions {

// One hop from a record to one of its fields: the field's offset in the
// record (inline fields are already flattened into it) and its type.
struct leafStep {
  size_t offset = 0;
  const base::TypeDesc* type = nullptr;
};

// How one number (or list) field of a block is read for a record.
struct leafRead {
  std::string key;              // "floor", "market_rate.spread": every message's subject
  std::vector<leafStep> path;   // from the block's record to the field
  std::string from;             // the in-force attribute; empty when reading a table
  std::shared_ptr<pendingTable> pending;  // from_table until the owner loads it
  std::shared_ptr<const Varying<double>> table;  // a number leaf's rule list or loaded table
  bool vector = false;          // a list leaf
  std::shared_ptr<const Varying<std::vector<double>>> vtable;  // a list leaf's loaded table
  double def = 0;
  bool hasDefault = false;
  bool integer = false;         // a whole-number field
  bool rules = false;           // a rule list (`table` holds it)
  bool blank = false;           // an optional field read without default: its placeholder may be null
  bool optional = false;        // the field is optional
  std::optional<double> declared;  // the field's declared numeric blank
  std::vector<yamlx::Op> ops;   // apply of a from_inforce read (a table's are its pendingTable's)
  bool keepMissed = false;      // a missed table read keeps its placeholder, for the record's own checks to refuse

  // The leaf's loaded table has no row for the record.
  bool missed(const Policy& p) const;
};

// One read found in a block's tree: where its node sits (the entry index at
// each mapping on the way down) and the read.
struct leafSite {
  std::vector<size_t> at;
  leafRead read;
};

struct leafSitesFound {
  std::vector<leafSite> sites;
  std::vector<base::Error> errs;
};
// The reads written in `n` for a record of type `t`, depth first in written
// order. Records with their own decoder are opaque unless they offer
// LeafStruct, or are written in their mapping form (mappingField).
leafSitesFound blockLeafSites(const base::TypeDesc& t, const yamlx::Node& n, const std::string& prefix,
                              const std::vector<leafStep>& path, const std::vector<size_t>& at);

// A read mapping: from_inforce or from_table among its keys.
bool isReadMapping(const yamlx::Node& n);
// The read mapping of one leaf; the error joins every problem found.
std::pair<leafRead, base::Error> decodeLeafRead(const yamlx::Node& n, const std::string& key, bool integer);

// The placeholders a read stands for in the base value.
yamlx::NodePtr numberNode(double x);
yamlx::NodePtr listNode(bool has, double x);
yamlx::NodePtr nullNode();

// The type-erased halves of decodeLeaves and readLeaves.
base::Result<std::vector<leafRead>> decodeLeavesInto(const base::TypeDesc& t, const yamlx::Node& n,
                                                     yamlx::Decoder& d, void* dest, bool blanks);
base::Error readLeavesInto(const std::vector<leafRead>& leaves, void* value, const Policy& p);

// Decodes `n` into `dest`; a block whose number fields are written as
// per-record reads gives those reads, its base holding their placeholders.
// With `blanks`, an optional field read without default is left empty.
template <class T>
base::Result<std::vector<leafRead>> decodeLeaves(const yamlx::Node& n, yamlx::Decoder& d, T& dest, bool blanks) {
  return decodeLeavesInto(base::typeDesc<T>(), n, d, &dest, blanks);
}

// A copy of `base` with every leaf read for the record. The first failing
// leaf ends the reading.
template <class T>
base::Result<T> readLeaves(const std::vector<leafRead>& leaves, const T& base, const Policy& p) {
  T copy = base;
  if (leaves.empty()) return copy;
  QV_TRY(readLeavesInto(leaves, &copy, p));
  return copy;
}

// Loads each leaf's pending table relative to the folder of `base`; the
// leaves are given back with their tables, and beside the errors of those
// that failed (no longer pending: their error is their report).
base::Outcome<std::vector<leafRead>> loadLeafTables(const std::vector<leafRead>& leaves, std::string_view base);

}  // namespace quorvelin::assumptions
