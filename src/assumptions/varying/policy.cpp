#include "assumptions/varying/policy.h"

#include <algorithm>

#include "base/format.h"
#include "base/strings.h"
#include "yamlx/checks.h"

namespace quorvelin::assumptions {

const std::vector<std::string_view> UWClasses = {"substandard", "standard", "standard_plus", "preferred",
                                                 "super_preferred"};
const std::vector<std::string_view> residualNames = {"residual", "residual_standard", "rs"};

std::string_view attrText(const AttrMap* attrs, const std::string& name) {
  if (attrs == nullptr) return {};
  auto it = attrs->find(name);
  return it == attrs->end() ? std::string_view() : std::string_view(it->second);
}

std::string_view Policy::Attr(const std::string& name) const { return attrText(Attrs.get(), name); }

bool Policy::IsNumber(std::string_view name) const {
  return Numbers && std::find(Numbers->begin(), Numbers->end(), name) != Numbers->end();
}

std::string Policy::String() const {
  std::string s = base::Sprintf("sex %v, issue age %d, plan %q, uw class %q, smoker %q, cohort %q",
                                assumptions::String(Sex), IssueAge, PlanCode, UWClass, Smoker, Cohort);
  appendAttrTexts(s, Attrs.get());
  return s;
}

void appendAttrTexts(std::string& s, const AttrMap* attrs) {
  if (attrs == nullptr) return;
  std::vector<const AttrMap::value_type*> sorted;
  sorted.reserve(attrs->size());
  for (const auto& a : *attrs) sorted.push_back(&a);
  std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
  for (const auto* a : sorted) s += base::Sprintf(", %s %q", a->first, a->second);
}

std::shared_ptr<const AttrMap> MakeAttrs(std::initializer_list<std::pair<const std::string, std::string>> attrs) {
  return std::make_shared<const AttrMap>(attrs);
}

std::string normUWClass(std::string_view text) {
  std::string s = base::ToLower(base::TrimSpace(text));
  for (char& c : s)
    if (c == ' ' || c == '-') c = '_';
  return s;
}

base::Result<UWClass> ParseUWClass(std::string_view text) {
  // Most records give a class as the lists spell it: found without a copy.
  // A text with a space or "-" takes the normalising path below.
  char buf[32];
  if (std::optional<std::string_view> l = base::LowerASCII(base::TrimASCIISpace(text), buf);
      l && l->find_first_of(" -") == std::string_view::npos && *l != "standard+") {
    if (std::find(residualNames.begin(), residualNames.end(), *l) != residualNames.end()) return UWClass("standard");
    if (std::find(UWClasses.begin(), UWClasses.end(), *l) != UWClasses.end()) return UWClass(*l);
  }
  const std::string n = normUWClass(text);
  if (n == "standard+") return UWClass("standard_plus");
  if (std::find(residualNames.begin(), residualNames.end(), n) != residualNames.end()) return UWClass("standard");
  if (std::find(UWClasses.begin(), UWClasses.end(), n) != UWClasses.end()) return n;
  return base::Errorf("%w (residual standard is read as standard)", yamlx::ChoiceError("uw_class", text, UWClasses));
}

base::Result<SmokerStatus> ParseSmokerStatus(std::string_view text) {
  char buf[16];
  if (std::optional<std::string_view> l = base::LowerASCII(base::TrimASCIISpace(text), buf)) {
    if (*l == "s" || *l == "sm" || *l == "smoker") return SmokerStatus("smoker");
    if (*l == "ns" || *l == "nonsmoker") return SmokerStatus("nonsmoker");
  }
  std::string s;
  for (char c : base::ToLower(base::TrimSpace(text)))
    if (c != '-' && c != '_' && c != ' ') s += c;
  if (s == "s" || s == "sm" || s == "smoker") return SmokerStatus("smoker");
  if (s == "ns" || s == "nonsmoker") return SmokerStatus("nonsmoker");
  return yamlx::ChoiceError("smoker", text, {"smoker", "nonsmoker"});
}

}  // namespace quorvelin::assumptions
