#include "assumptions/varying/standard_decl.h"

#include <cmath>
#include <limits>

#include "assumptions/varying/standard_grid.h"
#include "assumptions/varying/table_ref.h"
#include "assumptions/varying/tableindex.h"
#include "base/format.h"
#include "base/strconv.h"
#include "base/strings.h"
#include "platform/regex.h"

namespace quorvelin::assumptions {
namespace {

constexpr double stdInfinity = std::numeric_limits<double>::infinity();

bool holdsWord(const std::vector<std::string>& list, std::string_view w) {
  for (const std::string& s : list)
    if (s == w) return true;
  return false;
}

// A record's field table of one field, for the declaring records that other
// parts of the program hold: their tags are registered here once.
base::FieldTable declaringTable(std::string_view key, const base::FieldTags& tags) {
  base::FieldTable t;
  t.fields.push_back(base::FieldInfo{.key = std::string(key), .tags = tags, .offset = 0,
                                     .type = &base::typeDesc<TableRef>()});
  return t;
}

stdSpec templateOf(std::string what, std::string units, double lo, double hi,
                   std::shared_ptr<const flatRanges> flat) {
  stdSpec s;
  s.what = std::move(what);
  s.units = std::move(units);
  s.lo = lo;
  s.hi = hi;
  s.flat = std::move(flat);
  return s;
}

// The descriptions of the policy-bound indexes, in the order they are added.
constexpr std::string_view policyBound[] = {"policy_year", "attained_age", "calendar_year", "projection_year",
                                            "issue_age"};

void walkStandard(const base::TypeDesc& type, const void* p, int depth, std::vector<const stdTabled*>& out) {
  if (p == nullptr || depth > 4) return;
  const auto take = [&](const base::TypeDesc& t, const void* v) {
    std::vector<const void*> found;
    t.standardTables(v, found);
    for (const void* f : found) out.push_back(static_cast<const stdTabled*>(f));
  };
  if (type.standardTables) {
    take(type, p);
    return;
  }
  switch (type.kind) {
    case base::FieldKind::Pointer:
    case base::FieldKind::Optional: {
      const void* held = type.get(p);
      if (held == nullptr) return;
      // A holder behind a pointer is taken at the pointer's own depth.
      if (type.elem->standardTables) take(*type.elem, held);
      else walkStandard(*type.elem, held, depth + 1, out);
      return;
    }
    case base::FieldKind::Record:
      for (const base::FieldInfo& f : type.fields().fields) walkStandard(*f.type, f.at(p), depth + 1, out);
      return;
    default: return;
  }
}

}  // namespace

const std::map<std::string, uint8_t, std::less<>>& outsideRules() {
  static const std::map<std::string, uint8_t, std::less<>> rules = {
      {"hold", outsideHold}, {"stop", outsideStop}, {"zero", outsideZero}};
  return rules;
}

const std::shared_ptr<const flatRanges>& flatByYear() {
  static const std::shared_ptr<const flatRanges> r =
      std::make_shared<const flatRanges>(flatRanges{{"issue_age", {0, 120}}, {"policy_year", {1, 121}}});
  return r;
}

const std::shared_ptr<const flatRanges>& flatByAge() {
  static const std::shared_ptr<const flatRanges> r =
      std::make_shared<const flatRanges>(flatRanges{{"attained_age", {0, 120}}, {"issue_age", {0, 120}}});
  return r;
}

base::Error stdSpec::check(std::string_view label, std::string_view line, double x) const {
  if (!(x < lo || x > hi || (positive && x <= 0))) return {};
  std::string words = bounds;
  if (words.empty()) {
    words = hi > std::numeric_limits<double>::max() ? base::Sprintf("at least %v", lo)
                                                    : base::Sprintf("from %v to %v", lo, hi);
    if (positive) words = "above 0, " + words;
  }
  return base::Errorf("%s%s: rate %s is outside the table's bounds (%s)", label, line,
                      base::FormatFloat(x, 'g', -1), words);
}

const base::FieldInfo* yamlField(const base::FieldTable& record, std::string_view path) {
  const size_t dot = path.find('.');
  const std::string_view head = path.substr(0, dot);
  for (const base::FieldInfo& f : record.fields) {
    if (f.key != head) continue;
    if (dot == std::string_view::npos) return &f;
    const base::TypeDesc& t = base::LookThrough(*f.type);
    if (t.kind != base::FieldKind::Record) return nullptr;
    return yamlField(t.fields(), path.substr(dot + 1));
  }
  return nullptr;
}

std::optional<std::map<std::string, std::string>> FieldOutside(const base::FieldInfo& field) {
  if (field.tags.outside.empty()) return std::nullopt;
  std::map<std::string, std::string> out;
  for (const std::string& item : base::Split(field.tags.outside, ",")) {
    const std::string text = base::TrimSpace(item);
    const size_t colon = text.find(':');
    const std::string index = base::TrimSpace(std::string_view(text).substr(0, colon));
    if (index.empty()) continue;
    out[index] = colon == std::string::npos ? std::string() : base::TrimSpace(std::string_view(text).substr(colon + 1));
  }
  return out;
}

stdSpec stdSpecOf(std::string_view typeName, const base::FieldTable& record, std::string_view path,
                  const std::vector<std::string>& only, const stdSpec& tmpl) {
  stdSpec s = tmpl;
  const base::FieldInfo* f = yamlField(record, path);
  if (f == nullptr) throw base::InternalError(base::Sprintf("standard table: %s has no field %s", typeName, path));
  const std::vector<std::string> all = parseIndexes(f->tags.indexes);
  if (all.empty()) throw base::InternalError(base::Sprintf("standard table: %s.%s declares no indexes", typeName, path));
  s.indexes.clear();
  for (const std::string& ix : all)
    if (only.empty() || holdsWord(only, ix)) s.indexes.push_back(ix);
  s.field = *f;
  s.policyIndexes = f->tags.index_scope == "policy";
  s.outside.clear();
  if (std::optional<std::map<std::string, std::string>> rules = FieldOutside(*f)) {
    for (const auto& [index, word] : *rules) {
      auto code = outsideRules().find(word);
      if (code == outsideRules().end() || !holdsWord(all, index))
        throw base::InternalError(base::Sprintf("standard table: %s.%s: outside %s:%s", typeName, path, index, word));
      s.outside[index] = code->second;
    }
  }
  return s;
}

const standardSpecs& stdSpecs() {
  static const standardSpecs specs = [] {
    // The declaring records other parts of the program hold, by their tags.
    const base::FieldTable premiumFile = declaringTable("rate_table", premiumRateTableTags);
    const base::FieldTable scaleFile = declaringTable("table", dividendScaleTableTags);
    const base::FieldTable puaScaleFile = declaringTable("table", puaScaleTableTags);
    const base::FieldTable reserveTableFile = declaringTable("table", reserveTableTags);
    const base::FieldTable netPremiumFile = declaringTable("table", netPremiumTableTags);
    const base::FieldTable glwbFile = declaringTable("withdrawal_pct_table", glwbWithdrawalTableTags);
    const base::FieldTable scTableFile = declaringTable("table", surrenderChargeTableTags);
    const base::FieldTable universalLifeFile = declaringTable("corridor", corridorTableTags);
    const base::FieldTable minimumPremiumTableFile = declaringTable("table", minimumPremiumTableTags);
    const base::FieldTable bonusCVFile = declaringTable("table", bonusCashValueTableTags);
    const base::FieldTable puaTableFile = declaringTable("table", puaRateTableTags);
    const base::FieldTable improvementFile = declaringTable("scale", improvementScaleTags);

    standardSpecs s;
    s.premiumRate = stdSpecOf("premiumFile", premiumFile, "rate_table", {},
                              templateOf("premium rate table", "per 1,000", 0, stdInfinity, flatByAge()));
    s.scale = stdSpecOf("scaleFile", scaleFile, "table", {},
                        templateOf("dividend scale", "per 1,000", 0, 1000, flatByYear()));
    s.puaScale = stdSpecOf("puaScaleFile", puaScaleFile, "table", {"issue_age", "policy_year"},
                           templateOf("dividend scale", "per 1,000", 0, 1000, flatByYear()));
    s.puaScaleAge = stdSpecOf("puaScaleFile", puaScaleFile, "table", {"attained_age"},
                              templateOf("PUA dividend scale by attained age", "per 1,000", 0, 1000, flatByAge()));
    // The interest-adjustment reserve table is named as a dividend scale in
    // messages; other parts print this name as it stands.
    s.reserveTable = stdSpecOf("reserveTableFile", reserveTableFile, "table", {},
                               templateOf("dividend scale", "per 1,000", 0, 1000, flatByYear()));
    s.netPremium = stdSpecOf("netPremiumFile", netPremiumFile, "table", {},
                             templateOf("net premium table", "per 1,000", 0, 1000, flatByAge()));
    s.glwbWithdrawal = stdSpecOf("glwbFile", glwbFile, "withdrawal_pct_table", {},
                                 templateOf("withdrawal_pct_table", "rate", 0, 1, nullptr));
    stdSpec improvement = templateOf("improvement scale", "rate", std::nextafter(-1.0, 0.0),
                                     std::nextafter(1.0, 0.0), nullptr);
    improvement.bounds = "a decimal between -1 and 1";
    improvement.sexOnly = true;
    s.improvement = stdSpecOf("improvementFile", improvementFile, "scale", {}, improvement);
    s.sc = stdSpecOf("scTableFile", scTableFile, "table", {},
                     templateOf("surrender charge per 1,000 table", "per 1,000", 0, 1000, flatByYear()));
    s.corridor = stdSpecOf("universalLifeFile", universalLifeFile, "corridor", {},
                           templateOf("corridor table", "multiple", 1, stdInfinity, flatByAge()));
    s.minimumPremium = stdSpecOf("minimumPremiumTableFile", minimumPremiumTableFile, "table", {},
                                 templateOf("minimum premium per 1,000 table", "per 1,000", 0, 1000, flatByAge()));
    stdSpec bonus = templateOf("bonus cash value table", "rate", 0, 1, nullptr);
    bonus.oneIndex = true;
    s.bonusCV = stdSpecOf("bonusCVFile", bonusCVFile, "table", {}, bonus);
    s.puaRate = stdSpecOf("puaTableFile", puaTableFile, "table", {},
                          templateOf("PUA rate table", "rate", 0, 1, flatByAge()));
    return s;
  }();
  return specs;
}

const std::vector<standardInputRow>& standardInputs() {
  static const std::vector<standardInputRow> rows = [] {
    const standardSpecs& s = stdSpecs();
    return std::vector<standardInputRow>{
        {"premium_rates", "Premium rates per 1,000", R"((^|\.)premium\.rate_table$)", {&s.premiumRate}},
        {"dividend_scale", "Dividend scale", R"(^dividends\.scale\.table$)", {&s.scale}},
        {"pua_scale", "PUA dividend scale", R"(^dividends\.pua_scale\.table$)", {&s.puaScale, &s.puaScaleAge}},
        {"reserve_table", "Interest adjustment reserve table", R"(interest_adjustment\.base\.table$)",
         {&s.reserveTable}},
        {"net_premium_table", "Interest adjustment net premium table",
         R"(interest_adjustment\.base\.net_premium\.table$)", {&s.netPremium}},
        {"glwb_withdrawal", "GLWB withdrawal by attained age and years waited",
         R"(glwb(\[\d*\])?\.withdrawal_pct_table$)", {&s.glwbWithdrawal}},
        {"improvement_scale", "Mortality improvement scale", R"(improvement(\[\d*\])?\.scale$)", {&s.improvement}},
        {"surrender_charges", "Surrender charges per 1,000", R"(surrender_charge_per_1000\.table$)", {&s.sc}},
        {"corridor", "Corridor factors", R"((^|\.)corridor(\.table)?$)", {&s.corridor}},
        {"minimum_premiums", "Minimum premiums per 1,000", R"(minimum_premium_annual(\[\d*\])?\.table$)",
         {&s.minimumPremium}},
        {"bonus_cash_values", "Bonus cash values", R"(bonus\.cash_value_rate\.table$)", {&s.bonusCV}},
        {"pua_rates", "Paid-up addition purchase and cash value rates",
         R"((pua_purchase_rate|pua_cash_value_rate)\.table$)", {&s.puaRate}},
    };
  }();
  return rows;
}

const standardInputRow* standardInputRowOf(std::string_view key) {
  // The patterns, compiled once beside the rows.
  static const std::vector<platform::Regex> patterns = [] {
    std::vector<platform::Regex> out;
    for (const standardInputRow& r : standardInputs()) out.push_back(platform::Regex::MustCompile(r.pattern));
    return out;
  }();
  const std::vector<standardInputRow>& rows = standardInputs();
  for (size_t i = 0; i < rows.size(); i++)
    if (patterns[i].Match(key)) return &rows[i];
  return nullptr;
}

std::optional<StandardInput> StandardInputOf(std::string_view key) {
  const standardInputRow* row = standardInputRowOf(key);
  if (row == nullptr) return std::nullopt;
  const stdSpec& first = *row->specs.front();
  StandardInput in;
  in.ID = row->id;
  in.Label = row->label;
  in.Units = first.units;
  in.Indexes = parseIndexes(first.field.tags.indexes);
  if (std::optional<std::map<std::string, std::string>> o = FieldOutside(first.field)) in.Outside = *o;
  for (const stdSpec* s : row->specs) {
    if (s->sexOnly) in.SexOnly = true;
    if (s->oneIndex && !s->policyIndexes) in.OneIndex = true;
    if (s->policyIndexes)
      for (std::string_view w : policyBound)
        if (!holdsWord(in.Indexes, w)) in.Indexes.emplace_back(w);
  }
  return in;
}

std::vector<const stdTabled*> standardTablesIn(const base::TypeDesc& type, const void* value) {
  std::vector<const stdTabled*> out;
  walkStandard(type, value, 0, out);
  return out;
}

}  // namespace quorvelin::assumptions
