#include "inforce/inforce_blanks.h"

#include <algorithm>

#include "assumptions/basis/basis.h"
#include "assumptions/varying/sex.h"
#include "base/format.h"
#include "base/strings.h"
#include "layout/convert.h"
#include "layout/field_errors.h"
#include "modelpoint/products.h"
#include "yamlx/numbers.h"

namespace quorvelin::projection {
namespace {

std::string_view nameOfField(f::Num n) { return inforceFields()[n].name; }

// The oldest age a policy is projected to when nothing ends it sooner.
constexpr int64_t endOfTableAge = 121;

}  // namespace

std::vector<fieldDefault> productDefaults(std::string_view product) {
  std::vector<fieldDefault> out;
  for (const fieldDef& d : inforceFields()) {
    if (std::optional<std::string> text = FieldDefault(product, d.name)) {
      out.push_back({static_cast<f::Num>(d.num), std::move(*text)});
    }
  }
  return out;
}

int64_t blankTally::of(int field) const {
  auto it = n_.find(field);
  return it == n_.end() ? 0 : it->second;
}

rowBlanks fillBlanks(record& row, std::span<const f::Num> needs, std::span<const fieldDefault> defaults) {
  rowBlanks b;
  for (size_t i = 0; i < identityBlanks.size(); ++i) {
    std::string& cell = row[identityBlanks[i]];
    if (!layout::blankCell(cell)) continue;
    cell = needBlankOf(nameOfField(identityBlanks[i]))->text;
    b.identity[i] = true;
  }
  for (size_t i = 0; i < needs.size() && i < 64; ++i) {
    if (!layout::blankCell(row[needs[i]])) continue;
    if (needs[i] == f::account_value && !layout::blankCell(row[f::strategy_values])) continue;
    b.needMask |= uint64_t{1} << i;
  }
  b.premium = layout::blankCell(row[f::modal_premium]);
  auto marked = [&](f::Num field) {
    for (size_t i = 0; i < needs.size() && i < 64; ++i) {
      if (needs[i] == field) return (b.needMask >> i & 1) != 0;
    }
    return false;
  };
  if (marked(f::premium_mode)) {
    row[f::premium_mode] = "annual";
    for (const fieldDefault& d : defaults) {
      if (d.field == f::premium_mode) row[f::premium_mode] = d.text;
    }
  }
  if (marked(f::pay_years)) {
    row[f::pay_years] = "1";
    b.payYears = true;
  }
  for (const fieldDefault& d : defaults) {
    if (layout::blankCell(row[d.field])) row[d.field] = d.text;
  }
  return b;
}

void countIdentityBlanks(const rowBlanks& b, bool cells, blankTally& tally) {
  for (size_t i = 0; i < identityBlanks.size(); ++i) {
    if (!b.identity[i]) continue;
    if (cells && identityBlanks[i] == f::issue_date) continue;
    tally.count(identityBlanks[i]);
  }
}

void blankCoverEnd(ModelPoint& mp, std::string_view product, blankTally& tally) {
  if (!productOf(product).blankCoverEnd) return;
  TraditionalTerms& t = mp.Traditional;
  if (t.CoverageYears > 0 || t.CoverageToAge > 0 || t.PLTToAge > 0) return;
  t.CoverageToAge = endOfTableAge;
  tally.count(f::coverage_to_age);
}

int64_t blankPayYears(const ModelPoint& mp, std::optional<int64_t> basisMaturityAge) {
  std::optional<int64_t> months;
  const TraditionalTerms& t = mp.Traditional;
  if (t.CoverageYears > 0) months = t.CoverageYears * 12;
  if (t.CoverageToAge > 0) {
    const int64_t toAge = (t.CoverageToAge - mp.IssueAge) * 12;
    if (!months || toAge < *months) months = toAge;
  }
  int64_t maturity = t.MaturityAge;
  if (maturity <= 0 && basisMaturityAge) maturity = *basisMaturityAge;
  if (maturity > 0) {
    const int64_t toMaturity = (maturity - mp.IssueAge) * 12;
    if (!months || toMaturity < *months) months = toMaturity;
  }
  const int64_t years = months ? *months / 12 : (endOfTableAge * 12 - mp.IssueAge * 12) / 12;
  return years < 2 ? 1 : years;
}

bool inForce(const ModelPoint& mp, bool cells, std::optional<base::Date> valuation) {
  if (cells) return false;
  if (!valuation || !mp.IssueDate) return true;
  return *mp.IssueDate <= *valuation;
}

void settleNeeds(needsContext& ctx, std::span<const f::Num> needs) {
  const productFeatures& p = productOf(ctx.product);
  ctx.features = &p;
  ctx.meaningful = 0;
  for (size_t i = 0; i < needs.size() && i < 64; ++i) {
    const std::string name(nameOfField(needs[i]));
    if (p.defaults.contains(name) || p.blanks.contains(name) || needBlankOf(name) != nullptr) {
      ctx.meaningful |= uint64_t{1} << i;
    }
  }
}

base::Error checkNeeds(ModelPoint& mp, const rowBlanks& b, std::span<const f::Num> needs, const needsContext& given,
                       blankTally& tally) {
  needsContext settled;
  if (given.features == nullptr) {
    settled.product = given.product;
    settleNeeds(settled, needs);
  }
  const needsContext& ctx = given;
  const productFeatures& p = given.features != nullptr ? *given.features : *settled.features;
  const uint64_t meaningful = given.features != nullptr ? given.meaningful : settled.meaningful;
  for (size_t i = 0; i < needs.size() && i < 64; ++i) {
    if ((b.needMask >> i & 1) == 0) continue;
    const f::Num field = needs[i];
    const std::string_view name = nameOfField(field);
    if (field == f::account_value && (ctx.cells || !ctx.valuation || !inForce(mp, false, ctx.valuation))) continue;
    if (field == f::modal_premium && mp.PremiumsPaid && mp.PremiumMode == "single" && p.paidStandsIn &&
        inForce(mp, ctx.cells, ctx.valuation)) {
      continue;
    }
    if (field == f::face || field == f::annuity_payment) {
      mp.blankZero = true;
    } else if (field == f::strategies) {
      mp.FIA.Strategies = {ctx.fixedStrategy};
      mp.FIA.Values = {mp.AccountValue.Value};
      if (mp.FIA.PremiumAllocation.empty()) mp.FIA.PremiumAllocation = {1};
    } else if ((meaningful >> i & 1) == 0) {
      return ctx.needsError(mp.ID, ctx.product, name);
    }
    tally.count(field);
  }
  // A blank pay years reads "a single premium once": a record whose mode is
  // single (also when the basis gives the mode) keeps the 1 it was filled with.
  if (b.payYears && mp.PremiumMode != "single") mp.PayYears = blankPayYears(mp, ctx.basisMaturityAge);
  return {};
}

void checkBlankPremium(const ModelPoint& mp, bool cells, std::optional<base::Date> valuation,
                       const assumptions::Basis* basis, const minimumTermsFunc& minimum, blankTally& tally) {
  if (cells) {
    tally.count(f::modal_premium);
    return;
  }
  if (!valuation || basis == nullptr || !inForce(mp, false, valuation)) return;
  // The minimum cash value, when the record gives none, is rebuilt from its premiums.
  const assumptions::ContractTerms* terms = basis->AccountValue          ? &basis->AccountValue->Contract
                                            : basis->FixedIndexedAnnuity ? &basis->FixedIndexedAnnuity->Contract
                                                                         : nullptr;
  bool rebuilt = false;
  if (terms != nullptr && !mp.AccountValue.MinimumCashValue && minimum) {
    const minimumCashValueTerms m = minimum(*terms, mp.Policy());
    rebuilt = !(mp.PremiumsPaid && m.PremiumType != "flexible") && m.PremiumPct > 0;
  }
  // So is the commission paid, which chargebacks take a share of.
  if (!rebuilt && basis->Chargebacks && !mp.CommissionPaid) rebuilt = true;
  if (rebuilt) tally.count(f::modal_premium);
}

std::vector<BlankField> BlankFields(const blankTally& tally, std::span<const f::Num> needs, std::string_view product) {
  std::vector<BlankField> out;
  auto add = [&](f::Num field, std::string label, std::string words) {
    const int64_t n = tally.of(field);
    if (n > 0) out.push_back(BlankField{std::move(label), std::move(words), n});
  };
  auto labelOf = [](f::Num field) { return std::string(inforceFields()[field].label); };
  for (f::Num field : identityBlanks) add(field, labelOf(field), needBlankOf(nameOfField(field))->words);
  const productFeatures& p = productOf(product);
  for (f::Num field : needs) {
    if (std::find(identityBlanks.begin(), identityBlanks.end(), field) != identityBlanks.end()) continue;
    const std::string name(nameOfField(field));
    std::string words;
    if (auto d = p.defaults.find(name); d != p.defaults.end()) {
      words = d->second;
    } else if (auto bl = p.blanks.find(name); bl != p.blanks.end()) {
      words = bl->second;
    } else if (const needBlank* g = needBlankOf(name)) {
      words = g->words;
    }
    add(field, labelOf(field), words);
  }
  auto needed = [&](f::Num field) { return std::find(needs.begin(), needs.end(), field) != needs.end(); };
  if (!needed(f::modal_premium)) add(f::modal_premium, labelOf(f::modal_premium), "0");
  if (!needed(f::coverage_to_age)) add(f::coverage_to_age, "Coverage end", "121 (no end before the mortality table's)");
  return out;
}

base::Result<std::vector<derivedField>> newDerived(const InforceLayout& layout) {
  const layout::Layout& l = layout.Layout();
  std::vector<derivedField> out;
  std::vector<std::string> problems;
  const std::vector<std::string> declared = l.Attributes();
  for (const layout::Derived& d : l.Derived()) {
    const int num = fieldNumber(d.Field);
    if (num < 0 || !d.Spec) continue;
    const layout::Kind kind = inforceFields()[num].kind;
    const bool text = kind == layout::Kind::Text || kind == layout::Kind::Switch;
    base::Result<assumptions::FieldRules> rules = assumptions::NewFieldRules(*d.Spec, d.Field, l.SourceFile, text);
    if (!rules) {
      problems.push_back(rules.error().Message());
      continue;
    }
    for (const std::string& name : rules->Attributes()) {
      if (name == d.Field) {
        problems.push_back(base::Sprintf("fields.%s: its rules read %s itself", d.Field, name));
      } else if (fieldNumber(name) < 0 && std::find(declared.begin(), declared.end(), name) == declared.end()) {
        problems.push_back(base::Sprintf(
            "fields.%s: its rules read %s, which is not an in-force field or an attribute the format declares", d.Field,
            name));
      }
    }
    out.push_back({static_cast<f::Num>(num), std::move(*rules)});
  }
  if (!problems.empty()) return base::Errorf("%s: %s", l.SourceFile, base::Join(problems, "\n"));
  return out;
}

base::Error derive(record& row, std::span<const derivedField> derived,
                   std::shared_ptr<const assumptions::AttrMap> attrs,
                   std::shared_ptr<const std::vector<std::string>> numberAttrs) {
  if (derived.empty()) return {};
  assumptions::Policy p;
  p.PlanCode = row[f::plan_code];
  p.Cohort = row[f::cohort];
  p.Attrs = std::move(attrs);
  p.Numbers = std::move(numberAttrs);
  base::Outcome<assumptions::Sex> sex = assumptions::ParseSex(row[f::sex]);
  if (sex.ok()) p.Sex = *sex;  // a refused sex counts as male
  if (!layout::blankCell(row[f::uw_class])) {
    if (base::Result<assumptions::UWClass> c = assumptions::ParseUWClass(row[f::uw_class])) p.UWClass = *c;
  }
  if (!layout::blankCell(row[f::smoker])) {
    if (base::Result<assumptions::SmokerStatus> sm = assumptions::ParseSmokerStatus(row[f::smoker])) p.Smoker = *sm;
  }
  if (base::Result<double> age = yamlx::ParseFinite(base::TrimSpace(row[f::issue_age]));
      age && *age > -1e9 && *age < 1e9) {
    p.IssueAge = static_cast<int>(*age);
  }
  // Every field sees the row as read: the texts go in once all are computed.
  std::vector<std::string> texts;
  texts.reserve(derived.size());
  for (const derivedField& d : derived) {
    base::Result<std::string> text = d.rules.Text(p);
    if (!text) {
      const std::string& id = row[f::id];
      return base::MakeError<layout::FieldError>(
          std::vector<std::string>{std::string(nameOfField(d.field))},
          base::Errorf("%s: %w", id.empty() ? std::string("record") : id, text.error()));
    }
    texts.push_back(std::move(*text));
  }
  for (size_t i = 0; i < derived.size(); ++i) row[derived[i].field] = std::move(texts[i]);
  return {};
}

}  // namespace quorvelin::projection
