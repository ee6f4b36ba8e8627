#include "runner/attribute_checks.h"

#include <algorithm>
#include <set>

#include "base/format.h"
#include "base/path.h"
#include "base/strings.h"
#include "layout/layout.h"

namespace quorvelin::runner {

namespace {

// The words of the built-in characteristics in warnings.
std::string_view builtinWords(std::string_view field) {
  if (field == "sex") return "sex";
  if (field == "issue_age") return "issue age";
  if (field == "plan_code") return "plan";
  if (field == "uw_class") return "underwriting class";
  if (field == "smoker") return "smoker status";
  if (field == "cohort") return "cohort";
  return field;
}

struct attributeChecker {
  const layout::Layout& lay;
  std::vector<std::string> declared;
  std::set<std::string> numbers;
  std::set<std::string> reported;
  std::vector<base::Error> errs;

  bool isDeclared(const std::string& a) const {
    return std::find(declared.begin(), declared.end(), a) != declared.end();
  }

  void check(const std::string& file, const std::vector<assumptions::AttributeUse>& uses) {
    for (const assumptions::AttributeUse& u : uses) {
      const bool known = isDeclared(u.Attribute);
      if (!u.Column.empty()) {
        if (known) {
          if (u.Range && !numbers.contains(u.Attribute))
            errs.push_back(base::Errorf(
                "%s %s: column %s holds numbers, applied \"and up\", but layout %q (%s) does not declare attribute "
                "%s kind: number",
                u.Key, u.Table, u.Column, lay.Name, lay.SourceFile, u.Attribute));
        } else if (reported.insert(u.Table + std::string(1, '\0') + u.Column).second) {
          errs.push_back(base::Errorf(
              "%s %s: column %s is not a field of this product's in-force file. Map it under columns, or declare the "
              "column in the file format",
              u.Key, u.Table, u.Column));
        }
        continue;
      }
      if (known) {
        if (u.Range && !numbers.contains(u.Attribute))
          errs.push_back(base::Errorf(
              "%s: %s matches in-force attribute %s on a range (between, at_least, at_most), but layout %q (%s) does "
              "not declare it kind: number",
              file, u.Key, u.Attribute, lay.Name, lay.SourceFile));
      } else if (reported.insert(file + u.Key + std::string(1, '\0') + u.Attribute).second) {
        errs.push_back(base::Errorf("%s: %s %s in-force attribute %s, which layout %q (%s) does not declare%s", file,
                                    u.Key, u.FromInforce ? "reads a value from" : "matches on", u.Attribute,
                                    lay.Name, lay.SourceFile, attributeHint(u.Attribute, declared)));
      }
    }
  }
};

}  // namespace

int editDistance(std::string_view a, std::string_view b) {
  std::vector<int> prev(b.size() + 1), cur(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) prev[j] = static_cast<int>(j);
  for (size_t i = 1; i <= a.size(); ++i) {
    cur[0] = static_cast<int>(i);
    for (size_t j = 1; j <= b.size(); ++j) {
      const int sub = prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, sub});
    }
    std::swap(prev, cur);
  }
  return prev[b.size()];
}

std::string attributeHint(std::string_view name, const std::vector<std::string>& declared) {
  std::string out = declared.empty()
                        ? std::string(" (it declares no attributes: add it under attributes:, with its column")
                        : base::Sprintf(" (its attributes are %s", base::Join(declared, ", "));
  std::vector<std::string_view> candidates(declared.begin(), declared.end());
  for (std::string_view k : assumptions::ReservedRuleKeys()) candidates.push_back(k);
  const int limit = std::max(2, static_cast<int>(name.size() / 3));
  std::string_view best;
  int bestDist = limit + 1;
  for (std::string_view c : candidates) {
    const int d = editDistance(name, c);
    if (d < bestDist) {
      best = c;
      bestDist = d;
    }
  }
  if (bestDist <= limit) out += base::Sprintf("; did you mean %s?", best);
  return out + ")";
}

std::pair<assumptions::Attributes, assumptions::Attributes> lineAttributes(const assumptions::Basis& basis,
                                                                           const TreatySet* treaties) {
  return {assumptions::AttributeUsesOf(basis), treaties ? treaties->Reads : assumptions::Attributes{}};
}

base::Error checkAttributes(const assumptions::Basis& basis, const TreatySet* treaties,
                            const projection::InforceLayout& layout) {
  const layout::Layout& lay = layout.Layout();
  attributeChecker c{lay, lay.Attributes(), {}, {}, {}};
  for (const std::string& n : lay.NumberAttributes()) c.numbers.insert(n);
  auto [own, ceded] = lineAttributes(basis, treaties);
  c.check(basis.SourceFile, own.Uses);
  if (treaties != nullptr) c.check(treaties->SourceFile, ceded.Uses);
  return base::Join(std::move(c.errs));
}

std::vector<std::string> unmappedWarnings(std::string_view line, const assumptions::Basis& basis,
                                          const TreatySet* treaties, const projection::InforceLayout& layout) {
  auto [own, ceded] = lineAttributes(basis, treaties);
  const assumptions::Attributes all = own.Join(ceded);
  const layout::Layout& lay = layout.Layout();
  std::vector<std::string> out;
  for (const std::string& field : all.BuiltinNames()) {
    if (lay.Maps(field)) continue;
    out.push_back(base::Sprintf(
        "line %s: the assumptions vary by %s (%s), but layout %s does not map %s: every record takes the rules that "
        "do not name it",
        line, builtinWords(field), base::Join(all.BuiltinKeys(field), ", "), base::filepath::Base(lay.SourceFile),
        field));
  }
  return out;
}

void printAttributeReads(std::ostream& log, const assumptions::Basis& basis, const TreatySet* treaties,
                         const projection::InforceLayout& layout) {
  auto [own, ceded] = lineAttributes(basis, treaties);
  for (const assumptions::AttributeUse& u : own.Join(ceded).FromInforce())
    log << base::Sprintf("from file   %s reads in-force attribute %s (%s)\n", u.Key, u.Attribute,
                         layout.Layout().AttributeSource(u.Attribute));
}

}  // namespace quorvelin::runner
