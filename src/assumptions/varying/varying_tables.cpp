#include "assumptions/varying/varying_tables.h"

#include "assumptions/varying/block.h"
#include "assumptions/varying/blockleaves.h"

#include <algorithm>
#include <climits>

#include "assumptions/varying/ratetable.h"
#include "assumptions/varying/standard_decl.h"
#include "assumptions/varying/table_open.h"
#include "assumptions/varying/table_ref.h"
#include "assumptions/varying/tableindex.h"
#include "assumptions/varying/varying.h"
#include "base/strings.h"
#include "yamlx/blank.h"
#include "yamlx/path_resolve.h"

namespace quorvelin::assumptions {

namespace {

const yamlx::Node& tableNodeOrBlank(const yamlx::NodePtr& p) {
  static const yamlx::NodePtr blankNode = yamlx::Node::Null();
  return p ? *p : *blankNode;
}

bool plainScalarText(const yamlx::Node& n, std::string& out) {
  if (n.Kind != yamlx::ScalarNode) return false;
  out = n.ScalarText();
  return true;
}

// The generic text of a value, "" for a blank one.
std::string settingText(const yamlx::Node& n) { return isBlankNode(n) ? std::string() : yamlx::GenericText(n); }

}  // namespace

// ---- references ---------------------------------------------------------------------------

base::Error rateTableFile::decodeYAML(const yamlx::Node& n, yamlx::Decoder&) {
  *this = rateTableFile();
  if (n.Kind == yamlx::MapNode) {
    std::vector<size_t> order(n.Keys.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return n.Keys[a] < n.Keys[b]; });
    for (size_t i : order) {
      const std::string& k = n.Keys[i];
      if (k != "file" && k != "columns" && k != "between" && k != "past_last_column" && k != "past_last_row")
        return base::Errorf(
            "unknown key %q (a rate table takes file, columns, between, past_last_row and past_last_column)", k);
    }
    if (const yamlx::Node* b = n.Get("between")) {
      QV_ASSIGN_OR_RETURN(Between, checkBetween("between", settingText(*b)));
    }
    if (const int at = n.Find("past_last_column"); at >= 0) {
      QV_ASSIGN_OR_RETURN(PastColumn, pastColumnRule(&tableNodeOrBlank(n.Values[at])));
    }
    if (const int at = n.Find("past_last_row"); at >= 0) {
      QV_ASSIGN_OR_RETURN(PastRow, pastRowRule(&tableNodeOrBlank(n.Values[at])));
    }
    // The mapping names its file as a text: not a number, not a null, not left out.
    const yamlx::Node* f = n.Get("file");
    if (f == nullptr || f->Kind != yamlx::ScalarNode || !f->IsStr) return base::New("file: give the table's CSV file");
    File = base::TrimSpace(f->Str);
    if (const yamlx::Node* c = n.Get("columns"); c != nullptr && !isBlankNode(*c)) {
      if (c->Kind != yamlx::MapNode)
        return base::New("columns: give header: in-force name pairs, for example {SEG: issue_state}");
      for (size_t i = 0; i < c->Keys.size(); ++i) {
        std::string name;
        const yamlx::Node& v = tableNodeOrBlank(c->Values[i]);
        if (v.Kind != yamlx::ScalarNode || !v.IsStr || !plainScalarText(v, name))
          return base::Errorf("columns: %s: give an in-force field or attribute name", c->Keys[i]);
        Columns[base::TrimSpace(c->Keys[i])] = base::TrimSpace(name);
      }
    }
  } else if (n.Kind == yamlx::SeqNode) {
    return base::New("takes a file, or {file, columns}, and no varies-by rules of its own: the table is what varies");
  } else if (n.Kind == yamlx::ScalarNode && n.IsStr) {
    File = base::TrimSpace(n.Str);
  } else if (!isBlankNode(n)) {
    return base::New("give the table's CSV file, or {file, columns}");
  }
  if (File.empty()) return base::New("give the table's CSV file");
  return {};
}

base::Error pendingTable::notRead() const {
  return base::Errorf("%s: the table %s was not read", key, file.File);
}

base::Error decodeFromTable(varyingCore& v, const yamlx::Node& n) {
  const std::string& path = v.path;
  rateTableFile ref;
  std::vector<yamlx::Op> ops;
  for (size_t i = 0; i < n.Keys.size(); ++i) {
    const std::string& k = n.Keys[i];
    const yamlx::Node& val = tableNodeOrBlank(n.Values[i]);
    if (k == "from_table") {
      ref.File = fromTableFile(val);
      if (ref.File.empty()) return base::Errorf("%s: %s takes a file name", path, "from_table");
    } else if (k == "columns") {
      if (isBlankNode(val)) continue;
      if (val.Kind != yamlx::MapNode)
        return base::Errorf("%s: columns maps a table header to an in-force field or attribute", path);
      for (size_t j = 0; j < val.Keys.size(); ++j)
        ref.Columns[val.Keys[j]] = base::TrimSpace(settingText(tableNodeOrBlank(val.Values[j])));
    } else if (k == "between") {
      QV_ASSIGN_OR_RETURN(ref.Between, checkBetween(path, settingText(val)));
    } else if (k == "past_last_row") {
      QV_ASSIGN_OR_RETURN(ref.PastRow, pastRowRule(&val));
    } else if (k == "past_last_column") {
      QV_ASSIGN_OR_RETURN(ref.PastColumn, pastColumnRule(&val));
    } else if (k == "apply") {
      opsFound o;
      if (val.Kind == yamlx::SeqNode) o = opsOf(val, "apply");
      if (o.written && o.err) return base::Errorf("%s: %w", path, o.err);
      if (!o.written) return base::Errorf("%s: %s must be a list of operators ([{times: x}, {plus: y}])", path, "apply");
      ops = std::move(o.ops);
    } else {
      return base::Errorf(
          "%s: unknown key %q with %s (the keys are %s, columns, between, past_last_row and past_last_column)", path,
          k, "from_table", "from_table");
    }
  }
  auto t = std::make_shared<pendingTable>();
  t->key = path;
  t->file = std::move(ref);
  t->ops = std::move(ops);
  v.fromTable = std::move(t);
  return {};
}

// ---- the walks --------------------------------------------------------------------------------

namespace {

std::string fieldUnits(const base::FieldInfo& f) {
  const std::string cls = yamlx::BlankOf(f.tags).Class;
  if (cls == "rate") return "rate";
  if (cls == "multiplicative") return "multiple";
  return {};
}

struct tableWalk {
  std::string_view base;
  std::vector<base::Error> errs;

  void declare(const base::TypeDesc& t, void* p, const std::vector<std::string>& ix, bool monthly,
               const std::string& units) {
    if (t.kind == base::FieldKind::Optional) {
      if (t.get(p) != nullptr) declare(*t.elem, t.emplace(p), ix, monthly, units);
      return;
    }
    if (t.tableInput == nullptr) return;
    auto* v = static_cast<varyingCore*>(t.tableInput(p));
    if (!ix.empty()) {
      v->declareIndexes(ix);
      if (monthly) v->readMonthly();
    }
    if (!units.empty()) v->declareTableUnits(units);
  }

  void walk(const base::TypeDesc& t, void* p) {
    if (p == nullptr) return;
    if (t.tableInput != nullptr) {
      if (base::Error e = static_cast<varyingCore*>(t.tableInput(p))->loadTable(base)) errs.push_back(e);
      return;
    }
    switch (t.kind) {
      case base::FieldKind::Vector:
      case base::FieldKind::Array:
        if (t.item == nullptr || base::PlainKind(t.elem->kind)) return;
        for (size_t i = 0, n = t.size(p); i < n; ++i) walk(*t.elem, t.item(p, i));
        return;
      case base::FieldKind::Optional:
        // emplace gives the value held (the walk only enters a present one).
        if (t.get(p) != nullptr) walk(*t.elem, t.emplace(p));
        return;
      case base::FieldKind::Pointer:
        // A shared record may be held elsewhere too (other copies of the
        // input, other workers): its tables load into a private copy, and
        // only when it has some still to read.
        if (t.unshare != nullptr && t.get(p) != nullptr && !PendingTables(*t.elem, t.get(p)).empty())
          walk(*t.elem, t.unshare(p));
        return;
      case base::FieldKind::Record:
        for (const base::FieldInfo& f : t.fields().fields) {
          std::vector<std::string> ix = FieldIndexes(f);
          std::string units = fieldUnits(f);
          if (!ix.empty() || !units.empty()) declare(*f.type, f.at(p), ix, f.tags.read == "monthly", units);
          walk(*f.type, f.at(p));
        }
        return;
      default: return;  // map values are copies: their tables stay pending
    }
  }
};

}  // namespace

std::vector<base::Error> resolveTables(const base::TypeDesc& type, void* record, std::string_view base) {
  tableWalk w{.base = base, .errs = {}};
  w.walk(type, record);
  return std::move(w.errs);
}

std::vector<base::Error> PendingTables(const base::TypeDesc& type, const void* record) {
  std::vector<base::Error> errs;
  walkHeld(type, record, [&](const base::TypeDesc& t, const void* p) {
    // Plain values (flags, numbers, texts) hold no input.
    if (t.constTableInput == nullptr) return base::PlainKind(t.kind);
    std::vector<base::Error> got = static_cast<const varyingCore*>(t.constTableInput(p))->pendingTables();
    errs.insert(errs.end(), got.begin(), got.end());
    return true;
  });
  return errs;
}

// ---- reading ------------------------------------------------------------------------------

base::Result<std::string> readTableFile(const pendingTable& t, std::string_view base) {
  base::Result<std::string> data = readTable(yamlx::Rel(base, t.file.File));
  if (!data) return base::Errorf("%s: %w", t.key, data.error());
  return std::move(*data);
}

// ---- combinations as conditions ----------------------------------------------------------------

base::Result<match> tableMatch(const rateTable& t, const tableCombo& c) {
  match m;
  for (size_t i = 0; i < t.cols.size() && i < c.cells.size(); ++i) {
    const tableCol& col = t.cols[i];
    const std::string& cell = c.cells[i];
    const double num = i < c.nums.size() ? c.nums[i] : 0;
    if (t.holdings) {
      m.attrs[col.name] = {cell};
    } else if (col.name == "sex") {
      m.sex = *ParseSex(cell);
    } else if (col.name == "plan") {
      m.plans = {cell};
    } else if (col.name == "cohort") {
      m.cohorts = {cell};
    } else if (col.name == "smoker") {
      base::Result<SmokerStatus> s = ParseSmokerStatus(cell);
      m.smoker = s ? *s : SmokerStatus();
    } else if (col.name == "uw_class") {
      if (base::Result<UWClass> u = ParseUWClass(cell)) m.classes = {*u};
    } else if (col.name == "issue_age") {
      // An age beyond the whole numbers would wrap on conversion and catch every policy.
      if (!(num > static_cast<double>(INT_MIN) - 1 && num < static_cast<double>(INT_MAX) + 1))
        return base::Errorf("%s: column %s = %s is not a whole number of years", t.label(), col.header, cell);
      m.ageMin = static_cast<int>(num);
      m.ageMax = INT_MAX;
    } else if (col.number) {
      m.ranges[col.name] = numRange{num, std::numeric_limits<double>::infinity()};
    } else {
      m.attrs[col.name] = {cell};
      if (base::Result<double> x = yamlx::ParseFinite(cell)) m.attrNums[col.name] = {*x};
    }
  }
  return m;
}

std::string recordCombo(const rateTable& t, const Policy& p) {
  std::string out;
  for (const tableCol& col : t.cols) {
    const std::string label(builtinField(col.name));
    std::string value;
    if (col.name == "sex") value = String(p.Sex);
    else if (col.name == "issue_age") value = std::to_string(p.IssueAge);
    else if (col.name == "plan") value = p.PlanCode;
    else if (col.name == "uw_class") value = p.UWClass;
    else if (col.name == "smoker") value = p.Smoker;
    else if (col.name == "cohort") value = p.Cohort;
    else value = std::string(p.Attr(col.name));
    if (value.empty()) value = "(blank)";
    if (!out.empty()) out += ", ";
    out += label + " " + value;
  }
  return out;
}

std::vector<AttributeUse> tableUses(const rateTable& t) {
  std::vector<AttributeUse> out;
  for (const tableCol& col : t.cols) {
    auto builtin = [&](const std::vector<std::string_view>& keys) {
      return std::find(keys.begin(), keys.end(), col.name) != keys.end();
    };
    if (builtin(builtinRuleKeys) || (t.holdings && builtin(holdingRuleKeys))) continue;
    AttributeUse u;
    u.Key = t.key;
    u.Attribute = col.name;
    u.Range = col.number;
    u.Table = t.file;
    u.Column = col.header;
    out.push_back(std::move(u));
  }
  return out;
}

// ---- the miss tally -----------------------------------------------------------------------------

void tableMiss::add(const std::string& combo, std::string_view id) {
  ++records;
  auto [it, fresh] = counts.try_emplace(combo, 0);
  if (fresh) combos.push_back(combo);
  ++it->second;
  std::vector<std::string>& held = ids[combo];
  if (held.size() < 4) held.emplace_back(id);
}

std::string tableMiss::note(std::string_view file, std::string_view one, std::string_view many) const {
  std::vector<std::string> parts;
  for (size_t i = 0; i < combos.size() && i < 5; ++i) {
    std::string part = combos[i].empty() ? "every " + std::string(one) : combos[i];
    if (combos.size() > 1) part += base::Sprintf(": %d", counts.at(combos[i]));
    parts.push_back(std::move(part));
  }
  if (combos.size() > 5) {
    const size_t more = combos.size() - 5;
    parts.push_back(base::Sprintf("and %d more %s", more, more == 1 ? "combination" : "combinations"));
  }
  const std::string subject =
      records == 1 ? std::string(one) + " has" : std::string(many) + " have";
  const char* tail = records == 1 ? "it ran" : "they ran";
  std::string_view name = file;
  while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
  std::string last;
  if (name.empty()) last = ".";
  else if (name == "/") last = "/";
  else last = std::string(name.substr(name.rfind('/') == std::string_view::npos ? 0 : name.rfind('/') + 1));
  return base::Sprintf("%s: %d %s no row (%s); %s at the default.", last, records, subject, base::Join(parts, "; "),
                       tail);
}

std::unique_ptr<TableMisses> TableMisses::Of(std::span<const tabled* const> tables) {
  auto out = std::make_unique<TableMisses>();
  for (const tabled* t : tables) {
    if (t == nullptr || t->loadedTable() == nullptr) continue;
    bool seen = false;
    for (const tabled* held : out->tables_) seen = seen || held->loadedTable() == t->loadedTable();
    if (seen) continue;
    out->tables_.push_back(t);
    out->tally_.emplace_back();
  }
  if (out->tables_.empty()) return nullptr;
  return out;
}

bool TableMisses::Add(std::string_view id, const Policy& p) {
  bool missed = false;
  for (size_t i = 0; i < tables_.size(); ++i) {
    if (tables_[i]->matchesAny(p)) continue;
    tally_[i].add(recordCombo(*tables_[i]->loadedTable(), p), id);
    missed = true;
  }
  return missed;
}

std::vector<std::string> TableMisses::Notes() const {
  std::vector<std::string> out;
  for (size_t i = 0; i < tables_.size(); ++i)
    if (tally_[i].records > 0) out.push_back(tally_[i].note(tables_[i]->loadedTable()->file, "record", "records"));
  return out;
}

}  // namespace quorvelin::assumptions

namespace quorvelin::assumptions {

// ---- an input's table side ------------------------------------------------------------------

namespace {

// Each pending table the declarations reach: the input's own, and its rules' row tables.
template <class F>
void eachDeclared(varyingCore& v, F&& f) {
  if (v.fromTable) f(*v.fromTable);
  ruleList rules = v.ruleView();
  for (size_t i = 0; i < rules.size(); ++i)
    if (rules[i].row && rules[i].row->pending) f(*rules[i].row->pending);
}

}  // namespace

base::Result<Varying<std::vector<double>>> loadRateTableReading(std::string_view base, const rateTableFile& f,
                                                                const std::string& key,
                                                                std::vector<std::string> indexes, bool monthly) {
  pendingTable t;
  t.key = key;
  t.file = f;
  t.indexes = std::move(indexes);
  t.monthly = monthly;
  t.units = "rate";
  Varying<std::vector<double>> v;
  QV_TRY(v.readOwnTable(t, base, false));
  return v;
}

void varyingCore::declareIndexes(const std::vector<std::string>& ix) {
  eachDeclared(*this, [&](pendingTable& t) { t.indexes = ix; });
}

void varyingCore::readMonthly() {
  eachDeclared(*this, [](pendingTable& t) { t.monthly = true; });
}

void varyingCore::declareTableUnits(const std::string& units) {
  eachDeclared(*this, [&](pendingTable& t) { t.units = units; });
}

void varyingCore::nameRuleTables(const std::string& key) {
  ruleList rules = ruleView();
  for (size_t i = 0; i < rules.size(); ++i)
    if (rules[i].row && rules[i].row->pending) rules[i].row->pending->key = key;
}

std::vector<base::Error> varyingCore::pendingTables() const {
  std::vector<base::Error> out;
  if (fromTable) out.push_back(fromTable->notRead());
  ruleList rules = ruleView();
  for (size_t i = 0; i < rules.size(); ++i)
    if (rules[i].row && rules[i].row->pending) out.push_back(rules[i].row->pending->notRead());
  for (size_t i = 0; i < rules.size(); ++i) {
    if (!rules[i].leaves) continue;
    for (const leafRead& leaf : *rules[i].leaves)
      if (leaf.pending) out.push_back(leaf.pending->notRead());
  }
  return out;
}

std::vector<const tabled*> varyingCore::readTables() const {
  std::vector<const tabled*> out;
  if (table) out.push_back(this);
  for (const auto& t : rowTables) out.push_back(t.get());
  const ruleList rules = ruleView();
  for (size_t i = 0; i < rules.size(); ++i)
    if (const void* value = rules.value(i))
      for (const stdTabled* t : standardTablesIn(*rules.valueType, value)) out.push_back(t);
  // A leaf's loaded table is tallied with the others.
  for (size_t i = 0; i < rules.size(); ++i) {
    if (!rules[i].leaves) continue;
    for (const leafRead& leaf : *rules[i].leaves) {
      if (leaf.table && leaf.table->table) out.push_back(leaf.table.get());
      if (leaf.vtable && leaf.vtable->table) out.push_back(leaf.vtable.get());
    }
  }
  return out;
}

bool varyingCore::matchesAny(const Policy& p) const {
  ruleList rules = ruleView();
  for (size_t i = 0; i < rules.size(); ++i)
    if (rules[i].when.matches(p)) return true;
  return false;
}

base::Result<loadedCombos> readCombos(const pendingTable& t, std::string_view base, bool scalar, bool text,
                                      bool unbounded) {
  auto rt = std::make_shared<rateTable>();
  rt->key = t.key;
  rt->file = t.file.File;
  rt->scalar = scalar;
  rt->unbounded = unbounded;
  rt->text = text;
  rt->allowFlat = t.allowFlat;
  rt->firstOnly = scalar;
  rt->indexes = t.indexes;
  rt->monthly = t.monthly;
  rt->units = t.units;
  rt->ops = t.ops;
  rt->between = t.file.Between;
  rt->pastColumn = t.file.PastColumn;
  rt->pastRow = t.file.PastRow;
  rt->maxRows = t.maxRows;
  QV_ASSIGN_OR_RETURN(std::string data, readTableFile(t, base));
  base::Result<tableRecords> rows = rt->readRows(data);
  if (!rows) return tableError(*rt, rows.error());
  QV_ASSIGN_OR_RETURN(std::vector<tableCombo> combos, tableCombos(*rt, t.file.Columns, rows->records, rows->lines));
  // The combinations read through index columns: their first value, or
  // their lists by age or year.
  std::vector<comboForms> forms(combos.size());
  std::vector<base::Error> errs;
  for (size_t i = 0; i < combos.size(); ++i) {
    if (combos[i].irows.empty()) continue;
    if (scalar) {
      if (base::Error e = takeFirst(*rt, combos[i])) errs.push_back(e);
    } else if (base::Result<comboForms> f = buildAges(*rt, combos[i])) {
      forms[i] = std::move(*f);
    } else {
      errs.push_back(f.error());
    }
  }
  if (!errs.empty()) return base::Join(capErrors(std::move(errs)));
  return loadedCombos{std::move(rt), std::move(combos), std::move(forms)};
}

base::Error tableError(const rateTable& t, const base::Error& err) { return base::Errorf("%s: %w", t.label(), err); }

base::Result<const std::vector<double>*> comboRates(const rateTable& t, const tableCombo& c) {
  if (c.rates.empty()) return base::Errorf("%s (%s): no value", t.label(), t.comboText(c.cells));
  return &c.rates;
}

base::Result<std::string> comboFirstText(const rateTable& t, const tableCombo& c) {
  if (c.texts.empty()) return base::Errorf("%s (%s): no value", t.label(), t.comboText(c.cells));
  return c.texts.front();
}

std::shared_ptr<const gridIndex> gridOverOwnList(std::shared_ptr<const gridIndex> g) {
  if (!g || !g->anniversary || g->rows.empty()) return g;
  auto own = std::make_shared<gridIndex>(*g);
  own->rows = RepeatingVector();
  return own;
}

listShape listRuleParts(ruleCore& r, const tableCombo& c, const comboForms& f) {
  listShape l;
  if (!f.ages.empty()) {
    r.tkind = c.tkind;
    l.ages = &f.ages;
    if (c.tkind == kindPolicyYear || c.tkind == kindIssueAge) {
      l.value = f.ages[0];
    } else {
      // The view that starts at the table's first index value.
      l.value = f.ages[yearlyValues];
      r.tfirst = c.tfirst;
    }
    return l;
  }
  if (c.tkind != 0 || f.grid) {
    r.tkind = c.tkind;
    r.tfirst = c.tfirst;
    r.grid = f.grid;
  }
  l.value = c.rates;
  return l;
}

}  // namespace quorvelin::assumptions

namespace quorvelin::assumptions {

rateTableKey newRateTableKey(std::optional<Varying<std::vector<double>>>* vector, const rateTableFile* table,
                             std::string vectorKey, std::string tableKey, const base::FieldTable& record,
                             std::string_view field) {
  const base::FieldInfo* f = record.find(field);
  if (f == nullptr) throw base::InternalError(base::Sprintf("newRateTableKey: the record has no field %q", field));
  return rateTableKey{.vector = vector,
                      .table = table,
                      .vectorKey = std::move(vectorKey),
                      .tableKey = std::move(tableKey),
                      .indexes = FieldIndexes(*f),
                      .monthly = f->tags.read == "monthly"};
}


}  // namespace quorvelin::assumptions
