#include "runner/ledger.h"

#include <set>

#include "base/csv.h"
#include "base/format.h"
#include "base/io.h"
#include "base/strings.h"
#include "engine/aggregate.h"
#include "yamlx/numbers.h"
#include "yamlx/open.h"

namespace quorvelin::runner {

const std::array<std::string_view, 4> ledgerColumns = {"policies", "face", "reserve", "cash_value"};

namespace {

std::string measureList() {
  std::string out;
  for (std::string_view c : ledgerColumns) {
    if (!out.empty()) out += ", ";
    out += c;
  }
  return out;
}

}  // namespace

std::pair<double, bool> Ledger::Value(std::string_view group, int measure) const {
  if (measure < 0 || measure >= static_cast<int>(ledgerColumns.size())) return {0, false};
  auto it = rows.find(group);
  if (it == rows.end() || !it->second.values[static_cast<size_t>(measure)]) return {0, false};
  return {*it->second.values[static_cast<size_t>(measure)], true};
}

bool Ledger::HasGroup(std::string_view group) const { return rows.find(group) != rows.end(); }

base::Outcome<Ledger> readLedger(std::string_view data) {
  base::csv::Reader r(data);
  base::Result<std::vector<std::string>> header = r.Read();
  if (!header) {
    if (base::Is(header.error(), base::ErrEOF()))
      return base::Errorf("the file is empty: give a header with group and any of %s", measureList());
    return base::Errorf("reading the header: %w", header.error());
  }

  Ledger l;
  std::vector<base::Error> errs;
  int groupCol = -1;
  std::vector<int> measureOf(header->size(), -1);
  std::set<std::string> seen;
  for (size_t i = 0; i < header->size(); ++i) {
    const std::string& cell = (*header)[i];
    std::string name = base::ToLower(base::TrimSpace(cell));
    if (i == 0) name = base::TrimPrefix(name, "\xEF\xBB\xBF");
    if (!seen.insert(name).second) {
      errs.push_back(base::Errorf("header: column %q is given twice", name));
      continue;
    }
    if (name == "group") {
      groupCol = static_cast<int>(i);
      continue;
    }
    bool known = false;
    for (size_t m = 0; m < ledgerColumns.size(); ++m) {
      if (name == ledgerColumns[m]) {
        measureOf[i] = static_cast<int>(m);
        l.Has[m] = true;
        known = true;
      }
    }
    if (!known) errs.push_back(base::Errorf("header: unknown column %q (columns are group, %s)", cell, measureList()));
  }
  if (groupCol < 0) errs.push_back(base::New("header: missing required column \"group\""));
  if (!errs.empty()) return base::Join(std::move(errs));

  std::vector<std::string> rec;
  for (;;) {
    base::Error err = r.ReadInto(rec);
    if (err) {
      if (base::Is(err, base::ErrEOF())) break;
      return err;
    }
    const std::string place = base::Sprintf("line %d", r.RecordLine());
    std::string group = base::TrimSpace(rec.at(static_cast<size_t>(groupCol)));
    if (group.empty()) {
      errs.push_back(base::Errorf("%s: group is blank", place));
      continue;
    }
    if (group == "ALL") group = engine::TotalKey;
    if (l.rows.contains(group)) {
      errs.push_back(
          base::Errorf("%s: group %q is given twice", place, group == engine::TotalKey ? std::string("ALL") : group));
      continue;
    }
    ledgerRow row;
    for (size_t i = 0; i < rec.size(); ++i) {
      if (measureOf[i] < 0) continue;
      const std::string cell = base::TrimSpace(rec[i]);
      if (cell.empty()) continue;
      base::Result<double> v = yamlx::ParseFinite(cell);
      if (!v) {
        errs.push_back(base::Errorf("%s: %s %q is not a %s (write 1234.56, with no thousands separators)", place,
                                    ledgerColumns[static_cast<size_t>(measureOf[i])], cell,
                                    yamlx::Number(v.error())));
        continue;
      }
      row.values[static_cast<size_t>(measureOf[i])] = *v;
    }
    l.rows.emplace(group, row);
    l.Groups.push_back(std::move(group));
  }
  if (!errs.empty()) return {std::move(l), base::Join(std::move(errs))};
  return l;
}

base::Result<LedgerPtr> LoadLedger(const std::string& path) {
  QV_ASSIGN_OR_RETURN(std::string data, yamlx::ReadFile(path));
  base::Outcome<Ledger> l = readLedger(data);
  if (!l.ok()) return base::Errorf("%s: %w", path, l.error());
  auto out = std::make_shared<Ledger>(std::move(*l));
  out->Path = path;
  return LedgerPtr(std::move(out));
}

base::Outcome<LedgerSet> loadLedgers(const std::vector<projection::Line>& lines,
                                     const std::map<std::string, ReserveBasisPtr>& resBasis,
                                     const std::map<std::string, bool>& newBusiness) {
  LedgerSet set;
  std::map<std::string, LedgerPtr> loaded;  // by path, the ones that loaded
  std::vector<base::Error> errs;
  for (const projection::Line& line : lines) {
    auto rb = resBasis.find(line.Name);
    const ReserveBasis* basis = rb != resBasis.end() ? rb->second.get() : nullptr;
    auto nb = newBusiness.find(line.Name);
    const bool anchors = basis != nullptr && basis->Anchor && !(nb != newBusiness.end() && nb->second);
    if (anchors) set.anchors = true;
    if (!line.Ledger.empty()) {
      LedgerPtr l;
      if (auto it = loaded.find(line.Ledger); it != loaded.end()) {
        l = it->second;
      } else {
        base::Result<LedgerPtr> got = LoadLedger(line.Ledger);
        if (!got) {
          errs.push_back(base::Errorf("line %s: ledger: %w", line.Name, got.error()));
          continue;
        }
        l = *got;
        loaded.emplace(line.Ledger, l);
      }
      if (anchors && !l->Has[MeasureReserve])
        errs.push_back(base::Errorf("line %s: its reserves anchor to the ledger, but %s has no reserve column",
                                    line.Name, l->Path));
      set.byLine.emplace(line.Name, std::move(l));
    } else if (anchors) {
      errs.push_back(base::Errorf(
          "line %s: its reserve basis %s anchors to the ledger (anchor: ledger), but the line has no ledger: give "
          "it one in the projection YAML (ledger:)",
          line.Name, basis->SourceFile));
    }
  }
  if (!errs.empty()) return {std::move(set), base::Join(std::move(errs))};
  return set;
}

}  // namespace quorvelin::runner
