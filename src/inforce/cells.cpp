#include "inforce/cells.h"

#include <algorithm>
#include <map>
#include <optional>

#include "base/format.h"
#include "base/strings.h"
#include "inforce/inforce_reader.h"
#include "layout/date_format.h"
#include "layout/field_errors.h"
#include "yamlx/checks.h"
#include "yamlx/csv.h"
#include "yamlx/numbers.h"

namespace quorvelin::projection {
namespace {

bool isCellStateField(int num) {
  return std::find(CellStateFields.begin(), CellStateFields.end(), num) != CellStateFields.end();
}

std::string headerName(std::string_view cell) { return base::ToLower(base::TrimSpace(cell)); }

}  // namespace

base::Result<std::vector<std::string>> cellsHeader(std::string_view data, const layout::Layout& l) {
  std::unique_ptr<base::csv::Reader> r = yamlx::NewCSVReader(data);
  r->Comma = l.Delimiter;
  r->FieldsPerRecord = -1;
  std::vector<std::string> rec;
  for (int64_t i = 0; i <= l.SkipRows; ++i) {
    base::Error err = r->ReadInto(rec);
    if (err) return base::Errorf("cells file: reading header: %w", err);
  }
  return rec;
}

cellRowView cellsLayout::watch(std::span<const std::string> cells) const {
  cellRowView v;
  if (weightColumn < cells.size()) v.weight = base::TrimSpace(cells[weightColumn]);
  for (const auto& [field, positions] : stateColumns) {
    for (size_t p : positions) {
      if (p < cells.size() && !base::TrimSpace(cells[p]).empty()) {
        v.state.emplace_back(inforceFields()[field].name);
        break;  // a field is named once
      }
    }
  }
  std::sort(v.state.begin(), v.state.end());
  return v;
}

base::Result<cellsLayout> prepareCellsLayout(std::string_view data, const InforceLayout& inforce) {
  const layout::Layout& given = inforce.Layout();
  if (given.FixedWidth || !given.Header) {
    return base::Errorf(
        "layout %q (%s) is not a delimited file with a header row: a cells file is read by its column names",
        given.Name, given.SourceFile);
  }
  QV_ASSIGN_OR_RETURN(std::vector<std::string> header, cellsHeader(data, given));
  std::map<std::string, size_t> column;
  for (size_t i = 0; i < header.size(); ++i) column[headerName(header[i])] = i;  // a later duplicate wins
  auto weight = column.find("weight");
  if (weight == column.end()) {
    return base::Errorf("cells file has no weight column (each cell's share of the plan's issues)");
  }
  auto found = [&](std::string_view name) -> std::optional<size_t> {
    const std::string key = base::ToLower(name);
    if (key.empty()) return std::nullopt;
    auto it = column.find(key);
    if (it == column.end()) return std::nullopt;
    return it->second;
  };

  // A standard-layout cells file needs only the columns it uses.
  layout::Layout copy = given.Copy();
  if (inforce.Standard()) {
    std::vector<std::string> drop;
    for (const layout::FieldMapping& m : given.Mappings()) {
      const int num = fieldNumber(m.Field);
      if (num == f::id || num == f::issue_date || num == f::policy_count || isCellStateField(num)) continue;
      if (!found(m.Column)) drop.push_back(m.Field);
    }
    copy = given.Without(drop);
  }

  cellsLayout out;
  out.weightColumn = weight->second;
  std::vector<std::string> problems;
  for (const layout::FieldMapping& m : copy.Mappings()) {
    const int num = fieldNumber(m.Field);
    const bool state = isCellStateField(num);
    if (m.List) continue;
    if (m.Rules || !m.FromTable.empty()) continue;  // derived from other fields: nothing read by position
    if (!m.Columns.empty()) {
      std::vector<size_t> positions;
      for (const std::string& c : m.Columns) {
        if (std::optional<size_t> p = found(base::TrimSpace(c))) positions.push_back(*p);
      }
      if (state && positions.empty()) copy.SetConstant(m.Field, "");
      if (state && !positions.empty()) out.stateColumns.emplace_back(static_cast<f::Num>(num), std::move(positions));
      continue;
    }
    if (m.Column.empty() && !m.Constant) {
      problems.push_back(base::Sprintf(
          "layout %q maps %s by position: a cells file is read by its column names, so map every field by column",
          copy.Name, m.Field));
      continue;
    }
    const std::optional<size_t> at = found(m.Column);
    switch (num) {
      case f::id:
        if (at) {
          problems.push_back(base::Sprintf(
              "cells file has column %q (id): a cell has none (a new issue's id is <cell row>_<YYYYMM>)",
              base::ToLower(m.Column)));
        }
        copy.SetConstant(m.Field, "cell");
        continue;
      case f::issue_date: {
        if (at) {
          problems.push_back(base::Sprintf("cells file has column %q (issue_date): the plan sets the issue dates",
                                           base::ToLower(m.Column)));
        }
        std::string pattern = copy.DateLayout(m.Field);
        if (pattern.empty()) pattern = layout::defaultDatePattern;
        copy.SetConstant(m.Field, layout::FormatDate(*base::Date::FromYMD(2000, 1, 1), pattern));
        continue;
      }
      case f::policy_count:
        if (!at) {
          copy.SetConstant(m.Field, "1");
        } else if (!m.Blank) {
          copy.SetBlank(m.Field, "1");
        }
        continue;
      default:
        break;
    }
    if (!at && !m.Constant && state) copy.SetConstant(m.Field, "");
    if (at && state) out.stateColumns.emplace_back(static_cast<f::Num>(num), std::vector<size_t>{*at});
  }
  for (const layout::FieldMapping& m : copy.AttributeMappings()) {
    if (m.Column.empty() && !m.Constant) {
      problems.push_back(base::Sprintf(
          "layout %q maps attribute %s by position: a cells file is read by its column names, so map every "
          "attribute by column",
          copy.Name, m.Field));
    }
  }
  if (!problems.empty()) return base::Errorf("%s", base::Join(problems, "\n"));
  out.Layout = std::make_shared<const layout::Layout>(std::move(copy));
  return out;
}

base::Error cellStateError(const std::vector<std::string>& state) {
  if (state.empty()) return {};
  const bool one = state.size() == 1;
  return base::MakeError<layout::FieldError>(
      state,
      base::Errorf("%s %s a policy already in force (state at the valuation date); a cell is a policy at issue, so "
                   "leave %s blank",
                   base::Join(state, ", "), one ? "describes" : "describe", one ? "it" : "them"));
}

base::Result<Cell> takeCell(int64_t line, int64_t row, const cellRowView& seen, ModelPoint mp) {
  if (base::Error state = cellStateError(seen.state)) return base::Errorf("cells line %d: %w", line, state);
  base::Result<double> w = yamlx::ParseFinite(seen.weight);
  if (!w) return base::Errorf("cells line %d: weight %q is not a %s", line, seen.weight, yamlx::Number(w.error()));
  QV_TRY(yamlx::NonNegative(base::Sprintf("cells line %d: weight", line), *w));
  mp.ID.clear();
  mp.IssueDate.reset();
  mp.PolicyCount = 0;
  return Cell{.Row = row, .Weight = *w, .ModelPoint = std::move(mp)};
}

base::Result<std::vector<Cell>> ReadCells(std::string_view data, const InforceLayout& layout,
                                          std::string_view product) {
  QV_ASSIGN_OR_RETURN(cellsLayout cl, prepareCellsLayout(data, layout));
  auto held = std::make_shared<size_t>(0);
  yamlx::ByteSource source = [data, held](std::span<char> buf) -> base::Result<size_t> {
    const size_t n = std::min(buf.size(), data.size() - *held);
    std::copy_n(data.data() + *held, n, buf.data());
    *held += n;
    return n;
  };
  base::Result<std::unique_ptr<InforceReader>> opened = InforceReader::New(std::move(source), InforceLayout(cl.Layout));
  if (!opened) return base::Errorf("cells file: %w", opened.error());
  InforceReader& r = **opened;
  r.NoKey();  // every cell's id reads "cell"
  r.SetCells();
  QV_TRY(r.SetProduct(product));
  cellRowView seen;
  r.OnRow([&](std::span<const std::string> cells) { seen = cl.watch(cells); });
  // The row hook runs before the record is accepted, so the reader refuses a
  // row giving state fields, in these words, before its product's field rules.
  r.AddCheck(InforceReader::checkStage::Product, [&seen](const ModelPoint&) { return cellStateError(seen.state); });
  std::vector<Cell> out;
  for (;;) {
    base::Result<ModelPoint> mp = r.Next();
    if (!mp && base::Is(mp.error(), base::ErrEOF())) break;
    if (!mp) return cellsReadError(mp.error());
    QV_ASSIGN_OR_RETURN(Cell c, takeCell(r.Line(), static_cast<int64_t>(out.size()) + 1, seen, std::move(*mp)));
    out.push_back(std::move(c));
  }
  if (out.empty()) return base::Errorf("cells file has no cells");
  return out;
}

base::Error cellsReadError(const base::Error& err) {
  std::string text = err.Message();
  static constexpr std::string_view summary = " bad in-force rows (run with -reject-rows to skip them):";
  if (size_t at = text.find(summary); at != std::string::npos) text.replace(at, summary.size(), " bad cells:");
  static constexpr std::string_view lineWord = "in-force line";
  for (size_t at = text.find(lineWord); at != std::string::npos; at = text.find(lineWord, at)) {
    text.replace(at, lineWord.size(), "cells line");
    at += std::string_view("cells line").size();
  }
  return base::Errorf("%s", text);
}

}  // namespace quorvelin::projection
