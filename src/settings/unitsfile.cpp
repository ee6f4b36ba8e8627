#include "settings/unitsfile.h"

#include <memory>

#include "base/csv.h"
#include "base/format.h"
#include "base/io.h"
#include "base/strings.h"
#include "modelpoint/modelpoint.h"
#include "settings/settings.h"
#include "settings/units.h"

namespace quorvelin::projection {

const std::vector<std::string> unitsHeader = {"rules", "line", "id", "unit", "formed", "basis"};

std::optional<UnitRow> UnitTable::Get(std::string_view rules, std::string_view line, std::string_view id) const {
  auto it = rows_.find(std::make_tuple(std::string(rules), std::string(line), std::string(id)));
  if (it == rows_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> UnitTable::LineOf(std::string_view rules, std::string_view id) const {
  auto it = lines_.find(std::make_pair(std::string(rules), std::string(id)));
  if (it == lines_.end()) return std::nullopt;
  return it->second;
}

base::Error UnitTable::Put(UnitRow row) {
  if (base::TrimSpace(row.ID).empty()) return base::Errorf("groups: a record has no id");
  std::optional<std::string> held = LineOf(row.Rules, row.ID);
  if (held && *held != row.Line)
    return base::Errorf("groups: record %s is in line %s and line %s of rules %s: ids are per line", row.ID, *held,
                        row.Line, row.Rules);
  if (!held) lines_.emplace(std::make_pair(row.Rules, row.ID), row.Line);
  key k{row.Rules, row.Line, row.ID};
  rows_.insert_or_assign(std::move(k), std::move(row));
  return {};
}

std::vector<UnitRow> UnitTable::Rows() const {
  // std::string orders by unsigned bytes, so the map's order is the byte order.
  std::vector<UnitRow> out;
  out.reserve(rows_.size());
  for (const auto& [k, row] : rows_) out.push_back(row);
  return out;
}

base::Error WriteUnits(std::function<base::Error(std::string_view)> sink, const UnitTable& t) {
  base::csv::Writer w(std::move(sink));
  QV_TRY(w.Write(unitsHeader));
  for (const UnitRow& r : t.Rows()) QV_TRY(w.Write({r.Rules, r.Line, r.ID, r.Unit, r.Formed, r.Basis}));
  return w.Flush();
}

namespace {

base::Result<UnitTable> readUnitsFrom(base::csv::Reader& r) {
  r.FieldsPerRecord = -1;  // the counts are checked here, with their own words
  UnitTable t;
  base::Result<std::vector<std::string>> header = r.Read();
  if (!header) {
    if (base::Is(header.error(), base::ErrEOF())) return t;
    return base::Errorf("groups.csv: %w", header.error());
  }
  if (header->size() != unitsHeader.size())
    return base::Errorf("groups.csv: the header is %s, want %s", base::Join(*header, ","),
                        base::Join(unitsHeader, ","));
  for (size_t i = 0; i < unitsHeader.size(); ++i)
    if (base::TrimSpace((*header)[i]) != unitsHeader[i])
      return base::Errorf("groups.csv: column %d is %q, want %q", i + 1, (*header)[i], unitsHeader[i]);
  std::vector<std::string> rec;
  for (int row = 2;; ++row) {
    base::Error err = r.ReadInto(rec);
    if (err) {
      if (base::Is(err, base::ErrEOF())) return t;
      return base::Errorf("groups.csv: row %d: %w", row, err);
    }
    if (rec.size() != unitsHeader.size())
      return base::Errorf("groups.csv: row %d has %d cells, want %d", row, rec.size(), unitsHeader.size());
    if (base::Error put = t.Put({rec[0], rec[1], rec[2], rec[3], rec[4], rec[5]}))
      return base::Errorf("row %d: %w", row, put);
  }
}

}  // namespace

base::Result<UnitTable> ReadUnits(std::string_view data) {
  std::unique_ptr<base::csv::Reader> r = yamlx::NewCSVReader(data);
  return readUnitsFrom(*r);
}

base::Result<UnitTable> ReadUnits(yamlx::ByteSource source) {
  std::unique_ptr<base::csv::Reader> r = yamlx::NewCSVReader(std::move(source));
  return readUnitsFrom(*r);
}

// ---- assigning a record's unit ---------------------------------------------------------

base::Result<Assigned> UnitRules::Assign(const ModelPoint& mp, const Line* line, const UnitTable* carried,
                                         std::string_view period, MonthDay yearEnd,
                                         const UnitResults* results) const {
  const std::string lineName = line != nullptr ? line->Name : std::string();
  if (sticky_) {
    if (base::TrimSpace(mp.ID).empty())
      return base::Errorf("line %s has no policy number column: sticky groups need one", lineName);
    if (carried != nullptr) {
      std::optional<std::string> held = carried->LineOf(Name, mp.ID);
      if (held && *held != lineName)
        return base::Errorf("record %s is in line %s and line %s of rules %s: ids are per line", mp.ID, *held,
                            lineName, Name);
      if (std::optional<UnitRow> row = carried->Get(Name, lineName, mp.ID)) return Assigned{row->Unit, row->Formed};
    }
  }
  QV_ASSIGN_OR_RETURN(std::string unit, Label(mp, line, yearEnd, results));
  return Assigned{std::move(unit), std::string(period)};
}

}  // namespace quorvelin::projection
