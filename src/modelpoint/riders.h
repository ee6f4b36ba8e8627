// A record's riders as the projection holds them: each attached rider
// resolved for the record with its amount, the accelerated critical
// illness rider among them, and the secondary life; and what the product
// loop records for the riders' commission chargebacks.
//
//   riderPolicy rp;                      // made by the engine (newRiderPolicy)
//   if (rp.ci != nullptr) rp.ci->amount; // the share of the face accelerated
//
// A rider policy is built once per record and read-only afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "assumptions/blocks/riders.h"

namespace quorvelin::projection {

struct SecondaryLife;

// One rider a record attaches, resolved for the record.
struct attachedRider {
  assumptions::PolicyRider rider{};
  double amount = 0;  // the record's amount; 0 when it gave none

  const assumptions::Rider& def() const { return *rider.Rider; }
  // A term rider on a secondary life.
  bool secondary() const { return def().Kind == "term" && def().Life == "secondary"; }
};

// A record's riders, in the record's order.
struct riderPolicy {
  std::vector<attachedRider> riders{};
  const attachedRider* ci = nullptr;  // the accelerated critical illness rider, or null
  std::shared_ptr<const SecondaryLife> life{};

  riderPolicy() = default;
  // `ci` points into `riders`: a copy points into its own.
  riderPolicy(const riderPolicy& o) : riders(o.riders), life(o.life) {
    if (o.ci != nullptr) ci = &riders[static_cast<size_t>(o.ci - o.riders.data())];
  }
  riderPolicy& operator=(const riderPolicy&) = delete;
};

// One month's exits for the rider commissions' chargebacks.
struct chargebackExits {
  double onBase = 0;  // multiplier of the month's new per-policy commission base
  double onLast = 0;  // multiplier of the previous month's base: lapses before the premium
  double payers = 0;  // lives that paid the month's premium
  double paid = 0;    // rider commission of the month that counts for chargebacks

  friend bool operator==(const chargebackExits&, const chargebackExits&) = default;
};

}  // namespace quorvelin::projection
