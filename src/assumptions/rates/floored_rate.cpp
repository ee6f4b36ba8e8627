#include "assumptions/rates/floored_rate.h"

#include <cmath>

#include "base/format.h"
#include "yamlx/checks.h"
#include "yamlx/decode.h"

namespace quorvelin::assumptions {

template class Varying<flooredRateFile>;
template class Varying<FlooredRate>;

base::Error flooredRateFile::decodeYAML(const yamlx::Node& n, yamlx::Decoder& d) {
  *this = flooredRateFile{};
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
    if (text == "portfolio")
      return base::Errorf("%s is an earned rate (earned_rate: %s); give a rate or a rate source here", "portfolio",
                          "portfolio");
    return base::Errorf("%q: give a rate (0.04) or a rate source ({tenor: 5y, scalar: 1, spread: 0.02} or "
                        "{rate: 0.04})",
                        text);
  }
  flooredRateMap m;
  QV_TRY(d.decode(n, m));
  Map = std::move(m);
  return {};
}

base::Outcome<FlooredRate> buildFloored(const flooredRateFile& f, std::string_view name, bool floored,
                                        const rateCheck& check) {
  if (f.number)
    return {FlooredRate{.Source = scenarios::RateSource{.Rate = *f.number, .Scalar = 1}}, check(name, *f.number)};
  if (!f.Map) return FlooredRate{.Source = scenarios::RateSource{.Scalar = 1}};
  std::vector<base::Error> errs;
  FlooredRate out;
  if (base::Result<scenarios::RateSource> s = f.Map->Source.build(name)) {
    out.Source = std::move(*s);
    if (out.Source.Tenor.empty()) {
      if (base::Error e = check(name, out.Source.Rate)) errs.push_back(e);
    }
  } else {
    errs.push_back(s.error());
  }
  if (f.Map->Floor) {
    if (!floored) {
      errs.push_back(base::Errorf("%s.floor: this rate takes no floor", name));
    } else {
      if (base::Error e = yamlx::AboveMinusOne(base::Sprintf("%s.floor", name), *f.Map->Floor)) errs.push_back(e);
      out.Floor = f.Map->Floor;
    }
  }
  return {std::move(out), base::Join(std::move(errs))};
}

Varying<FlooredRate> buildFlooredRate(std::string_view blockKey, const Varying<flooredRateFile>* written,
                                      std::string_view key, bool floored, const rateCheck& check,
                                      std::vector<base::Error>& errs) {
  const std::string name = blockKey.empty() ? std::string(key) : base::Sprintf("%s.%s", blockKey, key);
  if (written == nullptr || !written->rules) {
    Varying<FlooredRate> out;
    out.name = name;
    rule<FlooredRate> r;
    r.value = FlooredRate{.Source = scenarios::RateSource{.Scalar = 1}};
    out.rules = std::make_shared<const std::vector<rule<FlooredRate>>>(std::vector<rule<FlooredRate>>{std::move(r)});
    return out;
  }
  const Varying<flooredRateFile> named = written->Named(name);
  auto [built, err] = mapVarying<FlooredRate, flooredRateFile>(
      [name, floored, check](const flooredRateFile& f) { return buildFloored(f, name, floored, check); }, named);
  if (err) errs.push_back(err);
  return std::move(built);
}

Varying<scenarios::RateSource> chargedRateSources(const Varying<FlooredRate>& charged) {
  auto [out, err] = mapVarying<scenarios::RateSource, FlooredRate>(
      [](const FlooredRate& f) -> base::Result<scenarios::RateSource> { return f.Source; }, charged);
  (void)err;  // taking the source never fails
  return std::move(out);
}

}  // namespace quorvelin::assumptions
