#include "gui/home.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

#include "base/format.h"
#include "base/path.h"
#include "base/strconv.h"
#include "base/strings.h"
#include "gui/catalogue.h"
#include "gui/errors.h"
#include "gui/models.h"
#include "gui/projections.h"
#include "gui/scenario_sets.h"
#include "gui/server.h"
#include "scenarios/scenario_list.h"
#include "yamlx/extends.h"
#include "yamlx/node.h"
#include "yamlx/path_resolve.h"

namespace quorvelin::gui {

std::string productMode(const std::vector<const lineForm*>& linked, const std::function<bool(const std::string&)>& runs,
                        const lineForm& line) {
  const bool self = runs(line.Name);
  if (linked.empty()) {
    if (!self) return "";
    return !line.NewBusiness.empty() && line.Inforce.empty() ? "sales" : "inforce";
  }
  const bool sales = std::ranges::any_of(linked, [&](const lineForm* l) { return runs(l->Name); });
  if (self) return sales ? "both" : "inforce";
  return sales ? "sales" : "";
}

std::vector<homeProduct> homeProducts(const std::vector<lineForm>& lines, const std::vector<std::string>& running) {
  auto runs = [&](const std::string& name) {
    return running.empty() || std::ranges::find(running, name) != running.end();
  };
  auto isLine = [&](const std::string& name) {
    return std::ranges::any_of(lines, [&](const lineForm& l) { return l.Name == name; });
  };
  std::vector<homeProduct> out;
  for (const lineForm& line : lines) {
    if (!line.NewSalesOf.empty() && isLine(line.NewSalesOf)) continue;
    std::vector<const lineForm*> linked;
    for (const lineForm& l : lines) {
      if (l.NewSalesOf == line.Name) linked.push_back(&l);
    }
    const std::string mode = productMode(linked, runs, line);
    if (mode.empty()) continue;
    homeProduct p{.line = line.Name, .product = line.Product, .label = line.Product, .mode = mode};
    for (const productTypeInfo& t : products()) {
      if (t.id == line.Product) p.label = t.label;
    }
    for (const lineForm* l : linked) {
      if (runs(l->Name)) p.sales_lines.push_back(l->Name);
    }
    out.push_back(std::move(p));
  }
  return out;
}

int64_t horizonYears(const std::string& text) {
  base::Result<int64_t> n = base::ParseInt(text, 10, 64);
  return n ? *n : 0;
}

base::Result<int64_t> scenarioCount(const std::string& run, int64_t total) {
  QV_ASSIGN_OR_RETURN(scenarios::ScenarioList list, scenarios::ParseList(run));
  if (list.All) return total;
  return std::ranges::count_if(list.Numbers, [&](int64_t n) { return n >= 1 && n <= total; });
}

base::Result<incomeInfo> incomeOf(const std::string& runFilePath, const runner::RunFile& rf) {
  if (rf.Financials.empty() || rf.Financials == "none") return incomeInfo{.income = "none"};
  incomeInfo info;
  info.path = yamlx::Resolve(base::filepath::Dir(runFilePath), rf.Financials);
  if (base::Result<std::string> a = base::filepath::Abs(info.path)) info.path = *a;
  base::Result<yamlx::MergedTree> merged = yamlx::LoadMerged(info.path, {});
  if (!merged) return base::Errorf("%s: %w", info.path, merged.error());
  const yamlx::Node* top = merged->tree.get();
  const yamlx::Node* kind = top ? top->Get("investment_income") : nullptr;
  info.income = kind && kind->Kind == yamlx::ScalarNode && kind->IsStr ? base::TrimSpace(kind->Str) : "nier";
  if (info.income == "nier") {
    const yamlx::Node* rate = top ? top->Get("nier") : nullptr;
    if (rate && rate->Kind == yamlx::ScalarNode) {
      base::Result<double> r = base::ParseFloat(rate->IsStr ? rate->Str : rate->Raw, 64);
      if (r && std::isfinite(*r)) info.rate = *r;
    }
  }
  return info;
}

homeAssets homeAssetsOf(const std::vector<std::string>& completePortfolios, const projectionRow& row) {
  homeAssets a;
  base::Result<incomeInfo> info = incomeOf(row.run_file, row.runFile);
  if (!info) {
    a.error = uiMessage(info.error()).text;
    return a;
  }
  a.income = info->income;
  a.nier_rate = info->rate;
  if (a.income == "nier") {
    a.sharing = "nier " + info->path;
  } else if (a.income == "asset_portfolio") {
    a.portfolios = row.runFile.Portfolios;
    if (a.portfolios.empty()) {
      a.every_portfolio = true;
      a.portfolios = completePortfolios;
    }
    a.strategy = base::TrimSpace(row.runFile.Strategy);
    if (a.strategy == "none") a.strategy.clear();
    std::vector<std::string> sorted = a.portfolios;
    std::ranges::sort(sorted);
    a.sharing = "portfolios " + base::Join(sorted, ",") + " strategy " + a.strategy;
  }
  return a;
}

namespace {

homeScenarios homeScenariosOf(Files& fs, const projectionRow& row) {
  homeScenarios h{.interest_set = row.interest_set, .index_set = row.index_set, .run = row.scenarios};
  const bool interest = !row.interest_file.empty();
  const std::string& file = interest ? row.interest_file : row.index_file;
  if (file.empty()) return h;
  const scenarioSet set = describeSet(fs, file, interest ? "interest" : "index");
  if (!set.error.empty()) {
    h.error = set.error;
    return h;
  }
  h.total = set.count;
  base::Result<int64_t> count = scenarioCount(h.run, h.total);
  if (!count) {
    h.error = uiMessage(count.error()).text;
  } else {
    h.count = *count;
  }
  return h;
}

std::pair<std::vector<std::string>, std::string> homeSensitivities(const projectionRow& row) {
  const std::string& file = row.runFile.Sensitivities;
  if (file.empty() || file == "none") return {};
  if (!row.runFile.SensitivitiesRun.empty()) return {row.runFile.SensitivitiesRun, ""};
  const std::string path = yamlx::Resolve(base::filepath::Dir(row.run_file), file);
  return {{}, uiMessage(base::Errorf("%s: this version does not read %s yet", path, "sensitivities files")).text};
}

}  // namespace

void shareCards(std::vector<homeProjection>& cards) {
  for (homeProjection& a : cards) {
    for (const homeProjection& b : cards) {
      if (a.run_file == b.run_file) continue;
      for (homeProduct& p : a.products) {
        if (std::ranges::any_of(b.products, [&](const homeProduct& q) { return q.line == p.line; })) {
          p.also_in.push_back(b.name);
        }
      }
      if (!a.assets.sharing.empty() && a.assets.sharing == b.assets.sharing) a.assets.also_in.push_back(b.name);
    }
  }
}

homeResp Server::home() {
  homeResp h;
  h.window_note = windowNote();
  h.new_valuation = Scope != "beta";
  const projectionsResp list = projections(*this);
  const std::string model = openModelPath();
  std::vector<std::string> states;
  if (model.empty()) {
    h.no_model = true;
    h.summary = homeSummary(states, {});
    return h;
  }
  Files& fs = files();
  h.model = base::filepath::Base(base::filepath::Dir(model));
  auto [lines, err] = projectionLines(fs, model);
  if (err) {
    h.error = uiMessage(err).text;
    lines.clear();
  }
  lines = inheritLines(lines);
  const std::string modelFolder = base::filepath::Dir(model);
  // Complete portfolios come with the portfolio pages; until then a run on
  // every portfolio lists none.
  const std::vector<std::string> complete{};
  for (const projectionRow& row : list.projections) {
    homeProjection c{.name = row.name,
                     .run_file = row.run_file,
                     .current = row.current,
                     .valuation_date = row.valuation_date,
                     .every_line = row.lines.empty(),
                     .out = row.out,
                     .last_run = row.last_run,
                     .warning = row.warning,
                     .editable = row.editable,
                     .removable = row.removable,
                     .remove_why = row.remove_why};
    c.products = homeProducts(lines, row.lines);
    const std::vector<std::string> chain = projectionChainOf(fs, row.projection_file);
    c.horizon_years = horizonYears(chainSource(fs, chain, "horizon_years", "").first);
    c.assets = homeAssetsOf(complete, row);
    c.scenarios = homeScenariosOf(fs, row);
    if (auto it = list.shared_with.find(row.run_file); it != list.shared_with.end()) c.scenarios.also_in = it->second;
    std::tie(c.sensitivities, c.sensitivities_error) = homeSensitivities(row);
    c.fresh = freshnessOf(fs, row.last_run, modelFolder, Version());
    states.push_back(c.fresh.state);
    h.projections.push_back(std::move(c));
  }
  shareCards(h.projections);
  h.summary = homeSummary(states, h.valuations);
  return h;
}

void Server::homeRoutes() {
  mux_.Handle("GET /api/home", handle([this](Request&) -> base::Result<Reply> { return JSON(home()); }));
}

}  // namespace quorvelin::gui
