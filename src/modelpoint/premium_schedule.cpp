#include "modelpoint/premium_schedule.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "base/format.h"
#include "base/mathx.h"
#include "base/strings.h"
#include "modelpoint/benefits.h"
#include "yamlx/checks.h"

namespace quorvelin::projection {

const std::vector<std::string_view> premiumModes = {"single", "annual", "semiannual", "quarterly", "monthly"};

int64_t MonthsBetweenPayments(std::string_view mode) {
  if (mode == "semiannual") return 6;
  if (mode == "quarterly") return 3;
  if (mode == "monthly") return 1;
  return 12;
}

int64_t PaymentsPerYear(std::string_view mode) { return 12 / MonthsBetweenPayments(mode); }

base::Result<PremiumMode> ParsePremiumMode(std::string_view text) {
  char buf[16];
  if (std::optional<std::string_view> l = base::LowerASCII(base::TrimASCIISpace(text), buf)) {
    for (std::string_view mode : premiumModes) {
      if (*l == mode) return PremiumMode(mode);
    }
  }
  const std::string t = base::ToLower(base::TrimSpace(text));
  for (std::string_view mode : premiumModes) {
    if (t == mode) return PremiumMode(mode);
  }
  return std::unexpected(yamlx::ChoiceError("premium_mode", text, premiumModes));
}

namespace {

// Whether some entry differs from the first.
bool premiumListSteps(const std::vector<double>& list) {
  for (double v : list) {
    if (v != list.front()) return true;
  }
  return false;
}

bool fixedPctOf(const PremiumPattern* p, std::string_view base) {
  return p != nullptr && p->Type == "fixed_pct" && p->PctOf == base;
}

}  // namespace

// --- the pattern ---------------------------------------------------------

base::Error PremiumPattern::Validate() const {
  std::vector<base::Error> errs;
  auto add = [&errs](base::Error e) {
    if (e) errs.push_back(std::move(e));
  };
  const base::Error pctOnly = base::New("a % by policy year applies to a fixed_pct premium only");
  if (Type == "fixed_pct") {
    if (PctOf != "face" && PctOf != "account_value") {
      add(base::Errorf("a fixed_pct premium is a share of face or account_value, not %q", PctOf));
    }
    if (PctByPolicyYear.empty()) add(base::New("a fixed_pct premium needs its % by policy year"));
  } else if (Type.empty() || Type == "fixed_amount") {
    if (!PctByPolicyYear.empty()) add(pctOnly);
  } else if (Type == "rate_per_1000") {
    if (RatePer1000.empty()) add(base::New("a rate_per_1000 premium needs its rates by policy year"));
    if (!PctByPolicyYear.empty()) add(pctOnly);
    add(yamlx::NonNegatives("premium rate per 1,000", RatePer1000));
    add(yamlx::NonNegative("premium policy fee", PolicyFee));
  } else {
    add(yamlx::ChoiceError("premium type", Type, {"fixed_amount", "fixed_pct", "rate_per_1000"}));
  }
  add(yamlx::Units("premium % by policy year", PctByPolicyYear));
  add(yamlx::Units("front-end load", FrontEndLoad));
  add(yamlx::Units("premium bonus", Bonus));
  add(yamlx::Units("premium persistency", Persistency));
  add(yamlx::NonNegatives("premium scale by policy year", ScaleByPolicyYear));
  if (Type == "fixed_pct") {
    for (double s : ScaleByPolicyYear) {
      if (s != 1) {
        add(base::New("a fixed_pct premium takes no premium scale by policy year"));
        break;
      }
    }
  }
  add(yamlx::NonNegativeInt("premium stop age", StopAge));
  if (errs.empty()) return {};
  return base::Join(std::move(errs));
}

double PremiumPattern::perPremium(int64_t m, double charge, double P) const {
  const double s =
      Persistency.empty() || minimum ? 1 : Persistency.AtMonth(PersistencyIndex, static_cast<int>(m));
  return base::Min(charge * s, P);
}

PremiumPattern patternFromBasis(const assumptions::PolicyPremium& p) {
  PremiumPattern out;
  out.Type = p.Type;
  out.PctOf = p.PctOf;
  out.PctByPolicyYear = p.PctByPolicyYear;
  out.PctIndex = p.PctIndex;
  out.FrontEndLoad = p.FrontEndLoad;
  out.FrontEndLoadIndex = p.FrontEndLoadIndex;
  out.Bonus = p.Bonus;
  out.BonusIndex = p.BonusIndex;
  out.ScaleByPolicyYear = p.ScaleByPolicyYear;
  out.RatePer1000 = p.RatePer1000;
  out.PolicyFee = p.PolicyFee;
  out.ModalFactors = p.ModalFactors;
  return out;
}

// --- which pattern governs --------------------------------------------------

bool ModelPoint::PeriodicPremiums() const { return periodicMode() && PayYears > 1; }

const PremiumPattern* ModelPoint::payingPattern() const {
  if (!Premium) return nullptr;
  if (PeriodicPremiums()) return Premium.get();
  if (Premium->OnePayYear && periodicMode() && PayYears == 1) {
    return Premium.get();
  }
  return nullptr;
}

// --- premiums by month ------------------------------------------------------

void ModelPoint::SettlePremiumMode() {
  premiumEvery = MonthsBetweenPayments(PremiumMode);
  premiumPeriodicMode = !PremiumMode.empty() && PremiumMode != "single";
}

bool ModelPoint::periodicMode() const {
  return premiumEvery > 0 ? premiumPeriodicMode : !PremiumMode.empty() && PremiumMode != "single";
}

int64_t ModelPoint::monthsBetweenPremiums() const {
  return premiumEvery > 0 ? premiumEvery : MonthsBetweenPayments(PremiumMode);
}

bool ModelPoint::PremiumDue(int64_t m) const {
  const int64_t k = monthsBetweenPremiums();
  if (art && m >= art->from) return m < art->end && m % k == 0;
  if (m < 0 || m >= PayYears * 12) return false;
  const PremiumPattern* p = payingPattern();
  if (p != nullptr && p->StopAge > 0 && IssueAge + m / 12 >= p->StopAge) return false;
  return m % k == 0;
}

bool ModelPoint::PremiumProjected(int64_t m) const { return m >= PaidMonths && PremiumDue(m); }

double ModelPoint::plannedPremiumOn(int64_t m, double face, double av) const {
  if (!PremiumDue(m)) return 0;
  if (art && m >= art->from) return artPayment(m, face);
  const int64_t y = m / 12 + 1;
  const PremiumPattern* p = payingPattern();
  if (p == nullptr) return modalPremiumIn(y);
  if (p->Type != "fixed_pct") {
    if (p->minimum) return p->minimum->premium(m, 12 / monthsBetweenPremiums());
    return modalPremiumIn(y);
  }
  const double pct = p->PctByPolicyYear.AtMonth(p->PctIndex, static_cast<int>(m));
  const double base = p->PctOf == "account_value" ? av : face;
  return pct * base / static_cast<double>(12 / monthsBetweenPremiums());
}

double ModelPoint::modalPremiumIn(int64_t y) const {
  if (!PremiumByPolicyYear.empty() && PeriodicPremiums()) return yearEntry(PremiumByPolicyYear, y);
  const PremiumPattern* p = payingPattern();
  if (p == nullptr) return ModalPremium;
  double premium = ModalPremium;
  if (y > 1 && p->Type == "rate_per_1000" && p->RatePer1000.size() > 1 && premiumListSteps(p->RatePer1000)) {
    premium = ratePayment(*p, y);
  }
  if (!p->ScaleByPolicyYear.empty()) premium *= yearEntry(p->ScaleByPolicyYear, y);
  return premium;
}

double ModelPoint::premiumShare(int64_t m) const {
  const PremiumPattern* p = payingPattern();
  if (p == nullptr || p->Persistency.empty()) return 1;
  if (p->minimum && p->Type != "fixed_pct") return 1;
  if (art && m >= art->from) return 1;
  return p->Persistency.AtMonth(p->PersistencyIndex, static_cast<int>(m));
}

double ModelPoint::premiumOn(int64_t m, double face, double av) const {
  return plannedPremiumOn(m, face, av) * premiumShare(m);
}

double ModelPoint::premiumFaceAt(int64_t m) const {
  if (!PremiumDue(m)) return 0;
  if (!(art && m >= art->from) && !fixedPctOf(payingPattern(), "face")) return 0;
  return FaceAt(m);
}

double ModelPoint::PremiumAt(int64_t m, double av) const {
  // Most months have no premium: answer them with one test.
  if (!PremiumDue(m)) return 0;
  return premiumOn(m, premiumFaceAt(m), av);
}

double ModelPoint::plannedPremiumAt(int64_t m, double av) const {
  return plannedPremiumOn(m, premiumFaceAt(m), av);
}

double ModelPoint::projectedPlannedPremiumOn(int64_t m, double face, double av) const {
  if (m >= PaidMonths || fixedPctOf(payingPattern(), "account_value")) return plannedPremiumOn(m, face, av);
  return 0;
}

double ModelPoint::projectedPremiumOn(int64_t m, double face, double av) const {
  return projectedPlannedPremiumOn(m, face, av) * premiumShare(m);
}

double ModelPoint::PremiumsPaidBefore() const { return PremiumsPaid ? *PremiumsPaid : rebuiltPremiumsPaid(); }

double ModelPoint::rebuiltPremiumsPaid() const {
  double sum = 0;
  for (int64_t m = 0; m < PaidMonths; m++) sum += PremiumAt(m, 0);
  return sum;
}

// --- rate per 1,000 ---------------------------------------------------------

void ModelPoint::setRatePremium(const FacePattern* fp) {
  if (!Premium || Premium->Type != "rate_per_1000" || PremiumMode.empty() || Premium->RatePer1000.empty()) return;
  rateFace = faceAtIssue(Traditional.FacePattern ? Traditional.FacePattern.get() : fp);
  ModalPremium = ratePayment(*Premium, 1);
}

double ModelPoint::faceAtIssue(const FacePattern* fp) const {
  const int64_t v = ValuationMonth();
  if (v == 0) return Face;
  const double mv = Multiple(fp, v, FaceGrowth);
  if (!(mv > 0)) return 0;
  const double m0 = Multiple(fp, 0, FaceGrowth);
  if (m0 == mv) return Face;
  return m0 * Face / mv;
}

double ModelPoint::ratePayment(const PremiumPattern& p, int64_t y) const {
  const double face = PremiumFace ? *PremiumFace : rateFace;
  const double annual = face * yearEntry(p.RatePer1000, y) / 1000 + p.PolicyFee;
  if (PremiumMode == "single") return annual;
  const int64_t n = PaymentsPerYear(PremiumMode);
  const auto [f, given] = p.ModalFactors.Factor(n);
  return given ? annual * f : annual / static_cast<double>(n);
}

double RateAnnualPremium(const ModelPoint& mp, const assumptions::PolicyPremium* p) {
  if (p == nullptr || p->Type != "rate_per_1000") return 0;
  const double rate = p->RatePer1000.empty() ? 0 : p->RatePer1000.front();
  double annual = rate * mp.Face / 1000 + p->PolicyFee;
  if (mp.PremiumMode == "single") return annual;
  if (p->ModalFactors.Annual > 0) annual *= p->ModalFactors.Annual;
  if (!p->ScaleByPolicyYear.empty()) annual *= p->ScaleByPolicyYear.front();
  return annual;
}

double FirstYearPremium(ModelPoint mp, const PremiumBasis* basis, int64_t durationMonths, int64_t paidMonths) {
  mp.DurationMonths = durationMonths < 0 ? 0 : durationMonths;
  mp.PaidMonths = paidMonths < 0 ? 0 : paidMonths;
  const int64_t p = mp.PaidMonths;
  if (basis != nullptr && *basis) {
    base::Result<ResolvedPremiumTerms> terms = (*basis)(mp.Policy());
    if (!terms) {
      if (p >= mp.PayYears * 12) return 0;
      return mp.ModalPremium * (12 / static_cast<double>(MonthsBetweenPayments(mp.PremiumMode)));
    }
    if (!mp.Premium && terms->Premium) {
      mp.Premium = std::make_shared<const PremiumPattern>(patternFromBasis(*terms->Premium));
    }
    if (!mp.Traditional.FacePattern && terms->DeathBenefit) {
      auto [pattern, err] = facePatternFromSpec(*terms->DeathBenefit);
      if (!err) mp.Traditional.FacePattern = std::make_shared<const FacePattern>(std::move(pattern));
    }
    mp.setRatePremium(nullptr);
    if (mp.Traditional.PLTToAge > 0 && terms->PLT && !mp.art) mp.setARTPremiums(*terms->PLT);
  }
  double sum = 0;
  for (int64_t m = p; m < p + 12; m++) sum += mp.PremiumAt(m, mp.AccountValue.Value);
  return sum;
}

// --- pattern name and checks -------------------------------------------------

std::string_view ModelPoint::PremiumPatternName() const {
  const PremiumPattern* p = payingPattern();
  if (p == nullptr && !PeriodicPremiums()) return "level";
  if (!PremiumByPolicyYear.empty()) return "scheduled";
  if (p == nullptr) return "level";
  if (!p->minimum && p->Type != "fixed_pct") {
    for (double s : p->ScaleByPolicyYear) {
      if (s != 1) return "scaled";
    }
  }
  if (p->Type == "rate_per_1000" && p->RatePer1000.size() > 1 && premiumListSteps(p->RatePer1000)) return "rates";
  return "level";
}

base::Error ModelPoint::validatePremium() const {
  const PremiumPattern* p = payingPattern();
  if (p == nullptr) return {};
  if (base::Error e = p->Validate()) return base::Errorf("%s: premium: %w", ID, e);
  if (fixedPctOf(p, "account_value")) {
    return fieldError({"modal_premium"},
                             base::Errorf("%s: a %% of account value premium needs an account value contract", ID));
  }
  bool loaded = p->LoadSplit != nullptr || p->PerPremiumCharge != 0;
  for (double v : p->FrontEndLoad) loaded = loaded || v != 0;
  for (double v : p->Bonus) loaded = loaded || v != 0;
  if (loaded) {
    return fieldError(
        {"modal_premium"},
        base::Errorf("%s: a front-end load or premium bonus needs an account value contract", ID));
  }
  return {};
}

base::Error ModelPoint::validatePremiumSchedule() const {
  if (PremiumByPolicyYear.empty()) return {};
  static constexpr std::string_view key = "modal_premium_by_policy_year";
  if (base::Error e = yamlx::NonNegatives(ID + ": " + std::string(key), PremiumByPolicyYear)) {
    return fieldError({std::string(key)}, e);
  }
  if (!PeriodicPremiums()) {
    return fieldError({std::string(key), "premium_mode", "pay_years"},
                             base::Errorf("%s: %s applies to periodic premiums only; a single premium (or pay_years "
                                          "1) is modal_premium, at issue",
                                          ID, key));
  }
  if (std::fabs(PremiumByPolicyYear.front() - ModalPremium) > 0.01) {
    return fieldError({std::string(key), "modal_premium"},
                             base::Errorf("%s: %s starts at %v, but modal_premium is %v; the first entry is the "
                                          "year-1 premium and must equal it",
                                          ID, key, PremiumByPolicyYear.front(), ModalPremium));
  }
  if (Traditional.PLTToAge != 0) {
    return fieldError({std::string(key), "plt_to_age"},
                             base::Errorf("%s: %s cannot go with plt_to_age: post-level term premiums (ART) are "
                                          "already a pattern of their own",
                                          ID, key));
  }
  if (UniversalLife.PremiumPattern == "minimum") {
    return fieldError({std::string(key), "premium_pattern"},
                             base::Errorf("%s: %s cannot go with premium_pattern minimum, which pays the guarantee's "
                                          "minimum premium instead",
                                          ID, key));
  }
  if (Premium && !Premium->Type.empty() && Premium->Type != "fixed_amount") {
    return fieldError(
        {std::string(key)},
        base::Errorf("%s: %s replaces a fixed_amount premium; the basis' premium type is %s", ID, key, Premium->Type));
  }
  return {};
}

// --- loads -------------------------------------------------------------------

std::pair<double, double> ModelPoint::premiumCharges(int64_t m) const {
  const PremiumPattern* p = payingPattern();
  if (p == nullptr && Premium && Premium->SingleCharges) p = Premium.get();
  if (p == nullptr) return {0, 0};
  const int k = static_cast<int>(m);
  return {p->FrontEndLoad.AtMonth(p->FrontEndLoadIndex, k), p->Bonus.AtMonth(p->BonusIndex, k)};
}

namespace {

premiumLoads premiumLoadsWith(const ModelPoint& mp, const PremiumPattern* alt, const PremiumPattern* splitFrom) {
  premiumLoads loads{.mp = &mp, .alt = alt};
  if (splitFrom != nullptr && splitFrom->LoadSplit) {
    loads.split = targetSplit{
        .tc = *splitFrom->LoadSplit, .year = mp.DurationMonths / 12 + 1, .paid = paidInPolicyYear(mp)};
  }
  return loads;
}

}  // namespace

premiumLoads newPremiumLoads(const ModelPoint& mp) { return premiumLoadsWith(mp, nullptr, mp.payingPattern()); }

premiumLoads newPremiumLoadsOn(const ModelPoint& mp, const PremiumPattern& alt) {
  return premiumLoadsWith(mp, &alt, &alt);
}

std::pair<double, double> premiumLoads::charges(int64_t m, double P, double s) {
  double load = 0;
  double bonus = 0;
  const PremiumPattern* p = nullptr;
  if (alt != nullptr) {
    load = alt->FrontEndLoad.AtMonth(alt->FrontEndLoadIndex, static_cast<int>(m));
    bonus = alt->Bonus.AtMonth(alt->BonusIndex, static_cast<int>(m));
    p = alt;
  } else {
    std::tie(load, bonus) = mp->premiumCharges(m);
    p = mp->payingPattern();
  }
  const double paid = P * s;
  if (p != nullptr && paid > 0) {
    if (split) load += split->rate(m / 12 + 1, P, s);
    if (p->PerPremiumCharge > 0) load += p->perPremium(m, p->PerPremiumCharge, paid) / paid;
  }
  return {load, bonus};
}

// --- post-level ART premiums ---------------------------------------------------

void ModelPoint::setARTPremiums(const assumptions::PolicyPLT& plt) {
  const int64_t cover = CoverageMonths();
  auto terms = std::make_shared<artPremiums>();
  terms->from = cover;
  terms->end = Traditional.PLTToAge > 0 ? (Traditional.PLTToAge - IssueAge) * 12 : cover;
  terms->scale = plt.ART;
  terms->fee = plt.ARTFee;
  terms->levelFee = plt.LevelFee;
  terms->factors = plt.ModalFactors;
  terms->basis = plt.JumpBasis;
  terms->plt = plt;
  art = std::move(terms);
}

double ModelPoint::artRate(int64_t m) const {
  if (!art || m < art->from || m >= art->end) return 0;
  return art->scale.Rate(IssueAge + m / 12).first;
}

double ModelPoint::artPayment(int64_t m, double face) const {
  const int64_t n = PaymentsPerYear(PremiumMode);
  const double a = face * artRate(m) / 1000 + (art ? art->fee : 0);
  const auto [f, given] = art ? art->factors.Factor(n) : std::pair<double, bool>{0, false};
  return given ? a * f : a / static_cast<double>(n);
}

double ModelPoint::artAnnualPaid(int64_t m) const {
  const int64_t n = PaymentsPerYear(PremiumMode);
  const double a = Face * artRate(m) / 1000 + (art ? art->fee : 0);
  const auto [f, given] = art ? art->factors.Factor(n) : std::pair<double, bool>{0, false};
  return given ? f * a * static_cast<double>(n) : a;
}

std::pair<assumptions::PolicyPLT, bool> ModelPoint::PostLevelScales() const {
  if (!art) return {assumptions::PolicyPLT{}, false};
  return {art->plt, true};
}

// The last premium of the level period, after persistency.
static double lastLevelPremium(const ModelPoint& mp) {
  return mp.PremiumAt(mp.CoverageMonths() - MonthsBetweenPayments(mp.PremiumMode), 0);
}

double ModelPoint::levelAnnualPremium() const {
  return lastLevelPremium(*this) * static_cast<double>(PaymentsPerYear(PremiumMode));
}

double ModelPoint::levelAnnualOnAnnualMode() const {
  const auto [f, given] = art ? art->factors.Factor(PaymentsPerYear(PremiumMode)) : std::pair<double, bool>{0, false};
  if (!given) return levelAnnualPremium();
  return lastLevelPremium(*this) / f;
}

// now ÷ prev, where a divisor not above 0 (NaN included) gives positive
// infinity for a numerator above 0 and 0 otherwise: a premium that rises
// from nothing is an unbounded jump, never NaN.
static double premiumJumpRatio(double now, double prev) {
  if (prev > 0) return now / prev;
  return now > 0 ? std::numeric_limits<double>::infinity() : 0;
}

std::pair<double, bool> ModelPoint::premiumJump(int64_t m) const {
  if (!art) return {0, false};
  const int64_t jumpEnd = Traditional.PLTToAge > 0 ? (Traditional.PLTToAge - IssueAge) * 12 : CoverageMonths();
  if (m < art->from || m >= jumpEnd || (m - art->from) % 12 != 0) return {0, false};
  const bool per1000 = art->basis == "per_1000_excluding_fee";
  if (m == art->from) {
    if (per1000) {
      const double levelPer1000 = 1000 * (levelAnnualOnAnnualMode() - art->levelFee) / Face;
      return {premiumJumpRatio(artRate(m), levelPer1000), true};
    }
    return {premiumJumpRatio(artAnnualPaid(m), levelAnnualPremium()), true};
  }
  double now = artRate(m);
  double prev = artRate(m - 12);
  if (art->fee != 0 && !per1000) {
    now = now / 1000 * Face + art->fee;
    prev = Face * prev / 1000 + art->fee;
  }
  return {premiumJumpRatio(now, prev), false};
}

bool ModelPoint::modifiedPremium() const {
  if (PremiumPatternName() != "level") return true;
  const PremiumPattern* p = payingPattern();
  if (!fixedPctOf(p, "face")) return false;
  return premiumListSteps(p->PctByPolicyYear);
}

}  // namespace quorvelin::projection
