#include "runner/reconcile.h"


#include "base/path.h"
#include "runner/outputs.h"

namespace quorvelin::runner {

namespace {

using measures4 = std::array<std::optional<double>, 4>;

// The projected opening values of one group: policies, face as loaded,
// reserve before anchoring, cash value.
measures4 projectedOf(const Aggregate& a, const lineInfo& info, const std::string& key) {
  measures4 m;
  m[MeasurePolicies] = a.Policies;
  if (auto f = info.face.find(key); f != info.face.end()) m[MeasureFace] = f->second;
  auto u = info.unanchored.find(key);
  m[MeasureReserve] = u != info.unanchored.end() ? u->second : a.OpeningReserve;
  m[MeasureCashValue] = a.OpeningCashValue;
  return m;
}

measures4 ledgerOf(const Ledger& l, std::string_view group) {
  measures4 m;
  auto it = l.rows.find(group);
  if (it != l.rows.end()) m = it->second.values;
  return m;
}

// Adds b into a measure by measure; a measure stays none while no addend has it.
void addInto(measures4& sum, const measures4& b) {
  for (size_t i = 0; i < sum.size(); ++i) {
    if (!b[i]) continue;
    sum[i] = sum[i].value_or(0) + *b[i];
  }
}

}  // namespace

std::vector<reconRow> lineReconciliation(const engine::RunResult& res, const lineInfo& info) {
  std::vector<reconRow> rows;
  const Ledger* l = info.ledger.get();
  measures4 ledgerSum;
  for (const std::string& key : res.GroupKeys()) {
    if (key == engine::TotalKey) continue;
    const Aggregate& a = res.Groups.at(key);
    reconRow r;
    r.key = key;
    r.projected = projectedOf(a, info, key);
    if (info.anchored) r.anchored = a.OpeningReserve;
    if (l != nullptr && l->HasGroup(key)) {
      r.ledger = ledgerOf(*l, key);
      if (info.anchored && l->Value(key, MeasureReserve).second) {
        if (auto f = info.factors.find(key); f != info.factors.end()) r.factor = f->second;
      }
    } else {
      r.note = info.anchored ? "group not in ledger; reserve not anchored" : "group not in ledger";
    }
    addInto(ledgerSum, r.ledger);
    rows.push_back(std::move(r));
  }
  if (l != nullptr) {
    for (const std::string& g : l->Groups) {
      // The ledger's "ALL" row is the total key, which the result always has.
      if (g == engine::TotalKey || res.Groups.contains(g)) continue;
      reconRow r;
      r.key = g;
      r.ledger = ledgerOf(*l, g);
      r.note = "group not in projection";
      addInto(ledgerSum, r.ledger);
      rows.push_back(std::move(r));
    }
  }
  reconRow total;
  total.key = engine::TotalKey;
  if (auto it = res.Groups.find(engine::TotalKey); it != res.Groups.end()) {
    total.projected = projectedOf(it->second, info, engine::TotalKey);
    if (info.anchored) total.anchored = it->second.OpeningReserve;
  }
  total.ledger = ledgerSum;
  rows.push_back(std::move(total));
  return rows;
}

std::vector<reconRow> companyReconciliation(const engine::RunResult& company,
                                            const std::vector<projection::Line>& lines,
                                            const std::map<std::string, lineInfo>& infos) {
  std::vector<reconRow> rows;
  reconRow total;
  total.key = engine::TotalKey;
  for (const projection::Line& line : lines) {
    auto in = infos.find(line.Name);
    if (in == infos.end() || !in->second.ledger) continue;
    const lineInfo& info = in->second;
    const Ledger& l = *info.ledger;
    reconRow r;
    r.key = line.Name;
    if (auto g = company.Groups.find(line.Name); g != company.Groups.end()) {
      r.projected[MeasurePolicies] = g->second.Policies;
      r.projected[MeasureReserve] = g->second.OpeningReserve;  // a line never anchored
      r.projected[MeasureCashValue] = g->second.OpeningCashValue;
      if (info.anchored) r.anchored = g->second.OpeningReserve;
    }
    if (auto f = info.face.find(engine::TotalKey); f != info.face.end()) r.projected[MeasureFace] = f->second;
    if (auto u = info.unanchored.find(engine::TotalKey); u != info.unanchored.end())
      r.projected[MeasureReserve] = u->second;
    // The "ALL" row states the line's total where it gives a measure; only
    // where it does not are the group rows added up, so a ledger with both
    // is not counted twice.
    const measures4 all = ledgerOf(l, engine::TotalKey);
    measures4 groups;
    for (const std::string& g : l.Groups)
      if (g != engine::TotalKey) addInto(groups, ledgerOf(l, g));
    for (size_t i = 0; i < r.ledger.size(); ++i) r.ledger[i] = all[i] ? all[i] : groups[i];
    addInto(total.projected, r.projected);
    addInto(total.ledger, r.ledger);
    if (r.anchored) total.anchored = total.anchored.value_or(0) + *r.anchored;
    rows.push_back(std::move(r));
  }
  if (rows.empty()) return rows;
  rows.push_back(std::move(total));
  return rows;
}

base::Error writeReconciliation(const std::string& path, std::string_view keyCol, const std::vector<reconRow>& rows,
                                const std::array<bool, 4>& has) {
  std::vector<std::string> header{std::string(keyCol)};
  for (size_t m = 0; m < ledgerColumns.size(); ++m) {
    const std::string name(ledgerColumns[m]);
    header.push_back(name + "_projected");
    header.push_back(name + "_ledger");
    if (has[m]) {
      header.push_back(name + "_diff");
      header.push_back(name + "_diff_pct");
    }
    if (m == MeasureReserve) {
      header.push_back("reserve_factor");
      header.push_back("reserve_anchored");
    }
  }
  header.push_back("note");
  auto num = [](const std::optional<double>& v) { return v ? fixed(*v, 6) : std::string(); };
  return writeCSV(path, header, [&](base::csv::Writer& w) -> base::Error {
    std::vector<std::string> cells;
    for (const reconRow& r : rows) {
      cells.clear();
      cells.emplace_back(groupLabel(r.key));
      for (size_t m = 0; m < ledgerColumns.size(); ++m) {
        const std::optional<double>& p = r.projected[m];
        const std::optional<double>& l = r.ledger[m];
        cells.push_back(num(p));
        cells.push_back(num(l));
        if (has[m]) {
          cells.push_back(p && l ? fixed(*p - *l, 6) : std::string());
          cells.push_back(p && l && *l != 0 ? fixed((*p - *l) / *l, 8) : std::string());
        }
        if (m == MeasureReserve) {
          cells.push_back(r.factor ? fmtFactor(*r.factor) : std::string());
          cells.push_back(num(r.anchored));
        }
      }
      cells.push_back(r.note);
      QV_TRY(w.Write(cells));
    }
    return {};
  });
}

base::Error writeCompanyReconciliation(const std::string& dir, const engine::RunResult& company,
                                       const std::vector<projection::Line>& lines,
                                       const std::map<std::string, lineInfo>& infos) {
  std::vector<reconRow> rows = companyReconciliation(company, lines, infos);
  if (rows.empty()) return {};
  std::array<bool, 4> has{};
  for (const projection::Line& line : lines) {
    auto in = infos.find(line.Name);
    if (in == infos.end() || !in->second.ledger) continue;
    for (size_t m = 0; m < has.size(); ++m) has[m] = has[m] || in->second.ledger->Has[m];
  }
  return writeReconciliation(base::filepath::Join({dir, "opening_reconciliation.csv"}), "line", rows, has);
}

}  // namespace quorvelin::runner
