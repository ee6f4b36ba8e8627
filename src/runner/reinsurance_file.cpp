#include "runner/reinsurance_file.h"

#include <algorithm>

#include "base/strings.h"
#include "base/path.h"
#include "runner/outputs.h"

namespace quorvelin::runner {

std::vector<std::string> cededColumns::names() const {
  std::vector<std::string> n = {"ceded_premiums",         "allowances",         "ceded_death_benefits",
                                "ceded_surrenders",       "ceded_partial_withdrawals", "ceded_maturities",
                                "ceded_annuity_payments", "ceded_annuitizations"};
  if (riders) n.emplace_back("ceded_rider_claims");
  for (const char* s : {"ceded_nar_bom", "yrt_premiums", "ceded_reserve_bom", "ceded_reserve_eom",
                        "modco_adjustment", "net_effect"}) {
    n.emplace_back(s);
  }
  if (recaptures) n.emplace_back("recapture_payment");
  if (inception) {
    n.emplace_back("initial_premium");
    n.emplace_back("ceding_commission");
  }
  return n;
}

void cededColumns::values(const TreatyAggregate& a, size_t t, rowCells& out) const {
  for (const MonthVector* l : {&a.Premiums, &a.Allowances, &a.DeathBenefits, &a.Surrenders, &a.PartialWithdrawals,
                               &a.Maturities, &a.AnnuityPayments, &a.Annuitizations}) {
    out.addFixed(at(*l, t), 6);
  }
  if (riders) out.addFixed(at(a.RiderClaims, t), 6);
  for (const MonthVector* l : {&a.NAR, &a.YRTPremiums, &a.ReserveBOM, &a.ReserveEOM, &a.ModcoAdjustment}) {
    out.addFixed(at(*l, t), 6);
  }
  // Rider claims, recaptures, initial premium and ceding commission count
  // whether or not the file shows their columns.
  out.addFixed(engine::NetEffect(a, t), 6);
  if (recaptures) out.addFixed(at(a.RecapturePayment, t), 6);
  if (inception) {
    out.addFixed(at(a.InitialPremium, t), 6);
    out.addFixed(at(a.CedingCommission, t), 6);
  }
}

base::Date periodStart(base::Date valuation, int64_t m) {
  return base::AddMonthsClamped(base::AddDays(valuation, 1), m);
}

namespace {

const TreatyAggregate* treatyIn(const Aggregate* a, const std::string& name) {
  if (a == nullptr) return nullptr;
  for (const TreatyAggregate& t : a->ByTreaty) {
    if (t.Name == name) return &t;
  }
  return nullptr;
}

}  // namespace

base::Error writeReinsurance(const std::string& dir, std::span<const outGroup> groups, base::Date valuation,
                             const reinsurance::Treaties& treaties) {
  const Aggregate* total = nullptr;
  for (const outGroup& g : groups) {
    if (g.key == TotalKey) total = g.agg;
  }
  static const Aggregate noResults;
  if (total == nullptr) total = &noResults;  // no total: a header and no rows

  cededColumns cc;
  cc.riders = total->Riders.has_value();
  for (const TreatyAggregate& t : total->ByTreaty) {
    cc.recaptures = cc.recaptures || t.SettlesRecapture;
    cc.inception = cc.inception || t.Inception;
  }
  bool deal = false, reinsurer = false;
  for (const reinsurance::Treaty& t : treaties.Treaties) {
    deal = deal || !t.Deal.empty();
    reinsurer = reinsurer || !t.Reinsurer.empty();
  }

  std::vector<std::string> header = {"treaty"};
  if (deal) header.emplace_back("deal");
  header.emplace_back("form");
  if (reinsurer) header.emplace_back("reinsurer");
  for (const char* s : {"group", "month", "period_start"}) header.emplace_back(s);
  for (std::string& n : cc.names()) header.push_back(std::move(n));

  return writeCSV(base::filepath::Join({dir, "reinsurance_cashflows.csv"}), header,
                  [&](base::csv::Writer& w) -> base::Error {
                    rowCells row;
                    for (const TreatyAggregate& tt : total->ByTreaty) {
                      const reinsurance::Treaty* named = nullptr;
                      for (const reinsurance::Treaty& t : treaties.Treaties) {
                        if (t.Name == tt.Name) {
                          named = &t;
                          break;
                        }
                      }
                      for (const outGroup& g : groups) {
                        const TreatyAggregate* a = treatyIn(g.agg, tt.Name);
                        if (a == nullptr) continue;
                        for (size_t m = 0; m < a->Premiums.size(); ++m) {
                          row.clear();
                          row.add(a->Name);
                          if (deal) row.add(named != nullptr ? named->Deal : "");
                          row.add(a->Form);
                          if (reinsurer) row.add(named != nullptr ? named->Reinsurer : "");
                          row.add(groupLabel(g.key));
                          row.addInt(static_cast<int64_t>(m) + 1);
                          row.addDate(periodStart(valuation, static_cast<int64_t>(m)));
                          cc.values(*a, m, row);
                          QV_TRY(w.Write(row.cells()));
                        }
                      }
                    }
                    return {};
                  });
}

std::vector<dealTreaty> dealTotals(const engine::RunResult& company, const std::vector<projection::Line>& lines,
                                   const treatiesByLine& treaties, int64_t months) {
  std::vector<std::string> files;
  std::map<std::string, std::vector<dealTreaty>> byFile;
  for (const projection::Line& l : lines) {
    auto ts = treaties.find(l.Name);
    if (ts == treaties.end() || !ts->second) continue;
    auto group = company.Groups.find(l.Name);
    for (const reinsurance::Treaty& t : ts->second->Treaties) {
      if (t.Deal.empty()) continue;
      auto [at, fresh] = byFile.try_emplace(t.File);
      if (fresh) files.push_back(t.File);
      std::vector<dealTreaty>& entries = at->second;
      auto e = std::find_if(entries.begin(), entries.end(), [&](const dealTreaty& d) { return d.total.Name == t.Name; });
      if (e == entries.end()) {
        entries.push_back({t.File, t.Deal, t.Reinsurer, {}, engine::NewTreatyAggregate(t.Name, t.Form, months)});
        e = entries.end() - 1;
      }
      e->lines.push_back(l.Name);
      if (group != company.Groups.end()) {
        if (const TreatyAggregate* a = treatyIn(&group->second, t.Name)) engine::addTreaty(e->total, *a);
      }
    }
  }
  std::vector<dealTreaty> out;
  for (const std::string& f : files) {
    for (dealTreaty& d : byFile[f]) out.push_back(std::move(d));
  }
  return out;
}

base::Error writeDeals(const std::string& dir, const engine::RunResult& company,
                       const std::vector<projection::Line>& lines, const treatiesByLine& treaties, int64_t months,
                       const projection::Settings& s) {
  std::vector<dealTreaty> deals = dealTotals(company, lines, treaties, months);
  if (deals.empty()) return {};
  cededColumns cc;
  for (const projection::Line& l : lines) {
    auto group = company.Groups.find(l.Name);
    auto ts = treaties.find(l.Name);
    if (group == company.Groups.end() || ts == treaties.end() || !ts->second) continue;
    cc.riders = cc.riders || group->second.Riders.has_value();
    for (const TreatyAggregate& t : group->second.ByTreaty) {
      cc.recaptures = cc.recaptures || t.SettlesRecapture;
      cc.inception = cc.inception || t.Inception;
    }
  }
  std::vector<std::string> header = {"deal", "treaty", "reinsurer", "form", "lines", "month", "period_start"};
  for (std::string& n : cc.names()) header.push_back(std::move(n));
  const base::Date valuation = s.ValuationDate.value_or(base::Date());
  return writeCSV(base::filepath::Join({dir, "reinsurance_deals.csv"}), header,
                  [&](base::csv::Writer& w) -> base::Error {
                    rowCells row;
                    for (const dealTreaty& d : deals) {
                      std::string joined = base::Join(d.lines, ";");
                      for (int64_t m = 0; m < months; ++m) {
                        row.clear();
                        row.add(d.deal);
                        row.add(d.total.Name);
                        row.add(d.reinsurer);
                        row.add(d.total.Form);
                        row.add(joined);
                        row.addInt(m + 1);
                        row.addDate(periodStart(valuation, m));
                        cc.values(d.total, static_cast<size_t>(m), row);
                        QV_TRY(w.Write(row.cells()));
                      }
                    }
                    return {};
                  });
}

}  // namespace quorvelin::runner
