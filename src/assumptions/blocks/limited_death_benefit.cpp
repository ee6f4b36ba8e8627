#include "assumptions/blocks/limited_death_benefit.h"

#include <cmath>
#include <functional>

#include "base/format.h"
#include "base/mathx.h"
#include "base/strings.h"
#include "yamlx/checks.h"
#include "yamlx/decode.h"

namespace quorvelin::assumptions {

template class Varying<limitedDeathBenefitFile>;
template class Varying<accidentalShareFile>;
template class Varying<LimitedDeathBenefit>;
template class Varying<AccidentalDeathShare>;

const LimitPeriod* LimitedDeathBenefit::Period(int64_t month) const {
  if (Periods.empty()) throw base::InternalError("LimitedDeathBenefit::Period: a benefit without periods");
  for (const LimitPeriod& p : Periods)
    if (p.ToMonth == 0 || p.ToMonth >= month) return &p;
  return nullptr;
}

int64_t LimitedDeathBenefit::End() const {
  if (Periods.empty()) throw base::InternalError("LimitedDeathBenefit::End: a benefit without periods");
  const int64_t last = Periods.back().ToMonth;
  return last == 0 ? -1 : last;
}

bool LimitedDeathBenefit::PremiumSide() const {
  for (const LimitPeriod& p : Periods)
    if (p.PremiumsMultiple != 0) return true;
  return false;
}

double AccidentalDeathShare::At(int64_t age) const {
  if (empty()) throw base::InternalError("AccidentalDeathShare::At: a share without bands");
  for (const AccidentalBand& b : *this)
    if (b.ToAge < 0 || b.ToAge >= age) return b.Share;
  return back().Share;
}

double limitedBenefit(const LimitedDeathBenefit& l, const LimitPeriod& p, double face, double issueFace,
                      double paid) {
  const double f = (l.InitialFace ? issueFace : face) * p.FaceShare;
  if (p.PremiumsMultiple == 0) return f;
  const double g = paid * p.PremiumsMultiple;
  return p.Lesser ? base::Min(f, g) : base::Max(f, g);
}

double accidentalBlend(double share, double full, double limited) { return limited * (1 - share) + full * share; }

base::Error limitedDeathBenefitFile::decodeYAML(const yamlx::Node& n, yamlx::Decoder& d) {
  if (n.Kind == yamlx::ScalarNode) {
    const std::string& written = n.IsStr ? n.Str : n.Raw;
    if (base::TrimASCIISpace(written) != "none")
      return base::Errorf("limited_death_benefit %q: give the periods, or none for no limit", written);
    none = true;
    return {};
  }
  // The plain record: its own fields, no hook of its own.
  return d.decode(n, static_cast<limitedDeathBenefitFields&>(*this));
}

namespace {

// A word of `words` for a switch: blank leaves it off; a refused word is
// reported and leaves it off; the second word sets it.
bool limitWord(const std::string& written, std::string_view key, std::initializer_list<std::string_view> words,
               std::vector<base::Error>& errs) {
  if (base::TrimASCIISpace(written).empty()) return false;
  base::Result<std::string> word = yamlx::Choice(key, written, words);
  if (!word) {
    errs.push_back(word.error());
    return false;
  }
  return *word == *(words.begin() + 1);
}

}  // namespace

base::Outcome<LimitedDeathBenefit> limitedDeathBenefitFile::build() const {
  LimitedDeathBenefit b;
  if (none) return b;
  std::vector<base::Error> errs;
  b.InitialFace = limitWord(Face, "face", {"current", "initial"}, errs);
  b.AccidentalFullFace = limitWord(Accidental, "accidental_deaths", {"limited", "full_face"}, errs);
  if (Periods.empty()) errs.push_back(base::New("periods: give at least one period (to_month, face_share)"));
  int64_t lastTo = 0;
  for (size_t i = 0; i < Periods.size(); ++i) {
    const limitPeriodFile& f = Periods[i];
    const std::string p = base::Sprintf("periods[%d]", i);
    LimitPeriod out;
    if (!f.ToMonth) {
      if (i + 1 < Periods.size())
        errs.push_back(base::Errorf(
            "%s.to_month: only the last period may leave to_month out (it then runs to the end of the policy)", p));
    } else {
      // Tested as a number before it becomes one: NaN and huge values never reach the cast.
      const double m = *f.ToMonth;
      if (!(std::trunc(m) == m)) {
        errs.push_back(base::Errorf("%s.to_month = %v must be a whole number of policy months", p, m));
      } else if (!(m > static_cast<double>(lastTo))) {
        errs.push_back(base::Errorf(
            "%s.to_month = %v must be after the period before's (%d): policy months from 1, in order", p, m, lastTo));
      } else if (m > static_cast<double>(maxProjectionMonths)) {
        errs.push_back(base::Errorf("%s.to_month = %v is beyond the longest projection (%d months)", p, m,
                                    maxProjectionMonths));
      } else {
        out.ToMonth = static_cast<int64_t>(m);
        lastTo = out.ToMonth;
      }
    }
    if (f.FaceShare) {
      if (base::Error e = yamlx::Unit(p + ".face_share", *f.FaceShare)) errs.push_back(e);
      out.FaceShare = *f.FaceShare;
    } else {
      errs.push_back(base::Errorf("%s.face_share: give the share of the face paid (0 to 1)", p));
    }
    if (base::Error e = yamlx::NonNegative(p + ".premiums_multiple", f.PremiumsMultiple)) errs.push_back(e);
    out.PremiumsMultiple = f.PremiumsMultiple;
    out.Lesser = limitWord(f.Pays, p + ".pays", {"greater", "lesser"}, errs);
    if (out.Lesser && out.PremiumsMultiple == 0)
      errs.push_back(base::Errorf("%s: pays lesser needs a premiums_multiple above 0 (with none, the period pays the "
                                  "share of the face: leave pays out)",
                                  p));
    b.Periods.push_back(out);
  }
  if (errs.empty()) return b;
  return {std::move(b), base::Join(std::move(errs))};
}

base::Outcome<AccidentalDeathShare> accidentalShareFile::build() const {
  if (empty())
    return base::New("give the share by attained age band: [{to_age: 64, share: 0.10}, {share: 0.04}]");
  AccidentalDeathShare out;
  std::vector<base::Error> errs;
  int64_t lastAge = -1;
  for (size_t i = 0; i < size(); ++i) {
    const accidentalBandFile& f = (*this)[i];
    const std::string b = base::Sprintf("[%d]", i);
    const bool last = i + 1 == size();
    AccidentalBand band{.ToAge = -1, .Share = 0};
    if (f.ToAge && last) {
      errs.push_back(base::Errorf("%s.to_age: the last band is open: leave to_age out", b));
    } else if (f.ToAge && *f.ToAge > lastAge) {
      band.ToAge = *f.ToAge;
      lastAge = band.ToAge;
    } else if (f.ToAge) {
      errs.push_back(base::Errorf("%s.to_age = %d must be above the band before's (%d)", b, *f.ToAge, lastAge));
    } else if (!last) {
      errs.push_back(base::Errorf("%s.to_age: only the last band may leave to_age out (it is open)", b));
    }
    if (f.Share) {
      if (base::Error e = yamlx::Unit(b + ".share", *f.Share)) errs.push_back(e);
      band.Share = *f.Share;
    } else {
      errs.push_back(base::Errorf("%s.share: give the share of deaths that are accidental (0 to 1)", b));
    }
    out.push_back(band);
  }
  if (errs.empty()) return out;
  return {std::move(out), base::Join(std::move(errs))};
}

base::Outcome<std::shared_ptr<const LimitedDeathBenefit>> ReadLimitedDeathBenefit(std::string_view yaml) {
  limitedDeathBenefitFile f;
  if (base::Error err = yamlx::Decode(yaml, f)) return err;
  base::Outcome<LimitedDeathBenefit> built = f.build();
  std::shared_ptr<const LimitedDeathBenefit> b;
  if (built.has_value() && !built->IsNone()) b = std::make_shared<const LimitedDeathBenefit>(std::move(*built));
  if (built.error()) return {std::move(b), built.error()};
  return b;
}

std::pair<Varying<LimitedDeathBenefit>, base::Error> buildLimitedDeathBenefits(
    Varying<limitedDeathBenefitFile> written) {
  written.name = "limited_death_benefit";
  const std::function<base::Result<LimitedDeathBenefit>(const limitedDeathBenefitFile&)> one =
      [](const limitedDeathBenefitFile& f) -> base::Result<LimitedDeathBenefit> {
    base::Outcome<LimitedDeathBenefit> built = f.build();
    if (built.error()) return built.error();
    return std::move(*built);
  };
  auto [rules, err] = mapVarying<LimitedDeathBenefit, limitedDeathBenefitFile>(one, written);
  if (err) return {std::move(rules), base::Errorf("limited_death_benefit: %w", err)};
  return {std::move(rules), base::Error{}};
}

std::pair<Varying<AccidentalDeathShare>, base::Error> buildAccidentalShares(Varying<accidentalShareFile> written) {
  written.name = "accidental_death_share";
  const std::function<base::Result<AccidentalDeathShare>(const accidentalShareFile&)> one =
      [](const accidentalShareFile& f) -> base::Result<AccidentalDeathShare> {
    base::Outcome<AccidentalDeathShare> built = f.build();
    if (built.error()) return built.error();
    return std::move(*built);
  };
  auto [rules, err] = mapVarying<AccidentalDeathShare, accidentalShareFile>(one, written);
  if (err) return {std::move(rules), base::Errorf("accidental_death_share: %w", err)};
  return {std::move(rules), base::Error{}};
}

}  // namespace quorvelin::assumptions
