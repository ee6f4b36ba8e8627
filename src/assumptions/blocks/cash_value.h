// The cash-value block (`cash_values`) as a liability file writes it, and
// its build into the CashValueSpec tree that the rest of the program reads
// (cash_value_spec.h).
//
//   cash_values:                          # one block for every record ...
//     greatest_of:
//       - nonforfeiture_minimum: {}
//       - pct_of_face: {by_policy_year: [0, 0.02, 0.05]}
//   cash_values:                          # ... or a rule list of blocks
//     - {plan: WL20, value: {pct_of_face: {by_policy_year: {from_table: cv.csv}}}}
//     - value: {nonforfeiture_minimum: {}}
//
// Each block gives exactly one of its four keys, at every depth. The shares
// of a pct_of_face block at the top of a value may be read per record (an
// in-force attribute or a table); the members of a group are written out.
//
//   auto built = file.build();            // the node, and every problem one a line
//   auto [rules, err] = buildCashValues(std::move(*written));   // the basis' input
//   base::Result<std::shared_ptr<const CashValueSpec>> spec = rules.SharedFor(policy);
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assumptions/blocks/cash_value_spec.h"
#include "assumptions/varying/varying.h"
#include "base/error.h"

namespace quorvelin::assumptions {

struct cashValueFile;

// The members of a group, in the order written. A list of blocks with its
// own decoding: the walks over field tables (numeric fields, leaf reads,
// standard tables) stop here instead of following the block into itself, so
// a member's fields are never searched for per-record reads.
struct cashValueList : std::vector<cashValueFile> {
  using std::vector<cashValueFile>::vector;
  base::Error decodeYAML(const yamlx::Node& n, yamlx::Decoder& d);
};

struct nonforfeitureMinimumFile {
  std::string Label{};

  template <class V>
  void visitFields(V&& v) {
    v("label", Label);
  }
};

struct pctOfFaceFile {
  std::string Label{};
  std::vector<double> ByPolicyYear{};  // shares of face (0.35 is 35%), policy year 1 first
  bool Interpolate = false;

  template <class V>
  void visitFields(V&& v) {
    v("label", Label);
    v("by_policy_year", ByPolicyYear, {.blank = "0", .blankclass = "feature"});
    v("interpolate", Interpolate);
  }
};

// One block; a key is given when it holds a block or a list, even an empty
// one (`nonforfeiture_minimum: {}`, `greatest_of: []`), and absent when null.
struct cashValueFile {
  std::optional<nonforfeitureMinimumFile> NonforfeitureMinimum{};
  std::optional<pctOfFaceFile> PctOfFace{};
  std::optional<cashValueList> GreatestOf{};
  std::optional<cashValueList> LeastOf{};

  template <class V>
  void visitFields(V&& v) {
    v("nonforfeiture_minimum", NonforfeitureMinimum);
    v("pct_of_face", PctOfFace);
    v("greatest_of", GreatestOf);
    v("least_of", LeastOf);
  }

  // The node of the one key given, with every problem of the block joined
  // one a line; members are built the same way, each problem behind its
  // position ("%d: %w") and the group's behind its kind ("%s: %w"). No node
  // when the block gives no key or more than one; a node may come with an
  // error, which the caller treats as a failure.
  base::Outcome<std::shared_ptr<const CashValueSpec>> build() const;
};

// The shares of a pct_of_face block: given, and each a finite number not
// below 0 (the first that is not, named by its position from 0).
base::Error checkShares(const std::vector<double>& shares);

// One block of YAML text, as the pages send it, decoded strictly and built.
// A decoding error is returned as it is, with no spec. No table is read.
base::Outcome<std::shared_ptr<const CashValueSpec>> ReadCashValue(std::string_view yaml);

// The basis' cash-value rules from the file's input, named "cash_values":
// each rule's block built once (a rule with a per-record read again for each
// record). The input is complete even with an error, which reads
// "cash_values: %w".
std::pair<Varying<CashValueSpec>, base::Error> buildCashValues(Varying<cashValueFile> written);

// Compiled once, in cash_value.cpp.
extern template class Varying<cashValueFile>;
extern template class Varying<CashValueSpec>;

}  // namespace quorvelin::assumptions
