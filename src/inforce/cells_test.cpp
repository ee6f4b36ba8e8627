#include "inforce/cells.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout/reader.h"
#include "testkit/byte_source.h"
#include "testkit/matchers.h"

namespace quorvelin::projection {
namespace {

using testkit::HasMessage;

InforceLayout cellsTestLayout(const std::string& text) {
  base::Result<InforceLayout> l = ParseInforceLayout(text, "plan.yaml");
  if (!l) throw base::InternalError(l.error().Message());
  return *l;
}

const std::string cellsHead = "name: plan\nfile: {type: delimited, header: true}\nfields:\n";

// The rows a prepared cells layout reads from the file, as catalogue texts.
std::vector<record> readCellRows(const cellsLayout& cl, const std::string& data) {
  auto r = layout::NewReader(testkit::SourceOf(data), cl.Layout);
  if (!r) throw base::InternalError(r.error().Message());
  std::vector<record> rows;
  (*r)->Accept = [&](const layout::Row& row) -> base::Error {
    record rec;
    std::copy(row.Fields.begin(), row.Fields.end(), rec.begin());
    rows.push_back(std::move(rec));
    return {};
  };
  for (;;) {
    base::Error err = (*r)->Next();
    if (base::Is(err, base::ErrEOF())) break;
    if (err) throw base::InternalError(err.Message());
  }
  return rows;
}

TEST(CellsLayout, RefusesWhatCannotBeReadByColumnName) {
  struct Case {
    std::string layout, data, want;
  };
  const std::vector<Case> cases = {
      {"name: fw\nfile: {type: fixed_width}\nfields:\n  sex: {start: 1, length: 1}\n", "",
       "layout \"fw\" (plan.yaml) is not a delimited file with a header row: a cells file is read by its column names"},
      {"name: nh\nfile: {type: delimited, header: false}\nfields:\n  sex: {position: 1}\n", "",
       "layout \"nh\" (plan.yaml) is not a delimited file with a header row: a cells file is read by its column names"},
      {cellsHead + "  sex: {column: sex}\n", "sex,face\nM,1\n",
       "cells file has no weight column (each cell's share of the plan's issues)"},
      {cellsHead + "  sex: {column: sex}\n", "", "cells file: reading header: EOF"},
      {cellsHead + "  id: {column: ID}\n  issue_date: {column: Issued}\n  sex: {column: sex}\n",
       "id,issued,sex,weight\n",
       "cells file has column \"id\" (id): a cell has none (a new issue's id is <cell row>_<YYYYMM>)\n"
       "cells file has column \"issued\" (issue_date): the plan sets the issue dates"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    EXPECT_THAT(prepareCellsLayout(c.data, cellsTestLayout(c.layout)), HasMessage(c.want));
  }
}

TEST(CellsLayout, AStandardFileNeedsOnlyTheColumnsItUses) {
  const std::string data = "sex,issue_age,face, Weight \nM,45,100000,2\nF,50,50000,1\n";
  base::Result<cellsLayout> cl = prepareCellsLayout(data, StandardLayout());
  ASSERT_TRUE(cl) << cl.error().Message();
  EXPECT_EQ(cl->weightColumn, 3u);
  std::vector<record> rows = readCellRows(*cl, data);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][f::id], "cell");
  EXPECT_EQ(rows[0][f::issue_date], "2000-01-01");
  EXPECT_EQ(rows[0][f::policy_count], "1");  // for the reader's checks; the cell clears it
  EXPECT_EQ(rows[1][f::sex], "F");
  EXPECT_EQ(rows[1][f::face], "50000");
  EXPECT_EQ(cl->watch(std::vector<std::string>{"M", "45", "100000", " 2 "}).weight, "2");
}

TEST(CellsLayout, WritesTheIssueDateInTheLayoutsFormatAndABlankCountAsOne) {
  const std::string layoutText = cellsHead +
                                 "  sex: {column: sex}\n  issue_date: {column: issued, date_format: DD/MM/YYYY}\n"
                                 "  policy_count: {column: count}\n";
  const std::string data = "sex,count,weight\nM,,1\n";
  base::Result<cellsLayout> cl = prepareCellsLayout(data, cellsTestLayout(layoutText));
  ASSERT_TRUE(cl) << cl.error().Message();
  EXPECT_EQ(cl->Layout->Mappings()[1].Constant, "01/01/2000");
  std::vector<record> rows = readCellRows(*cl, data);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][f::policy_count], "1");
}

TEST(CellsLayout, NamesEachStateFieldARowGivesOnce) {
  const std::string layoutText = cellsHead +
                                 "  sex: {column: sex}\n  account_value: {column: av}\n  pua_face: {column: pua}\n"
                                 "  loan_rate: {column: lr}\n  strategy_values: {columns: [v1, v2]}\n";
  const std::string data = "sex,av,pua,lr,v1,v2,weight\n";
  base::Result<cellsLayout> cl = prepareCellsLayout(data, cellsTestLayout(layoutText));
  ASSERT_TRUE(cl) << cl.error().Message();
  auto seen = [&](std::vector<std::string> cells) { return cl->watch(cells).state; };
  EXPECT_EQ(seen({"M", "", "", "", "", "", "1"}), std::vector<std::string>{});
  EXPECT_EQ(seen({"M", "100", " ", "", "", "", "1"}), std::vector<std::string>{"account_value"});
  EXPECT_EQ(seen({"M", "", "5", "0.05", "", "", "1"}), (std::vector<std::string>{"loan_rate", "pua_face"}));
  EXPECT_EQ(seen({"M", "", "", "", "1", "2", "1"}), std::vector<std::string>{"strategy_values"});
  EXPECT_EQ(seen({"M"}).size(), 0u);  // a short row gives nothing past its end

  EXPECT_THAT(takeCell(2, 1, {"1", {"account_value"}}, ModelPoint{}),
              HasMessage("cells line 2: account_value describes a policy already in force (state at the valuation "
                         "date); a cell is a policy at issue, so leave it blank"));
  EXPECT_THAT(takeCell(3, 1, {"1", {"loan_rate", "pua_face"}}, ModelPoint{}),
              HasMessage("cells line 3: loan_rate, pua_face describe a policy already in force (state at the "
                         "valuation date); a cell is a policy at issue, so leave them blank"));
}

TEST(TakeCell, ChecksTheWeightAndClearsWhatThePlanSets) {
  EXPECT_THAT(takeCell(2, 1, {"", {}}, ModelPoint{}), HasMessage("cells line 2: weight \"\" is not a number"));
  EXPECT_THAT(takeCell(2, 1, {"inf", {}}, ModelPoint{}),
              HasMessage("cells line 2: weight \"inf\" is not a finite number"));
  EXPECT_THAT(takeCell(2, 1, {"-1", {}}, ModelPoint{}), HasMessage("cells line 2: weight = -1 must not be negative"));
  ModelPoint mp;
  mp.ID = "cell";
  mp.IssueDate = *base::Date::FromYMD(2000, 1, 1);
  mp.PolicyCount = 1;
  mp.Face = 100000;
  base::Result<Cell> c = takeCell(4, 3, {"0", {}}, mp);
  ASSERT_TRUE(c) << c.error().Message();
  EXPECT_EQ(c->Row, 3);
  EXPECT_EQ(c->Weight, 0);
  EXPECT_EQ(c->ModelPoint.ID, "");
  EXPECT_FALSE(c->ModelPoint.IssueDate);
  EXPECT_EQ(c->ModelPoint.PolicyCount, 0);
  EXPECT_EQ(c->ModelPoint.Face, 100000);
}

TEST(ReadCells, AStandardFileOfCells) {
  const std::string data = "sex,issue_age,face,weight\nM,45,100000,2\nF,50,50000,1\nM,30,250000,0\n";
  base::Result<std::vector<Cell>> cells = ReadCells(data, StandardLayout(), "term");
  ASSERT_TRUE(cells) << cells.error().Message();
  ASSERT_EQ(cells->size(), 3u);
  for (size_t i = 0; i < cells->size(); ++i) {
    const Cell& c = (*cells)[i];
    EXPECT_EQ(c.Row, static_cast<int64_t>(i + 1));
    EXPECT_EQ(c.ModelPoint.ID, "");
    EXPECT_FALSE(c.ModelPoint.IssueDate);
    EXPECT_EQ(c.ModelPoint.PolicyCount, 0);
  }
  EXPECT_EQ((*cells)[0].Weight, 2);
  EXPECT_EQ((*cells)[1].ModelPoint.Sex, assumptions::Sex::Female);
  EXPECT_EQ((*cells)[2].ModelPoint.Face, 250000);
  EXPECT_EQ((*cells)[0].ModelPoint.PremiumMode, "annual");
}

TEST(ReadCells, AnFIACellMeetsItsProductsRulesWithZeroStrategyValues) {
  // Strategies without values: one value 0 each, which the product's field
  // rules and validation take for a policy at issue.
  const std::string data = "sex,issue_age,strategies,weight\nF,60,cap|fixed,1\n";
  base::Result<std::vector<Cell>> cells = ReadCells(data, StandardLayout(), "fia");
  ASSERT_TRUE(cells) << cells.error().Message();
  ASSERT_EQ(cells->size(), 1u);
  const ModelPoint& mp = (*cells)[0].ModelPoint;
  EXPECT_EQ(mp.FIA.Strategies, (std::vector<std::string>{"cap", "fixed"}));
  EXPECT_EQ(mp.FIA.Values, (std::vector<double>{0, 0}));
}

TEST(ReadCells, RowRefusals) {
  struct Case {
    std::string data, want;
  };
  const std::vector<Case> cases = {
      {"sex,issue_age,face,account_value,weight\nM,45,100000,,1\nM,45,100000,5000,1\n",
       "cells line 3: account_value describes a policy already in force (state at the valuation date); a cell is a "
       "policy at issue, so leave it blank"},
      {"sex,issue_age,face,weight\nM,45,100000,\n", "cells line 2: weight \"\" is not a number"},
      {"sex,issue_age,face,weight\nM,45,100000,-1\n", "cells line 2: weight = -1 must not be negative"},
      {"sex,issue_age,face,weight\n", "cells file has no cells"},
      {"sex,issue_age,face,weight\nM,x,100000,1\n", "cells line 2: cell: issue_age"},  // the reader's words
      // A cell meets its product's field rules like any record, after the state fields.
      {"sex,issue_age,face,db_option,weight\nM,45,100000,A,1\n",
       "cells line 2: cell: product term does not take db_option"},
      // Every row giving state is named, each field once.
      {"sex,issue_age,face,account_value,loan_rate,pua_face,db_option,weight\n"
       "M,45,100000,5000,,,A,1\nM,45,100000,,0.05,10,,1\n",
       "2 bad cells:\n"
       "cells line 2: account_value describes a policy already in force (state at the valuation date); a cell is a "
       "policy at issue, so leave it blank\n"
       "cells line 3: loan_rate, pua_face describe a policy already in force (state at the valuation date); a cell is "
       "a policy at issue, so leave them blank"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    base::Result<std::vector<Cell>> cells = ReadCells(c.data, StandardLayout(), "term");
    ASSERT_FALSE(cells);
    EXPECT_EQ(cells.error().Message().substr(0, c.want.size()), c.want);
  }
}

TEST(CellsReadError, SpeaksOfCells) {
  base::Error err = base::Errorf(
      "2 bad in-force rows (run with -reject-rows to skip them):\nin-force line 2: bad\nin-force line 3: bad");
  EXPECT_EQ(cellsReadError(err).Message(), "2 bad cells:\ncells line 2: bad\ncells line 3: bad");
}

}  // namespace
}  // namespace quorvelin::projection
