#include "modelpoint/post_level_term_checks.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "assumptions/basis/basis.h"
#include "assumptions/varying/select_ultimate.h"
#include "base/format.h"
#include "layout/field_errors.h"
#include "yamlx/checks.h"

namespace quorvelin::projection {

std::vector<std::string> withCoverageFields(const ModelPoint& mp, std::vector<std::string> fields) {
  if (mp.Traditional.CoverageYears > 0) fields.emplace_back("coverage_years");
  if (mp.Traditional.CoverageToAge > 0) fields.emplace_back("coverage_to_age");
  return fields;
}

base::Error ModelPoint::validatePLT() const {
  const TraditionalTerms& t = Traditional;
  QV_TRY(namedCheck({"plt_to_age"}, {ID, "plt_to_age"}, yamlx::NonNegativeInt, t.PLTToAge));
  if (t.PLTToAge == 0) return {};
  auto withCover = [this](std::vector<std::string> fields) { return withCoverageFields(*this, std::move(fields)); };
  const int64_t level = CoverageMonths();
  if (level < 0) {
    return fieldError({"plt_to_age", "coverage_years", "coverage_to_age"},
                      base::Errorf("%s: plt_to_age needs a level term (coverage_years or coverage_to_age)", ID));
  }
  // An age beyond what months can count lies after any level term.
  const bool toAgeFits = t.PLTToAge - IssueAge <= INT64_MAX / 12;
  if (toAgeFits && level >= (t.PLTToAge - IssueAge) * 12) {
    return fieldError(withCover({"plt_to_age"}), base::Errorf("%s: plt_to_age %d must be after the level term ends "
                                                              "at age %d",
                                                              ID, t.PLTToAge, level / 12 + IssueAge));
  }
  if (PremiumMode.empty() || PremiumMode == "single") {
    return fieldError({"plt_to_age", "premium_mode"},
                      base::Errorf("%s: post-level term needs a periodic premium mode, not single pay", ID));
  }
  if (PayYears > INT64_MAX / 12 || level != PayYears * 12) {
    return fieldError(withCover({"plt_to_age", "pay_years"}),
                      base::Errorf("%s: post-level term needs level premiums for the whole level term (pay_years %d, "
                                   "level term %d years)",
                                   ID, PayYears, level / 12));
  }
  if (!(levelAnnualPremium() > 0)) {
    return fieldError({"plt_to_age", "modal_premium"},
                      base::Errorf("%s: post-level term needs a positive level modal_premium to set the jump ratio", ID));
  }
  if (!FaceLevel() || t.ROP || t.Graded) {
    std::vector<std::string> fields{"plt_to_age"};
    if (FaceGrowth != 0) fields.emplace_back("face_growth");
    if (t.ROP) fields.emplace_back("rop");
    if (t.Graded) fields.emplace_back("graded");
    return fieldError(std::move(fields),
                      base::Errorf("%s: post-level term supports a level face only, with no face growth, ROP or "
                                   "grading",
                                   ID));
  }
  return {};
}

base::Error newlySelectTable(const assumptions::SelectUltimateTable* table, int64_t age) {
  if (table == nullptr) return {};
  base::Result<double> q = table->QxStrict(age, 1);
  if (!q) return base::Errorf("%s: %w", table->Name, q.error());
  return {};
}

base::Error checkJumpAge(const ModelPoint& mp, const assumptions::Basis& basis) {
  if (mp.Traditional.PLTToAge <= 0 || !basis.PostLevelTerm) return {};
  // Without a level term there is no jump: validatePLT refuses the record.
  const int64_t level = mp.CoverageMonths();
  if (level < 0) return {};
  assumptions::Policy p = mp.Policy();
  auto [plt, shock, err] = basis.PostLevelTerm->For(p);
  if (err) return {};
  if (plt.Method == "flat_multiple" || !(plt.DeteriorationEffectiveness > 0)) return {};
  const int64_t ageAtJump = level / 12 + mp.IssueAge;
  // The mortality of lives newly select at the jump: the record's rule
  // subject with that issue age (held within what the subject's age holds
  // for matching rules; the table is asked for the age itself).
  p.IssueAge = static_cast<int>(std::clamp<int64_t>(ageAtJump, INT_MIN, INT_MAX));
  bool hasTable = false;
  base::Outcome<assumptions::ExperienceMortality> m = basis.mortalityFor(p, hasTable);
  if (!m.ok()) return {};
  if (base::Error bad = newlySelectTable(hasTable ? &m->Table : nullptr, ageAtJump)) {
    return base::MakeError<layout::FieldError>(
        withCoverageFields(mp, {"plt_to_age", "issue_age"}),
        base::Errorf("%s: the age at the premium jump, %d, must be an issue age of the mortality table, whose newly "
                     "select rates mortality deterioration reads: %w",
                     mp.ID, ageAtJump, bad));
  }
  return {};
}

}  // namespace quorvelin::projection
