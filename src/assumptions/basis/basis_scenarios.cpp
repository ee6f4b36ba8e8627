// Which scenario set a basis reads, whether any of its inputs reads a rate
// from a scenario, and the basis of a business issued later in the
// projection, whose scenarios start that many months on.
#include <algorithm>
#include <map>
#include <memory>
#include <string_view>
#include <utility>

#include "assumptions/basis/basis.h"

namespace quorvelin::assumptions {

namespace {

// A block that can say itself whether it reads an interest scenario (the
// indexed blocks do once their strategies are built).
template <class B>
concept readsInterestScenarioItself = requires(const B& b) {
  { b.readsInterestScenario() } -> std::convertible_to<bool>;
};

template <class B>
bool blockReadsInterestScenario(const B& b) {
  if constexpr (readsInterestScenarioItself<B>) return b.readsInterestScenario();
  else return false;
}

bool anyTenor(const std::vector<AVCrediting>& rules) {
  return std::any_of(rules.begin(), rules.end(), [](const AVCrediting& c) {
    return c.Stub.ReadsScenario() || c.Issue.ReadsScenario() || c.Renewal.ReadsScenario();
  });
}

void append(std::vector<AVCrediting>& dst, const Varying<AVCrediting>& v) {
  std::vector<AVCrediting> values = v.Values();
  dst.insert(dst.end(), std::make_move_iterator(values.begin()), std::make_move_iterator(values.end()));
}

void append(std::vector<AVMarketValueAdjustment>& dst, const Varying<AVMarketValueAdjustment>& v) {
  std::vector<AVMarketValueAdjustment> values = v.Values();
  dst.insert(dst.end(), std::make_move_iterator(values.begin()), std::make_move_iterator(values.end()));
}

// The shifted copies of one ShiftScenarios call: each interest set once,
// so that blocks that shared a set share its shifted copy.
class scenarioShifter {
 public:
  explicit scenarioShifter(int64_t months) : months_(months) {}

  scenarios::InterestRatesPtr rates(const scenarios::InterestRatesPtr& set) {
    if (set == nullptr) return set;
    auto [it, fresh] = shifted_.try_emplace(set.get());
    if (fresh) it->second = scenarios::Shift(set, months_);
    return it->second;
  }
  // Every block's index levels get a copy of their own.
  scenarios::IndexLevelsPtr levels(const scenarios::IndexLevelsPtr& set) const {
    return scenarios::Shift(set, months_);
  }
  void contract(ContractTerms& t) { t.InterestRates = rates(t.InterestRates); }
  void fia(FixedIndexedAnnuity& f) {
    contract(f.Contract);
    f.IndexLevels = levels(f.IndexLevels);
  }
  void ul(assumptions::UniversalLife& u) { u.InterestRates = rates(u.InterestRates); }

 private:
  int64_t months_;
  std::map<const scenarios::InterestRates*, scenarios::InterestRatesPtr> shifted_;
};

}  // namespace

std::pair<scenarios::InterestRatesPtr, int64_t> Basis::interestScenarios(bool withLoans) const {
  using found = std::pair<scenarios::InterestRatesPtr, int64_t>;
  if (ISWL.has_value() && ISWL->InterestRates != nullptr) return found{ISWL->InterestRates, ISWL->Scenario};
  if (UniversalLife.has_value()) {
    if (UniversalLife->InterestRates != nullptr) return found{UniversalLife->InterestRates, UniversalLife->Scenario};
  } else {
    if (AccountValue.has_value() && AccountValue->Contract.InterestRates != nullptr)
      return found{AccountValue->Contract.InterestRates, AccountValue->Contract.Scenario};
    if (!AccountValue.has_value() && FixedIndexedAnnuity.has_value() &&
        FixedIndexedAnnuity->Contract.InterestRates != nullptr)
      return found{FixedIndexedAnnuity->Contract.InterestRates, FixedIndexedAnnuity->Contract.Scenario};
  }
  if (IndexedUniversalLife.has_value() && IndexedUniversalLife->UL.InterestRates != nullptr)
    return found{IndexedUniversalLife->UL.InterestRates, IndexedUniversalLife->UL.Scenario};
  if (!UniversalLife.has_value() && !AccountValue.has_value() && Dividends.has_value() &&
      Dividends->InterestRates != nullptr)
    return found{Dividends->InterestRates, Dividends->Scenario};
  if (withLoans && PolicyLoans.has_value() && PolicyLoans->InterestRates != nullptr)
    return found{PolicyLoans->InterestRates, PolicyLoans->Scenario};
  return found{nullptr, 0};
}

std::pair<scenarios::InterestRatesPtr, int64_t> Basis::InterestScenarios() const { return interestScenarios(true); }

std::vector<AVCrediting> Basis::CreditingRules() const {
  if (ISWL.has_value()) return ISWL->AccumulationRate.Values();
  if (UniversalLife.has_value()) return UniversalLife->Crediting.Values();
  if (AccountValue.has_value()) return AccountValue->Crediting.Values();
  return {};
}

std::pair<scenarios::IndexLevelsPtr, int64_t> Basis::IndexScenarios() const {
  if (FixedIndexedAnnuity.has_value() && FixedIndexedAnnuity->IndexLevels != nullptr)
    return {FixedIndexedAnnuity->IndexLevels, 0};
  if (IndexedUniversalLife.has_value() && IndexedUniversalLife->Indexed.IndexLevels != nullptr)
    return {IndexedUniversalLife->Indexed.IndexLevels, 0};
  return {nullptr, 0};
}

std::string Basis::ScenarioFile() const {
  if (scenarios::InterestRatesPtr set = InterestScenarios().first) return set->LayoutFile;
  if (scenarios::IndexLevelsPtr set = IndexScenarios().first) return set->LayoutFile;
  return {};
}

std::vector<std::string> Basis::IndexNames(const std::vector<std::string>& blocks) const {
  std::vector<std::string> names;
  auto take = [&](const assumptions::FixedIndexedAnnuity& block) {
    for (const FIAStrategy& s : block.Strategies) {
      if (!s.IndexName.empty() && std::find(names.begin(), names.end(), s.IndexName) == names.end())
        names.push_back(s.IndexName);
    }
  };
  auto named = [&](std::string_view block) { return std::find(blocks.begin(), blocks.end(), block) != blocks.end(); };
  if (FixedIndexedAnnuity.has_value() && named("fixed_indexed_annuity")) take(*FixedIndexedAnnuity);
  if (IndexedUniversalLife.has_value() && named("indexed_universal_life")) take(IndexedUniversalLife->Indexed);
  std::sort(names.begin(), names.end());
  return names;
}

bool Basis::ReadsEarnedRate() const {
  const std::vector<AVCrediting> rules = CreditingRules();
  return std::any_of(rules.begin(), rules.end(), [](const AVCrediting& c) { return c.ReadsEarnedRate(); });
}

bool Basis::ReadsScenario() const {
  if (Dividends.has_value() && Dividends->InterestRates != nullptr && Dividends->ReadsScenario()) return true;
  if (PolicyLoans.has_value() && PolicyLoans->ReadsScenario() && InterestScenarios().first != nullptr) return true;

  // The account-value family's set: without one nothing of it reads a rate.
  scenarios::InterestRatesPtr family;
  if (UniversalLife.has_value()) family = UniversalLife->InterestRates;
  else if (AccountValue.has_value()) family = AccountValue->Contract.InterestRates;
  else if (FixedIndexedAnnuity.has_value()) family = FixedIndexedAnnuity->Contract.InterestRates;
  else if (ISWL.has_value()) family = ISWL->InterestRates;
  else if (IndexedUniversalLife.has_value()) family = IndexedUniversalLife->UL.InterestRates;
  if (family == nullptr) return false;

  std::vector<AVCrediting> crediting;
  std::vector<AVMarketValueAdjustment> mvas;
  if (UniversalLife.has_value()) {
    append(crediting, UniversalLife->Crediting);
    for (const SecondaryGuarantee& g : UniversalLife->SecondaryGuarantees)
      for (const YearRates& r : g.CreditedRate.Values())
        if (r.Source && r.Source->ReadsScenario()) return true;
  } else if (AccountValue.has_value()) {
    append(crediting, AccountValue->Crediting);
    append(mvas, AccountValue->Contract.MVA);
  } else if (ISWL.has_value()) {
    append(crediting, ISWL->AccumulationRate);
    append(mvas, ISWL->MVA);
  } else if (FixedIndexedAnnuity.has_value()) {
    if (blockReadsInterestScenario(*FixedIndexedAnnuity)) return true;
    append(mvas, FixedIndexedAnnuity->Contract.MVA);
  } else if (IndexedUniversalLife.has_value()) {
    if (blockReadsInterestScenario(*IndexedUniversalLife)) return true;
  }
  if (anyTenor(crediting)) return true;
  for (const AVMarketValueAdjustment& m : mvas)
    if (m.Market.ReadsScenario()) return true;
  for (const std::shared_ptr<const assumptions::DynamicLapse>& d : DynamicLapse.Values())
    if (d != nullptr && d->Market.ReadsScenario()) return true;
  return false;
}

void settleLoanScenarios(Basis& b, const LoadOptions& opts) {
  if (!b.PolicyLoans) return;
  if (opts.ScenarioFromProjection) b.PolicyLoans->InterestRates = nullptr;
  if (b.InterestScenarios().first == nullptr) b.PolicyLoans->InterestRates = opts.InterestRates;
}

std::shared_ptr<const Basis> ShiftScenarios(const std::shared_ptr<const Basis>& b, int64_t months) {
  if (months < 1 || b == nullptr) return b;
  // The copy shares every input's rules; only the blocks' scenario
  // references are replaced below.
  auto out = std::make_shared<Basis>(*b);
  scenarioShifter s(months);
  if (out->AccountValue) s.contract(out->AccountValue->Contract);
  if (out->UniversalLife) s.ul(*out->UniversalLife);
  if (out->FixedIndexedAnnuity) s.fia(*out->FixedIndexedAnnuity);
  if (out->ISWL) out->ISWL->InterestRates = s.rates(out->ISWL->InterestRates);
  if (out->IndexedUniversalLife) {
    s.ul(out->IndexedUniversalLife->UL);
    s.fia(out->IndexedUniversalLife->Indexed);
  }
  if (out->Dividends) out->Dividends->InterestRates = s.rates(out->Dividends->InterestRates);
  if (out->PolicyLoans) out->PolicyLoans->InterestRates = s.rates(out->PolicyLoans->InterestRates);
  return out;
}

}  // namespace quorvelin::assumptions
