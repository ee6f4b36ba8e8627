// A record's premiums: its mode, the premium pattern the product adds, and
// the premium that falls due, is planned and is paid in each policy month.
//
//   ModelPoint mp;   // annual, 10 years, 120 a payment
//   mp.PremiumMode = "annual"; mp.PayYears = 10; mp.ModalPremium = 120;
//   mp.PremiumDue(108);        // true
//   mp.PremiumDue(120);        // false: past the paying term
//   mp.PremiumAt(12, 0);       // 120
//   ParsePremiumMode("weekly") // premium_mode "weekly" must be single, annual, semiannual, quarterly or monthly
//
// Patterns are shared by the copies of a record and never changed once it is
// projected; a record that needs different rules gets a new pattern.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assumptions/blocks/cash_value_spec.h"
#include "assumptions/blocks/death_benefit_spec.h"
#include "assumptions/blocks/policy_premium.h"
#include "assumptions/blocks/post_level_term.h"
#include "assumptions/varying/policy.h"
#include "assumptions/varying/yearlist.h"
#include "base/error.h"
#include "modelpoint/modelpoint.h"
#include "modelpoint/target_commissions.h"

namespace quorvelin::projection {

// The accepted modes, in the order messages list them.
extern const std::vector<std::string_view> premiumModes;

// 12, 12, 6, 3, 1 for single, annual, semiannual, quarterly, monthly; 12 for
// an empty or unknown mode.
int64_t MonthsBetweenPayments(std::string_view mode);
// 1, 1, 2, 4, 12 likewise; 1 for an empty or unknown mode.
int64_t PaymentsPerYear(std::string_view mode);

// The mode the text names, trimmed and lower-cased; else the choice error
// for "premium_mode" quoting the text as passed.
base::Result<PremiumMode> ParsePremiumMode(std::string_view text);

// Pays the premium that keeps a universal life record's secondary
// guarantees (the "minimum" premium pattern). The universal life projection
// implements it per record; it may note months without a governing
// guarantee, so it is not const.
class MinimumPayer {
 public:
  virtual ~MinimumPayer() = default;
  // The premium of policy month m with n payments a year.
  virtual double premium(int64_t m, int64_t n) = 0;
};

// A record's premium rules from the product's premium block. Lists by
// policy year repeat their last entry and are read through their index.
struct PremiumPattern {
  std::string Type{};   // "fixed_amount" (or empty), "fixed_pct", "rate_per_1000"
  std::string PctOf{};  // "face" or "account_value"
  assumptions::RepeatingVector PctByPolicyYear{};
  assumptions::ListIndex PctIndex{};
  assumptions::ListIndex FrontEndLoadIndex{};
  assumptions::ListIndex BonusIndex{};
  assumptions::ListIndex PersistencyIndex{};
  assumptions::RepeatingVector FrontEndLoad{};
  assumptions::RepeatingVector Bonus{};
  std::shared_ptr<const TargetCommissions> LoadSplit{};  // the load split at the target premium
  double PerPremiumCharge = 0;
  assumptions::RepeatingVector Persistency{};  // share of the planned premium paid
  int64_t StopAge = 0;                         // no premium from this attained age; 0: none
  std::shared_ptr<MinimumPayer> minimum{};
  bool SingleCharges = false;  // loads and bonus apply to a single premium too
  bool OnePayYear = false;     // governs a periodic premium paid for one year
  assumptions::RepeatingVector ScaleByPolicyYear{};
  assumptions::RepeatingVector RatePer1000{};
  double PolicyFee = 0;  // annual, added to a rate_per_1000 premium
  assumptions::ModalFactors ModalFactors{};

  // Every failure of the pattern, one a line; none when it is sound.
  base::Error Validate() const;
  // The smaller of charge × persistency and the premium P.
  double perPremium(int64_t m, double charge, double P) const;
};

// A new pattern carrying the basis' policy premium; the rest empty or off.
PremiumPattern patternFromBasis(const assumptions::PolicyPremium& p);

// The post-level annual renewable term premiums of a record.
struct artPremiums {
  int64_t from = 0;  // first ART month: the end of the level cover
  int64_t end = 0;   // month the ART period ends
  assumptions::ARTScale scale{};
  double fee = 0;
  double levelFee = 0;
  assumptions::ModalFactors factors{};
  std::string basis{};  // "gross_annual" or "per_1000_excluding_fee"
  assumptions::PolicyPLT plt{};
};

// The loads of one record's projection. Its split counts the premiums of the
// policy year in progress: call charges once per month, in month order.
struct premiumLoads {
  const ModelPoint* mp = nullptr;
  std::optional<targetSplit> split{};
  const PremiumPattern* alt = nullptr;  // loads that apply instead of the record's own

  // (load rate, bonus rate) on the premium paid, P × s, in month m.
  std::pair<double, double> charges(int64_t m, double P, double s);
};

premiumLoads newPremiumLoads(const ModelPoint& mp);
premiumLoads newPremiumLoadsOn(const ModelPoint& mp, const PremiumPattern& alt);

// The annual premium of a rate_per_1000 cell; 0 without such a premium.
double RateAnnualPremium(const ModelPoint& mp, const assumptions::PolicyPremium* p);

// What FirstYearPremium reads of a record's resolved liability basis; each
// term may be absent.
struct ResolvedPremiumTerms {
  std::shared_ptr<const assumptions::PolicyPremium> Premium{};
  std::shared_ptr<const assumptions::PolicyPLT> PLT{};
  std::shared_ptr<const assumptions::DeathBenefitSpec> DeathBenefit{};
};
// Resolves the basis for one record's rule subject.
using PremiumBasis = std::function<base::Result<ResolvedPremiumTerms>(const assumptions::Policy&)>;

// The premiums of the twelve policy months from the paid-to point, the
// record put at those durations and given the basis' terms it lacks. The
// record is taken by value: the caller's copy is never changed.
double FirstYearPremium(ModelPoint mp, const PremiumBasis* basis, int64_t durationMonths, int64_t paidMonths);

}  // namespace quorvelin::projection
