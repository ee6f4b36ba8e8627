#include "assumptions/varying/ratetablecheck.h"

#include <algorithm>

#include "assumptions/varying/rowtable.h"
#include "assumptions/varying/varying.h"
#include "base/strings.h"

namespace quorvelin::assumptions {

namespace {

bool endsWith(std::string_view s, std::string_view tail) { return s.ends_with(tail); }

// The units the key's declared blank class asks of a table.
std::string pageUnits(const tablePageFile& lf, std::string_view key) {
  if (lf.blanks == nullptr) return {};
  auto [d, ok] = lf.blanks->NumericBlank(key);
  if (!ok) return {};
  if (d.Class == "rate") return "rate";
  if (d.Class == "multiplicative") return "multiple";
  return {};
}

template <class T>
base::Result<RateTable> loadShaped(const pendingTable& t, std::string_view base) {
  auto v = std::make_shared<Varying<T>>();
  v->path = t.key;
  v->fromTable = std::make_shared<pendingTable>(t);
  QV_TRY(v->loadTable(base));
  return RateTable{std::shared_ptr<const tabled>(std::move(v))};
}

template <class T>
base::Result<RateTable> loadRuleShaped(const yamlx::Node& list, const std::string& key, const std::string& units,
                                       const std::vector<std::string>* indexes, std::string_view base) {
  auto v = std::make_shared<Varying<T>>();
  yamlx::Decoder d;
  if (base::Error e = d.decode(list, *v)) return base::Errorf("%s: %w", key, e);
  v->path = key;
  v->nameRuleTables(key);
  v->declareTableUnits(units);
  if (indexes != nullptr) v->declareIndexes(*indexes);
  QV_TRY(v->loadTable(base));
  if (v->rowTables.size() != 1) return base::Errorf("%s: the rule reads no table", key);
  std::shared_ptr<const tabled> row = v->rowTables.front();
  // The rule table shares its rules' conditions with the input: keep both alive.
  return RateTable{std::shared_ptr<const tabled>(v, row.get())};
}

}  // namespace

std::vector<RateTableColumn> RateTable::Columns() const {
  std::vector<RateTableColumn> out;
  const rateTable* t = Table->loadedTable();
  if (t == nullptr) return out;
  for (const tableCol& c : t->cols)
    out.push_back(RateTableColumn{c.header, std::string(builtinField(c.name)), c.number});
  return out;
}

std::vector<TableFirstIndex> RateTable::FirstValueOnly() const {
  const rateTable* t = Table->loadedTable();
  return t == nullptr ? std::vector<TableFirstIndex>{} : t->firstValue;
}

std::unique_ptr<TableMisses> RateTable::Misses() const {
  const tabled* one[] = {Table.get()};
  return TableMisses::Of(one);
}

std::pair<int64_t, std::vector<TableMissCombo>> TableMisses::Summary() const {
  std::pair<int64_t, std::vector<TableMissCombo>> out{0, {}};
  if (tally_.empty()) return out;
  const tableMiss& t = tally_.front();
  out.first = t.records;
  for (const std::string& combo : t.combos) {
    TableMissCombo c;
    c.Combo = combo;
    c.Records = t.counts.at(combo);
    const std::vector<std::string>& ids = t.ids.at(combo);
    c.IDs.assign(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(ids.size(), 3)));
    out.second.push_back(std::move(c));
  }
  return out;
}

bool RateTable::Applies(const Policy& p) const {
  const auto* row = dynamic_cast<const rowTable*>(Table.get());
  return row == nullptr || row->applies(p);
}

base::Result<RateTable> LoadRateTable(const tablePageFile& lf, std::string_view base, std::string_view file,
                                      std::string_view key, const std::map<std::string, std::string>& columns) {
  std::vector<std::string> indexes;
  if (auto it = lf.overTimeKeys.find(std::string(key)); it != lf.overTimeKeys.end()) indexes = it->second;
  rateTableFile f;
  f.File = std::string(file);
  f.Columns = columns;
  QV_ASSIGN_OR_RETURN(Varying<std::vector<double>> v,
                      loadRateTableReading(base, f, std::string(key), std::move(indexes), false));
  return RateTable{std::make_shared<const Varying<std::vector<double>>>(std::move(v))};
}

base::Result<RateTable> LoadFromTable(const tablePageFile& lf, std::string_view base, std::string_view file,
                                      std::string_view key, std::string_view shape,
                                      const std::map<std::string, std::string>& columns,
                                      const std::vector<std::string>* indexes, std::string_view between) {
  QV_ASSIGN_OR_RETURN(std::string step, checkBetween(key, between));
  pendingTable t;
  t.key = std::string(key);
  t.file.File = std::string(file);
  t.file.Columns = columns;
  t.file.Between = std::move(step);
  if (indexes != nullptr) t.indexes = *indexes;
  t.allowFlat = endsWith(key, "withdrawal_pct_by_age") || endsWith(key, "utilisation_by_age");
  t.units = pageUnits(lf, key);
  if (shape == "list") return loadShaped<std::vector<double>>(t, base);
  if (shape == "text") return loadShaped<std::string>(t, base);
  return loadShaped<double>(t, base);
}

base::Result<RateTable> LoadRuleTable(const tablePageFile& lf, std::string_view base, std::string_view file,
                                      std::string_view key, std::string_view shape, const yamlx::Node* rule,
                                      const std::vector<std::string>* indexes, std::string_view between) {
  // The one-rule list, built as a tree around the rule's own keys.
  auto item = std::make_shared<yamlx::Node>();
  if (rule != nullptr && rule->Kind == yamlx::MapNode) *item = *rule;
  item->Kind = yamlx::MapNode;
  yamlx::Pos at;
  at.File = item->File;
  at.Line = item->Line;
  item->set("from_table", yamlx::Node::Text(std::string(file)), at);
  if (!between.empty()) item->set("between", yamlx::Node::Text(std::string(between)), at);
  auto list = std::make_shared<yamlx::Node>();
  list->Kind = yamlx::SeqNode;
  list->Items.push_back(item);
  const std::string k(key);
  const std::string units = pageUnits(lf, key);
  if (shape == "list") return loadRuleShaped<std::vector<double>>(*list, k, units, indexes, base);
  if (shape == "text") return loadRuleShaped<std::string>(*list, k, units, indexes, base);
  return loadRuleShaped<double>(*list, k, units, indexes, base);
}

rateTableField RateTableField(std::string_view header) {
  std::map<std::string, bool> mapped;
  base::Result<columnName> got = tableColumnName(base::TrimASCIISpace(header), {}, mapped);
  if (!got || !got->ok || got->name.empty()) return {};
  const bool builtin =
      std::find(builtinRuleKeys.begin(), builtinRuleKeys.end(), got->name) != builtinRuleKeys.end();
  return {std::string(builtinField(got->name)), builtin, true};
}

}  // namespace quorvelin::assumptions
