#include "runner/shared.h"

#include "base/format.h"
#include "base/strings.h"
#include "inforce/tablegap.h"
#include "runner/line_checks.h"

namespace quorvelin::runner {

bool notesOwners::claim(notesOwners* owners, const std::string& note, const void* line) {
  if (owners == nullptr) return true;
  std::lock_guard<std::mutex> lock(owners->mu_);
  auto [it, added] = owners->by_.try_emplace(note, line);
  return added || it->second == line;
}

base::Error lineErr(std::string_view line, const base::Error& err) {
  if (!err) return err;
  if (const projection::TableGapError* g = base::As<projection::TableGapError>(err)) {
    auto own = std::make_shared<projection::TableGapError>(*g);
    if (own->Product.empty()) own->Product = std::string(line);
    return base::Error(std::move(own));
  }
  return base::Errorf("line %s: %w", line, err);
}

std::string effectiveScenarios(const Options& o, const projection::Settings& s) {
  std::string own = base::TrimSpace(o.Scenarios);
  if (!own.empty()) return own;
  if (!s.ScenarioRun.empty() && s.ScenarioNums.size() > 1) return s.ScenarioRun;
  return "";
}

base::Result<std::shared_ptr<const financials::Config>> shared::loadFinancials(const std::string& path) const {
  financials::PoolSpec empty;
  const financials::PoolSpec* spec = pool ? pool.get() : &empty;
  if (!pool && settings) empty.Source = settings->SourceFile;
  QV_ASSIGN_OR_RETURN(std::shared_ptr<const financials::Config> cfg,
                      financials::LoadConfigWith(path, settings ? settings->InterestRates : nullptr,
                                                 settings && settings->HasScenarios(), nullptr, spec, *assets));
  if (settings && settings->ValuationDate) QV_TRY(cfg->CheckValuationDate(*settings->ValuationDate));
  std::vector<std::string> names;
  if (settings)
    for (const projection::Line& l : settings->Lines) names.push_back(l.Name);
  QV_TRY(cfg->CheckLines(names));
  if (scenario > 0) {
    base::Outcome<std::shared_ptr<const financials::Config>> sc = cfg->ForScenario(scenario, *assets);
    if (!sc.ok()) return sc.error();
    return *sc;
  }
  return cfg;
}

void shared::bindReserves(const std::vector<projection::Line>& lines) {
  auto bound = resBasis ? std::make_shared<std::map<std::string, ReserveBasisPtr>>(*resBasis)
                        : std::make_shared<std::map<std::string, ReserveBasisPtr>>();
  for (const projection::Line& line : lines) {
    auto it = bound->find(line.Name);
    if (it == bound->end() || !it->second) continue;
    const ReserveBasisPtr& b = it->second;
    if (b->Method == "us_stat" || b->Method == "account_value" || b->Method == "cash_value") {
      it->second = b->ForProduct(b, line.Product);
    } else if (b->Method == "pv_cash_flows") {
      base::Result<assumptions::Basis> liab = assumptions::LoadBasisWith(line.Assumptions, basisOptions(*this, line));
      if (!liab) continue;  // the line's own projection reports it
      auto own = std::make_shared<ReserveBasis>(*b);
      own->Rate = liab->DiscountRate;
      own->Bound = true;
      own->Name = base::Sprintf("PV of future net cash flows at %.6g%%", 100 * liab->DiscountRate);
      it->second = std::move(own);
    }
  }
  resBasis = std::move(bound);
  setLabels(lines);
}

basisLabels shared::labelsFor(std::string_view group) const {
  basisLabels l = labels;
  const std::string key(group);
  if (resBasis && resBasis->contains(key)) {
    l.reserve = "none";
    l.reserveSHA.clear();
    if (const ReserveBasisPtr& b = resBasis->at(key)) {
      l.reserve = b->Name;
      l.reserveSHA = b->SourceSHA256;
    }
  }
  if (nfBasis && nfBasis->contains(key)) {
    l.nonforf = "none";
    l.nonforfSHA.clear();
    if (const NonforfeitureBasisPtr& b = nfBasis->at(key)) {
      l.nonforf = b->Product + " | " + b->ValuationBasis + " | " + b->Regime;
      l.nonforfSHA = b->SourceSHA256;
    }
  }
  if (resBasis && resBasis->contains(key)) {
    l.reinsurance = "none";
    l.reinsuranceSHA.clear();
    if (treaties) {
      auto t = treaties->find(key);
      if (t != treaties->end() && t->second) {
        l.reinsurance = t->second->SourceFile;
        l.reinsuranceSHA = t->second->SourceSHA256;
      }
    }
  }
  return l;
}

workbookLabel shared::workbookLabelFor(const Options& o, const std::string& line, int64_t scenario,
                                       const std::vector<projection::Line>& lines) const {
  workbookLabel l{.line = line, .scenario = 0, .sensitivity = sensitivity, .version = o.Version,
                  .lines = workbookLines(lines)};
  if (settings && settings->HasScenarios()) l.scenario = scenario;
  return l;
}

std::vector<workbookLine> shared::workbookLines(const std::vector<projection::Line>& lines) const {
  std::vector<workbookLine> out;
  out.reserve(lines.size());
  for (const projection::Line& line : lines)
    out.push_back({.name = line.Name, .product = line.Product, .reserves = labelsFor(line.Name).reserve});
  return out;
}

void shared::setLabels(const std::vector<projection::Line>& lines) {
  labels = basisLabels{"none", "", "none", "", "none", ""};
  bool first = true;
  for (const projection::Line& line : lines) {
    const basisLabels l = labelsFor(line.Name);
    if (first) {
      labels = l;
      first = false;
      continue;
    }
    auto merge = [](std::string& name, std::string& sha, const std::string& n, const std::string& s) {
      if (name == "(by line)") return;
      if (name != n || sha != s) {
        name = "(by line)";
        sha.clear();
      }
    };
    merge(labels.reserve, labels.reserveSHA, l.reserve, l.reserveSHA);
    merge(labels.nonforf, labels.nonforfSHA, l.nonforf, l.nonforfSHA);
    merge(labels.reinsurance, labels.reinsuranceSHA, l.reinsurance, l.reinsuranceSHA);
  }
}

std::optional<Inherit> shared::inheritOf(const projection::Line& line) const {
  if (line.NewSalesOf.empty() || !settings) return std::nullopt;
  for (const projection::Line& p : settings->Lines) {
    if (p.Name != line.NewSalesOf) continue;
    if (p.Inforce.empty()) return std::nullopt;
    return Inherit{p.Name, p.Inforce, std::nullopt, settings->ValuationDate};
  }
  return std::nullopt;
}

runInputs shared::lineIn(const projection::Line& line) const {
  const std::string sens = !sensitivity.empty() ? sensitivity : inputScope;
  if (!sens.empty()) return inputs.scoped("sensitivity/" + sens + "/line/" + line.Name);
  return inputs.scoped("line/" + line.Name);
}

runInputs shared::companyIn() const {
  const std::string sens = !sensitivity.empty() ? sensitivity : inputScope;
  return inputs.scoped(sens.empty() ? std::string("company") : "sensitivity/" + sens + "/company");
}

void shared::recordLines(const std::vector<projection::Line>& lines) const {
  if (!inputs) return;
  for (const projection::Line& line : lines) {
    const runInputs in = lineIn(line);
    if (resBasis)
      if (auto it = resBasis->find(line.Name); it != resBasis->end() && it->second)
        in.addHashed("reserves", it->second->SourceFile, it->second->SourceSHA256);
    if (nfBasis)
      if (auto it = nfBasis->find(line.Name); it != nfBasis->end() && it->second)
        in.addHashed("nonforfeiture", it->second->SourceFile, it->second->SourceSHA256);
    if (treaties)
      if (auto it = treaties->find(line.Name); it != treaties->end() && it->second) {
        const reinsurance::Treaties& t = *it->second;
        if (t.Joined.empty()) in.add("reinsurance", t.SourceFile);
        for (const TreatySetPtr& j : t.Joined) in.add("reinsurance", j->SourceFile);
      }
    in.add("ledger", line.Ledger);
  }
}

void shared::recordRecords(const projection::Line& line, const projection::InforceLayout& layout) const {
  if (!inputs) return;
  const runInputs in = lineIn(line);
  in.add("layout", layout.Layout().SourceFile);
  in.add("inforce", line.Inforce);
  in.add("fund_by_deposit_year", line.FundByDepositYear);
}

std::vector<std::string> shared::notAppliedRows(const std::string& line) const {
  std::vector<std::string> rows;
  if (!overlays) return rows;
  auto it = overlays->find(line);
  if (it == overlays->end()) return rows;
  for (const std::string& key : it->second.notApplied) {
    rows.push_back(base::Sprintf("%s: not applied to %s (it does not take %s)", it->second.sensitivity, line, key));
  }
  return rows;
}

void shared::recordFinancials() const {
  if (!inputs || !finCfg) return;
  companyIn().addAll("financials", finCfg->SourceFiles);
}

}  // namespace quorvelin::runner
