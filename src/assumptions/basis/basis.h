// A product line's loaded liability basis: every input of its liability
// assumption file as a Varying value carrying its default, each product
// block built, and the file's provenance (files read, hash, format
// version, warnings).
//
//   LoadOptions opts{.Blocks = {"account_value"}, .Check = productCheck};
//   base::Result<Basis> b = LoadBasisWith("model/lob/term/liability.yaml", opts);
//   if (!b) return b.error();   // a file error alone, or every problem grouped:
//   // "model/lob/term/liability.yaml: 2 errors\n  required keys:\n    ..."
//   b->LapseScalar ...          // read-only from here on
//
// A load builds everything it can and reports every problem of the file
// together, in the groups "keys", "required keys", "assumption blocks",
// "checks" and "product". A returned Basis is never changed again: the
// projection's workers share it without locks.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assumptions/basis/policy_basis.h"
#include "assumptions/blocks/account_value.h"
#include "assumptions/blocks/cash_value_spec.h"
#include "assumptions/blocks/chargebacks.h"
#include "assumptions/blocks/death_benefit_spec.h"
#include "assumptions/blocks/dividends.h"
#include "assumptions/blocks/fixed_indexed_annuity.h"
#include "assumptions/blocks/indexed_universal_life.h"
#include "assumptions/blocks/interest_sensitive_whole_life.h"
#include "assumptions/blocks/limited_death_benefit.h"
#include "assumptions/blocks/policy_loans.h"
#include "assumptions/blocks/premium.h"
#include "assumptions/blocks/riders.h"
#include "assumptions/blocks/universal_life.h"
#include "assumptions/lapse/dynamic_lapse.h"
#include "assumptions/blocks/post_level_term.h"
#include "assumptions/lapse/read_lapse.h"
#include "assumptions/mortality/experience_mortality.h"
#include "assumptions/mortality/improvement.h"
#include "assumptions/mortality/rated_ages.h"
#include "assumptions/varying/select_ultimate.h"
#include "assumptions/varying/varying.h"
#include "base/error.h"
#include "scenarios/index_levels.h"
#include "scenarios/interest_rates.h"
#include "yamlx/extends.h"
#include "yamlx/path_keys.h"

namespace quorvelin::assumptions {

// Compiled once, in their blocks' sources.
extern template class Varying<CashValueSpec>;
extern template class Varying<DeathBenefitSpec>;
extern template class Varying<LimitedDeathBenefit>;
extern template class Varying<AccidentalDeathShare>;

// What a policy's extended term insurance covers.
enum class ETIAmount : uint8_t { FaceLessDebt = 0, Face = 1 };

// "face_less_debt" or "face".
std::string String(ETIAmount a);

struct Basis;

// The caller's settings of one load.
struct LoadOptions {
  // The index-level scenarios of IndexLevels replace those the blocks name.
  bool ReplaceIndex = false;
  std::shared_ptr<const scenarios::InterestRates> InterestRates{};
  std::shared_ptr<const scenarios::IndexLevels> IndexLevels{};
  // The projection supplies the scenarios: the blocks that read scenarios
  // take InterestRates and IndexLevels.
  bool ScenarioFromProjection = false;
  // Files merged over the loaded file, in order.
  std::vector<yamlx::Layer> Layers{};
  // The product's check; its errors form the group "product".
  std::function<base::Error(const Basis&)> Check{};
  // The blocks the product requires. endowment, account_value,
  // universal_life, fixed_indexed_annuity, indexed_universal_life and
  // interest_sensitive_whole_life, when absent from the file, are built
  // from an empty block; other names are ignored.
  std::vector<std::string> Blocks{};
};

struct Basis {
  std::string Name{};
  Varying<std::shared_ptr<const SelectUltimateTable>> MortalityTable{};
  bool NoMortalityTable = false;
  bool PrudentMortality = false;
  Varying<double> MortalityScalar{};
  Varying<double> MortalityAdditive{};
  std::optional<RatedAgeGrading> MortalityRatedAgeGradeOff{};
  MonthlyMethod MortalityMonthly = MonthlyMethod::Exponential;
  Varying<MortalityImprovement> Improvement{};
  Varying<std::vector<double>> LapseByPolicyYear{};
  Varying<std::vector<double>> PaidUpLapseByPolicyYear{};
  Varying<double> LapseScalar{};
  Varying<double> LapseAdditive{};
  Varying<double> PaidUpLapseScalar{};
  Varying<double> PaidUpLapseAdditive{};
  MonthlyMethod LapseMonthly = MonthlyMethod::Exponential;
  bool LapseBeforePremium = false;
  bool LapseAtHorizon = false;
  Varying<std::vector<double>> LapseSkew{};
  Varying<std::shared_ptr<const assumptions::DynamicLapse>> DynamicLapse{};
  Varying<double> ETIElection{};
  assumptions::ETIAmount ETIAmount = ETIAmount::FaceLessDebt;
  Varying<double> ETIMortalityScalar{};
  Varying<double> MaturityAge{};
  double DiscountRate = 0;
  Varying<double> ExpensePerPolicyPA{};
  Varying<double> ExpensePctPremium{};
  Varying<double> ExpensePctAV{};
  Varying<double> PremiumTax{};
  Varying<double> ExpenseInflation{};
  Varying<double> AcqPerPolicy{};
  Varying<double> AcqPer1000Face{};
  Varying<double> AcqPctFirstYear{};
  Varying<double> CommissionUpfront{};
  Varying<std::vector<double>> CommissionTrail{};
  Varying<double> CommissionUpfrontPctAV{};
  Varying<std::vector<double>> CommissionTrailPctAV{};
  std::optional<assumptions::Chargebacks> Chargebacks{};
  std::optional<assumptions::PostLevelTerm> PostLevelTerm{};
  Varying<CashValueSpec> CashValues{};
  Varying<DeathBenefitSpec> DeathBenefit{};
  Varying<assumptions::LimitedDeathBenefit> LimitedDeathBenefit{};
  Varying<assumptions::AccidentalDeathShare> AccidentalDeathShare{};
  std::optional<assumptions::AccountValue> AccountValue{};
  std::optional<assumptions::UniversalLife> UniversalLife{};
  std::optional<assumptions::FixedIndexedAnnuity> FixedIndexedAnnuity{};
  std::optional<InterestSensitiveWholeLife> ISWL{};
  std::optional<assumptions::IndexedUniversalLife> IndexedUniversalLife{};
  std::shared_ptr<const assumptions::Premium> Premium{};
  std::optional<assumptions::Dividends> Dividends{};
  std::shared_ptr<const assumptions::Endowment> Endowment{};
  std::vector<std::shared_ptr<const assumptions::Rider>> Riders{};
  std::optional<assumptions::PolicyLoans> PolicyLoans{};
  std::string SourceFile{};
  int64_t FormatVersion = 1;
  std::vector<std::string> SourceFiles{};
  std::string SourceSHA256{};
  std::vector<yamlx::PathValue> InputFiles{};
  std::vector<std::string> Warnings{};
  std::vector<std::string> Operators{};
  bool ScenariosFromProjection = false;
  std::shared_ptr<const scenarios::InterestRates> ProjectionInterestRates{};

  // ---- one policy (basis_for.cpp) ----
  // Every input resolved for the policy: the zero PolicyBasis and the error
  // on any failure. No file access, no table load: rules are matched and
  // values copied, so workers resolve one basis at once without locks.
  base::Result<PolicyBasis> For(const Policy& p) const;
  // The policy's mortality, as far as it resolved even with the error.
  base::Outcome<ExperienceMortality> MortalityFor(const Policy& p) const;
  // Appends the tables in which the record's issue age must be found
  // (PolicyBasis::IssueAgeTables' order), resolved for the policy alone; a
  // table that does not resolve is left out.
  std::vector<SelectUltimateTable> IssueAgeTablesFor(const Policy& p, std::vector<SelectUltimateTable> dst) const;
  // A per-record maturity age, or a fixed one above 0.
  bool matures() const;
  // The first rider of the list whose name is `name`, byte for byte; null
  // for none.
  const assumptions::Rider* Rider(std::string_view name) const;
  // A fixed improvement with a scale or a rate other than 0.
  bool HasImprovement() const;
  // A per-record ETI election, or a fixed one of 1.
  bool ElectsETI() const;

  // ---- scenarios (basis_scenarios.cpp) ----
  // The scenario set the basis reads and its scenario number (none and 0).
  std::pair<scenarios::InterestRatesPtr, int64_t> InterestScenarios() const;
  // The crediting settings of the basis's account-value family block.
  std::vector<AVCrediting> CreditingRules() const;
  // Whether an input reads a rate from a scenario.
  bool ReadsScenario() const;
  // The index-level scenarios of the indexed annuity block, else of the
  // indexed UL block, with that block's scenario number (none and 0).
  std::pair<scenarios::IndexLevelsPtr, int64_t> IndexScenarios() const;
  // The layout file of the interest scenarios, else of the index
  // scenarios; empty when the basis reads neither.
  std::string ScenarioFile() const;
  // The index names the strategies of the named blocks use (of
  // "fixed_indexed_annuity" and of "indexed_universal_life"'s indexed part),
  // each once, sorted; none for a product that reads neither block.
  std::vector<std::string> IndexNames(const std::vector<std::string>& blocks) const;
  // Whether a crediting rule reads the asset portfolio's earned rate.
  bool ReadsEarnedRate() const;

  // ---- validation (basis_validate.cpp), at load before the basis is shared ----
  // Every failure, one a line; checks are installed on values read per record.
  base::Error validate();
  base::Error validateDynamicLapse();
  // The premium block against the product the other blocks describe
  // (validatePremium of premium.h); none without a premium block.
  base::Error validatePremium() const;
  base::Error validateLoans() const;
  // Cash values that fall to 0 under policy loans; none without loans.
  std::vector<std::string> loanCashValueWarnings() const;

  // InterestScenarios, leaving out the loans' own set unless `withLoans`.
  std::pair<scenarios::InterestRatesPtr, int64_t> interestScenarios(bool withLoans) const;
  base::Outcome<ExperienceMortality> mortalityFor(const Policy& p, bool& hasTable) const;

  // The inputs the generic walks (attribute uses, class coverage, numeric
  // lists) enter. The members of WalkSkips are left out, each for its
  // reason; the provenance fields are not inputs.
  template <class V>
  void visitFields(V&& v) {
    v("name", Name);
    v("mortality_table", MortalityTable);
    v("mortality_scalar", MortalityScalar);
    v("mortality_additive", MortalityAdditive);
    v("mortality_rated_age_grade_off", MortalityRatedAgeGradeOff);
    v("improvement", Improvement);
    v("lapse_by_policy_year", LapseByPolicyYear);
    v("paid_up_lapse_by_policy_year", PaidUpLapseByPolicyYear);
    v("lapse_scalar", LapseScalar);
    v("lapse_additive", LapseAdditive);
    v("paid_up_lapse_scalar", PaidUpLapseScalar);
    v("paid_up_lapse_additive", PaidUpLapseAdditive);
    v("lapse_skew", LapseSkew);
    v("dynamic_lapse", DynamicLapse);
    v("eti_election", ETIElection);
    v("eti_mortality_scalar", ETIMortalityScalar);
    v("maturity_age", MaturityAge);
    v("discount_rate", DiscountRate);
    v("expense_per_policy_pa", ExpensePerPolicyPA);
    v("expense_pct_premium", ExpensePctPremium);
    v("expense_pct_av", ExpensePctAV);
    v("premium_tax", PremiumTax);
    v("expense_inflation", ExpenseInflation);
    v("acq_per_policy", AcqPerPolicy);
    v("acq_per_1000_face", AcqPer1000Face);
    v("acq_pct_first_year", AcqPctFirstYear);
    v("commission_upfront", CommissionUpfront);
    v("commission_trail", CommissionTrail);
    v("commission_upfront_pct_av", CommissionUpfrontPctAV);
    v("commission_trail_pct_av", CommissionTrailPctAV);
    v("chargebacks", Chargebacks);
    v("post_level_term", PostLevelTerm);
    v("cash_values", CashValues);
    v("death_benefit", DeathBenefit);
    v("limited_death_benefit", LimitedDeathBenefit);
    v("accidental_death_share", AccidentalDeathShare);
    v("account_value", AccountValue);
    v("universal_life", UniversalLife);
    v("fixed_indexed_annuity", FixedIndexedAnnuity);
    v("interest_sensitive_whole_life", ISWL);
    v("indexed_universal_life", IndexedUniversalLife);
    v("premium", Premium);
    v("dividends", Dividends);
    v("endowment", Endowment);
    v("policy_loans", PolicyLoans);
    v("riders", Riders);
  }
};

// The members Basis::visitFields leaves out, under the keys the walk would
// give them, and why. What reads the walk (AttributeUsesOf<Basis>, class
// coverage, numeric lists) sees nothing of these members: a member leaves
// this list in the change that gives its record a field list and visits it.
struct skippedMember {
  std::string_view key;
  std::string_view reason;
};
inline constexpr std::array<skippedMember, 0> WalkSkips{};

struct block;
struct liabilityFile;

// The text after "%s: " in each reduced paid-up refusal and in the ETI one.
inline constexpr std::string_view noReducedPaidUp =
    "reduced paid-up is not supported; a lapse takes the cash value or extended term (eti_election 0 or 1)";

// Adds to the collector one refusal per reduced paid-up key the file gives:
// rpu_election unless every value is a fixed 0, rpu_basis and
// rpu_min_premium_years whenever given.
void refuseReducedPaidUp(block& req, const liabilityFile& f);

// Whether the key occurs in the message where it begins the text or
// follows a character other than a letter, digit, '_' or '.', and ends the
// text or is followed by one other than a letter, digit or '_'. An empty
// key is mentioned by nothing.
bool mentionsKey(std::string_view msg, std::string_view key);

// The block failures, with the builders' "is not in strategies" errors that
// a shortened strategies list explains replaced by one explanation per
// list; the failures unchanged when no list was shortened.
std::vector<base::Error> explainShortLists(std::vector<base::Error> failures,
                                           const std::vector<yamlx::ShortList>& shortLists,
                                           std::string_view liabilityPath);

// The multiplier `v` gives the policy: 1 without rules, and 1 where a
// table that declares no blank value has no row for it.
base::Result<double> scalarFor(const Varying<double>& v, const Policy& p);
// 0 or 1; anything else is refused with the reduced paid-up text.
base::Error CheckETIElection(double x);
// Loading steps that finish a built basis. A limited death benefit that
// pays the full face on accidental deaths, in a basis whose accidental share
// has no fixed value, gets one open band of share 0 (no death counts as
// accidental); a benefit read per record is checked policy by policy.
void defaultAccidentalShare(Basis& b);
// With the projection's scenarios the loans drop a set of their own; then,
// when no block reads a set, the loans read `opts.InterestRates`.
void settleLoanScenarios(Basis& b, const LoadOptions& opts);
// The basis of business issued `months` into the projection: a copy whose
// blocks read their scenarios from that month on, the rows shared with `b`'s
// sets (each set shifted once, so blocks that shared a set still do).
// Below 1 month, `b` itself.
std::shared_ptr<const Basis> ShiftScenarios(const std::shared_ptr<const Basis>& b, int64_t months);

// Loads the liability assumption file at `path`. On failure, a file that
// cannot be found or read anywhere in it (the file, a base, a layer, a
// table) is returned alone; otherwise the load's grouped error.
base::Result<Basis> LoadBasisWith(const std::string& path, const LoadOptions& opts);

}  // namespace quorvelin::assumptions

// The basis's field walk is built once, in basis.cpp.
namespace quorvelin::base {
extern template const TypeDesc& typeDesc<assumptions::Basis>();
extern template const FieldTable& fieldTable<assumptions::Basis>();
}  // namespace quorvelin::base
