#include "runner/policy_summary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <algorithm>

#include "base/csv.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::runner {
namespace {

using engine::Summary;
using testkit::HasMessage;
using testkit::IsOk;
using ::testing::ElementsAre;

class PolicySummaryTest : public testkit::TempDirTest {
 protected:
  // Writes the summaries and reads the file back as records.
  std::vector<std::vector<std::string>> write(const policySwitches& sw, std::vector<std::string> attrs,
                                              const std::vector<Summary>& rows) {
    auto ps = newPolicySummaryWriter(path("policy_summary.csv"), sw, std::move(attrs));
    EXPECT_THAT(ps, IsOk());
    if (!ps) return {};
    for (const Summary& s : rows) EXPECT_THAT((*ps)->Row(s), IsOk());
    EXPECT_THAT((*ps)->close(), IsOk());
    EXPECT_THAT((*ps)->close(), IsOk());  // the second close does nothing
    text = read("policy_summary.csv");
    base::csv::Reader r(text);
    auto all = r.ReadAll();
    EXPECT_THAT(all, IsOk());
    return all ? *all : std::vector<std::vector<std::string>>{};
  }
  std::string text;
};

std::string cell(const std::vector<std::vector<std::string>>& recs, size_t row, std::string_view column) {
  const auto& h = recs.at(0);
  const size_t i = static_cast<size_t>(std::find(h.begin(), h.end(), column) - h.begin());
  if (i == h.size()) return "<no column " + std::string(column) + ">";
  return recs.at(row).at(i);
}

Summary termSummary() {
  Summary s;
  s.ModelPoint.ID = "P1";
  s.ModelPoint.Face = 100000;
  s.ModelPoint.FaceGrowth = 0.03;
  s.ModelPoint.Traditional.ROPInterest = 0.025;
  s.ModelPoint.Traditional.GradedPcts = {0.5, 1};
  s.PV.Premiums = 10;
  s.PV.DeathBenefits = 4;
  s.PV.Hedge = -1;
  return s;
}

TEST_F(PolicySummaryTest, OwnColumnsAndCells) {
  auto recs = write({}, {}, {termSummary()});
  ASSERT_EQ(recs.size(), 2u);
  const auto& h = recs[0];
  ASSERT_EQ(h.size(), 64u + 6 + 4);
  EXPECT_TRUE(std::equal(policySummaryColumns().begin(), policySummaryColumns().end(), h.begin()));
  EXPECT_EQ(h[63], "pv_loan_write_off");
  EXPECT_THAT(std::vector<std::string>(h.begin() + 64, h.end()),
              ElementsAre("joint", "annuitant_status", "first_payment_date", "payment_timing", "refund_type",
                          "pv_annuity_death_benefits", "dividend_option", "opening_pua_face", "opening_accumulations",
                          "pv_dividends_paid"));
  struct {
    std::string column, want;
  } cells[] = {
      {"id", "P1"},
      {"sex", "M"},
      {"face", "100000.000000"},
      {"face_growth", "0.03"},
      {"rop", "N"},
      {"rop_years", "0"},
      {"rop_interest", "0.025"},
      {"graded_pcts", "0.5|1"},
      {"coverage_years", ""},
      {"coverage_to_age", ""},
      {"plt_to_age", ""},
      {"issue_date", ""},
      {"pv_total_outgo", "3.000000"},
      {"pv_outgo_less_premiums", "-7.000000"},
      {"minimum_cash_value", ""},
      {"grouped_records", "1"},
      {"mortality_scalar", "0"},
      {"joint", ""},
      {"pv_annuity_death_benefits", "0.000000"},
      {"dividend_option", ""},
  };
  for (const auto& c : cells) {
    SCOPED_TRACE(c.column);
    EXPECT_EQ(cell(recs, 1, c.column), c.want);
  }
}

TEST_F(PolicySummaryTest, OptionalGroups) {
  Summary s = termSummary();
  s.ModelPoint.Attrs = std::make_shared<assumptions::AttrMap>(assumptions::AttrMap{{"channel", "agency"}});
  s.ModelPoint.FIA.Strategies = {"cap", "par"};
  s.ModelPoint.FIA.Values = {0, 0};
  s.ModelPoint.FIA.PremiumAllocation = {0.6, 0.4};
  s.ModelPoint.Participating.DividendOption = "pua";
  s.ModelPoint.DurationMonths = -5;
  s.SG = engine::SGSummary{.Status = "lost", .OpeningShadow = {100, 2.5}};
  s.HasMaturityIncome = false;
  s.ModelPoint.Annuity.Form = "life";
  s.ModelPoint.Annuity.Joint = true;

  const policySwitches all{.fia = true, .sg = true, .prem = true, .bonus = true, .nb = true, .cb = true, .mi = true};
  auto recs = write(all, {"channel", "region"}, {s});
  ASSERT_EQ(recs.size(), 2u);
  struct {
    std::string column, want;
  } cells[] = {
      {"annuitant_status", "both_alive"},
      {"payment_timing", "immediate"},
      {"refund_type", "none"},
      {"first_payment_date", ""},  // no issue date and no first payment date
      {"bonus_option", "attach"},
      {"opening_attached_bonus", "0.000000"},
      {"strategies", "cap|par"},
      {"strategy_shares", "0.600000|0.400000"},
      {"sg_status", "lost"},
      {"opening_shadow_values", "100.000000|2.500000"},
      {"first_zero_av_month", ""},
      {"premium_scale_pattern", "level"},
      {"issue_month", "6"},
      {"pv_commissions_net", "0.000000"},
      {"maturity_paid_up_income", ""},
      {"attr_channel", "agency"},
      {"attr_region", ""},
  };
  for (const auto& c : cells) {
    SCOPED_TRACE(c.column);
    EXPECT_EQ(cell(recs, 1, c.column), c.want);
  }
  // The attribute columns close the row.
  EXPECT_EQ(recs[0].back(), "attr_region");
}

// A file-size limit makes the writes fail; run in a child process so the
// limit stays there.
TEST_F(PolicySummaryTest, WriteErrorSurfacesAtCloseAndKeepsTheEarlierFile) {
  TempDir::write("policy_summary.csv", "earlier\n");
  auto writeOverTheLimit = [this] {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{};
    lim.rlim_cur = lim.rlim_max = 100;
    ::setrlimit(RLIMIT_FSIZE, &lim);
    auto ps = newPolicySummaryWriter(path("policy_summary.csv"), {}, {});
    if (!ps) std::_Exit(2);
    if ((*ps)->Row(termSummary())) std::_Exit(3);  // still in the buffer
    base::Error err = (*ps)->close();
    std::_Exit(err && err.Message().find("file too large") != std::string::npos ? 0 : 4);
  };
  EXPECT_EXIT(writeOverTheLimit(), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(read("policy_summary.csv"), "earlier\n");
  EXPECT_THAT(names(), ElementsAre("policy_summary.csv"));
}

}  // namespace
}  // namespace quorvelin::runner
