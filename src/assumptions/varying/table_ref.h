// Table references: how an assumption file names a CSV table and how to
// read it.
//
// A reference is written as a scalar (a file name, or a number standing for
// a flat rate) or as a mapping:
//
//   table: mort.csv                     # "mort.csv"
//   table: 0.002                        # "0.002": a flat rate
//   table: {file: " c.csv ", past_last_row: HOLD}
//                                       # "c.csv\0\0\0hold"
//
// Once decoded it is one text, the file and then the options between, past
// last column and past last row joined by NUL bytes (an empty option in the
// middle stays an empty field, so positions never shift), so it travels
// wherever a file name travels and is split again where the table is read:
//
//   tableRefParts("c.csv\0\0\0hold")    // {"c.csv", "", "", "hold"}
//
// The past-the-end options in any YAML form:
//
//   pastColumnRule(node)   // nullptr: "", no error
//                          // " Continue_By_Attained_Age": "continue_by_attained_age"
//                          // "wrap": "past_last_column \"wrap\" must be hold or continue_by_attained_age"
//   pastRowRule(node)      // "HOLD": "hold"
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "assumptions/varying/varying.h"
#include "base/error.h"
#include "yamlx/fwd.h"
#include "yamlx/node.h"

namespace quorvelin::assumptions {

// A table reference (see the head of this file).
struct TableRef {
  std::string ref{};

  // A text leaf of an input: a table cell naming a file is a reference to
  // that file alone.
  static constexpr bool isText = true;
  static TableRef FromText(std::string text) { return TableRef{std::move(text)}; }
  const std::string& Text() const { return ref; }

  // The file part.
  std::string Filename() const;
  // The strict decoder's hook: the scalar's text unchanged, or the mapping
  // form of file, between, past_last_column and past_last_row. A failed
  // decoding leaves the reference unset.
  base::Error decodeYAML(const yamlx::Node& n, yamlx::Decoder& d);

  friend bool operator==(const TableRef&, const TableRef&) = default;
};

// Compiled once, in table_ref.cpp.
extern template class Varying<TableRef>;

// The reference of a decoded YAML value in the mapping form. A value that is
// not a mapping, or a mapping without `file`, is not that form: `mapping` is
// false and there is no error.
struct tableRefForm {
  std::string ref{};
  bool mapping = false;
};
base::Result<tableRefForm> tableRefOf(const yamlx::Node& value);

// The text before the first NUL, and everything after it ("" when none).
std::pair<std::string_view, std::string_view> splitTableRef(std::string_view ref);

// A reference's file and its three options; missing parts are empty.
struct tableRefSplit {
  std::string file{};
  std::string between{};
  std::string pastColumn{};
  std::string pastRow{};
};
tableRefSplit tableRefParts(std::string_view ref);

// The option word of `past_last_row`: an absent value (nullptr) gives "";
// any other value, in its generic text form, trimmed and lower-cased, must be
// "hold", else "past_last_row %q must be hold" with the value as written.
base::Result<std::string> pastRowRule(const yamlx::Node* value);

// The same for `past_last_column`, whose words are "hold" and
// "continue_by_attained_age".
base::Result<std::string> pastColumnRule(const yamlx::Node* value);

// An input of table references as an input of texts, rule for rule: each
// reference's text unchanged (file and options), the conditions, reads and
// tables kept. The file parts are not rebased here; the owners do that where
// they read the tables. None (a key not written) gives none.
std::optional<Varying<std::string>> tablePaths(const Varying<TableRef>* refs);

}  // namespace quorvelin::assumptions
