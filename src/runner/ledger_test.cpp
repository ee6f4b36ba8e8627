#include "runner/ledger.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/aggregate.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::runner {
namespace {

using testkit::HasMessage;
using testkit::IsOk;
using ::testing::HasSubstr;

TEST(ReadLedger, Header) {
  struct Case {
    const char* csv;
    const char* err;  // "": reads
  } cases[] = {
      {"\xEF\xBB\xBF Group ,RESERVE\nT10,5\n", ""},
      {"", "the file is empty: give a header with group and any of policies, face, reserve, cash_value"},
      {"group,reserve,Reserve \n", "header: column \"reserve\" is given twice"},
      {"Grp,reserve,premium\n",
       "header: unknown column \"Grp\" (columns are group, policies, face, reserve, cash_value)\n"
       "header: unknown column \"premium\" (columns are group, policies, face, reserve, cash_value)\n"
       "header: missing required column \"group\""},
      {"group,\"reserve\n", "reading the header: "},
      {"Reserve,reserve ,face,x\n",
       "header: column \"reserve\" is given twice\n"
       "header: unknown column \"x\" (columns are group, policies, face, reserve, cash_value)\n"
       "header: missing required column \"group\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.csv);
    base::Outcome<Ledger> l = readLedger(c.csv);
    if (*c.err == 0) {
      ASSERT_TRUE(l.ok()) << l.error().Message();
      EXPECT_TRUE(l->Has[MeasureReserve]);
      EXPECT_FALSE(l->Has[MeasureFace]);
      EXPECT_EQ(l->Value("T10", MeasureReserve), std::make_pair(5.0, true));
    } else {
      EXPECT_THAT(l.error(), HasMessage(HasSubstr(c.err)));
    }
  }
}

TEST(ReadLedger, RowsKeepWhatReads) {
  base::Outcome<Ledger> l = readLedger(
      "group,policies,reserve\n"
      "T10,3,100.5\n"
      " ALL ,,250\n"
      "\"multi\nline\",1,1e400\n"
      ",1,1\n"
      "T10,4,4\n"
      "T20,,inf\n"
      "T30,\"1,000\",\n");
  EXPECT_THAT(l.error(), HasMessage("line 4: reserve \"1e400\" is not a number (write 1234.56, with no thousands "
                                    "separators)\n"
                                    "line 6: group is blank\n"
                                    "line 7: group \"T10\" is given twice\n"
                                    "line 8: reserve \"inf\" is not a finite number (write 1234.56, with no "
                                    "thousands separators)\n"
                                    "line 9: policies \"1,000\" is not a number (write 1234.56, with no thousands "
                                    "separators)"));
  ASSERT_TRUE(l.has_value());
  EXPECT_EQ(l->Groups, (std::vector<std::string>{"T10", engine::TotalKey, "multi\nline", "T20", "T30"}));
  EXPECT_EQ(l->Value("T10", MeasurePolicies), std::make_pair(3.0, true));  // the first row stays
  EXPECT_EQ(l->Value(engine::TotalKey, MeasureReserve), std::make_pair(250.0, true));
  EXPECT_FALSE(l->HasGroup("ALL"));
  EXPECT_EQ(l->Value("multi\nline", MeasurePolicies), std::make_pair(1.0, true));
  EXPECT_EQ(l->Value("multi\nline", MeasureReserve), std::make_pair(0.0, false));
  EXPECT_EQ(l->Value("T20", MeasureCashValue), std::make_pair(0.0, false));
}

TEST(ReadLedger, MalformedRowStopsWithTheReadersError) {
  base::Outcome<Ledger> l = readLedger("group,reserve\nT10,1,2\n");
  EXPECT_FALSE(l.ok());
  EXPECT_THAT(l.error(), HasMessage(HasSubstr("wrong number of fields")));
}

class LoadLedgersTest : public testkit::TempDirTest {
 protected:
  projection::Line line(std::string name, std::string ledger) {
    projection::Line l;
    l.Name = std::move(name);
    l.Ledger = ledger.empty() ? "" : path(ledger);
    return l;
  }
};

TEST_F(LoadLedgersTest, SharesOneLoadAndReportsEveryLine) {
  write("shared.csv", "group,reserve\nT10,1\n");
  write("noreserve.csv", "group,face\nT10,1\n");
  write("bad.csv", "group,x\n");
  auto anchoring = std::make_shared<ReserveBasis>();
  anchoring->Anchor = true;
  anchoring->SourceFile = "/m/res.yaml";
  std::map<std::string, ReserveBasisPtr> res{{"a", anchoring}, {"c", anchoring}, {"d", anchoring}, {"e", anchoring},
                                             {"nb", anchoring}};
  std::vector<projection::Line> lines = {line("a", "shared.csv"), line("b", "shared.csv"), line("c", "noreserve.csv"),
                                         line("d", ""),           line("e", "bad.csv"),     line("f", "bad.csv"),
                                         line("nb", "")};
  base::Outcome<LedgerSet> got = loadLedgers(lines, res, {{"nb", true}});
  EXPECT_THAT(got.error(),
              HasMessage("line c: its reserves anchor to the ledger, but " + path("noreserve.csv") +
                         " has no reserve column\n"
                         "line d: its reserve basis /m/res.yaml anchors to the ledger (anchor: ledger), but the line "
                         "has no ledger: give it one in the projection YAML (ledger:)\n"
                         "line e: ledger: " +
                         path("bad.csv") +
                         ": header: unknown column \"x\" (columns are group, policies, face, reserve, cash_value)\n"
                         "line f: ledger: " +
                         path("bad.csv") +
                         ": header: unknown column \"x\" (columns are group, policies, face, reserve, cash_value)"));
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(got->anchors);
  EXPECT_EQ(got->byLine.at("a"), got->byLine.at("b"));  // one read, shared
  EXPECT_TRUE(got->byLine.contains("c"));               // kept all the same
  EXPECT_FALSE(got->byLine.contains("e"));

  // A new-business line that would anchor needs no ledger.
  got = loadLedgers({line("nb", "")}, res, {{"nb", true}});
  EXPECT_TRUE(got.ok());
  EXPECT_FALSE(got->anchors);
}

}  // namespace
}  // namespace quorvelin::runner
