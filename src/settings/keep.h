// Keep-records rules: which rows of an in-force file a line projects. Each
// rule tests one in-force field or one attribute the layout declares, and a
// row is kept only when it passes every rule. The language is strict: a rule
// that keeps values by listing them (`in`) must also list the values it
// leaves out (`left_out`), and a value in neither list is refused, so that a
// new code in next quarter's file is never dropped or kept in silence.
//
//   keep_records:
//     - {field: plan_code, in: [A, B], left_out: [C]}
//     - {field: face, above: 100000}
//     - {field: status, blank: true}      # a declared attribute
//
//   QV_ASSIGN_OR_RETURN(std::vector<KeepRule> rules, ParseKeepRecords(yaml));
//   KeepRulesText(rules)   // "plan_code in A, B; face above 100000; status is blank"
//   QV_ASSIGN_OR_RETURN(keeper k, newKeeper("L1", rules, layout));
//   reader->Keep = [&](const layout::Row& row) { return k.keep(row); };
//
// Values of `in`, `not_in` and `left_out` compare as text: text as written,
// other scalars in their shortest plain form (a YAML 1.0 is "1"), null as
// the blank value. Bounds print in the shortest form with an exponent from
// 1e+06 on, in rule texts and messages alike.
//
// A keeper and its tally belong to one reader on one task.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "modelpoint/record_catalogue.h"
#include "yamlx/csv.h"
#include "yamlx/fwd.h"

namespace quorvelin::layout {
class Row;
}  // namespace quorvelin::layout

namespace quorvelin::projection {

// The test keys, in the order they are read and listed.
inline constexpr std::string_view KeepTests[] = {"in",    "not_in",  "above",   "at_least",
                                                 "below", "at_most", "between", "blank"};

// One entry of an `in`, `not_in` or `left_out` list as written.
struct keepValue {
  std::string text;  // the compared text; "" for the blank value (null)
  std::string bad;   // a list or a map, as messages show it; "" for a value

  base::Error decodeYAML(const yamlx::Node& node, yamlx::Decoder& d);
};

// One rule as the projection file writes it.
struct keepRuleFile {
  std::string Field;
  std::optional<std::vector<keepValue>> In;
  std::optional<std::vector<keepValue>> LeftOut;
  std::optional<std::vector<keepValue>> NotIn;
  std::optional<double> Above;
  std::optional<double> AtLeast;
  std::optional<double> Below;
  std::optional<double> AtMost;
  std::optional<std::vector<double>> Between;
  std::optional<bool> Blank;

  template <class V>
  void visitFields(V&& v) {
    v("field", Field);
    v("in", In);
    v("left_out", LeftOut);
    v("not_in", NotIn);
    v("above", Above, {.blank = "no bound", .blankclass = "feature"});
    v("at_least", AtLeast, {.blank = "no bound", .blankclass = "feature"});
    v("below", Below, {.blank = "no bound", .blankclass = "feature"});
    v("at_most", AtMost, {.blank = "no bound", .blankclass = "feature"});
    v("between", Between);
    v("blank", Blank);
  }
};

// A parsed rule.
struct KeepRule {
  std::string Field;
  std::string Test;                 // one of KeepTests; "" when the rule gives none or several
  std::vector<std::string> Values;  // of in or not_in; "" is the blank value
  std::vector<std::string> LeftOut;
  double Number = 0;         // the bound of above, at_least, below, at_most
  double Low = 0, High = 0;  // the bounds of between
  bool Blank = false;

  // "plan_code not in A, (blank)", "face above 1e+06", "age between 30 and 70",
  // "status is blank". left_out values are not part of the text.
  std::string String() const;

  // Whether the value passes. An `in` value in neither list, and a number
  // test on a blank or non-number, are errors naming the field.
  base::Result<bool> test(std::string_view line, std::string_view value) const;
};

// The rules' texts joined by "; ".
std::string KeepRulesText(const std::vector<KeepRule>& rules);

// Every rule, also one with problems, and every problem, each message led
// by "<where>: keep_records[<n>]".
struct parsedKeepRules {
  std::vector<KeepRule> rules;
  std::vector<base::Error> errs;
};
parsedKeepRules parseKeepRules(std::string_view where, const std::vector<keepRuleFile>& rules);

// A YAML list of rules decoded strictly ("keep_records: %w" when it does not
// decode) and parsed with where "line"; problems one per line. An empty text
// is no rules.
base::Result<std::vector<KeepRule>> ParseKeepRecords(std::string_view yaml);

// How one row fared: kept, undecided (a rule could not decide it), or left
// out by rule `rule`.
struct keepOutcome {
  enum Kind { Kept, Undecided, LeftOut } kind = Kept;
  int rule = -1;
};

// The counts of one pass over a file.
struct KeepTally {
  int64_t Read = 0;
  std::vector<int64_t> LeftOut;  // per rule: rows it left out (the first rule a row fails)
  int64_t Kept = 0;              // rows passed on, also for a field that did not convert
  int64_t Undecided = 0;
  std::vector<std::string> Fields;  // the mapped number fields, in catalogue order
  std::vector<double> File;         // per field: total over every row tested
  std::vector<double> KeptTotals;   // per field: total over the kept rows
  std::vector<int> num;             // the catalogue numbers of Fields

  // Counts the row and adds its finite number fields to the totals.
  void add(const layout::Row& row, keepOutcome outcome);
};

KeepTally newKeepTally(const std::vector<KeepRule>& rules, const InforceLayout& layout);

// The rules of one line bound to its layout.
class keeper {
 public:
  std::string line;
  std::vector<KeepRule> rules;
  std::vector<int> field;  // per rule: the in-force field number, or -1 for an attribute
  KeepTally tally;

  // The layout reader's keep test: false leaves the row out, an error
  // rejects it. A row whose tested field did not convert is passed on, so
  // that its conversion error is what the user sees.
  base::Result<bool> keep(const layout::Row& row);
};

// Fails, before any row is read, when a rule names neither a field the
// layout maps nor an attribute it declares.
base::Result<keeper> newKeeper(std::string_view line, std::vector<KeepRule> rules, const InforceLayout& layout);

// The tally of the rules over a file, without building records: at most
// `maximum` rows (0 or less: all), and whether more rows followed. Bad rows
// are passed over; a row a rule cannot decide counts as undecided.
struct keepPreview {
  KeepTally tally;
  bool more = false;
};
base::Result<keepPreview> KeepPreview(yamlx::ByteSource data, const InforceLayout& layout, std::string_view line,
                                      const std::vector<KeepRule>& rules, int64_t maximum);

}  // namespace quorvelin::projection
