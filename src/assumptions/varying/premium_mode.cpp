#include "assumptions/varying/premium_mode.h"

#include <algorithm>

#include "yamlx/checks.h"

namespace quorvelin::assumptions {

namespace {
constexpr std::string_view premiumModeKey = "premium.mode";
}  // namespace

std::pair<Varying<std::string>, base::Error> premiumModeOf(const Varying<std::string>* written) {
  if (written == nullptr) {
    Varying<std::string> out;
    out.rules = std::make_shared<const std::vector<rule<std::string>>>(1);
    return {std::move(out), base::Error{}};
  }
  return mapVarying<std::string, std::string>(
      [](const std::string& text) { return yamlx::Choice(premiumModeKey, text, PremiumModeValues); },
      written->Named(std::string(premiumModeKey)));
}

bool GivesMode(const Varying<std::string>& mode) {
  const std::vector<std::string> texts = mode.Values();
  return std::any_of(texts.begin(), texts.end(), [](const std::string& t) { return !t.empty(); });
}

}  // namespace quorvelin::assumptions
