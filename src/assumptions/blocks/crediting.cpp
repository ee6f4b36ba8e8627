#include "assumptions/blocks/crediting.h"

#include <cmath>
#include <vector>

#include "assumptions/varying/block.h"
#include "base/format.h"
#include "yamlx/checks.h"
#include "yamlx/decode.h"
#include "yamlx/numbers.h"

namespace quorvelin::assumptions {

template class Varying<AVCrediting>;

base::Result<scenarios::RateSource> creditingSourceFile::build(std::string_view name, bool earned) const {
  if (!EarnedRate) return source.build(name);
  if (!earned)
    return base::Errorf("%s: earned_rate: %s", name,
                        "the current (stub) rate is a declared rate or a scenario rate; give each policy's own rate "
                        "in the in-force file (credited_rate) to start it from the company's records");
  std::vector<base::Error> errs;
  if (source.rate || source.tenor) errs.push_back(base::Errorf("%s: give earned_rate, a rate or a tenor, not more than one", name));
  if (!EarnedRate->portfolio)
    errs.push_back(base::Errorf("%s.earned_rate: give %s, or {portfolio: %s, income: net | gross}", name, "portfolio", "ALL"));
  const double scalar = source.scalar.value_or(1);
  const double spread = source.spread.value_or(0);
  if (base::Error e = yamlx::NonNegative(base::Sprintf("%s.scalar", name), scalar))
    errs.push_back(yamlx::Hint(e, "1 for the earned rate as is"));
  // A spread that is not finite would make every month's rate NaN.
  if (!std::isfinite(spread))
    errs.push_back(base::Errorf("%s.spread = %v %w", name, spread, yamlx::ErrNotFinite()));
  scenarios::RateSource s;
  if (base::Result<scenarios::RateSource> e = EarnedRate->buildEarned(base::Sprintf("%s.earned_rate", name))) s = *e;
  else errs.push_back(e.error());
  if (!errs.empty()) return base::Join(std::move(errs));
  s.Scalar = scalar;
  s.Spread = spread;
  return s;
}

base::Result<scenarios::RateSource> buildCreditingSource(const std::optional<creditingSourceFile>& file,
                                                         std::string_view name, bool earned) {
  if (!file) return scenarios::RateSource{.Scalar = 1};
  return file->build(name, earned);
}

bool AVCrediting::ReadsEarnedRate() const {
  return Stub.Portfolio || (Issue.Portfolio && !NoIssue) || (Renewal.Portfolio && !HoldStub);
}

std::pair<AVCrediting, base::Error> creditingFile::buildAt(std::string_view prefix) const {
  std::string_view key = prefix;
  if (key.ends_with('.')) key.remove_suffix(1);
  block b{.key = std::string(key), .errs = {}, .declared = nullptr};
  AVCrediting c;
  c.GuaranteeMonths = GuaranteeMonths.value_or(1);
  if ((Method && Method->written) || (Earned && Earned->written))
    b.addf("method is gone: %s",
           "give each rate its own source (rate, tenor, or earned_rate: portfolio); for example renewal: "
           "{earned_rate: portfolio, spread: -0.01}");
  c.HoldStub = switchOr(HoldStub, false);
  const std::string p(prefix);
  base::Error stubErr, issueErr, renewalErr;
  if (base::Result<scenarios::RateSource> s = buildCreditingSource(Stub, p + "stub", false)) c.Stub = *s;
  else stubErr = s.error();
  if (!(c.HoldStub && !Renewal)) {
    if (base::Result<scenarios::RateSource> s = buildCreditingSource(Renewal, p + "renewal", true)) c.Renewal = *s;
    else renewalErr = s.error();
  }
  if (c.HoldStub && Renewal && Renewal->EarnedRate)
    b.addf("renewal: hold_stub holds the current rate for the whole projection, so the renewal rate is not read; "
           "remove renewal's earned_rate, or hold_stub");
  if (Issue) {
    if (base::Result<scenarios::RateSource> s = Issue->build(p + "issue", true)) c.Issue = *s;
    else issueErr = s.error();
  } else if (Renewal) {
    c.Issue = c.Renewal;
  } else {
    c.NoIssue = c.HoldStub;
    if (!c.HoldStub) c.Issue = c.Renewal;
  }
  for (const base::Error& e : {stubErr, issueErr, renewalErr})
    if (e) b.errs.push_back(e);
  c.Floor = Floor.value_or(0);
  c.Ceiling = Ceiling;
  return {std::move(c), b.Err()};
}

std::pair<AVCrediting, base::Error> creditingFile::build(std::string_view blockKey) const {
  return buildAt(base::Sprintf("%s.crediting.", blockKey));
}

std::pair<AVCrediting, base::Error> ReadCrediting(std::string_view yaml, std::string_view key) {
  creditingFile f;
  if (base::Error e = yamlx::Decode(yaml, f)) return {AVCrediting{}, base::Errorf("%s: %w", key, e)};
  return f.buildAt(base::Sprintf("%s.", key));
}

}  // namespace quorvelin::assumptions
