#include "gui/catalogue.h"

namespace quorvelin::gui {

const std::string_view Scope = "";

namespace {

const std::vector<std::string_view> betaHidden = {"assets", "economics/generators"};
const std::vector<std::string_view> betaHiddenRoutes = {"newsales/"};

bool hiddenBy(std::string_view id, std::string_view scope) {
  if (scope != "beta") return false;
  for (std::string_view h : betaHidden) {
    if (id == h || (id.starts_with(h) && id.size() > h.size() && id[h.size()] == '/')) return true;
  }
  return false;
}

shown all(std::string kind) { return shown{std::move(kind), {}, {}}; }
shown keysOf(std::string kind, std::vector<std::string> keys) { return shown{std::move(kind), {}, std::move(keys)}; }

}  // namespace

const std::vector<productTypeInfo>& products() {
  static const std::vector<productTypeInfo> list = {
      {"term", "Term life", "Life insurance",
       "Level or decreasing cover for a fixed term, with optional post-level-term lapses and premiums."},
      {"whole_life", "Whole life", "Life insurance",
       "Permanent cover on level premiums, with cash values, extended term and dividends on participating business."},
      {"preneed", "Preneed (funeral) whole life", "Life insurance",
       "Small whole life sold to fund a funeral, single or limited pay, with graded death benefits and a growing face."},
      {"endowment", "Endowment", "Life insurance",
       "Cover for a term with a benefit paid on survival to maturity, money-back and pure endowments included."},
      {"ul", "Universal life (UL)", "Interest-sensitive life",
       "Flexible premium life on an account value, with monthly cost of insurance and charges, crediting, surrender "
       "charges and secondary guarantees."},
      {"iul", "Indexed universal life (IUL)", "Interest-sensitive life",
       "Universal life whose account value is credited through index strategies, with caps, floors and participation "
       "rates."},
      {"iswl", "Interest-sensitive whole life (ISWL)", "Interest-sensitive life",
       "Whole life on an account value credited at a declared rate, with excess interest converted to an increased "
       "sum assured."},
      {"fda", "Fixed deferred annuity (FDA / MYGA)", "Annuities",
       "Single or flexible premium deferred annuity crediting a declared rate, with surrender charges, market value "
       "adjustments and free withdrawals."},
      {"fia", "Fixed indexed annuity (FIA)", "Annuities",
       "Deferred annuity credited through index strategies, with caps, participation rates and spreads, and an "
       "optional lifetime withdrawal benefit."},
      {"spia", "Payout annuity (SPIA / DIA)", "Annuities",
       "Immediate or deferred income annuity paying for life or a period certain, with joint lives, refunds and "
       "cost-of-living increases."},
  };
  return list;
}

std::vector<std::string> productIDs() {
  std::vector<std::string> ids;
  for (const productTypeInfo& p : products()) ids.push_back(p.id);
  return ids;
}

std::optional<std::string> productLabel(std::string_view id) {
  for (const productTypeInfo& p : products())
    if (p.id == id) return p.label;
  return std::nullopt;
}

const std::vector<menu>& menus() {
  using strings = std::vector<std::string>;
  static const std::vector<menu> registry = {
      {"liabilities", "Liabilities",
       {
           {"liabilities/products", "Products and assumptions", "The products this model projects and their assumptions",
            strings{"product/", "doc/liability/", "doc/reinsurance/", "newsales/"},
            {keysOf("projection", {"lines_of_business"})}, false},
           {"liabilities/inforce", "In-force files", "The policy records each product projects", std::nullopt, {}, false},
           {"liabilities/formats", "File formats", "How each in-force file's columns are read", std::nullopt, {}, false},
           {"liabilities/deals", "Deals", "Reinsurance deals shared by several products", std::nullopt, {}, true},
       },
       false},
      {"assets", "Assets",
       {
           {"assets/classes", "Asset classes and assumptions",
            "The asset classes this model holds and their assumptions", strings{"asset/", "doc/asset_class/"},
            {all("asset_class")}, false},
           {"assets/portfolios", "Portfolios", "What each portfolio holds and its portfolio-wide settings",
            strings{"portfolio/", "doc/portfolio/", "doc/assets/"},
            {all("portfolio"), keysOf("projection", {"asset_portfolios"})}, false},
           {"assets/holdings", "Holdings files", "The files each portfolio's assets are read from", std::nullopt, {},
            false},
           {"assets/formats", "File formats", "How each asset file's columns are read", strings{"assets/formats/"}, {},
            false},
           {"assets/strategies", "Reinvestment strategies", "What each projection buys with its cash",
            strings{"strategy/", "doc/strategy/"}, {all("strategy"), keysOf("projection", {"asset_strategies"})},
            false},
       },
       false},
      {"structure", "Structure",
       {
           {"structure/mapping", "Mapping", "Which entity and block each product and portfolio belongs to",
            strings{"structure/block/"},
            {keysOf("projection", {"structure.entities", "structure.blocks", "structure.segments"}), all("entities"),
             all("blocks"), all("segments")},
            false},
           {"structure/entities", "Entities", "The group, its legal entities and their blocks", std::nullopt, {},
            false},
       },
       false},
      {"economics", "Economics",
       {
           {"economics/sets", "Scenario sets", "The scenario sets in this model's folder, and which projections read each",
            std::nullopt, {}, false},
           {"economics/generators", "Generators",
            "Generate scenario sets: AIRG, forward curve, custom deterministic sets", strings{"doc/generator/"},
            {all("generator")}, false},
       },
       false},
      {"sensitivities", "Sensitivities",
       {
           {"sensitivities/all", "All sensitivities", "Each sensitivity, and what it changes",
            strings{"sensitivity/", "sensitivities/override/", "sensitivities/assets/", "sensitivities/portfolio/",
                    "sensitivities/strategy/"},
            {all("sensitivities"), all("portfolio_stress")}, false},
           {"sensitivities/new", "New sensitivity", "Change one thing against the base", std::nullopt, {}, false},
       },
       false},
      {"outputs", "Outputs",
       {
           {"outputs/runs", "All runs", "Every output folder, newest first", strings{"outputs/run/"}, {}, false},
       },
       false},
      {"pages", "Pages",
       {
           {"projection", "Projection", "A projection's products, dates, assets, scenarios, basis and output",
            strings{"projection/", "doc/financials/", "doc/projection/", "doc/run/"},
            {keysOf("projection", {"valuation_date", "horizon_years", "time_step", "cash_flow_timing",
                                   "scenarios.interest", "scenarios.index", "scenarios.run", "created_with"}),
             keysOf("run", {"entities", "blocks", "lines", "portfolios", "strategy", "reserves", "nonforfeiture",
                            "financials", "out", "sensitivities_run", "projection", "scenarios", "sensitivities",
                            "reject_rows", "workers", "seriatim", "detail", "policy_summary", "load_report", "store"}),
             all("financials")},
            false},
           {"outputs/latest", "Latest run", "The files the current projection's last run wrote", std::nullopt, {},
            false},
       },
       true},
  };
  return registry;
}

std::vector<menu> shownMenus(std::string_view scope) {
  std::vector<menu> out;
  for (const menu& m : menus()) {
    menu copy = m;
    copy.items.clear();
    for (const menuItem& it : m.items)
      if (!hiddenBy(it.id, scope)) copy.items.push_back(it);
    if (!copy.items.empty()) out.push_back(std::move(copy));
  }
  return out;
}

std::vector<std::string> hiddenRoutes(std::string_view scope) {
  std::vector<std::string> out;
  if (scope != "beta") return out;
  for (std::string_view r : betaHiddenRoutes) out.emplace_back(r);
  for (const menu& m : menus()) {
    for (const menuItem& it : m.items) {
      if (!hiddenBy(it.id, scope)) continue;
      out.push_back(it.id);
      if (it.also) out.insert(out.end(), it.also->begin(), it.also->end());
    }
  }
  return out;
}

}  // namespace quorvelin::gui
