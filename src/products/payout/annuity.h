// The payout annuity loop: a `spia` record projected month by month through
// its joint-life states (both lives, primary only, secondary only, certain
// payments after the last death, an installment refund after it), with
// survivor payments reduced by the survivor share, cost-of-living
// increases, cash and installment refunds, a return-of-premium death
// benefit during a deferral and extra lump sums.
//
//   std::unique_ptr<CashFlows> cf = e.NewCashFlows();   // one per worker, reused
//   QV_ASSIGN_OR_RETURN(Summary s, e.projectAnnuity(mp, pb, *cf));
//   cf->Annuity->PrimaryOnly[12];   // contracts with the primary alone at month 12
//   Values(cf->Annuity, 12);            // the fourteen columns of month 12
//
// A worker's buffer keeps the loop's scratch (the payment schedule, the
// inflation index, the mortality schedules and the refund ledger's lists)
// and the annuity flows: a record of the same horizon allocates nothing,
// whatever its refund.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "assumptions/mortality/experience_mortality.h"
#include "engine/engine.h"
#include "engine/project.h"
#include "modelpoint/annuityschedule.h"
#include "modelpoint/cashflows.h"

namespace quorvelin::engine {

using projection::AnnuityFlows;
using projection::PaymentSchedule;

// Contracts by state.
struct annuityStates {
  double both = 0;       // both lives alive (joint annuities only)
  double primary = 0;    // only the primary alive; a single life's annuitant
  double secondary = 0;  // only the secondary alive
  double certain = 0;    // every annuitant dead, certain payments left
  double refund = 0;     // every annuitant dead, an installment refund left

  double alive() const { return both + primary + secondary; }
};

// Contracts that became survivors in one month, with what each was paid so far.
struct survivorCohort {
  double count = 0;
  double paid = 0;
};
// Contracts paying an installment refund, with the premium still to give back.
struct refundCohort {
  double count = 0;
  double left = 0;
};

// One month of the refund ledger, all contracts.
struct ledgerMonth {
  double deaths1 = 0, deaths2 = 0;
  double ended = 0;       // contracts whose last life died
  double lumpSums = 0;    // cash refunds
  double payments = 0;    // all annuity payments
  double survivor = 0;    // payments to survivors
  double refundPaid = 0;  // installment refund payments
  double expiries = 0;    // contracts that leave with nothing more to pay
  double exits = 0;       // contracts that end on a death with nothing more to pay
  annuityStates after{};  // the ledger's states at the month's end
};

// The states of a joint annuity with a refund and a reduced survivor
// payment: each survivor's refund depends on how long it received the
// reduced payment, so survivors are kept by the month they became so.
struct refundLedger {
  double fP = 1, fS = 0;
  double premium = 0;
  bool cash = false;
  bool rop = false;
  int64_t last = 0;
  double both = 0;
  std::vector<survivorCohort> primary, secondary;
  std::vector<refundCohort> refund;
  std::vector<survivorCohort> endedGroups;  // the month's working list

  // Empties the ledger, keeping its lists' storage.
  void clear();
  // Moves the ledger through projection month t, policy month pm, with the
  // primary and secondary monthly rates.
  ledgerMonth month(const PaymentSchedule& s, int64_t t, int64_t pm, double q1, double q2);
  annuityStates states() const;
};

// What the payout annuity loop keeps on a worker's buffer from one record
// to the next.
struct annuityScratch final : projection::loopSpace {
  PaymentSchedule schedule{};
  std::vector<double> inflation{};
  assumptions::MortalitySchedule primary{}, secondary{};
  refundLedger ledger{};
};

// The buffer's annuity flows and scratch for the next record of n months:
// made on first use, then every column cleared in place.
std::pair<AnnuityFlows&, annuityScratch&> annuityFlows(CashFlows& cf, int64_t n);

// The fourteen values of month t in column order; fourteen zeros for an
// absent record.
std::array<double, 14> Values(const std::optional<AnnuityFlows>& f, size_t t);

}  // namespace quorvelin::engine
