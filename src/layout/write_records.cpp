// Writing the rows of a headed delimited file again with some fields changed,
// in the file's own terms (codes, scale, separator), so that the result reads
// back through the same layout.
#include <algorithm>

#include "base/csv.h"
#include "base/format.h"
#include "base/strconv.h"
#include "base/strings.h"
#include "layout/delimited.h"
#include "layout/layout.h"
#include "yamlx/numbers.h"

namespace quorvelin::layout {

namespace {

// One catalogue value as the file writes it in one cell (or one list entry).
base::Result<std::string> writeCellText(const field& f, const std::string& value) {
  if (f.values) {
    const std::string* best = nullptr;
    for (const auto& [code, v] : *f.values) {
      if (v == value && (!best || code < *best)) best = &code;
    }
    if (!best) return std::unexpected(base::Errorf("%q has no code in the code table", value));
    return *best;
  }
  if (f.scale != 0 && f.scale != 1 && !value.empty() &&
      (f.kind == Kind::Number || f.kind == Kind::Integer || f.kind == Kind::List)) {
    QV_ASSIGN_OR_RETURN(double x, yamlx::ParseFinite(value));
    return base::FormatFloat(x / f.scale, 'g', -1);
  }
  return value;
}

// The value as the field's cell holds it: a list's entries each in file
// terms, joined with the field's separator.
base::Result<std::string> writeFileText(const field& f, const std::string& value) {
  if (f.kind != Kind::List) return writeCellText(f, value);
  if (value.empty()) return std::string();
  std::string out;
  size_t from = 0;
  for (bool first = true;; first = false) {
    const size_t bar = value.find('|', from);
    const std::string piece = value.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
    QV_ASSIGN_OR_RETURN(std::string text, writeCellText(f, piece));
    if (!first) out += f.separator;
    out += text;
    if (bar == std::string::npos) break;
    from = bar + 1;
  }
  return out;
}

// The column the reader reads the field from: for a heading, the rightmost
// header cell with its key (the reader's rule, so the new value is the one
// read back even under a repeated heading); for a position, that column when
// the header reaches it; else -1.
int ownColumn(const field& f, std::span<const std::string> header) {
  if (!f.column.empty()) {
    for (size_t i = header.size(); i-- > 0;) {
      if (HeaderKey(header[i]) == f.column) return static_cast<int>(i);
    }
    return -1;
  }
  if (f.index >= 0 && static_cast<size_t>(f.index) < header.size()) return f.index;
  return -1;
}

}  // namespace

base::Result<std::vector<AddedColumn>> Layout::WriteRecords(
    const std::function<base::Error(std::string_view)>& out, std::span<const std::string> header,
    std::span<const std::vector<std::string>> rows, std::span<const std::map<std::string, std::string>> changes) const {
  if (FixedWidth || !Header) {
    return std::unexpected(base::New("writing records is supported for delimited files with a header row only"));
  }
  if (rows.size() != changes.size()) {
    return std::unexpected(base::Errorf("%d rows, %d changes", rows.size(), changes.size()));
  }
  const layout::Catalogue& cat = Catalogue();
  std::vector<int> changed;  // catalogue numbers
  for (const auto& change : changes) {
    for (const auto& [name, value] : change) {
      const int num = cat.Field(name);
      if (num < 0) return std::unexpected(base::Errorf("%s is not a field of the catalogue", name));
      if (std::find(changed.begin(), changed.end(), num) == changed.end()) changed.push_back(num);
    }
  }
  std::sort(changed.begin(), changed.end());

  // Where each changed field goes: its own column (in file terms) or an added one.
  struct target {
    const field* inPlace = nullptr;
    int column = -1;
  };
  std::map<std::string, target, std::less<>> targets;
  std::vector<std::string> head(header.begin(), header.end());
  std::vector<AddedColumn> added;
  for (const int num : changed) {
    const std::string& name = cat.Fields.at(static_cast<size_t>(num)).Name;
    const field* f = mapped(name);
    bool inPlace = f && !f->constant && !f->multi() && f->kind != Kind::Date;
    for (size_t r = 0; inPlace && r < changes.size(); ++r) {
      auto it = changes[r].find(name);
      inPlace = it == changes[r].end() || writeFileText(*f, it->second).has_value();
    }
    const int own = inPlace ? ownColumn(*f, header) : -1;
    if (own >= 0) {
      targets[name] = {.inPlace = f, .column = own};
      continue;
    }
    std::string col = name;
    auto taken = [&head](std::string_view c) {
      return std::any_of(head.begin(), head.end(),
                         [c](const std::string& cell) { return base::EqualFold(base::TrimSpace(cell), c); });
    };
    while (taken(col)) col = "rolled_" + col;
    targets[name] = {.inPlace = nullptr, .column = static_cast<int>(head.size())};
    head.push_back(col);
    added.push_back({.Field = name, .Column = col});
  }

  base::csv::Writer w([&out](std::string_view s) { return out(s); });
  w.Comma = Delimiter;
  QV_TRY(w.Write(head));
  std::vector<std::string> cells;
  for (size_t r = 0; r < rows.size(); ++r) {
    cells.assign(rows[r].begin(), rows[r].begin() + static_cast<std::ptrdiff_t>(std::min(rows[r].size(), head.size())));
    cells.resize(head.size());
    for (const auto& [name, value] : changes[r]) {
      const target& t = targets.at(name);
      if (t.inPlace) {
        base::Result<std::string> text = writeFileText(*t.inPlace, value);
        if (!text) return std::unexpected(base::Errorf("%s: %w", name, text.error()));
        cells.at(static_cast<size_t>(t.column)) = std::move(*text);
      } else {
        cells.at(static_cast<size_t>(t.column)) = value;
      }
    }
    QV_TRY(w.Write(cells));
  }
  QV_TRY(w.Flush());
  return added;
}

}  // namespace quorvelin::layout
