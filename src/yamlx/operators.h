// The times/plus operators of files that are merged over a base.
//
// Where a base file has a number, an extending file (or a layer) may scale it
// or add to it instead of replacing it:
//
//   base.yaml:    lapse: {scalar: 0.65}
//   child.yaml:   extends: base.yaml
//                 lapse: {scalar: {times: 1.1}}
//
// The operator-aware merge (mergeOps) turns the base's 0.65 into the computed
// number 0.7150000000000001 (FormatNumber: every digit of the double kept)
// and notes "lapse.scalar 0.65 × 1.1 = 0.7150000000000001". An operator also
// applies to a list of numbers, to the values of a rule list, to a table or
// record read (it joins the read's `apply` list) and to a code table. An
// operator whose base sets nothing stays pending in the merged tree; when the
// record wants a value there, pendingErrors words the decode error with
// NothingToApplyTo.
//
// An operator map is a map with at least one key whose keys are all `times`
// or `plus`; a well-formed one has exactly one key and one plain number.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "yamlx/node.h"

namespace quorvelin::yamlx {

// One parsed operator.
struct Op {
  bool Times = false;  // times (multiply) or plus (add)
  double Operand = 0;
  std::string Text;  // the operand as written (1.10 stays 1.10)

  // Operand × x for times, Operand + x for plus.
  double Apply(double x) const;
  // "×" or "+".
  std::string Symbol() const;
  // "times" or "plus".
  std::string Key() const;
  // "{times: 1.1}".
  std::string String() const;
};

// x after each operator in list order.
double ApplyOps(std::span<const Op> ops, double x);

// Each operator as its symbol, a blank and its text, joined by a blank
// ("× 1.1 + 0.002"); empty for none.
std::string OpsText(std::span<const Op> ops);

// The shortest text that reads back as the same double: exponent form
// ("1e-07") when the number is not 0 and its size is below 1e-6, else plain
// positional form however large; -0 is "-0".
std::string FormatNumber(double x);

// Parses the operator map `n` found at the dotted `key`.
base::Result<Op> ParseOp(const Node& n, std::string_view key);

// What PendingOps finds at a node: the operators (in file order) and whether
// the node is pending operators at all.
struct Pending {
  std::vector<Op> ops;
  bool pending = false;
};

// An operator map, or a non-empty list of operator maps, is pending
// operators; anything else (an absent node included) is not. A malformed
// operator gives its error beside a value that says pending, with no ops.
base::Outcome<Pending> PendingOps(const Node* n, std::string_view key);

// A deep copy of the tree with every operator map under a map value or a list
// item replaced by its operand as written. The root is never replaced.
NodePtr OperandsOnly(const Node& root);

// "%s: %s has nothing to apply to (the base does not set it)".
base::Error NothingToApplyTo(std::string_view key, std::span<const Op> ops);

// Each operator as String gives it, joined by " then ".
std::string opsWritten(std::span<const Op> ops);

// "%s:%d: %s: %s needs a base: this file extends nothing".
base::Error errNeedsBase(const Node& opMap, std::string_view key);

// "{times: 1.2, plus: 0.01}": each entry as its key, ": " and the value's
// one-line form.
std::string opText(const Node& m);

// Whether `n` is a map with at least one key, all of them times or plus.
bool isOperatorMap(const Node* n);

// Merges `child` over `base` (changed in place) as Merge does, applying the
// child's operators to the base's values; one note per operator applied is
// appended to `notes`. Gives the merged tree, and beside it every problem of
// the merge (one per line, depth first): each bad key keeps the base's value.
base::Outcome<NodePtr> mergeOps(NodePtr base, NodePtr child, std::string_view prefix,
                                std::span<const std::string> pathKeys, std::vector<std::string>& notes);

// The new value made by applying `op` (parsed from the operator map `at`) to
// the base's value `bv` (may be absent), and its note (may be empty).
struct AppliedOp {
  NodePtr value;
  std::string note;
};
base::Result<AppliedOp> applyOp(const NodePtr& bv, const NodePtr& at, const Op& op,
                                std::string_view key, std::span<const std::string> pathKeys);

// A deep copy of the read `read` with the operator map `at` appended to its
// `apply` list.
NodePtr withApply(const Node& read, const NodePtr& at);

// Words for what a value is, in messages on operators.
std::string describeValue(const Node* n, std::string_view key, std::span<const std::string> pathKeys);

// Rewords the entries of a DecodeErrors whose dropped key (or an enclosing
// key) still holds operators that had nothing to apply to. Any other error is
// returned unchanged.
base::Error pendingErrors(const Node& merged, const base::Error& err);

}  // namespace quorvelin::yamlx
