#include "runner/load.h"

#include <set>

#include "base/format.h"
#include "base/strings.h"
#include "engine/run.h"
#include "platform/files.h"
#include "runner/basis_use.h"
#include "runner/held.h"
#include "runner/line_checks.h"
#include "runner/pool.h"
#include "runner/scope.h"
#include "runner/structure.h"
#include "settings/linked_lines.h"

namespace quorvelin::runner {

namespace {

std::string ownReserves(const projection::Line& l) { return l.Reserves; }

std::string ownNonforfeiture(const projection::Line& l) {
  // The run's default nonforfeiture basis never applies to an endowment.
  if (l.Product == "endowment" && l.Nonforfeiture.empty()) return "none";
  return l.Nonforfeiture;
}

template <class B>
lineMap<B> frozen(std::map<std::string, B> m) {
  return std::make_shared<const std::map<std::string, B>>(std::move(m));
}

}  // namespace

base::Error refuseLaterParts(const Options& o, const shared& s) {
  const std::string store = base::TrimSpace(o.Store);
  if (!store.empty() && store != "none")
    return base::Errorf("%s: this version does not read %s yet", o.Store, "result stores");
  if (s.settings && !effectiveScenarios(o, *s.settings).empty())
    return base::Errorf("%s: this version does not read %s yet", "scenarios", "scenario sets");
  if (!base::TrimSpace(o.Sensitivities).empty())
    return base::Errorf("%s: this version does not read %s yet", o.Sensitivities, "sensitivities files");
  return {};
}

base::Error lineLoads(const shared& s, const Options& o, const projection::Line& line) {
  lineTreatyTables t = lineTreatiesEach({line}, *s.bases);
  if (auto f = t.failed.find(line.Name); f != t.failed.end()) return f->second;
  if (!line.Reserves.empty()) {
    const std::function<base::Result<ReserveBasisPtr>(const std::string&)> load = s.bases->Reserves;
    base::Result<std::map<std::string, ReserveBasisPtr>> r =
        lineBases<ReserveBasisPtr>(std::vector<projection::Line>{line}, o.Reserves, ownReserves, load);
    if (!r) return r.error();
  }
  if (!line.Nonforfeiture.empty() && line.Nonforfeiture != "none") {
    base::Result<NonforfeitureBasisPtr> nf = s.bases->Nonforfeiture(line.Nonforfeiture);
    if (!nf) return nf.error();
  }
  if (!projection::SalesOnly(line)) {
    if (line.Inforce.empty()) return base::Errorf("line %s has no in-force file", line.Name);
    if (!platform::Exists(line.Inforce))
      return base::Errorf("line %s: the in-force file %s cannot be found", line.Name, line.Inforce);
  }
  if (!line.Assumptions.empty()) {
    base::Result<assumptions::Basis> b = assumptions::LoadBasisWith(line.Assumptions, basisOptions(s, line));
    if (!b) return b.error();
  }
  return {};
}

std::pair<std::vector<projection::Line>, std::vector<std::string>> loadable(
    const shared& s, const Options& o, const std::vector<projection::Line>& lines) {
  const std::vector<std::string> named = splitList(o.Lines);
  std::vector<projection::Line> taken;
  std::vector<std::string> notes;
  for (const projection::Line& line : lines) {
    if (std::find(named.begin(), named.end(), line.Name) != named.end()) {
      taken.push_back(line);
      continue;
    }
    if (base::Error err = lineLoads(s, o, line)) {
      notes.push_back(base::Sprintf("product %s is left out: %v", line.Name, err));
      continue;
    }
    taken.push_back(line);
  }
  return {std::move(taken), std::move(notes)};
}

base::Result<loadedRun> load(const Options& o, runInputs inputs, const BasisLoading& bases,
                             const financials::AssetLoading& assets) {
  shared s;
  s.inputs = std::move(inputs);
  s.notesOwner = std::make_shared<notesOwners>();
  s.held = std::make_shared<heldBudget>();
  s.bases = &bases;
  s.assets = &assets;

  QV_TRY(engine::CheckRunSizes(o.Workers, o.Batch));
  QV_ASSIGN_OR_RETURN(projection::Settings settings, projection::LoadSettings(o.Projection));
  const runInputs run = s.inputs.scoped("run");
  run.addAll("projection", settings.SourceFiles);
  if (settings.InterestRates) {
    run.addHashed("scenarios", settings.InterestRates->LayoutFile, settings.InterestRates->LayoutSHA256);
    run.addHashed("scenarios", settings.InterestRates->DataFile, settings.InterestRates->DataSHA256);
  }
  if (settings.IndexLevels) {
    run.addHashed("scenarios", settings.IndexLevels->LayoutFile, settings.IndexLevels->LayoutSHA256);
    run.addHashed("scenarios", settings.IndexLevels->DataFile, settings.IndexLevels->DataSHA256);
  }
  if (base::TrimSpace(o.Scenarios).empty() && !settings.ScenarioRun.empty() && settings.ScenarioNums.size() == 1)
    s.scenario = settings.ScenarioNums[0];
  base::Outcome<projection::SplitLines> split = projection::oldFormLines(settings.Lines);
  if (!split.ok()) return base::Errorf("%s: %w", settings.SourceFile, split.error());
  settings.Lines = std::move(split->lines);
  s.notes = std::move(split->notes);
  auto settingsPtr = std::make_shared<const projection::Settings>(std::move(settings));
  s.settings = settingsPtr;
  const projection::Settings& st = *settingsPtr;

  std::map<std::string, bool> newBusiness;
  for (const projection::Line& l : st.Lines)
    if (projection::SalesOnly(l)) newBusiness[l.Name] = true;
  s.newBusiness = frozen(newBusiness);

  QV_ASSIGN_OR_RETURN(std::optional<runScope> scope, resolveScope(o, st, bases));
  const bool own = o.Select && o.Select->Own;
  std::vector<projection::Line> lines;
  if (scope) {
    std::vector<std::string> loadNotes;
    if (own) {
      lines = scope->lines;
      s.ownBlocks = scope->blocks;
    } else {
      std::tie(lines, loadNotes) = loadable(s, o, scope->lines);
    }
    s.notes.insert(s.notes.end(), scope->notes.begin(), scope->notes.end());
    s.notes.insert(s.notes.end(), loadNotes.begin(), loadNotes.end());
    if (!o.Gross) s.scopeTreaties = frozen(scope->view.treaties);
  } else {
    QV_ASSIGN_OR_RETURN(lines, selectLines(st.Lines, o.Lines));
  }

  run.addAll("structure", st.Structure.Files);
  for (std::string& w : projection::partialRunWarnings(st.Lines, lines)) s.notes.push_back(std::move(w));

  const std::function<base::Result<ReserveBasisPtr>(const std::string&)> loadReserves = bases.Reserves;
  using reserveMap = std::map<std::string, ReserveBasisPtr>;
  using nonforfeitureMap = std::map<std::string, NonforfeitureBasisPtr>;
  using treatyMap = std::map<std::string, TreatySetPtr>;
  QV_ASSIGN_OR_RETURN(reserveMap res, (lineBases<ReserveBasisPtr>(lines, o.Reserves, ownReserves, loadReserves)));
  s.resBasis = frozen(res);
  for (const projection::Line& l : lines) {
    const ReserveBasisPtr& b = res.at(l.Name);
    if (b && b->Method == "us_stat")
      s.notes.push_back(
          base::Sprintf("line %s: reserves on method us_stat (%s): %s", l.Name, b->SourceFile, notVettedNotice));
  }
  const std::function<base::Result<NonforfeitureBasisPtr>(const std::string&)> loadNF = bases.Nonforfeiture;
  QV_ASSIGN_OR_RETURN(nonforfeitureMap nf,
                      (lineBases<NonforfeitureBasisPtr>(lines, o.Nonforfeiture, ownNonforfeiture, loadNF)));
  s.nfBasis = frozen(nf);
  QV_ASSIGN_OR_RETURN(treatyMap treaties, lineTreaties(lines, bases));
  s.treaties = frozen(o.Gross ? treatyMap() : std::move(treaties));

  if (o.RecordFilter && o.RecordFilterHash.empty()) return base::New("a record filter needs its hash, for the LCF key");
  s.bindReserves(lines);

  base::Outcome<LedgerSet> ledgers = loadLedgers(lines, *s.resBasis, *s.newBusiness);
  if (!ledgers.ok()) return ledgers.error();
  s.ledgers = frozen(ledgers->byLine);
  s.recordLines(lines);
  s.anchors = ledgers->anchors;

  PoolSelection pool;
  if (!scope || own) {
    QV_ASSIGN_OR_RETURN(pool, selectPool(o, st));
  } else {
    QV_ASSIGN_OR_RETURN(pool, selectScopedPool(o, st, *scope));
  }
  s.pool = pool.spec;
  s.poolNotes = pool.notes;
  if (lines.empty()) {
    if (scope) s.selected = scope->opening(0, s.pool.get());
    s.notes.push_back(runScope::empty(scope ? &*scope : nullptr, s.pool ? s.pool->Portfolios.size() : 0));
    s.pool.reset();
    s.poolNotes.clear();
  }

  QV_TRY(deriveRunStructure(s));
  if (scope && !lines.empty()) {
    s.selected = scope->opening(lines.size(), s.pool.get());
    for (const std::string& w : scope->split) s.structureFindings.push_back({"warn", w});
  }

  if (o.Financials != "none" && !lines.empty()) {
    QV_ASSIGN_OR_RETURN(s.finCfg, s.loadFinancials(o.Financials));
    s.recordFinancials();
  }
  if (!o.Detail.empty() && o.Out.empty()) return base::New("detail needs an output directory");
  QV_TRY(checkGuaranteeKeys(lines, [&s](const projection::Line& l) { return loadBasis(l, s); }));
  QV_TRY(checkIULOptionIndices(o.Reserves, lines, s));
  QV_TRY(refuseLaterParts(o, s));
  return loadedRun{std::move(s), std::move(lines)};
}

}  // namespace quorvelin::runner
