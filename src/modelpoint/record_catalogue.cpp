#include "modelpoint/record_catalogue.h"

#include <unordered_map>

#include "assumptions/basis/basis.h"
#include "assumptions/varying/policy.h"
#include "assumptions/varying/sex.h"
#include "assumptions/varying/varying.h"
#include "base/format.h"
#include "base/strings.h"
#include "modelpoint/annuity.h"
#include "modelpoint/benefits.h"

namespace quorvelin::projection {

namespace {

using layout::Kind;

// The field table. The order is the in-force file format; the compile-time
// check below holds it to QV_INFORCE_FIELDS.
constexpr fieldDef inforceFieldTable[] = {
    {"id", Kind::Text, Section::Details, "Policy number", "", "", "",
     "Policy identifier; payout benefit streams may share it. Otherwise unique. Not mapped: R and the data row number "
     "(R1 for the first)."},
    {"plan_code", Kind::Text, Section::Details, "Plan code", "", "", "",
     "Plan code of the policy. The statements are grouped by it. Blank: no plan code."},
    {"sex", Kind::Text, Section::Details, "Sex", "", "", "",
     "Sex of the insured: M or F. A code in the file is matched in step 4. Blank: male."},
    {"issue_age", Kind::Integer, Section::Details, "Issue age", "", "0", "feature",
     "Age of the insured at issue, in years. Blank: 0."},
    {"issue_date", Kind::Date, Section::Details, "Issue date", "", "", "",
     "Date the policy was issued. Durations count from the 1st of its month; a policy issued on the valuation date is "
     "in force, its first premium paid. Blank: 2000-01-01."},
    {"face", Kind::Number, Section::Details, "Face amount", "", "0, no death benefit", "feature",
     "Death benefit per policy at the valuation date. Blank: 0, no death benefit."},
    {"face_growth", Kind::Number, Section::Details, "Face growth rate", "0", "0", "rate",
     "Annual rate the face amount grows by. Blank: 0."},
    {"policy_count", Kind::Number, Section::Details, "Policies per record", "", "1", "multiplicative",
     "Number of policies the record stands for. Blank: 1, on a deferred annuity too."},
    {"premium_mode", Kind::Text, Section::Details, "Premium mode", "", "", "",
     "How often premiums are paid: single, annual, semiannual, quarterly or monthly; a code is matched in step 4. "
     "Blank: annual; single on a payout or deferred annuity."},
    {"pay_years", Kind::Integer, Section::Details, "Premium-paying years", "",
     "the whole cover, to the term's end, maturity or age 121; 1 on a deferred annuity", "feature",
     "Years premiums are paid for; a single premium's is 1. Blank: the whole cover, to the term's end, maturity or age "
     "121; 1 on a deferred annuity."},
    {"modal_premium", Kind::Number, Section::Details, "Premium", "", "0", "feature",
     "Premium per payment, per policy (a single premium contract's one premium). Life products and payout annuities "
     "need it. Blank: 0."},
    {"rop", Kind::Switch, Section::Details, "Return of premium", "N", "", "",
     "Y when the policy returns its premiums, on death or at expiry. Blank: N."},
    {"rop_years", Kind::Integer, Section::Details, "Return of premium years", "", "0", "feature",
     "Policy years in which premiums are returned, from issue. Read when the policy returns its premiums."},
    {"rop_interest", Kind::Number, Section::Details, "Return of premium interest", "", "0", "rate",
     "Annual interest credited on the premiums returned. On a payout annuity, credited on the premium returned on "
     "death before the first payment."},
    {"graded", Kind::Switch, Section::Details, "Graded death benefit", "N", "", "",
     "Y when the death benefit is graded in the first policy years. Blank: N."},
    {"graded_pcts", Kind::List, Section::Details, "Graded percentages", "", "0", "feature",
     "Share of the face amount paid on death in policy years 1, 2, …, separated by |. Read when the death benefit is "
     "graded."},
    {"coverage_years", Kind::Integer, Section::Details, "Coverage years", "", "no limit", "feature",
     "Years of cover from issue. Blank: no limit."},
    {"coverage_to_age", Kind::Integer, Section::Details, "Coverage to age", "", "no limit", "feature",
     "Cover ends at the policy anniversary at this attained age. Blank: no limit."},
    {"uw_class", Kind::Text, Section::Details, "Underwriting class", "", "", "",
     "Substandard, standard, standard plus, preferred or super preferred; residual standard reads as standard. A code "
     "in the file is matched in step 4. Blank: no class."},
    {"smoker", Kind::Text, Section::Details, "Smoker status", "", "", "",
     "Smoker or nonsmoker. A code in the file is matched in step 4. Blank: no smoker status."},
    {"cohort", Kind::Text, Section::Details, "Cohort", "", "", "",
     "A label the assumptions can vary by. Blank: no cohort."},
    {"plt_to_age", Kind::Integer, Section::Details, "Post-level term to age", "", "no post-level term", "feature",
     "After the level term, cover renews on annual renewable term premiums to the anniversary at this attained age. "
     "Blank: no post-level term."},
    {"annuity_form", Kind::Text, Section::Details, "Annuity form", "", "", "",
     "Certain, certain and temporary, life or temporary. A code in the file is matched in step 4. Blank: life."},
    {"annuity_payment", Kind::Number, Section::Details, "Annuity payment", "", "0, the annuity pays nothing", "feature",
     "The first payment, before any cost-of-living increase or survivor reduction, or today's payment under Payment "
     "basis current. Blank: 0, the annuity pays nothing."},
    {"payment_basis", Kind::Text, Section::Details, "Payment basis", "", "", "",
     "Original: the payment at the first payment date. Current: the payment being paid at the valuation date, after "
     "increases and any survivor reduction. Blank: original."},
    {"annuity_frequency", Kind::Text, Section::Details, "Payment frequency", "", "", "",
     "How often the annuity is paid: annual, semiannual, quarterly or monthly. A code in the file is matched in step "
     "4. Blank: annual."},
    {"certain_years", Kind::Integer, Section::Details, "Certain years", "", "0", "feature",
     "Years the payments are certain, on the certain and the certain and temporary forms."},
    {"temporary_years", Kind::Integer, Section::Details, "Temporary years", "", "0", "feature",
     "Years of life-contingent payments: after the certain period on the certain and temporary form, from the first "
     "payment on the temporary form."},
    {"account_value", Kind::Number, Section::Values, "Account value", "", "0, or the sum of the strategy values",
     "feature", "Account value per policy at the valuation date. Blank: 0, or the sum of the strategy values."},
    {"minimum_cash_value", Kind::Number, Section::Values, "Minimum cash value", "",
     "rebuilt from the premiums since issue, with no withdrawals", "feature",
     "Guaranteed minimum cash value per policy at the valuation date. Read once lifetime withdrawals have started. "
     "Blank: rebuilt from the premiums since issue, with no withdrawals."},
    {"credited_rate", Kind::Number, Section::Values, "Credited rate", "",
     "the product's declared rate or guaranteed rate, then scenario, then 0", "rate",
     "Annual rate declared for the rest of the guarantee period in progress. Blank: from the crediting rules in the "
     "assumptions."},
    {"db_option", Kind::Text, Section::Details, "Death benefit option", "", "", "",
     "A, level, or B, increasing; on interest-sensitive whole life, B is the fund plus the sum assured. A code in the "
     "file is matched in step 4. Blank: A."},
    {"target_premium", Kind::Number, Section::Details, "Target premium", "", "0, all premium is excess", "feature",
     "Annual target premium per policy, for commissions. Blank: 0, all premium is excess."},
    {"surrender_charge_face", Kind::Number, Section::Details, "Surrender charge face", "", "the face amount", "feature",
     "Face amount per policy the surrender charge per 1,000 applies to. Blank: the face amount."},
    {"initial_face", Kind::Number, Section::Details, "Face at issue", "", "the face at the valuation date", "feature",
     "Face amount per policy at issue, for charges per 1,000 of the face at issue. Blank: the face at the valuation "
     "date."},
    {"joint_sex", Kind::Text, Section::Details, "Joint life sex", "", "", "",
     "Sex of the second life: M or F, needed with the joint life issue age. A code in the file is matched in step 4."},
    {"joint_issue_age", Kind::Integer, Section::Details, "Joint life issue age", "", "single life", "feature",
     "Age of the second life at issue, for a joint annuity. Blank: single life."},
    {"survivor_pct", Kind::Number, Section::Details, "Survivor share", "", "1", "multiplicative",
     "Share of the payment paid after the death that reduces it, 0 to 1. Blank: 1 on a joint annuity."},
    {"reduce_on", Kind::Text, Section::Details, "Reducing death", "", "", "",
     "The death that reduces a joint payment: any death, or the primary death for a contingent annuitant. Blank: any "
     "death."},
    {"annuitant_status", Kind::Text, Section::Values, "Annuitant status", "", "", "",
     "Who is alive at the valuation date: both, the primary only, the secondary only, the one life, or no one. Blank: "
     "both, or the one life."},
    {"payment_timing", Kind::Text, Section::Details, "Payment timing", "", "", "",
     "Immediate: the first payment one period after issue. Due: on the issue date. Blank: immediate."},
    {"first_payment_date", Kind::Date, Section::Details, "First payment date", "", "", "",
     "Date of the first annuity payment, read as the 1st of its month. Blank: one period after issue for an annuity "
     "immediate, the issue date for an annuity due."},
    {"cola_rate", Kind::Number, Section::Details, "Cost-of-living increase", "", "0", "rate",
     "Annual increase in the payment on each anniversary of the first payment. Blank: 0."},
    {"cola_type", Kind::Text, Section::Details, "Cost-of-living increase type", "", "", "",
     "Compound or simple cost-of-living increases. Blank: compound."},
    {"refund_type", Kind::Text, Section::Details, "Refund type", "", "", "",
     "None, cash refund or installment refund. Blank: none."},
    {"deferral_death_benefit", Kind::Text, Section::Details, "Death before first payment", "", "", "",
     "Paid on death before the first payment: none, or return of premium, the premium accumulated at the return of "
     "premium interest. Blank: none."},
    {"payments_to_date", Kind::Number, Section::Values, "Payments to date", "", "from the schedule", "feature",
     "Payments per policy before the valuation date, with a refund; reaching the premium ends it. Read under Payment "
     "basis current or after a reducing first death. Blank: from the schedule."},
    {"treaty", Kind::Text, Section::Details, "Treaties", "", "", "",
     "The treaties this policy is ceded under, by name, separated by ;. Blank: none."},
    {"strategies", Kind::List, Section::Values, "Index strategies", "",
     "all the account value in a fixed account (the assumptions' fixed strategy, else one crediting 0)", "rate",
     "The index strategies held, by the names in the assumptions, separated by |. Blank: all the account value in a "
     "fixed account (the assumptions' fixed strategy, else one crediting 0)."},
    {"strategy_values", Kind::List, Section::Values, "Strategy values", "", "0", "rate",
     "Account value per policy in each strategy at the valuation date, in strategy order. They sum to the account "
     "value."},
    {"strategy_current_rates", Kind::List, Section::Values, "Strategy current rates", "",
     "each strategy's declared value, then scenario, then 0", "rate",
     "Each strategy's cap, participation rate, spread, trigger rate, declared rate or credit for the term in progress, "
     "in strategy order. Blank: from the assumptions."},
    {"term_months_elapsed", Kind::Integer, Section::Values, "Months into the term", "", "counted from the issue date",
     "feature",
     "Months of the crediting term in progress already run at the valuation date, taken modulo each strategy's term. "
     "Blank: counted from the issue date."},
    {"strategy_term_returns_to_date", Kind::List, Section::Values, "Index returns to date", "", "0", "rate",
     "Each strategy's index return from the start of the term in progress to the valuation date, in its own measure, "
     "in strategy order. Blank: 0."},
    {"dividend_option", Kind::Text, Section::Details, "Dividend option", "", "", "",
     "Cash, paid-up additions, premium reduction or accumulate. A code in the file is matched in step 4. Blank: "
     "paid-up additions."},
    {"pua_face", Kind::Number, Section::Values, "Paid-up additions face", "", "0", "feature",
     "Face amount of paid-up additions per policy at the valuation date. Blank: 0."},
    {"dividend_accumulations", Kind::Number, Section::Values, "Dividend accumulations", "", "0", "feature",
     "Dividends left to accumulate, per policy, at the valuation date. Blank: 0."},
    {"premium_credit", Kind::Number, Section::Values, "Premium credit", "", "0", "feature",
     "Premium credit per policy left from the last dividend under premium reduction, for the premiums still due in the "
     "policy year. Blank: 0."},
    {"sg_status", Kind::Text, Section::Values, "Secondary guarantee status", "", "", "",
     "Active, or lost before the valuation date: no test is then run. Under annual testing, active means it passed its "
     "last anniversary test and holds to the next. Blank: active."},
    {"shadow_account_value", Kind::List, Section::Values, "Shadow account values", "", "rebuilt", "feature",
     "Each shadow account value per policy at the valuation date, one column per shadow account, in guarantee order "
     "(legacy: one cell, | between). May be negative. Blank: rebuilt."},
    {"sg_premiums_paid", Kind::List, Section::Values, "Guarantee premiums paid", "", "rebuilt", "feature",
     "Premiums paid less withdrawals per policy, accumulated to the valuation date: one column per premium-based "
     "guarantee in guarantee order, or one for all (legacy: | between). Blank: rebuilt."},
    {"sg_minimum_due", Kind::List, Section::Values, "Guarantee premiums due", "", "rebuilt", "feature",
     "Minimum or specified premiums due per policy, accumulated to the valuation date: one column per premium-based "
     "guarantee in guarantee order, or one for all (legacy: | between). Blank: rebuilt."},
    {"sg_specified_premium", Kind::Number, Section::Details, "Specified premium", "", "0", "feature",
     "Annual specified premium per policy, for a specified premium guarantee whose assumptions give none."},
    {"sg_deficit", Kind::Number, Section::Values, "Guarantee deficit", "", "0", "feature",
     "Charges carried per policy while a guarantee held the policy at a zero account value, at the valuation date. "
     "Blank: 0."},
    {"premium_pattern", Kind::Text, Section::Details, "Premium pattern", "", "", "",
     "Planned: the planned premium. Minimum: the minimum or specified premium of the longest-lasting premium-based "
     "guarantee still in force, none once all have ended. Blank: planned."},
    {"strategy_premium_allocation", Kind::List, Section::Values, "Premium split by strategy", "",
     "the strategy values' shares, else the default split in the assumptions", "rate",
     "Share of each new premium going to each strategy, in strategy order, summing to 1. Blank: the strategy values' "
     "shares, else the default split in the assumptions."},
    {"glwb_benefit_base", Kind::Number, Section::Values, "GLWB benefit base", "", "the account value", "feature",
     "Benefit base per policy at the valuation date. Blank: the account value."},
    {"glwb_withdrawals_started", Kind::Switch, Section::Values, "GLWB withdrawals started", "N", "", "",
     "Y when lifetime withdrawals had started by the valuation date: the policy then withdraws in full. Blank: N, the "
     "utilisation in the assumptions."},
    {"glwb_start_age", Kind::Integer, Section::Values, "GLWB start age", "", "the attained age at the valuation date",
     "feature",
     "Attained age at the first withdrawal, which sets the withdrawal percentage, once withdrawals have started. "
     "Blank: the attained age at the valuation date."},
    {"glwb_rider", Kind::Text, Section::Details, "Income rider", "", "", "",
     "The income rider (GLWB design) the policy holds, by its name in the assumptions. Read only when they list "
     "several designs. Blank: none."},
    {"guaranteed_fund", Kind::Number, Section::Values, "Guaranteed fund", "", "the account value", "feature",
     "Fund per policy at the valuation date, rolled at the guaranteed rate. Blank: the account value."},
    {"increased_face", Kind::Number, Section::Values, "Increased sum assured", "", "0", "feature",
     "Sum assured per policy bought with excess interest, at the valuation date. Blank: 0."},
    {"riders", Kind::List, Section::Details, "Riders", "", "none", "feature",
     "Riders attached, by the names in the assumptions: one column per rider, or code and amount pairs. Legacy: one "
     "cell, separated by |, each a name or name=amount. Blank: none."},
    {"rider_amounts", Kind::List, Section::Details, "Rider amounts", "", "no amount", "feature",
     "Each rider's amount, in rider order: its face, the share of face accelerated, or a fixed claim benefit. 0 or Y: "
     "no amount; N: not held. Blank: no amount."},
    {"rider_life_sex", Kind::Text, Section::Details, "Rider life sex", "", "", "",
     "Sex of the secondary life on a term rider: M or F. A code in the file is matched in step 4."},
    {"rider_life_issue_age", Kind::Integer, Section::Details, "Rider life issue age", "", "no secondary life",
     "feature", "Age at issue of the secondary life on a term rider. Blank: no secondary life."},
    {"modal_premium_by_policy_year", Kind::List, Section::Details, "Premium by policy year", "",
     "the premium, scaled by the assumptions", "feature",
     "Premium per payment in policy years 1, 2, …: a column per year (legacy: one column, separated by |); the last "
     "repeats. Blank: the premium, scaled by the assumptions."},
    {"loan_balance", Kind::Number, Section::Values, "Loan balance", "", "0", "feature",
     "Loan balance per policy at the valuation date, with interest added. On an account value product the loan sits "
     "inside the account value. Blank: 0."},
    {"loan_rate", Kind::Number, Section::Details, "Loan rate", "", "the product's loan rate, then 0", "rate",
     "Annual effective loan rate charged on this policy. Blank: the charged rate in the assumptions."},
    {"commission_paid", Kind::Number, Section::Values, "Commission paid", "",
     "rebuilt from the premiums paid since issue", "feature",
     "Commission paid per policy before the valuation date, on the chargeback base in the assumptions. Blank: rebuilt "
     "from the premiums paid since issue."},
    {"rop_paid_on", Kind::Text, Section::Details, "Return of premium paid on", "", "", "",
     "Death: the premiums replace the death benefit in the return of premium years. Expiry: they go to policies in "
     "force when cover ends. Blank: expiry on term, death elsewhere."},
    {"rop_pct", Kind::Number, Section::Details, "Return of premium share", "", "1", "feature",
     "Share of the accumulated premiums returned at expiry. Blank: 1."},
    {"premiums_paid", Kind::Number, Section::Values, "Premiums paid to date", "",
     "rebuilt from the premium and the payments due since issue", "feature",
     "Total of the base policy's premiums paid per policy, from issue through the valuation date. Blank: rebuilt from "
     "the premium and the payments due since issue."},
    {"face_change_policy_year", Kind::Integer, Section::Details, "Face change policy year", "", "no change", "feature",
     "Policy year, 2 or later, in which the face amount changed, at its anniversary. The face is the new face. Read by "
     "the US nonforfeiture change-in-benefit option. Blank: no change."},
    {"face_before_change", Kind::Number, Section::Details, "Face before the change", "", "no change", "feature",
     "Face amount per policy before the change in face amount. Given with the face change policy year. Blank: no "
     "change."},
    {"impairment_basis", Kind::Text, Section::Details, "Impairment basis", "", "", "",
     "Impaired-life mortality for the US statutory payout reserve: IX-A, a structured settlement's injured party, or "
     "IX-C, a medically underwritten annuity. Blank: a standard life."},
    {"underwritten_life_expectancy", Kind::Number, Section::Details, "Underwritten life expectancy", "", "0", "feature",
     "Life expectancy in years at issue the medical directors or underwriters gave the injured party, their average. "
     "Read with impairment basis IX-A."},
    {"medical_le_reduction", Kind::Number, Section::Details, "Medical life expectancy reduction", "", "0", "feature",
     "Medically supported reduction in life expectancy at issue, a decimal from 0 up to 1 (0.40 for 40%). Read with "
     "impairment basis IX-C."},
    {"lump_sums", Kind::Text, Section::Details, "Lump sums", "", "", "",
     "Lump sums per contract as policy month:amount, separated by ; (60:40000;120:40000). Guaranteed; add :life for "
     "one paid only to a living annuitant. Blank: none."},
    {"block", Kind::Text, Section::Details, "Block", "", "", "",
     "Reserved tag, checked not used: every record must name the block its line is in, since a line is in one block. "
     "Blank: not checked."},
    {"eti_amount", Kind::Number, Section::Values, "Extended term amount", "", "not on extended term", "feature",
     "Death benefit per policy at the valuation date of a record whose policies are on extended term insurance (the "
     "rolled snapshot writes it). Blank: not on extended term."},
    {"eti_expiry_month", Kind::Integer, Section::Values, "Extended term expiry month", "", "0", "feature",
     "Policy month (months since issue) at whose start the extended term cover ends. Read with the extended term "
     "amount."},
    {"eti_endowment", Kind::Number, Section::Values, "Extended term endowment", "", "0", "feature",
     "Pure endowment per policy paid at the end of the extended term cover, bought by a cash value above the term's "
     "cost. Blank: 0."},
    {"premium_credit_held", Kind::Number, Section::Values, "Premium credit held", "", "0", "feature",
     "Premium credit of policies gone that is held to the next anniversary and paid then, per policy in force (the "
     "rolled snapshot writes it). Blank: 0."},
    {"glwb_roll_up_years", Kind::Integer, Section::Values, "GLWB roll-up years used", "", "0", "feature",
     "Roll-up anniversaries already credited when the GLWB roll-up counts its years from the valuation date (the "
     "rolled snapshot writes it). Blank: 0."},
    {"loan_collateral", Kind::Number, Section::Values, "Loan collateral", "", "the loan balance", "feature",
     "Collateral per policy of a standard loan at the valuation date, inside the account value and credited at the "
     "collateral rate (the rolled snapshot writes it). Blank: the loan balance."},
    {"sg_lost_guarantees", Kind::List, Section::Values, "Guarantees lost", "", "none", "feature",
     "The secondary guarantees lost before the valuation date, by their names in the assumptions, while others hold "
     "(the rolled snapshot writes it). Blank: none."},
    {"sg_failed_last_test", Kind::List, Section::Values, "Guarantees failing", "", "none", "feature",
     "Annually tested secondary guarantees that failed their last anniversary test and may pass again, by name (the "
     "rolled snapshot writes it). Blank: none."},
    {"grace_months_in_default", Kind::Integer, Section::Values, "Months in default", "", "not in default", "feature",
     "Months the policy has been in default at the valuation date, within its grace period (the rolled snapshot writes "
     "it). Blank: not in default."},
    {"grace_arrears_fees", Kind::Number, Section::Values, "Fees in arrears", "", "0", "feature",
     "Policy fees per policy left unpaid in default and carried to the next month (the rolled snapshot writes it). "
     "Blank: 0."},
    {"grace_arrears_coi", Kind::Number, Section::Values, "COI in arrears", "", "0", "feature",
     "Cost of insurance per policy left unpaid in default and carried to the next month (the rolled snapshot writes "
     "it). Blank: 0."},
    {"glwb_guaranteed_amount", Kind::Number, Section::Values, "GLWB guaranteed amount", "",
     "the withdrawal percentage at the start age on the benefit base", "feature",
     "Annual guaranteed withdrawal per policy once withdrawals have started (the rolled snapshot writes it). Blank: "
     "the withdrawal percentage at the start age on the benefit base."},
    {"glwb_utilisation_reached", Kind::Number, Section::Values, "GLWB utilisation reached", "", "0", "feature",
     "Share of the cell's policies whose withdrawals have started, the record holding those not started (the rolled "
     "snapshot writes it). Blank: 0."},
    {"glwb_roll_up_base", Kind::Number, Section::Values, "GLWB roll-up base", "", "rebuilt from the benefit base",
     "feature",
     "Base per policy a simple GLWB roll-up runs on (the rolled snapshot writes it). Blank: rebuilt from the benefit "
     "base."},
    {"premium_face", Kind::Number, Section::Values, "Premium face", "", "the face", "feature",
     "Face per policy a rate per 1,000 premium is priced on (the rolled snapshot writes it once the face has changed). "
     "Blank: the face."},
    {"strategy_average_sum", Kind::List, Section::Values, "Average so far", "", "none", "rate",
     "Each monthly average strategy's levels so far in its term, summed, ÷ the level at the valuation date, in "
     "strategy order (the rolled snapshot writes it). Blank: none."},
    {"strategy_average_months", Kind::List, Section::Values, "Months averaged", "", "none", "rate",
     "Each monthly average strategy's months averaged so far in its term, in strategy order (the rolled snapshot "
     "writes it). Blank: none."},
    {"strategy_average_start", Kind::List, Section::Values, "Average start level", "", "none", "rate",
     "Each monthly average strategy's level at its term's start ÷ the level at the valuation date, in strategy order "
     "(the rolled snapshot writes it). Blank: none."},
    {"glwb_withdrawing_policies", Kind::Number, Section::Values, "GLWB withdrawing policies", "", "none", "feature",
     "Policies whose withdrawals have started, carried on the record of those not started while more are to start (the "
     "rolled snapshot writes it). Blank: none."},
    {"glwb_withdrawing_values", Kind::List, Section::Values, "GLWB withdrawing values", "", "0", "feature",
     "Account value per withdrawing policy in each account, in the record's account order: one, or one per strategy. "
     "With the withdrawing policies (the rolled snapshot writes it)."},
    {"glwb_withdrawing_base", Kind::Number, Section::Values, "GLWB withdrawing base", "", "0", "feature",
     "Benefit base per withdrawing policy, with the withdrawing policies (the rolled snapshot writes it)."},
    {"glwb_withdrawing_amount", Kind::Number, Section::Values, "GLWB withdrawing amount", "", "0", "feature",
     "Annual guaranteed withdrawal per withdrawing policy, with the withdrawing policies (the rolled snapshot writes "
     "it)."},
    {"glwb_withdrawing_roll_up_base", Kind::Number, Section::Values, "GLWB withdrawing roll-up base", "",
     "the withdrawing base", "feature",
     "Base per withdrawing policy a simple GLWB roll-up runs on, with the withdrawing policies (the rolled snapshot "
     "writes it). Blank: the withdrawing base."},
    {"glwb_withdrawing_minimum_cash_value", Kind::Number, Section::Values, "GLWB withdrawing minimum cash value", "",
     "rebuilt", "feature",
     "Guaranteed minimum cash value per withdrawing policy, with the withdrawing policies (the rolled snapshot writes "
     "it). Blank: rebuilt."},
    {"benefit_type", Kind::Text, Section::Details, "Benefit type", "", "", "",
     "Recurring annuity payments or one lump sum. Each benefit stream is a separate record; payout benefit streams may "
     "share a policy number."},
    {"deferral_months", Kind::Integer, Section::Details, "Deferral months", "", "0", "feature",
     "Months from issue to the first payment, including a lump sum. Use this or first payment date. An explicit zero "
     "pays at issue."},
    {"rated_years", Kind::Integer, Section::Details, "Rated years", "", "0", "rate",
     "Years added to the primary annuitant's true age for experience mortality. Grade-off uses true attained age; "
     "lookup ages round down without interpolation. Blank: 0."},
};

#define QV_INFORCE_FIELD_NAME(name) #name,
constexpr std::string_view inforceFieldNames[] = {QV_INFORCE_FIELDS(QV_INFORCE_FIELD_NAME)};
#undef QV_INFORCE_FIELD_NAME

constexpr bool inforceTableInOrder() {
  if (std::size(inforceFieldTable) != std::size(inforceFieldNames)) return false;
  for (size_t i = 0; i < std::size(inforceFieldTable); ++i)
    if (inforceFieldTable[i].name != inforceFieldNames[i]) return false;
  return true;
}
static_assert(inforceTableInOrder(), "the field table must follow QV_INFORCE_FIELDS");

// The table with each field's number set.
const std::array<fieldDef, InforceFieldCount>& numberedFields() {
  static const std::array<fieldDef, InforceFieldCount> table = [] {
    std::array<fieldDef, InforceFieldCount> t{};
    for (int i = 0; i < InforceFieldCount; ++i) {
      t[i] = inforceFieldTable[i];
      t[i].num = i;
    }
    return t;
  }();
  return table;
}

const std::unordered_map<std::string_view, int>& inforceFieldIndex() {
  static const std::unordered_map<std::string_view, int> index = [] {
    std::unordered_map<std::string_view, int> m;
    for (const fieldDef& d : numberedFields()) m.emplace(d.name, d.num);
    return m;
  }();
  return index;
}

const std::vector<std::string> yesNo = {"Y", "N"};

}  // namespace

std::string_view String(Section s) { return s == Section::Values ? "values" : "details"; }

std::span<const fieldDef> inforceFields() { return numberedFields(); }

std::map<std::string, std::vector<std::string>> fieldChoices() {
  std::vector<std::string> classes(assumptions::UWClasses.begin(), assumptions::UWClasses.end());
  const std::vector<std::string> sexes = {"M", "F"};
  return {
      {"sex", sexes},
      {"joint_sex", sexes},
      {"rider_life_sex", sexes},
      {"premium_mode", base::Strings({"single", "annual", "semiannual", "quarterly", "monthly"})},
      {"uw_class", std::move(classes)},
      {"smoker", base::Strings({"smoker", "nonsmoker"})},
      {"annuity_form", base::Strings({"certain", "certain_temporary", "life", "temporary"})},
      {"benefit_type", base::Strings({"annuity", "lump_sum"})},
      {"annuity_frequency", base::Strings({"annual", "semiannual", "quarterly", "monthly"})},
      {"db_option", base::Strings({"A", "B"})},
      {"reduce_on", base::Strings({"any_death", "primary_death"})},
      {"annuitant_status", base::Strings({"both_alive", "primary_only", "secondary_only", "alive", "deceased"})},
      {"payment_timing", base::Strings({"immediate", "due"})},
      {"cola_type", base::Strings({"compound", "simple"})},
      {"refund_type", base::Strings({"none", "cash_refund", "installment_refund"})},
      {"payment_basis", base::Strings({"original", "current"})},
      {"deferral_death_benefit", base::Strings({"none", "return_of_premium"})},
      {"impairment_basis", base::Strings({"none", "ix_a", "ix_c"})},
      {"dividend_option", base::Strings({"cash", "pua", "premium_reduction", "accumulate"})},
      {"sg_status", base::Strings({"active", "lost"})},
      {"premium_pattern", base::Strings({"planned", "minimum"})},
  };
}

const std::map<std::string, std::vector<std::string>>& inforceAliases() {
  static const std::map<std::string, std::vector<std::string>> aliases = {
      {"id",
       {"POLICY", "POLICYNO", "POLICYNUMBER", "POLNO", "POLNUM", "POLICYID", "CONTRACT", "CONTRACTNO", "CERTNO",
        "MPID"}},
      {"plan_code", base::Strings({"PLAN", "PLANCD", "PLANCODE", "PRODUCT", "PRODCD"})},
      {"sex", base::Strings({"SEX", "GENDER", "INSDSEX", "SEXCD", "INSUREDSEX"})},
      {"issue_age", base::Strings({"AGE", "ISSAGE", "ISSUEAGE", "AGEATISSUE", "INSDAGE"})},
      {"issue_date", base::Strings({"ISSDT", "ISSUEDATE", "ISSUEDT", "ISSDATE", "EFFDT", "EFFDATE", "EFFECTIVEDATE"})},
      {"face",
       {"FACE", "FACEAMT", "FACEAMOUNT", "SUMASSURED", "SUMINSURED", "BENEFIT", "CURFACE", "CURFACEAMT", "DEATHBENEFIT",
        "DB"}},
      {"face_growth", base::Strings({"GROWTH", "GROWTHPCT", "GROWTHRATE", "FACEGROWTH", "GRW", "GRWBP"})},
      {"policy_count", base::Strings({"COUNT", "CNT", "POLCNT", "POLICYCOUNT", "NUMPOL", "POLICIES", "UNITS"})},
      {"premium_mode", base::Strings({"MODE", "PREMMODE", "PREMIUMMODE", "MD", "BILLMODE", "PAYMODE"})},
      {"pay_years", base::Strings({"PAYYRS", "PAYYEARS", "PY", "PREMYRS", "PAYPERIOD"})},
      {"modal_premium", base::Strings({"PREM", "PREMIUM", "MODALPREM", "MODALPREMIUM", "MODPREM"})},
      {"rop", base::Strings({"ROPIND", "ROPFLAG", "ROP"})},
      {"rop_years", base::Strings({"ROPYRS", "ROPYEARS", "RY"})},
      {"rop_interest", base::Strings({"ROPINT", "ROPINTPCT", "ROPRATE", "RI"})},
      {"graded", base::Strings({"GRADED", "GRADEDIND", "GRADEDFLAG", "GRADEDSCHED"})},
      {"graded_pcts", base::Strings({"GRADEDPCTS", "GRADEDSCHED", "GRADEDSCHEDULE"})},
      {"uw_class", base::Strings({"CLASS", "UWCLASS", "RISKCLASS", "UNDERWRITINGCLASS"})},
      {"smoker", base::Strings({"SMOKER", "SMOKERIND", "TOBACCO", "SMKR"})},
      {"account_value", base::Strings({"AV", "ACCTVAL", "ACCOUNTVALUE", "FUNDVALUE", "FUND"})},
      {"credited_rate", base::Strings({"CREDRATE", "CREDITEDRATE", "CURRATE"})},
      {"annuity_payment", base::Strings({"PAYMENT", "ANNPMT", "BENEFITAMT"})},
      {"annuity_frequency", base::Strings({"FREQ", "FREQUENCY", "PMTFREQ"})},
      {"loan_balance", base::Strings({"LOAN", "LOANBAL", "LOANBALANCE", "LOANAMT"})},
      {"loan_rate", base::Strings({"LOANRATE", "LOANINT"})},
      {"target_premium", base::Strings({"TARGET", "TARGETPREM", "TGTPREM"})},
      {"db_option", base::Strings({"DBOPT", "DBOPTION"})},
      {"dividend_option", base::Strings({"DIVOPT", "DIVOPTION"})},
      {"glwb_benefit_base", base::Strings({"BENBASE", "BENEFITBASE", "GLWBBASE", "GLWBBB", "INCOMEBASE"})},
      {"glwb_withdrawals_started", base::Strings({"GLWBSTARTED", "WDSTARTED", "INCOMESTARTED", "LIFETIMEWD"})},
      {"glwb_start_age", base::Strings({"GLWBSTARTAGE", "WDSTARTAGE", "INCOMESTARTAGE"})},
      {"glwb_rider", base::Strings({"GLWBRIDER", "INCOMERIDER", "GLWBCODE", "GLWBPLAN"})},
      {"minimum_cash_value", base::Strings({"MCV", "MINCV", "MINCASHVALUE", "NFCV"})},
      {"premiums_paid", base::Strings({"PREMPAID", "PREMIUMSPAID", "PREMPAIDITD", "TOTPREMPAID", "CUMPREM"})},
  };
  return aliases;
}

const std::shared_ptr<const layout::Catalogue>& inforceCatalogue() {
  static const std::shared_ptr<const layout::Catalogue> cat = [] {
    const std::map<std::string, std::vector<std::string>> choices = fieldChoices();
    const std::map<std::string, std::vector<std::string>>& aliases = inforceAliases();
    auto c = std::make_shared<layout::Catalogue>();
    c->Name = "in-force field";
    c->Records = "in-force";
    c->CheckAttribute = [](std::string_view name) { return assumptions::CheckAttributeName(name); };
    c->Aligned = {
        {"strategies", "strategy_values", "strategy_current_rates", "strategy_term_returns_to_date",
         "strategy_premium_allocation", "strategy_average_sum", "strategy_average_months", "strategy_average_start"},
        {"riders", "rider_amounts"}};
    c->Fields.reserve(InforceFieldCount);
    for (const fieldDef& d : numberedFields()) {
      layout::Field fld{.Name = std::string(d.name),
                        .Kind = d.kind,
                        .Required = d.required,
                        .Default = std::string(d.dflt),
                        .Blank = {.Value = std::string(d.blankValue), .Class = std::string(d.blankClass), .Help = {}},
                        .Label = std::string(d.label),
                        .Help = std::string(d.help)};
      if (d.kind == Kind::Switch) {
        fld.Choices = yesNo;
      } else if (auto it = choices.find(fld.Name); it != choices.end()) {
        fld.Choices = it->second;
      }
      if (auto it = aliases.find(fld.Name); it != aliases.end()) fld.Aliases = it->second;
      c->Fields.push_back(std::move(fld));
    }
    return std::shared_ptr<const layout::Catalogue>(std::move(c));
  }();
  return cat;
}

int fieldNumber(std::string_view name) {
  const auto& index = inforceFieldIndex();
  auto it = index.find(name);
  return it == index.end() ? -1 : it->second;
}

std::string_view FieldSection(std::string_view name) {
  const int n = fieldNumber(name);
  return n < 0 ? std::string_view() : String(numberedFields()[n].section);
}

std::vector<CatalogueField> Catalogue() {
  const layout::Catalogue& cat = *inforceCatalogue();
  std::vector<CatalogueField> out;
  out.reserve(cat.Fields.size());
  for (size_t i = 0; i < cat.Fields.size(); ++i) {
    const layout::Field& fld = cat.Fields[i];
    out.push_back({.Name = fld.Name,
                   .Label = fld.Label,
                   .Help = fld.Help,
                   .Required = fld.Required,
                   .Default = fld.Default,
                   .Kind = std::string(layout::String(fld.Kind)),
                   .Choices = fld.Choices,
                   .Section = std::string(String(numberedFields().at(i).section))});
  }
  return out;
}

namespace {

// The choice of `choices` equal to `word` ignoring case, spelled as listed.
std::pair<std::string, bool> choiceFolded(const std::vector<std::string>& choices, std::string_view word) {
  for (const std::string& c : choices)
    if (base::EqualFold(c, word)) return {c, true};
  return {"", false};
}

}  // namespace

std::pair<std::string, bool> ChoiceOf(std::string_view field, std::string_view value) {
  const int n = fieldNumber(field);
  const std::string v = base::TrimSpace(value);
  if (n < 0 || v.empty()) return {"", false};
  const std::vector<std::string>& choices = inforceCatalogue()->Fields.at(n).Choices;
  if (auto hit = choiceFolded(choices, v); hit.second) return hit;

  // A word the field's own parser reads, looked up among the choices again.
  std::string word;
  switch (n) {
    case f::sex:
    case f::joint_sex:
    case f::rider_life_sex: {
      base::Outcome<assumptions::Sex> s = assumptions::ParseSex(v);
      if (!s.ok()) return {"", false};
      word = assumptions::String(*s);
      break;
    }
    case f::smoker: {
      base::Result<assumptions::SmokerStatus> s = assumptions::ParseSmokerStatus(v);
      if (!s) return {"", false};
      word = *s;
      break;
    }
    case f::uw_class: {
      base::Result<assumptions::UWClass> c = assumptions::ParseUWClass(v);
      if (!c) return {"", false};
      word = *c;
      break;
    }
    case f::db_option: {
      base::Result<DBOption> o = ParseDBOption(v);
      if (!o) return {"", false};
      if (*o == "level") return {"A", true};
      if (*o == "increasing") return {"B", true};
      return {"", false};  // return of premium is no choice of the file
    }
    case f::payment_timing: {
      auto [t, old] = OldPaymentTiming(v);
      if (!old) return {"", false};
      word = t;
      break;
    }
    default:
      return {"", false};
  }
  return choiceFolded(choices, word);
}

// ---- in-force layouts ------------------------------------------------------------

InforceLayout::InforceLayout(std::shared_ptr<const layout::Layout> l) : l_(std::move(l)) {
  if (!l_) throw base::InternalError("an in-force layout needs a layout");
}

bool InforceLayout::Standard() const { return l_->SourceFile == StandardLayoutName; }

InforceLayout InforceLayout::ForBasis(std::string_view dividendOption) const {
  if (dividendOption.empty() || dividendOption == "inforce" || !l_->Maps("dividend_option")) return *this;
  const std::string drop[] = {"dividend_option"};
  return InforceLayout(std::make_shared<const layout::Layout>(l_->Without(drop)));
}

InforceLayout InforceLayout::ForBasis(const assumptions::Basis* basis) const {
  if (basis == nullptr || !basis->Dividends) return *this;
  return ForBasis(basis->Dividends->Option);
}

base::Result<InforceLayout> ParseInforceLayout(std::string_view text, std::string_view source) {
  QV_ASSIGN_OR_RETURN(layout::Layout l, layout::Parse(text, source, inforceCatalogue()));
  return InforceLayout(std::make_shared<const layout::Layout>(std::move(l)));
}

base::Result<InforceLayout> LoadInforceLayout(const std::string& path) {
  if (path == StandardLayoutName) return StandardLayout();
  QV_ASSIGN_OR_RETURN(layout::Layout l, layout::Load(path, inforceCatalogue()));
  return InforceLayout(std::make_shared<const layout::Layout>(std::move(l)));
}

InforceLayout StandardLayout() {
  base::Result<InforceLayout> l = ParseInforceLayout(StandardLayoutYAML(), StandardLayoutName);
  // The text is generated from the table: a failure is a fault of the program.
  if (!l) throw base::InternalError("the built-in standard layout does not parse: " + l.error().Message());
  return std::move(*l);
}

std::string StandardLayoutYAML() {
  std::string out =
      "name: Quorvelin standard (built-in)\n"
      "file: {type: delimited, delimiter: \",\", header: true}\n"
      "fields:\n";
  for (const fieldDef& d : inforceFields()) {
    out += "  ";
    out += d.name;
    out += ": {column: ";
    out += d.name;
    if (d.kind == Kind::Date) out += ", date_format: YYYY-MM-DD";
    out += "}\n";
  }
  return out;
}

}  // namespace quorvelin::projection
