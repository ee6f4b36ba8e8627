#include "financials/financials.h"

#include "base/format.h"
#include "base/strings.h"
#include "yamlx/checks.h"
#include "yamlx/decode.h"
#include "yamlx/errors.h"
#include "yamlx/extends.h"
#include "yamlx/node.h"
#include "yamlx/path_resolve.h"

namespace quorvelin::financials {

const std::vector<std::string_view> AssetClasses = {"treasury", "agency", "municipal", "corporate",
                                                    "private",  "mbs",    "mortgage",  "cmbs",
                                                    "clo",      "abs",    "private_credit", "other"};

namespace {

constexpr std::string_view kNIER = "nier";
constexpr std::string_view kAssetPortfolio = "asset_portfolio";

base::Result<std::shared_ptr<const AssetConfig>> notReadYet(std::string_view subject, std::string_view what) {
  return base::Errorf("%s: this version does not read %s yet", subject, what);
}

bool nierInRange(double v) { return v > -1 && v <= 0.5; }

// The asset side of an asset_portfolio file; stops at its first refusal.
base::Result<std::shared_ptr<const AssetConfig>> loadFinancialAssets(const fileDoc& doc, const yamlx::Loaded& loaded,
                                                                   const AssetRequest& req, const PoolSpec* pool,
                                                                   const AssetLoading& assets, Config& cfg) {
  std::string scaleTo = "none";
  if (doc.OpeningAssets && doc.OpeningAssets->ScaleTo) {
    QV_ASSIGN_OR_RETURN(scaleTo, yamlx::Choice("opening_assets.scale_to", *doc.OpeningAssets->ScaleTo,
                                               {"none", "liabilities", "liabilities_plus_surplus"}));
  }
  if (doc.Assets) {
    if (loaded.Version >= 3)
      return base::Errorf(
          "\"assets\" is not read at format_version %d: a projection selects the model's asset portfolios "
          "(asset_portfolios, its portfolios:) and strategy (asset_strategies, its strategy:); run quorvelin "
          "upgrade on the model to move the asset file there",
          loaded.Version);
    if (base::TrimSpace(*doc.Assets).empty())
      return yamlx::Missing("assets", "the asset assumptions YAML, relative to this file");
    // The chain rebased the path to this file's folder.
    const std::string path = yamlx::Rel(loaded.File.Path, base::TrimSpace(*doc.Assets));
    base::Result<std::shared_ptr<const AssetConfig>> got = assets.LoadConfigWith(path, req, pool);
    if (!got) return base::Errorf("assets: %w", got.error());
    std::shared_ptr<const AssetConfig> a = *got;
    if (scaleTo != "none") {
      if (a->ScaleTo != "none" && !a->ScaleTo.empty() && a->ScaleTo != scaleTo)
        return base::Errorf("\"opening_assets\" is %s here and %s in the asset file %s: give it in one place",
                            scaleTo, a->ScaleTo, a->Path);
      auto own = std::make_shared<AssetConfig>(*a);
      own->ScaleTo = scaleTo;
      a = own;
    }
    cfg.Warnings.push_back(
        "\"assets\" (a legacy asset file) is deprecated: list asset portfolios and strategies in the model and "
        "select them in the projection (portfolios:, strategy:); quorvelin upgrade does it");
    for (const std::string& w : a->Warnings) cfg.Warnings.push_back("assets " + a->Path + ": " + w);
    return a;
  }
  cfg.ScaleTo = scaleTo;
  if (pool == nullptr) return std::shared_ptr<const AssetConfig>();
  if (pool->Portfolios.empty())
    return base::Errorf("investment income is asset_portfolio but this projection selects no portfolios");
  base::Result<std::shared_ptr<const AssetConfig>> got = assets.LoadPool(*pool, req);
  if (!got) return base::Errorf("assets: %w", got.error());
  auto own = std::make_shared<AssetConfig>(**got);
  own->ScaleTo = scaleTo;
  for (const std::string& w : own->Warnings) cfg.Warnings.push_back("assets: " + w);
  return std::shared_ptr<const AssetConfig>(own);
}

}  // namespace

const AssetLoading& NoAssetLoading() {
  static const AssetLoading none{
      .LoadConfigWith = [](const std::string& path, const AssetRequest&,
                           const PoolSpec*) { return notReadYet(path, "asset files"); },
      .LoadPool = [](const PoolSpec& spec,
                     const AssetRequest&) { return notReadYet(spec.Source, "asset portfolios"); },
      .Scenario = [](const std::shared_ptr<const AssetConfig>& a,
                     int64_t) { return notReadYet(a ? a->Path : "assets", "asset scenarios"); },
  };
  return none;
}

base::Error initialSurplusFile::decodeYAML(const yamlx::Node& node, yamlx::Decoder& d) {
  byEntity.reset();
  if (node.Kind == yamlx::ScalarNode && !node.IsStr) {
    double v = 0;
    if (!d.decode(node, v)) {
      total = v;
      return {};
    }
  }
  std::map<std::string, double> m;
  if (node.Kind != yamlx::MapNode || d.decode(node, m))
    return d.errorAt(node, "initial_surplus: give a number, or a number per entity ({entity: amount})");
  if (m.empty()) return d.errorAt(node, "initial_surplus: the map names no entity: give a number, or a number per entity");
  total = 0;
  for (const auto& [name, amount] : m) {
    if (base::TrimSpace(name).empty()) return d.errorAt(node, "initial_surplus: an entity name is blank");
    total += amount;
  }
  byEntity = std::move(m);
  return {};
}

base::Result<std::shared_ptr<const Config>> LoadConfigWith(const std::string& path,
                                                           std::shared_ptr<const scenarios::InterestRates> rates,
                                                           bool scenarioRun, std::shared_ptr<const AssetFiles> files,
                                                           const PoolSpec* pool, const AssetLoading& assets) {
  fileDoc doc;
  yamlx::Options opts;
  opts.PathKeys = {"assets"};
  opts.Operators = true;
  base::Outcome<yamlx::Loaded> got = yamlx::LoadWith(path, opts, doc);
  if (!got.ok()) return got.error();
  const yamlx::Loaded& loaded = *got;

  auto cfg = std::make_shared<Config>();
  cfg->SourceFile = path;
  cfg->SourceFiles = loaded.Sources;
  cfg->SourceSHA256 = loaded.File.SHA256;
  cfg->Warnings = loaded.Warnings;
  std::vector<base::Error> errs;
  auto keep = [&errs](base::Error e) {
    if (e) errs.push_back(std::move(e));
  };

  if (doc.Label)
    cfg->Warnings.push_back(
        "\"label\" is no longer used (statement headers name each line's reserve method) and is ignored; remove "
        "it, as a later release will reject it");

  cfg->InvestmentIncome = std::string(kNIER);
  if (doc.InvestmentIncome) {
    base::Result<std::string> c = yamlx::Choice("investment_income", *doc.InvestmentIncome, {kNIER, kAssetPortfolio});
    if (c) cfg->InvestmentIncome = *c;
    else keep(c.error());
  }

  if (cfg->InvestmentIncome == kNIER) {
    if (doc.Assets) keep(base::New("\"assets\" is for investment_income: asset_portfolio; remove it or switch"));
    if (doc.OpeningAssets && doc.OpeningAssets->ScaleTo) {
      base::Result<std::string> c = yamlx::Choice("opening_assets.scale_to", *doc.OpeningAssets->ScaleTo,
                                                  {"none", "liabilities", "liabilities_plus_surplus"});
      if (!c) keep(c.error());
      else if (*c != "none")
        keep(base::New("\"opening_assets\" is for investment_income: asset_portfolio; remove it or switch"));
    }
    if (!doc.NIER) {
      keep(yamlx::Missing("nier"));
    } else if (!nierInRange(*doc.NIER)) {
      keep(base::Errorf("nier = %v looks wrong (use a decimal, e.g. 0.05)", *doc.NIER));
    } else {
      cfg->NIER = *doc.NIER;
    }
    if (doc.NIERByLine) {
      for (const auto& [line, rate] : *doc.NIERByLine)
        if (!nierInRange(rate))
          keep(base::Errorf("nier_by_line.%s = %v looks wrong (use a decimal, e.g. 0.05)", line, rate));
      cfg->NIERByLine = *doc.NIERByLine;
    }
  } else {
    if (doc.NIER) keep(base::New("\"nier\" is for investment_income: nier; remove it or switch"));
    if (doc.NIERByLine)
      keep(base::New(
          "\"nier_by_line\" is for investment_income: nier: new money for new sales under an asset portfolio is a "
          "reinvestment strategy question, not yet supported"));
    AssetRequest req;
    req.Rates = std::move(rates);
    req.ScenarioRun = scenarioRun;
    req.Files = std::move(files);
    base::Result<std::shared_ptr<const AssetConfig>> a = loadFinancialAssets(doc, loaded, req, pool, assets, *cfg);
    if (a) cfg->Assets = *a;
    else keep(a.error());
  }

  if (!doc.InitialSurplus) {
    keep(yamlx::Missing("initial_surplus"));
  } else {
    cfg->InitialSurplus = doc.InitialSurplus->total;
    cfg->InitialSurplusByEntity = doc.InitialSurplus->byEntity;
  }

  if (doc.Tax && doc.Tax->Rate) {
    if (*doc.Tax->Rate < 0 || *doc.Tax->Rate >= 1)
      keep(base::Errorf("tax.rate = %v looks wrong (use a decimal, e.g. 0.21)", *doc.Tax->Rate));
    else
      cfg->TaxRate = *doc.Tax->Rate;
  }
  if (doc.Tax && doc.Tax->TaxReserveFactor) {
    const double f = *doc.Tax->TaxReserveFactor;
    if (f < 0 || f > 1)
      keep(base::Errorf(
          "tax.tax_reserve_factor = %v looks wrong (the tax reserve as a share of the reserve, e.g. 0.9281)", f));
    else
      cfg->TaxReserveFactor = f;
  }

  cfg->PolicyLoans = "liability_offset";
  if (doc.PolicyLoans) {
    base::Result<std::string> c = yamlx::Choice("policy_loans", *doc.PolicyLoans, {"liability_offset", "asset"});
    if (c) cfg->PolicyLoans = *c;
    else keep(c.error());
  }
  if (doc.CompanyName) cfg->CompanyName = base::TrimSpace(*doc.CompanyName);
  cfg->StatementUnits = "thousands";
  if (doc.StatementUnits) {
    base::Result<std::string> c =
        yamlx::Choice("statement_units", *doc.StatementUnits, {"thousands", "units", "millions"});
    if (c) cfg->StatementUnits = *c;
    else keep(c.error());
  }

  if (!errs.empty()) return base::Errorf("%s: %w", path, base::Join(std::move(errs)));
  return std::shared_ptr<const Config>(std::move(cfg));
}

base::Error Config::CheckLoans() const {
  if (InvestmentIncome != kAssetPortfolio) return {};
  return base::Errorf(
      "%s: policy loans are not yet supported with investment_income: asset_portfolio (the loan's cash flows and "
      "the loan asset are not in the portfolio); use investment_income: nier",
      SourceFile);
}

base::Error Config::CheckLines(const std::vector<std::string>& lines) const {
  std::vector<std::string> unknown;
  for (const auto& [name, rate] : NIERByLine)
    if (std::find(lines.begin(), lines.end(), name) == lines.end()) unknown.push_back(name);
  if (unknown.empty()) return {};
  return base::Errorf("%s: nier_by_line names %s, not a line of the projection (lines %s)", SourceFile,
                      base::Join(unknown, ", "), base::Join(lines, ", "));
}

base::Error Config::CheckValuationDate(base::Date date) const {
  if (InvestmentIncome != kAssetPortfolio || !Assets || Assets->ValuationDate == date) return {};
  return base::Errorf("%s: asset valuation_date %s differs from the projection valuation date %s", Assets->Path,
                      Assets->ValuationDate.String(), date.String());
}

std::string Config::IncomeBasis() const {
  if (InvestmentIncome == kAssetPortfolio) {
    if (!Assets) return "asset portfolio (the projection's pool)";
    return base::Sprintf("asset portfolio %s (%d bonds, sha256 %.12s)", Assets->HoldingsFile, Assets->Holdings,
                         Assets->HoldingsSHA256);
  }
  std::string out = base::Sprintf("NIER %.2f%%", 100 * NIER);
  for (const auto& [line, rate] : NIERByLine) out += base::Sprintf("; %s %.2f%%", line, 100 * rate);
  return out;
}

std::string Config::TaxBasis() const {
  if (TaxRate == 0) return "";
  return base::Sprintf("income tax %.2f%%, tax reserve %.2f%% of the reserves", 100 * TaxRate,
                       100 * TaxReserveFactor);
}

base::Result<std::vector<double>> Config::EarnedRates(int64_t months) const {
  if (InvestmentIncome == kAssetPortfolio)
    return base::New(
        "on asset_portfolio financials the earned rate is the asset pool's, solved over the run, not given by the "
        "financials");
  if (months < 0) return base::Errorf("earned rates for %d months: the count must not be negative", months);
  return std::vector<double>(static_cast<size_t>(months), NIER);
}

std::shared_ptr<const Config> Config::ForLine(const std::string& line) const {
  auto it = NIERByLine.find(line);
  if (it == NIERByLine.end()) return shared_from_this();
  auto c = std::make_shared<Config>(*this);
  c->NIER = it->second;
  c->NIERByLine.clear();
  return c;
}

std::shared_ptr<const Config> Config::ForLineFolder() const {
  auto c = std::make_shared<Config>(*this);
  c->LineFolder = true;
  return c;
}

bool Config::OwnRate(const std::vector<std::string>& lines) const {
  for (const std::string& l : lines)
    if (NIERByLine.contains(l)) return true;
  return false;
}

base::Outcome<std::shared_ptr<const Config>> Config::ForScenario(int64_t scenario,
                                                                 const AssetLoading& assets) const {
  std::shared_ptr<const Config> self = shared_from_this();
  if (InvestmentIncome != kAssetPortfolio || !Assets) return self;
  base::Result<std::shared_ptr<const AssetConfig>> a = assets.Scenario(Assets, scenario);
  if (!a) return {self, a.error()};
  if (*a == Assets) return self;
  auto c = std::make_shared<Config>(*this);
  c->Assets = *a;
  c->cache = std::make_shared<standaloneCache>();
  return std::shared_ptr<const Config>(std::move(c));
}

}  // namespace quorvelin::financials
