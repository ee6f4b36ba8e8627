#include "runner/aggregate_files.h"

#include <vector>

#include "base/path.h"
#include "base/strings.h"
#include "runner/families.h"
#include "runner/measures.h"
#include "runner/outputs.h"
#include "runner/reinsurance_file.h"

namespace quorvelin::runner {

using engine::Aggregate;
using engine::RunResult;

basisFunc basisLookup(std::map<std::string, std::shared_ptr<const assumptions::Basis>> byKey,
                      std::shared_ptr<const assumptions::Basis> fallback) {
  return [byKey = std::move(byKey), fallback = std::move(fallback)](std::string_view key) {
    auto it = byKey.find(std::string(key));
    return it != byKey.end() && it->second ? it->second.get() : fallback.get();
  };
}

std::shared_ptr<const assumptions::Basis> allLinesBasis() {
  static const std::shared_ptr<const assumptions::Basis> b = [] {
    auto out = std::make_shared<assumptions::Basis>();
    out->Name = "(all lines)";
    out->FormatVersion = 0;
    return out;
  }();
  return b;
}

const std::vector<std::string>& aggregateSummaryCols() {
  static const std::vector<std::string> cols = {
      "records", "policies", "pv_premiums", "pv_death_benefits", "pv_expenses", "pv_total_outgo",
      "pv_outgo_less_premiums", "end_inforce", "horizon_inforce", "horizon_account_value", "opening_reserve",
      "valuation_date", "horizon_years", "basis_name", "basis_sha256", "projection_sha256", "reserve_basis",
      "reserve_sha256", "pv_surrenders", "opening_cash_value", "nonforfeiture_basis", "nonforfeiture_sha256",
      "pv_commissions", "pv_annuity_payments", "pv_annuitizations", "basis_sources", "pv_ceded_premiums",
      "pv_allowances", "pv_ceded_death_benefits", "pv_ceded_surrenders", "pv_ceded_annuity_payments",
      "pv_ceded_annuitizations", "pv_yrt_premiums", "pv_modco_adjustment", "pv_net_premiums", "pv_net_death_benefits",
      "pv_net_surrenders", "pv_net_annuity_payments", "pv_net_annuitizations", "pv_net_expenses",
      "pv_net_after_reinsurance", "opening_ceded_reserve", "opening_reserve_net_of_all_reinsurance",
      "reinsurance_basis", "reinsurance_sha256", "pv_dividends_paid", "pv_new_loans", "pv_loan_netting",
      "pv_loan_write_off", "opening_reserve_net_of_coinsurance"};
  return cols;
}

std::pair<std::string, std::string> scenarioFiles(const assumptions::Basis* b, const projection::Settings& s) {
  const scenarios::InterestRates* rates = s.InterestRates.get();
  const scenarios::IndexLevels* levels = s.IndexLevels.get();
  scenarios::InterestRatesPtr ownRates;
  scenarios::IndexLevelsPtr ownLevels;
  if (b != nullptr && !b->SourceFile.empty()) {
    ownRates = b->InterestScenarios().first;
    ownLevels = b->IndexScenarios().first;
    rates = ownRates.get();
    levels = ownLevels.get();
  }
  auto name = [](const std::string& path) { return path.empty() ? std::string() : base::filepath::Base(path); };
  return {rates != nullptr ? name(rates->LayoutFile) : "", levels != nullptr ? name(levels->LayoutFile) : ""};
}

namespace {

// The participating cash dividends of a group's month, 0 without them.
double parCash(const Aggregate& a, size_t t) { return a.Par ? at(a.Par->DividendsCash, t) : 0; }

// The summary file's own cells: the 28 columns that are no summary measure.
void ownSummaryCell(std::string_view name, const Aggregate& a, const assumptions::Basis* b, const basisLabels& l,
                    const projection::Settings& s, rowCells& out) {
  const engine::PresentValues& pv = a.PV;
  auto num = [&out](double x) { out.addFixed(x, 6); };
  if (name == "valuation_date") {
    if (s.ValuationDate) {
      out.addDate(*s.ValuationDate);
    } else {
      out.add("");
    }
  } else if (name == "horizon_years") {
    out.addInt(s.HorizonYears);
  } else if (name == "basis_name") {
    out.add(b != nullptr ? b->Name : "");
  } else if (name == "basis_sha256") {
    out.add(b != nullptr ? b->SourceSHA256 : "");
  } else if (name == "projection_sha256") {
    out.add(s.SourceSHA256);
  } else if (name == "reserve_basis") {
    out.add(l.reserve);
  } else if (name == "reserve_sha256") {
    out.add(l.reserveSHA);
  } else if (name == "nonforfeiture_basis") {
    out.add(l.nonforf);
  } else if (name == "nonforfeiture_sha256") {
    out.add(l.nonforfSHA);
  } else if (name == "basis_sources") {
    out.add(b != nullptr ? base::Join(b->SourceFiles, ";") : "");
  } else if (name == "pv_ceded_premiums") {
    num(pv.Ceded.Premiums);
  } else if (name == "pv_allowances") {
    num(pv.Ceded.Expenses);
  } else if (name == "pv_ceded_death_benefits") {
    num(pv.Ceded.DeathBenefits);
  } else if (name == "pv_ceded_surrenders") {
    num(pv.Ceded.Surrenders);
  } else if (name == "pv_ceded_annuity_payments") {
    num(pv.Ceded.AnnuityPayments);
  } else if (name == "pv_ceded_annuitizations") {
    num(pv.Ceded.Annuitizations);
  } else if (name == "pv_yrt_premiums") {
    num(pv.YRTPremiums);
  } else if (name == "pv_modco_adjustment") {
    num(pv.ModcoAdjustment);
  } else if (name == "pv_net_premiums") {
    num(pv.Premiums - pv.Ceded.Premiums - pv.YRTPremiums);
  } else if (name == "pv_net_death_benefits") {
    num(pv.Net().DeathBenefits);
  } else if (name == "pv_net_surrenders") {
    num(pv.Net().Surrenders);
  } else if (name == "pv_net_annuity_payments") {
    num(pv.Net().AnnuityPayments);
  } else if (name == "pv_net_annuitizations") {
    num(pv.Net().Annuitizations);
  } else if (name == "pv_net_expenses") {
    num(pv.Net().Expenses);
  } else if (name == "opening_ceded_reserve") {
    num(a.OpeningCededReserve);
  } else if (name == "reinsurance_basis") {
    out.add(l.reinsurance);
  } else if (name == "reinsurance_sha256") {
    out.add(l.reinsuranceSHA);
  } else if (name == "pv_dividends_paid") {
    pvDividendsPaid(a, out);
  } else {
    throw base::InternalError("runner: aggregate_summary.csv has no column " + std::string(name));
  }
}

colFunc scenarioFileCols(std::span<const outGroup> res, const basisFunc& basisFor, const projection::Settings& s) {
  return perGroup(res, {"scenario_interest_file", "scenario_index_file"},
                  [&basisFor, &s](const outGroup& g, rowCells& out) {
                    auto [interest, index] = scenarioFiles(basisFor(g.key), s);
                    out.add(interest);
                    out.add(index);
                  });
}

colFunc formatVersionCols(std::span<const outGroup> res, const basisFunc& basisFor) {
  return perGroup(res, {"basis_format_version"}, [&basisFor](const outGroup& g, rowCells& out) {
    const assumptions::Basis* b = basisFor(g.key);
    if (b != nullptr && b->FormatVersion > 0) {
      out.addInt(b->FormatVersion);
    } else {
      out.add("");
    }
  });
}

}  // namespace

base::Error writeAggregateCashFlows(base::csv::Writer& w, const outCtx& ctx) {
  std::vector<base::Date> starts;
  starts.reserve(static_cast<size_t>(std::max<int64_t>(ctx.months, 0)));
  for (int64_t t = 0; t < ctx.months; ++t) starts.push_back(periodStart(ctx.valuation, t));
  const Aggregate* total = nullptr;
  for (const outGroup& g : ctx.res) {
    if (g.key == engine::TotalKey) total = g.agg;
  }
  const bool recaptures = total != nullptr && total->Recaptures;
  const bool inception = total != nullptr && total->Inception;

  colFunc cols = joinCols({annuityCashFlowCols(ctx.res, ctx.months), parCashFlowCols(ctx.res, ctx.months),
                           inforceColumns(outCashFlows, ctx), avColumns(outCashFlows, ctx),
                           featureCols(outCashFlows, ctx)});
  fiaCSV out(w, cols);
  rowCells row;
  for (const char* n : {"group", "month", "period_start", "inforce_bom", "deaths", "lapses", "premiums",
                        "death_benefits", "expenses", "net_cash_flow", "reserve_eom", "surrenders", "expiries",
                        "commissions", "acquisition_expenses", "shock_lapses", "annuity_payments",
                        "certain_inforce_bom", "premium_tax", "partial_withdrawals", "account_value_eom",
                        "annuitizations", "annuitization_av", "ceded_premiums", "allowances", "ceded_death_benefits",
                        "ceded_surrenders", "ceded_annuity_payments", "ceded_annuitizations", "yrt_premiums",
                        "modco_adjustment", "ceded_reserves", "net_premiums", "net_death_benefits", "net_surrenders",
                        "reserve_net_of_all_reinsurance", "modco_reserve_held", "reserve_net_of_coinsurance"}) {
    row.add(n);
  }
  if (recaptures) row.add("recapture_payment");
  if (inception) {
    row.add("initial_premium");
    row.add("ceding_commission");
  }
  row.add("net_cash_flow_after_reinsurance");
  QV_TRY(out.Write(row));
  for (const outGroup& g : ctx.res) {
    if (g.agg == nullptr) continue;
    const Aggregate& a = *g.agg;
    for (size_t t = 0; t < a.InForce.size(); ++t) {
      row.clear();
      row.add(engine::groupLabel(g.key));
      row.addInt(static_cast<int64_t>(t) + 1);
      row.addDate(t < starts.size() ? starts[t] : periodStart(ctx.valuation, static_cast<int64_t>(t)));
      auto f = [&row](double x) { row.addFixed(x, 6); };
      f(at(a.InForce, t));
      f(at(a.Deaths, t));
      f(at(a.Lapses, t));
      f(at(a.Premiums, t));
      f(at(a.DeathBenefits, t));
      f(at(a.Expenses, t));
      f(a.Net(t) - parCash(a, t));
      f(at(a.Reserves, t));
      f(at(a.Surrenders, t));
      f(at(a.Expiries, t));
      f(at(a.Commissions, t));
      f(at(a.AcqExpenses, t));
      f(at(a.ShockLapses, t));
      f(at(a.AnnuityPayments, t));
      f(at(a.CertainInForce, t));
      f(at(a.PremiumTax, t));
      f(at(a.PartialWithdrawals, t));
      f(at(a.AccountValue, t));
      f(at(a.Annuitizations, t));
      f(at(a.AnnuitizationAV, t));
      f(at(a.CededPremiums, t));
      f(at(a.Allowances, t));
      f(at(a.CededDeathBenefits, t));
      f(at(a.CededSurrenders, t));
      f(at(a.CededAnnuityPayments, t));
      f(at(a.CededAnnuitizations, t));
      f(at(a.YRTPremiums, t));
      f(at(a.ModcoAdjustment, t));
      f(at(a.CededReserves, t));
      f(at(a.Premiums, t) - at(a.CededPremiums, t) - at(a.YRTPremiums, t));
      f(at(a.DeathBenefits, t) - at(a.CededDeathBenefits, t));
      f(at(a.Surrenders, t) - at(a.CededSurrenders, t));
      f(at(a.Reserves, t) - at(a.CededReserves, t));
      f(at(a.CededReserves, t) - at(a.ReserveCredit, t));
      f(at(a.Reserves, t) - at(a.ReserveCredit, t));
      if (recaptures) f(at(a.RecapturePayments, t));
      if (inception) {
        f(at(a.InitialPremiums, t));
        f(at(a.CedingCommissions, t));
      }
      f(a.NetCashFlowAfterReinsurance(t) - parCash(a, t));
      QV_TRY(out.Write(row));
    }
  }
  return {};
}

base::Error writeAggregates(const std::string& dir, const RunResult& res, int64_t months, const basisFunc& basisFor,
                            const projection::Settings& s, const labelsFunc& labelsFor, const colFunc& extra) {
  const std::vector<outGroup> groups = groupsOf(res);
  outCtx ctx;
  ctx.res = groups;
  ctx.months = months;
  ctx.valuation = s.ValuationDate.value_or(base::Date());
  {
    QV_ASSIGN_OR_RETURN(outFile f, createOutput(base::filepath::Join({dir, "aggregate_cashflows.csv"})));
    base::csv::Writer w = outputWriter(f);
    if (base::Error err = writeAggregateCashFlows(w, ctx)) {
      f.Abort();
      return err;
    }
    QV_TRY(flushClose(w, f));
  }
  QV_ASSIGN_OR_RETURN(outFile f, createOutput(base::filepath::Join({dir, "aggregate_summary.csv"})));
  base::csv::Writer w = outputWriter(f);
  colFunc cols = joinCols({bonusSummaryCols(groups), extra, featureCols(outSummary, ctx),
                           scenarioFileCols(groups, basisFor, s), formatVersionCols(groups, basisFor)});
  fiaCSV out(w, cols);
  std::vector<std::string> names = {"group"};
  for (const std::string& n : aggregateSummaryCols()) names.push_back(n);
  rowCells row;
  for (const std::string& n : names) row.add(n);
  base::Error err = out.Write(row);
  for (size_t i = 0; !err && i < groups.size(); ++i) {
    const outGroup& g = groups[i];
    if (g.agg == nullptr) continue;
    const basisLabels labels = labelsFor(g.key);
    const assumptions::Basis* b = basisFor(g.key);
    row.clear();
    summaryRow(names, *g.agg,
               [&](std::string_view name, rowCells& cells) {
                 if (name == "group") {
                   cells.add(engine::groupLabel(g.key));
                 } else {
                   ownSummaryCell(name, *g.agg, b, labels, s, cells);
                 }
               },
               row);
    err = out.Write(row);
  }
  if (err) {
    f.Abort();
    return err;
  }
  return flushClose(w, f);
}

}  // namespace quorvelin::runner
