#include "assumptions/varying/tableindex.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "assumptions/varying/ratetable.h"
#include "base/format.h"
#include "base/strconv.h"
#include "base/strings.h"
#include "yamlx/checks.h"
#include "yamlx/limits.h"

namespace quorvelin::assumptions {
namespace {

constexpr std::array<std::pair<std::string_view, uint8_t>, 6> axisKindCodes{{
    {"policy_year", kindPolicyYear},
    {"calendar_year", kindCalendarYear},
    {"projection_year", kindProjectionYear},
    {"attained_age", kindAttainedAge},
    {"issue_age", kindIssueAge},
    {"post_level_year", kindPostLevelYear},
}};

constexpr std::array<std::string_view, 4> tableIndexNames{"policy_year", "attained_age", "calendar_year",
                                                          "projection_year"};
constexpr std::array<std::string_view, 4> standardIndexNames{"issue_age", "years_waited", "years_to_maturity",
                                                             "post_level_year"};
constexpr std::array<std::string_view, 2> interpolatedIndexNames{"attained_age", "issue_age"};
constexpr std::array<std::string_view, 2> yearIndexNames{"policy_year", "attained_age"};
constexpr std::array<std::string_view, 6> holdingIndexNames{"loan_age",        "years_to_maturity", "time_held",
                                                            "projection_year", "calendar_year",     "tenor"};
constexpr std::array<std::string_view, 7> holdingTableIndexNames{
    "loan_age", "years_to_maturity", "time_held", "projection_year", "calendar_year", "tenor", "wal_at_valuation"};
// What an input read over time accepts beyond its own declaration, in order.
constexpr std::array<std::string_view, 5> overTimeDefaults{"policy_year", "attained_age", "calendar_year",
                                                           "projection_year", "issue_age"};

// The largest age or year any index cell may hold, and the calendar's bounds.
constexpr int maxIndexValue = 150;
constexpr int firstCalendarYear = 1800;
constexpr int lastCalendarYear = 2400;

template <class List>
bool holds(const List& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

std::string blanksForUnderscores(std::string_view name) { return base::ReplaceAll(name, "_", " "); }

void walkOverTime(const base::FieldTable& record, const std::string& prefix,
                  std::map<std::string, std::vector<std::string>>& keys,
                  std::vector<const base::FieldTable*>& path) {
  path.push_back(&record);
  for (const base::FieldInfo& f : record.fields) {
    std::vector<std::string> indexes = FieldIndexes(f);
    if (!indexes.empty()) {
      keys[prefix + f.key] = std::move(indexes);
      continue;
    }
    const base::TypeDesc& type = base::LookThrough(*f.type);
    if (type.kind != base::FieldKind::Record) continue;
    const base::FieldTable& inner = type.fields();
    if (std::find(path.begin(), path.end(), &inner) != path.end()) continue;
    walkOverTime(inner, prefix + f.key + ".", keys, path);
  }
  path.pop_back();
}

}  // namespace

bool axisKind(std::string_view name, uint8_t& code) {
  for (const auto& [n, c] : axisKindCodes)
    if (n == name) {
      code = c;
      return true;
    }
  return false;
}

bool timeKind(std::string_view name, uint8_t& code) {
  if (name != "calendar_year" && name != "projection_year") return false;
  return axisKind(name, code);
}

std::string_view kindWord(uint8_t code) {
  switch (code) {
    case kindPolicyYear: return "policy year";
    case kindCalendarYear: return "calendar year";
    case kindProjectionYear: return "projection year";
    case kindAttainedAge: return "attained age";
    default: return "";
  }
}

std::span<const std::string_view> tableIndexes() { return tableIndexNames; }
std::span<const std::string_view> standardIndexes() { return standardIndexNames; }
std::span<const std::string_view> interpolatedIndexes() { return interpolatedIndexNames; }
std::span<const std::string_view> yearIndexes() { return yearIndexNames; }
std::span<const std::string_view> HoldingIndexes() { return holdingIndexNames; }
std::span<const std::string_view> holdingTableIndexes() { return holdingTableIndexNames; }

std::vector<std::string> parseIndexes(std::string_view text) {
  std::vector<std::string> names;
  for (const std::string& item : base::Split(text, ",")) {
    std::string name = base::TrimSpace(item);
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

std::vector<std::string> FieldIndexes(const base::FieldInfo& field) {
  if (field.tags.index_scope == "holdings")
    return std::vector<std::string>(holdingIndexNames.begin(), holdingIndexNames.end());
  std::vector<std::string> names = parseIndexes(field.tags.indexes);
  if (base::LookThrough(*field.type).overTime || field.tags.index_scope == "policy") {
    for (std::string_view name : overTimeDefaults)
      if (!holds(names, name)) names.emplace_back(name);
  }
  return names;
}

void addOverTimeKeys(const base::FieldTable& record, std::string_view prefix,
                     std::map<std::string, std::vector<std::string>>& keys) {
  std::vector<const base::FieldTable*> path;
  walkOverTime(record, std::string(prefix), keys, path);
}

std::string indexWords(std::span<const std::string> names) {
  std::vector<std::string> words;
  words.reserve(names.size());
  for (const std::string& name : names) words.push_back(blanksForUnderscores(name));
  return yamlx::OrList(words);
}

base::Result<std::string> checkBetween(std::string_view key, std::string_view text) {
  std::string between = base::TrimSpace(text);
  if (between.empty() || between == "step" || between == "interpolate") return between;
  return base::Errorf("%s: between is step or interpolate, not %q", key, between);
}

indexColumnsResult indexColumns(const rateTable& table, std::span<const std::string> header,
                                const std::map<std::string, std::string>& columns) {
  indexColumnsResult out;
  const std::string name = table.label();
  for (size_t i = 0; i < header.size(); i++) {
    std::string text = base::TrimSpace(header[i]);
    std::string kind = base::ToLower(text);
    if (kind == "issue_age" &&
        std::any_of(columns.begin(), columns.end(), [&](const auto& c) { return base::EqualFold(c.first, text); }))
      continue;  // mapped under columns: a key column
    const bool index = holds(tableIndexNames, kind) || (holds(standardIndexNames, kind) && holds(table.indexes, kind)) ||
                       (kind == "issue_age" && table.firstOnly);
    if (!index) continue;
    if (std::any_of(out.axes.begin(), out.axes.end(), [&](const tableAxis& a) { return a.kind == kind; })) {
      out.errs.push_back(base::Errorf("%s: two columns name %s", name, kind));
      continue;
    }
    out.axes.push_back(tableAxis{.kind = std::move(kind), .header = std::move(text), .at = static_cast<int>(i)});
  }
  const std::vector<std::string> reads =
      table.indexes.empty() ? std::vector<std::string>(yearIndexNames.begin(), yearIndexNames.end()) : table.indexes;
  if (!table.firstOnly) {
    for (const tableAxis& a : out.axes)
      if (!holds(reads, a.kind))
        out.errs.push_back(base::Errorf("%s: column %s: this input does not read a table by %s; it reads %s", name,
                                        a.header, blanksForUnderscores(a.kind), indexWords(reads)));
  }
  if (table.firstOnly && out.axes.empty() && table.between == "interpolate") {
    out.errs.push_back(base::Errorf("%s: between applies to a table read over time (by attained age)", name));
    return out;
  }
  if (out.axes.size() > 2)
    out.errs.push_back(base::Errorf("%s: %d index columns; a table steps along one or two (%s)", name,
                                    out.axes.size(), indexWords(reads)));
  const bool alongAge = std::any_of(out.axes.begin(), out.axes.end(),
                                    [](const tableAxis& a) { return holds(interpolatedIndexNames, a.kind); });
  if (table.between == "interpolate" && !alongAge) {
    if (table.firstOnly || holds(table.indexes, "issue_age"))
      out.errs.push_back(base::Errorf(
          "%s: between: interpolate reads between the rows' attained or issue ages, and the table has no "
          "attained_age or issue_age column",
          name));
    else
      out.errs.push_back(base::Errorf(
          "%s: between: interpolate reads between the rows' attained ages, and the table has no attained_age column",
          name));
  }
  return out;
}

base::Result<int> indexValue(const tableAxis& axis, std::string_view cell) {
  const std::string text = base::TrimSpace(cell);
  base::Result<int64_t> parsed = base::Atoi(text);
  if (!parsed) return base::Errorf("%s %q is not a whole number", axis.header, text);
  const int64_t v = *parsed;
  const std::string_view kind = axis.kind;
  if (kind == "attained_age" && (v < 0 || v > maxIndexValue))
    return base::Errorf("%s %d is not an attained age from 0 to %d", axis.header, v, maxIndexValue);
  if (kind == "issue_age" && (v < 0 || v > maxIndexValue))
    return base::Errorf("%s %d is not an issue age from 0 to %d", axis.header, v, maxIndexValue);
  if ((kind == "years_waited" || kind == "years_to_maturity") && (v < 0 || v > maxIndexValue))
    return base::Errorf("%s %d is not a whole number of years from 0 to %d", axis.header, v, maxIndexValue);
  if (kind == "policy_year" || kind == "post_level_year") {
    if (v <= 0) return base::Errorf("%s %q is not a policy year (1, 2, …)", axis.header, text);
    if (v > maxIndexValue) return yamlx::OverLimit(axis.header, v, maxIndexValue, "use a smaller index value");
  }
  if (kind == "projection_year" && (v < 1 || v > maxIndexValue))
    return base::Errorf("%s %q is not a projection year (1 to %d)", axis.header, text, maxIndexValue);
  if (kind == "calendar_year" && (v < firstCalendarYear || v > lastCalendarYear))
    return base::Errorf("%s %q is not a calendar year (%d to %d)", axis.header, text, firstCalendarYear,
                        lastCalendarYear);
  // Every kind a table steps along is bounded above; a column of no known
  // kind still must not overflow the row's position.
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
    return base::Errorf("%s %q is not a whole number", axis.header, text);
  return static_cast<int>(v);
}

}  // namespace quorvelin::assumptions
