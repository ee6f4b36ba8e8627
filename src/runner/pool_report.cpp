#include "runner/pool_report.h"

#include "base/format.h"
#include "base/path.h"
#include "base/strconv.h"
#include "base/strings.h"
#include "runner/outputs.h"

namespace quorvelin::runner {

namespace {

constexpr std::string_view kYellowLine =
    "rated below A: this approximation can misstate cash flows under severe credit stress; externally projected "
    "cash flows are recommended";

std::string mortgages(int64_t n) { return n > 0 ? base::Sprintf(", %d mortgages", n) : std::string(); }

}  // namespace

std::string structuredCount(const std::map<std::string, int64_t>& byKind) {
  std::vector<std::string> parts;
  int64_t total = 0;
  for (const std::string& kind : assets::Structures) {
    auto it = byKind.find(kind);
    if (it == byKind.end() || it->second <= 0) continue;
    parts.push_back(base::Sprintf("%s %d", kind, it->second));
    total += it->second;
  }
  if (parts.empty()) return "";
  return base::Sprintf(", %d structured (%s)", total, base::Join(parts, ", "));
}

void printPool(std::ostream& log, const assets::Config* a, const std::vector<std::string>& notes) {
  for (const std::string& n : notes) log << "portfolio   " << n << "\n";
  if (a == nullptr || a->Pool == nullptr) return;
  const assets::PoolInfo& pool = *a->Pool;
  int64_t bonds = 0, mortgageCount = 0, external = 0;
  std::map<std::string, int64_t> structured;
  for (const assets::PortfolioInfo& p : pool.Portfolios) {
    const std::string tags = p.Tags.empty() ? "" : "  [" + base::Join(p.Tags, ", ") + "]";
    log << base::Sprintf("portfolio   %s%s: %d bonds%s%s, %d external; assumptions %s (sha256 %.12s)\n", p.Name, tags,
                         p.Bonds, mortgages(p.Mortgages), structuredCount(p.StructuredBy), p.External,
                         base::Join(p.Assumptions.SourceFiles, " extends "), p.Assumptions.SourceSHA256);
    std::vector<std::string> ops = p.Assumptions.Operators;
    for (const assets::ClassInfo& c : p.Classes)
      for (const std::string& op : c.Assumptions.Operators)
        if (std::find(ops.begin(), ops.end(), op) == ops.end()) ops.push_back(op);
    if (!ops.empty()) log << "operators   " << p.Name << "  " << base::Join(ops, "; ") << "\n";
    for (const assets::FileInfo& f : p.Files)
      log << base::Sprintf("            %s %s (layout %s, %s; sha256 %.12s)\n", f.Role, f.File, f.Layout, f.Record,
                           f.SHA256);
    if (!p.YellowLine.empty()) {
      const std::string count = p.YellowLine.size() == 1
                                    ? std::string("1 structured holding")
                                    : base::Sprintf("%d structured holdings", p.YellowLine.size());
      log << base::Sprintf("warning     %s: %s %s (asset_load_report.csv lists them)\n", p.Name, count, kYellowLine);
    }
    bonds += p.Bonds;
    mortgageCount += p.Mortgages;
    external += p.External;
    for (const auto& [kind, n] : p.StructuredBy) structured[kind] += n;
  }
  if (pool.Strategy) {
    const assets::StrategyInfo& s = *pool.Strategy;
    log << base::Sprintf("strategy    %s: %s (sha256 %.12s)\n", s.Name, base::Join(s.SourceFiles, " extends "),
                         s.SourceSHA256);
    if (s.Universe)
      log << base::Sprintf("            universe %s (layout %s; sha256 %.12s)\n", s.Universe->File, s.Universe->Layout,
                           s.Universe->SHA256);
    if (!s.Operators.empty()) log << "operators   " << s.Name << "  " << base::Join(s.Operators, "; ") << "\n";
  } else {
    log << "strategy    none: holds every bond to maturity\n";
  }
  log << base::Sprintf("assets      pooled holdings: %d bonds%s%s, %d external (%d portfolios)\n", bonds,
                       mortgages(mortgageCount), structuredCount(structured), external, pool.Portfolios.size());
  if (!pool.Rejected.empty())
    log << base::Sprintf("rejected    %d asset rows (asset_rejected_records.csv)\n", pool.Rejected.size());
}

base::Error writeAssetLoadReport(const std::string& folder, const financials::Config* cfg) {
  if (cfg == nullptr || !cfg->Assets || cfg->Assets->Pool == nullptr) return {};
  const assets::PoolInfo& pool = *cfg->Assets->Pool;
  QV_TRY(writeCSV(
      base::filepath::Join({folder, "asset_load_report.csv"}),
      {"portfolio", "role", "file", "layout", "record", "sha256", "rows_read", "rows_accepted", "rows_rejected",
       "asset_id"},
      [&](base::csv::Writer& w) -> base::Error {
        for (const assets::PortfolioInfo& p : pool.Portfolios)
          if (p.SaleTiers)
            QV_TRY(w.Write({p.Name, "sale_priority", p.Assumptions.SourceFile, "", "", p.Assumptions.SourceSHA256, "",
                            "", "", *p.SaleTiers}));
        auto file = [&w](const assets::FileInfo& f) -> base::Error {
          QV_TRY(w.Write({f.Portfolio, f.Role, f.File, f.Layout, f.Record, f.SHA256, base::Itoa(f.Stats.Read),
                          base::Itoa(f.Stats.Accepted), base::Itoa(f.Stats.Rejected), ""}));
          for (const std::string& id : f.Orphans)
            QV_TRY(w.Write({f.Portfolio, "orphan_cashflows", f.File, f.Layout, f.Record, "", "", "", "", id}));
          for (const std::string& col : f.Unread)
            QV_TRY(w.Write({f.Portfolio, "unread_column", f.File, f.Layout, f.Record, "", "", "", "", col}));
          return {};
        };
        for (const assets::PortfolioInfo& p : pool.Portfolios)
          for (const assets::FileInfo& f : p.Files) QV_TRY(file(f));
        if (pool.Strategy && pool.Strategy->Universe) QV_TRY(file(*pool.Strategy->Universe));
        for (const assets::PortfolioInfo& p : pool.Portfolios) {
          if (p.YellowLine.empty()) continue;
          for (const assets::YellowLineHolding& h : p.YellowLine)
            QV_TRY(w.Write({p.Name, "yellow_line", h.Rating.empty() ? "blank" : h.Rating, "", "", "", "", "", "",
                            h.ID}));
          QV_TRY(w.Write({p.Name, "yellow_line", base::Sprintf("%d structured", p.YellowLine.size()), "", "", "", "",
                          "", "", std::string(kYellowLine)}));
        }
        return {};
      }));
  if (pool.Rejected.empty()) return {};
  return writeCSV(base::filepath::Join({folder, "asset_rejected_records.csv"}), {"file", "line", "reason", "row"},
                  [&](base::csv::Writer& w) -> base::Error {
                    for (const assets::RejectedRow& r : pool.Rejected)
                      QV_TRY(w.Write({r.File, base::Itoa(r.Rejection.Line), r.Rejection.Reason,
                                      base::Join(r.Rejection.Raw, ",")}));
                    return {};
                  });
}

}  // namespace quorvelin::runner
