#include "products/payout/annuity.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/format.h"
#include "engine/buffer.h"
#include "engine/expenses.h"
#include "inforce/inforce_build.h"
#include "layout/field_errors.h"

namespace quorvelin::engine {

namespace {

using projection::grpAnnuity;
using projection::grpCore;
using projection::grpExits;
using projection::grpROP;

// Why a projection cannot start: payments ended n + 1 months before it.
std::string annuityEndedWhen(int64_t n) {
  if (n <= 0) return "at the valuation date";
  if (n == 1) return "1 month before the projection start";
  return base::Sprintf("%d months before the projection start", n);
}

// The return-of-premium death benefit per contract of a death in policy
// month pm, the premium grown at the interest to the month's timing.
double annuityROPBenefit(double premium, double interest, int64_t pm, double tau) {
  return premium * std::pow(1 + interest, (static_cast<double>(pm) + tau) / 12);
}

}  // namespace

// ---- the refund ledger ----

void refundLedger::clear() {
  both = 0;
  primary.clear();
  secondary.clear();
  refund.clear();
  endedGroups.clear();
}

ledgerMonth refundLedger::month(const PaymentSchedule& s, int64_t t, int64_t pm, double q1, double q2) {
  // One pass over each list does what the month does to a cohort in turn
  // (its payment, its deaths and what their end gives), so that every sum
  // runs over the cohorts in list order and the states come out of the
  // same pass.
  ledgerMonth out;
  const auto k = static_cast<size_t>(t);
  const bool due = s.Due[k];
  const double amount = s.Amount[k];
  double d = s.PaidBefore[k];
  if (due) {
    out.payments += both * amount;
    for (refundCohort& c : refund) {
      const double p = std::min(amount, c.left);
      c.left -= p;
      out.refundPaid += p * c.count;
    }
    d += amount;
  }
  out.deaths1 = q1 * both;
  out.deaths2 = q2 * both;
  const double toSecondary = (1 - q2) * q1 * both;
  const double toPrimary = (1 - q1) * q2 * both;
  const double bothDie = q2 * q1 * both;
  both -= toSecondary + toPrimary + bothDie;

  // A group whose last life died, in the order of the ended list: both
  // lives together, the primary cohorts, the secondary ones, then the first
  // deaths whose survivor receives nothing.
  const bool deferral = rop && pm < s.FirstMonth;
  auto endGroup = [&](double count, double paid) {
    if (deferral) {
      out.ended += count;
      out.exits += count;
      return;
    }
    if (count == 0) return;
    out.ended += count;
    if (cash) {
      out.lumpSums += std::max(0.0, premium - paid) * count;
      out.exits += count;
    } else if (paid < premium) {
      refund.push_back({count, premium - paid});
    } else {
      out.exits += count;
    }
  };
  endGroup(bothDie, d);
  auto survivors = [&](std::vector<survivorCohort>& list, double share, double q, double& deaths, double& alive) {
    for (survivorCohort& c : list) {
      if (due) {
        const double p = share * amount;
        c.paid += p;
        out.survivor += p * c.count;
      }
      const double dead = q * c.count;
      c.count -= dead;
      deaths += dead;
      endGroup(dead, c.paid);
      alive += c.count;
    }
  };
  double primaryLeft = 0, secondaryLeft = 0;
  survivors(primary, fP, q1, out.deaths1, primaryLeft);
  survivors(secondary, fS, q2, out.deaths2, secondaryLeft);
  out.payments += out.survivor + out.refundPaid;
  if (toPrimary > 0) {
    if (fP > 0) {
      primary.push_back({toPrimary, d});
      primaryLeft += toPrimary;
    } else {
      endGroup(toPrimary, d);
    }
  }
  if (toSecondary > 0) {
    if (fS > 0) {
      secondary.push_back({toSecondary, d});
      secondaryLeft += toSecondary;
    } else {
      endGroup(toSecondary, d);
    }
  }

  // A refund cohort leaves once its premium is given back, or at the last
  // payment month.
  size_t kept = 0;
  double refundLeft = 0;
  for (const refundCohort& c : refund) {
    if (c.left > 0 && pm < last) {
      refund[kept++] = c;
      refundLeft += c.count;
    } else {
      out.expiries += c.count;
    }
  }
  refund.resize(kept);

  if (pm == last) {
    out.expiries += both;
    both = 0;
    for (const survivorCohort& c : primary) out.expiries += c.count;
    for (const survivorCohort& c : secondary) out.expiries += c.count;
    primary.clear();
    secondary.clear();
    primaryLeft = secondaryLeft = 0;
  }
  out.after = {.both = both, .primary = primaryLeft, .secondary = secondaryLeft, .certain = 0, .refund = refundLeft};
  return out;
}

annuityStates refundLedger::states() const {
  annuityStates st;
  st.both = both;
  for (const survivorCohort& c : primary) st.primary += c.count;
  for (const survivorCohort& c : secondary) st.secondary += c.count;
  for (const refundCohort& c : refund) st.refund += c.count;
  return st;
}

// ---- the flows and their group sums ----

std::pair<AnnuityFlows&, annuityScratch&> annuityFlows(CashFlows& cf, int64_t n) {
  auto& slot = cf.steps.space;
  if (dynamic_cast<annuityScratch*>(slot.get()) == nullptr) slot = std::make_unique<annuityScratch>();
  annuityScratch& scratch = static_cast<annuityScratch&>(*slot);
  if (!cf.Annuity) {
    cf.Annuity.emplace();
    annuityFlowCols().alloc(*cf.Annuity, n);
  } else if (static_cast<int64_t>(cf.Annuity->BothAlive.size()) != n) {
    annuityFlowCols().alloc(*cf.Annuity, n);
  } else {
    annuityFlowCols().clear(*cf.Annuity);
  }
  cf.Annuity->Joint = false;
  cf.Annuity->RatedAgeGradeOff.reset();
  return {*cf.Annuity, scratch};
}

std::array<double, 14> Values(const std::optional<AnnuityFlows>& f, size_t t) {
  std::array<double, 14> v{};
  if (!f) return v;
  size_t i = 0;
  for (const col<AnnuityFlows>& c : annuityFlowCols().entries()) {
    v[i++] = c.of(*f).at(t);
  }
  return v;
}

std::array<double, 9> AnnuityAggregate::Values(const std::optional<AnnuityAggregate>& g, size_t t) {
  std::array<double, 9> v{};
  if (!g) return v;
  size_t i = 0;
  for (const col<AnnuityAggregate>& c : annuityAggCols().entries()) {
    v[i++] = c.of(*g).at(t);
  }
  return v;
}

void AnnuityAggregate::addPolicy(std::optional<AnnuityAggregate>& g, const std::optional<AnnuityFlows>& p,
                                 int64_t n) {
  if (!p) return;
  AnnuityAggregate& a = orNew(g, n, annuityAggCols());
  const AnnuityFlows& f = *p;
  const auto m = static_cast<size_t>(n);
  for (size_t t = 0; t < m; t++) {
    if (f.Joint) {
      a.BothAlive[t] += f.BothAlive.at(t);
      a.SurvivorInForce[t] += f.PrimaryOnly.at(t) + f.SecondaryOnly.at(t);
    }
    a.RefundInForce[t] += f.RefundInForce.at(t);
    a.PrimaryDeaths[t] += f.PrimaryDeaths.at(t);
    a.SecondaryDeaths[t] += f.SecondaryDeaths.at(t);
    a.SurvivorPayments[t] += f.SurvivorPayments.at(t);
    a.RefundPayments[t] += f.RefundPayments.at(t);
    a.DeathBenefits[t] += f.DeferralDeathBenefits.at(t) + f.RefundLumpSums.at(t);
    a.ContractsEnded[t] += f.ContractsEnded.at(t);
  }
}

void AnnuityAggregate::merge(std::optional<AnnuityAggregate>& g, const std::optional<AnnuityAggregate>& o,
                             int64_t n) {
  if (!o) return;
  annuityAggCols().add(orNew(g, n, annuityAggCols()), *o);
}

// ---- the loop ----

base::Result<Summary> Engine::projectAnnuity(const ModelPoint& record, const assumptions::PolicyBasis& pb,
                                             CashFlows& cf) const {
  // The summary's record is the loop's one copy: the terms are worked on in
  // it and it is returned as the projection left it.
  Summary sum = basisSummary(pb);
  sum.ModelPoint = record;
  ModelPoint& mp = sum.ModelPoint;
  const int64_t n = n_;
  const double tau = tau_;

  // Preparation.
  reset(cf, n, grpCore | grpAnnuity);
  mark(cf, grpROP | grpExits);
  cf.Timing = projection::Timing::All(tau);
  cf.Product = cfg_.Product;
  auto [flows, scratch] = annuityFlows(cf, n);
  flows.RatedAgeGradeOff = pb.Mortality.RatedAgeGradeOff;
  const std::span<const double> inflation = inflationIndex(scratch.inflation, pb.ExpenseInflation);
  // An exhausted refund is dropped for the projection; the summary keeps
  // the record's own terms, put back at the end (moved, not copied).
  const bool exhausted = mp.RefundExhausted();
  std::string refundType;
  const double paymentsToDate = mp.Annuity.PaymentsToDate;
  if (exhausted) {
    refundType = std::move(mp.Annuity.Refund);
    mp.Annuity.Refund.clear();
    mp.Annuity.PaymentsToDate = 0;
    mp.Annuity.PaymentsToDateGiven = false;
  }
  const projection::AnnuityTerms& a = mp.Annuity;
  const double premium = mp.AnnuityPremium();
  PaymentSchedule& s = scratch.schedule;
  if (base::Error err = s.build(mp, mp.DurationMonths, mp.PaidMonths, n)) return std::unexpected(err);
  const int64_t lastCertain = s.LastCertainMonth();
  int64_t lastRefund = s.LastRefundMonth();
  const int64_t last = s.LastMonth();
  const int64_t certainEnd = s.CertainGroupEnd();
  const int64_t end = s.End();
  const int64_t lastLife = s.LifeEnd(a.Form);
  const projection::AnnuityTerms::Shares shares = a.SurvivorFactors();
  const double fP = shares.primary, fS = shares.secondary;
  std::string_view status = a.Status;
  if ((status == "secondary_only" && !(fS > 0)) || (status == "primary_only" && !(fP > 0))) status = "deceased";
  const bool ropDeferral = a.DeferralDeathBenefit == "return_of_premium";

  // Starting states.
  const int64_t dur = mp.DurationMonths;
  const bool useLedger = !a.Refund.empty() && a.Joint && ((fP > 0 && fP < 1) || (fS > 0 && fS < 1));
  refundLedger& ledger = scratch.ledger;
  ledger.clear();
  annuityStates st;
  if (useLedger) {
    ledger.fP = fP;
    ledger.fS = fS;
    ledger.premium = premium;
    ledger.cash = a.Refund == "cash_refund";
    ledger.rop = ropDeferral;
    ledger.last = last;
    if (status == "primary_only") {
      ledger.primary.push_back({mp.PolicyCount, a.PaymentsToDate});
    } else if (status == "secondary_only") {
      ledger.secondary.push_back({mp.PolicyCount, a.PaymentsToDate});
    } else if (status == "deceased") {
      if (a.Refund == "installment_refund" && premium > a.PaymentsToDate && last >= dur) {
        ledger.refund.push_back({mp.PolicyCount, premium - a.PaymentsToDate});
      } else {
        return std::unexpected(base::Errorf(
            "%s: annuitant_status deceased, and no installment refund payment is left at the projection start",
            mp.ID));
      }
    } else {
      ledger.both = mp.PolicyCount;
    }
    st = ledger.states();
    lastRefund = -1;  // the ledger pays refunds itself
  } else if (status == "primary_only") {
    st.primary = mp.PolicyCount;
  } else if (status == "secondary_only") {
    st.secondary = mp.PolicyCount;
  } else if (status == "deceased") {
    if (certainEnd >= dur) {
      st.certain = mp.PolicyCount;
    } else if (lastRefund >= dur) {
      st.refund = mp.PolicyCount;
    } else {
      return std::unexpected(base::Errorf(
          "%s: annuitant_status deceased, and no certain or installment refund payment is left at the projection "
          "start",
          mp.ID));
    }
  } else if (a.Joint) {
    st.both = mp.PolicyCount;
  } else {
    st.primary = mp.PolicyCount;
  }
  if (status != "deceased" && end < dur)
    return std::unexpected(base::Errorf("%s: payments ended %s", mp.ID, annuityEndedWhen(dur - end - 1)));

  // The second life.
  flows.Joint = a.Joint;
  std::optional<assumptions::PolicyBasis> second;
  if (a.Joint) {
    assumptions::Policy p2 = mp.SecondPolicy();
    p2.Clock = policyOf(mp).Clock;
    base::Result<assumptions::PolicyBasis> r = basis_->For(p2);
    if (!r) return std::unexpected(base::Errorf("%s: second life: %w", mp.ID, r.error()));
    second.emplace(std::move(*r));
    // The refusal names the second life; its text is made only for a refusal.
    if (projection::checkIssueAgeTables(mp.ID, a.JointIssueAge, *second)) {
      // The age refused is the record's joint_issue_age, the field marked.
      base::Error err = projection::checkIssueAgeTables(mp.ID + ": second life", a.JointIssueAge, *second);
      if (const layout::FieldError* fe = base::As<layout::FieldError>(err))
        err = base::MakeError<layout::FieldError>(std::vector<std::string>{"joint_issue_age"}, fe->Err);
      return std::unexpected(err);
    }
  }

  // Expenses and mortality.
  expenseBasis expenses = expenseBasisFor(pb);
  QV_TRY(expenses.chargebacks(mp, pb, cf.ExpenseFlows));
  if (a.RatedYears == 0) {
    pb.Mortality.ScheduleInto(scratch.primary, mp.IssueAge, valYear_);
  } else {
    scratch.primary = pb.Mortality.RatedSchedule(mp.IssueAge, a.RatedYears, valYear_);
  }
  if (second) second->Mortality.ScheduleInto(scratch.secondary, a.JointIssueAge, valYear_);

  writeDiscounts(cf);
  const std::span<const base::Date> starts = periodStart_;
  const bool newSale = mp.PaidMonths == 0;
  const bool cashRefund = a.Refund == "cash_refund";
  for (int64_t t = 0; t < n; t++) {
    const auto k = static_cast<size_t>(t);
    const int64_t pm = dur + t;
    const int64_t policyYear = pm / 12 + 1;
    const int calYear = calYear_[k];

    // 1. Rates: no death counts after the last life-contingent payment.
    assumptions::MortalityRate rate{}, rate2{};
    double qm = 0, q2 = 0;
    if (pm < lastLife || (ropDeferral && pm < s.FirstMonth)) {
      const assumptions::MonthlyMortality m1 = scratch.primary.Month(pm, calYear);
      rate = m1.Rate;
      qm = m1.Monthly;
      if (second) {
        const assumptions::MonthlyMortality m2 = scratch.secondary.Month(pm, calYear);
        rate2 = m2.Rate;
        q2 = m2.Monthly;
      }
    }

    // 2. The month's start.
    const annuityStates bom = st;
    const double alive = bom.alive();
    const bool due = s.Due[k];
    const double A = s.Amount[k];
    const bool deferral = ropDeferral && pm < s.FirstMonth;

    double deaths1 = 0, deaths2 = 0, ended = 0, exits = 0;
    double D = 0, payments = 0, survivor = 0, refundPaid = 0;
    if (useLedger) {
      // 3. The ledger's month.
      const ledgerMonth lm = ledger.month(s, t, pm, qm, q2);
      deaths1 = lm.deaths1;
      deaths2 = lm.deaths2;
      ended = lm.ended;
      payments = lm.payments;
      survivor = lm.survivor;
      refundPaid = lm.refundPaid;
      exits = lm.exits;
      if (deferral) {
        D = annuityROPBenefit(premium, a.ROPInterest, pm, tau);
        cf.ROPAmount[k] = D;
        flows.DeferralDeathBenefits[k] = ended * D;
      } else {
        flows.RefundLumpSums[k] = lm.lumpSums;
        D = ended == 0 ? 0 : lm.lumpSums / ended;
      }
      cf.Expiries[k] += lm.expiries;
      if (due) flows.PaymentAmount[k] = A;
      st = lm.after;
    } else {
      // 4. Deaths.
      const double primaryDeaths = qm * st.primary;
      st.primary -= primaryDeaths;
      if (a.Joint) {
        const double L = qm * st.both;
        const double toSecondary = (1 - q2) * L;
        const double toPrimary = (1 - qm) * q2 * st.both;
        const double bothDie = L * q2;
        st.both -= toSecondary + toPrimary + bothDie;
        const double O = q2 * st.secondary;
        st.secondary -= O;
        ended = O + bothDie + primaryDeaths;
        if (fP > 0) st.primary += toPrimary;
        else ended += toPrimary;
        if (fS > 0) st.secondary += toSecondary;
        else ended += toSecondary;
        deaths2 = q2 * bom.both + O;
        deaths1 = L + primaryDeaths;
      } else {
        deaths1 = ended = primaryDeaths;
      }
      exits = ended;
      // 5. What follows a death.
      if (deferral) {
        D = annuityROPBenefit(premium, a.ROPInterest, pm, tau);
        cf.ROPAmount[k] = D;
        flows.DeferralDeathBenefits[k] = D * ended;
      } else if (pm < certainEnd) {
        st.certain += ended;
        exits = 0;
      } else if (pm < lastRefund) {
        st.refund += ended;
        exits = 0;
      } else if (cashRefund && pm < lastLife) {
        D = std::max(0.0, premium - (s.PaidBefore[k] + A));
        flows.RefundLumpSums[k] = D * ended;
      }
      // 6. Payments: survivors are paid in full inside a period certain or refund.
      if (due) {
        if (pm <= lastCertain || pm <= lastRefund) {
          payments = (bom.both + bom.primary + bom.secondary + bom.certain) * A;
          if (a.Joint) survivor = (bom.primary + bom.secondary) * A;
          if (bom.refund != 0) {
            refundPaid = bom.refund * (pm == lastRefund ? s.RefundRemainder : A);
            payments += refundPaid;
          }
        } else if (pm <= last) {
          payments = (bom.both + bom.primary * fP + bom.secondary * fS) * A;
          if (a.Joint) survivor = (bom.primary * fP + bom.secondary * fS) * A;
        }
        flows.PaymentAmount[k] = A;
      }
    }

    // 7. Lump sums.
    if (const auto [certainLump, lifeLump] = s.Lump(t); certainLump != 0 || lifeLump != 0) {
      payments += alive * lifeLump + (bom.certain + alive) * certainLump;
    }

    // 8. Premiums.
    const bool premiumDue = mp.PremiumDue(pm);
    const double premiums = pm >= mp.PaidMonths && premiumDue ? mp.PremiumAt(pm, 0) * alive : 0;

    // 9. Expenses.
    const expenseMonth x = expenses.month({.policyMonth = pm,
                                           .newSale = newSale,
                                           .policyYear = policyYear,
                                           .inForce = alive,
                                           .maintained = bom.certain + alive + bom.refund,
                                           .premiums = premiums,
                                           .planned = premiums,
                                           .share = 1,
                                           .face = 0,
                                           .av = 0,
                                           .inflation = inflation[k],
                                           .deaths = ended,
                                           .lapses = 0,
                                           .beforePremium = 0});
    cf.ExpenseFlows.set(k, x);

    // 10. The common columns.
    if (!starts.empty()) cf.PeriodStart[k] = starts[k];
    cf.PolicyYear[k] = policyYear;
    cf.AttainedAge[k] = mp.IssueAge + policyYear - 1;
    cf.QxTable[k] = rate.Table;
    cf.ImproveFactor[k] = rate.Improvement;
    cf.QxAnnual[k] = rate.Q;
    cf.QxMonthly[k] = qm;
    cf.Deterioration[k] = 1;
    cf.InForce[k] = alive;
    cf.CertainInForce[k] = bom.certain;
    cf.Deaths[k] = deaths1 + deaths2;
    cf.DeathBenefit[k] = D;
    cf.DeathBenefitBOM[k] = D;
    cf.DeathBenefits[k] = flows.DeferralDeathBenefits[k] + flows.RefundLumpSums[k];
    cf.PremiumDue[k] = premiumDue;
    cf.Premiums[k] = premiums;
    cf.AnnuityDue[k] = due;
    cf.AnnuityPayments[k] = payments;

    // 11. The annuity columns.
    flows.BothAlive[k] = bom.both;
    flows.PrimaryOnly[k] = bom.primary;
    flows.SecondaryOnly[k] = bom.secondary;
    flows.RefundInForce[k] = bom.refund;
    flows.PrimaryDeaths[k] = deaths1;
    flows.SecondaryDeaths[k] = deaths2;
    flows.ContractsEnded[k] = exits;
    flows.SecondaryQx[k] = rate2.Q;
    flows.SecondaryQxMonth[k] = q2;
    flows.SurvivorPayments[k] = survivor;
    flows.RefundPayments[k] = refundPaid;

    // 12. The month's end: states whose end month has come expire.
    if (pm == certainEnd) {
      cf.Expiries[k] += st.certain;
      st.certain = 0;
    }
    if (pm == lastRefund) {
      cf.Expiries[k] += st.refund;
      st.refund = 0;
    }
    if (!useLedger && pm == end) {
      cf.Expiries[k] += st.both + st.primary + st.secondary;
      st.both = st.primary = st.secondary = 0;
    }
  }

  sum.EndInForce = st.both + st.primary + st.secondary + st.certain + st.refund;
  if (exhausted) {
    mp.Annuity.Refund = std::move(refundType);
    mp.Annuity.PaymentsToDate = paymentsToDate;
    mp.Annuity.PaymentsToDateGiven = true;
  }
  return sum;
}

}  // namespace quorvelin::engine
