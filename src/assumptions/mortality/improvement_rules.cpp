#include "assumptions/mortality/improvement_rules.h"

#include <memory>
#include <vector>


namespace quorvelin::assumptions {

template class Varying<improvementFile>;

Varying<improvementFile> defaultImprovementInput() {
  Varying<improvementFile> v;
  rule<improvementFile> r;
  r.value.Rate = 0;
  r.value.Type = "generational";
  r.value.BaseYear = 2015;
  v.rules = std::make_shared<const std::vector<rule<improvementFile>>>(std::vector<rule<improvementFile>>{r});
  return v;
}

std::pair<Varying<MortalityImprovement>, base::Error> convertImprovement(const Varying<improvementFile>& input,
                                                                         std::string_view liabilityPath) {
  const scaleLoader load = cachedScales(liabilityPath);
  // A block that fails keeps what was built of it in its rule.
  const std::function<base::Outcome<MortalityImprovement>(const improvementFile&)> f =
      [load](const improvementFile& block) { return build(block, load); };
  return mapVarying<MortalityImprovement, improvementFile>(f, input);
}

}  // namespace quorvelin::assumptions
