#include "assumptions/blocks/modal_factors.h"

#include <string_view>
#include <vector>

#include "yamlx/checks.h"

namespace quorvelin::assumptions {

template class Varying<ModalFactors>;
template class Varying<modalFactorsFile>;

base::Outcome<ModalFactors> modalFactorsFile::build() const {
  ModalFactors out;
  std::vector<base::Error> errs;
  auto take = [&errs](std::string_view key, const std::optional<double>& f, double& to) {
    if (!f) return;
    if (base::Error e = yamlx::Positive(key, *f)) errs.push_back(e);
    to = *f;
  };
  take("annual", Annual, out.Annual);
  take("semiannual", Semiannual, out.Semiannual);
  take("quarterly", Quarterly, out.Quarterly);
  take("monthly", Monthly, out.Monthly);
  return {out, base::Join(std::move(errs))};
}

std::pair<Varying<ModalFactors>, base::Error> convertModalFactors(const Varying<modalFactorsFile>& written) {
  return mapVarying<ModalFactors, modalFactorsFile>([](const modalFactorsFile& m) { return m.build(); }, written);
}

}  // namespace quorvelin::assumptions
