// A model point: one in-force record seen as a contract, with the values
// every product loop derives from it.
//
//   ModelPoint mp;
//   mp.IssueAge = 60;
//   mp.Traditional.CoverageYears = 10;
//   mp.Traditional.CoverageToAge = 65;
//   mp.CoverageMonths();   // 60: the earlier end of cover
//   mp.Policy();           // the rule subject: clock start 0, duration DurationMonths
//
//   mp.Validate();                 // the first refusal, a layout::FieldError naming the fields
//   mp.validateProduct("term");    // the record against its product
//
//   EffectiveIssueDate(d("2020-03-15"), d("2024-12-31"));   // 2020-03-01
//   ValuationDuration(d("2020-03-15"), d("2024-12-31"));    // 58
//
// A ModelPoint is a value: the reader and every worker copy it once per
// record, so the copy is kept cheap. Terms shared between records (premium
// pattern, face pattern, product terms, lump sums) are read-only shared
// pointers; optional numbers are std::optional, since absent is not 0; dates
// are optional, since a default base::Date is 1970-01-01, a real issue date.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assumptions/varying/policy.h"
#include "assumptions/varying/select_ultimate.h"
#include "assumptions/varying/sex.h"
#include "base/date.h"
#include "base/error.h"

namespace quorvelin::assumptions {
struct PolicyPLT;
struct LimitedDeathBenefit;
struct AccidentalDeathShare;
struct PolicyEndowment;
struct Basis;
}  // namespace quorvelin::assumptions

namespace quorvelin::projection {

struct FacePattern;
struct PremiumPattern;
struct artPremiums;
struct LumpSchedule;
struct PaymentSchedule;
struct DepositYears;
struct ModelPoint;
struct GLWBTerms;

// A premium frequency: "single", "annual", "semiannual", "quarterly",
// "monthly", or empty when none is given (read as annual).
using PremiumMode = std::string;

// A record already on extended term.
struct ETIStatus {
  double Amount = 0;         // death benefit per policy on extended term
  int64_t ExpiryMonth = 0;   // policy month the extended cover ends
  double Endowment = 0;

  template <class V>
  void visitFields(V&& v) {
    v("amount", Amount);
    v("expiry_month", ExpiryMonth);
    v("endowment", Endowment);
  }

  // The record checks of a record on extended term: no premium-paying
  // values beside it, amounts not negative, a cover end above month 0.
  base::Error validate(const ModelPoint& mp) const;
};

struct TraditionalTerms {
  bool ROP = false;
  bool Graded = false;
  int64_t ROPYears = 0;
  double ROPInterest = 0;
  std::string ROPPaidOn;  // "death" or "expiry"; empty until resolveROP settles it
  double ROPPct = 0;      // share returned at expiry; 0 means the whole
  std::shared_ptr<const ETIStatus> ETI;
  std::vector<double> GradedPcts;
  int64_t CoverageYears = 0;  // 0: no limit
  int64_t CoverageToAge = 0;  // 0: no limit
  int64_t PLTToAge = 0;       // 0: no post-level term
  std::shared_ptr<const projection::FacePattern> FacePattern;
  int64_t MaturityAge = 0;  // 0: none
  std::shared_ptr<const assumptions::LimitedDeathBenefit> Limit;
  std::shared_ptr<const assumptions::AccidentalDeathShare> AccidentalShare;
  int64_t FaceChangeYear = 0;  // 0: no change
  double FaceBeforeChange = 0;
  std::shared_ptr<const assumptions::PolicyEndowment> Endowment;

  // FacePattern, Limit, AccidentalShare and Endowment are product terms
  // shared between records and declared elsewhere: left out of the list.
  template <class V>
  void visitFields(V&& v) {
    v("rop", ROP);
    v("graded", Graded);
    v("rop_years", ROPYears);
    v("rop_interest", ROPInterest);
    v("rop_paid_on", ROPPaidOn);
    v("rop_pct", ROPPct);
    v("eti", ETI);
    v("graded_pcts", GradedPcts);
    v("coverage_years", CoverageYears);
    v("coverage_to_age", CoverageToAge);
    v("plt_to_age", PLTToAge);
    v("maturity_age", MaturityAge);
    v("face_change_year", FaceChangeYear);
    v("face_before_change", FaceBeforeChange);
  }
};

struct AnnuityTerms {
  std::string BenefitType;
  int64_t DeferralMonths = 0;
  int64_t RatedYears = 0;
  std::string Form;
  double Payment = 0;
  PremiumMode Frequency;
  int64_t CertainYears = 0;
  int64_t TemporaryYears = 0;
  bool Joint = false;
  bool DeferralGiven = false;
  assumptions::Sex JointSex = assumptions::Sex::Male;
  int64_t JointIssueAge = 0;
  double SurvivorPct = 0;
  std::string ReduceOn;
  std::string Status;
  std::string Timing;
  std::optional<base::Date> FirstPaymentDate;
  double COLARate = 0;
  std::string COLAType;
  std::string Refund;
  std::string DeferralDeathBenefit;
  double ROPInterest = 0;
  double PaymentsToDate = 0;
  bool PaymentsToDateGiven = false;
  std::string PaymentBasis;
  std::string Impairment;
  double UnderwrittenLE = 0;
  double MedicalLEReduction = 0;
  bool MedicalLEReductionGiven = false;
  std::shared_ptr<const LumpSchedule> LumpSums;

  // LumpSums, shared between the copies of a record, is left out of the list.
  template <class V>
  void visitFields(V&& v) {
    v("benefit_type", BenefitType);
    v("deferral_months", DeferralMonths);
    v("rated_years", RatedYears);
    v("form", Form);
    v("payment", Payment);
    v("frequency", Frequency);
    v("certain_years", CertainYears);
    v("temporary_years", TemporaryYears);
    v("joint", Joint);
    v("deferral_given", DeferralGiven);
    v("joint_sex", JointSex);
    v("joint_issue_age", JointIssueAge);
    v("survivor_pct", SurvivorPct);
    v("reduce_on", ReduceOn);
    v("status", Status);
    v("timing", Timing);
    v("first_payment_date", FirstPaymentDate);
    v("cola_rate", COLARate);
    v("cola_type", COLAType);
    v("refund", Refund);
    v("deferral_death_benefit", DeferralDeathBenefit);
    v("rop_interest", ROPInterest);
    v("payments_to_date", PaymentsToDate);
    v("payments_to_date_given", PaymentsToDateGiven);
    v("payment_basis", PaymentBasis);
    v("impairment", Impairment);
    v("underwritten_le", UnderwrittenLE);
    v("medical_le_reduction", MedicalLEReduction);
    v("medical_le_reduction_given", MedicalLEReductionGiven);
  }

  // The record's lump sums against its other terms (annuity_checks.cpp).
  base::Error checkLumpSums(std::string_view id) const;
  // The impaired-life inputs.
  base::Error checkImpairment(std::string_view id) const;

  // Facts and labels the schedule, the projection, the reserves and the
  // policy summary read.
  bool HasLumpSums() const;
  int64_t LastLumpMonth() const;  // -1 without lump sums
  // The words a blank cell stands for given back: "both_alive" or "alive",
  // "immediate", "none".
  std::string_view StatusLabel() const;
  std::string_view TimingLabel() const;
  std::string_view RefundLabel() const;
  // The share of the payment that goes on while only the primary, and while
  // only the secondary annuitant lives.
  struct Shares {
    double primary = 1;
    double secondary = 0;
  };
  Shares SurvivorFactors() const;
  // A refund on a joint annuity one of whose shares lies strictly between 0
  // and 1: what a survivor is refunded depends on when the first death was.
  bool ReducedRefund() const;
  // The payments made cannot be rebuilt without payments_to_date.
  bool needsPaymentsToDate() const;
  // The increase factor of payment n (0 the first) at k months between
  // payments: one step on each whole anniversary of the first payment.
  double colaFactor(int64_t n, int64_t k) const;
};

// A cell's withdrawing GLWB pool, carried on the record of its policies not
// withdrawing.
struct GLWBPoolTerms {
  double Policies = 0;
  std::vector<double> Values;
  double Base = 0;
  double Amount = 0;
  std::optional<double> RollUpBase;
  std::optional<double> MinimumCashValue;

  template <class V>
  void visitFields(V&& v) {
    v("policies", Policies);
    v("values", Values);
    v("base", Base);
    v("amount", Amount);
    v("roll_up_base", RollUpBase);
    v("minimum_cash_value", MinimumCashValue);
  }

  // The pool's terms against the record that carries it (id for messages).
  base::Error check(std::string_view id, const GLWBTerms& g) const;
};

struct GLWBTerms {
  std::optional<double> BenefitBase;  // absent: the account value
  bool WithdrawalsStarted = false;
  std::optional<int64_t> StartAge;
  std::string Rider;
  int64_t RollUpYears = 0;
  std::optional<double> GuaranteedAmount;
  double Utilised = 0;
  std::optional<double> RollUpBase;
  std::shared_ptr<const GLWBPoolTerms> Withdrawing;

  template <class V>
  void visitFields(V&& v) {
    v("benefit_base", BenefitBase);
    v("withdrawals_started", WithdrawalsStarted);
    v("start_age", StartAge);
    v("rider", Rider);
    v("roll_up_years", RollUpYears);
    v("guaranteed_amount", GuaranteedAmount);
    v("utilised", Utilised);
    v("roll_up_base", RollUpBase);
    v("withdrawing", Withdrawing);
  }
};

struct AccountValueTerms {
  double Value = 0;
  std::optional<double> MinimumCashValue;
  std::optional<double> CreditedRate;
  GLWBTerms GLWB;
  std::shared_ptr<const DepositYears> FundByDepositYear;  // absent: no shares by deposit year

  // FundByDepositYear, shared between records, is left out of the list.
  template <class V>
  void visitFields(V&& v) {
    v("value", Value);
    v("minimum_cash_value", MinimumCashValue);
    v("credited_rate", CreditedRate);
    v("glwb", GLWB);
  }
};

struct GraceTerms {
  std::optional<int64_t> MonthsInDefault;
  double ArrearsFees = 0;
  double ArrearsCOI = 0;

  template <class V>
  void visitFields(V&& v) {
    v("months_in_default", MonthsInDefault);
    v("arrears_fees", ArrearsFees);
    v("arrears_coi", ArrearsCOI);
  }

  bool operator==(const GraceTerms&) const = default;
};

struct UniversalLifeTerms {
  std::string DBOption;  // "level", "increasing", "return_of_premium" or empty
  double TargetPremium = 0;
  std::optional<double> SurrenderChargeFace;
  std::optional<double> InitialFace;
  std::string SGStatus;
  GraceTerms Grace;
  std::vector<std::string> SGLostGuarantees;
  std::vector<std::string> SGFailedLastTest;
  std::vector<std::optional<double>> ShadowAccountValues;
  std::vector<std::optional<double>> SGPremiumsPaid;
  std::vector<std::optional<double>> SGMinimumDue;
  std::optional<double> SGSpecifiedPremium;
  std::optional<double> SGDeficit;
  std::string PremiumPattern;

  template <class V>
  void visitFields(V&& v) {
    v("db_option", DBOption);
    v("target_premium", TargetPremium);
    v("surrender_charge_face", SurrenderChargeFace);
    v("initial_face", InitialFace);
    v("sg_status", SGStatus);
    v("grace", Grace);
    v("sg_lost_guarantees", SGLostGuarantees);
    v("sg_failed_last_test", SGFailedLastTest);
    v("shadow_account_values", ShadowAccountValues);
    v("sg_premiums_paid", SGPremiumsPaid);
    v("sg_minimum_due", SGMinimumDue);
    v("sg_specified_premium", SGSpecifiedPremium);
    v("sg_deficit", SGDeficit);
    v("premium_pattern", PremiumPattern);
  }

  // Whether any secondary-guarantee field is given.
  bool HasSecondaryGuaranteeFields() const;
};

// Index strategies, in strategy order.
struct FIATerms {
  std::vector<std::string> Strategies;
  std::vector<double> Values;
  std::vector<std::optional<double>> CurrentRates;
  std::optional<int64_t> TermMonthsElapsed;
  std::vector<std::optional<double>> ReturnsToDate;
  std::vector<std::optional<double>> AverageSum;
  std::vector<std::optional<double>> AverageMonths;
  std::vector<std::optional<double>> AverageStart;
  std::vector<double> PremiumAllocation;

  // The strategy shares the record reports: its premium allocation when it
  // has one share per strategy and every strategy value is 0, else its values.
  std::vector<double> ReportedShares() const;

  template <class V>
  void visitFields(V&& v) {
    v("strategies", Strategies);
    v("values", Values);
    v("current_rates", CurrentRates);
    v("term_months_elapsed", TermMonthsElapsed);
    v("returns_to_date", ReturnsToDate);
    v("average_sum", AverageSum);
    v("average_months", AverageMonths);
    v("average_start", AverageStart);
    v("premium_allocation", PremiumAllocation);
  }
};

struct ISWLTerms {
  std::optional<double> GuaranteedFund;
  double IncreasedFace = 0;  // sum assured bought with excess interest

  template <class V>
  void visitFields(V&& v) {
    v("guaranteed_fund", GuaranteedFund);
    v("increased_face", IncreasedFace);
  }
};

struct ParTerms {
  std::string DividendOption;
  double PUAFace = 0;
  double DividendAccumulations = 0;
  double PremiumCredit = 0;
  double PremiumCreditHeld = 0;

  template <class V>
  void visitFields(V&& v) {
    v("dividend_option", DividendOption);
    v("pua_face", PUAFace);
    v("dividend_accumulations", DividendAccumulations);
    v("premium_credit", PremiumCredit);
    v("premium_credit_held", PremiumCreditHeld);
  }

  // The four values not negative, in field order, each refusal naming its field.
  base::Error validate(std::string_view id) const;
};

struct RiderAttachment {
  std::string Name;
  std::optional<double> Amount;

  template <class V>
  void visitFields(V&& v) {
    v("name", Name);
    v("amount", Amount);
  }
};

// The second life a rider covers.
struct SecondaryLife {
  assumptions::Sex Sex = assumptions::Sex::Male;
  int64_t IssueAge = 0;

  template <class V>
  void visitFields(V&& v) {
    v("sex", Sex);
    v("issue_age", IssueAge);
  }
};

struct RiderTerms {
  std::vector<RiderAttachment> Attached;
  std::shared_ptr<const SecondaryLife> Life;

  // The terms as one text for grouping keys: "name=amount|" per rider
  // ("name|" without an amount), then ";F45" with a secondary life; empty
  // without either.
  std::string text() const;

  template <class V>
  void visitFields(V&& v) {
    v("attached", Attached);
    v("life", Life);
  }
};

struct LoanTerms {
  double Balance = 0;
  std::optional<double> Rate;
  std::optional<double> Collateral;

  template <class V>
  void visitFields(V&& v) {
    v("balance", Balance);
    v("rate", Rate);
    v("collateral", Collateral);
  }
};

// What validateProduct reads of a product code alone, settled once for a
// reader that checks every row of one product: whether the product needs a
// face and which of its checks applies.
class productValidation {
 public:
  explicit productValidation(std::string_view product);
  const std::string& product() const { return product_; }

 private:
  friend struct ModelPoint;
  enum class checks { ul, fda, fia, iul, iswl, spia, wholeLife, traditional };
  std::string product_;
  bool needsFace_ = false;
  checks checks_ = checks::traditional;
};

struct ModelPoint {
  int64_t SourceRow = 0;  // data row, for products whose records may repeat an id; else 0
  std::string ID;
  std::string PlanCode;
  assumptions::Sex Sex = assumptions::Sex::Male;
  int64_t IssueAge = 0;
  std::optional<base::Date> IssueDate;  // absent on an undated record
  assumptions::UWClass UWClass;
  assumptions::SmokerStatus Smoker;
  std::string Cohort;
  std::shared_ptr<const assumptions::AttrMap> Attrs;
  std::shared_ptr<const std::vector<std::string>> NumberAttrs;
  double Face = 0;        // per policy at the valuation date
  double FaceGrowth = 0;  // annual, decimal
  double PolicyCount = 0;
  projection::PremiumMode PremiumMode;
  int64_t PayYears = 0;
  double ModalPremium = 0;
  std::vector<double> PremiumByPolicyYear;  // the last entry repeats; empty when not given
  std::shared_ptr<const PremiumPattern> Premium;
  std::shared_ptr<const artPremiums> art;  // set when the record has a post-level term
  double rateFace = 0;                  // the face a rate_per_1000 premium is priced on
  // The premium mode as months between payments and whether it is a
  // periodic mode (given and not single), once SettlePremiumMode has read
  // it; every 0 until then (each question reads the mode's text).
  int64_t premiumEvery = 0;
  bool premiumPeriodicMode = false;
  TraditionalTerms Traditional;
  AnnuityTerms Annuity;
  AccountValueTerms AccountValue;
  UniversalLifeTerms UniversalLife;
  FIATerms FIA;
  ISWLTerms ISWL;
  std::string Treaty;
  std::string Block;
  ParTerms Participating;
  RiderTerms Riders;
  LoanTerms Loans;
  std::optional<double> CommissionPaid;
  std::optional<double> PremiumsPaid;
  std::optional<double> PremiumFace;
  int64_t Records = 0;         // in-force records a grouped point stands for; read below 1 as 1
  int64_t DurationMonths = 0;  // months in force at the valuation date; negative for a future issue
  int64_t PaidMonths = 0;      // monthly premiums paid by the valuation date
  bool NewIssue = false;
  bool blankZero = false;

  // Every value of the record, in declared order (base/fields.h), for the
  // walks that check or compare whole records. The terms shared between
  // records by pointer to a type declared elsewhere (Premium, art and those
  // the term records name) are left out: a walk that needs them goes
  // through their own types.
  template <class V>
  void visitFields(V&& v) {
    v("source_row", SourceRow);
    v("id", ID);
    v("plan_code", PlanCode);
    v("sex", Sex);
    v("issue_age", IssueAge);
    v("issue_date", IssueDate);
    v("uw_class", UWClass);
    v("smoker", Smoker);
    v("cohort", Cohort);
    v("attributes", Attrs);
    v("number_attributes", NumberAttrs);
    v("face", Face);
    v("face_growth", FaceGrowth);
    v("policy_count", PolicyCount);
    v("premium_mode", PremiumMode);
    v("pay_years", PayYears);
    v("modal_premium", ModalPremium);
    v("premium_by_policy_year", PremiumByPolicyYear);
    v("rate_face", rateFace);
    v("traditional", Traditional);
    v("annuity", Annuity);
    v("account_value", AccountValue);
    v("universal_life", UniversalLife);
    v("fia", FIA);
    v("iswl", ISWL);
    v("treaty", Treaty);
    v("block", Block);
    v("participating", Participating);
    v("riders", Riders);
    v("loans", Loans);
    v("commission_paid", CommissionPaid);
    v("premiums_paid", PremiumsPaid);
    v("premium_face", PremiumFace);
    v("records", Records);
    v("duration_months", DurationMonths);
    v("paid_months", PaidMonths);
    v("new_issue", NewIssue);
    v("blank_zero", blankZero);
  }

  // The rule subject: clock start 0 and duration DurationMonths, level
  // months the cover's months (0 for whole life).
  assumptions::Policy Policy() const;
  assumptions::TableKey TableKey() const;
  // Months of cover from issue: the earlier of coverage_years and
  // coverage_to_age; -1 when neither limits it.
  int64_t CoverageMonths() const;
  // Months from issue to maturity; -1 without a maturity age.
  int64_t MaturityMonths() const;
  bool WholeLife() const { return CoverageMonths() < 0; }
  // PaidMonths - 1 once a premium is paid, else DurationMonths: the policy
  // month the face pattern is measured at.
  int64_t ValuationMonth() const { return PaidMonths > 0 ? PaidMonths - 1 : DurationMonths; }
  // The date durations count from, once they are set: the issue date itself
  // on an undated record, a new issue or one with no premium paid.
  std::optional<base::Date> EffectiveIssueDate() const;
  // A payout annuity's first payment: the effective issue date moved on by
  // the deferral when one is given; else the given first payment date taken
  // to the start of its month; else the effective issue date for payments
  // "due"; else the effective issue date moved on by one payment interval.
  // None without an effective issue date when none of these applies.
  std::optional<base::Date> FirstPaymentDate() const;

  // Face terms (benefits.cpp).
  double FaceAt(int64_t t) const;
  // buf[i] = the face in policy month first + i. Allocates nothing.
  void Faces(int64_t first, std::span<double> buf) const;
  bool FaceLevel() const;
  bool FaceIncreases() const;
  double RetentionFace() const { return Face + ISWL.IncreasedFace; }
  base::Error validateFace() const;

  double GradeFactor(int64_t y) const;
  bool ROPApplies(int64_t y) const;
  bool ROPAtExpiry() const;
  double ROPExpiryAmount(double accumulated) const;
  double DeathBenefit(int64_t y, double face, double rop) const;
  // The death benefit per policy under the record's limit at policy month k
  // (from 0), for the face of that month and the premiums paid per policy
  // to it, the month's own included. The record must have a limit.
  double LimitedDeathBenefit(int64_t k, double face, double premiumsPaid) const;
  // Settles an empty ROPPaidOn from the product and checks the ROP terms.
  base::Error resolveROP(std::string_view product);

  // Premium terms (premium_schedule.cpp). Months are policy months; none of the
  // per-month operations allocates.
  bool PeriodicPremiums() const;
  // Reads the premium mode once, for a projection's months: after it no
  // premium question compares the mode's text. A record whose PremiumMode
  // changes afterwards must be settled again.
  void SettlePremiumMode();
  int64_t monthsBetweenPremiums() const;
  bool periodicMode() const;
  // The pattern that governs the record's premiums, or null (a single
  // premium never has one).
  const PremiumPattern* payingPattern() const;
  bool PremiumDue(int64_t m) const;
  bool PremiumProjected(int64_t m) const;
  // Whether a lapse at the valuation date could still buy extended term:
  // periodic premiums and a purchase month inside the premium period.
  bool canElectExtendedTerm(bool lapseBeforePremium) const;
  double plannedPremiumOn(int64_t m, double face, double av) const;
  double premiumShare(int64_t m) const;
  double premiumOn(int64_t m, double face, double av) const;
  double premiumFaceAt(int64_t m) const;
  double PremiumAt(int64_t m, double av) const;
  double plannedPremiumAt(int64_t m, double av) const;
  double projectedPlannedPremiumOn(int64_t m, double face, double av) const;
  double projectedPremiumOn(int64_t m, double face, double av) const;
  double modalPremiumIn(int64_t y) const;
  double PremiumsPaidBefore() const;
  double rebuiltPremiumsPaid() const;
  void setRatePremium(const FacePattern* fp);
  double faceAtIssue(const FacePattern* fp) const;
  double ratePayment(const PremiumPattern& p, int64_t y) const;
  // "level", "scheduled", "scaled" or "rates".
  std::string_view PremiumPatternName() const;
  base::Error validatePremium() const;
  base::Error validatePremiumSchedule() const;
  // (load rate, bonus rate) of the record's own pattern in month m.
  std::pair<double, double> premiumCharges(int64_t m) const;

  // Post-level ART premiums.
  void setARTPremiums(const assumptions::PolicyPLT& plt);
  double artRate(int64_t m) const;
  double artPayment(int64_t m, double face) const;
  double artAnnualPaid(int64_t m) const;
  // (a copy of the block the ART terms were made from, true), or (empty, false).
  std::pair<assumptions::PolicyPLT, bool> PostLevelScales() const;
  // The last level-period premium, annualised on the mode.
  double levelAnnualPremium() const;
  // The last level-period premium as an annual-mode premium.
  double levelAnnualOnAnnualMode() const;
  // (jump ratio, first jump) at a post-level anniversary; (0, false) in any
  // other month. Never NaN.
  std::pair<double, bool> premiumJump(int64_t m) const;
  // Whether the record's premium changes by policy year.
  bool modifiedPremium() const;

  // Record checks (modelpoint.cpp). Each gives the first failure, a field
  // error naming the in-force fields to correct, and changes nothing.
  //
  // The values of any record, whatever its product.
  base::Error Validate() const;
  // The secondary life's issue age read strictly from the mortality of
  // every secondary-life term rider the record attaches (the rider's own,
  // else the basis's for that life); the first failure, naming
  // rider_life_issue_age. Riders whose mortality does not resolve are left
  // to the projection.
  base::Error checkSecondaryLife(const assumptions::Basis& basis) const;
  // The record against its product.
  base::Error validateProduct(std::string_view product) const;
  // The same with what depends on the product alone settled beforehand
  // (see productValidation): a reader checking every row of one product.
  base::Error validateProduct(const productValidation& p) const;
  // premium_face only on a record priced rate_per_1000.
  base::Error checkPremiumFace(std::string_view product) const;
  // A new sale's opening account value is 0 (paidMonths 0 only).
  base::Error checkNewSaleAV(std::string_view product, int64_t paidMonths) const;
  // Premium years within the maturity age.
  base::Error checkPayYears() const;
  base::Error validateTraditional() const;
  base::Error validateUL() const;
  base::Error validateFaceChange() const;
  base::Error validateBenefits() const;

  // Checks of the product loops, built with them.
  base::Error validatePLT() const;                             // post-level term (post_level_term_checks.cpp)
  base::Error validateAnnuity() const;                         // payout annuity (annuity_checks.cpp)
  base::Error checkSettlementTerms() const;                    // rating, deferral, benefit type
  base::Result<int64_t> firstPaymentMonth() const;             // policy month of the first payment
  // The payment schedule over `months` policy months from `start`, once the
  // record passes validateAnnuity (annuityschedule.cpp).
  base::Result<projection::PaymentSchedule> PaymentSchedule(int64_t start, int64_t months) const;
  // What a refund gives back per contract: the premiums paid when given,
  // else the modal premium.
  double AnnuityPremium() const;
  // A refund whose premium the payments to date have already given back.
  bool RefundExhausted() const;
  // The rule subject of the second life: the record's own with the joint
  // sex and issue age.
  assumptions::Policy SecondPolicy() const;
  base::Error validateFIA(std::string_view product) const;     // index strategies (fia.cpp)
  base::Error validateIUL() const;                             // indexed UL (universal_life_checks.cpp)
  base::Error validateISWL() const;                            // interest-sensitive whole life
};

// The refusal of a UL record with death-benefit option C, which the engine
// does not yet project. A reader told to inspect such records (a statutory
// valuation lists them among its refusals) finds it with base::As and lets
// the record through.
class unsupportedULOptionC final : public base::ErrorNode {
 public:
  explicit unsupportedULOptionC(std::string id) : ID(std::move(id)) {}
  std::string Message() const override;
  std::string ID;
};

// A failure of a record's check that names the in-force fields to correct
// (a layout::FieldError).
base::Error fieldError(std::vector<std::string> fields, base::Error err);

// The key of a record's value check: the ID, ": " and the field word.
std::string recordKey(std::string_view id, std::string_view word);

// The key a record's value check words its refusal on, kept as views and
// made text only for a refusal: "<id>: <word>", or for an entry of a list
// "<id>: <word> for <entry>" ("P1: strategy_values for cap_1y").
struct checkKey {
  std::string_view id, word;
  std::optional<std::string_view> entry = {};
  std::string text() const;
};

// A value check of a record, where `check(key, args...)` is a yamlx value
// check (whose verdict depends on the value alone, the key only words the
// message): no error when it passes, without building any text, since every
// accepted record goes through dozens of these; else its refusal worded on
// the key.
//
//   if (base::Error e = keyedCheck({name, "amount"}, yamlx::NonNegative, x)) ...
template <class Check, class... Args>
base::Error keyedCheck(const checkKey& key, Check&& check, const Args&... args) {
  if (!check(std::string_view{}, args...)) [[likely]] return {};
  return check(key.text(), args...);
}

// keyedCheck's refusal as a field error naming `fields`.
//
//   QV_TRY(namedCheck({"face_growth"}, {ID, "face growth"}, yamlx::AboveMinusOne, FaceGrowth));
template <class Check, class... Args>
base::Error namedCheck(std::initializer_list<std::string_view> fields, const checkKey& key, Check&& check,
                       const Args&... args) {
  base::Error err = keyedCheck(key, check, args...);
  if (!err) [[likely]] return {};
  return fieldError(std::vector<std::string>(fields.begin(), fields.end()), std::move(err));
}

// NonNegative on the record's key for the field, naming that field.
base::Error nonNegativeField(std::string_view id, std::string_view field, double v);

// The entry of policy year y (entry y - 1) of a list by policy year, held
// within the list: before the first reads the first, past the last reads
// the last; 0 for an empty list.
double yearEntry(std::span<const double> list, int64_t y);

// The first day of the date's month.
base::Date monthStart(base::Date d);

// The date durations count from: the issue date itself when absent or after
// the valuation date, else the first of its month.
std::optional<base::Date> EffectiveIssueDate(std::optional<base::Date> issue, base::Date valuation);

// Months in force at the valuation date: completed months from the
// effective issue date to the day after the valuation date.
int64_t ValuationDuration(base::Date issue, base::Date valuation);

// Monthly premiums paid by the valuation date: 0 for an issue after it; else
// completed months from the effective issue date to it, plus 1.
int64_t ValuationPaidMonths(base::Date issue, base::Date valuation);

// Whole calendar months from `from` to `to`, less one when to's day of month
// is before from's; negative when `to` is earlier.
int64_t CompletedMonths(base::Date from, base::Date to);

}  // namespace quorvelin::projection
