#include "runner/line_output.h"

#include <algorithm>

#include "base/csv.h"
#include "base/path.h"
#include "engine/run.h"
#include "platform/files.h"
#include "runner/aggregate_files.h"
#include "runner/line_log.h"
#include "runner/outputs.h"
#include "runner/reconcile.h"
#include "runner/statement_files.h"
#include "runner/statements.h"
#include "runner/workbook.h"

namespace quorvelin::runner {

base::Error writeLoadReport(const lineResult& lr, const std::string& path, const std::string& groups,
                            const std::vector<std::string>& notApplied) {
  if (lr.report) {
    return writeCSV(path, loadReportHeader, [&](base::csv::Writer& w) -> base::Error {
      lr.report->rows(w, lr.grouped, groups, notApplied, nullptr);
      return {};
    });
  }
  if (lr.loadReportCSV.empty()) return base::New("the line's result holds no load report");
  const std::string& text = lr.loadReportCSV;
  const size_t n = text.size();
  const size_t at = static_cast<size_t>(std::clamp<int64_t>(lr.groupsAt, 0, static_cast<int64_t>(n)));
  const size_t naAt =
      static_cast<size_t>(std::clamp<int64_t>(lr.notAppliedAt, static_cast<int64_t>(at), static_cast<int64_t>(n)));
  auto row = [](std::vector<std::string> cells) {
    base::csv::Writer w;
    (void)w.Write(cells);
    return w.Take();
  };
  std::string body = text.substr(0, at);
  if (!groups.empty()) body += row({"warning", "groups", groups});
  body += text.substr(at, naAt - at);
  for (const std::string& e : notApplied) body += row({"warning", "sensitivity", e});
  body += text.substr(naAt);
  QV_ASSIGN_OR_RETURN(outFile f, createOutput(path));
  if (base::Error err = f.Write(body)) {
    f.Abort();
    return err;
  }
  return f.Close();
}

base::Error keepStreamed(lineResult& lr, const std::string& dir, const std::vector<std::string>& names) {
  lr.streamed.emplace();
  for (const std::string& name : names) {
    base::Result<std::string> data = platform::ReadFile(base::filepath::Join({dir, name}));
    if (!data) {
      if (base::Is(data.error(), platform::ErrNotExist())) continue;
      return data.error();
    }
    lr.streamed->push_back({name, std::move(*data)});
  }
  return {};
}

base::Error writeStreamed(const preparedLine& pl, const std::string& dir, const lineResult& lr, const Options& o) {
  if (!lr.streamed) return base::New("the line's result holds no streamed files: project the line");
  QV_TRY(platform::MkdirAll(dir, 0755));
  if (!projection::SalesOnly(pl.line)) {
    std::vector<std::string> stale = {"rejected_records.csv"};
    if (!o.Seriatim) stale.push_back("model_point_groups.csv");
    for (const std::string& name : stale) {
      base::Error err = platform::Remove(base::filepath::Join({dir, name}));
      if (err && !base::Is(err, platform::ErrNotExist())) return err;
    }
  }
  for (const streamedFile& f : *lr.streamed) {
    QV_ASSIGN_OR_RETURN(outFile out, createOutput(base::filepath::Join({dir, f.Name})));
    if (base::Error err = out.Write(f.Data)) {
      out.Abort();
      return err;
    }
    QV_TRY(out.Close());
  }
  return {};
}

base::Error writeLine(preparedLine& pl, const std::string& dir, const lineResult& lr, const Options& o,
                      const shared& sh) {
  if (lr.replay) QV_TRY(writeStreamed(pl, dir, lr, o));
  if (o.LoadReport) {
    int64_t groups = 0;
    for (const auto& [key, _] : lr.res.Groups) {
      if (key != engine::TotalKey) ++groups;
    }
    const std::string warning = groupsWarning(groups, pl.engine->MaxGroups(), o);
    QV_TRY(writeLoadReport(lr, base::filepath::Join({dir, "load_report.csv"}), warning,
                           sh.notAppliedRows(pl.line.Name)));
  }
  const basisLabels labels = sh.labelsFor(pl.line.Name);
  const std::vector<outGroup> groups = groupsOf(lr.res);
  QV_TRY(writeAggregates(dir, lr.res, pl.engine->Months(), basisLookup({}, pl.basis), *sh.settings,
                         [labels](std::string_view) { return labels; }, lr.info.columns(groups)));
  if (lr.info.ledger) {
    QV_TRY(writeReconciliation(base::filepath::Join({dir, "opening_reconciliation.csv"}), "group",
                               lineReconciliation(lr.res, lr.info), lr.info.ledger->Has));
  }
  if (sh.finCfg) {
    QV_ASSIGN_OR_RETURN(std::vector<financials::Statement> stmts,
                        buildStatements(lr.res, pl.engine->PeriodStarts(), sh.finCfg, 0,
                                        sh.settings->CashFlowTiming, pl.line.Name));
    const std::shared_ptr<const financials::Config> cfg = sh.finCfg->ForLine(pl.line.Name);
    QV_TRY(writeStatements(dir, stmts, *sh.settings));
    const workbookLabel label = sh.workbookLabelFor(o, pl.line.Name, pl.scenario, {pl.line});
    QV_TRY(writeStatementWorkbook(dir, stmts, *sh.settings, *cfg, label));
  }
  return {};
}

}  // namespace quorvelin::runner
