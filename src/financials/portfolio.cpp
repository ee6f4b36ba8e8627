// Investment income from the projected asset portfolio: the company total's
// own projection (whole, or by segment) and the standalone projection whose
// earned rate the lines take.
#include <cmath>

#include "base/format.h"
#include "base/strings.h"
#include "financials/statement.h"

namespace quorvelin::financials {

namespace {

constexpr std::string_view kNoPool =
    "investment income is asset_portfolio and no asset pool was loaded with the statements (load them for a run)";

// The holdings' opening value at book plus accrued interest.
double holdingsBook(const assets::Config& a) {
  double h = 0;
  for (const assets::Bond& b : a.Bonds) h += b.BookValue + b.AccruedInterest;
  return h;
}

bool scalesTo(const std::string& word) { return word == "liabilities" || word == "liabilities_plus_surplus"; }

std::vector<int64_t> snapshotMonths(const Statement& s, const Config& cfg) {
  std::vector<int64_t> m = s.YearEndMonths();
  if (cfg.RollMonth > 0 && std::find(m.begin(), m.end(), cfg.RollMonth) == m.end()) m.push_back(cfg.RollMonth);
  return m;
}

// The config a statement is built under to read its liabilities alone: flat
// income at 0, no assets, segments or tax.
Config liabilityOnly(const Config& cfg) {
  Config c = cfg;
  c.InvestmentIncome = "nier";
  c.NIER = 0;
  c.NIERByLine.clear();
  c.Assets.reset();
  c.Segments.clear();
  return c;
}

double liabilitiesOf(const Statement& s) {
  return s.Par ? s.OpeningReserves + s.OpeningDividendAccumulations : s.OpeningReserves;
}

// Scales the portfolio to its target, or refuses one that cannot be scaled.
base::Result<std::shared_ptr<const AssetConfig>> scaled(const assets::Engine& engine,
                                                        const std::shared_ptr<const AssetConfig>& a, double h,
                                                        double target, std::string_view prefix) {
  if (!(h > 0 && target > 0))
    return base::Errorf("%s%s: opening_assets.scale_to %s: cannot scale holdings of %.2f to %.2f", prefix, a->Path,
                        a->ScaleTo, h, target);
  auto copy = std::make_shared<AssetConfig>(*a);
  static_cast<assets::Config&>(*copy) = engine.Scale(*a, target / h);
  return std::shared_ptr<const AssetConfig>(std::move(copy));
}

}  // namespace

std::string Amount(double x) {
  if (std::fabs(x) >= 1'000'000) return base::Sprintf("%.1fm", x / 1'000'000);
  return base::Sprintf("%.2f", x);
}

base::Result<std::shared_ptr<const assets::Result>> Config::standalone(base::Date valuation, int64_t months) const {
  if (!Assets || !AssetEngine) return base::New(std::string(kNoPool));
  std::lock_guard<std::mutex> lock(cache->mu);
  if (auto it = cache->results.find(months); it != cache->results.end()) return it->second;
  assets::Options opt;
  opt.ValuationDate = valuation;
  opt.Months = months;
  opt.NoCashFloor = true;
  opt.Unscaled = true;
  QV_ASSIGN_OR_RETURN(assets::Result r, AssetEngine->Project(*Assets, opt));
  auto shared = std::make_shared<const assets::Result>(std::move(r));
  cache->results.emplace(months, shared);
  return shared;
}

base::Result<std::function<double(int64_t, const assets::Result&)>> Config::taxFlow(
    const engine::Aggregate* agg, std::span<const base::Date> periodStarts, int64_t months) const {
  if (TaxRate == 0) return std::function<double(int64_t, const assets::Result&)>();
  std::vector<double> before(static_cast<size_t>(months), 0);
  if (agg != nullptr) {
    Config c = liabilityOnly(*this);
    c.TaxRate = 0;
    QV_ASSIGN_OR_RETURN(Statement s, build(engine::TotalKey, *agg, periodStarts, c, 0, 0.5, std::nullopt));
    for (size_t i = 0; i < before.size() && i < s.Reserves.size(); ++i) {
      const double prior = i == 0 ? s.OpeningReserves : s.Reserves[i - 1];
      before[i] = s.PreTaxIncome[i] + (1 - TaxReserveFactor) * (s.Reserves[i] - prior);
    }
  }
  const double rate = TaxRate;
  return std::function<double(int64_t, const assets::Result&)>(
      [rate, before = std::move(before)](int64_t t, const assets::Result& r) {
        const auto i = static_cast<size_t>(t);
        return -rate * (before.at(i) + r.NetInvestmentIncome.at(i) + r.RecognisedGains.at(i));
      });
}

base::Result<double> openingLiabilities(const engine::Aggregate& agg, const Config& cfg,
                                        std::span<const base::Date> periodStarts) {
  QV_ASSIGN_OR_RETURN(Statement s,
                      build(engine::TotalKey, agg, periodStarts, liabilityOnly(cfg), 0, 0.5, std::nullopt));
  return liabilitiesOf(s);
}

base::Error Statement::checkOpeningCash(const AssetConfig& a, double cash, double liabilities,
                                        std::string_view prefix) {
  if (cash < 0 && !a.HasBorrowingRate)
    return base::Errorf(
        "%s: opening cash is %.2f (opening liabilities + initial_surplus \u2212 the holdings' book value and accrued "
        "interest): give cash.borrowing_rate (or cash.rate), or opening_assets.scale_to",
        a.Path, cash);
  if (std::fabs(cash) > 0.05 * std::fabs(liabilities))
    Notes.push_back(std::string(prefix) +
                    base::Sprintf("opening cash is %.2f, %.1f%% of the opening liabilities %.2f: the holdings do not "
                                  "match the liabilities (opening_assets.scale_to scales them)",
                                  cash, 100 * cash / liabilities, liabilities));
  return {};
}

base::Result<IncomeFunc> Statement::portfolioIncome(const engine::Aggregate& agg, const Config& cfg,
                                                    double initialSurplus) {
  if (!cfg.Assets && cfg.Segments.empty()) return base::New(std::string(kNoPool));
  if (!cfg.AssetEngine) return base::New(std::string(kNoPool));
  const bool total = Group == engine::TotalKey && !cfg.LineFolder;
  if (total && !cfg.Segments.empty()) return segmentIncome(agg, cfg, initialSurplus);
  if (!cfg.Assets) return base::New(std::string(kNoPool));
  const base::Date valuation = base::AddDays(PeriodStart.at(0), -1);
  const auto n = static_cast<int64_t>(agg.Len());
  if (!total) {
    QV_ASSIGN_OR_RETURN(std::shared_ptr<const assets::Result> r, cfg.standalone(valuation, n));
    return IncomeFunc([r](size_t t, double base, double, double) {
      const double b = assets::EarnedRateBase(*r, t);
      return b > 0 ? base * r->NetInvestmentIncome.at(t) / b : 0.0;
    });
  }
  assets::Options opt;
  opt.ValuationDate = valuation;
  opt.Months = n;
  opt.MarketValues = true;
  opt.LiabilityCashFlow = LiabilityNetCashFlows(agg);
  QV_ASSIGN_OR_RETURN(opt.MonthEndCashFlow, cfg.taxFlow(&agg, PeriodStart, n));
  std::shared_ptr<const AssetConfig> a = cfg.Assets;
  double h = holdingsBook(*a);
  const double l = liabilitiesOf(*this);
  if (scalesTo(a->ScaleTo)) {
    const double target = a->ScaleTo == "liabilities_plus_surplus" ? l + initialSurplus : l;
    QV_ASSIGN_OR_RETURN(a, scaled(*cfg.AssetEngine, a, h, target, ""));
    OpeningAssetScale = a->OpeningScale;
    Notes.push_back(base::Sprintf("opening assets scaled by %.10f (opening_assets.scale_to %s): holdings %.2f to %.2f",
                                  a->OpeningScale, a->ScaleTo, h, target));
    h = target;
  }
  opt.OpeningCash = l + initialSurplus - h;
  QV_TRY(checkOpeningCash(*a, opt.OpeningCash, l));
  opt.SnapshotMonths = snapshotMonths(*this, cfg);
  QV_ASSIGN_OR_RETURN(assets::Result projected, cfg.AssetEngine->Project(*a, opt));
  auto r = std::make_shared<const assets::Result>(std::move(projected));
  Portfolio = r;
  for (size_t t = 0; t < InvestmentExpenses.size() && t < r->InvestmentExpenses.size(); ++t)
    InvestmentExpenses[t] = r->InvestmentExpenses[t];
  for (size_t t = 0; t < DefaultLosses.size() && t < r->DefaultLosses.size(); ++t) DefaultLosses[t] = r->DefaultLosses[t];
  return IncomeFunc([r](size_t t, double, double, double) { return r->NetInvestmentIncome.at(t); });
}

namespace {

// "A, B and C (segment s)", or the segment's name when it names no block.
std::string accountName(const Segment& seg) {
  if (seg.Blocks.empty()) return seg.Name;
  return base::EnglishList(std::span<const std::string>(seg.Blocks), "and") + " (segment " + seg.Name + ")";
}

}  // namespace

base::Result<IncomeFunc> Statement::segmentIncome(const engine::Aggregate& agg, const Config& cfg,
                                                  double initialSurplus) {
  const size_t n = agg.Len();
  const bool one = cfg.Segments.size() == 1;
  const bool byEntity = cfg.InitialSurplusByEntity.has_value();
  double correction = 0;
  double surplusHeld = 0;
  bool surplusTaken = false;
  bool standaloneMet = false;
  bool surplusNote = false;
  const engine::Aggregate* own = &agg;
  std::vector<SegmentResult> results;
  for (const Segment& seg : cfg.Segments) {
    const std::string prefix = one ? "" : "segment " + seg.Name + ": ";
    auto wrapped = [&](const base::Error& e) -> base::Error {
      return one ? e : base::Errorf("segment %s: %w", seg.Name, e);
    };
    if (!seg.Assets) return base::Errorf("segment %s: no holdings loaded", seg.Name);
    assets::Options opt;
    opt.ValuationDate = base::AddDays(PeriodStart.at(0), -1);
    opt.Months = static_cast<int64_t>(n);
    opt.MarketValues = true;
    opt.ByPortfolio = !one;
    auto tax = cfg.taxFlow(seg.Liabilities.get(), PeriodStart, static_cast<int64_t>(n));
    if (!tax) return base::Errorf("segment %s: %w", seg.Name, tax.error());
    opt.MonthEndCashFlow = std::move(*tax);
    double l = 0;
    if (seg.Liabilities.get() == own) {
      opt.LiabilityCashFlow = LiabilityNetCashFlows(agg);
      l = liabilitiesOf(*this);
    } else if (seg.Liabilities) {
      opt.LiabilityCashFlow = LiabilityNetCashFlows(*seg.Liabilities);
      base::Result<double> got = openingLiabilities(*seg.Liabilities, cfg, PeriodStart);
      if (!got) return base::Errorf("segment %s: %w", seg.Name, got.error());
      l = *got;
    } else {
      opt.LiabilityCashFlow.assign(n, 0);
    }
    SegmentResult res{.Name = seg.Name, .Standalone = seg.Standalone, .Assets = seg.Assets, .Result = nullptr,
                      .OpeningLiabilities = l, .OpeningScale = 0, .Short = 0};
    std::shared_ptr<const AssetConfig> a = seg.Assets;
    double h = holdingsBook(*a);
    if (seg.Standalone) {
      standaloneMet = true;
      if (!a->ScaleTo.empty() && a->ScaleTo != "none")
        return base::Errorf(
            "segment %s is standalone: opening_assets.scale_to %s applies to pooled segments only; a standalone "
            "account is projected as it stands",
            seg.Name, a->ScaleTo);
      opt.OpeningCash = seg.OpeningCash;
      double m = seg.OpeningCash;
      for (const assets::Bond& b : a->Bonds) m += b.AccruedInterest + b.MarketValue;
      if (l - m > 0.005) {
        res.Short = l - m;
        Notes.push_back(base::Sprintf("%s: %s holds %s against opening liabilities of %s, short by %s",
                                      accountName(seg), seg.Account.empty() ? "account" : seg.Account, Amount(m),
                                      Amount(l), Amount(l - m)));
      }
      correction += seg.OpeningCash + h - l;
    } else {
      double s = 0;
      if (byEntity) {
        if (seg.Surplus) s = seg.SurplusAmount;
        surplusHeld += s;
      } else if (seg.Surplus && !surplusTaken) {
        s = initialSurplus;
        surplusTaken = true;
      }
      if (scalesTo(a->ScaleTo)) {
        const double target = a->ScaleTo == "liabilities_plus_surplus" ? l + s : l;
        QV_ASSIGN_OR_RETURN(a, scaled(*cfg.AssetEngine, a, h, target, prefix));
        res.OpeningScale = a->OpeningScale;
        if (one) OpeningAssetScale = a->OpeningScale;
        Notes.push_back(prefix + base::Sprintf("opening assets scaled by %.10f (opening_assets.scale_to %s): holdings "
                                               "%.2f to %.2f",
                                               a->OpeningScale, a->ScaleTo, h, target));
        h = target;
      }
      opt.OpeningCash = s + l - h;
      if (base::Error e = checkOpeningCash(*a, opt.OpeningCash, l, prefix)) return wrapped(e);
    }
    opt.SnapshotMonths = snapshotMonths(*this, cfg);
    base::Result<assets::Result> projected = cfg.AssetEngine->Project(*a, opt);
    if (!projected) return wrapped(projected.error());
    if (!one)
      for (assets::Snapshot& snap : projected->Snapshots)
        for (assets::HoldingRow& row : snap.Holdings) row.Segment = seg.Name;
    res.Assets = a;
    res.Result = std::make_shared<const assets::Result>(std::move(*projected));
    results.push_back(std::move(res));
  }
  if (byEntity) {
    const double r = initialSurplus - surplusHeld;
    if (std::fabs(r) > 0.005) {
      Notes.push_back(base::Sprintf(
          "%s of the initial surplus is held by no segment: an entity's first pooled segment holds nothing in this "
          "run, so the company's opening assets leave it out",
          Amount(r)));
      correction -= r;
      surplusNote = true;
    }
  } else if (!surplusTaken && initialSurplus != 0) {
    Notes.push_back(base::Sprintf(
        "the initial surplus of %s is held by no segment: every segment is a standalone account, so the company's "
        "opening assets are the accounts'",
        Amount(initialSurplus)));
    correction -= initialSurplus;
    surplusNote = true;
  }
  if (standaloneMet || surplusNote) {
    OpeningAssets += correction;
    OpeningSurplus += correction;
  }
  std::shared_ptr<const assets::Result> sum;
  if (results.size() == 1) {
    sum = results[0].Result;
  } else {
    std::vector<const assets::Result*> parts;
    for (const SegmentResult& r : results) parts.push_back(r.Result.get());
    QV_ASSIGN_OR_RETURN(std::optional<assets::Result> summed, assets::Sum(parts));
    sum = std::make_shared<const assets::Result>(std::move(*summed));
  }
  Segments = std::move(results);
  Portfolio = sum;
  for (size_t t = 0; t < InvestmentExpenses.size() && t < sum->InvestmentExpenses.size(); ++t)
    InvestmentExpenses[t] = sum->InvestmentExpenses[t];
  for (size_t t = 0; t < DefaultLosses.size() && t < sum->DefaultLosses.size(); ++t)
    DefaultLosses[t] = sum->DefaultLosses[t];
  return IncomeFunc([sum](size_t t, double, double, double) { return sum->NetInvestmentIncome.at(t); });
}

}  // namespace quorvelin::financials
