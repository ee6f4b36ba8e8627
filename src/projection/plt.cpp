// Post-level term: the record checks of a term policy whose premiums jump
// to annual renewable term rates after its level period.
#include <cstdint>

#include "base/format.h"
#include "projection/modelpoint.h"
#include "yamlx/checks.h"

namespace quorvelin::projection {

base::Error ModelPoint::validatePLT() const {
  const TraditionalTerms& t = Traditional;
  QV_TRY(namedCheck({"plt_to_age"}, yamlx::NonNegativeInt(recordKey(ID, "plt_to_age"), t.PLTToAge)));
  if (t.PLTToAge == 0) return {};
  // The fields that set the level term, for every refusal that involves it.
  auto withCover = [&](std::vector<std::string> fields) {
    if (t.CoverageYears > 0) fields.emplace_back("coverage_years");
    if (t.CoverageToAge > 0) fields.emplace_back("coverage_to_age");
    return fields;
  };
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

}  // namespace quorvelin::projection
