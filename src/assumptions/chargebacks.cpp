#include "assumptions/chargebacks.h"

#include "yamlx/checks.h"

namespace quorvelin::assumptions {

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

}  // namespace quorvelin::assumptions
