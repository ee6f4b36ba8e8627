#include "scenarios/starting_curve.h"

#include <algorithm>
#include <map>
#include <utility>

#include "base/csv.h"
#include "base/format.h"
#include "base/strings.h"
#include "scenarios/curve.h"
#include "yamlx/checks.h"
#include "yamlx/csv.h"
#include "yamlx/decode.h"
#include "yamlx/node.h"
#include "yamlx/numbers.h"
#include "yamlx/open.h"
#include "yamlx/path_resolve.h"

namespace quorvelin::scenarios {

base::Error TenorRates::decodeYAML(const yamlx::Node& node, yamlx::Decoder& d) {
  clear();
  // The generic map decoding words every refusal with its key and position;
  // the node's own key list then gives the file's order.
  std::map<std::string, double> byLabel;
  QV_TRY(d.decode(node, byLabel));
  if (node.Kind != yamlx::MapNode) return {};
  reserve(node.Keys.size());
  for (const std::string& label : node.Keys) {
    auto it = byLabel.find(label);
    if (it != byLabel.end()) push_back({label, it->second});  // absent: a dropped key
  }
  return {};
}

namespace {

struct CurveTable {
  std::vector<TenorRate> rows;
  yamlx::TableMetadata meta;
  std::vector<Tenor> tenors;  // parsed, in step with rows
};

// Reads a curve table; every error names the path.
base::Result<CurveTable> readCurveTable(const std::string& path) {
  QV_ASSIGN_OR_RETURN(std::string bytes, yamlx::ReadFile(path));
  CurveTable table;
  QV_ASSIGN_OR_RETURN(yamlx::HeadedCSV csv,
                      yamlx::ReadHeadedTableCSV(bytes, path, "tenor,rate", {"tenor", "rate"}, table.meta));
  if (base::Error err = table.meta.CheckUnits("rate")) return csv.Errorf("%w", err);
  if (table.meta.PastLastColumn == "continue_by_attained_age")
    return csv.Errorf("continue by attained age needs issue age and policy year");
  for (;;) {
    base::Result<std::vector<std::string>> row = csv.Next();
    if (!row && base::Is(row.error(), base::ErrEOF())) break;
    if (!row) return row.error();
    std::string label = base::TrimSpace((*row)[0]);
    base::Result<Tenor> tenor = ParseTenor(label);
    if (!tenor) return csv.Errorf("line %d: %w", csv.Line(), tenor.error());
    base::Result<double> rate = yamlx::ParseFinite(base::TrimSpace((*row)[1]));
    if (!rate)
      return csv.Errorf("line %d: rate %q is not a %s", csv.Line(), (*row)[1], yamlx::Number(rate.error()));
    table.rows.push_back({std::move(label), *rate});
    table.tenors.push_back(std::move(*tenor));
  }
  return table;
}

}  // namespace

base::Result<StartingCurve> ReadStartingCurve(const std::optional<TenorRates>& values, std::string_view file,
                                              const std::optional<RatesBlock>& rates, std::string_view holder) {
  StartingCurve curve;
  std::vector<base::Error> errs;
  if (base::Result<RateDefinition> def = Definition(rates)) curve.Rates = std::move(*def);
  else errs.push_back(def.error());

  if (values.has_value() == !file.empty())
    return base::Errorf("give exactly one of values (tenor: rate) or file (a CSV of tenor,rate)");

  std::vector<std::pair<Tenor, double>> pairs;
  if (values) {
    for (const TenorRate& v : *values) {
      base::Result<Tenor> tenor = ParseTenor(v.Label);
      if (!tenor) {
        errs.push_back(base::Errorf("values: %w", tenor.error()));
        continue;
      }
      pairs.emplace_back(std::move(*tenor), v.Rate);
    }
  } else {
    base::Result<CurveTable> table = readCurveTable(yamlx::Rel(holder, file));
    if (!table) return base::Errorf("file: %w", table.error());
    if (table->meta.Between == "step") curve.Rates.stepTenors = true;
    for (size_t i = 0; i < table->rows.size(); ++i) pairs.emplace_back(std::move(table->tenors[i]), table->rows[i].Rate);
  }

  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const auto& a, const auto& b) { return a.first.Months < b.first.Months; });
  for (size_t i = 0; i < pairs.size(); ++i) {
    const auto& [tenor, rate] = pairs[i];
    if (i > 0 && pairs[i - 1].first.Months == tenor.Months) errs.push_back(SameTerm(pairs[i - 1].first, tenor));
    if (base::Error err = yamlx::AboveMinusOne(tenor.Label + " rate", rate)) errs.push_back(err);
    curve.Tenors.push_back(tenor);
    curve.Values.push_back(rate);
  }
  if (pairs.empty()) errs.push_back(base::Errorf("give at least one tenor's rate"));
  if (!errs.empty()) return base::Join(std::move(errs));

  QV_TRY(AnnualSpots(curve.Tenors, curve.Values, curve.Rates));
  return curve;
}

}  // namespace quorvelin::scenarios
