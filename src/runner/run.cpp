#include "runner/run.h"

#include <exception>
#include <memory>
#include <optional>

#include "base/format.h"
#include "base/io.h"
#include "base/path.h"
#include "base/strings.h"
#include "platform/atomic_write.h"
#include "platform/files.h"
#include "runner/basis_use.h"
#include "runner/class_check.h"
#include "runner/held.h"
#include "runner/line_log.h"
#include "runner/line_prep.h"
#include "runner/line_run.h"
#include "runner/kept.h"
#include "runner/load.h"
#include "runner/manifest.h"
#include "runner/statements.h"
#include "runner/pool_report.h"

namespace quorvelin::runner {

namespace {

constexpr std::string_view markerName = "RUN_INCOMPLETE.txt";
constexpr std::string_view stillRunning = "it was still running, or the program was closed before it finished";

}  // namespace

std::string IncompleteReason(std::string_view text) {
  constexpr std::string_view phrase = "if this file is still here, the run did not finish: ";
  // The phrase is looked for before trimming: it ends in a blank, which
  // trimming would take from a marker whose reason is empty.
  if (size_t at = text.find(phrase); at != std::string_view::npos)
    return base::TrimSpace(text.substr(at + phrase.size()));
  return base::TrimSpace(text);
}

std::string markerText(base::Time began, std::string_view reason) {
  std::string stamp = base::FormatRFC3339(began.Local()).substr(0, 19);
  stamp[10] = ' ';
  return base::Sprintf("This run started at %s; %s%s\n", stamp,
                       "if this file is still here, the run did not finish: ", std::string(reason));
}

base::Result<markFinisher> markIncomplete(const std::string& out, base::Time began) {
  QV_TRY(platform::MkdirAll(out, 0755));
  const std::string path = base::filepath::Join({out, std::string(markerName)});
  QV_TRY(platform::WriteFileAtomic(path, markerText(began, stillRunning), 0644));
  return markFinisher([path, began](const base::Error& outcome) -> base::Error {
    if (outcome) {
      std::string reason;
      if (base::Is(outcome, base::ErrCanceled())) {
        reason = "stopped by the user";
      } else {
        reason = outcome.Message();
        if (size_t nl = reason.find('\n'); nl != std::string::npos) reason.resize(nl);
      }
      (void)platform::WriteFileAtomic(path, markerText(began, reason), 0644);
      return outcome;
    }
    base::Error err = platform::Remove(path);
    if (err && !base::Is(err, platform::ErrNotExist())) return err;
    return {};
  });
}

std::string fmtRunTime(base::Duration d) {
  int64_t ns = d.Nanoseconds();
  const int64_t ms = 1'000'000;
  ns = ns >= 0 ? (ns + ms / 2) / ms * ms : -((-ns + ms / 2) / ms * ms);
  return base::Duration(ns).String();
}

namespace {

void printHead(std::ostream& log, const Options& o, const shared& sh, const std::vector<projection::Line>& lines) {
  const projection::Settings& s = *sh.settings;
  const std::string date =
      s.ValuationDate ? "valuation date " + s.ValuationDate->String() : std::string("no valuation date");
  const std::string horizon = s.HorizonYears != 0 ? base::Sprintf("%d years", s.HorizonYears) : "no horizon";
  log << base::Sprintf("projection  %s, %s, %s  (%s, sha256 %.12s)\n", date, horizon, s.TimeStep, o.Projection,
                       s.SourceSHA256);
  if (!s.ScenarioRun.empty()) {
    std::vector<std::string> parts;
    if (s.InterestRates) {
      parts.push_back(
          base::Sprintf("interest %s (data sha256 %.12s)", s.InterestRates->LayoutFile, s.InterestRates->DataSHA256));
    }
    if (s.IndexLevels) {
      parts.push_back(
          base::Sprintf("index %s (data sha256 %.12s)", s.IndexLevels->LayoutFile, s.IndexLevels->DataSHA256));
    }
    log << base::Sprintf("scenarios   %s; run %s\n", base::Join(parts, ", "), s.ScenarioRun);
    if (std::string w = indexLengthWarning(s.IndexLevels.get(), 12 * s.HorizonYears); !w.empty()) {
      log << base::Sprintf("warning     %s\n", w);
    }
  }
  if (!sh.selected.empty()) log << sh.selected << "\n";
  for (const std::string& n : sh.notes) log << base::Sprintf("warning     %s\n", n);
  for (const Finding& f : sh.structureFindings) {
    if (f.Level != "ok") log << base::Sprintf("structure   %s: %s\n", f.Level, f.Text);
  }
  if (sh.nfBasis) {
    for (const auto& use : basisUse(lines, *sh.nfBasis)) {
      const NonforfeitureBasis& b = *use.basis;
      log << base::Sprintf("nonforf.    %s  (%s, sha256 %.12s)%s\n",
                           b.Product + " | " + b.ValuationBasis + " | " + b.Regime, b.SourceFile, b.SourceSHA256,
                           use.lines);
    }
  }
  const financials::Config* fin = sh.finCfg.get();
  if (fin != nullptr) {
    log << base::Sprintf("statements  %s; reserves %s  (%s, sha256 %.12s)\n", fin->IncomeBasis(),
                         reserveMethods(sh, lines), fin->SourceFile, fin->SourceSHA256);
    if (fin->TaxRate != 0) {
      log << base::Sprintf("statements  %s\n",
                           base::Sprintf("income tax %.2f%%, tax reserve %.2f%% of the reserves", fin->TaxRate * 100,
                                         fin->TaxReserveFactor * 100));
    }
    for (const std::string& w : fin->Warnings) log << base::Sprintf("warning     %s: %s\n", fin->SourceFile, w);
    if (fin->Assets) printPool(log, fin->Assets.get(), sh.poolNotes);
  }
  if (sh.pool && (fin == nullptr || !fin->Assets)) {
    log << "warning     the projection selects asset portfolios, but the statements do not read them (they need "
           "financials with investment_income: asset_portfolio and no legacy assets:)\n";
  }
}

// Gives every prepared line's held records back when the run is done with them.
struct releaseAll {
  preparedLines& prepared;
  const shared& sh;
  ~releaseAll() {
    for (auto& [_, pl] : prepared) releaseHeld(*pl, sh);
  }
};

}  // namespace

base::Result<scenarioResults> runSingle(std::stop_token stop, const Options& o, const shared& sh,
                                        const std::vector<projection::Line>& lines,
                                        const std::map<std::string, projection::Line>& project,
                                        const scenarioResults* reuse, base::Time began) {
  if (o.markStart) QV_TRY(o.markStart());
  std::ostream& log = o.Log != nullptr ? *o.Log : discardLog();
  scenarioResults results;
  results.nums = {0};
  results.info[0];
  if (reuse != nullptr) results.periodStarts = reuse->periodStarts;
  preparedLines prepared;
  releaseAll release{prepared, sh};

  lineProjector projector = [&](const projection::Line& line) -> base::Result<projectedLine> {
    if (stop.stop_requested()) return base::ErrCanceled();
    auto it = project.find(line.Name);
    if (it == project.end()) {
      if (reuse != nullptr) {
        if (auto b = reuse->basisOf.find(line.Name); b != reuse->basisOf.end()) results.basisOf[line.Name] = b->second;
        if (auto f = reuse->factors.find(line.Name); f != reuse->factors.end()) {
          results.factors[line.Name] = f->second;
        }
      }
      return projectedLine{{}, false};
    }
    const std::map<std::string, double>* base = nullptr;
    if (reuse != nullptr) {
      if (auto f = reuse->factors.find(line.Name); f != reuse->factors.end()) base = &f->second;
    }
    base::Result<lineRun> r = runLine(stop, o, it->second, sh, base, prepared);
    if (!r) return lineErr(line.Name, r.error());
    results.periodStarts = r->periodStarts;
    results.reads[line.Name] = r->reads;
    results.basisOf[line.Name] = r->basis;
    results.factors[line.Name] = r->result.info.factors;
    return projectedLine{std::move(r->result), true};
  };
  companyPrinter printer = [&](const engine::RunResult& company) {
    if (reuse == nullptr && sh.settings->HasScenarios()) {
      bool anyReads = false;
      for (const auto& [_, reads] : results.reads) anyReads = anyReads || reads;
      const bool assetScenarios = sh.finCfg && sh.finCfg->Assets && sh.settings->InterestRates;
      if (!anyReads && !assetScenarios) {
        log << base::Sprintf("\nwarning     %s\n",
                             "the projection names scenario files, but no line or asset portfolio in this run reads "
                             "them");
      }
    }
    log << "\n== company, by line of business\n";
    printGroups(log, company, sh);
  };
  QV_ASSIGN_OR_RETURN(companyBuild company, buildCompany(sh, 0, lines, results, reuse, projector, printer, log));

  if (company.stmts && !company.stmts->empty()) printStatements(log, company.stmts->back(), *sh.settings);
  if (company.stmts) {
    for (const financials::Statement& st : *company.stmts) {
      if (!st.Surplus.empty()) results.surplus[0][st.Group] = st.Surplus.back();
    }
  }
  const engine::Aggregate& total = company.res.Groups.at(engine::TotalKey);
  results.totals = {total.Clone()};
  log << base::Sprintf("\n%d lines, %d policies in %s\n", static_cast<int64_t>(lines.size()), total.Records,
                       fmtRunTime(base::Now().Sub(began)));
  if (!o.Out.empty()) {
    QV_TRY(platform::MkdirAll(o.Out, 0755));
    const workbookLabel label = sh.workbookLabelFor(o, "", sh.scenario, lines);
    QV_TRY(writeCompanyOutputs(sh, o.Out, company, 12 * sh.settings->HorizonYears, results.basisOf, lines,
                               results.info[0], label, log));
    log << "wrote company totals by line to " << o.Out << " and each line's results to "
        << base::filepath::Join({o.Out, "<line>"}) << "\n";
  }
  // The sensitivities add lines up again: they keep them whole.
  results.company[0] = kept(company.res, true);
  return results;
}

base::Error projectRun(std::stop_token stop, Options& o, const shared& sh, const std::vector<projection::Line>& lines,
                       base::Time began) {
  o.Scenarios = effectiveScenarios(o, *sh.settings);
  if (o.Progress) {
    for (const projection::Line& line : lines) {
      if (line.NewBusiness.empty() || !line.Inforce.empty()) {
        o.Progress->Total.fetch_add(countRows(line.Inforce, line.InforceLayout));
      }
    }
  }
  std::ostream& log = o.Log != nullptr ? *o.Log : discardLog();
  printHead(log, o, sh, lines);
  std::map<std::string, projection::Line> project;
  for (const projection::Line& line : lines) project.emplace(line.Name, line);
  base::Result<scenarioResults> r = runSingle(stop, o, sh, lines, project, nullptr, began);
  return r ? base::Error() : r.error();
}

namespace {

base::Error runGuarded(std::stop_token stop, Options& o, base::Time began) {
  runInputs inputs = runInputs::New();
  inputs.scoped("run").add("run", o.RunFile);
  QV_ASSIGN_OR_RETURN(loadedRun run, load(o, inputs));
  QV_TRY(checkClasses(o, run.s, run.lines));
  QV_TRY(projectRun(stop, o, run.s, run.lines, began));
  if (!o.Out.empty()) {
    QV_TRY(run.s.inputs.writeSolves(o.Out));
    QV_TRY(run.s.inputs.write(o.Out, o.Version));
    QV_TRY(writeManifest(o.Out, run.s.inputs, o.Version, run.lines, run.s.scenario));
  }
  if (o.Log != nullptr) *o.Log << run.s.inputs.warnSolves(o.Out);
  return {};
}

}  // namespace

base::Error Run(std::stop_token stop, Options o) {
  const base::Time began = base::Now();
  auto finisher = std::make_shared<std::optional<markFinisher>>();
  if (!o.Out.empty()) {
    o.markStart = [finisher, out = o.Out, began]() -> base::Error {
      if (finisher->has_value()) return {};
      QV_ASSIGN_OR_RETURN(markFinisher fin, markIncomplete(out, began));
      *finisher = std::move(fin);
      return {};
    };
  }
  base::Error err;
  std::string stack;
  // A failure that escapes as an exception ends the run like any other, so
  // the marker keeps its reason instead of being removed as after success.
  try {
    err = runGuarded(stop, o, began);
  } catch (const base::InternalError& e) {
    err = base::New(std::string("internal error: ") + e.what());
    stack = e.Stack().String();
  } catch (const std::exception& e) {
    err = base::New(std::string("internal error: ") + e.what());
  }
  if (!stack.empty() && o.Log != nullptr) {
    // The log itself may be what failed.
    try {
      *o.Log << base::Sprintf("%s\n%s", err.Message(), stack);
    } catch (...) {
    }
  }
  if (finisher->has_value()) return (**finisher)(err);
  return err;
}

}  // namespace quorvelin::runner
