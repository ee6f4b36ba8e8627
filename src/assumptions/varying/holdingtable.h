// Holding rules and holdings tables: inputs of the asset side resolved per
// asset holding, which may read a CSV table keyed by holding keys and
// holdings attributes and stepping along one or two indexes.
//
//   HoldingRules<double> spread;                 // decoded as a field: rules match holdings
//   // spread: {from_table: spreads.csv}  with the field declaring years_to_maturity, tenor
//   //   rating,tenor,value
//   //   AA,1y,0.010
//   //   AA,10y,0.015
//   if (spread.NoRow(&misses, h)) { /* the caller's own default */ }
//   else if (const IndexSchedule* s = spread.Schedule(h)) rate = s->ValueAt(months, 0);
//   else rate = *spread.ForHolding(h).value();
//
// A table's key columns are holding keys (kind, rating, sector, portfolio,
// statement_schedule) or holdings attributes, matched exactly; the value
// column is `value` (or the name a value-table reader gives); the index
// columns are loan_age, years_to_maturity, time_held, projection_year,
// calendar_year, tenor and wal_at_valuation. Each key combination becomes one
// rule; when the input declares indexes, its values along them become the
// rule's IndexSchedule (rules and schedules correspond one to one).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "assumptions/varying/holding.h"
#include "assumptions/varying/ratetable.h"
#include "assumptions/varying/varying.h"
#include "base/error.h"
#include "base/format.h"

namespace quorvelin::assumptions {

// ---- the holdings-table format ---------------------------------------------------------

// The key name of a holdings table's header: the `columns` entry equal to it
// ignoring case (marked used in `mapped`), else the lower-cased header. A
// holding key or a holdings attribute name is a key column (ok); a policy
// field is refused; a mapped name that is not lower snake case is refused;
// any other header is no key column.
base::Result<columnName> holdingColumnName(std::string_view header, const std::map<std::string, std::string>& columns,
                                           std::map<std::string, bool>& mapped);

// One index cell of a holdings table, trimmed: a tenor in months ("10 Y" is
// 120), else a finite number within its index's range.
base::Result<double> parseIndexCell(std::string_view index, std::string_view cell);

// Orders a combination of a table with holdings indexes: along one index by
// its values (each given once); along two onto a full grid, row by row.
base::Error sortIndex(tableCombo& c, const rateTable& t);
base::Error sortHoldingGrid(tableCombo& c, const rateTable& t);

// Notes, for an input that declares no indexes, the smallest value of the
// table along each index (where such an input reads).
void noteFirstHoldingValue(rateTable& t, const tableCombo& c);

// ---- holding rules ------------------------------------------------------------------------

// An input of the asset side: a Varying whose rules match holdings. Copies
// share the loaded table and its schedules; after loading, normalising
// (MapCondition) and validation it is only read, by many workers at once.
template <class T>
class HoldingRules {
 public:
  using value_type = T;
  Varying<T> V;

  // Marks the input as a holdings input, then decodes it as every Varying.
  base::Error decodeYAML(const yamlx::Node& n, yamlx::Decoder& d) {
    V.holdings = true;
    return V.decodeYAML(n, d);
  }

  base::Result<Resolved<T>> ForHolding(const Holding& h) const { return V.ForHolding(h); }
  // Whether some rule's conditions hold for the holding, whatever it gives.
  bool Matches(const Holding& h) const { return firstRule(h) >= 0; }
  std::vector<T> Values() const { return V.Values(); }
  bool IsSet() const { return V.IsSet(); }
  bool IsFlat() const { return V.IsFlat(); }
  bool ReadsHoldings() const { return V.ReadsInforce(); }
  // The holdings attributes the rules name.
  std::vector<std::string> Attributes() const { return V.Attributes(); }
  HoldingRules Named(std::string n) const {
    HoldingRules c = *this;
    c.V.name = std::move(n);
    return c;
  }

  // ---- the table side, which the loader walks reach ----
  varyingCore* tableInput() { return &V; }
  const varyingCore* tableInput() const { return &V; }
  const pendingOps* operatorState() const { return V.operatorState(); }
  base::Error loadTable(std::string_view base) { return V.loadTable(base); }
  std::vector<base::Error> pendingTables() const { return V.pendingTables(); }
  void declareIndexes(const std::vector<std::string>& ix) { V.declareIndexes(ix); }
  void declareTableUnits(const std::string& units) { V.declareTableUnits(units); }

  // ---- what the asset side asks of a loaded table ----
  std::string Table() const { return V.table ? V.table->file : std::string(); }
  std::string Index() const { return V.table ? V.table->index : std::string(); }
  std::vector<std::string> Indexes() const {
    if (!V.table || V.table->scheds.empty()) return {};
    if (V.table->index2.empty()) return {V.table->index};
    return {V.table->index, V.table->index2};
  }
  std::vector<TableFirstIndex> FirstValueOnly() const {
    return V.table ? V.table->firstValue : std::vector<TableFirstIndex>();
  }
  std::string TableBetween() const { return V.table ? V.table->between : std::string(); }

  // The schedule of the first rule the holding matches; none without
  // schedules or a matching rule.
  const IndexSchedule* Schedule(const Holding& h) const {
    if (!V.table || V.table->scheds.empty()) return nullptr;
    const int at = firstRule(h);
    if (at < 0 || static_cast<size_t>(at) >= V.table->scheds.size()) return nullptr;
    return &V.table->scheds[static_cast<size_t>(at)];
  }
  // Whether the holding falls outside every row of the input's table:
  // counted in the tally (when there is one). Rules that come from no table
  // are never a miss.
  bool NoRow(HoldingMisses* tally, const Holding& h) const {
    if (!V.table || firstRule(h) >= 0) return false;
    if (tally != nullptr) tally->add(*V.table, h);
    return true;
  }

  // Calls f on each value that the rules' conditions list under `key` (rule
  // by rule, in list order) and puts its result in place; a refused value
  // stays, with "%s: %s %q: %w". Every error is returned.
  std::vector<base::Error> MapCondition(std::string_view key,
                                        const std::function<base::Result<std::string>(const std::string&)>& f) {
    std::vector<base::Error> errs;
    if (!V.rules) return errs;
    auto mapped = std::make_shared<std::vector<rule<T>>>(*V.rules);
    const std::string k(key);
    for (rule<T>& r : *mapped) {
      auto at = r.when.attrs.find(k);
      if (at == r.when.attrs.end()) continue;
      for (std::string& value : at->second) {
        base::Result<std::string> got = f(value);
        if (!got) errs.push_back(base::Errorf("%s: %s %q: %w", V.Key(), k, value, got.error()));
        else value = std::move(*got);
      }
    }
    V.rules = std::move(mapped);
    return errs;
  }

  // The input's own validation (varying.h), then the errors of the
  // schedules' values after the first of each (the first is the rule's own
  // value, checked with the rules), converted to T and checked: at most 50,
  // then "... and %d more".
  std::vector<base::Error> Validate(const std::function<base::Error(const T&)>& check) {
    std::vector<base::Error> errs = V.Validate(check);
    std::vector<base::Error> scheds = scheduleErrors(check);
    errs.insert(errs.end(), scheds.begin(), scheds.end());
    return errs;
  }

 private:
  std::vector<base::Error> scheduleErrors(const std::function<base::Error(const T&)>& check) const {
    std::vector<base::Error> errs;
    if (!V.table) return errs;
    const rateTable& t = *V.table;
    for (const IndexSchedule& s : t.scheds) {
      for (size_t j = 1; j < s.Values.size(); ++j) {
        base::Error e;
        base::Result<T> v = numberAs<T>(s.Values[j]);
        if (!v) e = v.error();
        else e = check(*v);
        if (!e) continue;
        std::string where;
        if (s.SecondIndex.empty() || s.SecondAt.empty()) {
          where = base::Sprintf("%s %v", s.Index, s.At.at(j));
        } else {
          const size_t n = s.SecondAt.size();
          where = base::Sprintf("%s %v, %s %v", s.Index, s.At.at(j / n), s.SecondIndex, s.SecondAt.at(j % n));
        }
        errs.push_back(base::Errorf("%s, %s: %w", t.label(), where, e));
      }
    }
    return capErrors(std::move(errs));
  }

  int firstRule(const Holding& h) const {
    if (!V.rules) return -1;
    for (size_t i = 0; i < V.rules->size(); ++i)
      if ((*V.rules)[i].when.matchesHolding(h)) return static_cast<int>(i);
    return -1;
  }
};

// Reads a holdings value table directly (spread, default-cost and VM-20
// spread tables; the table pages): a holdings input of numbers named and
// keyed by `key`, reading `path` as given with the value column, units and
// indexes declared. An empty input with the error on failure.
base::Result<HoldingRules<double>> loadHoldingValues(std::string_view path, const std::string& key,
                                                     const std::string& valueColumn, const std::string& units,
                                                     const std::vector<std::string>& indexes);

extern template class HoldingRules<double>;
// The prepayment rate of a loan by loan year.
extern template class HoldingRules<YearList>;

}  // namespace quorvelin::assumptions
