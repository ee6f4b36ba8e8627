#include "inforce/inforce_build.h"

#include <array>
#include <limits>
#include <utility>

#include "assumptions/basis/basis.h"
#include "assumptions/basis/policy_basis.h"
#include "assumptions/blocks/premium.h"
#include "assumptions/varying/policy.h"
#include "assumptions/varying/select_ultimate.h"
#include "assumptions/varying/sex.h"
#include "base/format.h"
#include "base/strconv.h"
#include "base/strings.h"
#include "inforce/tablegap.h"
#include "layout/convert.h"
#include "layout/reader.h"
#include "modelpoint/annuity.h"
#include "modelpoint/benefits.h"
#include "modelpoint/fia.h"
#include "modelpoint/premium_schedule.h"
#include "yamlx/checks.h"
#include "yamlx/numbers.h"

namespace quorvelin::projection {

namespace {

std::string_view buildFieldName(f::Num field) { return inforceFields()[static_cast<size_t>(field)].name; }

// Years (or ages) beyond this many overflow a 64-bit count of months once
// turned into months, with room for the age differences taken on the way.
constexpr int64_t buildMaxYears = std::numeric_limits<int64_t>::max() / 12 - 1000;

const base::Date& firstInforceDate() {
  static const base::Date d = *base::Date::FromYMD(1900, 1, 1);
  return d;
}
const base::Date& lastInforceDate() {
  static const base::Date d = *base::Date::FromYMD(2200, 12, 31);
  return d;
}

// A choice with its default first: "" for a blank cell or the default.
std::string choiceWithDefault(fieldReader& r, f::Num field, std::span<const std::string_view> words) {
  // Most rows leave most choices blank: "" at once, as parseChoice gives it.
  if (r.blank(field)) return {};
  base::Outcome<std::string> w = parseChoice(buildFieldName(field), r.cell(field), words);
  if (!w.error().ok()) r.fail(field, w.error());
  return w.has_value() ? std::move(*w) : std::string();
}

// Names split at "|", each trimmed.
std::vector<std::string> buildNameList(std::string_view cell) {
  std::vector<std::string> names = base::Split(cell, "|");
  for (std::string& n : names) n = base::TrimSpace(n);
  return names;
}

constexpr std::array<std::string_view, 2> sgStatuses = {"active", "lost"};
constexpr std::array<std::string_view, 2> premiumPatterns = {"planned", "minimum"};
constexpr std::array<std::string_view, 2> ropPaidOnWords = {"death", "expiry"};

}  // namespace

base::Error checkIssueAge(int64_t age) {
  if (age < 0 || age > OldestTableAge) {
    return base::Errorf("%d is outside 0 to %d (the oldest table age)", age, OldestTableAge);
  }
  return {};
}

base::Error checkInforceDate(base::Date d) {
  if (d < firstInforceDate() || d > lastInforceDate()) {
    return base::Errorf("%s is outside %s to %s", d.String(), firstInforceDate().String(), lastInforceDate().String());
  }
  return {};
}

// ---- fieldReader ------------------------------------------------------------------

bool fieldReader::blank(f::Num field) const { return layout::trimSpaceView(row_[field]).empty(); }

void fieldReader::fail(f::Num field, std::string_view message, std::initializer_list<f::Num> also) {
  std::string msg(buildFieldName(field));
  msg += ": ";
  msg += message;
  if (also.size() == 0) {
    errs_.Add(buildFieldName(field), std::move(msg));
    return;
  }
  std::vector<std::string> names{std::string(buildFieldName(field))};
  for (const f::Num a : also) names.emplace_back(buildFieldName(a));
  errs_.Add(names, std::move(msg));
}

void fieldReader::fail(f::Num field, const base::Error& err, std::initializer_list<f::Num> also) {
  fail(field, err.Message(), also);
}

void fieldReader::note(f::Num field, std::string message) { errs_.Add(buildFieldName(field), std::move(message)); }

double fieldReader::num(f::Num field, bool blankAllowed) {
  const std::string_view c = row_[field];
  if (c.empty() && blankAllowed) return 0;
  if (converted_ != nullptr) {
    if (const double* x = converted_->NumberOf(static_cast<size_t>(field), c)) return *x;
  }
  base::Result<double> x = yamlx::ParseFinite(c);
  if (x) return *x;
  fail(field, base::Sprintf("%q is not a %s", c, yamlx::Number(x.error())));
  return 0;
}

bool fieldReader::wholeNumber(f::Num field, bool blankAllowed, int64_t& v) {
  const std::string_view c = row_[field];
  v = 0;
  if (c.empty() && blankAllowed) return true;
  base::Result<int64_t> x = base::Atoi(c);
  if (x) {
    v = *x;
    return true;
  }
  fail(field, base::Sprintf("%q is not a whole number", c));
  return false;
}

int64_t fieldReader::integer(f::Num field, bool blankAllowed) {
  int64_t v = 0;
  (void)wholeNumber(field, blankAllowed, v);
  return v;
}

int64_t fieldReader::years(f::Num field, bool blankAllowed) {
  int64_t v = 0;
  if (!wholeNumber(field, blankAllowed, v)) return 0;
  if (v > buildMaxYears || v < -buildMaxYears) {
    fail(field, base::Sprintf("%q is too large: as months it would overflow", row_[field]));
    return 0;
  }
  return v;
}

std::optional<int64_t> fieldReader::optInt(f::Num field) {
  if (row_[field].empty()) return std::nullopt;
  int64_t v = 0;
  (void)wholeNumber(field, false, v);
  return v;
}

bool fieldReader::yesNo(f::Num field) {
  base::Result<bool> b = yamlx::ParseYesNo(row_[field]);
  if (b) return *b;
  fail(field, b.error());
  return false;
}

std::optional<std::vector<std::optional<double>>> fieldReader::numList(f::Num field, bool blankEntries) {
  const std::string_view c = row_[field];
  if (layout::trimSpaceView(c).empty()) return std::nullopt;
  std::vector<std::optional<double>> out;
  size_t start = 0;
  for (int pos = 1;; ++pos) {
    const size_t bar = c.find('|', start);
    const std::string_view raw = c.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
    const std::string_view entry = layout::trimSpaceView(raw);
    if (entry.empty() && blankEntries) {
      out.emplace_back(std::nullopt);
    } else {
      base::Result<double> x = yamlx::ParseFinite(entry);
      if (!x) {
        if (base::Is(x.error(), yamlx::ErrNotFinite())) {
          note(field, base::Sprintf("%s entry %d is not a finite number", buildFieldName(field), pos));
        } else {
          note(field, base::Sprintf("%s must be a list of numbers separated by |", buildFieldName(field)));
        }
        return std::nullopt;
      }
      out.emplace_back(*x);
    }
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  return out;
}

std::vector<double> fieldReader::numbers(f::Num field) {
  std::vector<double> out;
  if (auto l = numList(field, false)) {
    out.reserve(l->size());
    for (const std::optional<double>& x : *l) out.push_back(x.value_or(0));
  }
  return out;
}

std::optional<double> fieldReader::optNum(f::Num field) {
  if (row_[field].empty()) return std::nullopt;
  return num(field, false);
}

double fieldReader::numWhenGiven(f::Num field) { return row_[field].empty() ? 0 : num(field, false); }

std::optional<base::Date> fieldReader::date(f::Num field) {
  base::Result<base::Date> d = yamlx::ParseDate(row_[field]);
  if (!d) {
    fail(field, d.error());
    return std::nullopt;
  }
  if (base::Error e = checkInforceDate(*d)) {
    fail(field, e);
    return std::nullopt;
  }
  return *d;
}

// ---- the option readers -------------------------------------------------------------

void readAnnuityOptions(fieldReader& r, ModelPoint& mp) {
  AnnuityTerms& a = mp.Annuity;
  const std::string benefit = base::ToLower(layout::trimSpaceView(r.cell(f::benefit_type)));
  if (benefit == "lump_sum") {
    a.BenefitType = benefit;
  } else if (!benefit.empty() && benefit != "annuity") {
    r.fail(f::benefit_type, yamlx::ChoiceError("benefit_type", r.cell(f::benefit_type), annuityBenefitTypes));
  }
  if (std::optional<int64_t> d = r.optInt(f::deferral_months)) {
    a.DeferralMonths = *d;
    a.DeferralGiven = true;
  }
  (void)r.wholeNumber(f::rated_years, true, a.RatedYears);
  if (a.BenefitType == "lump_sum" && a.Frequency.empty()) a.Frequency = "monthly";

  if (!r.blank(f::joint_issue_age)) {
    a.Joint = true;
    if (r.wholeNumber(f::joint_issue_age, false, a.JointIssueAge)) {
      if (base::Error e = checkIssueAge(a.JointIssueAge)) r.fail(f::joint_issue_age, e);
    }
    if (r.blank(f::joint_sex)) {
      r.fail(f::joint_sex, "a joint annuity (joint_issue_age given) needs joint_sex", {f::joint_issue_age});
    }
  }
  if (!r.blank(f::joint_sex)) {
    if (a.Joint) {
      base::Outcome<assumptions::Sex> s = assumptions::ParseSex(r.cell(f::joint_sex));
      if (s.has_value()) a.JointSex = *s;
      if (!s.error().ok()) r.fail(f::joint_sex, s.error());
    } else {
      r.fail(f::joint_sex, "needs joint_issue_age", {f::joint_issue_age});
    }
  }
  if (!r.blank(f::survivor_pct)) {
    a.SurvivorPct = r.num(f::survivor_pct, false);
  } else {
    a.SurvivorPct = a.Joint ? 1 : 0;
  }
  a.ReduceOn = choiceWithDefault(r, f::reduce_on, reduceOns);
  if (!r.blank(f::reduce_on) && !a.Joint) {
    r.fail(f::reduce_on, "needs a second life (joint_issue_age)", {f::joint_issue_age});
  }
  if (!r.blank(f::annuitant_status)) {
    base::Outcome<std::string> s = parseAnnuitantStatus(r.cell(f::annuitant_status));
    if (s.has_value()) a.Status = std::move(*s);
    if (!s.error().ok()) r.fail(f::annuitant_status, s.error());
    const std::string t = base::ToLower(base::TrimSpace(r.cell(f::annuitant_status)));
    if (t == "alive" && a.Joint) {
      r.fail(f::annuitant_status,
             "alive is for a single life; a joint annuity is both_alive, primary_only, secondary_only or deceased",
             {f::joint_issue_age});
    } else if (t == "both_alive" && !a.Joint) {
      r.fail(f::annuitant_status,
             "both_alive needs a second life (joint_issue_age); a single life is alive or deceased",
             {f::joint_issue_age});
    }
  }
  {
    base::Outcome<std::string> t = parsePaymentTiming(r.cell(f::payment_timing));
    if (t.has_value()) a.Timing = std::move(*t);
    if (!t.error().ok()) r.fail(f::payment_timing, t.error());
  }
  if (!r.blank(f::first_payment_date)) {
    if (std::optional<base::Date> d = r.date(f::first_payment_date)) a.FirstPaymentDate = monthStart(*d);
  }
  if (!r.blank(f::cola_rate)) a.COLARate = r.num(f::cola_rate, false);
  a.COLAType = choiceWithDefault(r, f::cola_type, colaTypes);
  a.Refund = choiceWithDefault(r, f::refund_type, refundTypes);
  a.DeferralDeathBenefit = choiceWithDefault(r, f::deferral_death_benefit, deferralDeathBenefits);
  if (!r.blank(f::payments_to_date)) {
    a.PaymentsToDate = r.num(f::payments_to_date, false);
    a.PaymentsToDateGiven = true;
  }
  a.Impairment = choiceWithDefault(r, f::impairment_basis, impairmentBases);
  if (!r.blank(f::underwritten_life_expectancy)) a.UnderwrittenLE = r.num(f::underwritten_life_expectancy, false);
  if (!r.blank(f::medical_le_reduction)) {
    a.MedicalLEReduction = r.num(f::medical_le_reduction, false);
    a.MedicalLEReductionGiven = true;
  }
  if (!r.blank(f::lump_sums)) {
    base::Result<std::shared_ptr<const LumpSchedule>> ls = ParseLumpSums(r.cell(f::lump_sums));
    if (ls) {
      a.LumpSums = std::move(*ls);
    } else {
      r.fail(f::lump_sums, ls.error());
    }
  }
  a.PaymentBasis = choiceWithDefault(r, f::payment_basis, paymentBases);
  if (!a.Form.empty()) {
    a.ROPInterest = mp.Traditional.ROPInterest;
    mp.Traditional.ROPInterest = 0;
  }
}

void readSecondaryGuarantee(fieldReader& r, UniversalLifeTerms& ul) {
  ul.SGStatus = choiceWithDefault(r, f::sg_status, sgStatuses);
  ul.PremiumPattern = choiceWithDefault(r, f::premium_pattern, premiumPatterns);
  ul.ShadowAccountValues = r.numList(f::shadow_account_value, true).value_or(std::vector<std::optional<double>>{});
  ul.SGPremiumsPaid = r.numList(f::sg_premiums_paid, true).value_or(std::vector<std::optional<double>>{});
  ul.SGMinimumDue = r.numList(f::sg_minimum_due, true).value_or(std::vector<std::optional<double>>{});
  ul.SGSpecifiedPremium = r.optNum(f::sg_specified_premium);
  ul.SGDeficit = r.optNum(f::sg_deficit);
  if (!r.blank(f::sg_lost_guarantees)) {
    ul.SGLostGuarantees = buildNameList(base::TrimSpace(r.cell(f::sg_lost_guarantees)));
  }
  ul.Grace.MonthsInDefault = r.optInt(f::grace_months_in_default);
  ul.Grace.ArrearsFees = r.numWhenGiven(f::grace_arrears_fees);
  ul.Grace.ArrearsCOI = r.numWhenGiven(f::grace_arrears_coi);
  if (!r.blank(f::sg_failed_last_test)) {
    ul.SGFailedLastTest = buildNameList(base::TrimSpace(r.cell(f::sg_failed_last_test)));
  }
}

void readRiders(fieldReader& r, RiderTerms& riders) {
  const std::string_view ridersCell = layout::trimSpaceView(r.cell(f::riders));
  if (!ridersCell.empty()) {
    base::Result<std::vector<heldRider>> held = heldRiders(r.cell(f::riders), r.cell(f::rider_amounts));
    if (!held) {
      r.fail(f::riders, held.error(), {f::rider_amounts});
      return;
    }
    for (heldRider& h : *held) {
      std::string name = std::move(h.Name);
      std::string amountText = std::move(h.Amount);
      bool hasAmount = h.Paired && !amountText.empty();
      if (!h.Paired) {
        if (const size_t eq = name.find('='); eq != std::string::npos) {
          amountText = name.substr(eq + 1);
          name = base::TrimSpace(std::string_view(name).substr(0, eq));
          hasAmount = true;
        }
      }
      if (name.empty()) {
        r.fail(f::riders, base::Sprintf("%q has a blank rider name", ridersCell));
        return;
      }
      for (const RiderAttachment& a : riders.Attached) {
        if (a.Name == name) {
          r.fail(f::riders, base::Sprintf("rider %s is attached twice", name));
          return;
        }
      }
      RiderAttachment att{.Name = std::move(name), .Amount = std::nullopt};
      if (hasAmount) {
        base::Result<double> x = yamlx::ParseFinite(base::TrimSpace(amountText));
        if (!x) {
          // A number beyond the double range is a number that is not
          // finite here, though the number reader calls it a range error.
          const bool tooLarge = base::Is(x.error(), base::ErrRange());
          r.fail(f::riders, base::Sprintf("%s: amount %q is not a %s", att.Name, amountText,
                                          tooLarge ? "finite number" : yamlx::Number(x.error())));
          return;
        }
        if (base::Error e = keyedCheck({att.Name, "amount"}, yamlx::NonNegative, *x)) {
          r.fail(f::riders, e);
          return;
        }
        att.Amount = *x;
      }
      riders.Attached.push_back(std::move(att));
    }
  } else if (!r.cell(f::rider_amounts).empty()) {
    for (const std::string& entry : base::Split(r.cell(f::rider_amounts), "|")) {
      auto [amount, held] = riderAmount(entry);
      if (held && !amount.empty()) {
        r.fail(f::rider_amounts, "rider_amounts gives an amount and riders names no rider", {f::riders});
        break;
      }
    }
  }

  const bool sexGiven = !r.blank(f::rider_life_sex);
  const bool ageGiven = !r.blank(f::rider_life_issue_age);
  if (sexGiven && !ageGiven) {
    r.fail(f::rider_life_sex, "needs rider_life_issue_age", {f::rider_life_issue_age});
  } else if (!sexGiven && ageGiven) {
    r.fail(f::rider_life_issue_age, "a secondary life (rider_life_issue_age given) needs rider_life_sex",
           {f::rider_life_sex});
  } else if (sexGiven && ageGiven) {
    auto life = std::make_shared<SecondaryLife>();
    base::Outcome<assumptions::Sex> s = assumptions::ParseSex(r.cell(f::rider_life_sex));
    if (s.has_value()) life->Sex = *s;
    if (!s.error().ok()) r.fail(f::rider_life_sex, s.error());
    // Cells are trimmed for this pair, so a padded age reads.
    int64_t age = 0;
    const std::string ageText = base::TrimSpace(r.cell(f::rider_life_issue_age));
    if (base::Result<int64_t> x = base::Atoi(ageText)) {
      age = *x;
      if (base::Error e = yamlx::NonNegativeInt("rider_life_issue_age", age)) {
        r.fail(f::rider_life_issue_age, e);
      } else if (base::Error e2 = checkIssueAge(age)) {
        r.fail(f::rider_life_issue_age, e2);
      }
    } else {
      r.fail(f::rider_life_issue_age, base::Sprintf("%q is not a whole number", ageText));
    }
    life->IssueAge = age;
    riders.Life = std::move(life);
  }
}

std::shared_ptr<const GLWBPoolTerms> readGLWBPool(fieldReader& r) {
  constexpr std::array<f::Num, 4> mainFields = {f::glwb_withdrawing_policies, f::glwb_withdrawing_values,
                                                f::glwb_withdrawing_base, f::glwb_withdrawing_amount};
  bool any = !r.blank(f::glwb_withdrawing_roll_up_base) || !r.blank(f::glwb_withdrawing_minimum_cash_value);
  for (const f::Num m : mainFields) any = any || !r.blank(m);
  if (!any) return nullptr;
  for (const f::Num m : mainFields) {
    if (r.blank(m)) {
      r.fail(m,
             "is blank: glwb_withdrawing_policies, glwb_withdrawing_values, glwb_withdrawing_base and "
             "glwb_withdrawing_amount are given together");
      return nullptr;
    }
  }
  auto pool = std::make_shared<GLWBPoolTerms>();
  pool->Values = r.numbers(f::glwb_withdrawing_values);
  pool->RollUpBase = r.optNum(f::glwb_withdrawing_roll_up_base);
  pool->MinimumCashValue = r.optNum(f::glwb_withdrawing_minimum_cash_value);
  pool->Policies = r.num(f::glwb_withdrawing_policies, false);
  pool->Base = r.num(f::glwb_withdrawing_base, false);
  pool->Amount = r.num(f::glwb_withdrawing_amount, false);
  return pool;
}

// ---- the builder ----------------------------------------------------------------------

base::Result<ModelPoint> readModelPoint(const record& row) {
  ModelPoint mp;
  QV_TRY(readModelPoint(row, mp));
  return mp;
}

base::Error readModelPoint(const record& row, ModelPoint& mp, const layout::Row* converted) {
  fieldReader r(row, converted);
  mp = ModelPoint{};
  mp.ID = row[f::id];
  mp.PlanCode = row[f::plan_code];
  mp.Cohort = row[f::cohort];
  mp.Treaty = row[f::treaty];
  mp.Block = row[f::block];
  if (mp.ID.empty()) r.note(f::id, "id is required");
  if (base::HasControl(mp.PlanCode)) {
    r.fail(f::plan_code, base::Sprintf("%q has a control character", mp.PlanCode));
  }

  {
    base::Outcome<assumptions::Sex> s = assumptions::ParseSex(row[f::sex]);
    if (s.has_value()) mp.Sex = *s;
    if (!s.error().ok()) r.fail(f::sex, s.error());
  }
  if (!row[f::uw_class].empty()) mp.UWClass = r.word(f::uw_class, assumptions::ParseUWClass(row[f::uw_class]));
  if (!row[f::smoker].empty()) mp.Smoker = r.word(f::smoker, assumptions::ParseSmokerStatus(row[f::smoker]));
  if (r.wholeNumber(f::issue_age, false, mp.IssueAge)) {
    if (base::Error e = checkIssueAge(mp.IssueAge)) r.fail(f::issue_age, e);
  }
  mp.IssueDate = r.date(f::issue_date);
  mp.Face = r.num(f::face, true);
  mp.FaceGrowth = r.num(f::face_growth, false);
  mp.PolicyCount = r.num(f::policy_count, false);
  mp.PremiumMode = r.word(f::premium_mode, ParsePremiumMode(row[f::premium_mode]));
  mp.PayYears = r.years(f::pay_years, false);
  mp.ModalPremium = r.num(f::modal_premium, true);

  TraditionalTerms& t = mp.Traditional;
  t.ROP = r.yesNo(f::rop);
  t.ROPYears = r.years(f::rop_years, !t.ROP);
  t.ROPInterest = r.num(f::rop_interest, !t.ROP);
  if (!row[f::rop_paid_on].empty()) {
    t.ROPPaidOn = r.word(f::rop_paid_on, yamlx::Choice("rop_paid_on", row[f::rop_paid_on], ropPaidOnWords));
  }
  if (!row[f::rop_pct].empty()) {
    const double pct = r.num(f::rop_pct, false);
    if (pct > 0) {
      t.ROPPct = pct;
    } else if (yamlx::ParseFinite(row[f::rop_pct])) {
      r.fail(f::rop_pct, base::Sprintf("%q must be positive (blank = 1)", row[f::rop_pct]));
    }
  }
  t.Graded = r.yesNo(f::graded);
  t.GradedPcts = r.numbers(f::graded_pcts);
  t.CoverageYears = r.years(f::coverage_years, true);
  t.CoverageToAge = r.years(f::coverage_to_age, true);
  t.PLTToAge = r.years(f::plt_to_age, true);

  AnnuityTerms& a = mp.Annuity;
  if (!row[f::annuity_form].empty()) a.Form = r.word(f::annuity_form, ParseAnnuityForm(row[f::annuity_form]));
  a.Payment = r.num(f::annuity_payment, true);
  if (!row[f::annuity_frequency].empty()) {
    a.Frequency = r.word(f::annuity_frequency, ParseAnnuityFrequency(row[f::annuity_frequency]));
  }
  a.CertainYears = r.years(f::certain_years, true);
  a.TemporaryYears = r.years(f::temporary_years, true);
  readAnnuityOptions(r, mp);

  AccountValueTerms& av = mp.AccountValue;
  av.Value = r.num(f::account_value, true);
  av.MinimumCashValue = r.optNum(f::minimum_cash_value);
  av.CreditedRate = r.optNum(f::credited_rate);
  GLWBTerms& g = av.GLWB;
  g.BenefitBase = r.optNum(f::glwb_benefit_base);
  g.WithdrawalsStarted = row[f::glwb_withdrawals_started].empty() ? false : r.yesNo(f::glwb_withdrawals_started);
  g.StartAge = r.optInt(f::glwb_start_age);
  g.GuaranteedAmount = r.optNum(f::glwb_guaranteed_amount);
  g.RollUpBase = r.optNum(f::glwb_roll_up_base);
  g.Utilised = r.numWhenGiven(f::glwb_utilisation_reached);
  if (!row[f::glwb_roll_up_years].empty()) g.RollUpYears = r.years(f::glwb_roll_up_years, false);
  g.Rider = base::TrimSpace(row[f::glwb_rider]);
  g.Withdrawing = readGLWBPool(r);

  UniversalLifeTerms& ul = mp.UniversalLife;
  if (!row[f::db_option].empty()) ul.DBOption = r.word(f::db_option, ParseDBOption(row[f::db_option]));
  ul.TargetPremium = r.num(f::target_premium, true);
  ul.SurrenderChargeFace = r.optNum(f::surrender_charge_face);
  ul.InitialFace = r.optNum(f::initial_face);

  FIATerms& fia = mp.FIA;
  if (!row[f::strategies].empty()) fia.Strategies = buildNameList(row[f::strategies]);
  fia.Values = r.numbers(f::strategy_values);
  using optList = std::vector<std::optional<double>>;
  fia.CurrentRates = r.numList(f::strategy_current_rates, true).value_or(optList{});
  fia.ReturnsToDate = r.numList(f::strategy_term_returns_to_date, true).value_or(optList{});
  fia.AverageSum = r.numList(f::strategy_average_sum, true).value_or(optList{});
  fia.AverageMonths = r.numList(f::strategy_average_months, true).value_or(optList{});
  fia.AverageStart = r.numList(f::strategy_average_start, true).value_or(optList{});
  fia.TermMonthsElapsed = r.optInt(f::term_months_elapsed);

  ParTerms& par = mp.Participating;
  if (!row[f::dividend_option].empty()) {
    par.DividendOption = r.word(f::dividend_option, ParseDividendOption(row[f::dividend_option]));
  }
  par.PUAFace = r.num(f::pua_face, true);
  par.DividendAccumulations = r.num(f::dividend_accumulations, true);
  par.PremiumCredit = r.num(f::premium_credit, true);
  readSecondaryGuarantee(r, ul);
  fia.PremiumAllocation = r.numbers(f::strategy_premium_allocation);
  mp.ISWL.GuaranteedFund = r.optNum(f::guaranteed_fund);
  mp.ISWL.IncreasedFace = r.num(f::increased_face, true);
  readRiders(r, mp.Riders);
  mp.PremiumByPolicyYear = r.numbers(f::modal_premium_by_policy_year);
  mp.Loans.Balance = r.num(f::loan_balance, true);
  mp.Loans.Rate = r.optNum(f::loan_rate);
  mp.Loans.Collateral = r.optNum(f::loan_collateral);
  mp.CommissionPaid = r.optNum(f::commission_paid);
  mp.PremiumsPaid = r.optNum(f::premiums_paid);
  (void)r.wholeNumber(f::face_change_policy_year, true, t.FaceChangeYear);
  t.FaceBeforeChange = r.numWhenGiven(f::face_before_change);
  mp.PremiumFace = r.optNum(f::premium_face);
  par.PremiumCreditHeld = r.num(f::premium_credit_held, true);
  if (!row[f::eti_amount].empty() || !row[f::eti_endowment].empty() || !row[f::eti_expiry_month].empty()) {
    auto eti = std::make_shared<ETIStatus>();
    eti->Amount = r.num(f::eti_amount, true);
    eti->Endowment = r.num(f::eti_endowment, true);
    eti->ExpiryMonth = r.optInt(f::eti_expiry_month).value_or(0);
    t.ETI = std::move(eti);
  }

  if (!r.errors().Empty()) return r.errors().Joined(mp.ID + ": ");
  return fillAccountValue(mp);
}

base::Result<ModelPoint> buildModelPoint(const record& row) {
  ModelPoint mp;
  QV_TRY(buildModelPoint(row, mp));
  return mp;
}

base::Error buildModelPoint(const record& row, ModelPoint& mp, const layout::Row* converted) {
  QV_TRY(readModelPoint(row, mp, converted));
  return mp.Validate();
}

// ---- checks against the basis -------------------------------------------------------------

namespace {

base::Error checkTableHasAge(std::string_view id, int64_t issueAge, const assumptions::SelectUltimateTable& table) {
  base::Result<double> q = table.QxStrict(issueAge, 1);
  if (!q) return fieldError({"issue_age"}, base::Errorf("%s: %s: %w", id, table.Name, q.error()));
  return {};
}

}  // namespace

base::Error checkTablesHaveAge(std::string_view id, int64_t issueAge,
                               std::span<const assumptions::SelectUltimateTable* const> tables) {
  for (const assumptions::SelectUltimateTable* table : tables) {
    if (table == nullptr) continue;
    QV_TRY(checkTableHasAge(id, issueAge, *table));
  }
  return {};
}

base::Error checkIssueAgeTables(std::string_view id, int64_t issueAge, const assumptions::PolicyBasis& pb) {
  // Walked in place: a record's check copies no table.
  base::Error err;
  pb.EachIssueAgeTable([&](const assumptions::SelectUltimateTable& t) {
    if (!err) err = checkTableHasAge(id, issueAge, t);
  });
  return err;
}

base::Error checkPremiumRates(const ModelPoint& mp, const assumptions::Basis& basis) {
  const assumptions::Premium* premium = basis.Premium.get();
  if (premium == nullptr || premium->Type != "rate_per_1000") return {};
  const assumptions::Policy policy = mp.Policy();
  base::Result<assumptions::Resolved<assumptions::PremiumRateTable>> table = premium->RateTable.ForFrom(policy, 0);
  if (!table) return {};
  base::Result<std::vector<double>> rates = (*table)->Rates(policy);
  if (rates) return {};
  if (base::Error gap = tableGap(rates.error(), mp.ID)) return fieldError({"issue_age"}, std::move(gap));
  return fieldError({"issue_age"}, base::Errorf("%s: premium.%w", mp.ID, rates.error()));
}

std::string planCodeTotalWarning(std::string_view line, bool hasAll, bool ledger) {
  if (!hasAll) return {};
  std::string w = base::Sprintf(
      "warning     Line %q: plan code %q is also the label of the projection's total. Both appear as %q in the "
      "output files; the total is always the last row. To tell them apart, rename the plan with a values table "
      "in the in-force layout.",
      line, "ALL", "ALL");
  if (ledger) w += base::Sprintf(" The ledger's row %q is the total, not the plan.", "ALL");
  return w;
}

}  // namespace quorvelin::projection
