#include "assumptions/blocks/premium_rates.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <span>

#include "assumptions/varying/policy.h"
#include "assumptions/varying/standard_files.h"
#include "base/format.h"

namespace quorvelin::assumptions {

namespace {

// A table read over time gives this many policy years.
constexpr int64_t premiumYearsOverTime = 151;

// What the reader's messages call the table.
constexpr std::string_view premiumRateWhat = "premium rate table";

PremiumRateTable premiumGridTable(std::string name, stdAxis rows, stdAxis columns, std::vector<double> cells) {
  auto g = std::make_shared<stdGrid>();
  g->name = name;
  g->ax = {std::move(rows), std::move(columns)};
  g->cells = std::move(cells);
  return PremiumRateTable{.name = std::move(name), .grid = std::move(g), .keyed = nullptr};
}

stdAxis premiumIssueAges(int first, int n) { return stdAxis{"issue_age", first, n, outsideStop}; }
stdAxis premiumYears(int first, int n) { return stdAxis{"policy_year", first, n, outsideHold}; }

bool premiumGridStepped(const stdGrid& g) {
  if (g.cells.empty()) return false;
  if (g.alternative) {
    const double first = g.cells.front();
    return std::any_of(g.cells.begin(), g.cells.end(), [first](double c) { return !(c == first); });
  }
  const size_t cols = static_cast<size_t>(std::max(g.ax[1].n, 1));
  for (size_t at = 0; at < g.cells.size(); at += cols) {
    const double first = g.cells[at];
    for (size_t j = at; j < std::min(at + cols, g.cells.size()); ++j)
      if (!(g.cells[j] == first)) return true;
  }
  return false;
}

}  // namespace

PremiumRateTable PremiumRateTable::Grid(std::string name, int64_t firstIssueAge,
                                        const std::vector<std::vector<double>>& rows) {
  constexpr int64_t maxInt = std::numeric_limits<int>::max();
  if (firstIssueAge < 0 || firstIssueAge > maxInt || rows.size() > static_cast<size_t>(maxInt))
    throw base::InternalError("premium rate table: issue ages out of range");
  const size_t cols = rows.empty() ? 0 : rows.front().size();
  if (cols > static_cast<size_t>(maxInt)) throw base::InternalError("premium rate table: too many policy years");
  std::vector<double> cells;
  cells.reserve(rows.size() * cols);
  for (const std::vector<double>& row : rows) {
    if (row.size() != cols) throw base::InternalError("premium rate table: rows of different lengths");
    cells.insert(cells.end(), row.begin(), row.end());
  }
  if (cells.empty()) cells.push_back(0);
  return premiumGridTable(std::move(name), premiumIssueAges(static_cast<int>(firstIssueAge), static_cast<int>(rows.size())),
                          premiumYears(1, static_cast<int>(cols)), std::move(cells));
}

const PremiumRateTable& BlankPremiumRateTable() {
  static const PremiumRateTable blank =
      premiumGridTable("premium rate table (blank: 0)", premiumIssueAges(0, 121), premiumYears(0, 0),
                       std::vector<double>(121, 0.0));
  return blank;
}

PremiumRateTable namedZeroPremiumRateTable(std::string name) {
  return premiumGridTable(std::move(name), premiumIssueAges(0, 0), premiumYears(0, 0), {0.0});
}

std::vector<const stdTabled*> PremiumRateTable::standardTables() const {
  if (!keyed) return {};
  return {keyed.get()};
}

base::Result<std::vector<double>> PremiumRateTable::Rates(const Policy& p) const {
  const PremiumRateTable& t = keyed ? keyed->For(p) : *this;
  if (!t.grid)
    return base::Errorf("rate_table %s has no row for issue age %d (its issue ages are %s)", t.name, p.IssueAge,
                        "none");
  if (t.grid->alternative) {
    const stdAnnual bound = bindAnnual(t.grid, 0, p);
    std::vector<double> out;
    out.reserve(static_cast<size_t>(premiumYearsOverTime));
    for (int64_t y = 1; y <= premiumYearsOverTime; ++y) {
      QV_ASSIGN_OR_RETURN(double r, bound.rate(premiumRateWhat, y));
      out.push_back(r);
    }
    return out;
  }
  std::span<const double> row;
  if (!t.grid->row(p.IssueAge, row)) {
    const stdAxis& ages = t.grid->ax[0];
    return base::Errorf("rate_table %s has no row for issue age %d (its issue ages are %s)", t.name, p.IssueAge,
                        base::Sprintf("%d to %d", ages.first, ages.last()));
  }
  return std::vector<double>(row.begin(), row.end());
}

bool PremiumRateTable::Stepped() const {
  if (keyed) {
    return std::any_of(keyed->vals.begin(), keyed->vals.end(), [](const PremiumRateTable& b) { return b.Stepped(); });
  }
  return grid != nullptr && premiumGridStepped(*grid);
}

base::Result<PremiumRateTable> LoadPremiumRateCSV(std::string_view ref) {
  QV_ASSIGN_OR_RETURN(stdTable read, readStandard(ref, stdSpecs().premiumRate));
  const std::string name = read.tab->file;
  const std::function<base::Result<PremiumRateTable>(const std::shared_ptr<const stdGrid>&)> block =
      [&name](const std::shared_ptr<const stdGrid>& g) -> base::Result<PremiumRateTable> {
    return PremiumRateTable{.name = name, .grid = g, .keyed = nullptr};
  };
  const std::function<PremiumRateTable(std::shared_ptr<const stdKeyed<PremiumRateTable>>)> head =
      [&name](std::shared_ptr<const stdKeyed<PremiumRateTable>> k) {
        return PremiumRateTable{.name = name, .grid = nullptr, .keyed = std::move(k)};
      };
  return standardOf<PremiumRateTable>(read, block, BlankPremiumRateTable(), head);
}

}  // namespace quorvelin::assumptions
