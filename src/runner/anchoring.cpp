#include "runner/anchoring.h"

#include <algorithm>

#include "base/format.h"
#include "runner/outputs.h"

namespace quorvelin::runner {

const std::vector<std::string> anchorColumns = {"reserve_anchor", "reserve_factor", "opening_reserve_unanchored"};

std::string fmtFactor(double f) { return shortest(f); }

base::Result<double> anchorFactor(std::string_view group, double projected, const Ledger& ledger,
                                  bool missingUnscaled) {
  auto [booked, ok] = ledger.Value(group, MeasureReserve);
  if (!ok) {
    if (missingUnscaled) return 1.0;
    std::string hint;
    if (group == "ALL")
      hint = base::Sprintf(
          "; the ledger's row %q is the projection's total, not the plan coded %q: to anchor the plan, rename it "
          "with a values table in the in-force layout",
          "ALL", "ALL");
    return base::Errorf(
        "anchoring: group %q is in the projection but has no reserve in the ledger %s (add it, or set "
        "anchor_missing_groups: unscaled to leave such groups unscaled)%s",
        group, ledger.Path, hint);
  }
  if (booked == 0 && projected == 0) return 1.0;
  // Not above 0 also catches a NaN projection: no factor can be derived.
  if (!(projected > 0))
    return base::Errorf(
        "anchoring: group %q has a projected opening reserve of %s, so it cannot be scaled to the ledger reserve %s",
        group, fixed(projected, 6), fixed(booked, 6));
  if (booked < 0)
    return base::Errorf("anchoring: group %q has a negative ledger reserve %s; scaling to it would turn the reserve "
                        "path over",
                        group, fixed(booked, 6));
  return booked / projected;
}

namespace {

// dst[t] += f × src[t] over the months both have.
void addScaledMonths(MonthVector& dst, const MonthVector& src, double f) {
  const size_t n = std::min(dst.size(), src.size());
  for (size_t t = 0; t < n; ++t) dst[t] += src[t] * f;
}

void scaleMonths(MonthVector& v, double f) {
  for (size_t t = 0; t < v.size(); ++t) v[t] *= f;
}

void zeroMonths(MonthVector& v) {
  for (size_t t = 0; t < v.size(); ++t) v[t] = 0;
}

// The ceded-reserve members of a line aggregate and of a treaty aggregate.
constexpr MonthVector Aggregate::*cededMonthly[] = {&Aggregate::CededReserves, &Aggregate::ReserveCredit,
                                                     &Aggregate::ModcoAdjustment};
constexpr double Aggregate::*cededOpening[] = {&Aggregate::OpeningCededReserve, &Aggregate::OpeningReserveCredit};
constexpr MonthVector engine::TreatyAggregate::*treatyMonthly[] = {
    &engine::TreatyAggregate::ReserveBOM, &engine::TreatyAggregate::ReserveEOM,
    &engine::TreatyAggregate::ModcoAdjustment};

double factorOf(const anchorFactors& factors, const std::string& g) {
  auto it = factors.find(g);
  return it == factors.end() ? 1.0 : it->second;
}

}  // namespace

void anchorCeded(engine::RunResult& res, const std::vector<std::string>& groups, const anchorFactors& factors) {
  auto totalIt = res.Groups.find(engine::TotalKey);
  if (totalIt == res.Groups.end()) return;
  Aggregate& total = totalIt->second;
  for (auto m : cededMonthly) zeroMonths(total.*m);
  for (auto m : cededOpening) total.*m = 0;
  total.PV.ModcoAdjustment = 0;
  for (engine::TreatyAggregate& tr : total.ByTreaty) {
    for (auto m : treatyMonthly) zeroMonths(tr.*m);
    tr.OpeningCededReserve = 0;
    tr.PV.ModcoAdjustment = 0;
  }
  for (const std::string& g : groups) {
    auto it = res.Groups.find(g);
    if (it == res.Groups.end()) continue;
    Aggregate& a = it->second;
    const double f = factorOf(factors, g);
    for (auto m : cededMonthly) {
      scaleMonths(a.*m, f);
      addScaledMonths(total.*m, a.*m, 1);
    }
    for (auto m : cededOpening) {
      a.*m *= f;
      total.*m += a.*m;
    }
    a.PV.ModcoAdjustment *= f;
    total.PV.ModcoAdjustment += a.PV.ModcoAdjustment;
    for (engine::TreatyAggregate& tr : a.ByTreaty) {
      for (auto m : treatyMonthly) scaleMonths(tr.*m, f);
      tr.OpeningCededReserve *= f;
      tr.PV.ModcoAdjustment *= f;
      // The last of the total's treaties of that name takes it.
      engine::TreatyAggregate* dst = nullptr;
      for (engine::TreatyAggregate& t : total.ByTreaty)
        if (t.Name == tr.Name) dst = &t;
      if (dst == nullptr) continue;
      for (auto m : treatyMonthly) addScaledMonths(dst->*m, tr.*m, 1);
      dst->OpeningCededReserve += tr.OpeningCededReserve;
      dst->PV.ModcoAdjustment += tr.PV.ModcoAdjustment;
    }
  }
}

base::Result<anchorFactors> anchorReserves(engine::RunResult& res, const Ledger& ledger, bool missingUnscaled,
                                           const anchorFactors* earlier) {
  auto totalIt = res.Groups.find(engine::TotalKey);
  if (totalIt == res.Groups.end()) return base::Errorf("anchoring: the result has no total");
  std::vector<std::string> groups = res.GroupKeys();
  std::erase(groups, engine::TotalKey);
  Aggregate& total = totalIt->second;
  if (total.Recaptures || total.Inception)
    return base::Errorf(
        "anchoring: a treaty with a recapture settlement (a coinsurance recapture or a recapture fee) or an "
        "effective date is not yet supported with anchor: ledger");

  // Every factor first, so a refusal leaves the result as it was.
  anchorFactors factors;
  for (const std::string& g : groups) {
    if (earlier != nullptr) {
      auto it = earlier->find(g);
      if (it == earlier->end())
        return base::Errorf("anchoring: group %q is not in the base run, which set the factors", g);
      factors[g] = it->second;
      continue;
    }
    QV_ASSIGN_OR_RETURN(double f, anchorFactor(g, res.Groups.at(g).OpeningReserve, ledger, missingUnscaled));
    factors[g] = f;
  }

  total.OpeningReserve = 0;
  zeroMonths(total.Reserves);
  for (const std::string& g : groups) {
    Aggregate& a = res.Groups.at(g);
    const double f = factors.at(g);
    a.OpeningReserve *= f;
    scaleMonths(a.Reserves, f);
    total.OpeningReserve += a.OpeningReserve;
    addScaledMonths(total.Reserves, a.Reserves, 1);
  }
  if (!total.ByTreaty.empty()) anchorCeded(res, groups, factors);
  return factors;
}

std::string factorList(const anchorFactors& factors) {
  std::string out;
  for (const auto& [key, f] : factors) {  // a std::map is in byte order
    if (!out.empty()) out += ", ";
    out += key;
    out += ' ';
    out += fmtFactor(f);
  }
  return out;
}

base::Result<std::string> anchorLine(const ReserveBasis& basis, const LedgerPtr& ledger, anchorFactors& factors,
                                     engine::RunResult& res, lineInfo& info) {
  if (!ledger) return base::Errorf("anchoring: the line has no ledger");
  info.unanchored.clear();
  for (const auto& [key, agg] : res.Groups) info.unanchored[key] = agg.OpeningReserve;
  const bool reuse = !factors.empty();
  QV_ASSIGN_OR_RETURN(anchorFactors used,
                      anchorReserves(res, *ledger, basis.AnchorMissingUnscaled, reuse ? &factors : nullptr));
  std::string log;
  if (!reuse) {
    factors = used;
    log = base::Sprintf("anchored    reserves to the ledger, factor by group: %s\n", factorList(used));
  } else {
    log = base::Sprintf("anchored    reserves with the base run's factors: %s\n", factorList(used));
  }
  info.anchored = true;
  info.factors = std::move(used);
  info.ledger = ledger;
  return log;
}

void lineInfo::lineAnchorCells(std::string_view key, rowCells& out) const {
  const bool booked = ledger && ledger->Value(key, MeasureReserve).second;
  const bool isTotal = key == engine::TotalKey;
  out.add(anchored && (isTotal || booked) ? "ledger" : "");
  if (anchored && booked && !isTotal) {
    auto it = factors.find(std::string(key));
    out.add(it == factors.end() ? "" : fmtFactor(it->second));
  } else {
    out.add("");
  }
  auto u = unanchored.find(std::string(key));
  out.addFixed(u == unanchored.end() ? 0 : u->second, 6);
}

namespace {

colFunc rejectedColumn(std::span<const outGroup> res, std::function<int64_t(std::string_view key)> count) {
  return groupCols(res, {"rejected_records"},
                   [count = std::move(count)](std::string_view key, rowCells& out) { out.addInt(count(key)); });
}

}  // namespace

colFunc lineInfo::columns(std::span<const outGroup> res) const {
  std::vector<colFunc> cols;
  if (anchored)
    cols.push_back(groupCols(res, anchorColumns, [this](std::string_view key, rowCells& out) {
      lineAnchorCells(key, out);
    }));
  if (rejected > 0) {
    const int64_t n = rejected;
    cols.push_back(rejectedColumn(res, [n](std::string_view) { return n; }));
  }
  if (cols.empty()) return {};
  return joinCols(std::move(cols));
}

void companyAnchorCells(const std::map<std::string, lineInfo>& infos, const std::vector<std::string>& lines,
                        std::string_view key, rowCells& out) {
  bool any = false;
  double opening = 0;
  auto count = [&](const std::string& line) {
    auto it = infos.find(line);
    if (it == infos.end()) return;
    any = any || it->second.anchored;
    auto u = it->second.unanchored.find(engine::TotalKey);
    if (u != it->second.unanchored.end()) opening += u->second;
  };
  if (key == engine::TotalKey) {
    for (const std::string& line : lines) count(line);
  } else {
    count(std::string(key));
  }
  out.add(any ? "ledger" : "");
  out.add("");
  out.addFixed(opening, 6);
}

colFunc companyColumns(const shared& s, std::span<const outGroup> res, const std::vector<std::string>& lines,
                       const std::map<std::string, lineInfo>& infos) {
  std::vector<colFunc> cols;
  if (s.anchors)
    cols.push_back(groupCols(res, anchorColumns, [&infos, lines](std::string_view key, rowCells& out) {
      companyAnchorCells(infos, lines, key, out);
    }));
  int64_t all = 0;
  for (const std::string& line : lines)
    if (auto it = infos.find(line); it != infos.end()) all += it->second.rejected;
  if (all > 0)
    cols.push_back(rejectedColumn(res, [&infos, all](std::string_view key) -> int64_t {
      if (key == engine::TotalKey) return all;
      auto it = infos.find(std::string(key));
      return it == infos.end() ? 0 : it->second.rejected;
    }));
  if (cols.empty()) return {};
  return joinCols(std::move(cols));
}

}  // namespace quorvelin::runner
