// Interest-rate scenario sets: the yield curve of every projection month in
// every scenario, stored as a YAML layout (the description) that names a
// delimited data file.
//
//   QV_ASSIGN_OR_RETURN(InterestRatesPtr set, LoadInterestRates("scenarios/rates.yaml"));
//   QV_ASSIGN_OR_RETURN(int k, set->TenorIndex("10y"));
//   double r = set->Rate(1, 24, k);           // scenario 1, month 24
//   InterestRatesPtr later = Shift(set, 12);  // month 0 is month 12 of `set`
//
// The layout:
//
//   file: {path: rates.csv}                   # delimiter, header, skip_rows optional
//   scenario: {column: scenario}
//   time: {column: time}                      # whole months, month 0 first
//   tenors:
//     - {tenor: 3m, column: r3m}
//     - {tenor: 10y, position: 5, scale: 0.01}
//   rates: {type: spot, compounding: annual}
//
// Layout problems are reported together behind the layout's path; data
// problems stop at the first bad row, behind the data file's path. A loaded
// set is read-only and shared by every worker without locks: months the data
// skips repeat the row before them, months past a scenario's end repeat its
// last month.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "scenarios/scenario_file.h"
#include "scenarios/tenor.h"

namespace quorvelin::scenarios {

// The example layout the data-file refusal of an interest layout points to.
inline constexpr std::string_view InterestLayoutExample =
    "examples/starter/model/config/scenarios/interest_scenarios.yaml";

// One interest-rate scenario.
class Scenario : public ScenarioRows {
 public:
  Scenario() = default;
  Scenario(const ScenarioStore& store, size_t index) : ScenarioRows(store, index), Number(static_cast<int>(index) + 1) {}

  // The rate at month `month` (its last month's past the end) and tenor
  // position k. A negative month or a position outside the tenors throws
  // base::InternalError: callers check them first.
  double Rate(int64_t month, int k) const { return at(month, k); }

  // The scenario from month `months` on (at least its last month), sharing
  // its rows.
  Scenario Shifted(int64_t months) const {
    Scenario s = *this;
    s.dropFirst(months);
    return s;
  }

  int Number = 0;  // from 1
};

// A loaded interest-rate scenario set.
class InterestRates {
 public:
  std::vector<Tenor> Tenors;        // strictly increasing in months, in the layout's order
  RateDefinition Rates;             // from the layout's rates block
  std::vector<Scenario> Scenarios;  // scenario n at position n - 1
  std::string LayoutFile;           // the layout's path as given
  std::string LayoutSHA256;
  std::string DataFile;  // the layout's file.path resolved against the layout's folder
  std::string DataSHA256;

  // The position of the tenor a label names: from the cache of the set's
  // labels (3m, 12m, 1y...), else as the function TenorIndex.
  base::Result<int> TenorIndex(std::string_view label) const;

  // The rate of scenario `scenario` (from 1) at month `month` and tenor
  // position k. A scenario outside the set, a negative month or a position
  // outside the tenors throws base::InternalError: callers check them first.
  double Rate(int64_t scenario, int64_t month, int k) const {
    if (scenario < 1 || scenario > static_cast<int64_t>(Scenarios.size())) badScenario(scenario);
    return Scenarios[static_cast<size_t>(scenario - 1)].Rate(month, k);
  }

 private:
  friend base::Result<std::shared_ptr<const InterestRates>> ParseInterestRates(const std::string&, std::string_view);
  friend std::shared_ptr<const InterestRates> Shift(const std::shared_ptr<const InterestRates>&, int64_t);
  [[noreturn]] void badScenario(int64_t scenario) const;

  std::shared_ptr<const ScenarioStore> store_;  // the rows the scenarios view
  std::shared_ptr<const std::map<std::string, int, std::less<>>> index_;  // label to tenor position
};

using InterestRatesPtr = std::shared_ptr<const InterestRates>;

// Reads the layout at `path` and its data. A path ending in .csv or .txt is
// refused at once with a DataFileError.
base::Result<InterestRatesPtr> LoadInterestRates(const std::string& path);

// The same from layout bytes in hand (a text not yet saved).
base::Result<InterestRatesPtr> ParseInterestRates(const std::string& path, std::string_view raw);

// The data file a layout names, resolved against the layout's folder; the
// layout is checked, the data not read.
base::Result<std::string> InterestDataFile(const std::string& path);

// The set with the first `months` months of every scenario dropped (each
// keeps at least its last month), sharing the rows and the tenor cache. An
// absent set, or months of 0 or less, gives `set` back.
InterestRatesPtr Shift(const InterestRatesPtr& set, int64_t months);

namespace detail {

// An entry of the layout's tenors list.
struct TenorEntry {
  std::optional<std::string> Tenor{};
  ColumnSpec Column{};
  std::optional<double> Scale{};

  template <class V>
  void visitFields(V&& v) {
    v("tenor", Tenor);
    v("", Column, {.inline_ = true});
    v("scale", Scale, {.blank = "1", .blankclass = "multiplicative"});
  }
};

// The layout file of an interest-rate scenario set.
struct InterestLayoutFile {
  TableFile Table{};
  std::vector<TenorEntry> Tenors{};
  std::optional<RatesBlock> Rates{};

  template <class V>
  void visitFields(V&& v) {
    v("", Table, {.inline_ = true});
    v("tenors", Tenors);
    v("rates", Rates);
  }
};

}  // namespace detail
}  // namespace quorvelin::scenarios
