// The blend of a company and an industry table, and the prescribed VM-20
// tables it reads.
#include <algorithm>
#include <cmath>
#include <utility>

#include "assumptions/mortality/prudent_estimate.h"
#include "assumptions/varying/ratetable.h"
#include "base/format.h"
#include "base/path.h"
#include "base/strings.h"
#include "embedded/prescribed.h"
#include "yamlx/checks.h"
#include "yamlx/numbers.h"

namespace quorvelin::assumptions {

// ---- the prescribed tables ----------------------------------------------------------

const platform::EmbeddedFS& Prescribed() { return embedded::prescribed(); }

base::Result<std::vector<std::vector<double>>> prescribedRows(const platform::EmbeddedFS& fs, std::string_view path,
                                                              const std::vector<std::string>& header) {
  if (!fs.Exists(path))
    return base::Errorf("open %s: not in this build (VM-20's published table has not been supplied)", path);
  QV_ASSIGN_OR_RETURN(std::string_view data, fs.ReadFile(path));
  base::Result<tableRecords> read = readTableRows(data);
  if (!read) return base::Errorf("%s: %w", path, read.error());
  const std::vector<std::vector<std::string>>& recs = read->records;
  if (recs.size() < 2 || recs.front() != header)
    return base::Errorf("%s: the header must be %s", path, base::Join(header, ","));
  std::vector<std::vector<double>> rows;
  rows.reserve(recs.size() - 1);
  for (size_t i = 1; i < recs.size(); i++) {
    const int line = read->lines.at(i);
    if (recs[i].size() != header.size())
      return base::Errorf("%s line %d: want %d cells", path, line, header.size());
    std::vector<double> row;
    for (size_t j = 0; j < recs[i].size(); j++) {
      base::Result<double> v = yamlx::ParseFinite(base::TrimSpace(recs[i][j]));
      if (!v || (j + 1 < recs[i].size() && *v != std::trunc(*v)))
        return base::Errorf("%s line %d: bad cell %q", path, line, recs[i][j]);
      row.push_back(*v);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

base::Result<std::vector<gradingRow>> gradingTableOf(const platform::EmbeddedFS& fs) {
  QV_ASSIGN_OR_RETURN(std::vector<std::vector<double>> rows,
                      prescribedRows(fs, vm20GradingPath, {"credibility", "a", "b", "c"}));
  std::vector<gradingRow> out;
  out.reserve(rows.size());
  // Whole numbers of a few digits (checked as whole by the reader; the last
  // cut to its whole part), so the casts are exact.
  const auto whole = [](double v) { return static_cast<int64_t>(std::clamp(std::trunc(v), -1e15, 1e15)); };
  for (const std::vector<double>& r : rows) out.push_back({whole(r[0]), whole(r[1]), whole(r[2]), whole(r[3])});
  return out;
}

namespace {

bool ascending(const std::vector<int64_t>& v) { return std::is_sorted(v.begin(), v.end()); }

base::Result<bandTable> companyMarginsOf(const platform::EmbeddedFS& fs, std::string_view path) {
  QV_ASSIGN_OR_RETURN(std::vector<std::vector<double>> rows,
                      prescribedRows(fs, path, {"attained_age", "credibility", "margin"}));
  bandTable t;
  for (const std::vector<double>& r : rows) {
    const auto age = static_cast<int64_t>(std::clamp(r[0], -1e15, 1e15));
    if (t.ages.empty() || t.ages.back() != age) t.ages.push_back(age);
    if (t.ages.size() == 1) t.creds.push_back(static_cast<int64_t>(std::clamp(r[1], -1e15, 1e15)));
    t.cells.push_back(r[2]);
  }
  if (t.cells.size() != t.ages.size() * t.creds.size() || !ascending(t.ages) || !ascending(t.creds))
    return base::Errorf("%s: not a full grid of attained ages by credibility", path);
  return t;
}

}  // namespace

base::Result<vm20MarginTables> marginTablesOf(const platform::EmbeddedFS& fs) {
  vm20MarginTables m;
  QV_ASSIGN_OR_RETURN(m.buhlmann, companyMarginsOf(fs, vm20BuhlmannPath));
  QV_ASSIGN_OR_RETURN(m.limitedFluctuation, companyMarginsOf(fs, vm20LimitedFluctuationPath));
  QV_ASSIGN_OR_RETURN(std::vector<std::vector<double>> rows,
                      prescribedRows(fs, vm20IndustryMarginsPath, {"attained_age", "margin"}));
  m.industry.creds = {0};
  for (const std::vector<double>& r : rows) {
    m.industry.ages.push_back(static_cast<int64_t>(std::clamp(r[0], -1e15, 1e15)));
    m.industry.cells.push_back(r[1]);
  }
  if (!ascending(m.industry.ages)) return base::Errorf("%s: attained ages out of order", vm20IndustryMarginsPath);
  return m;
}

const base::Result<std::vector<gradingRow>>& vm20GradingTable() {
  static const base::Result<std::vector<gradingRow>> table = gradingTableOf(Prescribed());
  return table;
}

const base::Result<vm20MarginTables>& vm20Margins() {
  static const base::Result<vm20MarginTables> tables = marginTablesOf(Prescribed());
  return tables;
}

double bandTable::at(int64_t age, int64_t credibility) const {
  const auto band = [](const std::vector<int64_t>& starts, int64_t v) -> size_t {
    const auto it = std::upper_bound(starts.begin(), starts.end(), v);
    return it == starts.begin() ? 0 : static_cast<size_t>(it - starts.begin()) - 1;
  };
  if (ages.empty() || creds.empty()) return 0;
  return cells.at(band(ages, age) * creds.size() + band(creds, credibility));
}

// ---- the blend --------------------------------------------------------------------------

std::pair<int64_t, int64_t> issueAges(const SelectUltimateTable& t) {
  if (t.SelectPeriod > 0) return {t.MinIssueAge, int64_t{t.MinIssueAge} + (t.rates ? t.rates->selRows : 0) - 1};
  return {t.MinIssueAge, t.LastAge()};
}

int64_t yearOf(int64_t year, std::string_view ref) {
  if (year != 0) return year;
  const std::string file = base::filepath::Base(base::TrimSpace(splitTableRef(ref).first));
  static const std::map<std::string, std::string, std::less<>> shippedTableDates = {
      {"2015_vbt_anb.csv", "2015-07-01"}};
  const auto it = shippedTableDates.find(file);
  if (it == shippedTableDates.end()) return 0;
  base::Result<base::Date> d = yamlx::ParseDate(it->second);
  return d ? d->Year() : 0;
}

double marginRate(const SelectUltimateTable& t, const ageFunc& date, const ageFunc& margin, int64_t x, int64_t y) {
  if (t.Ended(x, y)) return 1;
  double q = t.Qx(x, y);
  if (date) q = SelectUltimateTable::ScaledQ(q, date(x + y - 1));
  if (margin) q = SelectUltimateTable::ScaledQ(q, 1 + margin(x + y - 1));
  return q;
}

base::Result<SelectUltimateTable> MortalityBlend::block(const std::string& name, const SelectUltimateTable* c,
                                                        const SelectUltimateTable& ind, Sex sex,
                                                        bool keyedBySex) const {
  const auto [lo, hi] = issueAges(ind);
  std::vector<std::vector<double>> lists;
  lists.reserve(static_cast<size_t>(std::max<int64_t>(hi - lo + 1, 0)));
  double last = 0;
  size_t longest = 0;
  bool inUse = false;
  for (int64_t x = lo; x <= hi; x++) {
    std::vector<double> w = Weights && c != nullptr ? Weights(x) : std::vector<double>{};
    const double end = w.empty() ? 0 : w.back();
    if (x == lo) last = end;
    else if (end != last)
      return base::Errorf("the weights end on %g at issue age %d but %g at issue age %d: they must end on one weight",
                          last, lo, end, x);
    longest = std::max(longest, w.size());
    for (double v : w)
      if (!(v == 0)) inUse = true;
    lists.push_back(std::move(w));
  }
  const double final = last;

  int64_t first = lo, lastAge = hi;
  if (inUse) {
    const auto [clo, chi] = issueAges(*c);
    first = std::max(lo, clo);
    lastAge = std::min(hi, chi);
    if (first > lastAge)
      return base::Errorf("the company table (%s) and the industry table (%s) share no issue age", c->Name, ind.Name);
  }
  const auto weight = [&](int64_t x, int64_t t) {
    const std::vector<double>& w = lists.at(static_cast<size_t>(x - lo));
    return t <= static_cast<int64_t>(w.size()) ? w[static_cast<size_t>(t - 1)] : final;
  };

  int64_t p = static_cast<int64_t>(longest);
  if (final < 1) p = std::max<int64_t>(p, ind.SelectPeriod);
  if (final > 0) p = std::max<int64_t>(p, c->SelectPeriod);
  int64_t a = ind.LastAge();
  if (final > 0) {
    a = c->LastAge();
    if (final < 1) a = std::min<int64_t>(a, ind.LastAge());
  }
  // Past the select period every issue age has the final weight, so the
  // ultimate rates may be read along issue age `first` only when no side in
  // use holds its last column: a held column reads each issue age's own
  // last rate, not the attained age's. Such a side gets every cell from its
  // own rates.
  if ((final > 0 && c->holdLastColumn) || (final < 1 && ind.holdLastColumn)) p = std::max(p, a - first);

  ageFunc comDate, indDate;
  if (CompanyImprovement && inUse) comDate = CompanyImprovement(sex, keyedBySex);
  if (IndustryImprovement) indDate = IndustryImprovement(sex, keyedBySex);
  const auto cell = [&](int64_t x, int64_t t) {
    const double w = weight(x, t);
    if (w == 0) return marginRate(ind, indDate, IndustryMargin, x, t);
    if (w == 1) return marginRate(*c, comDate, CompanyMargin, x, t);
    return marginRate(ind, indDate, IndustryMargin, x, t) * (1 - w) + marginRate(*c, comDate, CompanyMargin, x, t) * w;
  };

  std::vector<double> sel, ult;
  if (p > 0) {
    sel.reserve(static_cast<size_t>((lastAge - first + 1) * p));
    for (int64_t x = first; x <= lastAge; x++)
      for (int64_t t = 1; t <= p; t++) sel.push_back(cell(x, t));
    const int64_t n = std::max<int64_t>(a - first - p + 1, 1);
    for (int64_t i = 0; i < n; i++) ult.push_back(cell(first, p + i + 1));
  } else {
    for (int64_t age = first; age <= std::max(a, first); age++) ult.push_back(cell(age, 1));
  }
  return SelectUltimateTable::fromRates(name, static_cast<int>(first), static_cast<int>(p), std::move(sel),
                                        std::move(ult), false);
}

base::Result<SelectUltimateTable> MortalityBlend::Table(const std::string& name) const {
  if (Industry == nullptr) return base::New("weighted mortality: no industry table");
  for (const SelectUltimateTable* side : {Company, Industry}) {
    if (side == nullptr) continue;
    for (const SelectUltimateTable* b : side->Blocks())
      if (b->grid) return base::New("weighted mortality needs tables by attained age or issue age and policy year");
  }
  if ((Company == nullptr || !Company->Keyed()) && !Industry->Keyed())
    return block(name, Company, *Industry, Sex::Male, false);

  struct side {
    std::vector<std::pair<TableKey, const SelectUltimateTable*>> blocks;
    keyColumns keyed;
  };
  const auto sideOf = [](const SelectUltimateTable* t) {
    side s;
    if (t == nullptr) {
      s.blocks.emplace_back(TableKey{}, nullptr);
    } else if (!t->Keyed()) {
      s.blocks.emplace_back(TableKey{}, t);
    } else {
      s.keyed = t->blocks->keyed;
      for (const TableKey& k : t->blocks->order) s.blocks.emplace_back(k, &t->blocks->blocks.at(k));
    }
    return s;
  };
  const side com = sideOf(Company), ind = sideOf(Industry);
  keyColumns keyed{com.keyed.sex || ind.keyed.sex, com.keyed.smoker || ind.keyed.smoker,
                   com.keyed.cls || ind.keyed.cls};

  auto out = std::make_shared<tableBlocks<SelectUltimateTable>>();
  out->file = name;
  out->keyed = keyed;
  if (keyed.sex) out->keys.emplace_back("sex");
  if (keyed.smoker) out->keys.emplace_back("smoker");
  if (keyed.cls) out->keys.emplace_back("uw_class");
  std::vector<base::Error> errs;
  for (const auto& [ck, ct] : com.blocks)
    for (const auto& [ik, it] : ind.blocks) {
      if ((com.keyed.sex && ind.keyed.sex && ck.Sex != ik.Sex) ||
          (com.keyed.smoker && ind.keyed.smoker && ck.Smoker != ik.Smoker) ||
          (com.keyed.cls && ind.keyed.cls && ck.UWClass != ik.UWClass))
        continue;
      TableKey k;
      k.Sex = com.keyed.sex ? ck.Sex : ik.Sex;
      k.Smoker = com.keyed.smoker ? ck.Smoker : ik.Smoker;
      k.UWClass = com.keyed.cls ? ck.UWClass : ik.UWClass;
      base::Result<SelectUltimateTable> b = block(name, ct, *it, k.Sex, keyed.sex);
      if (!b) {
        errs.push_back(base::Errorf("%s: %w", keyed.describe(k), b.error()));
        continue;
      }
      out->add(k, std::move(*b));
    }
  if (!errs.empty()) return base::Join(std::move(errs));
  if (out->order.empty())
    return base::Errorf("weighted mortality: the company table (%s) and the industry table (%s) have no block in common",
                        Company != nullptr ? Company->Name : TableName(), Industry->Name);
  SelectUltimateTable t;
  t.SetName(name);
  bool firstBlock = true;
  for (const TableKey& k : out->order) {
    const SelectUltimateTable& b = out->blocks.at(k);
    t.MinIssueAge = firstBlock ? b.MinIssueAge : std::min(t.MinIssueAge, b.MinIssueAge);
    t.SelectPeriod = std::max(t.SelectPeriod, b.SelectPeriod);
    firstBlock = false;
  }
  t.blocks = std::move(out);
  return t;
}

}  // namespace quorvelin::assumptions
