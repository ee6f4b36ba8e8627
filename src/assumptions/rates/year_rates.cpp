#include "assumptions/rates/year_rates.h"

#include <cmath>

#include "base/format.h"
#include "yamlx/checks.h"
#include "yamlx/decode.h"
#include "yamlx/numbers.h"

namespace quorvelin::assumptions {

template class Varying<yearRatesFile>;
template class Varying<YearRates>;

namespace {

const std::vector<double>& noYearRates() {
  static const std::vector<double> none;
  return none;
}

bool isNumberNode(const yamlx::Node& n) {
  if (n.Kind != yamlx::ScalarNode || n.IsStr) return false;
  const yamlx::ScalarTag tag = n.Tag();
  return tag == yamlx::ScalarTag::Int || tag == yamlx::ScalarTag::Float || tag == yamlx::ScalarTag::Inf ||
         tag == yamlx::ScalarTag::NaN;
}

base::Error yearRatesRefused() {
  return base::Errorf("give rates by policy year ([0.03]) or a rate source ({tenor: 5y, scalar: 1, spread: -0.01})");
}

}  // namespace

base::Outcome<earnedRateFile::built> earnedRateFile::build(std::string_view name) const {
  built out;
  out.source.Scalar = 1;
  std::vector<base::Error> errs;
  if (EarnedRate) {
    if (base::Result<scenarios::RateSource> s = EarnedRate->buildEarned(base::Sprintf("%s.earned_rate", name)))
      out.source = std::move(*s);
    else
      errs.push_back(s.error());
  }
  if (TargetSpread) {
    // A NaN spread would give a NaN rate in every month.
    if (!std::isfinite(*TargetSpread))
      errs.push_back(base::Errorf("%s.%s = %v %w", name, "target_spread", *TargetSpread, yamlx::ErrNotFinite()));
    else
      out.targetSpread = *TargetSpread;
  }
  return {std::move(out), base::Join(std::move(errs))};
}

const std::vector<double>& yearRatesFile::years() const { return byYear ? *byYear : noYearRates(); }

base::Error yearRatesFile::decodeYAML(const yamlx::Node& n, yamlx::Decoder& d) {
  *this = yearRatesFile{};
  if (n.Kind == yamlx::NullNode) return {};
  if (n.Kind == yamlx::ScalarNode && !n.IsStr && n.Tag() == yamlx::ScalarTag::Null) return {};
  if (isNumberNode(n)) {
    double x = 0;
    QV_TRY(d.decode(n, x));
    byYear = std::make_shared<const std::vector<double>>(1, x);
    return {};
  }
  if (n.Kind == yamlx::SeqNode) {
    std::vector<double> xs;
    xs.reserve(n.Items.size());
    for (const yamlx::NodePtr& item : n.Items) {
      if (item == nullptr || !isNumberNode(*item)) return yearRatesRefused();
      double x = 0;
      QV_TRY(d.decode(*item, x));
      xs.push_back(x);
    }
    byYear = std::make_shared<const std::vector<double>>(std::move(xs));
    return {};
  }
  if (n.Kind != yamlx::MapNode) return yearRatesRefused();
  if (n.Find("earned_rate") >= 0 || n.Find("target_spread") >= 0) {
    earnedRateFile e;
    QV_TRY(d.decode(n, e));
    earned = std::move(e);
    return {};
  }
  rateSourceFile s;
  QV_TRY(d.decode(n, s));
  Source = std::move(s);
  return {};
}

const std::vector<double>& YearRates::years() const { return ByPolicyYear ? *ByPolicyYear : noYearRates(); }

double YearRates::Year(int64_t y) const {
  const std::vector<double>& xs = years();
  if (xs.empty()) return 0;
  if (y < 1) y = 1;
  const auto i = static_cast<size_t>(y - 1);
  return i < xs.size() ? xs[i] : xs.back();
}

base::Outcome<YearRates> buildYearRate(const yearRatesFile& f, std::string_view name, bool earned) {
  if (f.earned) {
    if (!earned)
      return base::Errorf("%s takes rates by policy year or a rate source, not an earned rate less a target spread",
                          name);
    base::Outcome<earnedRateFile::built> b = f.earned->build(name);
    scenarios::RateSource s = std::move(b->source);
    if (!s.Tenor.empty() || s.Portfolio) s.Spread -= b->targetSpread;
    else s.Rate -= b->targetSpread;
    return {YearRates{.Source = std::move(s)}, b.error()};
  }
  if (f.Source) {
    base::Result<scenarios::RateSource> s = f.Source->build(name);
    if (!s) return {YearRates{.Source = scenarios::RateSource{}}, s.error()};
    return YearRates{.Source = std::move(*s)};
  }
  // The written list itself, shared.
  return YearRates{.ByPolicyYear = f.byYear};
}

std::pair<Varying<YearRates>, base::Error> buildYearRates(std::string_view name, bool earned,
                                                          const Varying<yearRatesFile>& written) {
  return mapVarying<YearRates, yearRatesFile>(
      [name = std::string(name), earned](const yearRatesFile& f) { return buildYearRate(f, name, earned); },
      written.Named(std::string(name)));
}

std::function<base::Error(const YearRates&)> checkYearRates(std::string blockKey,
                                                            const scenarios::InterestRates* rates, std::string key) {
  return [blockKey = std::move(blockKey), rates, key = std::move(key)](const YearRates& v) -> base::Error {
    if (v.Source) return checkTenor(blockKey, rates, key, *v.Source);
    if (v.years().empty()) return base::Errorf("%s: give at least one rate", key);
    return yamlx::AboveMinusOnes(key, v.years());
  };
}

}  // namespace quorvelin::assumptions
