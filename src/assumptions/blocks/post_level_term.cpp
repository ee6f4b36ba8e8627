#include "assumptions/blocks/post_level_term.h"

#include <cmath>

#include "assumptions/varying/block.h"
#include "assumptions/varying/blockleaves.h"
#include "assumptions/varying/declared_blanks.h"
#include "assumptions/varying/ratetable.h"
#include "assumptions/varying/select_ultimate.h"
#include "base/format.h"
#include "base/mathx.h"
#include "yamlx/checks.h"

namespace quorvelin::assumptions {

template class Varying<ARTScale>;
template class Varying<JumpTable>;
template class Varying<std::shared_ptr<const SelectUltimateTable>>;

const base::Error ErrDeteriorationNeedsSelect = base::Errorf(
    "post_level_term.deterioration_effectiveness: deterioration needs select rates: the select rate at the jump "
    "age equals the ultimate rate (the mortality table has no select period); set it to 0 or use a select and "
    "ultimate table");

double DeterioratedQ(double q, double s, double k, double e) {
  if (k <= 0 || e <= 0) return q;
  if (k >= 1) return 1;
  return base::Min(1, q + e * k * base::Max(0, q - s) / (1 - k));
}

base::Error checkMultiples(const std::vector<double>& xs) {
  if (xs.empty()) return base::Errorf("needs at least one multiple");
  for (size_t i = 0; i < xs.size(); ++i)
    if (base::Error e = yamlx::Positive(base::Sprintf("multiple %d", i + 1), xs[i])) return e;
  return {};
}

base::Error checkRates(const std::vector<double>& xs) {
  for (size_t i = 0; i < xs.size(); ++i)
    if (!(xs[i] >= 0 && xs[i] < 1)) return base::Errorf("rate %d = %v is outside [0, 1)", i + 1, xs[i]);
  return {};
}

std::pair<Varying<JumpTable>, base::Error> convertJumpTable(const Varying<std::vector<std::vector<double>>>& written) {
  return mapVarying<JumpTable, std::vector<std::vector<double>>>(buildJumpTable, written);
}

namespace {

// The block as it sits in a liability file, so that its declared blanks are
// found under their dotted keys.
struct pltDeclaredKeys {
  pltFile post_level_term;
  template <class V>
  void visitFields(V&& v) {
    v("post_level_term", post_level_term);
  }
};

// A table that a per-policy leaf of an ART scale reads and that has no row
// for the policy: its placeholder would silently misplace the scale (a start
// age of 0) or zero the premium, so the policy fails instead.
std::string pltLeafTable(const leafRead& leaf) {
  if (leaf.vtable && leaf.vtable->table) return leaf.vtable->table->file;
  if (leaf.table && leaf.table->table) return leaf.table->table->file;
  return {};
}

void failMissedARTLeaves(Varying<artFile>& v) {
  if (!v.rules) return;
  auto own = std::make_shared<std::vector<rule<artFile>>>(*v.rules);
  for (rule<artFile>& r : *own) {
    if (!r.read || !r.leaves) continue;
    r.read = [former = r.read, leaves = r.leaves](const Policy& p) -> base::Result<artFile> {
      for (const leafRead& leaf : *leaves)
        if (leaf.missed(p))
          return base::Errorf("%s: the table %s has no row for the policy", leaf.key, pltLeafTable(leaf));
      return former(p);
    };
  }
  v.rules = std::move(own);
}

// The ART scale key of the block, converted rule by rule.
Varying<ARTScale> pltARTScale(block& b, std::optional<Varying<artFile>> written, std::string_view name) {
  Varying<artFile> v = given(b, std::move(written), name);
  failMissedARTLeaves(v);
  auto [out, err] = mapVarying<ARTScale, artFile>([](const artFile& f) { return f.build(); }, v);
  if (err) b.addf("%s: %w", name, err);
  return std::move(out);
}

// The value for an absent art_premium_per_1000: rate 0 at every age 0 to 120.
Varying<ARTScale> pltZeroScale(std::string name) {
  Varying<ARTScale> v;
  v.name = std::move(name);
  rule<ARTScale> r;
  r.value = *artFile{}.build();
  v.rules = std::make_shared<const std::vector<rule<ARTScale>>>(std::vector<rule<ARTScale>>{std::move(r)});
  return v;
}

void pltAddAll(block& b, std::vector<base::Error> errs) {
  for (base::Error& e : errs) b.errs.push_back(std::move(e));
}

}  // namespace

std::pair<std::optional<PostLevelTerm>, base::Error> build(const pltFile& f) {
  block b{.key = "post_level_term", .errs = {}, .declared = &declaredBlanksOf<pltDeclaredKeys>()};
  PostLevelTerm out;

  // 1. Effectiveness; 2. the words start at their defaults (the fields' own).
  out.DeteriorationEffectiveness = orNone(b, f.deterioration_effectiveness, "deterioration_effectiveness", 0.0);

  // 3. The shock: a table, or the linear rule.
  const bool byTable = f.shock_lapse_by_jump_ratio.has_value();
  if (byTable) {
    if (f.shock_lapse_per_jump_ratio || f.shock_lapse_max)
      b.addf("shock_lapse_by_jump_ratio cannot go with shock_lapse_per_jump_ratio or shock_lapse_max: give one or the other");
    Varying<std::vector<std::vector<double>>> rows = given(b, f.shock_lapse_by_jump_ratio, "shock_lapse_by_jump_ratio");
    auto [table, err] = convertJumpTable(rows);
    if (err) b.addf("shock_lapse_by_jump_ratio: %w", err);
    out.ShockLapseByJumpRatio = std::move(table);
  } else {
    out.ShockLapsePerJumpRatio = orNone(b, f.shock_lapse_per_jump_ratio, "shock_lapse_per_jump_ratio", 0.0);
    out.ShockLapseMax = orNone(b, f.shock_lapse_max, "shock_lapse_max", 0.0);
  }

  // 4. Fees.
  if (f.art_policy_fee_annual) {
    out.ARTPolicyFee = given(b, f.art_policy_fee_annual, "art_policy_fee_annual");
    pltAddAll(b, NonNegative(out.ARTPolicyFee, b.inputKey("art_policy_fee_annual")));
  }
  if (f.level_policy_fee_annual) {
    out.LevelPolicyFee = given(b, f.level_policy_fee_annual, "level_policy_fee_annual");
    pltAddAll(b, NonNegative(out.LevelPolicyFee, b.inputKey("level_policy_fee_annual")));
  }

  // 5. Mode factors.
  if (f.art_modal_factors) {
    Varying<modalFactorsFile> written = given(b, f.art_modal_factors, "art_modal_factors");
    auto [factors, err] = convertModalFactors(written);
    if (err) b.addf("art_modal_factors: %w", err);
    out.ARTModalFactors = std::move(factors);
  }

  // 6. Lists by post-level year.
  if (f.flat_multiple) {
    out.FlatMultiple = given(b, f.flat_multiple, "flat_multiple");
    for (base::Error& e : out.FlatMultiple.Validate(checkMultiples)) b.addf("flat_multiple: %w", e);
  }
  if (f.excess_lapse_reference) {
    out.ExcessLapseReference = given(b, f.excess_lapse_reference, "excess_lapse_reference");
    for (base::Error& e : out.ExcessLapseReference.Validate(checkRates)) b.addf("excess_lapse_reference: %w", e);
  }

  // 7. The words.
  out.JumpBasis = choice(b, f.jump_ratio_basis, "jump_ratio_basis", "gross_annual",
                         {"gross_annual", "per_1000_excluding_fee"});
  out.ShockBasis = choice(b, f.shock_lapse_basis, "shock_lapse_basis", "excess", {"excess", "total_year"});
  out.Method = choice(b, f.deterioration_method, "deterioration_method", "static", {"static", "cohort", "flat_multiple"});

  // 8. A total year's lapse is a table's only.
  if (out.ShockBasis == "total_year" && !byTable)
    b.addf("shock_lapse_basis: total_year goes with shock_lapse_by_jump_ratio only: the linear shock "
           "(shock_lapse_per_jump_ratio, shock_lapse_max) is an excess over the base lapse; give the total year's "
           "lapse as a table, or leave shock_lapse_basis out");

  // 9. The deterioration method and its inputs.
  if (out.Method == "flat_multiple" && !f.flat_multiple)
    b.addf("deterioration_method flat_multiple needs %s", "post_level_term.flat_multiple");
  if (out.Method != "flat_multiple" && f.flat_multiple)
    b.addf("flat_multiple goes with deterioration_method: flat_multiple only");
  if (out.Method != "cohort" && f.excess_lapse_reference)
    b.addf("excess_lapse_reference goes with deterioration_method: cohort only");

  // 10. At which jumps the shock applies.
  if (f.jump_ratio_lapse) {
    base::Result<JumpLapseMode> mode = parseJumpLapseMode(b.inputKey("jump_ratio_lapse"), *f.jump_ratio_lapse);
    if (mode) out.JumpLapse = *mode;
    else b.errs.push_back(mode.error());
  }

  // 11, 12. The current and guaranteed scales.
  if (f.art_premium_per_1000) out.ARTPer1000 = pltARTScale(b, f.art_premium_per_1000, "art_premium_per_1000");
  else out.ARTPer1000 = pltZeroScale(b.inputKey("art_premium_per_1000"));
  if (f.guaranteed_art_premium_per_1000) {
    out.GuaranteedARTPer1000 = pltARTScale(b, f.guaranteed_art_premium_per_1000, "guaranteed_art_premium_per_1000");
    out.HasGuaranteed = true;
  }

  // 13. The guaranteed fee.
  if (f.guaranteed_art_policy_fee_annual) {
    if (!f.guaranteed_art_premium_per_1000)
      b.addf("guaranteed_art_policy_fee_annual goes with guaranteed_art_premium_per_1000: give the guaranteed scale too");
    out.GuaranteedARTPolicyFee = given(b, f.guaranteed_art_policy_fee_annual, "guaranteed_art_policy_fee_annual");
    pltAddAll(b, NonNegative(out.GuaranteedARTPolicyFee, b.inputKey("guaranteed_art_policy_fee_annual")));
  }

  // 14. Any problem so far: no block.
  if (base::Error err = b.Err()) return {std::nullopt, err};

  // 15. Range checks; values read per policy are checked as they resolve.
  std::vector<base::Error> checks;
  auto take = [&checks](std::vector<base::Error> errs) {
    for (base::Error& e : errs) checks.push_back(std::move(e));
  };
  if (!out.ShockLapseByJumpRatio.IsSet()) {
    take(NonNegative(out.ShockLapsePerJumpRatio, "post_level_term.shock_lapse_per_jump_ratio"));
    take(out.ShockLapseMax.Validate([](const double& x) -> base::Error {
      if (x >= 0 && x < 1) return {};
      return base::Errorf("%sshock_lapse_max = %v is outside [0, 1) (some policies must persist)", "post_level_term.", x);
    }));
  }
  take(InRange(out.DeteriorationEffectiveness, "post_level_term.deterioration_effectiveness", 0, 1));
  return {std::move(out), checks.empty() ? base::Error{} : base::Join(std::move(checks))};
}

namespace {

// The ART scale resolved for the policy: one by policy year starts at its issue age.
base::Error pltResolveScale(const Varying<ARTScale>& v, const Policy& p, ARTScale& to) {
  base::Result<Resolved<ARTScale>> got = v.For(p);
  if (!got) return got.error();
  to = **got;
  if (to.policyYear) to.StartAge = p.IssueAge;
  return {};
}

template <class T>
base::Error pltResolve(const Varying<T>& v, const Policy& p, T& to) {
  base::Result<Resolved<T>> got = v.For(p);
  if (!got) return got.error();
  to = **got;
  return {};
}

}  // namespace

std::tuple<PolicyPLT, std::shared_ptr<const ShockLapse>, base::Error> PostLevelTerm::For(const Policy& p) const {
  PolicyPLT out;
  auto shock = std::make_shared<ShockLapse>();
  std::vector<base::Error> errs;
  auto keep = [&errs](base::Error e) {
    if (e) errs.push_back(std::move(e));
  };
  out.JumpBasis = JumpBasis;
  out.Method = Method;
  shock->Mode = JumpLapse;
  shock->Basis = ShockBasis;

  keep(pltResolveScale(ARTPer1000, p, out.ART));
  keep(pltResolve(ShockLapsePerJumpRatio, p, shock->PerJumpRatio));
  keep(pltResolve(ShockLapseMax, p, shock->Max));
  keep(pltResolve(DeteriorationEffectiveness, p, out.DeteriorationEffectiveness));
  if (base::Result<Resolved<JumpTable>> got = ShockLapseByJumpRatio.For(p)) shock->Table = *got;
  else errs.push_back(got.error());
  keep(pltResolve(ARTPolicyFee, p, out.ARTFee));
  out.LevelFee = out.ARTFee;
  if (LevelPolicyFee.IsSet()) keep(pltResolve(LevelPolicyFee, p, out.LevelFee));
  keep(pltResolve(ARTModalFactors, p, out.ModalFactors));
  for (auto [v, to] : {std::pair{&FlatMultiple, &out.FlatMultiple}, std::pair{&ExcessLapseReference, &out.ExcessLapseReference}}) {
    base::Result<Resolved<std::vector<double>>> got = v->ForFrom(p, p.LevelMonths);
    if (got) *to = RepeatingVector(**got);
    else errs.push_back(got.error());
  }
  if (HasGuaranteed) {
    out.HasGuaranteed = true;
    keep(pltResolveScale(GuaranteedARTPer1000, p, out.GuaranteedART));
    keep(pltResolve(GuaranteedARTPolicyFee, p, out.GuaranteedFee));
  }
  base::Error err = errs.empty() ? base::Error{} : base::Join(std::move(errs));
  return {std::move(out), std::move(shock), std::move(err)};
}

base::Error checkSelect(const PostLevelTerm* plt,
                        const Varying<std::shared_ptr<const SelectUltimateTable>>& mortality) {
  if (plt == nullptr || plt->Method == "flat_multiple") return {};
  const std::vector<std::shared_ptr<const SelectUltimateTable>> tables = mortality.Values();
  if (tables.empty()) return {};
  for (const auto& t : tables)
    if (!t || t->SelectPeriod > 0) return {};
  for (double e : plt->DeteriorationEffectiveness.Values())
    if (e > 0) return ErrDeteriorationNeedsSelect;
  return {};
}

}  // namespace quorvelin::assumptions
