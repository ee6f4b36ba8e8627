#include "assumptions/blocks/chargebacks.h"

#include <memory>
#include <utility>
#include <vector>

#include "assumptions/varying/block.h"
#include "yamlx/checks.h"
#include "yamlx/decode.h"

namespace quorvelin::assumptions {

template class Varying<ChargebackBase>;

namespace {
constexpr std::string_view chargebackBaseKey = "commissions.chargebacks.base";
}  // namespace

std::pair<Varying<ChargebackBase>, base::Error> chargebackBaseOf(const Varying<std::string>* written) {
  if (written == nullptr) {
    Varying<ChargebackBase> out;
    out.name = std::string(chargebackBaseKey);
    rule<ChargebackBase> r;
    r.value = ChargebackBase{std::string(ChargebackBaseValues[0])};
    out.rules = std::make_shared<const std::vector<rule<ChargebackBase>>>(std::vector{std::move(r)});
    return {std::move(out), base::Error{}};
  }
  return mapVarying<ChargebackBase, std::string>(
      [](const std::string& text) -> base::Result<ChargebackBase> {
        QV_ASSIGN_OR_RETURN(std::string word, yamlx::Choice(chargebackBaseKey, text, ChargebackBaseValues));
        return ChargebackBase{std::move(word)};
      },
      written->Named(std::string(chargebackBaseKey)));
}

namespace {
// A list input named under the block, empty when absent, its shares checked.
Varying<std::vector<double>> chargebackShares(block& b, const std::optional<Varying<std::vector<double>>>& written,
                                              std::string_view key) {
  Varying<std::vector<double>> v = orNone(b, written, key, std::vector<double>{});
  for (base::Error& e : v.Validate(Check<std::vector<double>>(
           [](std::string_view name, const std::vector<double>& xs) { return yamlx::Units(name, xs); }, v.name)))
    b.errs.push_back(std::move(e));
  return v;
}
}  // namespace

std::pair<Chargebacks, base::Error> chargebacksFile::build() const {
  block b{.key = "commissions.chargebacks", .errs = {}, .declared = nullptr};
  Chargebacks out;
  auto [base, err] = chargebackBaseOf(Base ? &*Base : nullptr);
  out.Base = std::move(base);
  if (err) b.errs.push_back(err);
  out.Death = chargebackShares(b, Death, "death_by_policy_year");
  out.Lapse = chargebackShares(b, Lapse, "lapse_by_policy_year");
  return {std::move(out), b.Err()};
}

base::Result<PolicyChargebacks> Chargebacks::For(const Policy& p) const {
  base::Result<Resolved<ChargebackBase>> base = Base.For(p);
  // The shares stay the rules' own lists, as views: a policy's copy writes
  // no reference count.
  base::Result<std::shared_ptr<const std::vector<double>>> death = Death.ViewFor(p);
  base::Result<std::shared_ptr<const std::vector<double>>> lapse = Lapse.ViewFor(p);
  std::vector<base::Error> errs;
  if (!base) errs.push_back(base.error());
  if (!death) errs.push_back(death.error());
  if (!lapse) errs.push_back(lapse.error());
  if (!errs.empty()) return base::Join(std::move(errs));
  return PolicyChargebacks{.Base = **base, .Death = EndingVector(std::move(*death)), .Lapse = EndingVector(std::move(*lapse))};
}

bool Chargebacks::AnyLapse() const {
  for (const std::vector<double>& list : Lapse.Values())
    for (double x : list)
      if (x != 0) return true;
  return false;
}

std::pair<Chargebacks, base::Error> ReadChargebacks(std::string_view yaml) {
  chargebacksFile f;
  if (base::Error e = yamlx::Decode(yaml, f)) return {Chargebacks{}, e};
  return f.build();
}

}  // namespace quorvelin::assumptions
