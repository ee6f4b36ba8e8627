// The financials file: how a projection becomes financial statements. It
// says how investment income is earned (a flat net investment earned rate,
// NIER, or the projection's asset portfolio), the company's opening surplus,
// the income tax, how policy loans are shown and how statements are labelled.
//
//   QV_ASSIGN_OR_RETURN(auto cfg, LoadConfigWith("model/financials.yaml", rates, scenarioRun,
//                                                files, poolSpec));
//   QV_TRY(cfg->CheckValuationDate(valuationDate));
//   QV_TRY(cfg->CheckLines(projectionLines));
//   cfg->IncomeBasis()        // "NIER 4.50%; term 5.25%"
//   cfg->ForLine("term")      // the config the line's statements use
//
// Every refusal of the file is reported together, one per line, after the
// file's path. A Config is read-only once loaded and shared by every line of
// a run; specialisations (by scenario, line, line folder) are copies.
//
// The asset side (holdings, asset files, pools) is reached through
// AssetLoading; this version's default loading refuses to read holdings,
// naming the file it was asked for.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/assets.h"
#include "base/date.h"
#include "base/error.h"
#include "engine/aggregate.h"
#include "yamlx/fwd.h"

namespace quorvelin::scenarios {
class InterestRates;
}  // namespace quorvelin::scenarios

namespace quorvelin::financials {

// ---- what the asset side gives the financials ----------------------------------------

// The asset file access the projection's pool reads through (opaque here).
struct AssetFiles;

// The asset class (sector) names; each names an output column.
extern const std::vector<std::string_view> AssetClasses;

struct FileRef {
  std::string File;
  std::string Layout;
};

struct ClassSpec {
  std::string Name;
  std::string Type;
  FileRef Holdings;
  std::string Assumptions;
  std::vector<FileRef> Companions;
  std::vector<FileRef> Cashflows;
};

// One portfolio of a pool, as the holdings loader reads it.
struct PortfolioSpec {
  std::string Name;
  std::vector<std::string> Tags;
  std::string Assumptions;
  std::vector<ClassSpec> Classes;
  std::vector<std::string> Layers;
};

struct StrategyRef {
  std::string Name;
  std::string File;
};

// Which asset portfolios and strategy a projection selects.
struct PoolSpec {
  std::string Source;  // the projection file that selects them
  std::optional<base::Date> ValuationDate;
  std::vector<PortfolioSpec> Portfolios;  // in the projection file's order
  std::optional<StrategyRef> Strategy;    // none: no strategy
  bool RejectRows = false;
};

// A loaded asset portfolio: the asset side's configuration with the files
// it was read from.
struct AssetConfig : assets::Config {
  std::string Path;  // the asset file, or the projection for a pool
  std::string HoldingsFile;
  int64_t Holdings = 0;
  std::string HoldingsSHA256;
};

// A part of the company's assets that backs given lines, or a standalone
// account (funds withheld, a trust) projected with its own holdings and cash.
struct Segment {
  std::string Name;  // one safe path element: it names the segment's asset folder
  std::shared_ptr<const AssetConfig> Assets;
  bool Standalone = false;
  double OpeningCash = 0;
  std::string Account;  // for notes; blank: "account"
  std::vector<std::string> Blocks;
  std::shared_ptr<const engine::Aggregate> Liabilities;  // none: it backs no line
  bool Surplus = false;
  double SurplusAmount = 0;
};

// The standalone projections of a config's portfolio by horizon length. Its
// lock is held across a projection, so two statements of one horizon
// project once.
struct standaloneCache {
  std::mutex mu;
  std::map<int64_t, std::shared_ptr<const assets::Result>> results;
};

// What a load of assets is given.
struct AssetRequest {
  std::shared_ptr<const scenarios::InterestRates> Rates;
  bool ScenarioRun = false;
  std::shared_ptr<const AssetFiles> Files;
};

// The calls into the asset side. Scenario gives the assets of one interest
// scenario (the same pointer when they do not vary by scenario).
struct AssetLoading {
  std::function<base::Result<std::shared_ptr<const AssetConfig>>(const std::string& path, const AssetRequest&,
                                                                 const PoolSpec*)>
      LoadConfigWith;
  std::function<base::Result<std::shared_ptr<const AssetConfig>>(const PoolSpec&, const AssetRequest&)> LoadPool;
  std::function<base::Result<std::shared_ptr<const AssetConfig>>(const std::shared_ptr<const AssetConfig>&,
                                                                 int64_t scenario)>
      Scenario;
};

// This version's asset side: every call refuses with
// "%s: this version does not read %s yet".
const AssetLoading& NoAssetLoading();

// ---- the file as written ---------------------------------------------------------

struct initialSurplusFile {
  double total = 0;
  std::optional<std::map<std::string, double>> byEntity;
  base::Error decodeYAML(const yamlx::Node& node, yamlx::Decoder& d);
};

struct openingAssetsFile {
  std::optional<std::string> ScaleTo;
  template <class V>
  void visitFields(V&& v) {
    v("scale_to", ScaleTo);
  }
};

struct taxFile {
  std::optional<double> Rate;
  std::optional<double> TaxReserveFactor;
  template <class V>
  void visitFields(V&& v) {
    v("rate", Rate, {.blank = "0", .blankclass = "rate"});
    v("tax_reserve_factor", TaxReserveFactor, {.blank = "1", .blankclass = "multiplicative"});
  }
};

struct labelFile {
  std::optional<std::string> Product;
  std::optional<std::string> ValuationBasis;
  std::optional<std::string> RegulatoryRegime;
  template <class V>
  void visitFields(V&& v) {
    v("product", Product);
    v("valuation_basis", ValuationBasis);
    v("regulatory_regime", RegulatoryRegime);
  }
};

struct fileDoc {
  std::optional<std::string> InvestmentIncome;
  std::optional<double> NIER;
  std::optional<std::map<std::string, double>> NIERByLine;
  std::optional<std::string> Assets;
  std::optional<openingAssetsFile> OpeningAssets;
  std::optional<initialSurplusFile> InitialSurplus;
  std::optional<std::string> PolicyLoans;
  std::optional<std::string> CompanyName;
  std::optional<std::string> StatementUnits;
  std::optional<taxFile> Tax;
  std::optional<labelFile> Label;
  template <class V>
  void visitFields(V&& v) {
    v("investment_income", InvestmentIncome);
    v("nier", NIER, {.blank = "0", .blankclass = "rate"});
    v("nier_by_line", NIERByLine, {.blank = "0", .blankclass = "rate"});
    v("assets", Assets);
    v("opening_assets", OpeningAssets);
    v("initial_surplus", InitialSurplus);
    v("policy_loans", PolicyLoans);
    v("company_name", CompanyName);
    v("statement_units", StatementUnits);
    v("tax", Tax);
    v("label", Label);
  }
};

// ---- the loaded configuration ------------------------------------------------------

// A loaded configuration lives behind a shared pointer (LoadConfigWith gives
// one): ForLine and ForScenario hand back that very pointer when nothing
// changes for the line or scenario.
struct Config : std::enable_shared_from_this<Config> {
  std::string InvestmentIncome;  // "nier" or "asset_portfolio"
  double NIER = 0;
  std::map<std::string, double> NIERByLine;  // empty: no line has its own rate
  std::shared_ptr<const AssetConfig> Assets;
  double InitialSurplus = 0;
  std::optional<std::map<std::string, double>> InitialSurplusByEntity;
  double TaxRate = 0;
  double TaxReserveFactor = 1;
  std::string PolicyLoans;
  std::string CompanyName;
  std::string StatementUnits;
  std::string ScaleTo;
  std::string SourceFile;
  std::vector<std::string> SourceFiles;
  std::string SourceSHA256;
  std::vector<std::string> Warnings;
  bool LineFolder = false;
  int64_t RollMonth = 0;  // set on a copy by rolled in-force runs; 0: none
  std::vector<Segment> Segments;  // set on a copy by the company structure
  // The asset projection; none: a statement under asset_portfolio is refused.
  std::shared_ptr<const assets::Engine> AssetEngine;
  // Shared by the copies ForLine and ForLineFolder make; a scenario copy
  // starts its own.
  std::shared_ptr<standaloneCache> cache = std::make_shared<standaloneCache>();

  // The standalone projection of the portfolio over `months` months.
  base::Result<std::shared_ptr<const assets::Result>> standalone(base::Date valuation, int64_t months) const;
  // The month-end tax payment the asset projection adds to cash; none when
  // untaxed.
  base::Result<std::function<double(int64_t, const assets::Result&)>> taxFlow(
      const engine::Aggregate* agg, std::span<const base::Date> periodStarts, int64_t months) const;

  // Refuses policy loans under asset_portfolio.
  base::Error CheckLoans() const;
  // Every nier_by_line name must be one of the projection's lines.
  base::Error CheckLines(const std::vector<std::string>& lines) const;
  // The assets' valuation date must be the projection's.
  base::Error CheckValuationDate(base::Date date) const;
  // The run log's and the statement notes' words for the income basis.
  std::string IncomeBasis() const;
  // "" when untaxed.
  std::string TaxBasis() const;
  // The annual earned rate for each of `months` months.
  base::Result<std::vector<double>> EarnedRates(int64_t months) const;
  // The config a line's statements and earned-rate path use: this one unless
  // the line has its own rate.
  std::shared_ptr<const Config> ForLine(const std::string& line) const;
  std::shared_ptr<const Config> ForLineFolder() const;
  bool OwnRate(const std::vector<std::string>& lines) const;
  // The config of one interest scenario (the same one when the assets do not
  // vary); on failure the same one beside the error.
  base::Outcome<std::shared_ptr<const Config>> ForScenario(int64_t scenario,
                                                           const AssetLoading& assets = NoAssetLoading()) const;
};

// Loads the financials file. The run passes a pool spec (an empty one when
// the projection selects no portfolios); the pages' plain check passes none.
base::Result<std::shared_ptr<const Config>> LoadConfigWith(
    const std::string& path, std::shared_ptr<const scenarios::InterestRates> rates, bool scenarioRun,
    std::shared_ptr<const AssetFiles> files, const PoolSpec* pool, const AssetLoading& assets = NoAssetLoading());

}  // namespace quorvelin::financials
