// The death benefit of an account-value policy month by month: the option
// amount, the corridor on the account value, the premiums paid and a
// guaranteed minimum death benefit (GMDB) that rolls up, falls with
// withdrawals and may ratchet to the account value.
//
//   DeathBenefitBasis b{.Corridor = GPTCorridor()};
//   b.CorridorAt(41);                                   // 2.43
//   deathBenefitState s = newDeathBenefitState(mp, "level", b, 0.5);
//   s.atStart(100000, b.CorridorAt(40));                // 250,000 on a face of 50,000
//   auto [db, claim] = s.atTiming(m, premium, withdrawal, avAtTiming, k);
//   s.monthEnd(m, faces[m], faces[m + 1], avAtEnd);
//
// The loop calls atStart, atTiming and monthEnd once each per month, in that
// order; none of the per-month operations allocates.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "modelpoint/benefits.h"
#include "modelpoint/modelpoint.h"

namespace quorvelin::projection {

// Factors by attained age, the first for age StartAge; empty: none.
struct RatesByAge {
  int64_t StartAge = 0;
  std::vector<double> Rates{};
};

// The guideline premium test corridor, ages 0 to 95.
RatesByAge GPTCorridor();

struct GuaranteedMinimumDB {
  double RollUp = 0;          // annual roll-up rate of the base
  int64_t RollUpToAge = 0;    // no roll-up from this attained age; 0 or less: never stops
  bool Ratchet = false;       // the base steps up to the account value at each anniversary
  std::string Withdrawals{};  // "dollar" (or empty), "proportional" or "none"
};

// The death-benefit assumptions of an account-value product.
struct DeathBenefitBasis {
  RatesByAge Corridor{};
  double NARDiscountRate = 0;           // annual; discounts the death benefit one month in the NAR
  bool WithdrawalsReduceFace = false;   // on the level option
  std::shared_ptr<const GuaranteedMinimumDB> GMDB{};

  // 1 without rates; else the rate at age − StartAge, held to the first and
  // last rates.
  double CorridorAt(int64_t age) const;
  // Every failure, one a line; none when sound.
  base::Error Validate() const;
};

// One policy's death-benefit state through its projection.
class deathBenefitState {
 public:
  // The death benefit at the start of the month for account value a.
  double atStart(double a, double k) const;
  // (death benefit, GMDB claim above the contract's own death benefit) of
  // deaths in month m; moves the premiums, face and base to the timing.
  std::pair<double, double> atTiming(int64_t m, double premium, double withdrawal, double a, double k);
  // Moves the state to the month's end: the face follows the face pattern
  // (f0 this month, f1 next), the base rolls on and may ratchet to e.
  void monthEnd(int64_t m, double f0, double f1, double e);
  // The net amount at risk; the state is unchanged.
  double nar(double a, double k) const;
  double narAfterWithdrawal(double a, double k, double withdrawal) const;

  double Face() const { return face; }
  double Premiums() const { return premiums; }
  double GMDBBase() const { return gmdb; }

 private:
  friend deathBenefitState newDeathBenefitState(const ModelPoint& mp, std::string_view opt, const DeathBenefitBasis& b,
                                                double tau, std::optional<double> premiumsPaid,
                                                std::optional<double> gmdbBase);
  double optionAmount(double a, double faceNow) const;
  double deathBenefit(double a, double k, double faceNow) const;
  void setRollUp(int64_t m);

  DBOption opt{};
  const DeathBenefitBasis* b = nullptr;
  const ModelPoint* mp = nullptr;
  double tau = 0;
  double vNAR = 1;
  double face = 0;
  double premiums = 0;
  double gmdb = 0;
  double rollTo = 1;
  double rollRest = 1;
};

// Sets up the state of one policy with cash-flow timing tau (a fraction of
// the month). premiumsPaid and gmdbBase are the contract's own when it
// carries them; else they are taken from the record or rebuilt from issue.
// The basis and record must outlive the state.
deathBenefitState newDeathBenefitState(const ModelPoint& mp, std::string_view opt, const DeathBenefitBasis& b,
                                       double tau, std::optional<double> premiumsPaid = std::nullopt,
                                       std::optional<double> gmdbBase = std::nullopt);

}  // namespace quorvelin::projection
