#include "scenarios/tenor.h"

#include <vector>

#include "base/format.h"
#include "base/strconv.h"
#include "base/strings.h"
#include "yamlx/checks.h"

namespace quorvelin::scenarios {

base::Result<Tenor> ParseTenor(std::string_view label) {
  // ^([1-9][0-9]*)([my])$, checked by hand: the label is short and ASCII.
  const bool shaped = label.size() >= 2 && label[0] >= '1' && label[0] <= '9' &&
                      (label.back() == 'm' || label.back() == 'y');
  std::string_view digits = shaped ? label.substr(0, label.size() - 1) : std::string_view();
  bool allDigits = shaped;
  for (char c : digits) allDigits = allDigits && base::IsASCIIDigit(c);
  if (!allDigits) {
    return base::Errorf("tenor %q must be a whole number of months or years, such as 3m or 10y", label);
  }
  base::Result<int64_t> n = base::ParseInt(digits, 10, 64);
  if (!n) return base::Errorf("tenor %q: %w", label, n.error());
  if (label.back() == 'm') return Tenor{.Label = std::string(label), .Months = *n};
  if (*n > MaxTenorYears) return base::Errorf("tenor %q is too large in months", label);
  return Tenor{.Label = std::string(label), .Months = *n * 12};
}

base::Result<int> TenorIndex(std::span<const Tenor> tenors, std::string_view label) {
  QV_ASSIGN_OR_RETURN(Tenor want, ParseTenor(label));
  for (size_t i = 0; i < tenors.size(); ++i) {
    if (tenors[i].Months == want.Months) return static_cast<int>(i);
  }
  return base::Errorf("tenor %s is not in the interest rate scenarios", label);
}

base::Error SameTerm(const Tenor& a, const Tenor& b) {
  if (a.Months != b.Months) return {};
  return base::Errorf("tenors %s and %s are the same term", a.Label, b.Label);
}

bool RateDefinition::IsAnnualSpot() const {
  return (Type.empty() || Type == "spot") && (Compounding.empty() || Compounding == "annual");
}

base::Result<RateDefinition> Definition(const std::optional<RatesBlock>& block) {
  RateDefinition def{.Type = "spot", .Compounding = "annual"};
  if (!block) return def;
  std::vector<base::Error> errs;
  if (block->Type) {
    base::Result<std::string> t = yamlx::Choice("rates.type", *block->Type, {"spot", "par"});
    if (t) def.Type = *t;
    else errs.push_back(t.error());
  }
  if (block->Compounding) {
    base::Result<std::string> c =
        yamlx::Choice("rates.compounding", *block->Compounding, {"annual", "semiannual", "continuous"});
    if (c) def.Compounding = *c;
    else errs.push_back(c.error());
  }
  if (!errs.empty()) return base::Join(std::move(errs));
  return def;
}

}  // namespace quorvelin::scenarios
