#include "products/payout/annuity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assumptions/basis/basis.h"
#include "engine/aggregate.h"
#include "engine/columns.h"
#include "modelpoint/annuity.h"
#include "modelpoint/annuity_records_test.h"
#include "layout/field_errors.h"
#include "testkit/matchers.h"

namespace quorvelin::engine {
namespace {

using testkit::HasMessage;
using testkit::IsOk;

// A spia line on the liability file at `path`: cash flows at mid-month,
// undated.
Engine spiaEngine(const char* path, int64_t months) {
  base::Result<assumptions::Basis> b = assumptions::LoadBasisWith(path, {});
  if (!b) throw base::InternalError(b.error().Message());
  base::Result<Engine> e = NewEngine(std::make_shared<const assumptions::Basis>(std::move(*b)),
                                     Config{.HorizonMonths = months,
                                            .ValuationDate = std::nullopt,
                                            .Product = "spia",
                                            .CashFlowTiming = 0.5});
  if (!e) throw base::InternalError(e.error().Message());
  return std::move(*e);
}

// The line of testdata/flat.yaml: q 0.03 at every age, 4% discount, no
// expenses.
Engine flatEngine(int64_t months) { return spiaEngine(QV_TESTDATA "/flat.yaml", months); }

// Age 70, one contract, 1000 a month for life, immediate, single premium
// 150,000, duration 0.
ModelPoint lifeRecord() { return projection::testrecords::lifeAnnuity(1000, 150000); }

// The same with a second life of 70 and a survivor share.
ModelPoint jointRecord(double survivor, std::string reduceOn = "") {
  ModelPoint mp = lifeRecord();
  mp.Annuity.Joint = true;
  mp.Annuity.JointIssueAge = 70;
  mp.Annuity.JointSex = assumptions::Sex::Female;
  mp.Annuity.SurvivorPct = survivor;
  mp.Annuity.ReduceOn = std::move(reduceOn);
  return mp;
}

struct projected {
  base::Result<Summary> s;
  std::unique_ptr<CashFlows> cf;
};
projected project(const Engine& e, const ModelPoint& mp) {
  std::unique_ptr<CashFlows> cf = e.NewCashFlows();
  base::Result<Summary> s = e.ProjectInto(*cf, mp);
  return {std::move(s), std::move(cf)};
}

const double qm = 1 - std::pow(0.97, 1.0 / 12);

TEST(ProjectAnnuity, MatchesTheHandFigures) {
  const Engine e = flatEngine(120);
  projected p = project(e, lifeRecord());
  ASSERT_THAT(p.s, IsOk());
  const CashFlows& cf = *p.cf;
  EXPECT_EQ(cf.Premiums[0], 150000);
  EXPECT_EQ(cf.AnnuityPayments[0], 0);
  EXPECT_FALSE(cf.AnnuityDue[0]);
  EXPECT_TRUE(cf.AnnuityDue[1]);
  EXPECT_NEAR(cf.InForce[12], 0.97, 1e-7);
  EXPECT_NEAR(p.s->EndInForce, 0.7374241268949, 1e-7);
  EXPECT_NEAR(p.s->PV.AnnuityPayments, 85533.17707260, 1e-7);
  // The same sum in closed form.
  double sum = 0;
  const double r = (1 - qm) * std::pow(1.04, -1.0 / 12);
  for (int t = 1; t <= 119; t++) sum += std::pow(r, t);
  EXPECT_NEAR(p.s->PV.AnnuityPayments, 1000 * std::pow(1.04, -0.5 / 12) * sum, 1e-7);
  EXPECT_EQ(cf.Annuity->PaymentAmount[5], 1000);
  EXPECT_NEAR(cf.Annuity->PrimaryDeaths[0], qm, 1e-15);
  EXPECT_EQ(cf.Annuity->ContractsEnded[0], cf.Annuity->PrimaryDeaths[0]);
}

// Each end month with the months either side: what is in force, what is
// paid and what expires.
TEST(ProjectAnnuity, EndMonths) {
  const Engine e = flatEngine(150);
  {
    SCOPED_TRACE("certain annuity: no deaths, everything expires in its last payment month");
    ModelPoint mp = lifeRecord();
    mp.Annuity.Form = "certain";
    mp.Annuity.CertainYears = 10;  // payments in months 1 to 120
    projected p = project(e, mp);
    ASSERT_THAT(p.s, IsOk());
    const CashFlows& cf = *p.cf;
    for (size_t t : {0, 60, 119, 120}) {
      EXPECT_EQ(cf.InForce[t], 1) << t;
      EXPECT_EQ(cf.Deaths[t], 0) << t;
    }
    EXPECT_EQ(cf.AnnuityPayments[119], 1000);
    EXPECT_EQ(cf.AnnuityPayments[120], 1000);
    EXPECT_EQ(cf.Expiries[119], 0);
    EXPECT_EQ(cf.Expiries[120], 1);
    EXPECT_EQ(cf.InForce[121], 0);
    EXPECT_EQ(cf.AnnuityPayments[121], 0);
  }
  {
    SCOPED_TRACE("life with 10 certain years: deaths before certainEnd keep being paid, then expire");
    ModelPoint mp = lifeRecord();
    mp.Annuity.CertainYears = 10;  // certainEnd 120
    projected p = project(e, mp);
    ASSERT_THAT(p.s, IsOk());
    const CashFlows& cf = *p.cf;
    const double dead119 = 1 - std::pow(1 - qm, 119);
    EXPECT_NEAR(cf.CertainInForce[119], dead119, 1e-12);
    EXPECT_EQ(cf.Annuity->ContractsEnded[119], 0);
    EXPECT_NEAR(cf.AnnuityPayments[120], 1000 * (cf.InForce[120] + cf.CertainInForce[120]), 1e-9);
    EXPECT_NEAR(cf.AnnuityPayments[120], 1000, 1e-9);  // everyone paid in full
    // A death in the last certain month has had its last certain payment.
    EXPECT_EQ(cf.Expiries[120], cf.CertainInForce[120]);
    EXPECT_NEAR(cf.Annuity->ContractsEnded[120], cf.Deaths[120], 1e-15);
    EXPECT_EQ(cf.CertainInForce[121], 0);
    EXPECT_NEAR(cf.Annuity->ContractsEnded[121], cf.Deaths[121], 1e-15);
    EXPECT_NEAR(cf.AnnuityPayments[121], 1000 * cf.InForce[121], 1e-9);
  }
  {
    SCOPED_TRACE("installment refund of 100 payments: refunds run to lastRefund and end with the remainder");
    ModelPoint mp = lifeRecord();
    mp.ModalPremium = 99500;  // 99 payments and 500
    mp.Annuity.Refund = "installment_refund";
    projected p = project(e, mp);
    ASSERT_THAT(p.s, IsOk());
    const CashFlows& cf = *p.cf;
    const AnnuityFlows& f = *cf.Annuity;
    EXPECT_EQ(f.ContractsEnded[99], 0);
    EXPECT_NEAR(f.RefundPayments[99], 1000 * f.RefundInForce[99], 1e-9);
    EXPECT_NEAR(f.RefundPayments[100], 500 * f.RefundInForce[100], 1e-9);
    EXPECT_EQ(cf.Expiries[99], 0);
    EXPECT_EQ(cf.Expiries[100], f.RefundInForce[100]);
    EXPECT_EQ(f.RefundInForce[101], 0);
    EXPECT_NEAR(f.ContractsEnded[100], cf.Deaths[100], 1e-15);
    EXPECT_EQ(f.RefundPayments[101], 0);
  }
  {
    SCOPED_TRACE("temporary annuity: the living expire in the last payment month and deaths stop");
    ModelPoint mp = lifeRecord();
    mp.Annuity.Form = "temporary";
    mp.Annuity.TemporaryYears = 5;  // last payment in month 60
    projected p = project(e, mp);
    ASSERT_THAT(p.s, IsOk());
    const CashFlows& cf = *p.cf;
    EXPECT_GT(cf.Deaths[59], 0);
    EXPECT_EQ(cf.Deaths[60], 0);  // no death counts at or after the last life payment
    EXPECT_EQ(cf.Expiries[59], 0);
    EXPECT_EQ(cf.Expiries[60], cf.InForce[60]);
    EXPECT_EQ(cf.InForce[61], 0);
    EXPECT_EQ(p.s->EndInForce, 0);
  }
}

TEST(ProjectAnnuity, CashRefundGivesBackThePremiumLessEveryPayment) {
  const Engine e = flatEngine(24);
  ModelPoint mp = lifeRecord();
  mp.Annuity.Refund = "cash_refund";
  projected p = project(e, mp);
  ASSERT_THAT(p.s, IsOk());
  const CashFlows& cf = *p.cf;
  // A death in month 5 has been paid months 1 to 5.
  EXPECT_NEAR(cf.DeathBenefit[5], 145000, 1e-9);
  EXPECT_NEAR(cf.Annuity->RefundLumpSums[5], 145000 * cf.Deaths[5], 1e-9);
  EXPECT_EQ(cf.DeathBenefits[5], cf.Annuity->RefundLumpSums[5]);
}

TEST(ProjectAnnuity, JointSurvivorShares) {
  // Two lives of the same mortality: after month 0, (1 - q)q contracts have
  // only the primary and as many only the secondary.
  const double one = (1 - qm) * qm;
  struct Case {
    double survivor;
    const char* reduceOn;
    double primaryShare, secondaryShare;
  };
  const Case cases[] = {
      {1, "", 1, 1},
      {0.5, "", 0.5, 0.5},
      {0.5, "primary_death", 1, 0.5},
      {0, "", 0, 0},
  };
  const Engine e = flatEngine(12);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.survivor) + " " + c.reduceOn);
    projected p = project(e, jointRecord(c.survivor, c.reduceOn));
    ASSERT_THAT(p.s, IsOk());
    const AnnuityFlows& f = *p.cf->Annuity;
    EXPECT_TRUE(f.Joint);
    const double primary = c.primaryShare > 0 ? one : 0;
    const double secondary = c.secondaryShare > 0 ? one : 0;
    EXPECT_NEAR(f.PrimaryOnly[1], primary, 1e-15);
    EXPECT_NEAR(f.SecondaryOnly[1], secondary, 1e-15);
    EXPECT_NEAR(f.BothAlive[1], (1 - qm) * (1 - qm), 1e-15);
    EXPECT_NEAR(f.ContractsEnded[0], qm * qm + (2 * one - primary - secondary), 1e-15);
    EXPECT_NEAR(f.SurvivorPayments[1], 1000 * (primary * c.primaryShare + secondary * c.secondaryShare), 1e-9);
    EXPECT_NEAR(p.cf->AnnuityPayments[1], 1000 * f.BothAlive[1] + f.SurvivorPayments[1], 1e-9);
    EXPECT_NEAR(f.PrimaryDeaths[0], qm, 1e-15);
    EXPECT_NEAR(f.SecondaryDeaths[0], qm, 1e-15);
    EXPECT_NEAR(f.SecondaryQxMonth[0], qm, 1e-15);
    EXPECT_NEAR(f.SecondaryQx[0], 0.03, 1e-15);
  }
}

TEST(ProjectAnnuity, ReducedJointRefundRunsOnTheLedger) {
  // Joint 0.5 with a cash refund: each ended contract is refunded the
  // premium less what it received, reduced survivor payments included.
  const Engine e = flatEngine(12);
  ModelPoint mp = jointRecord(0.5);
  mp.Annuity.Refund = "cash_refund";
  projected p = project(e, mp);
  ASSERT_THAT(p.s, IsOk());
  const AnnuityFlows& f = *p.cf->Annuity;
  const double one = (1 - qm) * qm;
  // Month 0: nothing paid yet; both die together.
  EXPECT_NEAR(f.RefundLumpSums[0], 150000 * qm * qm, 1e-9);
  // Month 1: both alive paid 1000, each survivor cohort 500.
  EXPECT_NEAR(f.SurvivorPayments[1], 500 * 2 * one, 1e-9);
  const double both = (1 - qm) * (1 - qm);
  const double lumps1 = (150000 - 1000) * qm * qm * both + (150000 - 500) * qm * 2 * one;
  EXPECT_NEAR(f.RefundLumpSums[1], lumps1, 1e-9);
  EXPECT_NEAR(f.ContractsEnded[1], qm * qm * both + qm * 2 * one, 1e-15);
  EXPECT_NEAR(p.cf->DeathBenefit[1], lumps1 / f.ContractsEnded[1], 1e-9);
  EXPECT_EQ(f.RefundInForce[2], 0);  // a cash refund leaves no refund in force

  // An installment refund: the contracts that ended in month 0 are repaid
  // 1000 a month from month 1, the survivors' own deaths a month later.
  mp.Annuity.Refund = "installment_refund";
  projected q = project(e, mp);
  ASSERT_THAT(q.s, IsOk());
  const AnnuityFlows& g = *q.cf->Annuity;
  EXPECT_EQ(g.RefundLumpSums[1], 0);
  EXPECT_NEAR(g.RefundInForce[1], qm * qm, 1e-15);
  EXPECT_NEAR(g.RefundPayments[1], 1000 * qm * qm, 1e-12);
  EXPECT_NEAR(g.RefundInForce[2], qm * qm + qm * qm * both + qm * 2 * one, 1e-15);
  EXPECT_EQ(g.ContractsEnded[1], 0);  // a refund is still to come
  EXPECT_NEAR(q.cf->AnnuityPayments[1], 1000 * both + g.SurvivorPayments[1] + g.RefundPayments[1], 1e-9);
}

TEST(ProjectAnnuity, StartingStates) {
  const Engine e = flatEngine(24);
  {
    SCOPED_TRACE("primary_only with a primary share of 0 is projected as deceased");
    ModelPoint mp = jointRecord(0);
    mp.Annuity.CertainYears = 10;
    mp.Annuity.Status = "primary_only";
    projected p = project(e, mp);
    ASSERT_THAT(p.s, IsOk());
    EXPECT_EQ(p.cf->CertainInForce[0], 1);
    EXPECT_EQ(p.cf->InForce[0], 0);
    EXPECT_EQ(p.cf->AnnuityPayments[1], 1000);
  }
  {
    SCOPED_TRACE("an exhausted refund is dropped, the summary keeps its type");
    ModelPoint mp = lifeRecord();
    mp.Annuity.Refund = "cash_refund";
    mp.Annuity.PaymentsToDate = 150000;
    mp.Annuity.PaymentsToDateGiven = true;
    projected p = project(e, mp);
    ASSERT_THAT(p.s, IsOk());
    for (size_t t = 0; t < 24; t++) EXPECT_EQ(p.cf->Annuity->RefundLumpSums[t], 0) << t;
    EXPECT_EQ(p.s->ModelPoint.Annuity.Refund, "cash_refund");
    EXPECT_EQ(p.s->ModelPoint.Annuity.PaymentsToDate, 150000);
  }
  {
    SCOPED_TRACE("a death in the return-of-premium deferral");
    ModelPoint mp = lifeRecord();
    mp.DurationMonths = 30;
    mp.Annuity.DeferralGiven = true;
    mp.Annuity.DeferralMonths = 60;
    mp.Annuity.DeferralDeathBenefit = "return_of_premium";
    mp.Annuity.ROPInterest = 0.03;
    projected p = project(e, mp);
    ASSERT_THAT(p.s, IsOk());
    const double d = 150000 * std::pow(1.03, 30.5 / 12);
    EXPECT_NEAR(p.cf->ROPAmount[0], d, 1e-9);
    EXPECT_NEAR(p.cf->Annuity->DeferralDeathBenefits[0], d * p.cf->Deaths[0], 1e-9);
    EXPECT_EQ(p.cf->Annuity->ContractsEnded[0], p.cf->Deaths[0]);
    EXPECT_EQ(p.cf->AnnuityPayments[0], 0);
  }
}

TEST(ProjectAnnuity, Refusals) {
  const Engine e = flatEngine(24);
  struct Case {
    const char* name;
    std::function<void(ModelPoint&)> set;
    const char* message;
  };
  const Case cases[] = {
      {"deceased with nothing left",
       [](ModelPoint& mp) { mp.Annuity.Status = "deceased"; },
       "P1: annuitant_status deceased, and no certain or installment refund payment is left at the projection start"},
      {"deceased on the ledger with nothing left",
       [](ModelPoint& mp) {
         mp = jointRecord(0.5);
         mp.Annuity.Refund = "cash_refund";
         mp.Annuity.Status = "deceased";
         mp.Annuity.PaymentsToDate = 1000;
         mp.Annuity.PaymentsToDateGiven = true;
       },
       "P1: annuitant_status deceased, and no installment refund payment is left at the projection start"},
      {"last payment in the month before the start",
       [](ModelPoint& mp) {
         mp.Annuity.Form = "temporary";
         mp.Annuity.TemporaryYears = 1;  // last payment in month 12
         mp.DurationMonths = 13;
       },
       "P1: payments ended at the valuation date"},
      {"last payment two months before the start",
       [](ModelPoint& mp) {
         mp.Annuity.Form = "temporary";
         mp.Annuity.TemporaryYears = 1;
         mp.DurationMonths = 14;
       },
       "P1: payments ended 1 month before the projection start"},
      {"a refused schedule", [](ModelPoint& mp) { mp.Annuity.Form.clear(); }, "P1: product spia needs annuity_form"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelPoint mp = lifeRecord();
    c.set(mp);
    projected p = project(e, mp);
    EXPECT_THAT(p.s, HasMessage(c.message));
  }
}

TEST(AnnuityColumns, NamesInOrder) {
  EXPECT_EQ(AnnuityFlowColumns(),
            (std::vector<std::string>{"both_alive_bom", "primary_only_bom", "secondary_only_bom", "refund_inforce_bom",
                                      "primary_deaths", "secondary_deaths", "secondary_qx_annual",
                                      "secondary_qx_monthly", "survivor_payments", "refund_payments",
                                      "refund_lump_sums", "deferral_death_benefits", "payment_amount",
                                      "contracts_ended_on_death"}));
  EXPECT_EQ(AnnuityAggregateColumns(),
            (std::vector<std::string>{"both_alive_bom", "survivor_inforce_bom", "refund_inforce_bom",
                                      "primary_deaths", "secondary_deaths", "survivor_payments", "refund_payments",
                                      "annuity_death_benefits", "contracts_ended_on_death"}));
}

TEST(AnnuityColumns, GroupSums) {
  const Engine e = flatEngine(12);
  projected single = project(e, lifeRecord());
  ASSERT_THAT(single.s, IsOk());
  ModelPoint refund = jointRecord(0.5);
  refund.Annuity.Refund = "cash_refund";
  projected joint = project(e, refund);
  ASSERT_THAT(joint.s, IsOk());

  Aggregate g = Aggregate::New(12);
  EXPECT_EQ(AnnuityAggregate::Values(g.Annuity, 0), (std::array<double, 9>{}));
  g.AddPolicy(*single.cf, *single.s);
  ASSERT_TRUE(g.Annuity.has_value());
  // A single life shows in its own primary_only_bom but not in the group's
  // joint states.
  EXPECT_EQ(Values(single.cf->Annuity, 3)[1], single.cf->InForce[3]);
  EXPECT_EQ(g.Annuity->BothAlive[3], 0);
  EXPECT_EQ(g.Annuity->SurvivorInForce[3], 0);
  EXPECT_EQ(g.Annuity->PrimaryDeaths[3], single.cf->Annuity->PrimaryDeaths[3]);

  Aggregate h = Aggregate::New(12);
  h.AddPolicy(*joint.cf, *joint.s);
  const AnnuityFlows& f = *joint.cf->Annuity;
  EXPECT_EQ(h.Annuity->SurvivorInForce[3], f.PrimaryOnly[3] + f.SecondaryOnly[3]);
  EXPECT_EQ(h.Annuity->DeathBenefits[3], f.DeferralDeathBenefits[3] + f.RefundLumpSums[3]);
  const std::array<double, 9> before = AnnuityAggregate::Values(h.Annuity, 3);
  h.Merge(Aggregate::New(12));  // no annuity aggregate: nothing changes
  EXPECT_EQ(AnnuityAggregate::Values(h.Annuity, 3), before);
  g.Merge(h);
  EXPECT_EQ(g.Annuity->BothAlive[3], f.BothAlive[3]);
  EXPECT_EQ(g.Annuity->PrimaryDeaths[3], single.cf->Annuity->PrimaryDeaths[3] + f.PrimaryDeaths[3]);
  EXPECT_EQ(Values(std::nullopt, 0), (std::array<double, 14>{}));
}

TEST(ProjectAnnuity, ABufferReusedGivesAFreshBuffersFigures) {
  const Engine e = flatEngine(36);
  ModelPoint ledger = jointRecord(0.5);
  ledger.Annuity.Refund = "installment_refund";
  ModelPoint lumps = lifeRecord();
  lumps.Annuity.LumpSums = projection::ParseLumpSums("6:4000;12:5000:life").value();
  ModelPoint deferred = lifeRecord();
  deferred.Annuity.DeferralGiven = true;
  deferred.Annuity.DeferralMonths = 12;
  deferred.Annuity.DeferralDeathBenefit = "return_of_premium";
  std::unique_ptr<CashFlows> cf = e.NewCashFlows();
  for (const ModelPoint& mp : {ledger, lumps, deferred, ledger, lifeRecord()}) {
    SCOPED_TRACE(mp.Annuity.Refund);
    base::Result<Summary> s = e.ProjectInto(*cf, mp);
    ASSERT_THAT(s, IsOk());
    projected fresh = project(e, mp);
    ASSERT_THAT(fresh.s, IsOk());
    EXPECT_TRUE(*cf == *fresh.cf);
    EXPECT_EQ(s->EndInForce, fresh.s->EndInForce);
  }
  // Lump sums: a certain one to every contract, the dead before it
  // included; a life-contingent one to the living.
  projected p = project(e, lumps);
  ASSERT_THAT(p.s, IsOk());
  EXPECT_NEAR(p.cf->InForce[6] + p.cf->CertainInForce[6], 1, 1e-15);
  EXPECT_NEAR(p.cf->AnnuityPayments[6], 1000 * p.cf->InForce[6] + 4000, 1e-9);
  EXPECT_EQ(p.cf->Expiries[6], p.cf->CertainInForce[6]);
  EXPECT_NEAR(p.cf->AnnuityPayments[12], 6000 * p.cf->InForce[12], 1e-9);
}

}  // namespace
}  // namespace quorvelin::engine

namespace quorvelin::engine {
namespace {

// The line of testdata/bysex: men at q 0.03, women at 0.01 from a table of
// issue ages 60 to 72.
Engine bySexEngine(int64_t months) { return spiaEngine(QV_TESTDATA "/bysex/liability.yaml", months); }

// The second life is projected on its own basis, resolved for its sex and
// issue age: a woman's deaths follow the women's table while the man's
// follow the men's.
TEST(ProjectAnnuity, SecondLifeOnItsOwnBasis) {
  const Engine e = bySexEngine(24);
  const double qMen = 1 - std::pow(0.97, 1.0 / 12);
  const double qWomen = 1 - std::pow(0.99, 1.0 / 12);
  ModelPoint mp = jointRecord(1);
  mp.Annuity.JointIssueAge = 65;
  projected p = project(e, mp);
  ASSERT_THAT(p.s, IsOk());
  const AnnuityFlows& f = *p.cf->Annuity;
  EXPECT_NEAR(f.PrimaryDeaths[0], qMen, 1e-15);
  EXPECT_NEAR(f.SecondaryDeaths[0], qWomen, 1e-15);
  EXPECT_NEAR(f.SecondaryQx[0], 0.01, 1e-15);
  EXPECT_NEAR(f.SecondaryQxMonth[0], qWomen, 1e-15);
  EXPECT_NEAR(f.BothAlive[12], 0.97 * 0.99, 1e-12);

  // The lives the other way round: the primary woman on hers, the second
  // life, a man, on his.
  mp.Sex = assumptions::Sex::Female;
  mp.IssueAge = 66;
  mp.Annuity.JointSex = assumptions::Sex::Male;
  mp.Annuity.JointIssueAge = 90;
  p = project(e, mp);
  ASSERT_THAT(p.s, IsOk());
  EXPECT_NEAR(p.cf->Annuity->PrimaryDeaths[0], qWomen, 1e-15);
  EXPECT_NEAR(p.cf->Annuity->SecondaryDeaths[0], qMen, 1e-15);
}

// An issue age outside a table the record needs is refused, naming the
// second life when it is the second life's; the primary's own is refused
// before the second life is looked at.
TEST(ProjectAnnuity, IssueAgeRefusals) {
  const Engine e = bySexEngine(24);
  struct Case {
    const char* name;
    assumptions::Sex sex;
    int64_t age;
    assumptions::Sex jointSex;
    int64_t jointAge;
    const char* message;  // empty: projected
    std::vector<std::string> field;  // the record's field the refusal marks
  };
  const Case cases[] = {
      {"second life inside the table", assumptions::Sex::Male, 70, assumptions::Sex::Female, 72, "", {}},
      {"second life past the table", assumptions::Sex::Male, 70, assumptions::Sex::Female, 73,
       "P1: second life: testdata/bysex/female.csv: issue age 73 is outside the table (issue ages 60 to 72)",
       {"joint_issue_age"}},
      {"second life before the table", assumptions::Sex::Male, 70, assumptions::Sex::Female, 59,
       "P1: second life: testdata/bysex/female.csv: issue age 59 is outside the table (issue ages 60 to 72)",
       {"joint_issue_age"}},
      {"primary past the table", assumptions::Sex::Female, 75, assumptions::Sex::Female, 73,
       "P1: testdata/bysex/female.csv: issue age 75 is outside the table (issue ages 60 to 72)", {"issue_age"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelPoint mp = jointRecord(1);
    mp.Sex = c.sex;
    mp.IssueAge = c.age;
    mp.Annuity.JointSex = c.jointSex;
    mp.Annuity.JointIssueAge = c.jointAge;
    projected p = project(e, mp);
    if (std::string(c.message).empty()) {
      EXPECT_THAT(p.s, IsOk());
    } else {
      ASSERT_FALSE(p.s);
      EXPECT_EQ(p.s.error().Message(), c.message);
      const layout::FieldError* fe = base::As<layout::FieldError>(p.s.error());
      ASSERT_NE(fe, nullptr);
      EXPECT_EQ(fe->Fields, c.field);
    }
  }
}

}  // namespace
}  // namespace quorvelin::engine
