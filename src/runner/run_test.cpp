#include "runner/run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <streambuf>

#include "base/csv.h"
#include "runner/load.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::runner {
namespace {

using testkit::HasMessage;
using testkit::IsOk;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

TEST(Run, IncompleteReasonReadsTheMarker) {
  struct Case {
    std::string text, want;
  } cases[] = {
      {"This run started at 2026-01-02 03:04:05; if this file is still here, the run did not finish: "
       "stopped by the user\n",
       "stopped by the user"},
      {"This run started at 2026-01-02 03:04:05; if this file is still here, the run did not finish: \n", ""},
      {"  written by hand  \n", "written by hand"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(IncompleteReason(c.text), c.want) << c.text;
}

TEST(Run, RunTimeIsRoundedToTheMillisecond) {
  EXPECT_EQ(fmtRunTime(base::Duration(2'500'000'400)), "2.5s");
  EXPECT_EQ(fmtRunTime(base::Duration(64'250'499'999)), "1m4.25s");
  EXPECT_EQ(fmtRunTime(base::Duration(499'999)), "0s");
}

// The model of testdata/model copied into a temporary folder, so that a
// test may change its files; the run writes into <tmp>/out.
class EndToEnd : public testkit::TempDirTest {
 protected:
  EndToEnd() {
    std::filesystem::copy("testdata/model", path("model"), std::filesystem::copy_options::recursive);
  }
  Options options(const std::string& runFile = "run_nier.yaml") {
    const std::string file = path("model/config/" + runFile);
    base::Result<RunFile> rf = LoadRunFile(file);
    if (!rf) throw base::InternalError(rf.error().Message());
    Options o = rf->Options(file);
    o.Out = path("out");
    o.Log = &log;
    return o;
  }
  std::string marker() { return read("out/RUN_INCOMPLETE.txt"); }
  // The rows of a CSV file of the output folder.
  std::vector<std::vector<std::string>> rows(const std::string& name) {
    const std::string text = read("out/" + name);
    base::csv::Reader r{std::string_view(text)};
    std::vector<std::vector<std::string>> out;
    for (;;) {
      auto rec = r.Read();
      if (!rec) break;
      out.push_back(*rec);
    }
    return out;
  }
  std::ostringstream log;
};

TEST_F(EndToEnd, ARunFileRunsToItsOutputs) {
  ASSERT_THAT(runner::Run({}, options()), IsOk()) << log.str();
  const std::string text = log.str();
  for (const char* want : {"projection  valuation date 2024-12-31, 20 years, monthly  (", "\n== line term20\n",
                           "\nbasis       term20 best estimate  (", "\nbasis       whole life best estimate  (",
                           "\nreserves    none\n", "\nloaded      5 in-force rows: 5 accepted, 0 rejected\n",
                           "\ngrouped     5 records into 5 model points", "\n== line wl\n",
                           "\n== company, by line of business\n", "\n2 lines, 8 policies in ",
                           "\nwrote company totals by line to "}) {
    EXPECT_THAT(text, HasSubstr(want));
  }
  EXPECT_THAT(text, HasSubstr("group          records  policies        PV prem       PV death   PV surrender"));
  EXPECT_THAT(text, HasSubstr("\nALL                  8         8 "));
  // No line has a reserve or nonforfeiture basis: no valuation-date note.
  EXPECT_THAT(text, Not(HasSubstr("(reserves and cash values are at the valuation date")));

  const std::vector<std::string> lineFiles = {
      "aggregate_cashflows.csv",      "aggregate_summary.csv",       "balance_sheet_annual.csv",
      "balance_sheet_monthly.csv",    "financial_statements.xlsx",   "income_statement_annual.csv",
      "income_statement_monthly.csv", "load_report.csv"};
  std::vector<std::string> term20 = lineFiles;
  term20.push_back("opening_reconciliation.csv");
  std::sort(term20.begin(), term20.end());
  EXPECT_EQ(names("out/term20"), term20);
  EXPECT_EQ(names("out/wl"), lineFiles);
  EXPECT_THAT(names("out"),
              ElementsAre("aggregate_cashflows.csv", "aggregate_summary.csv", "balance_sheet_annual.csv",
                          "balance_sheet_monthly.csv", "financial_statements.xlsx", "income_statement_annual.csv",
                          "income_statement_monthly.csv", "opening_reconciliation.csv", "run_inputs.csv",
                          "run_manifest.yaml", "term20", "wl"));

  // The company's ALL row is the sum of its lines, measure by measure.
  auto summary = rows("aggregate_summary.csv");
  ASSERT_EQ(summary.size(), 4u);
  EXPECT_EQ(summary[1][0], "term20");
  EXPECT_EQ(summary[2][0], "wl");
  EXPECT_EQ(summary[3][0], "ALL");
  for (size_t c = 1; c < summary[0].size(); ++c) {
    const std::string& name = summary[0][c];
    if (!name.starts_with("pv_") && name != "records" && name != "policies") continue;
    SCOPED_TRACE(name);
    EXPECT_NEAR(std::stod(summary[3][c]), std::stod(summary[1][c]) + std::stod(summary[2][c]), 2e-6);
  }
  EXPECT_EQ(summary[1][14], "term20 best estimate");  // basis_name
  EXPECT_EQ(summary[3][14], "(all lines)");
  auto flows = rows("aggregate_cashflows.csv");
  ASSERT_EQ(flows.size(), 1u + 3 * 240);
  EXPECT_EQ(flows[1][2], "2025-01-01");
  EXPECT_EQ(flows[2][2], "2025-02-01");
}

TEST_F(EndToEnd, OneWorkerAndEightWriteTheSameBytes) {
  Options one = options();
  one.Workers = 1;
  ASSERT_THAT(runner::Run({}, one), IsOk()) << log.str();
  std::filesystem::rename(path("out"), path("one"));
  Options eight = options();
  eight.Workers = 8;
  ASSERT_THAT(runner::Run({}, eight), IsOk()) << log.str();
  for (const char* dir : {"", "term20/", "wl/"}) {
    for (const char* f : {"aggregate_cashflows.csv", "aggregate_summary.csv", "income_statement_monthly.csv",
                          "balance_sheet_annual.csv", "financial_statements.xlsx"}) {
      SCOPED_TRACE(std::string(dir) + f);
      const std::string a = read(std::string("one/") + dir + f);
      EXPECT_FALSE(a.starts_with("<"));
      EXPECT_TRUE(a == read(std::string("out/") + dir + f));
    }
  }
}

// A log that throws once it is asked to write the company's section.
class throwingLog final : public std::stringbuf {
 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (std::string_view(s, static_cast<size_t>(n)).find("== company") != std::string_view::npos) {
      throw base::InternalError("the log broke");
    }
    return std::stringbuf::xsputn(s, n);
  }
};

TEST_F(EndToEnd, TheMarkerSaysWhyARunDidNotFinish) {
  const std::string older = "This run started at 2020-01-01 00:00:00; if this file is still here, the run did "
                            "not finish: an older reason\n";
  struct Case {
    std::string name;
    std::function<void(Options&, std::stop_source&)> change;
    std::string reason;  // "older": the older marker untouched
    std::string err;     // the start of the run's error
  };
  const std::vector<Case> cases = {
      {"a projection file that fails to load",
       [](Options& o, std::stop_source&) { o.Projection = o.Projection + ".missing"; }, "older", ""},
      {"a stopped run", [](Options&, std::stop_source& s) { s.request_stop(); }, "stopped by the user",
       "context canceled"},
      {"a failure of two lines",
       [this](Options&, std::stop_source&) {
         std::string csv = read("model/inforce/wl.csv");
         for (const char* row : {"W001,WL100,M,30", "W002,WL100,F,40"}) {
           csv.replace(csv.find(row), 15, std::string(row).substr(0, 13) + "xx");
         }
         write("model/inforce/wl.csv", csv);
       },
       "line wl: 2 bad in-force rows (run with -reject-rows to skip them):", "line wl: 2 bad in-force rows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(path("out"));
    write("out/RUN_INCOMPLETE.txt", older);
    Options o = options();
    std::stop_source stop;
    c.change(o, stop);
    base::Error err = runner::Run(stop.get_token(), o);
    ASSERT_TRUE(err);
    EXPECT_THAT(err.Message(), StartsWith(c.err));
    if (c.reason == "older") {
      EXPECT_EQ(marker(), older);
      continue;
    }
    const std::string m = marker();
    EXPECT_THAT(m, StartsWith("This run started at "));
    EXPECT_EQ(std::count(m.begin(), m.end(), '\n'), 1) << m;
    EXPECT_TRUE(m.ends_with("\n"));
    EXPECT_EQ(IncompleteReason(m), c.reason);
  }
}

TEST_F(EndToEnd, AnExceptionLeavesTheMarkerWithItsReason) {
  throwingLog buf;
  std::ostream broken(&buf);
  broken.exceptions(std::ios::badbit);
  Options o = options();
  o.Log = &broken;
  base::Error err = runner::Run({}, o);
  EXPECT_THAT(err, HasMessage("internal error: the log broke"));
  EXPECT_EQ(IncompleteReason(marker()), "internal error: the log broke");
  EXPECT_THAT(buf.str(), HasSubstr("== line term20")) << buf.str();
}

TEST_F(EndToEnd, WithoutAnOutputFolderNothingIsWritten) {
  Options o = options();
  o.Out.clear();
  ASSERT_THAT(runner::Run({}, o), IsOk());
  EXPECT_THAT(names(), ElementsAre("model"));
  EXPECT_THAT(log.str(), HasSubstr("\n2 lines, 8 policies in "));
  EXPECT_THAT(log.str(), Not(HasSubstr("wrote company totals")));
}

TEST_F(EndToEnd, RejectedRowsAndPolicySummariesStreamIntoTheLineFolder) {
  std::string csv = read("model/inforce/wl.csv");
  csv.replace(csv.find("W003,WL65,M,55"), 14, "W003,WL65,M,xx");
  write("model/inforce/wl.csv", csv);
  write("out/wl/rejected_records.csv", "from an older run\n");
  write("out/term20/rejected_records.csv", "from an older run\n");
  Options o = options("run.yaml");
  o.RejectRows = true;
  o.PolicySummary = true;
  ASSERT_THAT(runner::Run({}, o), IsOk()) << log.str();
  EXPECT_THAT(log.str(), HasSubstr("\nloaded      3 in-force rows: 2 accepted, 1 rejected\n"));
  EXPECT_THAT(log.str(), HasSubstr("\nrejected    1 in-force rows"));
  EXPECT_THAT(names("out/wl"), ::testing::IsSupersetOf({"policy_summary.csv", "rejected_records.csv"}));
  EXPECT_THAT(read("out/wl/rejected_records.csv"), HasSubstr("W003"));
  // A line that rejected nothing keeps no rejected-rows file of an older run.
  EXPECT_THAT(names("out/term20"), Not(::testing::Contains("rejected_records.csv")));
  EXPECT_THAT(names("out/term20"), ::testing::Contains("policy_summary.csv"));
  const std::string summary = read("out/term20/policy_summary.csv");
  EXPECT_EQ(std::count(summary.begin(), summary.end(), '\n'), 6);  // the header and five policies
}

TEST_F(EndToEnd, KeepRulesShowTheRowsUsed) {
  std::string projection = read("model/config/projection.yaml");
  const std::string at = "    ledger: ../ledgers/term20.csv\n";
  projection.replace(projection.find(at), at.size(), at + "    keep_records: [{field: plan_code, in: [T20A], left_out: [T20B]}]\n");
  write("model/config/projection.yaml", projection);
  ASSERT_THAT(runner::Run({}, options("run.yaml")), IsOk()) << log.str();
  EXPECT_THAT(log.str(), HasSubstr("\nrows used   3 of 5 (1 rule: plan_code in T20A)\n"));
  EXPECT_THAT(log.str(), HasSubstr("\nloaded      5 in-force rows: 2 left out by keep_records, 3 accepted, 0 rejected\n"));
}

TEST_F(EndToEnd, TheStarterModelProjects) {
  const std::string file = "../../examples/starter/model/config/run.yaml";
  base::Result<RunFile> rf = LoadRunFile(file);
  ASSERT_THAT(rf, IsOk());
  Options o = rf->Options(file);
  o.Out = path("out");
  o.Log = &log;
  ASSERT_THAT(runner::Run({}, o), IsOk()) << log.str();
  EXPECT_THAT(log.str(), HasSubstr("\n2 lines, 8 policies in "));
  EXPECT_THAT(names("out"), ::testing::Contains("financial_statements.xlsx"));
}

TEST_F(EndToEnd, NoLinesGiveTheTotalAlone) {
  Options o = options("run.yaml");
  base::Result<loadedRun> run = load(o);
  ASSERT_THAT(run, IsOk());
  base::Result<scenarioResults> r = runSingle({}, o, run->s, {}, {}, nullptr, base::Now());
  ASSERT_THAT(r, IsOk());
  EXPECT_EQ(r->company.at(0).Groups.size(), 1u);
  EXPECT_THAT(log.str(), HasSubstr("\n0 lines, 0 policies in "));
  EXPECT_EQ(rows("aggregate_summary.csv").size(), 2u);
  // The total alone, with a zero column for each month of the horizon.
  auto flows = rows("aggregate_cashflows.csv");
  ASSERT_EQ(flows.size(), 1u + 240);
  EXPECT_EQ(flows[240][0], "ALL");
  EXPECT_EQ(flows[240][1], "240");
  EXPECT_EQ(flows[240][3], "0.000000");
}

}  // namespace
}  // namespace quorvelin::runner
