// A limited death benefit (graded by policy-month periods) and the share of
// deaths that are accidental by attained-age band, as a liability file
// writes them and as the projection reads them.
//
//   limited_death_benefit: none                 # no limit
//   limited_death_benefit:                      # graded for two years, accidents at full face
//     accidental_deaths: full_face
//     periods:
//       - {to_month: 12, face_share: 0.3}
//       - {to_month: 24, face_share: 0.6, premiums_multiple: 1.1}
//   accidental_death_share: [{to_age: 64, share: 0.10}, {share: 0.04}]
//
//   base::Outcome<std::shared_ptr<const LimitedDeathBenefit>> b = ReadLimitedDeathBenefit(yaml);
//   const LimitPeriod* p = (*b)->Period(13);   // null after the last period: the full face
//
// Both inputs take rule lists; no number inside a value is read per record.
// In a built input (Varying<LimitedDeathBenefit>) the value written `none`
// is a benefit without periods; Basis::For gives a null benefit for it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assumptions/varying/varying.h"
#include "base/error.h"

namespace quorvelin::assumptions {

// The longest projection, in months: no period may end later.
inline constexpr int64_t maxProjectionMonths = 1800;

// One period of the limit.
struct LimitPeriod {
  int64_t ToMonth = 0;          // its last policy month (from 1); 0 for a last period that runs to the end
  double FaceShare = 0;         // share of the face paid, 0 to 1
  double PremiumsMultiple = 0;  // multiple of the premiums paid to date; 0: the share of the face alone
  bool Lesser = false;          // the lesser of the two amounts; else the greater

  friend bool operator==(const LimitPeriod&, const LimitPeriod&) = default;
};

struct LimitedDeathBenefit {
  bool InitialFace = false;         // the face at issue; else the current face
  bool AccidentalFullFace = false;  // accidental deaths pay the full face
  std::vector<LimitPeriod> Periods{};  // in increasing ToMonth, at least one; none only for `none`

  // Whether this is the value written `none`: no limit.
  bool IsNone() const { return Periods.empty(); }
  // The period that holds policy month `month` (from 1), or null after the
  // last period. The benefit must have periods.
  const LimitPeriod* Period(int64_t month) const;
  // The last period's ToMonth, or -1 when it is open. The benefit must have periods.
  int64_t End() const;
  // Whether any period pays on premiums: the projection must keep the premiums paid to date.
  bool PremiumSide() const;

  friend bool operator==(const LimitedDeathBenefit&, const LimitedDeathBenefit&) = default;
};

// One attained-age band: the share of deaths that are accidental up to ToAge
// (−1 for the open last band).
struct AccidentalBand {
  int64_t ToAge = 0;
  double Share = 0;

  friend bool operator==(const AccidentalBand&, const AccidentalBand&) = default;
};

// The bands in order of age, at least one.
struct AccidentalDeathShare : std::vector<AccidentalBand> {
  using listShape = std::vector<AccidentalBand>;
  using listShape::listShape;

  // The share of attained age `age`: the first band whose ToAge is open or
  // at least the age, else the last band's. The list must not be empty.
  double At(int64_t age) const;
};

// The benefit of period p under limit l: the period's share of the face
// (the face at issue when the limit says so), or, when the period has a
// premiums multiple, the greater (lesser) of that and the multiple of the
// premiums paid.
double limitedBenefit(const LimitedDeathBenefit& l, const LimitPeriod& p, double face, double issueFace,
                      double paid);
// Accidental deaths at the full benefit, the others limited:
// limited × (1 − share) + full × share.
double accidentalBlend(double share, double full, double limited);

// ---- the file forms ----

struct limitPeriodFile {
  std::optional<double> ToMonth{};  // a whole number of policy months; tested as written
  std::optional<double> FaceShare{};
  double PremiumsMultiple = 0;
  std::string Pays{};

  template <class V>
  void visitFields(V&& v) {
    v("to_month", ToMonth, {.blank = "0", .blankclass = "feature"});
    v("face_share", FaceShare, {.blank = "0", .blankclass = "feature"});
    v("premiums_multiple", PremiumsMultiple, {.blank = "0", .blankclass = "feature"});
    v("pays", Pays);
  }
  friend bool operator==(const limitPeriodFile&, const limitPeriodFile&) = default;
};

// The fields of a benefit as a mapping; read by the plain record decoder.
struct limitedDeathBenefitFields {
  std::string Face{};
  std::string Accidental{};
  std::vector<limitPeriodFile> Periods{};

  template <class V>
  void visitFields(V&& v) {
    v("face", Face);
    v("accidental_deaths", Accidental);
    v("periods", Periods);
  }
  friend bool operator==(const limitedDeathBenefitFields&, const limitedDeathBenefitFields&) = default;
};

// A benefit as written: the word `none`, or the mapping.
struct limitedDeathBenefitFile : limitedDeathBenefitFields {
  bool none = false;

  // A scalar must be `none` once trimmed (case matters); anything else is
  // decoded strictly as the mapping.
  base::Error decodeYAML(const yamlx::Node& n, yamlx::Decoder& d);
  // The benefit (its periods empty for `none`) with every problem, one a
  // line; the benefit comes back even with an error.
  base::Outcome<LimitedDeathBenefit> build() const;

  friend bool operator==(const limitedDeathBenefitFile&, const limitedDeathBenefitFile&) = default;
};

struct accidentalBandFile {
  std::optional<int64_t> ToAge{};
  std::optional<double> Share{};

  template <class V>
  void visitFields(V&& v) {
    v("to_age", ToAge, {.blank = "0", .blankclass = "feature"});
    v("share", Share, {.blank = "0", .blankclass = "split"});
  }
  friend bool operator==(const accidentalBandFile&, const accidentalBandFile&) = default;
};

// The bands as written.
struct accidentalShareFile : std::vector<accidentalBandFile> {
  using listShape = std::vector<accidentalBandFile>;
  using listShape::listShape;

  // The bands with every problem, one a line; no bands for an empty list.
  base::Outcome<AccidentalDeathShare> build() const;
};

// One value as the pages send it (`none` or the mapping), decoded strictly
// and built: null for `none`. A decoding error comes back alone.
base::Outcome<std::shared_ptr<const LimitedDeathBenefit>> ReadLimitedDeathBenefit(std::string_view yaml);

// The basis's inputs from the file's, each rule's value built once. The
// input is complete even with an error, which reads "limited_death_benefit: %w"
// or "accidental_death_share: %w".
std::pair<Varying<LimitedDeathBenefit>, base::Error> buildLimitedDeathBenefits(
    Varying<limitedDeathBenefitFile> written);
std::pair<Varying<AccidentalDeathShare>, base::Error> buildAccidentalShares(Varying<accidentalShareFile> written);

// Compiled once, in limited_death_benefit.cpp (the built forms in basis.cpp).
extern template class Varying<limitedDeathBenefitFile>;
extern template class Varying<accidentalShareFile>;
extern template class Varying<LimitedDeathBenefit>;
extern template class Varying<AccidentalDeathShare>;

}  // namespace quorvelin::assumptions
