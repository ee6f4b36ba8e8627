// The asset pool a run projects against: which of the model's portfolios
// form it and which strategy it takes, decided before any holdings file is
// read, with a note for each portfolio left out.
//
//   QV_ASSIGN_OR_RETURN(PoolSelection p, selectPool(options, settings));
//   if (p.spec) ... p.spec->Portfolios ...   // model order
//   p.notes   // "portfolio core is left out: its file /m/h.csv is missing"
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assumptions/basis/basis.h"
#include "base/error.h"
#include "financials/financials.h"
#include "runner/runfile.h"
#include "settings/settings.h"

namespace quorvelin::runner {

// The names a portfolio may not take: the reserved portfolio names, then the
// asset class names.
std::vector<std::string> ReservedPortfolioNames();
// Whether the name is one of them, ignoring case.
bool ReservedPortfolioName(std::string_view name);

struct PoolSelection {
  std::shared_ptr<const financials::PoolSpec> spec;  // none: no asset pool
  std::vector<std::string> notes;
};

base::Result<PoolSelection> selectPool(const Options& o, const projection::Settings& s);

// A model portfolio named after an asset class stops the run.
base::Error checkPortfolioNames(const projection::Settings& s);
// Every complete portfolio, with a note for each other one.
std::pair<std::vector<projection::AssetPortfolio>, std::vector<std::string>> completePortfolios(
    const projection::Settings& s);
base::Result<std::vector<projection::AssetPortfolio>> namedPortfolios(std::string_view list,
                                                                      const projection::Settings& s);
void sortModelOrder(std::vector<projection::AssetPortfolio>& picked, const projection::Settings& s);
base::Result<PoolSelection> poolOf(const std::vector<projection::AssetPortfolio>& picked,
                                   std::vector<std::string> notes, const Options& o, const projection::Settings& s);
financials::PortfolioSpec portfolioSpec(const projection::AssetPortfolio& p);

using FileTest = std::function<bool(const std::string&)>;
// Whether the file system can report on the path.
bool portfolioExists(const std::string& path);
// Why the portfolio is not complete ("it is complete" when it is).
std::string incomplete(const FileTest& exists, const projection::AssetPortfolio& p);

// Whether the line reads the asset pool: its crediting reads the earned
// rate and the financials earn on the asset portfolio.
bool readsPool(const assumptions::Basis& basis, const financials::Config* fin);

// A pool-reading line needs asset_portfolio financials with a pool.
base::Error checkPortfolioSource(const financials::Config* fin, const assumptions::Basis& basis);

// Crediting on the gross earned rate needs the asset portfolio's net and
// gross rates, which a flat NIER does not give.
base::Error checkEarnedIncome(const financials::Config* fin, const assumptions::Basis& basis);

}  // namespace quorvelin::runner
