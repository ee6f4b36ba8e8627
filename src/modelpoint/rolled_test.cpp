#include "modelpoint/rolled.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "base/fields.h"
#include "modelpoint/premium_schedule.h"
#include "modelpoint/products.h"
#include "testkit/matchers.h"

namespace quorvelin::projection {
namespace {

// ---- Invariants every fixture goes through ----

// The first field (a dotted path) in which two values of one described type
// differ, or "" when they agree: every field of the record's field table,
// shared terms by identity, numbers bit for bit.
std::string firstDifference(const base::TypeDesc& t, const void* a, const void* b, const std::string& path) {
  using base::FieldKind;
  switch (t.kind) {
    case FieldKind::Bool:
    case FieldKind::Signed:
    case FieldKind::Unsigned:
    case FieldKind::Float:
      return std::memcmp(a, b, t.kind == FieldKind::Bool ? sizeof(bool) : t.width) == 0 ? "" : path;
    case FieldKind::String:
      return *static_cast<const std::string*>(a) == *static_cast<const std::string*>(b) ? "" : path;
    case FieldKind::Vector:
    case FieldKind::Array: {
      const size_t n = t.size(a);
      if (n != t.size(b)) return path;
      for (size_t i = 0; i < n; ++i) {
        const std::string at = path + "[" + std::to_string(i) + "]";
        if (t.bits) {
          if (t.getBit(a, i) != t.getBit(b, i)) return at;
        } else if (std::string d = firstDifference(*t.elem, t.citem(a, i), t.citem(b, i), at); !d.empty()) {
          return d;
        }
      }
      return "";
    }
    case FieldKind::Optional: {
      const void* x = t.get(a);
      const void* y = t.get(b);
      if (x == nullptr || y == nullptr) return x == y ? "" : path;
      return firstDifference(*t.elem, x, y, path);
    }
    case FieldKind::Pointer:
      return t.get(a) == t.get(b) ? "" : path;
    case FieldKind::Record:
      for (const base::FieldInfo& f : t.fields().fields) {
        std::string d = firstDifference(*f.type, f.at(a), f.at(b), path.empty() ? f.key : path + "." + f.key);
        if (!d.empty()) return d;
      }
      return "";
    case FieldKind::Map:
    case FieldKind::Other:
      break;
  }
  if (&t == &base::typeDesc<assumptions::Sex>())
    return *static_cast<const assumptions::Sex*>(a) == *static_cast<const assumptions::Sex*>(b) ? "" : path;
  if (&t == &base::typeDesc<base::Date>())
    return *static_cast<const base::Date*>(a) == *static_cast<const base::Date*>(b) ? "" : path;
  throw base::InternalError("no comparison for the field " + path);
}

// Whether the record moved, in any of its fields.
void expectSameRecord(const ModelPoint& a, const ModelPoint& b) {
  EXPECT_EQ(firstDifference(base::typeDesc<ModelPoint>(), &a, &b, ""), "") << "the record changed in this field";
}

// Every rolled record must be one the in-force reader accepts when the
// snapshot is read back at its date. Model-point validation and the product
// check do not exist yet; when they do, this is where each rolled record
// goes through both (Validate, then CheckProduct of `product`). Until then
// it holds the parts of that contract this code can state.
void expectReadable(std::string_view product, const std::vector<ModelPoint>& recs) {
  SCOPED_TRACE(std::string(product));
  for (const ModelPoint& r : recs) {
    SCOPED_TRACE(r.ID);
    EXPECT_FALSE(r.ID.empty());
    EXPECT_TRUE(r.PolicyCount > 0);
    EXPECT_EQ(r.DurationMonths, 0);
    EXPECT_EQ(r.PaidMonths, 0);
    // A rolled record the in-force reader would refuse is a fault of the roll.
    EXPECT_THAT(r.Validate(), testkit::IsOk());
    EXPECT_THAT(CheckProduct(r, product), testkit::IsOk());
  }
}

// Rolls through RollRecord and checks that neither the record nor its result
// moved, and that what comes back is readable.
base::Result<std::vector<ModelPoint>> roll(std::string_view product, const ModelPoint& mp, const CashFlows& cf,
                                           int64_t t) {
  const Result res{mp, cf};
  const ModelPoint before = mp;
  auto out = RollRecord(product, mp, res, t);
  expectSameRecord(mp, before);
  expectSameRecord(res.ModelPoint, before);
  EXPECT_TRUE(res.Flows == cf) << "the result changed";
  if (out) expectReadable(product, *out);
  return out;
}

std::vector<std::string> ids(const std::vector<ModelPoint>& recs) {
  std::vector<std::string> out;
  for (const ModelPoint& r : recs) out.push_back(r.ID);
  return out;
}

double countSum(const std::vector<ModelPoint>& recs) {
  double s = 0;
  for (const ModelPoint& r : recs) s += r.PolicyCount;
  return s;
}

ModelPoint termRecord() {
  ModelPoint mp;
  mp.ID = "P1";
  mp.PolicyCount = 10;
  mp.Face = 1000;
  mp.DurationMonths = 24;
  return mp;
}

// n months of flows, 100 policies at month 0 falling by 2 a month.
CashFlows termFlows(size_t n = 12) {
  CashFlows cf;
  for (size_t m = 0; m < n; ++m) {
    cf.InForce.push_back(100 - 2.0 * static_cast<double>(m));
    cf.Face.push_back(1000);
  }
  return cf;
}

// The record comparison reaches every value the roll could move, however
// deep, so a roll writing into its source cannot pass unseen.
TEST(Rolled, TheRecordComparisonNamesTheFieldThatMoved) {
  ModelPoint record = termRecord();
  record.Riders.Attached = {{.Name = "adb", .Amount = 5}};
  record.Traditional.ETI = std::make_shared<const ETIStatus>();
  const struct {
    void (*change)(ModelPoint&);
    std::string field;
  } cases[] = {
      {[](ModelPoint&) {}, ""},
      {[](ModelPoint& m) { m.Sex = assumptions::Sex::Female; }, "sex"},
      {[](ModelPoint& m) { m.IssueDate = base::Date(); }, "issue_date"},
      {[](ModelPoint& m) { m.UniversalLife.Grace.ArrearsCOI = 1; }, "universal_life.grace.arrears_coi"},
      {[](ModelPoint& m) { m.Riders.Attached[0].Amount.reset(); }, "riders.attached[0].amount"},
      {[](ModelPoint& m) { m.FIA.Values.push_back(0); }, "fia.values"},
      {[](ModelPoint& m) { m.Traditional.ETI = std::make_shared<const ETIStatus>(); }, "traditional.eti"},
      {[](ModelPoint& m) { m.AccountValue.GLWB.StartAge = 65; }, "account_value.glwb.start_age"},
      {[](ModelPoint& m) { m.Loans.Balance = -0.0; }, "loans.balance"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    ModelPoint moved = record;
    c.change(moved);
    EXPECT_EQ(firstDifference(base::typeDesc<ModelPoint>(), &record, &moved, ""), c.field);
  }
}

// ---- Support and the month check ----

TEST(Rolled, SupportsEveryCatalogueProduct) {
  for (std::string_view p : ProductTypes) EXPECT_TRUE(RolledSupport(p).ok()) << p;
  EXPECT_EQ(RolledSupport("Term").Message(), "rolled snapshot: unknown product \"Term\"");
}

TEST(Rolled, MonthOutsideTheProjectionIsRefused) {
  const struct {
    int64_t t;
    std::string err;
  } cases[] = {
      {0, "rolled snapshot: month 0 is outside the projection's months 1 to 11"},
      {12, "rolled snapshot: month 12 is outside the projection's months 1 to 11"},
      {-1, "rolled snapshot: month -1 is outside the projection's months 1 to 11"},
      {1, ""},
      {11, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t);
    auto out = roll("term", termRecord(), termFlows(), c.t);
    if (c.err.empty()) {
      ASSERT_TRUE(out.has_value()) << out.error().Message();
      EXPECT_EQ(ids(*out), std::vector<std::string>{"P1"});
    } else {
      ASSERT_FALSE(out.has_value());
      EXPECT_EQ(out.error().Message(), c.err);
    }
  }
}

TEST(Rolled, NewIssueIsRefused) {
  ModelPoint issued = termRecord();
  issued.NewIssue = true;
  ModelPoint future = termRecord();
  future.DurationMonths = -3;
  for (const ModelPoint& mp : {issued, future}) {
    auto out = roll("whole_life", mp, termFlows(), 3);
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error().Message(), "P1: rolled snapshot: a new issue is not in force at the valuation date");
  }
}

// ---- Traditional ----

TEST(Rolled, TraditionalCountFaceAndMonths) {
  ModelPoint mp = termRecord();
  mp.PaidMonths = 25;
  mp.FaceGrowth = 0.12;  // compounded monthly without a face pattern
  auto out = roll("whole_life", mp, termFlows(), 6);
  ASSERT_TRUE(out.has_value()) << out.error().Message();
  ASSERT_EQ(out->size(), 1u);
  const ModelPoint& r = (*out)[0];
  EXPECT_DOUBLE_EQ(r.PolicyCount, 10 * 88.0 / 100);
  EXPECT_DOUBLE_EQ(r.Face, 1000 * std::pow(1.12, 0.5));
  EXPECT_EQ(r.DurationMonths, 0);
  EXPECT_EQ(r.PaidMonths, 0);
}

TEST(Rolled, ExtendedTermCohorts) {
  const struct {
    const char* name;
    double inForceAtT;
    std::vector<ETICohort> cohorts;
    std::vector<std::string> ids;
  } cases[] = {
      {"all gone, no cohort", 0, {}, {}},
      {"one cohort", 0, {{.ExpiryMonth = 140, .Lives = 4, .Amount = 2000, .Endowment = 40}}, {"P1.e"}},
      {"two cohorts", 0, {{.ExpiryMonth = 140, .Lives = 4, .Amount = 2000}, {.ExpiryMonth = 150, .Lives = 2, .Amount = 500}},
       {"P1.e1", "P1.e2"}},
      {"first cohort empty", 0, {{.ExpiryMonth = 140, .Lives = 0}, {.ExpiryMonth = 150, .Lives = 2, .Amount = 500}}, {"P1.e2"}},
      {"base then cohort", 50, {{.ExpiryMonth = 140, .Lives = 4, .Amount = 2000}}, {"P1", "P1.e"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModelPoint mp = termRecord();
    mp.Loans.Balance = 30;
    mp.Riders.Attached = {{.Name = "adb", .Amount = {}}};
    mp.Participating.DividendOption = "pua";
    mp.Participating.PUAFace = 7;
    CashFlows cf = termFlows();
    cf.InForce[5] = c.inForceAtT;
    cf.Face[5] = 500;  // the face at t halves: amounts scale by w = 0.5
    if (!c.cohorts.empty()) cf.ETI = ETIFlows{.RolledMonth = 5, .Rolled = c.cohorts};
    auto out = roll("whole_life", mp, cf, 5);
    ASSERT_TRUE(out.has_value()) << out.error().Message();
    EXPECT_EQ(ids(*out), c.ids);
    for (const ModelPoint& e : *out) {
      if (e.ID == "P1") continue;
      const ETICohort& k = c.cohorts[e.ID == "P1.e2" ? 1 : 0];
      EXPECT_EQ(e.PolicyCount, k.Lives);
      ASSERT_TRUE(e.Traditional.ETI);
      EXPECT_DOUBLE_EQ(e.Traditional.ETI->Amount, k.Amount * 0.5 / k.Lives);
      EXPECT_DOUBLE_EQ(e.Traditional.ETI->Endowment, k.Endowment / k.Lives);
      EXPECT_EQ(e.Traditional.ETI->ExpiryMonth, k.ExpiryMonth);
      EXPECT_EQ(e.Loans.Balance, 0);
      EXPECT_TRUE(e.Riders.Attached.empty());
      EXPECT_EQ(e.Participating.DividendOption, "pua");
      EXPECT_EQ(e.Participating.PUAFace, 0);
    }
  }
}

TEST(Rolled, ExtendedTermOfAnotherMonthIsRefused) {
  CashFlows cf = termFlows();
  cf.ETI = ETIFlows{.RolledMonth = 4, .Rolled = {{.Lives = 1}}};
  auto out = roll("term", termRecord(), cf, 5);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().Message(), "P1: rolled snapshot: the result is not a roll's to month 5 (Engine.ForRoll)");
}

// A participating record at t = 5 with 90 policies in force.
CashFlows parFlows() {
  CashFlows cf = termFlows();
  cf.Par = ParFlows{.PUAFace = std::vector<double>(12, 0), .Accumulations = std::vector<double>(12, 0)};
  cf.Par->PUAFace[5] = 900;
  cf.Par->Accumulations[4] = 450;
  cf.Par->RolledCredit = 12;
  cf.Par->RolledCreditHeld = 180;
  cf.Par->RolledMonth = 5;
  return cf;
}

TEST(Rolled, DividendState) {
  ModelPoint mp = termRecord();
  mp.Participating.DividendOption = "accumulate";
  CashFlows cf = parFlows();
  cf.Par->Bonus = true;
  auto out = roll("whole_life", mp, cf, 5);
  ASSERT_TRUE(out.has_value()) << out.error().Message();
  const ParTerms& p = (*out)[0].Participating;
  EXPECT_DOUBLE_EQ(p.PUAFace, 10);
  EXPECT_DOUBLE_EQ(p.DividendAccumulations, 5);
  EXPECT_DOUBLE_EQ(p.PremiumCredit, 12);
  EXPECT_DOUBLE_EQ(p.PremiumCreditHeld, 2);
  EXPECT_EQ(p.DividendOption, "");  // a bonus basis has no dividend option

  cf.Par->RolledMonth = 4;
  out = roll("whole_life", mp, cf, 5);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().Message(), "P1: rolled snapshot: the result is not a roll's to month 5 (Engine.ForRoll)");
}

TEST(Rolled, PremiumCreditHeldWithNobodyInForce) {
  CashFlows cf = parFlows();
  cf.InForce[5] = 0;
  auto out = roll("whole_life", termRecord(), cf, 5);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().Message(),
            "P1: rolled snapshot: a premium credit held to the next anniversary with no policy in force is not "
            "supported yet (VB01_4d)");
  cf.Par->RolledCreditHeld = 0;
  out = roll("whole_life", termRecord(), cf, 5);
  ASSERT_TRUE(out.has_value()) << out.error().Message();
  EXPECT_TRUE(out->empty());
}

TEST(Rolled, LoanCommissionAndPremiumHistory) {
  ModelPoint mp = termRecord();
  mp.PremiumsPaid = 100;
  CashFlows cf = termFlows();
  cf.Loans = LoanFlows{.BalanceBOM = std::vector<double>(12, 0)};
  cf.Loans->BalanceBOM[5] = 1800;
  cf.ExpenseFlows = {.CommissionBasePerPolicy = std::vector<double>(12, 0), .Chargebacks = true};
  cf.ExpenseFlows.CommissionBasePerPolicy[4] = 33;
  cf.RolledPremiumsPaid = 160;
  cf.RolledPremiumsMonth = 5;
  auto out = roll("whole_life", mp, cf, 5);
  ASSERT_TRUE(out.has_value()) << out.error().Message();
  const ModelPoint& r = (*out)[0];
  EXPECT_DOUBLE_EQ(r.Loans.Balance, 20);
  EXPECT_EQ(r.CommissionPaid, 33);
  EXPECT_EQ(r.PremiumsPaid, 160);

  cf.RolledPremiumsMonth = 0;
  out = roll("whole_life", mp, cf, 5);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().Message(),
            "P1: rolled snapshot: the base premium history is not a roll's to month 5 (Engine.ForRoll)");
}

TEST(Rolled, RatePerThousandKeepsItsPricingFace) {
  ModelPoint mp = termRecord();
  mp.FaceGrowth = 0.12;
  auto pattern = std::make_shared<PremiumPattern>();
  pattern->Type = "rate_per_1000";
  mp.Premium = pattern;
  auto out = roll("term", mp, termFlows(), 6);
  ASSERT_TRUE(out.has_value()) << out.error().Message();
  EXPECT_EQ((*out)[0].PremiumFace, mp.faceAtIssue(nullptr));
  mp.rateFace = 950;  // priced when the record was prepared
  out = roll("term", mp, termFlows(), 6);
  ASSERT_TRUE(out.has_value()) << out.error().Message();
  EXPECT_EQ((*out)[0].PremiumFace, 950);
  mp.PremiumFace = 700;  // given: kept
  out = roll("term", mp, termFlows(), 6);
  ASSERT_TRUE(out.has_value()) << out.error().Message();
  EXPECT_EQ((*out)[0].PremiumFace, 700);
}

TEST(Rolled, CriticalIllnessResidualGroupIsRefused) {
  CashFlows cf = termFlows();
  cf.Riders = RiderFlows{.ResidualInForce = {0, 0, 0.5}};
  auto out = roll("term", termRecord(), cf, 5);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().Message(),
            "P1: rolled snapshot: an accelerated critical illness rider's residual group is not supported yet (VB01_4d)");
}

// ---- Riders ----

// A rider column whose in force at t = 5 is `share` of the base's (90).
RiderColumns riderCol(std::string name, double share, bool secondary = false) {
  RiderColumns c{.Name = std::move(name), .Secondary = secondary};
  for (size_t m = 0; m < 12; ++m) c.InForce.push_back(100 - 2.0 * static_cast<double>(m));
  c.InForce[5] = 90 * share;
  return c;
}

ModelPoint riderRecord(std::vector<std::string> riders) {
  ModelPoint mp = termRecord();
  for (auto& r : riders) mp.Riders.Attached.push_back({.Name = r, .Amount = {}});
  mp.Riders.Life = std::make_shared<const SecondaryLife>(SecondaryLife{.IssueAge = 40});
  return mp;
}

TEST(Rolled, RidersKeepingTheBaseProportionStayTogether) {
  CashFlows cf = termFlows();
  cf.Riders = RiderFlows{.ByRider = {riderCol("adb", 1), riderCol("wp", 1 + 1e-14)}};
  auto out = roll("term", riderRecord({"adb", "wp"}), cf, 5);
  ASSERT_TRUE(out.has_value()) << out.error().Message();
  EXPECT_EQ(ids(*out), std::vector<std::string>{"P1"});
  EXPECT_EQ((*out)[0].Riders.Attached.size(), 2u);
}

TEST(Rolled, OneRiderApart) {
  const struct {
    const char* name;
    bool otherSecondary;
    bool nKeepsLife;
  } cases[] = {{"the only secondary life", false, false}, {"another rider covers it", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CashFlows cf = termFlows();
    cf.Riders = RiderFlows{.ByRider = {riderCol("spouse", 0.25, true), riderCol("child", 1, c.otherSecondary)}};
    auto out = roll("term", riderRecord({"spouse", "child"}), cf, 5);
    ASSERT_TRUE(out.has_value()) << out.error().Message();
    ASSERT_EQ(ids(*out), (std::vector<std::string>{"P1.r", "P1.n"}));
    EXPECT_DOUBLE_EQ((*out)[0].PolicyCount, 9 * 0.25);
    EXPECT_DOUBLE_EQ(countSum(*out), 9);
    EXPECT_EQ((*out)[0].Riders.Attached.size(), 2u);
    ASSERT_EQ((*out)[1].Riders.Attached.size(), 1u);
    EXPECT_EQ((*out)[1].Riders.Attached[0].Name, "child");
    EXPECT_TRUE((*out)[0].Riders.Life);
    EXPECT_EQ((*out)[1].Riders.Life != nullptr, c.nKeepsLife);
  }
}

TEST(Rolled, FourRidersApartGiveEveryCombination) {
  CashFlows cf = termFlows();
  cf.Riders = RiderFlows{.ByRider = {riderCol("a", 0.5), riderCol("b", 0.4), riderCol("c", 0.3), riderCol("d", 0.2, true)}};
  auto out = roll("term", riderRecord({"a", "b", "c", "d"}), cf, 5);
  ASSERT_TRUE(out.has_value()) << out.error().Message();
  ASSERT_EQ(out->size(), 16u);
  EXPECT_EQ((*out)[0].ID, "P1.rrrr");
  EXPECT_EQ((*out)[1].ID, "P1.nrrr");
  EXPECT_EQ((*out)[2].ID, "P1.rnrr");
  EXPECT_EQ((*out)[15].ID, "P1.nnnn");
  EXPECT_NEAR(countSum(*out), 9, 1e-12);
  EXPECT_DOUBLE_EQ((*out)[1].PolicyCount, 9 * 0.5 * 0.4 * 0.3 * 0.2);
  // "nrnr": a and c dropped, b and d (the secondary life's) held.
  const ModelPoint& nrnr = (*out)[5];
  EXPECT_EQ(nrnr.ID, "P1.nrnr");
  ASSERT_EQ(nrnr.Riders.Attached.size(), 2u);
  EXPECT_EQ(nrnr.Riders.Attached[0].Name, "b");
  EXPECT_EQ(nrnr.Riders.Attached[1].Name, "d");
  EXPECT_TRUE(nrnr.Riders.Life);
  EXPECT_FALSE((*out)[8].Riders.Life);  // "rrrn": d not held
}

TEST(Rolled, RiderRefusals) {
  CashFlows five = termFlows();
  five.Riders = RiderFlows{};
  for (const char* n : {"a", "b", "c", "d", "e"}) five.Riders->ByRider.push_back(riderCol(n, 0.5));
  auto out = roll("term", riderRecord({"a", "b", "c", "d", "e"}), five, 5);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().Message(),
            "P1: rolled snapshot: 5 riders surviving apart from the base, over 4, are not supported yet (VB01_13c)");

  CashFlows missing = termFlows();
  missing.Riders = RiderFlows{.ByRider = {riderCol("wp", 0.5)}};
  out = roll("term", riderRecord({"adb"}), missing, 5);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().Message(), "P1: rolled snapshot: rider wp is not on the record");
}

// ---- Payout annuities ----

ModelPoint annuityRecord(bool joint) {
  ModelPoint mp;
  mp.ID = "A1";
  mp.PolicyCount = 4;
  mp.DurationMonths = 30;
  mp.Annuity.Joint = joint;
  mp.Annuity.Payment = 500;
  return mp;
}

// Four contracts; at t = 3: 1 both alive, 1.5 primary only, 0.5 secondary
// only, 0.25 certain, 0.5 refund.
CashFlows annuityFlows() {
  CashFlows cf;
  cf.InForce = {4, 4, 4, 4, 4, 4};
  cf.Face = std::vector<double>(6, 0);
  cf.AnnuityDue = {true, false, true, true, true, true};
  cf.CertainInForce = {0, 0, 0, 0.25, 0, 0};
  cf.Annuity = AnnuityFlows{.BothAlive = {4, 0, 0, 1, 0, 0},
                            .PrimaryOnly = {0, 0, 0, 1.5, 0, 0},
                            .SecondaryOnly = {0, 0, 0, 0.5, 0, 0},
                            .RefundInForce = {0, 0, 0, 0.5, 0, 0},
                            .PaymentAmount = {500, 500, 510, 520, 530, 540}};
  return cf;
}

TEST(Rolled, PayoutStates) {
  const struct {
    bool joint;
    std::vector<std::string> ids;
    std::vector<std::string> statuses;
    std::vector<double> counts;
  } cases[] = {
      {true,
       {"A1.b", "A1.p", "A1.s", "A1.c", "A1.r"},
       {"", "primary_only", "secondary_only", "deceased", "deceased"},
       {1, 1.5, 0.5, 0.25, 0.5}},
      {false, {"A1", "A1.c", "A1.r"}, {"", "deceased", "deceased"}, {1.5, 0.25, 0.5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.joint);
    ModelPoint mp = annuityRecord(c.joint);
    mp.Annuity.PaymentsToDate = 1000;
    mp.Annuity.PaymentsToDateGiven = true;
    auto out = roll("spia", mp, annuityFlows(), 3);
    ASSERT_TRUE(out.has_value()) << out.error().Message();
    ASSERT_EQ(ids(*out), c.ids);
    for (size_t i = 0; i < out->size(); ++i) {
      EXPECT_EQ((*out)[i].Annuity.Status, c.statuses[i]);
      EXPECT_DOUBLE_EQ((*out)[i].PolicyCount, c.counts[i]);
      EXPECT_EQ((*out)[i].Annuity.Payment, 500);
      EXPECT_EQ((*out)[i].Annuity.PaymentsToDate, 1000 + 500 + 510);  // due in months 0 and 2
    }
  }
}

TEST(Rolled, PayoutOnCurrentBasisTakesTheFirstPayment) {
  // A monthly life annuity paying since policy month 1 with 3% compound
  // increases: at 30 months, today's 530.45 is the third year's payment.
  ModelPoint mp = annuityRecord(false);
  mp.IssueAge = 70;
  mp.PremiumMode = "single";
  mp.PayYears = 1;
  mp.ModalPremium = 100000;
  mp.PaidMonths = 31;
  mp.Annuity.Form = "life";
  mp.Annuity.Frequency = "monthly";
  mp.Annuity.COLARate = 0.03;
  mp.Annuity.Payment = 530.45;
  mp.Annuity.PaymentBasis = "current";
  auto out = roll("spia", mp, annuityFlows(), 3);
  ASSERT_TRUE(out.has_value()) << out.error().Message();
  EXPECT_DOUBLE_EQ((*out)[0].Annuity.Payment, 530.45 / (1.03 * 1.03));
  EXPECT_EQ((*out)[0].Annuity.PaymentBasis, "");
  EXPECT_EQ((*out)[0].Annuity.PaymentsToDate, 0);  // not given: left as it was

  // A record whose schedule cannot be built is refused with the reason.
  mp.Annuity.Form.clear();
  out = roll("spia", mp, annuityFlows(), 3);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().Message(), "A1: product spia needs annuity_form");
}

TEST(Rolled, PayoutRefusals) {
  const struct {
    double survivor;
    std::string err;
  } cases[] = {
      {1, ""},
      {0, ""},
      {0.5, "A1: rolled snapshot: a refund on a joint annuity with a reduced survivor payment is not supported yet (VB01_4d)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.survivor);
    ModelPoint mp = annuityRecord(true);
    mp.Annuity.Refund = "cash";
    mp.Annuity.SurvivorPct = c.survivor;
    auto out = roll("spia", mp, annuityFlows(), 3);
    EXPECT_EQ(out.has_value() ? "" : out.error().Message(), c.err);
  }
  CashFlows none = annuityFlows();
  none.Annuity.reset();
  auto out = roll("spia", annuityRecord(false), none, 3);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().Message(), "A1: rolled snapshot: the payout annuity's states are not on the result");
}

// ---- Account values ----

// An account-value record at t = 3 with 80 of its 100 policies in force.
// An account-value record; only the products with a specified face (ul,
// iul, iswl) take a face.
ModelPoint avRecord(std::string id, bool specifiedFace = false) {
  ModelPoint mp;
  mp.ID = std::move(id);
  mp.PolicyCount = 10;
  if (specifiedFace) mp.Face = 100000;
  mp.DurationMonths = 12;
  return mp;
}

CashFlows avFlows(RolledAccountValue v) {
  CashFlows cf;
  cf.InForce = {100, 100, 100, 80, 80, 80};
  cf.Face = std::vector<double>(6, 100000);
  v.Month = 3;
  if (v.Lives == 0) v.Lives = 80;
  if (v.Face == 0) v.Face = 100000;
  cf.RolledAV = std::move(v);
  return cf;
}

RolledAccount account(std::string kind, double value, std::string name = "", double rate = 0) {
  return RolledAccount{.Name = std::move(name), .Kind = std::move(kind), .Value = value, .Rate = rate};
}

RolledAccountValue twoStrategies(std::vector<RolledAccount> accounts) {
  RolledAccountValue v;
  v.Accounts = std::move(accounts);
  v.StrategyNames = {"s1", "s2"};
  v.Strategies = {RolledStrategy{.Current = 0.1}, RolledStrategy{.Current = 0.05}};
  v.LoanBalance = 150;
  return v;
}

TEST(RolledAV, CollateralCountsInTheAccountValue) {
  const struct {
    const char* name;
    std::vector<RolledAccount> accounts;
    double value;
    double collateral;
    std::vector<double> strategyValues;
  } cases[] = {
      {"collateral beside the strategies",
       {account("indexed", 600, "s1"), account("indexed", 200, "s2"), account("collateral", 200)},
       1000,
       200,
       {750, 250}},
      {"all of it collateral",
       {account("indexed", 0, "s1"), account("indexed", 0, "s2"), account("collateral", 500)},
       500,
       500,
       {500, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModelPoint mp = avRecord("U1", true);
    mp.FIA.Strategies = {"s1", "s2"};
    mp.FIA.TermMonthsElapsed = 4;
    CashFlows cf = avFlows(twoStrategies(c.accounts));
    cf.Loans = LoanFlows{};
    auto out = roll("iul", mp, cf, 3);
    ASSERT_TRUE(out.has_value()) << out.error().Message();
    ASSERT_EQ(ids(*out), std::vector<std::string>{"U1"});
    const ModelPoint& r = (*out)[0];
    EXPECT_DOUBLE_EQ(r.PolicyCount, 8);
    EXPECT_DOUBLE_EQ(r.AccountValue.Value, c.value);
    EXPECT_EQ(r.Loans.Collateral, c.collateral);
    EXPECT_EQ(r.Loans.Balance, 150);
    ASSERT_EQ(r.FIA.Values.size(), 2u);
    EXPECT_DOUBLE_EQ(r.FIA.Values[0], c.strategyValues[0]);
    EXPECT_DOUBLE_EQ(r.FIA.Values[1], c.strategyValues[1]);
    EXPECT_EQ(r.FIA.CurrentRates, (std::vector<std::optional<double>>{0.1, 0.05}));
    EXPECT_EQ(r.FIA.TermMonthsElapsed, 7);
  }
}

TEST(RolledAV, StrategyRefusalsAndCounts) {
  RolledAccountValue v = twoStrategies({account("indexed", 1, "s1"), account("indexed", 1, "s2")});
  v.Strategies[1].Refusal = "strategy s2 credits its option budget and has no committed term to export through strategy_current_rates";
  auto out = roll("fia", avRecord("X1"), avFlows(v), 3);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().Message(),
            "X1: rolled snapshot: strategy s2 credits its option budget and has no committed term to export through "
            "strategy_current_rates is not supported yet (VB01_4d)");
  v.Accounts.pop_back();
  v.Strategies[1].Refusal.clear();
  out = roll("fia", avRecord("X1"), avFlows(v), 3);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().Message(), "X1: rolled snapshot: 2 strategies and 1 accounts");
}

TEST(RolledAV, FixedAccountsGiveTheCreditedRate) {
  RolledAccountValue one;
  one.Accounts = {account("fixed", 5000, "fixed", 0.035)};
  auto out = roll("fda", avRecord("F1"), avFlows(one), 3);
  ASSERT_TRUE(out.has_value()) << out.error().Message();
  EXPECT_EQ((*out)[0].AccountValue.CreditedRate, 0.035);
  EXPECT_EQ((*out)[0].AccountValue.Value, 5000);
  EXPECT_EQ((*out)[0].Face, 0);  // no specified face: the source's

  RolledAccountValue two = one;
  two.Accounts.push_back(account("fixed", 100, "fixed2", 0.02));
  out = roll("fda", avRecord("F1"), avFlows(two), 3);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().Message(),
            "F1: rolled snapshot: an account value contract with 2 fixed accounts is not supported yet (VB01_4d)");
}

TEST(RolledAV, SpecifiedFaceChangedByTheRoll) {
  const struct {
    const char* name;
    double rolledFace;
    std::optional<double> givenSCF;
    std::optional<double> scf;
    std::optional<double> initial;
  } cases[] = {
      {"unchanged", 100000, std::nullopt, std::nullopt, std::nullopt},
      {"changed", 120000, std::nullopt, 100000, 100000},
      {"changed, surrender charge face given", 120000, 90000, 90000, 100000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModelPoint mp = avRecord("L1", true);
    mp.UniversalLife.SurrenderChargeFace = c.givenSCF;
    RolledAccountValue v;
    v.Accounts = {account("fixed", 2000, "fixed", 0.04)};
    v.Face = c.rolledFace;
    auto out = roll("ul", mp, avFlows(v), 3);
    ASSERT_TRUE(out.has_value()) << out.error().Message();
    const ModelPoint& r = (*out)[0];
    EXPECT_EQ(r.Face, c.rolledFace);
    EXPECT_EQ(r.UniversalLife.SurrenderChargeFace, c.scf);
    EXPECT_EQ(r.UniversalLife.InitialFace, c.initial);
  }
}

TEST(RolledAV, StateOfAnotherMonthAndNobodyInForce) {
  RolledAccountValue v;
  v.Accounts = {account("fixed", 1, "fixed", 0.03)};
  CashFlows cf = avFlows(v);
  cf.RolledAV->Month = 2;
  auto out = roll("fda", avRecord("F1"), cf, 3);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().Message(), "F1: rolled snapshot: the result is not a roll's to month 3 (Engine.ForRoll)");
  cf.RolledAV.reset();
  cf.InForce[3] = 0;
  out = roll("fda", avRecord("F1"), cf, 3);
  ASSERT_TRUE(out.has_value()) << out.error().Message();
  EXPECT_TRUE(out->empty());
}

GLWBRolled glwbAt3(double u) {
  return GLWBRolled{.Month = 3, .B = 90000, .R = 80000, .U = u, .S = 100000, .A = 5000, .SR = 95000, .Written = true,
                    .Simple = true};
}

TEST(RolledAV, GLWBStartedRecord) {
  const struct {
    const char* name;
    bool startAgeOK;
    std::optional<int64_t> startAge;
    std::optional<double> amount;
  } cases[] = {{"an age reproduces the amount", true, 65, std::nullopt}, {"no age does", false, std::nullopt, 5000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RolledAccountValue v;
    v.Accounts = {account("fixed", 40000, "fixed", 0.03)};
    v.GLWB = glwbAt3(1);
    v.GLWB->StartAge = 65;
    v.GLWB->StartAgeOK = c.startAgeOK;
    CashFlows cf = avFlows(v);
    cf.GLWB = GLWBFlows{};
    auto out = roll("fia", avRecord("G1"), cf, 3);
    ASSERT_TRUE(out.has_value()) << out.error().Message();
    const GLWBTerms& g = (*out)[0].AccountValue.GLWB;
    EXPECT_TRUE(g.WithdrawalsStarted);
    EXPECT_EQ(g.BenefitBase, 100000);
    EXPECT_EQ(g.RollUpBase, 95000);
    EXPECT_EQ(g.StartAge, c.startAge);
    EXPECT_EQ(g.GuaranteedAmount, c.amount);
  }
}

TEST(RolledAV, GLWBRefusals) {
  const struct {
    const char* name;
    GLWBRolled g;
    std::string err;
  } cases[] = {
      {"half withdrawing outside a cell", glwbAt3(0.5),
       "G1: rolled snapshot: a GLWB cell part-way through its utilisation is not supported yet (VB01_4d)"},
      {"not written", GLWBRolled{.Month = 3}, "G1: rolled snapshot: the result is not a roll's to month 3 (Engine.ForRoll)"},
      {"credited interest mid-year", [] { auto g = glwbAt3(0); g.ReadsCredited = true; g.YearGrowth = 1.01; return g; }(),
       "G1: rolled snapshot: a GLWB roll-up or income increase on credited interest part-way through the policy year "
       "is not supported yet (VB01_4d)"},
      {"exhausted with a value", [] { auto g = glwbAt3(1); g.Exhausted = true; return g; }(),
       "G1: rolled snapshot: an exhausted GLWB contract with an account value is not supported yet (VB01_4d)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RolledAccountValue v;
    v.Accounts = {account("fixed", 40000, "fixed", 0.03)};
    v.GLWB = c.g;
    CashFlows cf = avFlows(v);
    cf.GLWB = GLWBFlows{};
    auto out = roll("fia", avRecord("G1"), cf, 3);
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error().Message(), c.err);
  }
}

// A GLWB cell at t = 3: 50 policies not withdrawing, and two withdrawing
// pools of 10 and 20.
CashFlows glwbCell(bool noMore) {
  RolledAccountValue v;
  v.Accounts = {account("fixed", 40000, "fixed", 0.03)};
  v.GLWB = glwbAt3(0);
  v.GLWB->Pool = true;
  v.GLWB->Moved = true;
  v.Lives = 50;
  GLWBSplit split{.Pools = {}, .Utilised = 0.375, .NoMore = noMore};
  for (double lives : {10.0, 20.0}) {
    RolledAccountValue p;
    p.Month = 3;
    p.Face = 100000;
    p.Accounts = {account("fixed", 30000 + lives, "fixed", 0.03)};
    p.GLWB = glwbAt3(1);
    p.GLWB->Pool = true;
    p.GLWB->A = 4000 + lives;
    p.Lives = lives;
    split.Pools.push_back(p);
  }
  v.Split = split;
  CashFlows cf = avFlows(v);
  cf.GLWB = GLWBFlows{};
  return cf;
}

TEST(RolledAV, GLWBCellPools) {
  auto out = roll("fia", avRecord("G1"), glwbCell(false), 3);
  ASSERT_TRUE(out.has_value()) << out.error().Message();
  ASSERT_EQ(ids(*out), (std::vector<std::string>{"G1", "G1.w1"}));
  const ModelPoint& part = (*out)[0];
  EXPECT_DOUBLE_EQ(part.PolicyCount, 5);
  EXPECT_EQ(part.AccountValue.GLWB.Utilised, 0.375);
  EXPECT_FALSE(part.AccountValue.GLWB.WithdrawalsStarted);
  ASSERT_TRUE(part.AccountValue.GLWB.Withdrawing);
  const GLWBPoolTerms& w = *part.AccountValue.GLWB.Withdrawing;
  EXPECT_DOUBLE_EQ(w.Policies, 2);  // the second pool, 20 of 100
  EXPECT_EQ(w.Values, std::vector<double>{30020});
  EXPECT_EQ(w.Base, 100000);
  EXPECT_EQ(w.Amount, 4020);
  EXPECT_EQ(w.RollUpBase, 95000);
  EXPECT_DOUBLE_EQ((*out)[1].PolicyCount, 1);
  EXPECT_EQ((*out)[1].AccountValue.Value, 30010);
  EXPECT_TRUE((*out)[1].AccountValue.GLWB.WithdrawalsStarted);

  out = roll("fia", avRecord("G1"), glwbCell(true), 3);
  ASSERT_TRUE(out.has_value()) << out.error().Message();
  ASSERT_EQ(ids(*out), (std::vector<std::string>{"G1", "G1.w1", "G1.w2"}));
  EXPECT_FALSE((*out)[0].AccountValue.GLWB.Withdrawing);
  EXPECT_DOUBLE_EQ((*out)[2].PolicyCount, 2);
}

TEST(RolledAV, CarriedPoolMustMatchItsCell) {
  CashFlows cf = glwbCell(false);
  cf.RolledAV->Split->Pools.back().Accounts[0].Rate = 0.025;
  auto out = roll("fda", avRecord("G1"), cf, 3);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().Message(),
            "G1: rolled snapshot: a GLWB cell part-way through its utilisation, with more starting after the month "
            "rolled to, whose withdrawing pool's declared rate differs from its policies not withdrawing, is not "
            "supported yet (VB01_13c)");
}

TEST(RolledAV, SecondaryGuarantees) {
  const struct {
    const char* name;
    std::vector<bool> dead;
    std::string status;
    std::vector<std::string> lost;
    std::vector<std::string> failed;
  } cases[] = {
      {"one of two lost", {true, false}, "", {"a"}, {"b"}},
      {"all lost", {true, true}, "lost", {}, {}},
      {"none lost", {false, false}, "", {}, {"b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RolledAccountValue v;
    v.Accounts = {account("fixed", 2000, "fixed", 0.04), account("shadow", 3500, "sg")};
    v.SG = SGRolled{.Written = true, .Annual = true, .Names = {"a", "b"}, .Dead = c.dead, .Last = {true, false},
                    .Premium = {false, true}, .Paid = {0, 1200}, .Due = {0, 1100}, .HasDeficit = true, .Deficit = 12};
    CashFlows cf = avFlows(v);
    cf.SG = SGFlows{};
    auto out = roll("ul", avRecord("S1", true), cf, 3);
    ASSERT_TRUE(out.has_value()) << out.error().Message();
    const UniversalLifeTerms& u = (*out)[0].UniversalLife;
    EXPECT_EQ(u.SGStatus, c.status);
    EXPECT_EQ(u.SGLostGuarantees, c.lost);
    EXPECT_EQ(u.SGFailedLastTest, c.failed);
    EXPECT_EQ(u.ShadowAccountValues, std::vector<std::optional<double>>{3500});
    EXPECT_EQ(u.SGPremiumsPaid, std::vector<std::optional<double>>{1200});
    EXPECT_EQ(u.SGMinimumDue, std::vector<std::optional<double>>{1100});
    EXPECT_EQ(u.SGDeficit, 12);
  }
}

TEST(RolledAV, GraceAndFundConversion) {
  RolledAccountValue v;
  v.Accounts = {account("fixed", 2000, "fixed", 0.04), account("shadow", 2500, "gf")};
  v.Grace = GraceTerms{.MonthsInDefault = 2, .ArrearsFees = 10, .ArrearsCOI = 20};
  ModelPoint ul = avRecord("U1", true);
  ul.UniversalLife.Grace = GraceTerms{.MonthsInDefault = 1, .ArrearsFees = 5, .ArrearsCOI = 0};
  CashFlows cf = avFlows(v);
  cf.Grace = GraceFlows{};
  auto out = roll("ul", ul, cf, 3);
  ASSERT_TRUE(out.has_value()) << out.error().Message();
  EXPECT_EQ((*out)[0].UniversalLife.Grace, *v.Grace);

  cf.RolledAV->Grace.reset();
  out = roll("ul", ul, cf, 3);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().Message(), "U1: rolled snapshot: the result is not a roll's to month 3 (Engine.ForRoll)");

  // Fund conversion: the guaranteed fund is the shadow account's value.
  v.Grace.reset();
  CashFlows fc = avFlows(v);
  fc.Par = ParFlows{.PUAFace = std::vector<double>(6, 0), .Accumulations = std::vector<double>(6, 0)};
  fc.Par->PUAFace[3] = 800;
  out = roll("iswl", avRecord("W1", true), fc, 3);
  ASSERT_TRUE(out.has_value()) << out.error().Message();
  const ModelPoint& r = (*out)[0];
  EXPECT_EQ(r.ISWL.GuaranteedFund, 2500);
  EXPECT_DOUBLE_EQ(r.ISWL.IncreasedFace, 10);
}

TEST(RolledAV, PremiumsPaidAddTheProjectedMonths) {
  RolledAccountValue v;
  v.Accounts = {account("fixed", 2000, "fixed", 0.04)};
  ModelPoint mp = avRecord("F1");
  mp.PremiumsPaid = 1000;
  CashFlows cf = avFlows(v);
  cf.Premiums = {5000, 0, 4000, 0, 0, 0};
  cf.PremiumDue = {true, false, true, false, false, false};
  auto out = roll("fda", mp, cf, 3);
  ASSERT_TRUE(out.has_value()) << out.error().Message();
  EXPECT_EQ((*out)[0].PremiumsPaid, 1000 + 50 + 40);
}

}  // namespace
}  // namespace quorvelin::projection
