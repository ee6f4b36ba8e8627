#include "modelpoint/benefits.h"

#include <cmath>

#include "assumptions/blocks/limited_death_benefit.h"
#include "base/format.h"
#include "base/mathx.h"
#include "base/strings.h"
#include "layout/convert.h"
#include "modelpoint/modelpoint.h"
#include "modelpoint/products.h"
#include "yamlx/checks.h"
#include "yamlx/numbers.h"

namespace quorvelin::projection {

base::Result<DBOption> ParseDBOption(std::string_view text) {
  const std::string t = base::ToLower(base::TrimSpace(text));
  if (t == "a" || t == "level") return DBOption("level");
  if (t == "b" || t == "increasing" || t == "fund_plus_sa") return DBOption("increasing");
  if (t == "c" || t == "return_of_premium") return DBOption("return_of_premium");
  return std::unexpected(base::Errorf("%q must be A (level), B (increasing) or C (return of premium)", text));
}

std::pair<std::string, bool> riderAmount(std::string_view text) {
  std::string t = base::TrimSpace(text);
  if (base::EqualFold(t, "N")) return {"", false};
  if (t.empty() || base::EqualFold(t, "Y")) return {"", true};
  if (base::Result<double> x = yamlx::ParseFinite(t); x && *x == 0) return {"", true};
  return {std::move(t), true};
}

bool blankList(std::string_view text) {
  // Every row asks this of its list cells: an ASCII cell is answered byte by
  // byte, without the copies below.
  bool ascii = true;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) {
      ascii = false;
      break;
    }
    if (c != '|' && !base::IsSpace(u)) return false;
  }
  if (ascii) return true;
  return base::TrimSpace(base::ReplaceAll(text, "|", "")).empty();
}

namespace {

// The pieces of s between "|" (one empty piece for an empty s), as views.
void splitBarsInto(std::string_view s, std::vector<std::string_view>& out) {
  out.clear();
  for (;;) {
    const size_t bar = s.find('|');
    out.push_back(s.substr(0, bar));
    if (bar == std::string_view::npos) return;
    s.remove_prefix(bar + 1);
  }
}

}  // namespace

base::Result<std::vector<heldRider>> heldRiders(std::string_view riders, std::string_view amounts) {
  // Every record with riders comes here: the cells are split as views, and
  // only the names kept are copied.
  const std::string_view ridersTrimmed = layout::trimSpaceView(riders);
  std::vector<std::string_view> names;
  splitBarsInto(ridersTrimmed, names);
  std::vector<heldRider> held;
  held.reserve(names.size());
  if (!blankList(amounts)) {
    std::vector<std::string_view> given;
    splitBarsInto(amounts, given);
    if (given.size() != names.size()) {
      return base::Errorf("rider_amounts has %d entries and riders %d: give one amount per rider (blank for none)",
                          given.size(), names.size());
    }
    for (const std::string_view n : names) {
      if (base::Contains(n, "=")) {
        return base::Errorf(
            "%q gives amounts as NAME=amount and rider_amounts gives them too: give them in rider_amounts only",
            ridersTrimmed);
      }
    }
    for (size_t i = 0; i < names.size(); ++i) {
      auto [amount, isHeld] = riderAmount(given[i]);
      if (isHeld) held.push_back(heldRider{std::string(layout::trimSpaceView(names[i])), std::move(amount), true});
    }
    return held;
  }
  for (const std::string_view n : names) held.push_back(heldRider{std::string(layout::trimSpaceView(n)), "", false});
  return held;
}

base::Error FacePattern::Validate() const {
  std::vector<base::Error> errs;
  if (base::Error e = yamlx::NonNegativeInt("growth to policy year", ToPolicyYear)) errs.push_back(e);
  if (MaxMultiple != 0) {
    if (base::Error e = yamlx::Hint(yamlx::AtLeast("maximum face multiple", MaxMultiple, 1), "or 0 for none")) {
      errs.push_back(e);
    }
  }
  for (size_t i = 0; i < ByPolicyYear.size(); i++) {
    const std::string key = base::Sprintf("face multiple in policy year %d", i + 1);
    if (base::Error e = yamlx::NonNegative(key, ByPolicyYear[i])) errs.push_back(e);
  }
  if (!ByPolicyYear.empty() && (Simple || Annual || ToPolicyYear != 0 || MaxMultiple != 0)) {
    errs.push_back(base::New("a face schedule by policy year takes no growth settings"));
  }
  if (errs.empty()) return {};
  return base::Join(std::move(errs));
}

std::pair<FacePattern, base::Error> facePatternFromSpec(const assumptions::DeathBenefitSpec& spec) {
  FacePattern p{
      .Simple = spec.Simple,
      .Annual = spec.Annual,
      .ToPolicyYear = spec.ToPolicyYear,
      .MaxMultiple = spec.MaxMultiple,
      .ByPolicyYear = spec.FaceByPolicyYear,
  };
  base::Error err = p.Validate();
  return {std::move(p), std::move(err)};
}

double Multiple(const FacePattern* p, int64_t t, double g) {
  if (p == nullptr) return std::pow(1 + g, static_cast<double>(t) / 12);
  if (!p->ByPolicyYear.empty()) {
    const int64_t year = t / 12;  // truncated toward zero, as policy years are
    if (year < 0) return p->ByPolicyYear.front();
    if (year >= static_cast<int64_t>(p->ByPolicyYear.size())) return p->ByPolicyYear.back();
    return p->ByPolicyYear[static_cast<size_t>(year)];
  }
  int64_t m = t;
  if (p->ToPolicyYear > 0 && p->ToPolicyYear * 12 < m) m = p->ToPolicyYear * 12;
  const double years = p->Annual ? static_cast<double>(m / 12) : static_cast<double>(m) / 12;
  double mult = p->Simple ? base::Max(0, 1 + g * years) : std::pow(1 + g, years);
  if (p->MaxMultiple > 0) mult = base::Min(mult, p->MaxMultiple);
  return mult;
}

double ModelPoint::FaceAt(int64_t t) const {
  const int64_t v = ValuationMonth();
  if (t == v) return Face;
  const FacePattern* p = Traditional.FacePattern.get();
  const double mv = Multiple(p, v, FaceGrowth);
  if (!(mv > 0)) return 0;
  return Face * Multiple(p, t, FaceGrowth) / mv;
}

void ModelPoint::Faces(int64_t first, std::span<double> buf) const {
  const FacePattern* p = Traditional.FacePattern.get();
  const size_t n = buf.size();
  if (p != nullptr && (!p->ByPolicyYear.empty() || p->Simple || p->Annual)) {
    // FaceAt month by month, with the valuation month's multiple taken once.
    const int64_t v = ValuationMonth();
    const double mv = Multiple(p, v, FaceGrowth);
    for (size_t i = 0; i < n; i++) {
      const int64_t t = first + static_cast<int64_t>(i);
      buf[i] = t == v ? Face : !(mv > 0) ? 0 : Face * Multiple(p, t, FaceGrowth) / mv;
    }
    return;
  }
  // No pattern, or compound monthly growth: one power, then a multiplication a month.
  const double g = FaceGrowth;
  const double r = std::pow(1 + g, 1.0 / 12);
  const int64_t v = ValuationMonth();
  const bool hasStop = p != nullptr && p->ToPolicyYear > 0;
  const int64_t stop = hasStop ? p->ToPolicyYear * 12 : 0;
  const bool hasCap = p != nullptr && p->MaxMultiple > 0;
  if (!hasCap && !hasStop) {
    double run = first == v ? Face : Face / std::pow(r, static_cast<double>(v - first));
    for (size_t i = 0; i < n; i++) {
      buf[i] = run;
      run *= r;
    }
    return;
  }
  double run = FaceAt(first);
  double cap = 0;
  if (hasCap) {
    const double mv = Multiple(p, v, g);
    if (mv > 0) {
      const int64_t from = hasStop && stop < first ? stop : first;
      run = std::pow(1 + g, static_cast<double>(from) / 12) * (Face / mv);
      cap = Face / mv * p->MaxMultiple;
    }
  }
  for (size_t i = 0; i < n; i++) {
    buf[i] = hasCap ? base::Min(run, cap) : run;
    if (!hasStop || first + static_cast<int64_t>(i) < stop) run *= r;
  }
}

bool ModelPoint::FaceLevel() const {
  const FacePattern* p = Traditional.FacePattern.get();
  if (p != nullptr && !p->ByPolicyYear.empty()) {
    for (double m : p->ByPolicyYear) {
      if (m != p->ByPolicyYear.front()) return false;
    }
    return true;
  }
  if (FaceGrowth == 0) return true;
  if (p != nullptr && p->MaxMultiple == 1) return FaceGrowth > 0;
  return false;
}

bool ModelPoint::FaceIncreases() const {
  const FacePattern* p = Traditional.FacePattern.get();
  if (p != nullptr && !p->ByPolicyYear.empty()) {
    for (size_t i = 1; i < p->ByPolicyYear.size(); i++) {
      if (p->ByPolicyYear[i] > p->ByPolicyYear[i - 1]) return true;
    }
    return false;
  }
  if (!(FaceGrowth > 0)) return false;
  return p == nullptr || p->MaxMultiple != 1;
}

base::Error ModelPoint::validateFace() const {
  const FacePattern* p = Traditional.FacePattern.get();
  if (p == nullptr) return {};
  if (base::Error e = p->Validate()) return base::Errorf("%s: face pattern: %w", ID, e);
  if (!p->ByPolicyYear.empty() && FaceGrowth != 0) {
    return fieldError(
        {"face_growth"},
        base::Errorf("%s: the face schedule by policy year replaces face growth, so face_growth must be 0", ID));
  }
  if (Face > 0 && !(Multiple(p, ValuationMonth(), FaceGrowth) > 0)) {
    return fieldError(
        {"face"},
        base::Errorf("%s: the face pattern has a face of 0 at the valuation date, but the face is %v", ID, Face));
  }
  return {};
}

double ModelPoint::GradeFactor(int64_t y) const {
  if (Traditional.Graded && y >= 1 && y <= static_cast<int64_t>(Traditional.GradedPcts.size())) {
    return Traditional.GradedPcts[static_cast<size_t>(y - 1)];
  }
  return 1;
}

bool ModelPoint::ROPApplies(int64_t y) const {
  return Traditional.ROP && Traditional.ROPPaidOn != "expiry" && y >= 1 && y <= Traditional.ROPYears;
}

bool ModelPoint::ROPAtExpiry() const { return Traditional.ROP && Traditional.ROPPaidOn == "expiry"; }

double ModelPoint::ROPExpiryAmount(double accumulated) const {
  return Traditional.ROPPct != 0 ? accumulated * Traditional.ROPPct : accumulated;
}

double ModelPoint::LimitedDeathBenefit(int64_t k, double face, double premiumsPaid) const {
  const assumptions::LimitedDeathBenefit* l = Traditional.Limit.get();
  if (l == nullptr || l->IsNone()) throw base::InternalError("ModelPoint::LimitedDeathBenefit: a record without a limit");
  const assumptions::LimitPeriod* p = l->Period(k + 1);
  if (p == nullptr) return face;
  const double b = assumptions::limitedBenefit(*l, *p, face, FaceAt(0), premiumsPaid);
  if (!l->AccidentalFullFace || Traditional.AccidentalShare == nullptr || Traditional.AccidentalShare->empty()) return b;
  return assumptions::accidentalBlend(Traditional.AccidentalShare->At(IssueAge + k / 12), face, b);
}

double ModelPoint::DeathBenefit(int64_t y, double face, double rop) const {
  const double graded = face * GradeFactor(y);
  if (!ROPApplies(y)) return graded;
  return Traditional.Graded ? base::Max(graded, rop) : rop;
}

base::Error ModelPoint::resolveROP(std::string_view product) {
  TraditionalTerms& tr = Traditional;
  if (!tr.ROP) {
    if (!tr.ROPPaidOn.empty() || tr.ROPPct != 0) {
      return fieldError({"rop", "rop_paid_on", "rop_pct"},
                           base::Errorf("%s: rop is off, so rop_paid_on and rop_pct must be blank", ID));
    }
    return {};
  }
  const productFeatures& features = productOf(product);
  if (tr.ROPPaidOn.empty()) tr.ROPPaidOn = features.ropAtExpiry ? "expiry" : "death";
  if (tr.ROPPaidOn != "expiry") {
    if (tr.ROPPct != 0) {
      return fieldError(
          {"rop_pct", "rop_paid_on"},
          base::Errorf("%s: rop_pct is the share returned at expiry, so it goes with rop_paid_on expiry only", ID));
    }
    return {};
  }
  const int64_t cover = CoverageMonths();
  for (const std::string& block : features.required) {
    if (block == "endowment") {
      return fieldError({"rop_paid_on"},
                           base::Errorf("%s: an endowment pays its maturity benefit at the end of the term, so its "
                                        "return of premium is paid on death (rop_paid_on death)",
                                        ID));
    }
  }
  if (cover < 0) {
    return fieldError({"rop_paid_on", "coverage_years", "coverage_to_age"},
                         base::Errorf("%s: a return of premium paid at expiry needs cover that ends (coverage_years "
                                      "or coverage_to_age), or rop_paid_on death",
                                      ID));
  }
  if (cover != tr.ROPYears * 12) {
    std::vector<std::string> fields{"rop_years", "rop_paid_on"};
    if (tr.CoverageYears >= 1) fields.emplace_back("coverage_years");
    if (tr.CoverageToAge >= 1) fields.emplace_back("coverage_to_age");
    return fieldError(std::move(fields),
                         base::Errorf("%s: a return of premium paid at expiry is paid at the end of cover, so "
                                      "rop_years %d must be the cover's %d years",
                                      ID, tr.ROPYears, cover / 12));
  }
  if (tr.MaturityAge >= 1 && MaturityMonths() <= cover) {
    return fieldError({"rop_paid_on"},
                         base::Errorf("%s: the policy matures at maturity_age %d before or as its cover ends, so its "
                                      "return of premium is paid on death (rop_paid_on death)",
                                      ID, tr.MaturityAge));
  }
  return {};
}

}  // namespace quorvelin::projection
