#include "assumptions/blocks/premium.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

#include "assumptions/varying/declared_blanks.h"
#include "assumptions/varying/policy.h"
#include "assumptions/varying/premium_mode.h"
#include "base/format.h"
#include "base/strings.h"
#include "yamlx/checks.h"
#include "yamlx/decode.h"

namespace quorvelin::assumptions {

template class Varying<PremiumRateTable>;

namespace {

// The block as it sits in a liability file, so that its declared blanks are
// found under their dotted keys.
struct premiumDeclaredKeys {
  premiumFile premium;
  template <class V>
  void visitFields(V&& v) {
    v("premium", premium);
  }
};

// Whether some element of some list differs from `x` (NaN differs from everything).
bool premiumListHasOtherThan(const Varying<std::vector<double>>& v, double x) {
  for (const std::vector<double>* list : v.ValuePtrs())
    for (double e : *list)
      if (!(e == x)) return true;
  return false;
}

// One rule holding `value` for every policy, named `name`.
template <class T>
Varying<T> premiumEveryPolicy(std::string name, T value) {
  Varying<T> v;
  v.name = std::move(name);
  rule<T> r;
  r.value = std::move(value);
  v.rules = std::make_shared<const std::vector<rule<T>>>(std::vector<rule<T>>{std::move(r)});
  return v;
}

}  // namespace

std::vector<base::Error> buildRates(const premiumFile& f, block& b, Premium& out,
                                    const tableLoader<PremiumRateTable>& open) {
  std::vector<base::Error> errs;
  if (out.Type != "rate_per_1000") {
    const std::vector<std::string> rates{"rate_per_1000"};
    return otherModeKeys(b, "type", out.Type,
                         {{.key = "rate_table", .set = f.RateTable.has_value(), .values = rates},
                          {.key = "policy_fee_annual", .set = f.PolicyFee.has_value(), .values = rates},
                          {.key = "modal_factors", .set = f.ModalFactors.has_value(), .values = rates}});
  }

  // 1. A share of some base has no place beside a rate per 1,000 of face.
  if (f.PctOf)
    errs.push_back(base::Errorf(
        "%s applies to type fixed_pct only; leave it out for rate_per_1000 (the premium is per 1,000 of the face)",
        b.inputKey("pct_of")));

  // 2. The rate tables, each file read once through the opener.
  if (f.RateTable) {
    const Varying<TableRef> refs = given(b, f.RateTable, "rate_table");
    const std::optional<Varying<std::string>> paths = tablePaths(&refs);
    const std::function<base::Outcome<PremiumRateTable>(const std::string&)> read =
        [&open](const std::string& name) -> base::Outcome<PremiumRateTable> {
      loadedTable<PremiumRateTable> got = open(name);
      if (got.err) return got.err;
      // A file that failed for an earlier rule is reported there.
      if (!got.table) return PremiumRateTable{};
      return *got.table;
    };
    auto [tables, err] = mapVarying<PremiumRateTable, std::string>(read, *paths);
    if (err) errs.push_back(base::Errorf("%s: %w", b.inputKey("rate_table"), err));
    out.RateTable = std::move(tables);
  } else {
    out.RateTable = premiumEveryPolicy(b.inputKey("rate_table"), BlankPremiumRateTable());
  }

  // 3. The fee.
  out.PolicyFee = optional(b, f.PolicyFee, "policy_fee_annual", 0.0);
  for (base::Error& e : NonNegative(out.PolicyFee, b.inputKey("policy_fee_annual"))) errs.push_back(std::move(e));

  // 4. The mode factors; left out, every factor stays 0 (not given).
  if (f.ModalFactors) {
    auto [factors, err] = convertModalFactors(given(b, f.ModalFactors, "modal_factors"));
    if (err) errs.push_back(base::Errorf("%s: %w", b.inputKey("modal_factors"), err));
    out.ModalFactors = std::move(factors);
  }
  return errs;
}

base::Outcome<Premium> buildWith(const premiumFile& f, const tableLoader<PremiumRateTable>& open) {
  block b{.key = "premium", .errs = {}, .declared = &declaredBlanksOf<premiumDeclaredKeys>()};
  Premium out;
  out.PolicyFee = premiumEveryPolicy(std::string(), 0.0);
  out.ModalFactors = premiumEveryPolicy(std::string(), ModalFactors{});

  // 2, 3. The words. A solved premium keeps the default, so later checks
  // judge the block as fixed_amount.
  if (f.Type && base::ToLower(base::TrimSpace(*f.Type)) == "solved") {
    b.addf("type: solved is not supported yet (see the product backlog); use fixed_amount, fixed_pct or "
           "rate_per_1000");
  } else {
    out.Type = choice(b, f.Type, "type", "fixed_amount", {"fixed_amount", "fixed_pct", "rate_per_1000"});
  }
  out.PctOf = choice(b, f.PctOf, "pct_of", "", {"face", "account_value"});

  // 4. The lists.
  out.PctByPolicyYear = optional(b, f.Pct, "pct_by_policy_year", std::vector<double>{});
  out.FrontEndLoad = optional(b, f.FrontEndLoad, "front_end_load_by_policy_year", std::vector<double>{});
  out.Bonus = optional(b, f.Bonus, "bonus_by_policy_year", std::vector<double>{});
  out.ScaleByPolicyYear = optional(b, f.Scale, "scale_by_policy_year", std::vector<double>{1});

  // 5. The mode: absent, one rule of no mode.
  {
    auto [mode, err] = premiumModeOf(f.Mode ? &*f.Mode : nullptr);
    if (err) b.errs.push_back(err);
    out.Mode = std::move(mode);
  }

  // 6. The percentages belong to fixed_pct alone, which needs them.
  const std::vector<const std::vector<double>*> pcts = out.PctByPolicyYear.ValuePtrs();
  if (out.Type == "fixed_pct") {
    if (out.PctOf.empty()) b.addf("type fixed_pct needs %s: face or account_value", b.inputKey("pct_of"));
    if (std::any_of(pcts.begin(), pcts.end(), [](const std::vector<double>* x) { return x->empty(); }))
      b.addf("type fixed_pct needs %s: the annual premium as a share of the %s, by policy year",
             b.inputKey("pct_by_policy_year"),
             out.PctOf.empty() ? std::string("face or account value") : base::ReplaceAll(out.PctOf, "_", " "));
  } else if (std::any_of(pcts.begin(), pcts.end(), [](const std::vector<double>* x) { return !x->empty(); })) {
    b.addf("pct_by_policy_year applies to type fixed_pct only; leave it [] for %s", out.Type);
  }

  // 7. The rate inputs.
  for (base::Error& e : buildRates(f, b, out, open)) b.errs.push_back(std::move(e));

  // 8. The lists' values.
  for (auto [v, name] : {std::pair{&out.PctByPolicyYear, "pct_by_policy_year"},
                         std::pair{&out.FrontEndLoad, "front_end_load_by_policy_year"},
                         std::pair{&out.Bonus, "bonus_by_policy_year"}}) {
    const std::string key = b.inputKey(name);
    for (base::Error& e : v->Validate([key](const std::vector<double>& xs) { return yamlx::Units(key, xs); }))
      b.errs.push_back(std::move(e));
  }
  {
    const std::string key = b.inputKey("scale_by_policy_year");
    for (base::Error& e :
         out.ScaleByPolicyYear.Validate([key](const std::vector<double>& xs) { return yamlx::NonNegatives(key, xs); }))
      b.errs.push_back(std::move(e));
  }

  // 9. A pattern by policy year takes no second pattern.
  if (out.Type == "fixed_pct" && out.Modified())
    b.addf("scale_by_policy_year: a fixed_pct premium is already a pattern by policy year (pct_by_policy_year); "
           "leave the scale out");

  if (b.errs.empty()) return out;
  return {std::move(out), b.Err()};
}

base::Outcome<Premium> premiumFile::build(const std::string& path) const {
  const tableLoader<PremiumRateTable> open =
      cached<PremiumRateTable>(path, [](std::string_view ref) -> loadedTable<PremiumRateTable> {
        base::Result<PremiumRateTable> t = LoadPremiumRateCSV(ref);
        if (!t) return {nullptr, t.error()};
        return {std::make_shared<const PremiumRateTable>(std::move(*t)), base::Error{}};
      });
  return buildWith(*this, open);
}

base::Outcome<Premium> ReadPremium(std::string_view yaml) {
  premiumFile f;
  if (base::Error err = yamlx::Decode(yaml, f)) return err;
  const tableLoader<PremiumRateTable> open = [](std::string_view name) -> loadedTable<PremiumRateTable> {
    return {std::make_shared<const PremiumRateTable>(
                namedZeroPremiumRateTable(std::string(base::TrimASCIISpace(name)))),
            base::Error{}};
  };
  return buildWith(f, open);
}

base::Result<PolicyPremium> Premium::For(const Policy& p) const {
  PolicyPremium out;
  {
    std::vector<base::Error> errs;
    auto list = [&p, &errs](const Varying<std::vector<double>>& v, RepeatingVector& to) {
      base::Result<std::shared_ptr<const std::vector<double>>> got = v.SharedFor(p, 0);
      if (!got) errs.push_back(got.error());
      else to = RepeatingVector(std::move(*got));
    };
    list(PctByPolicyYear, out.PctByPolicyYear);
    list(FrontEndLoad, out.FrontEndLoad);
    list(Bonus, out.Bonus);
    list(ScaleByPolicyYear, out.ScaleByPolicyYear);
    if (!errs.empty()) return base::Join(std::move(errs));
  }
  out.PctIndex = ListIndexFor(PctByPolicyYear, p);
  out.FrontEndLoadIndex = ListIndexFor(FrontEndLoad, p);
  out.BonusIndex = ListIndexFor(Bonus, p);
  out.Type = Type;
  out.PctOf = PctOf;
  if (Type != "rate_per_1000") return out;

  std::vector<base::Error> errs;
  if (base::Result<Resolved<PremiumRateTable>> table = RateTable.ForFrom(p, 0); !table) {
    errs.push_back(table.error());
  } else if (base::Result<std::vector<double>> rates = (*table)->Rates(p); !rates) {
    errs.push_back(rates.error());
  } else {
    out.RatePer1000 = RepeatingVector(std::move(*rates));
  }
  if (base::Result<Resolved<double>> fee = PolicyFee.ForFrom(p, 0); fee) out.PolicyFee = **fee;
  else errs.push_back(fee.error());
  if (base::Result<Resolved<assumptions::ModalFactors>> f = ModalFactors.ForFrom(p, 0); f) out.ModalFactors = **f;
  else errs.push_back(f.error());
  if (!errs.empty()) return base::Errorf("premium: %w", base::Join(std::move(errs)));
  return out;
}

bool Premium::Modified() const { return premiumListHasOtherThan(ScaleByPolicyYear, 1); }

bool Premium::SteppedPct() const {
  if (Type != "fixed_pct" || PctOf != "face") return false;
  for (const std::vector<double>* pct : PctByPolicyYear.ValuePtrs())
    for (double x : *pct)
      if (!(x == pct->front())) return true;
  return false;
}

bool Premium::SteppedRates() const {
  if (Type != "rate_per_1000") return false;
  const std::vector<const PremiumRateTable*> tables = RateTable.ValuePtrs();
  return std::any_of(tables.begin(), tables.end(), [](const PremiumRateTable* t) { return t->Stepped(); });
}

bool Premium::HasCharges() const { return premiumListHasOtherThan(FrontEndLoad, 0) || premiumListHasOtherThan(Bonus, 0); }

bool GivesMode(const Premium* p) { return p != nullptr && GivesMode(p->Mode); }

base::Error validatePremium(const Premium* p, const premiumProduct& product) {
  if (p == nullptr) return {};
  constexpr std::string_view key = "premium";
  std::vector<base::Error> errs;
  const bool annuity = product.deferredAnnuity != nullptr;
  const bool frontEndLoad = premiumListHasOtherThan(p->FrontEndLoad, 0);

  // 1. What a share of premium may be a share of.
  if (p->Type == "fixed_pct") {
    if (p->PctOf == "face" && annuity) {
      errs.push_back(base::Errorf("%s.pct_of face: an FDA has no face; use account_value", key));
    } else if (p->PctOf == "account_value" && product.interestSensitiveWholeLife) {
      errs.push_back(base::Errorf(
          "%s.pct_of account_value: interest-sensitive whole life is a fixed-premium contract, so its premium cannot "
          "be a share of its policy fund (%s); use face",
          key, "interest_sensitive_whole_life"));
    } else if (p->PctOf == "account_value" && !annuity && !product.universalLife && !product.indexedUniversalLife) {
      errs.push_back(base::Errorf(
          "%s.pct_of account_value needs an account value (an account_value, fixed_indexed_annuity, universal_life "
          "or %s block); use face",
          key, "indexed_universal_life"));
    }
  }

  // 2. Loads and bonuses.
  if (product.interestSensitiveWholeLife) {
    if (frontEndLoad)
      errs.push_back(base::Errorf(
          "%s.front_end_load_by_policy_year: interest-sensitive whole life takes its premium load from "
          "%s.premium_load_by_policy_year; leave it []",
          key, "interest_sensitive_whole_life"));
    if (premiumListHasOtherThan(p->Bonus, 0))
      errs.push_back(base::Errorf(
          "%s.bonus_by_policy_year: interest-sensitive whole life takes no premium bonus; leave it []", key));
  } else if (!annuity && !product.universalLife && !product.indexedUniversalLife && p->HasCharges()) {
    errs.push_back(base::Errorf(
        "%s.front_end_load_by_policy_year and %s.bonus_by_policy_year apply to account value contracts (FDA, FIA, UL "
        "and IUL) only; leave them []",
        key, key));
  }

  // 3, 4. A universal life contract takes its load from its own charges.
  if (product.universalLife && frontEndLoad)
    errs.push_back(base::Errorf(
        "%s.front_end_load_by_policy_year: universal life takes its premium load from "
        "universal_life.charges.premium_load_by_policy_year; leave it []",
        key));
  if (product.indexedUniversalLife && frontEndLoad)
    errs.push_back(base::Errorf(
        "%s.front_end_load_by_policy_year: indexed universal life takes its premium load from "
        "%s.charges.premium_load_by_policy_year; leave it []",
        key, "indexed_universal_life"));

  // 5. Post-level term premiums have their own pattern.
  if (product.postLevelTerm && p->Modified())
    errs.push_back(base::Errorf(
        "%s.scale_by_policy_year: post-level term premiums (ART) are already a pattern of their own; leave the scale "
        "out of a line with post_level_term",
        key));

  // 6. A single premium mode is a deferred annuity's.
  if (!annuity) {
    const std::vector<const std::string*> modes = p->Mode.ValuePtrs();
    if (std::any_of(modes.begin(), modes.end(), [](const std::string* m) { return *m == "single"; }))
      errs.push_back(base::Errorf(
          "%s.mode single applies to a deferred annuity (FDA, FIA) only; a single premium policy here is "
          "premium_mode single on its record, or use annual, semiannual, quarterly or monthly",
          key));
  }

  // 7. A single premium annuity's premium is the record's.
  if (annuity && product.deferredAnnuity->PremiumType != "flexible" && (p->Type == "fixed_pct" || p->Modified()))
    errs.push_back(base::Errorf(
        "%s: a single premium annuity takes only front_end_load_by_policy_year and bonus_by_policy_year from the "
        "premium block (its premium is the record's, at issue); leave out type fixed_pct and scale_by_policy_year, "
        "or set %s.premium_type: flexible",
        key, product.deferredAnnuityKey));

  return errs.empty() ? base::Error{} : base::Join(std::move(errs));
}

}  // namespace quorvelin::assumptions
