#include "modelpoint/deathbenefit.h"

#include <algorithm>
#include <cmath>

#include "base/format.h"
#include "yamlx/checks.h"

namespace quorvelin::projection {

RatesByAge GPTCorridor() {
  // The cash value corridor of the guideline premium test (IRC 7702(d)),
  // straight lines between these ages.
  static constexpr std::pair<int64_t, double> points[] = {{40, 2.5}, {45, 2.15}, {50, 1.85}, {55, 1.5},
                                                          {60, 1.3}, {65, 1.2},  {70, 1.15}, {75, 1.05},
                                                          {90, 1.05}, {95, 1.0}};
  RatesByAge out{.StartAge = 0, .Rates = std::vector<double>(96)};
  for (int64_t age = 0; age <= 95; age++) {
    double f = points[0].second;
    for (size_t i = 0; i + 1 < std::size(points); i++) {
      const auto [a1, f1] = points[i];
      const auto [a2, f2] = points[i + 1];
      if (age > a1 && age <= a2) {
        f = f1 + static_cast<double>(age - a1) / static_cast<double>(a2 - a1) * (f2 - f1);
      }
    }
    out.Rates[static_cast<size_t>(age)] = f;
  }
  return out;
}

double DeathBenefitBasis::CorridorAt(int64_t age) const {
  if (Corridor.Rates.empty()) return 1;
  const int64_t last = static_cast<int64_t>(Corridor.Rates.size()) - 1;
  const int64_t i = std::clamp<int64_t>(age - Corridor.StartAge, 0, last);
  return Corridor.Rates[static_cast<size_t>(i)];
}

base::Error DeathBenefitBasis::Validate() const {
  std::vector<base::Error> errs;
  auto add = [&errs](base::Error e) {
    if (e) errs.push_back(std::move(e));
  };
  for (size_t i = 0; i < Corridor.Rates.size(); i++) {
    const int64_t age = Corridor.StartAge + static_cast<int64_t>(i);
    add(yamlx::AtLeast(base::Sprintf("corridor factor at age %d", age), Corridor.Rates[i], 1));
  }
  add(yamlx::AboveMinusOne("NAR discount rate", NARDiscountRate));
  if (GMDB) {
    add(yamlx::AboveMinusOne("GMDB roll-up rate", GMDB->RollUp));
    add(yamlx::NonNegativeInt("GMDB roll-up to age", GMDB->RollUpToAge));
    const std::string& w = GMDB->Withdrawals;
    if (!w.empty() && w != "none" && w != "dollar" && w != "proportional") {
      add(yamlx::ChoiceError("GMDB withdrawal reduction", w, {"dollar", "proportional", "none"}));
    }
  }
  if (errs.empty()) return {};
  return base::Join(std::move(errs));
}

deathBenefitState newDeathBenefitState(const ModelPoint& mp, std::string_view opt, const DeathBenefitBasis& b,
                                       double tau, std::optional<double> premiumsPaid,
                                       std::optional<double> gmdbBase) {
  deathBenefitState s;
  s.vNAR = std::pow(1 + b.NARDiscountRate, -1.0 / 12);
  s.opt = DBOption(opt);
  s.b = &b;
  s.mp = &mp;
  s.face = mp.Face;
  s.tau = tau;
  s.premiums = premiumsPaid ? *premiumsPaid : mp.PremiumsPaidBefore();
  if (b.GMDB) {
    // Premiums paid before the valuation date roll up from the month they
    // were paid; those paid in advance beyond it have not rolled yet.
    double base = 0;
    for (int64_t m = 0; m < mp.PaidMonths; m++) {
      const double p = mp.PremiumAt(m, 0);
      if (m < mp.DurationMonths) {
        s.setRollUp(m);
        base = (base * s.rollTo + p) * s.rollRest;
      } else {
        base += p;
      }
    }
    s.gmdb = gmdbBase ? *gmdbBase : base;
    s.rollTo = s.rollRest = 1;
  }
  return s;
}

void deathBenefitState::setRollUp(int64_t m) {
  rollTo = rollRest = 1;
  const GuaranteedMinimumDB& g = *b->GMDB;
  if (g.RollUpToAge <= 0 || mp->IssueAge + m / 12 < g.RollUpToAge) {
    rollTo = std::pow(1 + g.RollUp, tau / 12);
    rollRest = std::pow(1 + g.RollUp, (1 - tau) / 12);
  }
}

double deathBenefitState::optionAmount(double a, double faceNow) const {
  if (opt == "increasing") return faceNow + a;
  if (opt == "return_of_premium") return faceNow + premiums;
  return faceNow;
}

double deathBenefitState::deathBenefit(double a, double k, double faceNow) const {
  return std::max(optionAmount(a, faceNow), k * a);
}

double deathBenefitState::atStart(double a, double k) const {
  const double d = deathBenefit(a, k, face);
  return b->GMDB ? std::max(d, gmdb) : d;
}

std::pair<double, double> deathBenefitState::atTiming(int64_t m, double premium, double withdrawal, double a,
                                                      double k) {
  if (b->WithdrawalsReduceFace && opt == "level") face = std::max(face - withdrawal, 0.0);
  premiums = std::max(premiums + premium - withdrawal, 0.0);
  const double d = deathBenefit(a, k, face);
  if (!b->GMDB) return {d, 0};
  setRollUp(m);
  double base = gmdb * rollTo + premium;
  const std::string& how = b->GMDB->Withdrawals;
  if (how.empty() || how == "dollar") {
    base -= withdrawal;
  } else if (how == "proportional") {
    // The base falls by the share of the account value withdrawn.
    if (a + withdrawal > 0) base -= withdrawal * base / (a + withdrawal);
  }
  gmdb = std::max(base, 0.0);
  return {std::max(d, gmdb), std::max(gmdb - d, 0.0)};
}

void deathBenefitState::monthEnd(int64_t m, double f0, double f1, double e) {
  if (f0 > 0) face = face * f1 / f0;
  if (!b->GMDB) return;
  gmdb *= rollRest;
  if (b->GMDB->Ratchet && (m + 1) % 12 == 0) gmdb = std::max(gmdb, e);
}

double deathBenefitState::nar(double a, double k) const {
  return std::max(deathBenefit(a, k, face) * vNAR - a, 0.0);
}

double deathBenefitState::narAfterWithdrawal(double a, double k, double withdrawal) const {
  if (b->WithdrawalsReduceFace && opt == "level") {
    return std::max(deathBenefit(a, k, std::max(face - withdrawal, 0.0)) * vNAR - a, 0.0);
  }
  return nar(a, k);
}

}  // namespace quorvelin::projection
