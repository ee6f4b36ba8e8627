// Cells files: the policies a new-business plan sells, one row per cell,
// read through a delimited in-force layout with a header row and a `weight`
// column (the cell's share of the plan's issues). A cell is a policy at
// issue: the fields only the plan sets (id, issue date, policy count) are
// filled by the plan, and a row that gives a value describing a policy
// already in force (an account value, a loan, ...) is refused.
//
//   QV_ASSIGN_OR_RETURN(std::vector<Cell> cells, ReadCells(bytes, layout, "term"));
//   cells[0].Row      // 1
//   cells[0].Weight   // as written
//
// The layout's problems are reported together; any other failure stops the
// reading with its own message and gives no cells.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "modelpoint/modelpoint.h"
#include "modelpoint/record_catalogue.h"

namespace quorvelin::projection {

struct Cell {
  int64_t Row = 0;     // counts accepted cells from 1 in file order
  double Weight = 0;   // finite, 0 or more, as written (not scaled)
  projection::ModelPoint ModelPoint;  // ID empty, IssueDate absent, PolicyCount 0
};

// The in-force fields that describe a policy already in force (its state at
// the valuation date): a cell leaves them blank.
inline constexpr std::array<f::Num, 26> CellStateFields = {
    f::account_value,     f::minimum_cash_value,
    f::strategy_values,   f::term_months_elapsed,
    f::strategy_term_returns_to_date, f::annuitant_status,
    f::first_payment_date, f::payments_to_date,
    f::payment_basis,     f::pua_face,
    f::dividend_accumulations, f::premium_credit,
    f::strategy_current_rates, f::sg_status,
    f::shadow_account_value, f::sg_premiums_paid,
    f::sg_minimum_due,    f::sg_deficit,
    f::glwb_benefit_base, f::glwb_withdrawals_started,
    f::glwb_start_age,    f::guaranteed_fund,
    f::increased_face,    f::credited_rate,
    f::loan_balance,      f::loan_rate};

// The header row of a cells file read through the layout: after its skip
// rows, with its delimiter, a leading byte-order mark skipped.
base::Result<std::vector<std::string>> cellsHeader(std::string_view data, const layout::Layout& l);

// What one data row of a cells file says beside its record.
struct cellRowView {
  std::string weight;              // the weight cell trimmed; "" past the row's end
  std::vector<std::string> state;  // the state fields the row gives, each once, sorted
};

// The private layout a cells file is read through, and where its weight and
// state columns are.
struct cellsLayout {
  std::shared_ptr<const layout::Layout> Layout;
  size_t weightColumn = 0;
  // Per state field the layout reads from the file, its header positions;
  // a field is named once however many of its columns a row fills.
  std::vector<std::pair<f::Num, std::vector<size_t>>> stateColumns;

  // The row hook: the raw cells of one data row.
  cellRowView watch(std::span<const std::string> cells) const;
};

// Refuses a fixed-width or header-less layout before the file is read; reads
// the header; with the built-in standard layout keeps only the fields whose
// columns the file has (and id, issue_date, policy_count and the state
// fields); then makes the id read "cell", the issue date 2000-01-01, a
// missing policy count 1, and an unread state field blank. Problems of the
// layout (an id or issue_date column, a field or attribute mapped by
// position) come together, one per line.
base::Result<cellsLayout> prepareCellsLayout(std::string_view data, const InforceLayout& layout);

// The refusal of a row that gives state fields (`state`, sorted, each once):
// a field error naming them, or no error when there are none. The in-force
// reader runs it before the product's field rules, so that a cell giving an
// account value is told it describes a policy in force rather than that its
// product does not take the field.
base::Error cellStateError(const std::vector<std::string>& state);

// A record read from line `line` as the cell numbered `row`: refuses state
// values (ReadCells' reader has refused them already; a cell never carries
// them) and a weight that is not a finite number of 0 or more, then clears
// what the plan sets.
base::Result<Cell> takeCell(int64_t line, int64_t row, const cellRowView& seen, ModelPoint mp);

// The cells of a file read whole into `data`, in file order, each built and
// checked by the in-force reader as a record of `product` at issue.
base::Result<std::vector<Cell>> ReadCells(std::string_view data, const InforceLayout& layout, std::string_view product);

// The in-force reader's failure in the words of a cells file: its summary's
// bad in-force rows become bad cells and every "in-force line" a "cells line".
base::Error cellsReadError(const base::Error& err);

}  // namespace quorvelin::projection
