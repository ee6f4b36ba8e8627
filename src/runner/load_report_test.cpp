#include "runner/load_report.h"

#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/files.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::runner {
namespace {

using testkit::IsOk;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(StreamHistogram, Medians) {
  struct Case {
    const char* name;
    std::vector<double> values;
    double median;
    bool buckets;
  } cases[] = {
      {"two values", {1, 3}, 2, false},
      {"three values", {1, 2, 10}, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    streamHistogram h;
    for (double v : c.values) h.add(v);
    EXPECT_EQ(h.median(), c.median);
    EXPECT_EQ(!h.counts.empty(), c.buckets);
  }
}

TEST(StreamHistogram, ExactUpTo1024ThenBuckets) {
  streamHistogram h;
  for (int i = 1; i <= 1024; ++i) h.add(i);
  EXPECT_TRUE(h.counts.empty());
  EXPECT_EQ(h.median(), 512.5);  // exact: the mean of the two middle values
  h.add(1025);
  ASSERT_EQ(h.counts.size(), 1024u);
  EXPECT_TRUE(h.values.empty());
  EXPECT_EQ(h.lo, 1);
  EXPECT_NEAR(h.median(), 513, 1.0);  // interpolated within its bucket
  EXPECT_EQ(h.min, 1);
  EXPECT_EQ(h.max, 1025);
}

TEST(StreamHistogram, EqualValuesAndFarValuesWiden) {
  streamHistogram eq;
  for (int i = 0; i < 2000; ++i) eq.add(5);
  EXPECT_DOUBLE_EQ(eq.w, 5e-9);
  EXPECT_EQ(eq.median(), 5);

  streamHistogram h;
  for (int i = 0; i < 1025; ++i) h.add(i % 2 == 0 ? 100 : 101);
  const double width = h.w;
  h.add(-1e6);  // far below: the buckets widen downward until it fits
  EXPECT_LE(h.lo, -1e6);
  EXPECT_GT(h.w, width);
  h.add(1e9);  // far above: upward
  EXPECT_GT(h.lo + 1024 * h.w, 1e9);
  int64_t total = 0;
  for (int64_t c : h.counts) total += c;
  EXPECT_EQ(total, 1027);  // widening loses no count
  EXPECT_NEAR(h.median(), 100, h.w);  // within the bucket that holds the middle
  h.add(std::nan(""));  // not a number: ignored, not an endless widening
  EXPECT_EQ(h.n, 1027);
}

projection::ModelPoint record(std::string plan, std::optional<double> paid, bool dated) {
  projection::ModelPoint mp;
  mp.ID = "P" + plan;
  mp.PlanCode = std::move(plan);
  mp.PolicyCount = 1;
  mp.Face = 1000;
  mp.PremiumMode = "single";
  mp.ModalPremium = 50;
  mp.PremiumsPaid = paid;
  mp.DurationMonths = 12;
  if (dated) mp.IssueDate = *base::Date::FromYMD(2020, 3, 15);
  return mp;
}

std::string reportText(const loadReport& r, const std::string& groups, const std::vector<std::string>& notApplied,
                       std::vector<size_t>* marks) {
  std::string out;
  base::csv::Writer w([&out](std::string_view b) -> base::Error {
    out.append(b);
    return {};
  });
  r.rows(w, true, groups, notApplied, [&](int) {
    (void)w.Flush();
    if (marks) marks->push_back(out.size());
  });
  (void)w.Flush();
  return out;
}

TEST(LoadReport, PremiumsPaidRowsInEverySectionOnceOneRecordGivesThem) {
  projection::Line line;
  line.Name = "t";
  line.Product = "term";
  loadReport r = newLoadReport(*base::Date::FromYMD(2024, 12, 31), {}, line);
  r.observe(record("A", std::nullopt, false));
  r.observe(record("B", std::nullopt, false));
  std::string none = reportText(r, "", {}, nullptr);
  EXPECT_THAT(none, Not(HasSubstr("premiums_paid")));
  EXPECT_THAT(none, Not(HasSubstr("issue_date")));  // no record has one
  EXPECT_THAT(none, HasSubstr("issue_year=1,records,2\n"));

  r.observe(record("A", 20, true));
  std::string some = reportText(r, "", {}, nullptr);
  for (const char* want : {"totals,premiums_paid,20.000000\n", "totals,premiums_paid_blank,2\n",
                           "group=A,premiums_paid,20.000000\n", "group=B,premiums_paid,0.000000\n",
                           "issue_year=1,premiums_paid_blank,2\n", "issue_year=2020,premiums_paid,20.000000\n",
                           "issue_date,min,2020-03-15\n", "effective_issue_date,snapped,1\n",
                           "duration_months,median,12.000000\n", "sex,M,3\n", "rop,N,3\n"}) {
    EXPECT_THAT(some, HasSubstr(want));
  }
}

TEST(LoadReport, StoredWithMarksInsertsBackByteForByte) {
  projection::Line line;
  line.Name = "t";
  line.Product = "term";
  loadReport r = newLoadReport(*base::Date::FromYMD(2024, 12, 31), {"region"}, line);
  r.observe(record("A", 5, true));
  r.warnings.push_back({"unmapped_field", "x"});
  const std::string groups = "3 records share a group";
  const std::vector<std::string> notApplied = {"up: not applied to t (it does not take lapse)"};
  std::string full = reportText(r, groups, notApplied, nullptr);

  std::vector<size_t> marks;
  std::string stored = reportText(r, "", {}, &marks);
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0], marks[1]);  // nothing lies between the marks without a groups text
  std::string rebuilt = stored.substr(0, marks[0]) + "warning,groups,3 records share a group\n" +
                        stored.substr(marks[0], marks[1] - marks[0]) + "warning,sensitivity," +
                        "up: not applied to t (it does not take lapse)\n" + stored.substr(marks[1]);
  EXPECT_EQ(rebuilt, full);
  EXPECT_THAT(full, HasSubstr("attr_region,(blank),1\n"));
}

class RejectedFileTest : public testkit::TempDirTest {};

TEST_F(RejectedFileTest, MadeOnTheFirstRowAndCountedAlways) {
  std::string path = dir() + "/rejected_records.csv";
  {
    rejectedFile none(path, ',', false);
    EXPECT_THAT(none.close(), IsOk());
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  rejectedFile f(path, ';', false);
  f.reject({.Line = 3, .Raw = {"P1", "a;b"}, .Reason = "bad face", .Fields = {}, .Values = {}});
  f.reject({.Line = 5, .Raw = {"P2", "x"}, .Reason = "bad face", .Fields = {}, .Values = {}});
  ASSERT_THAT(f.close(), IsOk());
  base::Result<std::string> text = platform::ReadFile(path);
  ASSERT_THAT(text, IsOk());
  EXPECT_EQ(*text, "line,reason,row\n3,bad face,\"P1;\"\"a;b\"\"\"\n5,bad face,P2;x\n");
  EXPECT_EQ(f.reasons().at("bad face"), 2);

  rejectedFile lost(dir() + "/no/such/folder/rejected_records.csv", ',', false);
  lost.reject({.Line = 1, .Raw = {"P1"}, .Reason = "r", .Fields = {}, .Values = {}});
  lost.reject({.Line = 2, .Raw = {"P2"}, .Reason = "r", .Fields = {}, .Values = {}});
  EXPECT_EQ(lost.reasons().at("r"), 2);
  EXPECT_TRUE(static_cast<bool>(lost.close()));  // the first error, kept
}

TEST(RejectedNote, NamesTheFileOnlyWithAFolder) {
  EXPECT_EQ(rejectedNote(2, "/out/term"), "rejected    2 in-force rows, see /out/term/rejected_records.csv");
  EXPECT_EQ(rejectedNote(1, ""), "rejected    1 in-force rows");
}

TEST(MidTermTally, WarningAndRowsNameTheFirstRecord) {
  projection::Line line;
  line.Name = "fia";
  line.Product = "fia";
  loadReport r = newLoadReport(*base::Date::FromYMD(2024, 12, 31), {}, line);
  auto tally = std::make_shared<midTermTally>();
  r.midTerm = tally;
  EXPECT_EQ(tally->warning("fia"), "");
  std::string none = reportText(r, "", {}, nullptr);
  EXPECT_THAT(none, HasSubstr("strategies,mid_term_without_return_to_date,0\nstrategies,mid_term_monthly_average,0\n"));
  EXPECT_THAT(none, Not(HasSubstr("mid_term_first_record")));
  EXPECT_THAT(none, Not(HasSubstr("strategy_term_returns_to_date")));

  tally->add("F0", 0, 0);  // nothing mid-term: not counted, not first
  tally->add("F1", 2, 0);
  tally->add("F2", 1, 1);
  const std::string head =
      "warning     fia: 2 records (the first F1) hold an index strategy whose term is in progress at the projection "
      "start and give no strategy_term_returns_to_date: the term's credit reads the index from the projection start "
      "only; give the index return from the term's start to the valuation date";
  EXPECT_EQ(tally->warning("fia"),
            head + ". 1 of them hold a monthly_average strategy, which takes no return to date: its credit averages "
                   "the levels from the projection start only");
  std::vector<size_t> marks;
  std::string some = reportText(r, "", {}, &marks);
  EXPECT_THAT(some, HasSubstr("strategies,mid_term_without_return_to_date,2\nstrategies,mid_term_monthly_average,1\n"
                              "strategies,mid_term_first_record,F1\n"));
  // The warning row sits between the two marks, with the rows of the run.
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(some.substr(marks[0], marks[1] - marks[0]),
            "warning,strategy_term_returns_to_date,2 records hold an index strategy mid-term with no return to date: "
            "the term's credit reads the index from the projection start only\n");
}

TEST(RejectedColumn, TheLineCountOnEveryRowAndTheSumOnTheTotal) {
  auto byLine = rejectedByLine(7, {{"term", 3}, {"wl", 4}});
  auto cell = rejectedColumn(byLine);
  struct Case {
    std::string key, want;
  } cases[] = {{"term", "3"}, {"wl", "4"}, {TotalKey, "7"}, {"spia", "0"}, {"total", "0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    rowCells out;
    cell(c.key, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], c.want);
  }
}

TEST(RecordNotes, FaceChangesAndDepositYears) {
  NonforfeitureBasis takes, leaves;
  takes.ValuesBenefitChange = true;
  const std::string faceHead =
      "note        wl: 2 records mark a change in the face amount (the policy year of the change and the face "
      "before it): the change is not valued, and each runs from issue on its current face, as a record without "
      "them, because ";
  EXPECT_EQ(faceChangeNote("wl", nullptr, 0), "");
  EXPECT_EQ(faceChangeNote("wl", &takes, 2), "");
  EXPECT_EQ(faceChangeNote("wl", &leaves, 2),
            faceHead + "the line's nonforfeiture basis does not take the change-in-benefit allowance");
  EXPECT_EQ(faceChangeNote("wl", nullptr, 2), faceHead + "the line has no nonforfeiture basis");
}

}  // namespace
}  // namespace quorvelin::runner
