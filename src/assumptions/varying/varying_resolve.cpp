// Resolution that does not depend on the value type: conditions against a
// record or a holding, and the messages of the resolvers.
#include <algorithm>

#include "assumptions/varying/varying.h"
#include "base/strings.h"

namespace quorvelin::assumptions {

namespace {

// The number a cell holds, trimmed; none for a blank or non-numeric cell.
std::optional<double> cellNumber(std::string_view cell) {
  base::Result<double> x = yamlx::ParseFinite(base::TrimASCIISpace(cell));
  if (!x) return std::nullopt;
  return *x;
}

template <class C, class V>
bool among(const C& list, const V& v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

}  // namespace

bool numRange::contains(std::string_view cell) const {
  std::optional<double> x = cellNumber(cell);
  return x && lo <= *x && *x <= hi;
}

bool match::matches(const Policy& p) const {
  if (sex && *sex != p.Sex) return false;
  if (ageMax >= 0 && (p.IssueAge < ageMin || p.IssueAge > ageMax)) return false;
  if (!plans.empty() && !among(plans, p.PlanCode)) return false;
  if (!classes.empty() && !among(classes, p.UWClass)) return false;
  if (smoker && *smoker != p.Smoker) return false;
  if (!cohorts.empty() && !among(cohorts, p.Cohort)) return false;
  for (const auto& [name, texts] : attrs) {
    const std::string_view text = p.Attr(name);
    if (among(texts, text)) continue;
    if (!p.IsNumber(name)) return false;
    auto nums = attrNums.find(name);
    if (nums == attrNums.end()) return false;
    std::optional<double> x = cellNumber(text);
    if (!x || !among(nums->second, *x)) return false;
  }
  for (const auto& [name, range] : ranges)
    if (!range.contains(p.Attr(name))) return false;
  return true;
}

bool match::matchesHolding(const Holding& h) const {
  for (const auto& [name, texts] : attrs)
    if (!among(texts, h.Field(name))) return false;
  return true;
}

bool match::none() const {
  return !sex && ageMax < 0 && plans.empty() && classes.empty() && !smoker && cohorts.empty() && attrs.empty() &&
         ranges.empty();
}

bool match::sameBesidesClasses(const match& o) const {
  return sex == o.sex && ageMin == o.ageMin && ageMax == o.ageMax && plans == o.plans && smoker == o.smoker &&
         cohorts == o.cohorts && attrs == o.attrs && attrNums == o.attrNums && ranges == o.ranges;
}

size_t agesIndex(const ruleCore& r, size_t len, const Policy& p, int64_t from) {
  int64_t i = 0;
  if (r.tkind == 4) i = p.IssueAge;
  else if (r.tkind == 0) i = p.IssueAge + from / 12;  // completed years: truncated
  else return anniversaryView(r.tkind, r.tfirst, len, from, p);
  const int64_t last = static_cast<int64_t>(len) - 1;
  return static_cast<size_t>(std::clamp<int64_t>(i, 0, last));
}

base::Error noRuleMatches(const varyingCore& v, const Policy& p) {
  return base::Errorf("%s: no rule matches %v", v.Key(), p);
}

base::Error notInCodes(const varyingCore& v, const Policy& p) {
  return base::Errorf("%s: in-force attribute %s = %q is not in codes, and there is no default", v.Key(), v.codesOf,
                      p.Attr(v.codesOf));
}

base::Error badCell(const varyingCore& v, const std::string& attr, std::string_view text, const base::Error& err) {
  return base::Errorf("%s: in-force attribute %s = %q is not a %s", v.Key(), attr, text, yamlx::Number(err));
}

base::Error badConversion(const varyingCore& v, const std::string& attr, std::string_view text,
                          const base::Error& err) {
  return base::Errorf("%s: in-force attribute %s = %q: %w", v.Key(), attr, text, err);
}

base::Error blankCell(const varyingCore& v, const std::string& attr) {
  return base::Errorf("%s: in-force attribute %s is blank, and from_inforce has no default", v.Key(), attr);
}

base::Error noNumber() { return base::New("takes no number from the in-force file"); }

base::Error holdingNoRuleMatches(const varyingCore& v, const Holding& h) {
  if (!v.codesOf.empty())
    return base::Errorf("%s: %s: %s = %q is not in codes, and there is no default", v.Key(), h.Label(), v.codesOf,
                        h.Field(v.codesOf));
  return base::Errorf("%s: no rule matches %v", v.Key(), h);
}

base::Error holdingBadCell(const varyingCore& v, const Holding& h, const std::string& attr, std::string_view text,
                           const base::Error& err) {
  return base::Errorf("%s: %s: holdings attribute %s = %q is not a %s", v.Key(), h.Label(), attr, text,
                      yamlx::Number(err));
}

base::Error holdingBadConversion(const varyingCore& v, const Holding& h, const std::string& attr,
                                 std::string_view text, const base::Error& err) {
  return base::Errorf("%s: %s: holdings attribute %s = %q: %w", v.Key(), h.Label(), attr, text, err);
}

base::Error holdingBlankCell(const varyingCore& v, const Holding& h, const std::string& attr) {
  return base::Errorf("%s: %s: holdings attribute %s is blank, and from_holdings has no default", v.Key(), h.Label(),
                      attr);
}

}  // namespace quorvelin::assumptions
