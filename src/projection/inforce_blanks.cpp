#include "projection/inforce_blanks.h"

#include <algorithm>

#include "base/strings.h"
#include "projection/products.h"

namespace quorvelin::projection {
namespace {

const needBlank* generalBlankOf(std::string_view field) {
  for (const needBlank& b : needBlanks()) {
    if (b.field == field) return &b;
  }
  return nullptr;
}

std::string_view nameOfField(f::Num n) { return inforceFields()[n].name; }

bool blankCell(const std::string& s) { return base::TrimSpace(s).empty(); }

// The oldest age a policy is projected to when nothing ends it sooner.
constexpr int64_t endOfTableAge = 121;

}  // namespace

std::optional<std::string> FieldDefault(std::string_view product, std::string_view field) {
  const productFeatures& p = productOf(product);
  const std::string name(field);
  if (auto d = p.defaults.find(name); d != p.defaults.end()) return d->second;
  if (auto b = p.blanks.find(name); b != p.blanks.end()) return b->second;
  const needBlank* g = generalBlankOf(field);
  if (g == nullptr || g->text.empty()) return std::nullopt;
  const std::vector<std::string>& every = everyProductNeeds();
  if (std::find(every.begin(), every.end(), name) != every.end() ||
      std::find(p.needs.begin(), p.needs.end(), name) != p.needs.end()) {
    return g->text;
  }
  return std::nullopt;
}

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
    if (!blankCell(cell)) continue;
    cell = generalBlankOf(nameOfField(identityBlanks[i]))->text;
    b.identity[i] = true;
  }
  for (size_t i = 0; i < needs.size() && i < 64; ++i) {
    if (!blankCell(row[needs[i]])) continue;
    if (needs[i] == f::account_value && !blankCell(row[f::strategy_values])) continue;
    b.needMask |= uint64_t{1} << i;
  }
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
    if (blankCell(row[d.field])) row[d.field] = d.text;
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

base::Error checkNeeds(ModelPoint& mp, const rowBlanks& b, std::span<const f::Num> needs, const needsContext& ctx,
                       blankTally& tally) {
  const productFeatures& p = productOf(ctx.product);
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
    } else if (!p.defaults.contains(std::string(name)) && !p.blanks.contains(std::string(name)) &&
               generalBlankOf(name) == nullptr) {
      return ctx.needsError(mp.ID, ctx.product, name);
    }
    tally.count(field);
  }
  // A blank pay years reads "a single premium once": a record whose mode is
  // single (also when the basis gives the mode) keeps the 1 it was filled with.
  if (b.payYears && mp.PremiumMode != "single") mp.PayYears = blankPayYears(mp, ctx.basisMaturityAge);
  return {};
}

std::vector<BlankField> BlankFields(const blankTally& tally, std::span<const f::Num> needs, std::string_view product) {
  std::vector<BlankField> out;
  auto add = [&](f::Num field, std::string label, std::string words) {
    const int64_t n = tally.of(field);
    if (n > 0) out.push_back(BlankField{std::move(label), std::move(words), n});
  };
  auto labelOf = [](f::Num field) { return std::string(inforceFields()[field].label); };
  for (f::Num field : identityBlanks) add(field, labelOf(field), generalBlankOf(nameOfField(field))->words);
  const productFeatures& p = productOf(product);
  for (f::Num field : needs) {
    if (std::find(identityBlanks.begin(), identityBlanks.end(), field) != identityBlanks.end()) continue;
    const std::string name(nameOfField(field));
    std::string words;
    if (auto d = p.defaults.find(name); d != p.defaults.end()) {
      words = d->second;
    } else if (auto bl = p.blanks.find(name); bl != p.blanks.end()) {
      words = bl->second;
    } else if (const needBlank* g = generalBlankOf(name)) {
      words = g->words;
    }
    add(field, labelOf(field), words);
  }
  auto needed = [&](f::Num field) { return std::find(needs.begin(), needs.end(), field) != needs.end(); };
  if (!needed(f::modal_premium)) add(f::modal_premium, labelOf(f::modal_premium), "0");
  if (!needed(f::coverage_to_age)) add(f::coverage_to_age, "Coverage end", "121 (no end before the mortality table's)");
  return out;
}

}  // namespace quorvelin::projection
