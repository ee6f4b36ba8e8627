#include "runner/company.h"

#include <utility>

#include "base/format.h"
#include "runner/aggregate_files.h"
#include "runner/anchoring.h"
#include "runner/kept.h"
#include "runner/reconcile.h"
#include "runner/statement_files.h"
#include "runner/statements.h"
#include "runner/reinsurance_file.h"

namespace quorvelin::runner {

using engine::Aggregate;
using engine::RunResult;
using engine::TotalKey;

base::Result<companyBuild> buildCompany(const shared& sh, int64_t scenario, const std::vector<projection::Line>& lines,
                                     scenarioResults& results, const scenarioResults* reuse,
                                     const lineProjector& projector, const companyPrinter& printer,
                                     std::ostream& log) {
  RunResult company;
  const int64_t months = 12 * (sh.settings ? sh.settings->HorizonYears : 0);
  company.Groups.emplace(TotalKey, Aggregate::New(months));
  std::map<std::string, lineInfo>& infos = results.info[scenario];
  infos.clear();
  for (const projection::Line& line : lines) {
    QV_ASSIGN_OR_RETURN(projectedLine pl, projector(line));
    if (pl.projected) {
      infos[line.Name] = pl.result.info;
      auto total = pl.result.res.Groups.find(TotalKey);
      if (total == pl.result.res.Groups.end()) return base::Errorf("line %s: the result holds no total", line.Name);
      addAggregate(company, line.Name, total->second);
      continue;
    }
    if (reuse == nullptr) return base::Errorf("line %s: not projected and no base run to take it from", line.Name);
    auto base = reuse->company.find(scenario);
    if (base == reuse->company.end() || !base->second.Groups.contains(line.Name)) {
      return base::Errorf("line %s: the base run holds no result of scenario %d", line.Name, scenario);
    }
    addAggregate(company, line.Name, base->second.Groups.at(line.Name));
    if (auto in = reuse->info.find(scenario); in != reuse->info.end() && in->second.contains(line.Name)) {
      infos[line.Name] = in->second.at(line.Name);
    }
  }
  if (printer) printer(company);
  companyBuild out{std::move(company), std::nullopt};
  if (!sh.finCfg) return out;
  base::Result<std::vector<financials::Statement>> stmts =
      buildStatements(out.res, results.periodStarts, sh.finCfg, sh.finCfg->InitialSurplus,
                      sh.settings->CashFlowTiming, "");
  if (!stmts) {
    if (scenario != 0) return base::Errorf("scenario %d: %w", scenario, stmts.error());
    return stmts.error();
  }
  const std::string prefix = scenario != 0 ? base::Sprintf("scenario %d: ", scenario) : "";
  if (!stmts->empty()) {
    for (const std::string& n : stmts->back().Notes) log << base::Sprintf("assets      %s%s\n", prefix, n);
  }
  out.stmts = std::move(*stmts);
  return out;
}

base::Error writeCompanyOutputs(const shared& sh, const std::string& dir, const companyBuild& company, int64_t months,
                                const std::map<std::string, std::shared_ptr<const assumptions::Basis>>& bases,
                                const std::vector<projection::Line>& lines,
                                const std::map<std::string, lineInfo>& infos, const workbookLabel& label,
                                std::ostream& log) {
  (void)log;
  const basisFunc basisFor = basisLookup(bases, allLinesBasis());
  const std::vector<outGroup> groups = groupsOf(company.res);
  std::vector<std::string> names;
  names.reserve(lines.size());
  for (const projection::Line& l : lines) names.push_back(l.Name);
  QV_TRY(writeAggregates(dir, company.res, months, basisFor, *sh.settings,
                         [&sh](std::string_view key) { return sh.labelsFor(key); },
                         companyColumns(sh, groups, names, infos)));
  QV_TRY(writeCompanyReconciliation(dir, company.res, lines, infos));
  if (sh.treaties) {
    treatiesByLine treaties(sh.treaties->begin(), sh.treaties->end());
    QV_TRY(writeDeals(dir, company.res, lines, treaties, months, *sh.settings));
  }
  if (!company.stmts) return {};
  QV_TRY(writeStatements(dir, *company.stmts, *sh.settings));
  QV_TRY(writeStatementWorkbook(dir, *company.stmts, *sh.settings, *sh.finCfg, label));
  return {};
}

}  // namespace quorvelin::runner
