#include "products/traditional/traditional.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "assumptions/basis/basis.h"
#include "engine/aggregate.h"
#include "engine/buffer.h"
#include "engine/presentvalues.h"
#include "inforce/inforce_reader.h"
#include "modelpoint/record_catalogue.h"
#include "modelpoint/rolled.h"
#include "testkit/byte_source.h"
#include "testkit/matchers.h"

namespace quorvelin::engine {
namespace {

using assumptions::Basis;
using assumptions::PolicyBasis;
using assumptions::RepeatingVector;
using assumptions::SelectUltimateTable;
using testkit::HasMessage;
using testkit::IsOk;

// A flat annual mortality rate at every age.
SelectUltimateTable flatTable(double q) {
  return SelectUltimateTable::fromRates("flat", 0, 0, {}, std::vector<double>(121, q), true);
}

Engine lineEngine(int64_t months, std::string product = "term", bool lapseAtHorizon = false) {
  Basis b;
  b.DiscountRate = 0.04;
  b.LapseAtHorizon = lapseAtHorizon;
  base::Result<Engine> e = NewEngine(std::make_shared<const Basis>(std::move(b)),
                                     Config{.HorizonMonths = months, .ValuationDate = std::nullopt, .Product = product, .CashFlowTiming = 0.5});
  if (!e) throw base::InternalError(e.error().Message());
  return std::move(*e);
}

// The hand-checked line: q 0.01 at every age, lapse 10% then 5%, 60 a year
// per policy, 300 acquisition per policy, half the first year's premium as
// commission and 5% after.
PolicyBasis handBasis() {
  PolicyBasis pb;
  pb.Mortality.Table = flatTable(0.01);
  pb.Lapse.ByPolicyYear = RepeatingVector(std::vector<double>{0.10, 0.05});
  pb.PaidUpLapse.ByPolicyYear = RepeatingVector(std::vector<double>{});
  pb.ExpensePerPolicyPA = 60;
  pb.AcqPerPolicy = 300;
  pb.CommissionUpfront = 0.5;
  pb.CommissionTrail = RepeatingVector(std::vector<double>{0.05});
  return pb;
}

// Age 40, face 100,000, one policy, 2-year term paying 25 a month.
ModelPoint termRecord() {
  ModelPoint mp;
  mp.ID = "P1";
  mp.IssueAge = 40;
  mp.Face = 100000;
  mp.PolicyCount = 1;
  mp.PremiumMode = "monthly";
  mp.PayYears = 2;
  mp.ModalPremium = 25;
  mp.Traditional.CoverageYears = 2;
  return mp;
}

// One record's projection into a fresh buffer.
struct projected {
  base::Result<Summary> s;
  std::unique_ptr<CashFlows> cf;
};
projected project(const Engine& e, const PolicyBasis& pb, const ModelPoint& mp, bool mayStop = true) {
  std::unique_ptr<CashFlows> cf = e.NewCashFlows();
  cf->mayStop = mayStop;
  base::Result<Summary> s = e.projectTraditional(pb, mp, *cf);
  return {std::move(s), std::move(cf)};
}

TEST(ProjectTraditional, MatchesTheHandFigures) {
  const Engine e = lineEngine(36);
  std::unique_ptr<CashFlows> cf = e.NewCashFlows();
  cf->mayStop = true;
  base::Result<Summary> s = e.projectTraditional(handBasis(), termRecord(), *cf);
  ASSERT_THAT(s, IsOk());
  EXPECT_DOUBLE_EQ(cf->QxMonthly[0], 0.0008371773591205889);
  EXPECT_NEAR(cf->InForce[12], 0.891, 1e-12);
  EXPECT_NEAR(cf->Expiries[23], 0.8379855, 1e-12);
  EXPECT_EQ(s->EndInForce, 0);
  for (size_t t = 24; t < 36; t++) {
    SCOPED_TRACE(t);
    EXPECT_EQ(cf->InForce[t], 0);
    EXPECT_EQ(cf->Premiums[t], 0);
    EXPECT_EQ(cf->ExpenseFlows.Expenses[t], 0);
    EXPECT_EQ(cf->Face[t], 100000);  // kept by the early stop
    EXPECT_GT(cf->Discount[t], 0);
  }
  const PresentValues pv = presentValues(*cf);
  EXPECT_NEAR(pv.Premiums, 524.43725525, 1e-8);
  EXPECT_NEAR(pv.DeathBenefits, 1756.18798550, 1e-8);
  EXPECT_NEAR(pv.Expenses, 404.39759251, 1e-8);
  EXPECT_NEAR(pv.Commissions, 151.90411986, 1e-8);
}

TEST(ProjectTraditional, SetUpRefusals) {
  ModelPoint wholeLife = termRecord();
  wholeLife.Traditional.CoverageYears = 0;
  wholeLife.Traditional.MaturityAge = 65;
  struct Case {
    const char* name;
    std::string product;
    ModelPoint mp;
    std::string err;
  };
  auto with = [](ModelPoint mp, auto change) {
    change(mp);
    return mp;
  };
  const std::vector<Case> cases = {
      {"at maturity age", "whole_life", with(wholeLife, [](ModelPoint& m) { m.DurationMonths = 300; }),
       "P1: attained age 65 at the valuation date is at or past maturity_age 65"},
      {"cover ended now", "term", with(termRecord(), [](ModelPoint& m) { m.DurationMonths = 24; }),
       "P1: cover ended at the valuation date"},
      {"cover ended a month ago", "term", with(termRecord(), [](ModelPoint& m) { m.DurationMonths = 25; }),
       "P1: cover ended 1 month before the projection start"},
      {"cover ended five months ago", "term", with(termRecord(), [](ModelPoint& m) { m.DurationMonths = 29; }),
       "P1: cover ended 5 months before the projection start"},
      {"paid-up additions without dividends", "term", with(termRecord(), [](ModelPoint& m) { m.Participating.PUAFace = 100; }),
       "P1: dividend_option, pua_face, dividend_accumulations and premium_credit need a line with a dividends block"},
      {"dividend option without dividends", "term",
       with(termRecord(), [](ModelPoint& m) { m.Participating.DividendOption = "cash"; }),
       "P1: dividend_option, pua_face, dividend_accumulations and premium_credit need a line with a dividends block"},
      {"endowment without a term", "endowment", with(termRecord(), [](ModelPoint& m) { m.Traditional.CoverageYears = 0; }),
       "P1: product endowment needs coverage_years or coverage_to_age (the endowment term)"},
      {"on extended term", "term",
       with(termRecord(), [](ModelPoint& m) { m.Traditional.ETI = std::make_shared<projection::ETIStatus>(); }),
       "P1: eti_amount: a record on extended term needs a line with eti_election above 0"},
  };
  PolicyBasis pb = handBasis();
  pb.Endowment = std::make_shared<const assumptions::PolicyEndowment>(assumptions::PolicyEndowment{.MaturityPct = 1});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    projected p = project(lineEngine(36, c.product), pb, c.mp);
    EXPECT_THAT(p.s, HasMessage(c.err));
  }
  // The limit is refused before the maturity age is looked at.
  pb.LimitedDeathBenefit = std::make_shared<const assumptions::LimitedDeathBenefit>();
  ModelPoint rop = with(wholeLife, [](ModelPoint& m) {
    m.DurationMonths = 300;
    m.Traditional.ROP = true;
  });
  EXPECT_THAT(project(lineEngine(36, "whole_life"), pb, rop).s,
              HasMessage("P1: the death benefit limit is set in the product's inputs (limited_death_benefit), so the "
                         "record's rop and graded must be off"));
}

TEST(ProjectTraditional, MaturesAYearBeforeTheMaturityAge) {
  ModelPoint mp = termRecord();
  mp.Traditional.CoverageYears = 0;
  mp.Traditional.MaturityAge = 65;
  mp.PayYears = 25;
  mp.DurationMonths = 288;  // attained age 64
  mp.PaidMonths = 288;
  projected p = project(lineEngine(36, "whole_life"), handBasis(), mp);
  ASSERT_THAT(p.s, IsOk());
  const CashFlows& cf = *p.cf;
  const double survivors = cf.InForce[11] - cf.Deaths[11] - cf.Lapses[11];
  EXPECT_EQ(cf.Lapses[11], 0);  // nobody lapses in the month of maturity
  EXPECT_DOUBLE_EQ(cf.MaturityCount[11], survivors);
  EXPECT_DOUBLE_EQ(cf.Maturities[11], survivors * 100000);
  EXPECT_DOUBLE_EQ(cf.Surrenders[11], survivors * 100000);
  EXPECT_EQ(cf.InForce[12], 0);
  EXPECT_EQ(p.s->EndInForce, 0);
  EXPECT_EQ(p.s->OpeningCashValue, 0);  // no cash values, no nonforfeiture basis
}

TEST(ProjectTraditional, MonthRules) {
  const Engine e = lineEngine(36);
  {
    SCOPED_TRACE("lapses are taken on the lives left after deaths");
    projected p = project(e, handBasis(), termRecord());
    ASSERT_THAT(p.s, IsOk());
    const CashFlows& cf = *p.cf;
    EXPECT_DOUBLE_EQ(cf.Lapses[0], (cf.InForce[0] - cf.Deaths[0]) * cf.WxMonthly[0]);
    EXPECT_DOUBLE_EQ(cf.Premiums[0], cf.InForce[0] * 25);
    EXPECT_EQ(cf.QxMonthly[0], cf.QxMonthly[11]);  // exponential: one rate a policy year
  }
  {
    SCOPED_TRACE("lapse before the premium");
    PolicyBasis pb = handBasis();
    pb.LapseBeforePremium = true;
    projected p = project(e, pb, termRecord());
    ASSERT_THAT(p.s, IsOk());
    const CashFlows& cf = *p.cf;
    EXPECT_DOUBLE_EQ(cf.Premiums[5], (cf.InForce[5] - cf.Lapses[5]) * 25);
  }
  {
    SCOPED_TRACE("uniform distribution of deaths moves the rate within the year");
    PolicyBasis pb = handBasis();
    pb.Mortality.Monthly = assumptions::MonthlyMethod::UDD;
    projected p = project(e, pb, termRecord());
    ASSERT_THAT(p.s, IsOk());
    for (size_t t = 0; t < 24; t++) {
      SCOPED_TRACE(t);
      EXPECT_DOUBLE_EQ(p.cf->QxMonthly[t], assumptions::UDDMonthly(0.01, static_cast<int64_t>(t % 12)));
    }
  }
}

TEST(ProjectTraditional, PremiumsPaidAheadCountForTheReturnOfPremium) {
  ModelPoint mp = termRecord();
  mp.PaidMonths = 3;
  mp.Traditional.ROP = true;
  mp.Traditional.ROPPaidOn = "death";
  mp.Traditional.ROPYears = 2;
  projected p = project(lineEngine(36), handBasis(), mp);
  ASSERT_THAT(p.s, IsOk());
  const CashFlows& cf = *p.cf;
  for (size_t t = 0; t < 3; t++) {
    SCOPED_TRACE(t);
    EXPECT_FALSE(cf.PremiumDue[t]);
    EXPECT_EQ(cf.Premiums[t], 0);
    // The premium paid ahead is in the returned premium from the start of its month.
    EXPECT_DOUBLE_EQ(cf.DeathBenefitBOM[t], 25.0 * static_cast<double>(t + 1));
    EXPECT_DOUBLE_EQ(cf.ROPAmount[t], 25.0 * static_cast<double>(t + 1));
  }
  EXPECT_TRUE(cf.PremiumDue[3]);
  EXPECT_DOUBLE_EQ(cf.DeathBenefitBOM[3], 75);  // this month's premium not yet in
  EXPECT_DOUBLE_EQ(cf.DeathBenefit[3], 100);

  // Premiums paid given as twice the scheduled ones: the accumulation and
  // the first month paid ahead are scaled by 2.
  mp.DurationMonths = 12;
  mp.PaidMonths = 15;
  mp.PremiumsPaid = 2 * 15 * 25;
  projected scaled = project(lineEngine(36), handBasis(), mp);
  ASSERT_THAT(scaled.s, IsOk());
  EXPECT_DOUBLE_EQ(scaled.cf->ROPAmount[0], 2 * 12 * 25 + 2 * 25);
  EXPECT_DOUBLE_EQ(scaled.cf->ROPAmount[1], 2 * 12 * 25 + 2 * 25 + 25);
}

TEST(ProjectTraditional, ReturnOfPremiumAtExpiry) {
  for (double pct : {0.0, 0.5}) {
    SCOPED_TRACE(pct);
    ModelPoint mp = termRecord();
    mp.Traditional.ROP = true;
    mp.Traditional.ROPPaidOn = "expiry";
    mp.Traditional.ROPPct = pct;
    mp.Traditional.ROPYears = 2;
    projected p = project(lineEngine(36), handBasis(), mp);
    ASSERT_THAT(p.s, IsOk());
    const CashFlows& cf = *p.cf;
    const double returned = (pct == 0 ? 1 : pct) * 24 * 25 * cf.Expiries[23];
    EXPECT_DOUBLE_EQ(cf.Maturities[23], returned);
    EXPECT_DOUBLE_EQ(cf.Surrenders[23], returned);
    EXPECT_DOUBLE_EQ(cf.DeathBenefit[0], 100000);  // paid at expiry, not on death
  }
}

// An endowment line: two years, the maturity value the face, 10% of the face
// paid at the end of policy year 1.
PolicyBasis endowmentBasis(bool noDeathBenefit) {
  PolicyBasis pb = handBasis();
  auto benefits = std::make_shared<const std::vector<assumptions::SurvivalBenefit>>(
      std::vector<assumptions::SurvivalBenefit>{{.PolicyYear = 1, .PctOfFace = 0.1}});
  pb.Endowment = std::make_shared<const assumptions::PolicyEndowment>(assumptions::PolicyEndowment{
      .MaturityPct = 1, .SurvivalBenefits = benefits, .Reduced = true, .NoDeathBenefit = noDeathBenefit});
  return pb;
}

TEST(ProjectTraditional, Endowments) {
  const Engine e = lineEngine(36, "endowment");
  {
    SCOPED_TRACE("a survival benefit and the maturity");
    projected p = project(e, endowmentBasis(false), termRecord());
    ASSERT_THAT(p.s, IsOk());
    const CashFlows& cf = *p.cf;
    const double survivors11 = cf.InForce[11] - cf.Deaths[11] - cf.Lapses[11];
    EXPECT_DOUBLE_EQ(cf.Endowment->SurvivalBenefits[11], 0.1 * survivors11 * 100000);
    EXPECT_DOUBLE_EQ(cf.Maturities[11], 0.1 * survivors11 * 100000);
    EXPECT_DOUBLE_EQ(cf.DeathBenefit[11], 100000);
    EXPECT_DOUBLE_EQ(cf.DeathBenefit[12], 90000);  // reduced by the benefit paid
    const double survivors23 = cf.InForce[23] - cf.Deaths[23];
    EXPECT_DOUBLE_EQ(cf.Endowment->Matured[23], survivors23);
    EXPECT_DOUBLE_EQ(cf.Maturities[23], survivors23 * 100000);
    EXPECT_EQ(cf.Expiries[23], 0);
    EXPECT_EQ(p.s->Endowment->MaturityPct, 1);
  }
  {
    SCOPED_TRACE("a survival benefit at the valuation anniversary was paid before");
    ModelPoint mp = termRecord();
    mp.DurationMonths = 12;
    mp.PaidMonths = 12;
    projected p = project(e, endowmentBasis(false), mp);
    ASSERT_THAT(p.s, IsOk());
    for (size_t t = 0; t < 36; t++) EXPECT_EQ(p.cf->Endowment->SurvivalBenefits[t], 0) << t;
    EXPECT_DOUBLE_EQ(p.cf->DeathBenefit[0], 90000);
  }
  {
    SCOPED_TRACE("a pure endowment pays nothing on death");
    projected p = project(e, endowmentBasis(true), termRecord());
    ASSERT_THAT(p.s, IsOk());
    for (size_t t = 0; t < 36; t++) {
      EXPECT_EQ(p.cf->DeathBenefit[t], 0) << t;
      EXPECT_EQ(p.cf->DeathBenefits[t], 0) << t;
    }
    EXPECT_GT(p.cf->Maturities[23], 0);
  }
}

TEST(ProjectTraditional, ReusedBufferGivesTheSameBits) {
  // A buffer reused for another record must leave nothing of the first.
  const Engine e = lineEngine(36, "endowment");
  const PolicyBasis pb = endowmentBasis(false);
  ModelPoint other = termRecord();
  other.ID = "P2";
  other.IssueAge = 55;
  other.DurationMonths = 5;
  other.PaidMonths = 5;
  projected fresh = project(e, pb, termRecord());
  ASSERT_THAT(fresh.s, IsOk());
  std::unique_ptr<CashFlows> cf = e.NewCashFlows();
  cf->mayStop = true;
  ASSERT_THAT(e.projectTraditional(pb, other, *cf), IsOk());
  ASSERT_THAT(e.projectTraditional(pb, termRecord(), *cf), IsOk());
  EXPECT_TRUE(*cf == *fresh.cf);
}

TEST(ProjectTraditional, EightWorkersGiveOneWorkersBits) {
  const Engine e = lineEngine(240, "term");
  PolicyBasis pb = handBasis();
  std::vector<ModelPoint> records;
  for (int i = 0; i < 64; i++) {
    ModelPoint mp = termRecord();
    mp.ID = "P" + std::to_string(i);
    mp.IssueAge = 20 + i % 40;
    mp.Traditional.CoverageYears = 20;
    mp.PayYears = 20;
    mp.DurationMonths = i % 30;
    mp.PaidMonths = mp.DurationMonths;
    records.push_back(mp);
  }
  auto run = [&](size_t workers) {
    std::vector<double> pv(records.size());
    std::vector<std::jthread> pool;
    for (size_t w = 0; w < workers; w++) {
      pool.emplace_back([&, w] {
        std::unique_ptr<CashFlows> cf = e.NewCashFlows();
        cf->mayStop = true;
        for (size_t i = w; i < records.size(); i += workers) {
          if (!e.projectTraditional(pb, records[i], *cf)) continue;
          pv[i] = presentValues(*cf).Total();
        }
      });
    }
    pool.clear();
    return pv;
  };
  const std::vector<double> one = run(1);
  const std::vector<double> eight = run(8);
  for (size_t i = 0; i < one.size(); i++) {
    EXPECT_GT(one[i], 0) << i;
    EXPECT_EQ(std::memcmp(&one[i], &eight[i], sizeof(double)), 0) << i;
  }
}

}  // namespace
}  // namespace quorvelin::engine

namespace quorvelin::engine {
namespace {

TEST(ProjectTraditional, ThroughTheEnginesDispatch) {
  base::Result<Basis> b = assumptions::LoadBasisWith(QV_TESTDATA "/hand/liability.yaml", {});
  ASSERT_THAT(b, IsOk());
  base::Result<Engine> e = NewEngine(std::make_shared<const Basis>(std::move(*b)),
                                     Config{.HorizonMonths = 36, .ValuationDate = std::nullopt, .Product = "term",
                                            .CashFlowTiming = 0.5});
  ASSERT_THAT(e, IsOk());
  ModelPoint mp = termRecord();
  std::unique_ptr<CashFlows> cf = e->NewCashFlows();
  cf->mayStop = true;
  base::Result<Summary> s = e->ProjectInto(*cf, mp);
  ASSERT_THAT(s, IsOk());
  EXPECT_NEAR(s->PV.Premiums, 524.43725525, 1e-8);
  EXPECT_NEAR(s->PV.DeathBenefits, 1756.18798550, 1e-8);
  EXPECT_NEAR(s->PV.Expenses, 404.39759251, 1e-8);
  EXPECT_NEAR(s->PV.Commissions, 151.90411986, 1e-8);
  EXPECT_EQ(s->PVDividendsPaid, 0);
  Aggregate g = Aggregate::New(36);
  g.AddPolicy(*cf, *s);
  EXPECT_NEAR(g.Expiries[23], 0.8379855, 1e-12);
  EXPECT_FALSE(g.Par);
}

}  // namespace
}  // namespace quorvelin::engine

namespace quorvelin::engine {
namespace {

// The hand line dated at the valuation date given.
Engine datedHandEngine(base::Date valuation, int64_t months) {
  base::Result<Basis> b = assumptions::LoadBasisWith(QV_TESTDATA "/hand/liability.yaml", {});
  if (!b) throw base::InternalError(b.error().Message());
  base::Result<Engine> e = NewEngine(std::make_shared<const Basis>(std::move(*b)),
                                     Config{.HorizonMonths = months, .ValuationDate = valuation, .Product = "term",
                                            .CashFlowTiming = 0.5});
  if (!e) throw base::InternalError(e.error().Message());
  return std::move(*e);
}

// Every record of a standard-layout in-force file read at the valuation date.
std::vector<ModelPoint> readStandard(const std::string& data, base::Date valuation) {
  auto r = projection::InforceReader::New(testkit::SourceOf(data), projection::StandardLayout());
  if (!r) throw base::InternalError(r.error().Message());
  if (base::Error err = (*r)->SetProduct("term")) throw base::InternalError(err.Message());
  (*r)->SetValuationDate(valuation);
  std::string rejected;
  (*r)->Reject = [&rejected](const layout::Rejection& bad) { rejected += bad.Reason; };
  std::vector<ModelPoint> out;
  for (;;) {
    base::Result<ModelPoint> mp = (*r)->Next();
    if (!mp && base::Is(mp.error(), base::ErrEOF())) break;
    if (!mp) throw base::InternalError(mp.error().Message());
    out.push_back(*mp);
  }
  if (!rejected.empty()) throw base::InternalError(rejected);
  return out;
}

TEST(ProjectTraditional, RolledTwelveMonthsProjectsTheSame) {
  // Every column of the standard layout, blank but for the record's cells.
  const std::map<std::string, std::string> cells = {
      {"id", "P1"},           {"sex", "M"},           {"issue_age", "40"},     {"issue_date", "2020-03-15"},
      {"face", "100000"},     {"policy_count", "1"},  {"premium_mode", "monthly"}, {"pay_years", "10"},
      {"modal_premium", "25"}, {"coverage_years", "10"}, {"premiums_paid", "1450"}, {"face_growth", "0"},
      {"rop", "N"},           {"graded", "N"}};
  std::vector<std::string> header, row;
  for (const layout::FieldMapping& m : projection::StandardLayout().Layout().Mappings()) {
    if (m.Column.empty()) continue;
    header.push_back(m.Column);
    auto it = cells.find(m.Column);
    row.push_back(it == cells.end() ? "" : it->second);
  }
  auto csv = [](const std::vector<std::string>& cells) {
    std::string line;
    for (const std::string& c : cells) line += (line.empty() ? "" : ",") + c;
    return line + "\n";
  };
  const base::Date firstDate = *base::Date::FromYMD(2024, 12, 31);
  const std::vector<ModelPoint> read = readStandard(csv(header) + csv(row), firstDate);
  ASSERT_EQ(read.size(), 1u);

  const Engine first = datedHandEngine(firstDate, 48);
  base::Result<Engine> roll = first.ForRoll(12);
  ASSERT_THAT(roll, IsOk());
  std::unique_ptr<CashFlows> cf = roll->NewCashFlows();
  base::Result<Summary> s = roll->ProjectInto(*cf, read[0]);
  ASSERT_THAT(s, IsOk());
  EXPECT_EQ(cf->RolledPremiumsMonth, 12);
  projection::Result res{.ModelPoint = s->ModelPoint, .Flows = *cf};
  base::Result<std::vector<ModelPoint>> rolled = projection::RollRecord("term", s->ModelPoint, res, 12);
  ASSERT_THAT(rolled, IsOk());
  ASSERT_EQ(rolled->size(), 1u);
  const ModelPoint& r = (*rolled)[0];
  // Premiums of 25 a month: 1,450 paid before, 12 more in the year.
  EXPECT_DOUBLE_EQ(*r.PremiumsPaid, 1450 + 12 * 25);

  // Written back through the standard layout: the rolled cells change.
  const std::vector<std::map<std::string, std::string>> changes = {
      {{"policy_count", base::Sprintf("%v", r.PolicyCount)},
       {"face", base::Sprintf("%v", r.Face)},
       {"premiums_paid", base::Sprintf("%v", *r.PremiumsPaid)}}};
  std::string written;
  const std::vector<std::vector<std::string>> rows = {row};
  base::Result<std::vector<layout::AddedColumn>> added = projection::StandardLayout().Layout().WriteRecords(
      [&written](std::string_view text) {
        written += text;
        return base::Error{};
      },
      header, rows, changes);
  ASSERT_THAT(added, IsOk());
  EXPECT_TRUE(added->empty());

  const base::Date secondDate = *base::Date::FromYMD(2025, 12, 31);
  const std::vector<ModelPoint> again = readStandard(written, secondDate);
  ASSERT_EQ(again.size(), 1u);
  const Engine second = datedHandEngine(secondDate, 36);
  std::unique_ptr<CashFlows> cf2 = second.NewCashFlows();
  ASSERT_THAT(second.ProjectInto(*cf2, again[0]), IsOk());
  auto near = [](double a, double b) { return std::abs(a - b) <= 1e-9 * std::max(std::abs(a), std::abs(b)); };
  for (size_t t = 0; t < 36; t++) {
    SCOPED_TRACE(t);
    EXPECT_TRUE(near(cf2->InForce[t], cf->InForce[t + 12])) << cf2->InForce[t] << " " << cf->InForce[t + 12];
    EXPECT_TRUE(near(cf2->Deaths[t], cf->Deaths[t + 12]));
    EXPECT_TRUE(near(cf2->Lapses[t], cf->Lapses[t + 12]));
    EXPECT_TRUE(near(cf2->Premiums[t], cf->Premiums[t + 12]));
  }
}

}  // namespace
}  // namespace quorvelin::engine

namespace quorvelin::engine {
namespace {

TEST(ProjectTraditional, LapseAtTheHorizonIsCoveredByTheCashValue) {
  for (int64_t months : {12, 0}) {
    SCOPED_TRACE(months);
    Engine e = lineEngine(months, "whole_life", true);
    auto pct = std::make_shared<PctOfFace>();
    pct->ByPolicyYear = RepeatingVector(std::vector<double>{0.1, 0.2});
    ASSERT_THAT(e.SetCashValueBasis(std::make_shared<const CashValueBasis>(CashValueBasis{.Paid = pct})), IsOk());
    ModelPoint mp = termRecord();
    mp.Traditional.CoverageYears = 0;
    mp.PayYears = 30;
    projected p = project(e, handBasis(), mp);
    ASSERT_THAT(p.s, IsOk());
    const CashFlows& cf = *p.cf;
    if (months == 0) {
      EXPECT_FALSE(cf.horizon.covered);  // nothing to lapse at a horizon of no months
      continue;
    }
    EXPECT_TRUE(cf.horizon.covered);
    EXPECT_DOUBLE_EQ(cf.horizon.cover, cf.CashValue[11] * p.s->EndInForce);
    EXPECT_EQ(cf.CashValue[11], 10000);  // the first year's value at its end
    EXPECT_EQ(cf.CashValueEOM[11], cf.CashValue[11]);
  }
}

}  // namespace
}  // namespace quorvelin::engine

namespace quorvelin::engine {
namespace {

TEST(ProjectTraditional, ACalendarYearStartsANewMortalitySegment) {
  Basis b;
  b.DiscountRate = 0.04;
  base::Result<Engine> e = NewEngine(std::make_shared<const Basis>(std::move(b)),
                                     Config{.HorizonMonths = 24, .ValuationDate = *base::Date::FromYMD(2024, 12, 31),
                                            .Product = "term", .CashFlowTiming = 0.5});
  ASSERT_THAT(e, IsOk());
  PolicyBasis pb = handBasis();
  pb.Mortality.Improvement.Rate = 0.01;  // generational: the rate moves with the calendar year
  std::vector<double> byAge(121);
  for (size_t x = 0; x < byAge.size(); x++) byAge[x] = 0.001 + 0.0001 * static_cast<double>(x);
  pb.Mortality.Table = SelectUltimateTable::fromRates("by age", 0, 0, {}, byAge, false);
  ModelPoint mp = termRecord();
  mp.Traditional.CoverageYears = 10;
  mp.PayYears = 10;
  mp.DurationMonths = 54;  // anniversaries in July, the calendar year in January
  mp.PaidMonths = 54;
  projected p = project(*e, pb, mp);
  ASSERT_THAT(p.s, IsOk());
  const MonthVector& qm = p.cf->QxMonthly;
  EXPECT_EQ(qm[7], qm[11]);   // policy year 6 in 2025
  EXPECT_NE(qm[12], qm[11]);  // 2026 starts inside policy year 6
  EXPECT_EQ(qm[12], qm[17]);
  EXPECT_NE(qm[18], qm[17]);  // policy year 7
}

}  // namespace
}  // namespace quorvelin::engine
