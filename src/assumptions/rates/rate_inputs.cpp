#include "assumptions/rates/rate_inputs.h"

#include "assumptions/varying/block.h"

#include "base/format.h"
#include "base/strings.h"
#include "yamlx/checks.h"
#include "yamlx/decode.h"

namespace quorvelin::assumptions {

template class Varying<scenarios::RateSource>;

namespace {

// The mapping form of a rate-or-source, read strictly.
struct rateOrSourceMap {
  rateSourceFile source{};
  std::optional<double> floor{};
  std::optional<std::string> income{};
  std::optional<std::string> portfolio{};
  template <class V>
  void visitFields(V&& v) {
    v("", source, {.inline_ = true});
    v("floor", floor, {.blank = "0", .blankclass = "rate"});
    v("income", income);
    v("portfolio", portfolio);
  }
};

}  // namespace

base::Error rateOrSourceFile::decodeYAML(const yamlx::Node& n, yamlx::Decoder& d) {
  *this = rateOrSourceFile{};
  if (n.Kind == yamlx::NullNode) return {};
  if (n.Kind == yamlx::ScalarNode) {
    if (n.Tag() == yamlx::ScalarTag::Null) return {};
    if (yamlx::IsNumberScalar(n)) {
      double x = 0;
      QV_TRY(d.decode(n, x));
      number = x;
      return {};
    }
    const std::string text = n.ScalarText();
    if (text == "portfolio") {
      portfolio = true;
      return {};
    }
    return base::Errorf("%q: give a rate (0.04), a rate source ({tenor: 5y, scalar: 1, spread: 0.02} "
                        "or {rate: 0.04}), or, for an earned rate, %s",
                        text, "portfolio");
  }
  rateOrSourceMap m;
  QV_TRY(d.decode(n, m));
  if (m.income || m.portfolio) {
    portfolio = true;
    pool = std::move(m.portfolio);
    income = std::move(m.income);
    if (m.source.rate) mixed.emplace_back("rate");
    if (m.source.tenor) mixed.emplace_back("tenor");
    if (m.source.scalar) mixed.emplace_back("scalar");
    if (m.source.spread) mixed.emplace_back("spread");
    if (m.floor) mixed.emplace_back("floor");
    return {};
  }
  file = std::move(m.source);
  floor = m.floor;
  return {};
}

base::Outcome<rateOrSourceFile::built> rateOrSourceFile::build(std::string_view name, bool floored) const {
  if (portfolio)
    return base::Errorf("%s: %s is an earned rate (earned_rate: %s); give a rate or a rate source here", name,
                        "portfolio", "portfolio");
  if (number) return built{.source = scenarios::RateSource{.Rate = *number, .Scalar = 1}};
  std::vector<base::Error> errs;
  built out;
  if (base::Result<scenarios::RateSource> s = file.build(name)) out.source = std::move(*s);
  else errs.push_back(s.error());
  if (floor) {
    if (!floored) {
      errs.push_back(base::Errorf("%s.floor: this rate takes no floor", name));
    } else {
      if (base::Error e = yamlx::AboveMinusOne(base::Sprintf("%s.floor", name), *floor)) errs.push_back(e);
      out.floor = floor;
    }
  }
  return {std::move(out), base::Join(std::move(errs))};
}

base::Outcome<scenarios::RateSource> rateOrSourceFile::buildSource(std::string_view name) const {
  base::Outcome<built> b = build(name, false);
  if (!b.has_value()) return b.error();
  return {std::move(b->source), b.error()};
}

std::pair<Varying<scenarios::RateSource>, base::Error> buildRiskFree(std::string_view strategyKey,
                                                                     const Varying<rateOrSourceFile>* written) {
  const std::string name = strategyKey.empty() ? std::string("renewal.pricing.risk_free")
                                               : base::Sprintf("%s.renewal.pricing.risk_free", strategyKey);
  if (written == nullptr || !written->rules) {
    Varying<scenarios::RateSource> out;
    out.name = name;
    rule<scenarios::RateSource> r;
    r.value = scenarios::RateSource{.Scalar = 1};
    out.rules = std::make_shared<const std::vector<rule<scenarios::RateSource>>>(
        std::vector<rule<scenarios::RateSource>>{std::move(r)});
    return {std::move(out), base::Error{}};
  }
  return mapVarying<scenarios::RateSource, rateOrSourceFile>(
      [name](const rateOrSourceFile& f) { return f.buildSource(name); }, written->Named(name));
}

base::Error checkEarnedPool(std::string_view name, const std::optional<std::string>& pool) {
  if (!pool || *pool == "ALL") return {};
  return base::Errorf("%s: earned rate portfolio %s: only %s in this release; tagged portfolios come later", name,
                      *pool, "ALL");
}

base::Result<scenarios::RateSource> rateOrSourceFile::buildEarned(std::string_view name) const {
  if (!portfolio) {
    base::Outcome<scenarios::RateSource> s = buildSource(name);
    if (!s.ok()) return s.error();
    return std::move(*s);
  }
  std::vector<base::Error> errs;
  // Rate-source keys written beside the pool would be silently lost.
  if (!mixed.empty())
    errs.push_back(base::Errorf(
        "%s: the asset pool's earned rate takes portfolio and income, not %s (the target spread is target_spread)",
        name, base::Join(mixed, ", ")));
  if (base::Error e = checkEarnedPool(base::Sprintf("%s.portfolio", name), pool)) errs.push_back(e);
  scenarios::RateSource s{.Scalar = 1, .Portfolio = true};
  if (income) {
    base::Result<std::string> word = yamlx::Choice(base::Sprintf("%s.income", name), *income, {"net", "gross"});
    if (!word) errs.push_back(word.error());
    else s.Gross = *word == "gross";
  }
  if (!errs.empty()) return base::Join(std::move(errs));
  return s;
}

Hedge hedgeFile::build(block& b) const {
  Hedge h{.CashFlows = switchOr(CashFlows, false), .TermInProgressPayoff = switchOr(TermInProgressPayoff, false)};
  if (h.TermInProgressPayoff && !h.CashFlows) {
    b.errorf("hedge.term_in_progress_payoff is not read: the hedge's cash flows are off (give hedge.cash_flows: "
             "true, or leave term_in_progress_payoff out)");
    h.TermInProgressPayoff = false;
  }
  return h;
}

}  // namespace quorvelin::assumptions
