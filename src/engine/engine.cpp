#include "engine/engine.h"
#include "engine/project.h"

#include <cmath>
#include <mutex>

#include "base/format.h"
#include "engine/buffer.h"
#include "modelpoint/products.h"
#include "modelpoint/rolled.h"
#include "yamlx/checks.h"

namespace quorvelin::engine {

// The month vectors of an engine built by NewEngine; the engine and its
// copies look into them through views.
struct Engine::grid {
  std::vector<base::Date> periodStart;
  std::vector<int> calYear;
  std::vector<double> disc;
  std::vector<double> discBOM;
  std::vector<double> expenseIdx;
};

struct Engine::specMaps {
  SpecCashValues cv;
  std::unordered_map<const assumptions::DeathBenefitSpec*, FacePattern> face;
};

struct Engine::attrsCache {
  std::once_flag once;
  assumptions::Attributes attrs;
};

struct renewalState {
  std::mutex mu;
};

int calYearFn::operator()(int64_t m) const {
  std::optional<base::Date> start = e->monthStart(m - d);
  return start ? start->Year() : e->valYear();
}

namespace {

// A deprecated per-product timing: refused unless it equals the line's.
base::Error checkDeprecatedTiming(const char* key, const std::optional<double>& given, double tau,
                                  std::vector<std::string>& warnings) {
  if (!given) return {};
  if (*given != tau) {  // NaN on either side differs
    return base::Errorf(
        "%s = %v differs from cash_flow_timing = %v; every product now pays every cash flow at cash_flow_timing "
        "(projection.yaml), so remove %s",
        key, *given, tau, key);
  }
  warnings.push_back(base::Sprintf(
      "%s is deprecated and will be removed: cash_flow_timing in projection.yaml sets the timing of every cash flow",
      key));
  return {};
}

}  // namespace

base::Result<Engine> NewEngine(std::shared_ptr<const assumptions::Basis> basis, Config cfg) {
  if (!projection::IsProductType(cfg.Product))
    return yamlx::ChoiceError("product", cfg.Product, projection::ProductTypes);
  const double tau = cfg.Timing();
  QV_TRY(yamlx::Unit("cash_flow_timing", tau));

  Engine e;
  e.basis_ = std::move(basis);
  e.cfg_ = std::move(cfg);
  e.n_ = e.cfg_.Months();
  e.tau_ = tau;
  e.hasDates_ = e.cfg_.ValuationDate.has_value();
  e.loop_ = productLoop(e.cfg_.Product);
  e.attrs_ = std::make_shared<Engine::attrsCache>();
  e.renewal_ = std::make_shared<renewalState>();
  const assumptions::Basis& b = *e.basis_;

  if (b.AccountValue) QV_TRY(checkDeprecatedTiming("account_value.timing", b.AccountValue->Timing, tau, e.warnings_));
  if (b.UniversalLife) {
    QV_TRY(checkDeprecatedTiming("universal_life.timing", b.UniversalLife->Timing, tau, e.warnings_));
    if (b.UniversalLife->SingleSecondaryGuarantee) {
      e.warnings_.push_back(
          "universal_life.secondary_guarantee is deprecated and will be removed: give the guarantee as the one item "
          "of universal_life.secondary_guarantees");
    }
  }
  if (!e.hasDates_ && b.HasImprovement()) return base::New("mortality improvement needs a valuation date");

  auto specs = std::make_shared<Engine::specMaps>();
  int pos = 0;
  for (const assumptions::CashValueSpec* spec : b.CashValues.ValuePtrs()) {
    pos++;
    auto [cv, err] = cashValueBasisFromSpec(*spec);
    if (err) return base::Errorf("cash_values rule %d: %w", pos, err);
    specs->cv.emplace(spec, std::move(cv));
  }
  pos = 0;
  for (const assumptions::DeathBenefitSpec* spec : b.DeathBenefit.ValuePtrs()) {
    pos++;
    auto [pattern, err] = projection::facePatternFromSpec(*spec);
    if (err) return base::Errorf("death_benefit rule %d: %w", pos, err);
    specs->face.emplace(spec, std::move(pattern));
  }
  e.specs_ = std::move(specs);

  if (e.hasDates_) e.valYear_ = e.cfg_.ValuationDate->Year();
  const size_t n = static_cast<size_t>(e.n_);
  auto g = std::make_shared<Engine::grid>();
  if (e.hasDates_) g->periodStart.resize(n);
  g->calYear.resize(n);
  g->disc.resize(n);
  g->discBOM.resize(n);
  g->expenseIdx.resize(n);

  const double v = std::pow(1 + b.DiscountRate, -1.0 / 12);
  const double vTau = std::pow(1 + b.DiscountRate, -tau / 12);
  const std::vector<const double*> inflation = b.ExpenseInflation.ValuePtrs();
  e.inflation_ = inflation.empty() ? 0 : *inflation.front();
  const double growth = std::pow(1 + e.inflation_, 1.0 / 12);
  e.calStart_ = e.cfg_.ProjectionStart();

  double D = 1;
  double X = 1;
  for (size_t t = 0; t < n; t++) {
    g->calYear[t] = e.valYear_;
    if (e.hasDates_) {
      g->periodStart[t] = base::AddMonthsClamped(*e.calStart_, static_cast<int64_t>(t));
      g->calYear[t] = g->periodStart[t].Year();
    }
    g->discBOM[t] = D;
    g->expenseIdx[t] = X;
    g->disc[t] = vTau * D;
    X = X * growth;
    D = D * v;
  }
  e.discEnd_ = D;
  e.periodStart_ = g->periodStart;
  e.calYear_ = g->calYear;
  e.disc_ = g->disc;
  e.discBOM_ = g->discBOM;
  e.expenseIdx_ = g->expenseIdx;
  e.grid_ = std::move(g);
  return e;
}

void Engine::SetReserveBasis(std::shared_ptr<const engine::ReserveBasis> b) {
  const auto* loans = dynamic_cast<const LoanValuer*>(b.get());
  cededByFlows_ = loans != nullptr && loans->ValuesLoans();
  reserves_ = std::move(b);
}

base::Error Engine::SetCashValueBasis(std::shared_ptr<const engine::CashValueBasis> b) {
  const engine::CashValueBasis empty;
  QV_TRY((b ? *b : empty).validateTraditional(), "cash value basis");
  cashValues_ = std::move(b);
  return {};
}

void Engine::SetUnitRules(std::shared_ptr<const projection::UnitRules> rules, projection::MonthDay yearEnd,
                          std::shared_ptr<const projection::UnitResults> results, const projection::Line& line) {
  units_ = projection::BindUnitRules(std::move(rules), line, yearEnd, std::move(results));
}

std::pair<scenarios::InterestRatesPtr, int64_t> Engine::interestScenarios() const {
  return basis_->InterestScenarios();
}

bool Engine::UsesScenarios() const { return interestScenarios().first != nullptr; }

std::string Engine::ScenarioFile() const {
  if (scenarios::InterestRatesPtr set = interestScenarios().first) return set->LayoutFile;
  return basis_->ScenarioFile();
}

int64_t Engine::Scenarios() const {
  const scenarios::InterestRatesPtr rates = interestScenarios().first;
  const scenarios::IndexLevelsPtr levels = basis_->IndexScenarios().first;
  if (levels != nullptr && rates == nullptr) return static_cast<int64_t>(levels->Scenarios.size());
  return rates != nullptr ? static_cast<int64_t>(rates->Scenarios.size()) : 0;
}

int64_t Engine::Scenario() const {
  const auto [rates, rateDefault] = interestScenarios();
  const auto [levels, levelDefault] = basis_->IndexScenarios();
  if (rates == nullptr && levels == nullptr) return 0;
  if (scenario_ > 0) return scenario_;
  if (rateDefault > 0) return rateDefault;
  return levelDefault;
}

base::Error Engine::SetScenario(int64_t k) {
  if (k < 0) return base::Errorf("scenario %d must be 1 or more", k);
  const int64_t m = Scenarios();
  if (k > 0 && m > 0 && k > m) return base::Errorf("scenario %d is not in %s (it has %d)", k, ScenarioFile(), m);
  scenario_ = k;
  return setModcoRates();
}

base::Error Engine::SetEarnedPath(const std::optional<std::vector<double>>& net,
                                  const std::optional<std::vector<double>>& gross) {
  for (const auto* path : {&net, &gross}) {
    if (*path && static_cast<int64_t>((*path)->size()) < n_)
      return base::Errorf("the earned rate for %d months, but the projection has %d", (*path)->size(), n_);
  }
  // One more month repeating the last rate, so a month past the horizon
  // reads a rate.
  auto extended = [](const std::optional<std::vector<double>>& path) -> std::shared_ptr<const std::vector<double>> {
    if (!path || path->empty()) return nullptr;
    auto copy = std::make_shared<std::vector<double>>();
    copy->reserve(path->size() + 1);
    copy->assign(path->begin(), path->end());
    copy->push_back(path->back());
    return copy;
  };
  earnedPath_ = EarnedPaths{.Net = extended(net), .Gross = extended(gross)};
  return {};
}

base::Error Engine::RestoreRunSettings(const engine::RunSettings& s) {
  scenario_ = s.scenario;
  earnedPath_ = s.earnedPath;
  return setModcoRates();
}

base::Result<Engine> Engine::ForRoll(int64_t t) const {
  QV_TRY(projection::checkRollMonth(t, n_));
  Engine c = *this;
  c.rollAt_ = t;
  return c;
}

const assumptions::Attributes& Engine::Attributes() const {
  std::call_once(attrs_->once, [this] { attrs_->attrs = assumptions::AttributeUsesOf(*basis_); });
  return attrs_->attrs;
}

const engine::CashValueBasis* Engine::specCV(const assumptions::CashValueSpec* spec) const {
  auto it = specs_->cv.find(spec);
  return it == specs_->cv.end() ? nullptr : it->second.get();
}

const FacePattern* Engine::specFace(const assumptions::DeathBenefitSpec* spec) const {
  auto it = specs_->face.find(spec);
  return it == specs_->face.end() ? nullptr : &it->second;
}

base::Error Engine::checkModifiedNonforfeiture(const ModelPoint& mp, const assumptions::CashValueSpec* rule) const {
  if (!nonforf_) return {};  // nothing to refuse: spares building the terms for every record
  const NonforfeitureTerms t{
      .Product = cfg_.Product, .Nonforfeiture = nonforf_, .CashValues = cashValues_, .specCV = &specs_->cv};
  return engine::checkModifiedNonforfeiture(t, mp, rule);
}

std::optional<base::Date> Engine::monthStart(int64_t t) const {
  if (!calStart_) return std::nullopt;
  return base::AddMonthsClamped(*calStart_, t + monthOffset_);
}

std::span<const double> Engine::inflationIndex(std::vector<double>& buf, double rate) const {
  if (rate == inflation_) return expenseIdx_;
  const size_t total = static_cast<size_t>(monthOffset_ + n_);
  if (buf.capacity() < total) buf.reserve(total);
  buf.resize(total);
  const double growth = std::pow(1 + rate, 1.0 / 12);
  double X = 1;
  for (size_t t = 0; t < total; t++) {
    buf[t] = X;
    X = X * growth;
  }
  return std::span<const double>(buf).subspan(static_cast<size_t>(monthOffset_), static_cast<size_t>(n_));
}

std::unique_ptr<CashFlows> Engine::NewCashFlows() const { return std::make_unique<CashFlows>(newCashFlows(n_)); }

void Engine::writeDiscounts(CashFlows& cf) const {
  const size_t n = static_cast<size_t>(n_);
  for (size_t t = 0; t < n; t++) {
    cf.Discount[t] = disc_[t];
    cf.DiscountBOM[t] = discBOM_[t];
    cf.DiscountEOM[t] = t + 1 < n ? discBOM_[t + 1] : discEnd_;
  }
}

}  // namespace quorvelin::engine
