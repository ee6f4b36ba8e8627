#include "products/traditional/traditional.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <span>
#include <string>
#include <tuple>

#include "base/format.h"
#include "engine/buffer.h"
#include "modelpoint/products.h"
#include "products/traditional/cashvalue.h"

namespace quorvelin::engine {

namespace {

using projection::grpExits;

// The groups the loop writes in every month: mortality, benefits, premiums
// and discounts; lapses; the ART rate; the returned premium; the face; the
// cash values and surrenders.
constexpr colGroup tradFullGroups = projection::grpCore | projection::grpDecrements | projection::grpTraditional |
                                    projection::grpROP | projection::grpFace | projection::grpCashValues;

bool productTakesEndowment(std::string_view product) {
  const std::vector<std::string>& req = projection::productOf(product).required;
  return std::find(req.begin(), req.end(), "endowment") != req.end();
}

// The end of cover in policy months: the post-level end with post-level
// term, else the earlier of the coverage limits; -1 for none.
int64_t tradEndMonths(const ModelPoint& mp) {
  if (mp.Traditional.PLTToAge > 0) return (mp.Traditional.PLTToAge - mp.IssueAge) * 12;
  return mp.CoverageMonths();
}

}  // namespace

bool tradSteps::matures(int64_t dur) const {
  if (endow != nullptr && endow->endMonths == dur + 1) return true;
  return matMonths == dur + 1;
}

bool tradSteps::expires(int64_t dur, int64_t endMonths, bool matures) const {
  return endMonths == dur + 1 && endow == nullptr && !matures;
}

double tradSteps::monthQ(const assumptions::ExperienceMortality& m, double qm, double q, int64_t j) const {
  return udd ? m.MonthlyQ(q, j) : qm;
}

std::pair<double, double> tradSteps::deathBenefits(const ModelPoint& mp, int64_t dur, int64_t policyYear,
                                                   double face, double rop, double ropStart) const {
  if (limit != nullptr) return limit->benefits(dur, face);
  const double benefit = endowDeathBenefit(endow, mp, policyYear, face, rop);
  // Without a returned premium both amounts are the same bits, and so are
  // the benefits: the month spares its second lookup.
  if (std::bit_cast<uint64_t>(rop) == std::bit_cast<uint64_t>(ropStart)) return {benefit, benefit};
  return {benefit, endowDeathBenefit(endow, mp, policyYear, face, ropStart)};
}

bool tradSteps::stopped(const CashFlows& cf, double lives, int64_t t, int64_t n, int64_t rollAt) const {
  return cf.mayStop && lives == 0 && t + 1 < n && t >= rollAt;
}

base::Error Engine::prepareTraditionalContract(ModelPoint& mp, const assumptions::PolicyBasis& pb) const {
  projection::TraditionalTerms& tr = mp.Traditional;
  if (tr.FacePattern == nullptr && pb.DeathBenefit != nullptr) {
    if (const FacePattern* fp = specFace(pb.DeathBenefit.get()); fp != nullptr) {
      tr.FacePattern = std::shared_ptr<const FacePattern>(specs_, fp);
      QV_TRY(mp.validateTraditional());
    }
  }
  if (tr.MaturityAge == 0) tr.MaturityAge = pb.MaturityAge;
  tr.Limit = pb.LimitedDeathBenefit;
  if (pb.LimitedDeathBenefit == nullptr) tr.AccidentalShare = nullptr;
  else tr.AccidentalShare = std::make_shared<const assumptions::AccidentalDeathShare>(pb.AccidentalDeathShare);
  if (productTakesEndowment(cfg_.Product)) tr.Endowment = pb.Endowment;
  if (tr.Limit != nullptr && (tr.ROP || tr.Graded))
    return base::Errorf(
        "%s: the death benefit limit is set in the product's inputs (limited_death_benefit), so the record's rop "
        "and graded must be off",
        mp.ID);
  if (tr.MaturityAge > 0 && mp.DurationMonths / 12 + mp.IssueAge >= tr.MaturityAge)
    return base::Errorf("%s: attained age %d at the valuation date is at or past maturity_age %d", mp.ID,
                        mp.DurationMonths / 12 + mp.IssueAge, tr.MaturityAge);
  QV_TRY(mp.resolveROP(cfg_.Product));
  QV_TRY(mp.checkPayYears());
  mp.SettlePremiumMode();
  const int64_t end = tradEndMonths(mp);
  if (end >= 0 && mp.DurationMonths >= end) {
    const int64_t gone = mp.DurationMonths - end;
    if (gone == 0) return base::Errorf("%s: cover ended %s", mp.ID, "at the valuation date");
    if (gone == 1) return base::Errorf("%s: cover ended %s", mp.ID, "1 month before the projection start");
    return base::Errorf("%s: cover ended %s", mp.ID,
                        base::Sprintf("%d months before the projection start", gone));
  }
  return {};
}

void endTraditional(CashFlows& cf, const ModelPoint& mp, const Engine& e, const tradSteps& st, int64_t from) {
  const int64_t n = e.Months();
  std::span<const base::Date> starts = e.PeriodStarts();
  for (int64_t t = from; t < n; t++) {
    const auto k = static_cast<size_t>(t);
    const int64_t dur = mp.DurationMonths + t;
    if (!starts.empty()) cf.PeriodStart[k] = starts[k];
    cf.PolicyYear[k] = dur / 12 + 1;
    cf.AttainedAge[k] = dur / 12 + mp.IssueAge;
    cf.PremiumDue[k] = mp.PremiumProjected(dur);
  }
  const auto k0 = static_cast<size_t>(from);
  auto clearFrom = [k0](MonthVector& m) {
    for (size_t k = k0; k < m.size(); k++) m[k] = 0;
  };
  for (MonthVector* m : {&cf.QxTable, &cf.ImproveFactor, &cf.QxAnnual, &cf.QxMonthly, &cf.Deterioration, &cf.InForce,
                         &cf.Deaths, &cf.DeathBenefit, &cf.DeathBenefitBOM, &cf.Premiums, &cf.DeathBenefits,
                         &cf.WxBase, &cf.WxAnnual, &cf.WxMonthly, &cf.Lapses, &cf.GradeFactor, &cf.ARTRate,
                         &cf.ROPAmount, &cf.CashValue, &cf.CashValueBOM, &cf.CashValueInForce, &cf.Surrenders,
                         &cf.fullSurrenders})
    clearFrom(*m);
  for (const col<ExpenseFlows>& c : expenseCols().entries())
    if (c.plain()) clearFrom(c.get(cf.ExpenseFlows));
  if (cf.Par)
    for (const col<ParFlows>& c : parFlowCols().entries())
      if (c.plain()) clearFrom(c.get(*cf.Par));
  if (st.eti != nullptr && cf.ETI)
    for (const col<ETIFlows>& c : etiFlowCols().entries()) clearFrom(c.get(*cf.ETI));
  if (st.plt != nullptr) {
    clearFrom(cf.JumpRatio);
    clearFrom(cf.ShockLapses);
  }
  if (st.endow != nullptr && cf.Endowment) {
    clearFrom(cf.Endowment->SurvivalBenefits);
    clearFrom(cf.Endowment->Matured);
  }
}

base::Result<Summary> Engine::projectTraditional(const assumptions::PolicyBasis& pb, const ModelPoint& record,
                                                 CashFlows& cf) const {
  // The summary's record is the loop's one copy: the contract is completed
  // in it and it is returned as the projection left it.
  Summary sum = basisSummary(pb);
  sum.ModelPoint = record;
  ModelPoint& mp = sum.ModelPoint;
  const int64_t n = n_;
  const double tau = tau_;
  auto& slot = cf.steps.space;
  if (dynamic_cast<tradSteps*>(slot.get()) == nullptr) slot = std::make_unique<tradSteps>();
  tradSteps& st = static_cast<tradSteps&>(*slot);

  // ---- set-up ----
  QV_TRY(prepareTraditionalContract(mp, pb));
  const int64_t endMonths = tradEndMonths(mp);
  int64_t matMonths = mp.MaturityMonths();
  if (endMonths >= 0 && endMonths < matMonths) matMonths = -1;

  const projection::TraditionalTerms& tr = mp.Traditional;
  // A record that needs a step this loop does not carry yet would be
  // projected without it, with plainly wrong results: refuse it instead.

  st.expenses = expenseBasisFor(pb);
  reset(cf, n, tradFullGroups);
  mark(cf, grpExits);
  cf.horizon = {};
  cf.Timing = projection::Timing::All(tau);
  cf.Product = cfg_.Product;
  QV_TRY(st.expenses.chargebacks(mp, pb, cf.ExpenseFlows));

  projection::NonforfeitureSchedule& nf = cf.nf;
  nf.WantETI = pb.ETIElection > 0;
  nf.ETI = nullptr;
  nf.ClearAfterPremium();
  const bool hasNF = nonforf_ != nullptr;
  if (hasNF) {
    QV_TRY(nonforf_->PolicyValues(mp, nf));
    sum.AdjustedPremium = nf.AdjustedPremium;
  }

  const engine::CashValueBasis* cvb = cashValues_.get();
  if (cvb == nullptr && pb.CashValues != nullptr) cvb = specCV(pb.CashValues.get());
  st.hasCashValues = false;
  if (cvb != nullptr) {
    auto values = [&](bool afterPremium, bool start) -> base::Result<std::vector<double>> {
      base::Result<std::vector<double>> v = traditionalCashValues(mp, *cvb, hasNF, afterPremium, start, cf);
      if (!v) return base::Errorf("%s: %w", mp.ID, v.error());
      return v;
    };
    QV_ASSIGN_OR_RETURN(st.cashValues, values(false, false));
    if (stepsAtAnniversary(*cvb)) {
      QV_ASSIGN_OR_RETURN(st.cashValuesStart, values(false, true));
    } else {
      st.cashValuesStart = st.cashValues;
    }
    if (hasNF && !nf.CashValueAfterPremium().empty() && containsNonforfeiture(cvb->Paid.get())) {
      QV_ASSIGN_OR_RETURN(st.cashValuesAP, values(true, false));
    } else {
      st.cashValuesAP = st.cashValuesStart;
    }
    st.hasCashValues = true;
  } else if (hasNF) {
    st.cashValues = endOfCover(mp, nf.CashValue);
    st.cashValuesStart = st.cashValues;
    std::span<const double> ap = nf.CashValueAfterPremium();
    st.cashValuesAP = ap.empty() ? st.cashValuesStart : endOfCover(mp, std::vector<double>(ap.begin(), ap.end()));
    st.hasCashValues = true;
  }
  if (st.hasCashValues) sum.OpeningCashValue = mp.PolicyCount * st.cashValues[0];

  // No participating line is loaded yet, so a record's dividend terms have
  // nothing to be projected with.
  const projection::ParTerms& par = mp.Participating;
  if (!par.DividendOption.empty() || par.PUAFace != 0 || par.DividendAccumulations != 0 || par.PremiumCredit != 0 ||
      par.PremiumCreditHeld != 0)
    return base::Errorf(
        "%s: dividend_option, pua_face, dividend_accumulations and premium_credit need a line with a dividends block",
        mp.ID);

  st.endow = nullptr;
  if (productTakesEndowment(cfg_.Product)) {
    if (!cf.Endowment) {
      cf.Endowment.emplace();
      endowmentFlowCols().allocBlock(*cf.Endowment, n);
    } else {
      endowmentFlowCols().clear(*cf.Endowment);
    }
    QV_TRY(newEndowmentPolicy(st.store.endow, mp, pb.Endowment.get(), *cf.Endowment, hasNF));
    st.endow = &st.store.endow;
    sum.Endowment = pb.Endowment;
  } else {
    cf.Endowment.reset();
  }
  st.eti = nullptr;
  QV_ASSIGN_OR_RETURN(const bool hasETI,
                      newETIPolicy(st.store.eti, mp, pb, nf, cf, n, rollAt_, basis_->Dividends.has_value()));
  if (hasETI) {
    st.eti = &st.store.eti;
    st.paidUpLapse.emplace(pb.PaidUpLapse.Schedule());
  } else {
    cf.ETI.reset();
  }

  st.inflation = inflationIndex(st.store.inflation, pb.ExpenseInflation);
  st.matMonths = matMonths;
  st.before = nullptr;
  if (pb.LapseBeforePremium) {
    st.store.before.cashValues = st.hasCashValues ? &st.cashValuesStart : nullptr;
    st.before = &st.store.before;
  }
  st.udd = pb.Mortality.Monthly == assumptions::MonthlyMethod::UDD;
  st.plt = nullptr;
  if (tr.PLTToAge > 0) {
    const calYearFn cy = calYearOf(mp.DurationMonths);
    QV_ASSIGN_OR_RETURN(st.store.plt,
                        newPLTPolicy(mp, pb, valYear_, [cy](int64_t m) { return int64_t{cy(m)}; }, newlySelect(*this, mp)));
    st.plt = &st.store.plt;
    sum.PLTJumpRatio = st.plt->jumpRatio;
    sum.PLTShockLapse = st.plt->shock;
    mark(cf, projection::grpPLT);
  }
  st.limit = nullptr;
  if (tr.Limit != nullptr && !tr.Limit->IsNone()) {
    st.store.limit.start(mp);
    st.limit = &st.store.limit;
  }
  st.ci = nullptr;
  if (cf.Riders && cf.Riders->policy != nullptr && cf.Riders->policy->ci != nullptr) {
    st.store.ci.start(*cf.Riders->policy->ci, *cf.Riders);
    st.ci = &st.store.ci;
  }
  projection::RiderFlows* riders = cf.Riders ? &*cf.Riders : nullptr;
  st.paid = nullptr;
  if (rollAt_ > 0) {
    st.store.paid = {.paid = mp.PremiumsPaid ? *mp.PremiumsPaid : mp.rebuiltPremiumsPaid(), .rollAt = rollAt_};
    st.paid = &st.store.paid;
  }

  double lives = etiBaseLives(st.eti, mp);
  if (n > 0) mp.Faces(mp.DurationMonths, std::span<double>(cf.Face.data(), static_cast<size_t>(n)));
  writeDiscounts(cf);

  const double ropGrowth = std::pow(1 + tr.ROPInterest, 1.0 / 12);
  const double ropMid = std::sqrt(ropGrowth);
  double ropAcc = 0;
  double ropFirst = 1;
  if (tr.ROP) {
    for (int64_t m = 0; m < mp.DurationMonths; m++) ropAcc = ropAcc * ropGrowth + mp.PremiumAt(m, 0);
    if (mp.PremiumsPaid) {
      const double rebuilt = mp.rebuiltPremiumsPaid();
      if (rebuilt <= 0) {
        ropAcc = *mp.PremiumsPaid;
      } else {
        const double scale = *mp.PremiumsPaid / rebuilt;
        ropAcc = ropAcc * scale;
        if (mp.PaidMonths > mp.DurationMonths) ropFirst = scale;
      }
    }
  }

  st.lapse.emplace(pb.Lapse.Schedule());
  pb.Mortality.ScheduleInto(st.mortality, mp.IssueAge, valYear_);
  int64_t lastPY = -1;
  int64_t lastCY = -1;
  double qm = 0;
  double deterioration = 1;
  double artRate = 0;
  double yearGrade = 1;  // the record's grade factor, by policy year alone
  assumptions::MortalityRate rate{};

  // ---- the months ----
  const bool hasValues = st.hasCashValues;
  const std::vector<double>& cvs = st.cashValues;
  std::span<const base::Date> starts = periodStart_;
  const bool newSale = mp.PaidMonths == 0;
  for (int64_t t = 0; t < n; t++) {
    const auto k = static_cast<size_t>(t);
    // The month.
    const int64_t dur = mp.DurationMonths + t;
    const int64_t policyYear = dur / 12 + 1;
    const int64_t calYear = calYear_[k];
    const double face = cf.Face[k];
    // Mortality, rebuilt at a change of policy or calendar year.
    if (policyYear == lastPY && calYear == lastCY) {
      qm = st.monthQ(pb.Mortality, qm, rate.Q, dur % 12);
    } else {
      const assumptions::MonthlyMortality mm = st.mortality.Month(dur, calYear);
      std::tie(rate, qm, deterioration) = pltRates(st.plt, mm.Rate, mm.Monthly, dur, calYear, pb.Mortality);
      artRate = mp.artRate(dur);
      yearGrade = mp.GradeFactor(policyYear);
      lastPY = policyYear;
      lastCY = calYear;
    }
    // Lapse. (The paid-up lapse is the extended-term step's, with it.)
    const auto [lapse, wMonthly] = st.lapse->Month(dur);
    // Maturity and the premium due.
    const bool matures = st.matures(dur);
    // The scheduled premium, paid before the valuation or not; none in a
    // month without one, which spares its lookups.
    const bool scheduled = mp.PremiumDue(dur);
    const bool due = dur >= mp.PaidMonths && scheduled;
    const double modal = scheduled ? mp.premiumOn(dur, face, 0) : 0;
    // Premium history.
    if (st.paid != nullptr) {
      if (t == st.paid->rollAt) {
        cf.RolledPremiumsPaid = st.paid->paid;
        cf.RolledPremiumsMonth = t;
      }
      if (due) st.paid->paid += modal;
    }
    // Cash values.
    double cashValue = 0;
    double cashValueBOM = 0;
    double cashValueTau = 0;
    if (hasValues) {
      cashValue = cvs[k + 1];
      cashValueBOM = cvs[k];
      const double startValue = due && !pb.LapseBeforePremium ? st.cashValuesAP[k] : st.cashValuesStart[k];
      cashValueTau = tau * cashValue + (1 - tau) * startValue;
    }
    // Lapse before the premium.
    const bool beforePremium = st.before != nullptr && due;
    double lapseCVTau = cashValueTau;
    if (beforePremium) lapseCVTau = st.before->cashValues != nullptr ? (*st.before->cashValues)[k] : 0;
    // Decrements: deaths on the lives at the start, lapses on those left.
    const double wm = matures ? 0 : wMonthly;
    const double deaths = lives * qm;
    const double claimants = ciClaimants(st.ci, pb, dur, mp.IssueAge, policyYear, lives, qm);
    const double lapses = (lives - deaths - claimants) * wm;
    const auto [jumpRatio, shock] = pltShockLapse(st.plt, mp, *st.lapse, dur, lives - deaths - lapses);
    pltWrite(st.plt, cf, t, jumpRatio, shock);
    // Extended term: the cohorts' month, then the lapses that elect.
    const double paidUpW = st.eti != nullptr && !matures ? st.paidUpLapse->Month(dur).second : 0;
    const etiMonth em = etiStep(st.eti, t, dur, pb.Mortality, face, rate.Q, qm, paidUpW, tau);
    const double netCashValue = beforePremium ? lapseCVTau : cashValue;
    const double etiElect =
        etiElecting(st.eti, dur, mp.PayYears, !mp.PeriodicPremiums(), beforePremium, lapses, netCashValue, face, 0);
    etiElected(st.eti, t, etiElect);
    // Return of premium.
    double ropStart = 0;
    double ropAmount = 0;
    if (tr.ROP) {
      const double U = ropFirst * modal + ropAcc * ropGrowth;
      ropStart = dur < mp.PaidMonths ? U : ropAcc * ropGrowth;
      ropAcc = U;
      ropAmount = ropMid * U;
      ropFirst = 1;
    }
    // Death benefits.
    if (st.limit != nullptr) st.limit->month(t, modal);
    const auto [benefit, benefitStart] = st.deathBenefits(mp, dur, policyYear, face, ropAmount, ropStart);
    // Premiums.
    double premiums = 0;
    if (beforePremium) premiums = (lives - lapses) * modal;
    else if (due) premiums = lives * modal;
    double maintained = lives + em.livesAtStart;
    std::tie(maintained, premiums) = ciMaintained(st.ci, maintained, premiums, due, modal);
    // Expenses.
    const double leftBefore = beforePremium ? lapses : 0;
    const expenseMonth x = st.expenses.month({.policyMonth = dur,
                                              .newSale = newSale,
                                              .policyYear = policyYear,
                                              .inForce = lives,
                                              .maintained = maintained,
                                              .premiums = premiums,
                                              .planned = premiums,
                                              .share = 1,
                                              .face = face,
                                              .av = 0,
                                              .inflation = st.inflation[k],
                                              .deaths = deaths,
                                              .lapses = lapses + shock,
                                              .beforePremium = leftBefore});
    // The month's columns.
    if (!starts.empty()) cf.PeriodStart[k] = starts[k];
    cf.PolicyYear[k] = policyYear;
    cf.AttainedAge[k] = dur / 12 + mp.IssueAge;
    cf.QxTable[k] = rate.Table;
    cf.ImproveFactor[k] = rate.Improvement;
    cf.QxAnnual[k] = rate.Q;
    cf.QxMonthly[k] = qm;
    cf.Deterioration[k] = deterioration;
    cf.WxBase[k] = lapse.Base;
    cf.WxAnnual[k] = lapse.W;
    cf.WxMonthly[k] = wm;
    cf.ARTRate[k] = artRate;
    cf.InForce[k] = lives;
    cf.Deaths[k] = deaths;
    cf.Lapses[k] = lapses + shock;
    cf.CIClaimants[k] = claimants;
    cf.GradeFactor[k] = st.limit != nullptr ? st.limit->grade(dur) : yearGrade;
    cf.ROPAmount[k] = st.limit != nullptr ? st.limit->premiumsPaid(ropAmount) : ropAmount;
    cf.DeathBenefit[k] = benefit;
    cf.DeathBenefitBOM[k] = benefitStart;
    cf.PremiumDue[k] = due;
    cf.Premiums[k] = premiums;
    cf.CashValue[k] = cashValue;
    cf.CashValueBOM[k] = cashValueBOM;
    const double surrenders = (lapses - etiElect) * lapseCVTau + em.surrenderValue;
    cf.Surrenders[k] = surrenders;
    cf.fullSurrenders[k] = surrenders;
    cf.DeathBenefits[k] = deaths * benefit + paidUp(st.limit, dur, em.deathBenefits);
    ciMonth(st.ci, cf, k, claimants, benefit);
    // Expense columns.
    cf.ExpenseFlows.set(k, x);
    // What the riders need of the month: lapses before the premium and
    // the chargeback exits.
    if (riders != nullptr) {
      if (beforePremium) riders->lapsedBefore(k, static_cast<size_t>(n), lapses);
      if (cf.ExpenseFlows.Chargebacks)
        riders->chargebackExits(k, static_cast<size_t>(n), x.onBase, x.onLast, lives - leftBefore);
    }
    // Decrements.
    lives -= lapses + deaths;
    lives = ciLeave(st.ci, lives, claimants);
    const double survivors = lives - shock;
    // End of the month: the endowment step, else maturity or expiry.
    if (auto [left, done] = endowMonthEnd(st.endow, cf, t, dur, face, survivors, 0, st.ci); done) {
      lives = left;
    } else if (matures) {
      const auto [paidLives, count] = ciEndowed(st.ci, survivors);
      cf.MaturityCount[k] = count;
      cf.Maturities[k] += paidLives * face;
      cf.Surrenders[k] += paidLives * face;
      lives = 0;
    } else if (endMonths == dur + 1) {
      cf.Expiries[k] = survivors + ciResidual(st.ci);
      const double paidLives = ciExpired(st.ci, survivors);
      if (mp.ROPAtExpiry()) {
        const double amount = mp.ROPExpiryAmount(ropAcc * ropGrowth) * paidLives;
        cf.Maturities[k] += amount;
        cf.Surrenders[k] += amount;
      }
      lives = 0;
    } else {
      lives = survivors;
    }
    etiMature(st.eti, cf, t, em.maturing);
    // Cash value in force.
    cf.CashValueInForce[k] = ciCashValueInForce(st.ci, lives * cashValue, cashValue) + etiCashValueInForce(st.eti, dur);
    // Early stop.
    const double etiLives = st.eti != nullptr ? st.eti->inForce() : 0;
    if (st.stopped(cf, lives + etiLives + ciResidual(st.ci), t, n, rollAt_)) {
      endTraditional(cf, mp, *this, st, t + 1);
      break;
    }
  }

  // ---- after the loop ----
  copyColumn(cf.CashValueEOM, cf.CashValue);
  if (basis_->LapseAtHorizon && n > 0) {
    const auto last = static_cast<size_t>(n - 1);
    cf.horizon.terminal = 0;
    cf.horizon.puaCV = 0;
    cf.horizon.cash = 0;
    cf.horizon.held = 0;
    cf.horizon.cover = ciCashValueInForce(st.ci, cf.CashValue[last] * lives, cf.CashValue[last]);
    cf.horizon.covered = true;
  }
  sum.EndInForce = lives + ciResidual(st.ci);
  if (st.eti != nullptr) {
    sum.EndETIInForce = st.eti->inForce();
    sum.ETIEndowmentAboveFace = st.eti->aboveFace;
    sum.ETIEndowmentCapped = st.eti->cappedElect;
    sum.ETIEndowmentUnused = st.eti->unused;
  }
  return sum;
}

}  // namespace quorvelin::engine
