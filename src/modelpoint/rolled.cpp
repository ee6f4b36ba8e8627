#include "modelpoint/rolled.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "base/format.h"
#include "modelpoint/annuityschedule.h"
#include "modelpoint/premium_schedule.h"
#include "modelpoint/products.h"

namespace quorvelin::projection {

namespace {

// A month of a column that may stop short (read as 0 past its end).
double rollColumnOr0(const MonthVector& col, int64_t m) {
  return m >= 0 && static_cast<size_t>(m) < col.size() ? col[static_cast<size_t>(m)] : 0;
}

bool rollFieldsHold(std::string_view product, std::string_view field) {
  const auto& fields = productOf(product).fields;
  return std::find(fields.begin(), fields.end(), field) != fields.end();
}

// The face per policy at roll month t: the face pattern t months after the
// record's valuation month.
double rollFaceAt(const ModelPoint& mp, int64_t t) { return mp.FaceAt(mp.ValuationMonth() + t); }

// A rolled record's months are derived again from its issue date when the
// snapshot is read at its own valuation date.
void rollResetMonths(ModelPoint& r) {
  r.DurationMonths = 0;
  r.PaidMonths = 0;
}

base::Result<std::vector<ModelPoint>> rollExtendedTerm(const ModelPoint& mp, const CashFlows& cf, int64_t t) {
  std::vector<ModelPoint> out;
  if (!cf.ETI) return out;
  if (cf.ETI->RolledMonth != t) return rolledNotARoll(mp.ID, t);
  double w = 1;
  if (mp.Face > 0) w = cf.Face.at(static_cast<size_t>(t)) / mp.Face;
  const auto& cohorts = cf.ETI->Rolled;
  for (size_t i = 0; i < cohorts.size(); ++i) {
    const ETICohort& c = cohorts[i];
    if (!(c.Lives > 0)) continue;
    ModelPoint e = mp;
    e.ID = mp.ID + ".e" + (cohorts.size() > 1 ? std::to_string(i + 1) : std::string());
    e.PolicyCount = c.Lives;
    rollResetMonths(e);
    e.Face = rollFaceAt(mp, t);
    e.Traditional.ETI = std::make_shared<const ETIStatus>(
        ETIStatus{.Amount = c.Amount * w / c.Lives, .ExpiryMonth = c.ExpiryMonth, .Endowment = c.Endowment / c.Lives});
    e.Loans.Balance = 0;
    e.Riders = RiderTerms{};
    e.Participating = ParTerms{.DividendOption = mp.Participating.DividendOption};
    out.push_back(std::move(e));
  }
  return out;
}

base::Result<std::vector<ModelPoint>> rollTraditional(const ModelPoint& mp, const CashFlows& cf, int64_t t) {
  if (cf.Riders && !cf.Riders->ResidualInForce.empty()) {
    for (int64_t m = 0; m <= t; ++m) {
      if (rollColumnOr0(cf.Riders->ResidualInForce, m) != 0 || rollColumnOr0(cf.Riders->CIIncidence, m) != 0)
        return rolledNotSupported(mp.ID, "an accelerated critical illness rider's residual group");
    }
  }
  QV_ASSIGN_OR_RETURN(std::vector<ModelPoint> etis, rollExtendedTerm(mp, cf, t));

  const size_t ut = static_cast<size_t>(t);
  const double lives = cf.InForce.at(ut);
  if (!(lives > 0)) {
    if (cf.Par && cf.Par->RolledCreditHeld > 0)
      return base::Errorf(
          "%s: rolled snapshot: a premium credit held to the next anniversary with no policy in force is not "
          "supported yet (VB01_4d)",
          mp.ID);
    return etis;
  }
  ModelPoint r = mp;
  r.Traditional.ETI = nullptr;
  QV_ASSIGN_OR_RETURN(r.PolicyCount, rolledPolicyCount(mp, cf, lives));
  rollResetMonths(r);
  r.Face = rollFaceAt(mp, t);
  // A rate per 1,000 premium stays priced on the face at issue once the
  // face has moved: the face it was priced on when the record was prepared.
  if (mp.Premium && mp.Premium->Type == "rate_per_1000" && r.Face != mp.Face && !mp.PremiumFace)
    r.PremiumFace = mp.rateFace > 0 ? mp.rateFace : mp.faceAtIssue(mp.Traditional.FacePattern.get());
  if (cf.Loans) r.Loans.Balance = cf.Loans->BalanceBOM.at(ut) / lives;
  if (cf.Par) {
    r.Participating.PUAFace = cf.Par->PUAFace.at(ut) / lives;
    r.Participating.DividendAccumulations = cf.Par->Accumulations.at(ut - 1) / lives;
    if (cf.Par->RolledMonth != t) return rolledNotARoll(mp.ID, t);
    r.Participating.PremiumCredit = cf.Par->RolledCredit;
    r.Participating.PremiumCreditHeld = cf.Par->RolledCreditHeld / lives;
    if (cf.Par->Bonus) r.Participating.DividendOption.clear();
  }
  if (cf.ExpenseFlows.Chargebacks) r.CommissionPaid = cf.ExpenseFlows.CommissionBasePerPolicy.at(ut - 1);
  if (mp.PremiumsPaid) {
    if (cf.RolledPremiumsMonth != t)
      return base::Errorf(
          "%s: rolled snapshot: the base premium history is not a roll's to month %d (Engine.ForRoll)", mp.ID, t);
    r.PremiumsPaid = cf.RolledPremiumsPaid;
  }
  QV_ASSIGN_OR_RETURN(std::vector<ModelPoint> out, rollRiders(r, cf, t));
  for (ModelPoint& e : etis) out.push_back(std::move(e));
  return out;
}

struct rollAnnuityState {
  const char* suffix;
  const MonthVector* count;
  const char* status;
};

base::Result<std::vector<ModelPoint>> rollPayout(const ModelPoint& mp, const CashFlows& cf, int64_t t) {
  if (!cf.Annuity) return base::Errorf("%s: rolled snapshot: the payout annuity's states are not on the result", mp.ID);
  const AnnuityTerms& a = mp.Annuity;
  if (a.ReducedRefund())
    return base::Errorf(
        "%s: rolled snapshot: a refund on a joint annuity with a reduced survivor payment is not supported yet "
        "(VB01_4d)",
        mp.ID);
  double payment = a.Payment;
  if (a.PaymentBasis == "current") {
    // The rolled record states its first payment, which its schedule
    // rebuilds from today's payment.
    QV_ASSIGN_OR_RETURN(const PaymentSchedule s,
                        mp.PaymentSchedule(mp.DurationMonths, static_cast<int64_t>(cf.InForce.size())));
    payment = s.Original;
  }
  double toDate = a.PaymentsToDate;
  if (a.PaymentsToDateGiven) {
    for (int64_t m = 0; m < t; ++m) {
      const size_t um = static_cast<size_t>(m);
      if (um < cf.AnnuityDue.size() && cf.AnnuityDue[um]) toDate += cf.Annuity->PaymentAmount.at(um);
    }
  }
  const AnnuityFlows& f = *cf.Annuity;
  std::vector<rollAnnuityState> states;
  if (a.Joint) {
    states = {{".b", &f.BothAlive, ""}, {".p", &f.PrimaryOnly, "primary_only"}, {".s", &f.SecondaryOnly, "secondary_only"}};
  } else {
    states = {{"", &f.PrimaryOnly, ""}};
  }
  states.push_back({".c", &cf.CertainInForce, "deceased"});
  states.push_back({".r", &f.RefundInForce, "deceased"});

  std::vector<ModelPoint> out;
  for (const rollAnnuityState& s : states) {
    const double c = rollColumnOr0(*s.count, t);
    if (!(c > 0) || !(mp.PolicyCount > 0)) continue;
    ModelPoint r = mp;
    r.PolicyCount = mp.PolicyCount * c / mp.PolicyCount;
    rollResetMonths(r);
    r.ID = mp.ID + s.suffix;
    r.Annuity.Status = s.status;
    r.Annuity.Payment = payment;
    r.Annuity.PaymentBasis.clear();
    r.Annuity.PaymentsToDate = toDate;
    out.push_back(std::move(r));
  }
  return out;
}

// Removes the attachments at `positions` (any order), highest first so the
// lower positions stay valid.
void rollRemoveAttached(ModelPoint& r, std::vector<size_t> positions) {
  std::sort(positions.begin(), positions.end(), std::greater<>());
  for (size_t p : positions) r.Riders.Attached.erase(r.Riders.Attached.begin() + static_cast<std::ptrdiff_t>(p));
}

}  // namespace

base::Error rolledNotARoll(const std::string& id, int64_t t) {
  return base::Errorf("%s: rolled snapshot: the result is not a roll's to month %d (Engine.ForRoll)", id, t);
}

base::Error rolledNotSupported(const std::string& id, const std::string& what) {
  return base::Errorf("%s: rolled snapshot: %s is not supported yet (VB01_4d)", id, what);
}

base::Result<double> rolledPolicyCount(const ModelPoint& src, const CashFlows& cf, double lives) {
  // Counts at t are read against month 0's, which a projection with
  // policies at t always has; a result without them is not one.
  const double opening = cf.InForce.at(0);
  if (!(opening > 0))
    return base::Errorf("%s: rolled snapshot: the result has %v policies in force at month 0", src.ID, opening);
  return src.PolicyCount * lives / opening;
}

base::Error RolledSupport(std::string_view product) {
  if (!IsProductType(product)) return base::Errorf("rolled snapshot: unknown product %q", product);
  const productFeatures& row = productOf(product);
  if (!row.rolledBy.empty())
    return base::Errorf("rolled snapshot: %s is not supported yet (%s)", row.label.empty() ? std::string(product) : row.label,
                        row.rolledBy);
  return {};
}

base::Error checkRollMonth(int64_t t, int64_t n) {
  if (t < 1 || t > n - 1) return base::Errorf("rolled snapshot: month %d is outside the projection's months 1 to %d", t, n - 1);
  return {};
}

base::Result<std::vector<ModelPoint>> rollRiders(const ModelPoint& r, const CashFlows& cf, int64_t t) {
  std::vector<ModelPoint> out;
  if (!cf.Riders) {
    out.push_back(r);
    return out;
  }
  const size_t ut = static_cast<size_t>(t);
  const MonthVector& base = cf.InForce;
  const auto& cols = cf.Riders->ByRider;
  std::vector<size_t> apart;  // rider columns surviving apart from the base
  for (size_t i = 0; i < cols.size(); ++i) {
    const MonthVector& rc = cols[i].InForce;
    const double drift = std::abs(rc.at(ut) * base.at(0) - rc.at(0) * base.at(ut));
    if (drift > 1e-12 * rc.at(0) * base.at(ut)) apart.push_back(i);
  }
  if (apart.empty()) {
    out.push_back(r);
    return out;
  }
  std::vector<size_t> pos;  // each apart rider's attachment (the last of its name)
  for (size_t i : apart) {
    const auto& att = r.Riders.Attached;
    auto it = std::find_if(att.rbegin(), att.rend(), [&](const RiderAttachment& x) { return x.Name == cols[i].Name; });
    if (it == att.rend()) return base::Errorf("%s: rolled snapshot: rider %s is not on the record", r.ID, cols[i].Name);
    pos.push_back(static_cast<size_t>(att.rend() - it) - 1);
  }
  const double lives = base.at(ut);
  std::vector<double> share;
  for (size_t i : apart) share.push_back(cols[i].InForce.at(ut) / lives);

  const size_t n = apart.size();
  if (n == 1) {
    ModelPoint held = r;
    held.ID = r.ID + ".r";
    held.PolicyCount = share[0] * r.PolicyCount;
    ModelPoint notHeld = r;
    notHeld.ID = r.ID + ".n";
    notHeld.PolicyCount = r.PolicyCount - held.PolicyCount;
    rollRemoveAttached(notHeld, {pos[0]});
    bool otherSecondary = false;
    for (size_t j = 0; j < cols.size(); ++j)
      if (j != apart[0] && cols[j].Secondary) otherSecondary = true;
    if (!otherSecondary) notHeld.Riders.Life = nullptr;
    if (held.PolicyCount > 0) out.push_back(std::move(held));
    if (notHeld.PolicyCount > 0) out.push_back(std::move(notHeld));
    return out;
  }
  constexpr size_t maxApart = 4;
  if (n > maxApart)
    return base::Errorf(
        "%s: rolled snapshot: %d riders surviving apart from the base, over %d, are not supported yet (VB01_13c)", r.ID,
        n, maxApart);
  for (size_t combo = 0; combo < (size_t{1} << n); ++combo) {
    double s = 1;
    std::string suffix;
    std::vector<size_t> dropped;
    for (size_t i = 0; i < n; ++i) {
      const bool notHeldBit = (combo >> i) & 1;
      s *= notHeldBit ? 1 - share[i] : share[i];
      suffix += notHeldBit ? 'n' : 'r';
      if (notHeldBit) dropped.push_back(pos[i]);
    }
    ModelPoint rec = r;
    rec.ID = r.ID + "." + suffix;
    rec.PolicyCount = s * r.PolicyCount;
    if (rec.PolicyCount == 0) continue;
    rollRemoveAttached(rec, dropped);
    bool keepLife = false;
    for (size_t j = 0; j < cols.size(); ++j) {
      if (!cols[j].Secondary) continue;
      auto k = std::find(apart.begin(), apart.end(), j);
      if (k == apart.end() || !((combo >> (k - apart.begin())) & 1)) keepLife = true;
    }
    if (!keepLife) rec.Riders.Life = nullptr;
    out.push_back(std::move(rec));
  }
  return out;
}

base::Result<std::vector<ModelPoint>> RollRecord(std::string_view product, const ModelPoint& mp, const Result& res,
                                                 int64_t t) {
  QV_TRY(RolledSupport(product));
  QV_TRY(checkRollMonth(t, static_cast<int64_t>(res.Flows.InForce.size())));
  if (mp.NewIssue || mp.DurationMonths < 0)
    return base::Errorf("%s: rolled snapshot: a new issue is not in force at the valuation date", mp.ID);
  if (rollFieldsHold(product, "annuitant_status")) return rollPayout(mp, res.Flows, t);
  if (rollFieldsHold(product, "account_value")) return rollAccountValue(product, mp, res, t);
  return rollTraditional(mp, res.Flows, t);
}

}  // namespace quorvelin::projection
