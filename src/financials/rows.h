// The row tables of the two presented statements (the income statement and
// the balance sheet) and their layout against a list of columns: which rows
// show, their amounts, and for every subtotal and total the lines it adds,
// so that a workbook can put formulas in the totals.
//
//   std::vector<Line> lines = Present(BalanceSheetRows(), s, {{s.OpeningYear(), true}, {years[0], false}});
//   lines[k].Terms   // {{Line: 3, Sign: +1}, ...} for a total
//
// A row's key is unique in its table; a sum names rows by key, a leading "-"
// subtracting. A subtotal that shows stands in for the rows it adds up.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "financials/statement.h"

namespace quorvelin::financials {

enum RowKind : int { Heading = 0, Item = 1, Subtotal = 2, Total = 3, Memo = 4, Spacer = 5 };

struct Row {
  std::string Key;
  std::string Label;
  std::function<std::string(const Statement&)> LabelFor;
  RowKind Kind = Heading;
  int Indent = 0;
  std::function<double(const struct Year&)> Value;
  std::vector<std::string> Sum;
  std::function<bool(const Statement&)> Present;
  bool KeepNil = false;
  bool NoOpening = false;
};

struct Column {
  ::quorvelin::financials::Year Year;
  bool Opening = false;
};

struct Term {
  size_t Line = 0;
  int Sign = 1;
};

struct Line {
  ::quorvelin::financials::Row Row;
  std::vector<double> Amounts;  // one per column; NaN: blank
  std::vector<Term> Terms;
};

std::vector<Row> IncomeStatementRows();
std::vector<Row> BalanceSheetRows();

std::vector<Line> Present(const std::vector<Row>& rows, const Statement& s, const std::vector<Column>& cols);

std::vector<Term> terms(const std::vector<std::string>& sum, const std::map<std::string, size_t>& index,
                        const std::map<std::string, std::vector<std::string>>& sums);

// The statement tests the tables use.
bool reinsured(const Statement& s);
bool par(const Statement& s);
bool portfolio(const Statement& s);
bool noPortfolio(const Statement& s);
bool loans(const Statement& s);
bool taxed(const Statement& s);
bool loansAsset(const Statement& s);
bool loansOffset(const Statement& s);

}  // namespace quorvelin::financials
