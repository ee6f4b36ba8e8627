// Levels of the company (record, line, block, entity, consolidation), the
// scalars a valuation reports at them with the pure steps that combine,
// compare and split them, and the line streams added up by level with the
// run's structure_summary.csv.
//
//   Scalar r;  // Name "reserve", Level block, Owner "B1", Scenario 7
//   r.ID()                                            // "block:B1:reserve#7"
//   QV_ASSIGN_OR_RETURN(Scalar e, Compose("sum", members, args));   // args name the entity scalar
//   std::vector<Scalar> short = Deficits(reserves, {{"B1", 8.0}});   // "reserve_deficit" of 2
//
//   std::map<std::string, Aggregate> byBlock = BlockStreams(lineTotals, structure, runLines);
//   QV_TRY(writeStructureSummary(out, lineTotals, structure, lines, deals, statements));
//
// Everything here only reads its arguments and gives new values.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "engine/aggregate.h"
#include "financials/statement.h"
#include "runner/shared.h"
#include "settings/settings.h"

namespace quorvelin::runner {

enum class Level : int { record = -1, line = 0, block = 1, entity = 2, consolidation = 3 };

// "record", "line", "block", "entity", "consolidation"; "level(%d)" else.
std::string String(Level l);

// A named value owned by one unit at one level, optionally of one scenario.
struct Scalar {
  std::string Name;
  runner::Level Level = runner::Level::line;
  std::string Owner;
  double Value = 0;
  int64_t Scenario = 0;  // 0: not a single scenario's
  std::vector<std::string> Provenance;  // the identifiers it was made from

  // "level:owner:name", then "#" and the scenario when it is not 0.
  std::string ID() const;
};

struct ComposeArgs {
  std::string Name;
  runner::Level Level = runner::Level::line;
  std::string Owner;
  int64_t Scenario = 0;
  double CTELevel = 0;                            // cte
  int Tail = 0;                                   // tail_average
  std::vector<std::vector<double>> Correlation;   // correlation
  std::vector<std::string> Eliminate;             // sum: member identifiers subtracted
};

extern const std::vector<std::string> ComposeFunctions;
extern const std::vector<std::string> AllocationDrivers;

// Whether the driver names a valuation step: "step:" and a non-blank id.
bool StepDriver(std::string_view driver);

base::Result<Scalar> Compose(std::string_view function, const std::vector<Scalar>& members, const ComposeArgs& a);
// What each owner needs beyond what it holds: one "<name>_deficit" scalar
// per scalar whose owner holds less than its value.
std::vector<Scalar> Deficits(const std::vector<Scalar>& scalars, const std::map<std::string, double>& held);
// The total split among `members` by their driver amounts, one level down
// (or to the records through a step driver).
base::Result<std::vector<Scalar>> Allocate(const Scalar& total, const std::vector<std::string>& members,
                                           std::string_view driver, const std::map<std::string, double>& values);

// The summary measures of structure_summary.csv, in order.
extern const std::vector<std::string> structureSummaryMeasures;

// "no lines"
const base::Error& errNoLines();

using lineAggregates = std::map<std::string, const engine::Aggregate*>;

// The sum of the named lines that have an aggregate, in the given order.
base::Result<engine::Aggregate> sumStreams(const lineAggregates& lines, const std::vector<std::string>& names);
// A stream per block / entity that has one; every list of lines in run order.
std::map<std::string, engine::Aggregate> BlockStreams(const lineAggregates& lines, const projection::Structure* st,
                                                      const std::vector<std::string>& runOrder);
std::map<std::string, engine::Aggregate> EntityStreams(const lineAggregates& lines, const projection::Structure* st,
                                                       const std::vector<std::string>& runOrder);
// The entities' lines without the assumed side of the intercompany deals,
// their ceding side taken back as if those treaties did not exist; none
// without such a line.
std::optional<engine::Aggregate> ConsolidationStreams(const lineAggregates& lines, const projection::Structure* st,
                                                      const std::vector<std::string>& runOrder,
                                                      const std::vector<IntercompanyDeal>& deals);
// A copy of the aggregate with the named treaties taken out.
engine::Aggregate withoutTreaties(const engine::Aggregate& a, const std::set<std::string>& treaties);
// One text per measure: the entities' sum less the consolidation.
std::vector<std::string> eliminatedAmounts(const std::vector<std::string>& measures, const projection::Structure& st,
                                           const std::map<std::string, engine::Aggregate>& entities,
                                           const std::optional<engine::Aggregate>& consolidated);

// Writes structure_summary.csv into `dir`: a row per block, per entity and,
// with two or more entities, the consolidation.
[[nodiscard]] base::Error writeStructureSummary(const std::string& dir, const lineAggregates& lines,
                                                const projection::Structure* st,
                                                const std::vector<projection::Line>& runLines,
                                                const std::vector<IntercompanyDeal>& deals,
                                                const std::vector<financials::Statement>& statements);

}  // namespace quorvelin::runner
