#include "assumptions/lapse/read_lapse.h"

#include <cmath>

#include "assumptions/varying/block.h"
#include "yamlx/checks.h"
#include "yamlx/decode.h"

namespace quorvelin::assumptions {

template class Varying<std::shared_ptr<const DynamicLapse>>;
template class Varying<std::shared_ptr<const dynamicLapseFile>>;

base::Result<std::shared_ptr<const DynamicLapse>> buildDynamicLapse(
    const std::shared_ptr<const dynamicLapseFile>& f) {
  base::Error err;
  DynamicLapse d = f ? f->build(err) : dynamicLapseFile{}.build(err);
  if (err) return err;
  return std::make_shared<const DynamicLapse>(std::move(d));
}

std::pair<std::optional<LapseBlock>, base::Error> ReadLapse(std::string_view text) {
  lapseBlockFile file;
  if (base::Error err = yamlx::Decode(text, file)) return {std::nullopt, err};

  block b{.key = "lapse", .errs = {}, .declared = nullptr};
  LapseBlock out;
  out.Scalar = optional(b, file.scalar, "scalar", 1.0);
  out.Additive = optional(b, file.additive, "additive", 0.0);
  out.Skew = optional(b, file.skew_by_policy_year, "skew_by_policy_year", std::vector<double>{});
  if (file.rates_table && file.rates_by_policy_year) {
    b.errs.push_back(base::Errorf("give lapse.rates_by_policy_year or lapse.rates_table, not both"));
  } else if (file.rates_table) {
    out.RatesTable = file.rates_table->File;
  } else {
    out.Rates = optional(b, file.rates_by_policy_year, "rates_by_policy_year", std::vector<double>{});
  }
  const auto units = [&b](Varying<std::vector<double>>& v, const std::string& key) {
    for (base::Error& e : v.Validate([key](const std::vector<double>& l) { return yamlx::Units(key, l); })) {
      b.errs.push_back(std::move(e));
    }
  };
  units(out.Rates, "lapse.rates_by_policy_year");
  units(out.Skew, "lapse.skew_by_policy_year");
  for (base::Error& e : out.Scalar.Validate([](const double& x) {
         return std::isfinite(x) && x >= 0 ? base::Error{} : yamlx::NonNegative("lapse.scalar", x);
       })) {
    b.errs.push_back(std::move(e));
  }
  for (base::Error& e : out.Additive.Validate([](const double& x) {
         return x > -1 && x < 1 ? base::Error{}
                                : base::Errorf("lapse.additive = %v is outside (-1, 1) (an annual rate: 0.01 = 1%% a year)", x);
       })) {
    b.errs.push_back(std::move(e));
  }
  if (file.dynamic) {
    file.dynamic->name = "lapse.dynamic";
    auto [conv, err] = mapVarying<std::shared_ptr<const DynamicLapse>, std::shared_ptr<const dynamicLapseFile>>(
        buildDynamicLapse, *file.dynamic);
    if (err) {
      b.errs.push_back(base::Errorf("lapse.dynamic: %w", err));
    } else {
      out.Dynamic = std::move(conv);
      for (base::Error& e : out.Dynamic.Validate([](const std::shared_ptr<const DynamicLapse>& d) {
             return d ? d->Validate() : base::Error{};
           })) {
        b.errs.push_back(base::Errorf("lapse.dynamic: %w", e));
      }
    }
  }
  return {std::move(out), b.Err()};
}

}  // namespace quorvelin::assumptions
