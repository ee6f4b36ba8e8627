// The monthly result buffer of one model point: its columns by projection
// month (month 0 starts the day after the valuation date) and the optional
// sub-records of the product features it carries, each absent when the
// record has no such feature.
//
//   CashFlows cf;
//   cf.InForce = {100, 98, 96};
//   cf.ETI = ETIFlows{.RolledMonth = 2, .Rolled = {{.ExpiryMonth = 140, .Lives = 1}}};
//   CashFlows copy = cf;   // a deep copy: sub-records and the rolled record too
//
// Counts are policies held as doubles; amounts are totals over the record's
// policies unless a member says per policy. Only the members read so far
// are here; the column framework adds the rest beside them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "modelpoint/rolled_av.h"

namespace quorvelin::projection {

// The expense and commission columns embedded in the buffer.
struct ExpenseFlows {
  bool Chargebacks = false;                     // the expenses carry commission chargebacks
  std::vector<double> CommissionBasePerPolicy{};  // by month

  bool operator==(const ExpenseFlows&) const = default;
};

// Payout annuity states: policies in each annuitant state by month, starting
// from the record's policy count, and the payment per policy by month.
struct AnnuityFlows {
  std::vector<double> BothAlive{};
  std::vector<double> PrimaryOnly{};
  std::vector<double> SecondaryOnly{};
  std::vector<double> RefundInForce{};
  std::vector<double> PaymentAmount{};

  bool operator==(const AnnuityFlows&) const = default;
};

// One cohort of policies on extended term at the roll month; totals of the
// cohort.
struct ETICohort {
  int64_t ExpiryMonth = 0;  // the policy month at whose start the cover ends
  double Lives = 0;
  double Amount = 0;
  double Endowment = 0;

  bool operator==(const ETICohort&) const = default;
};

struct ETIFlows {
  int64_t RolledMonth = 0;  // t when kept by a roll's projection
  std::vector<ETICohort> Rolled{};

  bool operator==(const ETIFlows&) const = default;
};

// Dividends and bonuses.
struct ParFlows {
  std::vector<double> PUAFace{};       // total by month
  std::vector<double> Accumulations{};  // total by month
  bool Bonus = false;                 // a bonus basis
  double RolledCredit = 0;            // premium credit per policy at the roll month
  double RolledCreditHeld = 0;        // premium credit held to the next anniversary, total
  int64_t RolledMonth = 0;

  bool operator==(const ParFlows&) const = default;
};

struct LoanFlows {
  std::vector<double> BalanceBOM{};  // loan balance at the start of each month, total

  bool operator==(const LoanFlows&) const = default;
};

struct RiderColumns {
  std::string Name{};
  bool Secondary = false;  // the rider covers a secondary life
  std::vector<double> InForce{};

  bool operator==(const RiderColumns&) const = default;
};

struct RiderFlows {
  std::vector<RiderColumns> ByRider{};
  // For an accelerated critical illness rider; empty otherwise.
  std::vector<double> ResidualInForce{};
  std::vector<double> CIIncidence{};

  bool operator==(const RiderFlows&) const = default;
};

struct GLWBFlows {
  bool operator==(const GLWBFlows&) const = default;
};
struct GraceFlows {
  bool operator==(const GraceFlows&) const = default;
};
struct SGFlows {
  bool operator==(const SGFlows&) const = default;
};

struct CashFlows {
  std::vector<double> InForce{};  // policies in force at the start of each month
  std::vector<double> Face{};     // per policy
  std::vector<double> Premiums{};
  std::vector<bool> PremiumDue{};
  std::vector<bool> AnnuityDue{};
  std::vector<double> CertainInForce{};
  projection::ExpenseFlows ExpenseFlows{};
  double RolledPremiumsPaid = 0;  // base premiums paid per policy through the roll month
  int64_t RolledPremiumsMonth = 0;
  std::optional<RolledAccountValue> RolledAV{};

  std::optional<AnnuityFlows> Annuity{};
  std::optional<ETIFlows> ETI{};
  std::optional<ParFlows> Par{};
  std::optional<LoanFlows> Loans{};
  std::optional<RiderFlows> Riders{};
  std::optional<GLWBFlows> GLWB{};
  std::optional<GraceFlows> Grace{};
  std::optional<SGFlows> SG{};

  bool operator==(const CashFlows&) const = default;
};

// One record's projection: the record as projected and its cash flows.
struct Result {
  projection::ModelPoint ModelPoint;
  CashFlows Flows;
};

}  // namespace quorvelin::projection
