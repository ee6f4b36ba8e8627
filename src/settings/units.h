// Reporting-unit rules: how in-force records are sorted into the units a
// valuation computes and shows its results in. A rules file names the
// grouping and lists the parts of a unit's label; a record's unit is those
// parts' texts for the record, joined by "/":
//
//   units:
//     name: vm20
//     sticky: true
//     key:
//       - line: product
//       - basis: secondary_guarantees
//       - bands: {field: issue_age, edges: [40, 60], labels: [young, mid, old]}
//
//   QV_ASSIGN_OR_RETURN(UnitRules u, LoadUnitRules("model/units/vm20.yaml"));
//   QV_ASSIGN_OR_RETURN(std::string unit, u.Label(mp, &line, yearEnd));   // "term/no/mid"
//
// A UnitRules is read-only once built: Label and every other reader keep
// their work on the caller's stack, so one set of rules labels records from
// any number of tasks at once.
//
// The engine of a line holds a unit binding (BindUnitRules) when a run
// serves a valuation; the in-force reader checks each record against it
// (UnitCheckOf) and the engine and the run form units through it (UnitOf).
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/error.h"

namespace quorvelin::projection {

struct ModelPoint;
struct Line;
class InforceLayout;
class UnitTable;
struct unitRulesDoc;

// A month and a day, such as an entity's financial year end. Month 0 means
// no year end was given and reads as December 31.
struct MonthDay {
  int Month = 0;  // 1 to 12, or 0
  int Day = 0;
  friend bool operator==(const MonthDay&, const MonthDay&) = default;
};

// The financial year a date falls in under the year end: its calendar year
// when its month and day are on or before the year end, else the next year.
//   FiscalYear(2024-03-31, {3, 31}) == 2024;  FiscalYear(2024-04-01, {3, 31}) == 2025
int FiscalYear(base::Date d, MonthDay yearEnd);

// The record fields a rule can read, in the order messages list them.
extern const std::vector<std::string> UnitFields;
// The basis attributes of a line a rule can read.
extern const std::vector<std::string> UnitBasisAttributes;

// A derived step's result column for one scenario (0: none named).
struct ResultRef {
  std::string Name;
  std::string From;
  int64_t Scenario = 0;
  friend bool operator==(const ResultRef&, const ResultRef&) = default;
  friend auto operator<=>(const ResultRef&, const ResultRef&) = default;
};

// Results of derived steps by reference, then by record id, as text. The
// caller that runs the steps fills it before units are formed.
using UnitResults = std::map<ResultRef, std::map<std::string, std::string, std::less<>>>;

// The unit a record is given for a period, and the period it was formed in.
struct Assigned {
  std::string Unit;
  std::string Formed;
};

enum class unitKind { Line, IssueYear, Field, Attribute, Map, Bands, Result, Basis };

// One part of a unit's label, checked.
struct unitPart {
  unitKind kind = unitKind::Field;
  std::string arg;   // the kind key's trimmed value; for map and bands the trimmed field
  std::string from;  // result: the derived step, trimmed
  int64_t scenario = 0;
  std::map<std::string, std::string, std::less<>> values;  // map: as written
  std::string def;                                          // map: default as written
  bool hasDef = false;
  std::vector<double> edges;        // strictly increasing; day numbers when dateEdge
  std::vector<std::string> labels;  // one more than the edges, as written
  bool dateEdge = false;
  std::vector<unitPart> of;  // map: the parts whose texts make the key
};

class UnitRules {
 public:
  std::string Name;    // trimmed
  std::string Path;    // as the caller passed it
  std::string SHA256;  // of the rules' bytes (the merged text for a chain)

  // The record's unit: each part's text in key order, joined by "/". The
  // first record fact that stops a unit from being formed is the error
  // ("no unit: the record has no issue date (issue_year fiscal)"). `line`
  // and `results` may be null.
  base::Result<std::string> Label(const ModelPoint& mp, const Line* line, MonthDay yearEnd,
                                  const UnitResults* results = nullptr) const;

  // The record's unit for a period (unitsfile.cpp): for sticky rules the
  // unit `carried` holds for the record in this line, with the period it was
  // formed in, never labelled again; otherwise Label's unit formed in
  // `period`. `line`, `carried` and `results` may be null. Changes no table.
  base::Result<Assigned> Assign(const ModelPoint& mp, const Line* line, const UnitTable* carried,
                                std::string_view period, MonthDay yearEnd, const UnitResults* results = nullptr) const;

  // Whether some part reads a fiscal issue year: only then does a caller
  // need a line's year end (month 0 will do otherwise).
  bool Fiscal() const { return fiscal_; }
  bool Sticky() const { return sticky_; }
  // The result columns the top-level parts read, in key order, each once:
  // what a caller computes into a UnitResults before forming units.
  std::vector<ResultRef> Needs() const;
  // "result:" and the distinct steps of Needs joined by ","; "fields" when no
  // part reads a result.
  std::string Basis() const;
  // For sticky rules, the line's layout (null: none) must map `id`; else
  // "line %s has no policy number column: sticky groups need one".
  base::Error CheckStickyLine(const InforceLayout* layout, const Line& line) const;

 private:
  friend base::Result<UnitRules> buildUnitRules(unitRulesDoc& doc);
  friend std::optional<std::map<std::string, std::string>> Labels(const UnitRules* u);
  friend std::string Words(const UnitRules* u, std::string_view unit);

  std::vector<unitPart> parts_;
  bool fiscal_ = false;
  bool sticky_ = false;
  std::optional<std::map<std::string, std::string>> labels_;
};

// Loads a rules file through the model-file layer (an `extends` chain
// merged). A load error comes back as the layer gives it; a rules error as
// "<path>: units.key[1]: ...".
base::Result<UnitRules> LoadUnitRules(const std::string& path);
// Rules held in memory; every error is "<path>: ...". SHA256 is the bytes'.
base::Result<UnitRules> ParseUnitRules(std::string_view bytes, const std::string& path);

// The display words of a unit text: the rules' label for it, else the text
// with each "_" as a blank. `u` may be null (no rules).
std::string Words(const UnitRules* u, std::string_view unit);
// A copy of the rules' labels; none without rules or labels.
std::optional<std::map<std::string, std::string>> Labels(const UnitRules* u);

// ---- the engine's unit binding -----------------------------------------------------

// Rules bound to the engine of one line, with a copy of the line, its year
// end and the results units are formed from. Read-only once made; engines
// hold it by shared pointer (copies of an engine share it).
struct unitBinding;

// What the engine's SetUnitRules stores: a new binding for `rules`, or null
// (the binding removed) when `rules` is null.
std::shared_ptr<const unitBinding> BindUnitRules(std::shared_ptr<const UnitRules> rules, const Line& line,
                                                 MonthDay yearEnd,
                                                 std::shared_ptr<const UnitResults> results = nullptr);

// The record's unit under the binding (Label with the bound line, year end
// and results); the empty text and no error when `binding` is null.
base::Result<std::string> UnitOf(const unitBinding* binding, const ModelPoint& mp);

// The consumer name the reader's RequireUniqueIDs is given for unit rules.
inline constexpr std::string_view UnitRulesConsumer = "reporting unit rules";

// The per-record check an in-force reader runs once a binding is present:
// it needs unique ids (RequireUniqueIDs(Consumer)) and rejects a record
// whose unit cannot be formed (Check's error). The check holds the binding,
// so it lives as long as the reader holds it.
struct UnitCheck {
  std::string Consumer;
  std::function<base::Error(const ModelPoint&)> Check;
};

// SetUnitCheck's operation: the check for the engine's binding, or none
// when the engine has no binding (the reader then does nothing).
std::optional<UnitCheck> UnitCheckOf(std::shared_ptr<const unitBinding> binding);

}  // namespace quorvelin::projection
