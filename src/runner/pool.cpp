#include "runner/pool.h"

#include <algorithm>
#include <set>

#include "base/format.h"
#include "base/strings.h"
#include "platform/files.h"

namespace quorvelin::runner {

namespace {

const std::vector<std::string_view> reservedPortfolioNames = {"reinvestment", "total", "ALL"};

financials::FileRef fileRef(const projection::AssetFile& f) { return {f.File, f.Layout}; }

}  // namespace

std::vector<std::string> ReservedPortfolioNames() {
  std::vector<std::string> out(reservedPortfolioNames.begin(), reservedPortfolioNames.end());
  out.insert(out.end(), financials::AssetClasses.begin(), financials::AssetClasses.end());
  return out;
}

bool ReservedPortfolioName(std::string_view name) {
  for (const std::string& r : ReservedPortfolioNames())
    if (base::EqualFold(name, r)) return true;
  return false;
}

bool portfolioExists(const std::string& path) { return platform::Exists(path); }

std::string incomplete(const FileTest& exists, const projection::AssetPortfolio& p) {
  if (p.Classes.empty()) return "it has no asset class";
  for (const projection::AssetClass& c : p.Classes)
    for (const projection::AssetFile& f : projection::Files(c))
      if (!exists(f.File)) return base::Sprintf("its file %s is missing", f.File);
  return "it is complete";
}

base::Error checkPortfolioNames(const projection::Settings& s) {
  const std::vector<std::string> classes(financials::AssetClasses.begin(), financials::AssetClasses.end());
  for (const projection::AssetPortfolio& p : s.Portfolios)
    for (std::string_view c : financials::AssetClasses)
      if (base::EqualFold(p.Name, c))
        return base::Errorf(
            "%s: asset portfolio name %q is an asset class (%s), and both name output columns: rename the portfolio",
            s.SourceFile, p.Name, base::Join(classes, ", "));
  return {};
}

std::pair<std::vector<projection::AssetPortfolio>, std::vector<std::string>> completePortfolios(
    const projection::Settings& s) {
  std::vector<projection::AssetPortfolio> picked;
  std::vector<std::string> notes;
  for (const projection::AssetPortfolio& p : s.Portfolios) {
    if (projection::Complete(p, portfolioExists)) picked.push_back(p);
    else notes.push_back(base::Sprintf("portfolio %s is left out: %s", p.Name, incomplete(portfolioExists, p)));
  }
  return {std::move(picked), std::move(notes)};
}

base::Result<std::vector<projection::AssetPortfolio>> namedPortfolios(std::string_view list,
                                                                      const projection::Settings& s) {
  std::vector<projection::AssetPortfolio> picked;
  std::set<std::string> seen;
  for (const std::string& raw : base::Split(list, ",")) {
    const std::string item = base::TrimSpace(raw);
    auto it = std::find_if(s.Portfolios.begin(), s.Portfolios.end(),
                           [&item](const projection::AssetPortfolio& p) { return p.Name == item; });
    if (it == s.Portfolios.end())
      return base::Errorf("portfolios: no asset portfolio %q in the model %s (asset_portfolios)", item, s.SourceFile);
    if (!projection::Complete(*it, portfolioExists))
      return base::Errorf("portfolios: portfolio %s is incomplete: %s", item, incomplete(portfolioExists, *it));
    if (seen.insert(item).second) picked.push_back(*it);
  }
  sortModelOrder(picked, s);
  return picked;
}

void sortModelOrder(std::vector<projection::AssetPortfolio>& picked, const projection::Settings& s) {
  auto pos = [&s](const std::string& name) -> ptrdiff_t {
    for (size_t i = 0; i < s.Portfolios.size(); ++i)
      if (s.Portfolios[i].Name == name) return static_cast<ptrdiff_t>(i);
    return -1;
  };
  std::stable_sort(picked.begin(), picked.end(),
                   [&pos](const projection::AssetPortfolio& a, const projection::AssetPortfolio& b) {
                     return pos(a.Name) < pos(b.Name);
                   });
}

financials::PortfolioSpec portfolioSpec(const projection::AssetPortfolio& p) {
  financials::PortfolioSpec out;
  out.Name = p.Name;
  out.Tags = p.Tags;
  out.Assumptions = p.Assumptions;
  for (const projection::AssetClass& c : p.Classes) {
    financials::ClassSpec cs;
    cs.Name = c.Name;
    cs.Type = c.Type;
    cs.Holdings = {c.File, c.Layout};
    cs.Assumptions = c.Assumptions;
    for (const projection::AssetFile& f : c.Companions) cs.Companions.push_back(fileRef(f));
    for (const projection::AssetFile& f : c.Cashflows) cs.Cashflows.push_back(fileRef(f));
    out.Classes.push_back(std::move(cs));
  }
  return out;
}

base::Result<PoolSelection> poolOf(const std::vector<projection::AssetPortfolio>& picked,
                                   std::vector<std::string> notes, const Options& o, const projection::Settings& s) {
  std::optional<financials::StrategyRef> strategy;
  const std::string name = base::TrimSpace(o.Strategy);
  if (!name.empty() && !base::EqualFold(name, "none")) {
    auto it = std::find_if(s.Strategies.begin(), s.Strategies.end(),
                           [&name](const projection::AssetStrategy& st) { return st.Name == name; });
    if (it == s.Strategies.end()) {
      std::vector<std::string> names;
      for (const projection::AssetStrategy& st : s.Strategies) names.push_back(st.Name);
      return base::Errorf("strategy: no asset strategy %q in the model %s (asset_strategies: %s)", name, s.SourceFile,
                          names.empty() ? std::string("none") : base::Join(names, ", "));
    }
    strategy = financials::StrategyRef{name, it->File};
  }
  PoolSelection out;
  out.notes = std::move(notes);
  if (picked.empty()) return out;
  auto spec = std::make_shared<financials::PoolSpec>();
  spec->Source = s.SourceFile;
  spec->ValuationDate = s.ValuationDate;
  spec->Strategy = std::move(strategy);
  spec->RejectRows = o.RejectRows;
  for (const projection::AssetPortfolio& p : picked) spec->Portfolios.push_back(portfolioSpec(p));
  out.spec = std::move(spec);
  return out;
}

base::Result<PoolSelection> selectPool(const Options& o, const projection::Settings& s) {
  QV_TRY(checkPortfolioNames(s));
  const std::string list = base::TrimSpace(o.Portfolios);
  if (!list.empty()) {
    QV_ASSIGN_OR_RETURN(std::vector<projection::AssetPortfolio> picked, namedPortfolios(list, s));
    return poolOf(picked, {}, o, s);
  }
  auto [picked, notes] = completePortfolios(s);
  return poolOf(picked, std::move(notes), o, s);
}

bool readsPool(const assumptions::Basis& basis, const financials::Config* fin) {
  return basis.ReadsEarnedRate() && fin != nullptr && fin->InvestmentIncome == "asset_portfolio";
}

base::Error checkPortfolioSource(const financials::Config* fin, const assumptions::Basis&) {
  const std::string_view what = "a crediting earned_rate on asset_portfolio financials reads the asset pool's earned rate";
  if (fin == nullptr)
    return base::Errorf("%s, so give financials with investment_income: %s (not -financials none)", what,
                        "asset_portfolio");
  if (fin->InvestmentIncome == "asset_portfolio") {
    if (!fin->Assets)
      return base::Errorf("%s, but the projection has no asset pool: name its holdings in asset_portfolios", what);
    return {};
  }
  return base::Errorf("%s, but the financials' investment_income is %s: use %s, on the projection's asset pool", what,
                      fin->InvestmentIncome, "asset_portfolio");
}

base::Error checkEarnedIncome(const financials::Config* fin, const assumptions::Basis& basis) {
  if (fin == nullptr || fin->InvestmentIncome == "asset_portfolio") return {};
  auto gross = [](const scenarios::RateSource& r) { return r.Portfolio && r.Gross; };
  for (const assumptions::AVCrediting& c : basis.CreditingRules())
    if (gross(c.Stub) || gross(c.Issue) || gross(c.Renewal))
      return base::Errorf(
          "crediting earned_rate income gross: the financials' investment_income is %s, one given rate with no net "
          "and gross to choose between; remove income, or use %s",
          fin->InvestmentIncome, "asset_portfolio");
  return {};
}

}  // namespace quorvelin::runner
