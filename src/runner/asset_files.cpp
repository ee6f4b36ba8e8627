#include "runner/asset_files.h"

#include <cmath>

#include "base/format.h"
#include "base/path.h"
#include "base/strconv.h"
#include "platform/files.h"
#include "runner/columns.h"
#include "runner/outputs.h"
#include "runner/pool_report.h"

namespace quorvelin::runner {

namespace {

using assets::Result;

std::string ff6(double x) { return fixed(x, 6); }
std::string ff10(double x) { return fixed(x, 10); }

// The value of a monthly list at t, 0 for a list the projection did not have.
double valueAt(const std::vector<double>& l, size_t t) { return l.empty() ? 0 : l.at(t); }

// The as-of dates of the month numbers, all from the first period start.
struct asOfDates {
  base::Date first;
  std::string operator()(int64_t m) const {
    if (m == 0) return base::AddDays(first, -1).String();
    return base::AddDays(base::AddMonthsClamped(first, m), -1).String();
  }
};

base::Error writeCashFlows(const std::string& folder, const asOfDates& asOf, const Result& r) {
  const bool called = !r.CalledPrincipal.empty();
  const bool prepay = !r.Prepayment.empty();
  const bool penalties = !r.PrepaymentPenalties.empty();
  const bool extended = !r.ExtendedBalance.empty();
  const bool recovery = !r.Recovery.empty();
  const bool scheduled = called || penalties || extended || r.LoanPrepayment;
  std::vector<std::string> header = {"month", "as_of", "par_eom", "book_value_eom", "accrued_eom", "market_value_eom",
                                     "cash_eom", "coupons", "principal"};
  if (scheduled) header.push_back("scheduled_principal");
  if (prepay) header.push_back("prepayment");
  if (called) header.push_back("called_principal");
  if (penalties) header.push_back("prepayment_penalties");
  if (called) header.push_back("call_gains");
  if (extended) {
    header.push_back("extended_principal");
    header.push_back("extended_balance_eom");
  }
  if (recovery) header.push_back("recovery");
  for (const char* h : {"default_losses", "interest_income", "amortization", "investment_expenses", "cash_interest",
                        "borrowing_cost", "purchases_par", "sales_proceeds", "realised_gains", "transaction_costs",
                        "net_investment_income", "liability_cash_flow", "earned_rate", "unrealised_gains"})
    header.emplace_back(h);
  for (const std::vector<assets::ClassValues>* group : {&r.ByClass, &r.ByPortfolio})
    for (const assets::ClassValues& c : *group) {
      header.push_back("book_value_" + c.Class);
      header.push_back("market_value_" + c.Class);
    }
  const size_t flowColumns = 15 + (scheduled ? 1 : 0) + (prepay ? 1 : 0) + (called ? 2 : 0) + (penalties ? 1 : 0) +
                             (extended ? 2 : 0) + (recovery ? 1 : 0);  // coupons to earned_rate
  return writeCSV(base::filepath::Join({folder, "asset_cashflows.csv"}), header,
                  [&](base::csv::Writer& w) -> base::Error {
                    std::vector<std::string> row = {"0",           asOf(0),
                                                    ff6(r.OpeningPar), ff6(r.OpeningBookValue),
                                                    ff6(r.OpeningAccruedInterest), ff6(r.OpeningMarketValue),
                                                    ff6(r.OpeningCash)};
                    const size_t firstFlow = row.size();
                    row.resize(firstFlow + flowColumns, "0.000000");
                    if (extended) {
                      const size_t at = firstFlow + 2 + (scheduled ? 1 : 0) + (prepay ? 1 : 0) + (called ? 2 : 0) +
                                        (penalties ? 1 : 0) + 1;
                      row[at] = ff6(r.OpeningExtendedBalance);
                    }
                    row.push_back(ff6(r.OpeningMarketValue - r.OpeningBookValue));
                    for (const std::vector<assets::ClassValues>* group : {&r.OpeningByClass, &r.OpeningByPortfolio})
                      for (const assets::ClassValues& c : *group) {
                        row.push_back(ff6(valueAt(c.BookValue, 0)));
                        row.push_back(ff6(valueAt(c.MarketValue, 0)));
                      }
                    QV_TRY(w.Write(row));
                    for (size_t t = 0; t < r.Par.size(); ++t) {
                      row.clear();
                      row.push_back(base::Itoa(static_cast<int64_t>(t) + 1));
                      row.push_back(asOf(static_cast<int64_t>(t) + 1));
                      for (const std::vector<double>* l :
                           {&r.Par, &r.BookValue, &r.AccruedInterest, &r.MarketValue, &r.Cash, &r.Coupons,
                            &r.Principal})
                        row.push_back(ff6(valueAt(*l, t)));
                      if (scheduled) {
                        double s = valueAt(r.Principal, t);
                        if (prepay) s -= valueAt(r.Prepayment, t);
                        if (called) s -= valueAt(r.CalledPrincipal, t);
                        row.push_back(ff6(s));
                      }
                      if (prepay) row.push_back(ff6(valueAt(r.Prepayment, t)));
                      if (called) row.push_back(ff6(valueAt(r.CalledPrincipal, t)));
                      if (penalties) row.push_back(ff6(valueAt(r.PrepaymentPenalties, t)));
                      if (called) row.push_back(ff6(valueAt(r.CallGains, t)));
                      if (extended) {
                        row.push_back(ff6(valueAt(r.ExtendedPrincipal, t)));
                        row.push_back(ff6(valueAt(r.ExtendedBalance, t)));
                      }
                      if (recovery) row.push_back(ff6(valueAt(r.Recovery, t)));
                      for (const std::vector<double>* l :
                           {&r.DefaultLosses, &r.InterestIncome, &r.Amortization, &r.InvestmentExpenses,
                            &r.CashInterest, &r.BorrowingCost, &r.Purchases, &r.SalesProceeds, &r.RealisedGains,
                            &r.TransactionCosts, &r.NetInvestmentIncome, &r.LiabilityCashFlow})
                        row.push_back(ff6(valueAt(*l, t)));
                      const double base = assets::EarnedRateBase(r, t);
                      row.push_back(
                          ff10(base > 0 ? std::pow(1 + valueAt(r.NetInvestmentIncome, t) / base, 12) - 1 : 0));
                      row.push_back(ff6(valueAt(r.MarketValue, t) - valueAt(r.BookValue, t)));
                      for (const std::vector<assets::ClassValues>* group : {&r.ByClass, &r.ByPortfolio})
                        for (const assets::ClassValues& c : *group) {
                          row.push_back(ff6(valueAt(c.BookValue, t)));
                          row.push_back(ff6(valueAt(c.MarketValue, t)));
                        }
                      QV_TRY(w.Write(row));
                    }
                    return {};
                  });
}

base::Error writeTrades(const std::string& folder, const asOfDates& asOf, const Result& r) {
  return writeCSV(base::filepath::Join({folder, "asset_trades.csv"}),
                  {"month", "as_of", "kind", "holding", "template", "par", "price", "book_value", "accrued_interest",
                   "proceeds", "realised_gain", "costs", "reason"},
                  [&](base::csv::Writer& w) -> base::Error {
                    for (const assets::Trade& t : r.Trades)
                      QV_TRY(w.Write({base::Itoa(t.Month), asOf(t.Month), t.Kind, t.Holding, t.Template, ff6(t.Par),
                                      ff10(t.Price), ff6(t.BookValue), ff6(t.Accrued), ff6(t.Proceeds),
                                      ff6(t.RealisedGain), ff6(t.Costs), t.Reason}));
                    return {};
                  });
}

base::Error writeReconciliation(const std::string& folder, const asOfDates& asOf, const Result& r,
                                std::ostream& log) {
  std::vector<std::string> header = {"asset_id", "scenario", "month", "as_of"};
  for (const std::string& b : assets::BalanceNames)
    for (const char* suffix : {"_file", "_engine", "_difference", "_relative_difference"}) header.push_back(b + suffix);
  QV_TRY(writeCSV(base::filepath::Join({folder, "external_reconciliation.csv"}), header,
                  [&](base::csv::Writer& w) -> base::Error {
                    for (const assets::ReconciliationRow& row : r.Reconciliation) {
                      std::vector<std::string> cells = {row.AssetID, base::Itoa(row.Scenario), base::Itoa(row.Month),
                                                        asOf(row.Month)};
                      for (size_t b = 0; b < assets::BalanceNames.size(); ++b) {
                        if (!row.Given[b]) {
                          cells.insert(cells.end(), 4, "");
                          continue;
                        }
                        const double diff = row.Engine[b] - row.File[b];
                        double base = std::fabs(row.File[b]);
                        if (base == 0) base = std::fabs(row.OpeningPar);
                        cells.push_back(ff6(row.File[b]));
                        cells.push_back(ff6(row.Engine[b]));
                        cells.push_back(ff6(diff));
                        cells.push_back(ff10(base == 0 ? 0 : diff / base));
                      }
                      QV_TRY(w.Write(cells));
                    }
                    return {};
                  }));
  for (const std::string& note : r.ReconciliationNotes) log << "warning     assets: " << note << "\n";
  return {};
}

base::Error writeHoldings(const std::string& folder, const asOfDates& asOf, const Result& r,
                          const assetShape& shape) {
  std::vector<std::string> header = {"month",     "as_of",      "asset_id",         "template",    "rating", "par",
                                     "book_value", "accrued_interest", "market_value", "maturity_date"};
  if (shape.external) header.emplace_back("source");
  if (shape.classes) header.emplace_back("asset_class");
  if (shape.schedule) header.emplace_back("statement_schedule");
  if (shape.scheduled)
    for (const char* h : {"record", "shape", "rating_scale", "structure", "collateral", "property_type", "ltv", "dscr",
                          "final_principal_date", "wal_years", "extended", "callable"})
      header.emplace_back(h);
  header.emplace_back("portfolio");
  if (shape.segment) header.emplace_back("segment");
  return writeCSV(base::filepath::Join({folder, "asset_holdings_eoy.csv"}), header,
                  [&](base::csv::Writer& w) -> base::Error {
                    std::vector<std::string> row;
                    row.reserve(header.size());
                    for (const assets::Snapshot& snap : r.Snapshots) {
                      const std::string month = base::Itoa(snap.Month), date = asOf(snap.Month);
                      for (const assets::HoldingRow& h : snap.Holdings) {
                        row.clear();
                        row.insert(row.end(), {month, date, h.ID, h.Template, h.Rating, ff6(h.Par), ff6(h.BookValue),
                                               ff6(h.AccruedInterest), ff6(h.MarketValue), h.Maturity.String()});
                        if (shape.external) row.push_back(h.Source);
                        if (shape.classes) row.push_back(h.AssetClass);
                        if (shape.schedule) row.push_back(h.StatementSchedule);
                        if (shape.scheduled) {
                          std::vector<std::string> trace = traceColumns(h, 10);
                          row.insert(row.end(), trace.begin(), trace.end());
                        }
                        row.push_back(h.Portfolio);
                        if (shape.segment) row.push_back(h.Segment);
                        QV_TRY(w.Write(row));
                      }
                    }
                    return {};
                  });
}

base::Error writeMetrics(const std::string& folder, const asOfDates& asOf, const Result& r, const assetShape& shape) {
  std::vector<std::string> header = {"month",
                                     "as_of",
                                     "asset_pv",
                                     "liability_pv",
                                     "asset_duration",
                                     "liability_duration",
                                     "duration_gap",
                                     "asset_convexity",
                                     "liability_convexity",
                                     "asset_dollar_duration",
                                     "liability_dollar_duration",
                                     "dollar_duration_gap"};
  for (const char* prefix : {"asset_krd_", "liability_krd_", "krd_gap_", "dollar_krd_gap_"})
    for (const std::string& t : shape.tenors) header.push_back(prefix + t);
  double lower = 0;
  for (double upper : assets::CashFlowGapBuckets) {
    header.push_back(base::Sprintf("cf_gap_%d_%dy", static_cast<int64_t>(lower), static_cast<int64_t>(upper)));
    lower = upper;
  }
  header.push_back(base::Sprintf("cf_gap_over_%dy", static_cast<int64_t>(lower)));
  if (shape.external) header.insert(header.end(), {"external_pv", "external_duration", "external_vendor_duration"});
  return writeCSV(
      base::filepath::Join({folder, "alm_metrics.csv"}), header, [&](base::csv::Writer& w) -> base::Error {
        for (const assets::Snapshot& snap : r.Snapshots) {
          const assets::Analytics& a = snap.ALM.Assets;
          const assets::Analytics& l = snap.ALM.Liabilities;
          const bool ap = a.PV > 0, lp = l.PV > 0;
          auto when = [](bool on, double x) { return on ? ff10(x) : std::string(); };
          std::vector<std::string> row = {base::Itoa(snap.Month),
                                          asOf(snap.Month),
                                          ff6(a.PV),
                                          ff6(l.PV),
                                          when(ap, a.Duration),
                                          when(lp, l.Duration),
                                          when(ap && lp, a.Duration - l.Duration),
                                          when(ap, a.Convexity),
                                          when(lp, l.Convexity),
                                          ff6(a.DollarDuration),
                                          ff6(l.DollarDuration),
                                          ff6(a.DollarDuration - l.DollarDuration)};
          const size_t n = shape.tenors.size();
          for (size_t k = 0; k < n; ++k) row.push_back(when(ap, valueAt(a.KRD, k)));
          for (size_t k = 0; k < n; ++k) row.push_back(when(lp, valueAt(l.KRD, k)));
          for (size_t k = 0; k < n; ++k) row.push_back(when(ap && lp, valueAt(a.KRD, k) - valueAt(l.KRD, k)));
          for (size_t k = 0; k < n; ++k) row.push_back(ff6(valueAt(a.DollarKRD, k) - valueAt(l.DollarKRD, k)));
          for (size_t k = 0; k <= assets::CashFlowGapBuckets.size(); ++k)
            row.push_back(ff6(valueAt(snap.ALM.CashFlowGaps, k)));
          if (shape.external) {
            if (snap.ALM.External) {
              const assets::ExternalAnalytics& e = *snap.ALM.External;
              row.push_back(ff6(e.PV));
              row.push_back(when(e.PV > 0, e.Duration));
              row.push_back(when(e.HasVendor, e.VendorDuration));
            } else {
              row.insert(row.end(), {"0.000000", "", ""});
            }
          }
          QV_TRY(w.Write(row));
        }
        return {};
      });
}

assetShape unionShape(const std::vector<financials::SegmentResult>& segments, const assets::Config* company) {
  assetShape u;
  u.segment = true;
  for (const financials::SegmentResult& s : segments) {
    if (!s.Assets) continue;
    const assetShape one = assetShapeOf(*s.Assets);
    u.external = u.external || one.external;
    u.classes = u.classes || one.classes;
    u.schedule = u.schedule || one.schedule;
    u.scheduled = u.scheduled || one.scheduled;
  }
  if (company != nullptr) u.tenors = assetShapeOf(*company).tenors;
  return u;
}

}  // namespace

assetShape assetShapeOf(const assets::Config& a) {
  assetShape s;
  s.external = !a.External.empty();
  s.classes = a.HasAssetClass;
  s.schedule = a.HasStatementSchedule;
  for (const assets::Bond& b : a.Bonds)
    if (!b.ExternalModel && (b.Mortgage || b.Structured || b.PrincipalSchedule || b.CallRule || b.CallTerms ||
                             b.SinkingFund || b.EventSchedule))
      s.scheduled = true;
  if (a.InterestRates)
    for (const scenarios::Tenor& t : a.InterestRates->Tenors) s.tenors.push_back(t.Label);
  return s;
}

std::vector<std::string> traceColumns(const assets::HoldingRow& h, int decimals) {
  const assets::HoldingTrace empty;
  const assets::HoldingTrace& t = h.Trace ? *h.Trace : empty;
  auto nonZero = [decimals](double x) { return x == 0 ? std::string() : fixed(x, decimals); };
  return {t.Record,
          t.Shape,
          t.RatingScale,
          h.Structure,
          h.Collateral,
          h.PropertyType,
          nonZero(h.LTV),
          nonZero(h.DSCR),
          t.FinalPrincipal ? t.FinalPrincipal->String() : std::string(),
          t.HasWAL ? fixed(t.WAL, decimals) : std::string(),
          t.Extended ? "1" : "0",
          h.Callable ? "1" : "0"};
}

base::Error writeScaleReport(const std::string& folder, const std::string& scaleTo, double scale) {
  return writeCSV(base::filepath::Join({folder, "load_report.csv"}), {"section", "key", "value"},
                  [&](base::csv::Writer& w) -> base::Error {
                    QV_TRY(w.Write({"assets", "scale_to", scaleTo}));
                    return w.Write({"assets", "opening_asset_scale", ff10(scale)});
                  });
}

base::Error writeAssetFiles(const std::string& folder, std::span<const base::Date> periodStarts, const Result& r,
                            const assetShape& shape, std::ostream& log) {
  if (periodStarts.empty()) return base::New("asset files: the statement has no period start to date them from");
  const asOfDates asOf{periodStarts.front()};
  QV_TRY(writeCashFlows(folder, asOf, r));
  QV_TRY(writeTrades(folder, asOf, r));
  if (!r.Reconciliation.empty()) QV_TRY(writeReconciliation(folder, asOf, r, log));
  QV_TRY(writeHoldings(folder, asOf, r, shape));
  return writeMetrics(folder, asOf, r, shape);
}

base::Error writeAssetOutputs(const std::string& folder, std::span<const financials::Statement> statements,
                              const financials::Config& cfg, std::ostream& log) {
  const financials::Statement* s = nullptr;
  for (const financials::Statement& st : statements)
    if (st.Group == TotalKey && st.Portfolio != nullptr) s = &st;
  // The as-of dates count from the first period start: a statement without
  // one has no dates to write.
  if (s == nullptr || s->PeriodStart.empty()) return {};
  QV_TRY(writeAssetLoadReport(folder, &cfg));
  if (s->OpeningAssetScale != 0 && cfg.Assets) QV_TRY(writeScaleReport(folder, cfg.Assets->ScaleTo, s->OpeningAssetScale));
  if (s->Segments.size() < 2) {
    const assetShape shape = cfg.Assets ? assetShapeOf(*cfg.Assets) : assetShape{};
    return writeAssetFiles(folder, s->PeriodStart, *s->Portfolio, shape, log);
  }
  // A segment's name becomes a folder: it must name one entry under assets/.
  // Checked before any file is written, so a bad name leaves no half set.
  for (const financials::SegmentResult& seg : s->Segments)
    if (!base::filepath::IsElement(seg.Name))
      return base::Errorf("segment %q: the name cannot be a folder name: no / or NUL, not empty, . or ..", seg.Name);
  QV_TRY(writeAssetFiles(folder, s->PeriodStart, *s->Portfolio, unionShape(s->Segments, cfg.Assets.get()), log));
  for (const financials::SegmentResult& seg : s->Segments) {
    const std::string dir = base::filepath::Join({folder, "assets", seg.Name});
    QV_TRY(platform::MkdirAll(dir, 0755));
    base::Error err;
    if (seg.OpeningScale != 0 && seg.Assets) err = writeScaleReport(dir, seg.Assets->ScaleTo, seg.OpeningScale);
    if (!err && seg.Result != nullptr)
      err = writeAssetFiles(dir, s->PeriodStart, *seg.Result, seg.Assets ? assetShapeOf(*seg.Assets) : assetShape{},
                            log);
    if (err) return base::Errorf("segment %s: %w", seg.Name, err);
  }
  return {};
}

}  // namespace quorvelin::runner
