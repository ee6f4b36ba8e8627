#include "assumptions/varying/rowtable.h"

#include <algorithm>
#include <tuple>

#include "assumptions/varying/table_ref.h"
#include "assumptions/varying/tableindex.h"
#include "assumptions/varying/varying.h"
#include "base/strings.h"

namespace quorvelin::assumptions {

const std::shared_ptr<const ruleRow>& missRow() {
  static const std::shared_ptr<const ruleRow> row = std::make_shared<const ruleRow>(ruleRow{nullptr, true});
  return row;
}

bool rowTable::matchesAny(const Policy& p) const {
  for (size_t i = 0; i < whens_->size(); ++i)
    if ((*whens_)[i].matches(p)) return i != closing_;
  return true;
}

bool rowTable::applies(const Policy& p) const { return whens_->at(closing_).matches(p); }

base::Error decodeRuleTable(const varyingCore& v, ruleCore& r, std::string_view key, const yamlx::Node& value,
                            yamlx::Decoder& d) {
  if (v.holdings)
    return base::Errorf("%s: a rule of holdings takes no table of its own; give the table for the whole key",
                        "from_table");
  if (!r.row) {
    auto row = std::make_shared<ruleRow>();
    row->pending = std::make_shared<pendingTable>();
    row->pending->key = v.path;
    r.row = std::move(row);
  }
  pendingTable& t = *r.row->pending;
  const std::string blankOrText = isBlankNode(value) ? std::string() : yamlx::GenericText(value);
  if (key == "apply") {
    base::Result<std::vector<yamlx::Op>> ops = decodeApply(value, d);
    if (!ops) return ops.error();
    t.ops = std::move(*ops);
  } else if (key == "between") {
    QV_ASSIGN_OR_RETURN(t.file.Between, checkBetween(v.path, blankOrText));
  } else if (key == "past_last_row") {
    QV_ASSIGN_OR_RETURN(t.file.PastRow, pastRowRule(&value));
  } else if (key == "past_last_column") {
    QV_ASSIGN_OR_RETURN(t.file.PastColumn, pastColumnRule(&value));
  } else if (key == "from_table") {
    std::string file = value.Kind == yamlx::ScalarNode ? base::TrimSpace(value.ScalarText()) : "";
    if (file.empty()) return base::Errorf("%s takes a file name", "from_table");
    t.file.File = std::move(file);
  }
  return {};
}

std::pair<std::vector<std::string>, bool> both(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.empty()) return {b, true};
  if (b.empty()) return {a, true};
  std::vector<std::string> out;
  for (const std::string& x : a)
    if (std::find(b.begin(), b.end(), x) != b.end()) out.push_back(x);
  const bool any = !out.empty();
  return {std::move(out), any};
}

andResult andMatch(const match& a, const match& b, match& out) {
  out = a;
  if (b.sex) {
    if (a.sex && *a.sex != *b.sex) return {};
    out.sex = b.sex;
  }
  if (b.smoker) {
    if (a.smoker && *a.smoker != *b.smoker) return {};
    out.smoker = b.smoker;
  }
  if (b.ageMax >= 0) {
    if (a.ageMax < 0) {
      out.ageMin = b.ageMin;
      out.ageMax = b.ageMax;
    } else {
      out.ageMin = std::max(a.ageMin, b.ageMin);
      out.ageMax = std::min(a.ageMax, b.ageMax);
      if (out.ageMax < out.ageMin) return {};
    }
  }
  for (auto [mine, theirs, into] : {std::tuple{&a.plans, &b.plans, &out.plans},
                                    std::tuple{&a.cohorts, &b.cohorts, &out.cohorts},
                                    std::tuple{&a.classes, &b.classes, &out.classes}}) {
    auto [list, ok] = both(*mine, *theirs);
    if (!ok) return {};
    *into = std::move(list);
  }
  static const std::vector<std::string> none;
  for (const auto& [name, texts] : b.attrs) {
    auto has = a.attrs.find(name);
    auto [list, ok] = both(has == a.attrs.end() ? none : has->second, texts);
    if (!ok) return {};
    out.attrs[name] = std::move(list);
    auto bNums = b.attrNums.find(name);
    if (has != a.attrs.end()) {
      std::vector<double> kept;
      if (auto aNums = a.attrNums.find(name); aNums != a.attrNums.end() && bNums != b.attrNums.end())
        for (double x : aNums->second)
          if (std::find(bNums->second.begin(), bNums->second.end(), x) != bNums->second.end()) kept.push_back(x);
      if (kept.empty()) out.attrNums.erase(name);
      else out.attrNums[name] = std::move(kept);
    } else if (bNums != b.attrNums.end()) {
      out.attrNums[name] = bNums->second;
    }
  }
  for (const auto& [name, range] : b.ranges) {
    if (a.attrs.contains(name))
      return {false, base::Errorf("%s is a condition of the rule and a number column of its table", name)};
    auto held = out.ranges.find(name);
    if (held == out.ranges.end()) {
      out.ranges[name] = range;
      continue;
    }
    const numRange joint{std::max(held->second.lo, range.lo), std::min(held->second.hi, range.hi)};
    if (joint.lo > joint.hi) return {};
    held->second = joint;
  }
  for (const auto& [name, range] : a.ranges)
    if (b.attrs.contains(name))
      return {false, base::Errorf("%s is a range of the rule and a column of its table", name)};
  return {true, {}};
}

}  // namespace quorvelin::assumptions
