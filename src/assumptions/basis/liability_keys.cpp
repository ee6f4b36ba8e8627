#include "assumptions/basis/liability_keys.h"

#include <algorithm>

#include "assumptions/basis/liability_file.h"
#include "assumptions/varying/block.h"
#include "assumptions/varying/standard_decl.h"
#include "base/format.h"
#include "base/strings.h"
#include "yamlx/checks.h"

namespace quorvelin::assumptions {
namespace {

// The keys whose values name files, before the `.file` forms of table picks.
// Words after a colon are kept as words, not paths.
const char* const liabilityBasePathKeys[] = {
    "mortality.table",
    "mortality.improvement.scale",
    "mortality.toward.table",
    "mortality.toward.weights:vm20",
    "account_value.interest_scenarios",
    "account_value.contract.minimum_cash_value.rate.model805.cmt.series",
    "account_value.contract.minimum_cash_value.redetermination.cmt_series",
    "account_value.contract.minimum_cash_value.maturity_income.mortality",
    "account_value.contract.annuitization_purchase.mortality",
    "fixed_indexed_annuity.contract.minimum_cash_value.rate.model805.cmt.series",
    "fixed_indexed_annuity.contract.minimum_cash_value.redetermination.cmt_series",
    "fixed_indexed_annuity.contract.minimum_cash_value.maturity_income.mortality",
    "fixed_indexed_annuity.contract.annuitization_purchase.mortality",
    "universal_life.interest_scenarios",
    "universal_life.coi.table",
    "universal_life.coi.guaranteed_table",
    "universal_life.surrender_charge_per_1000.table",
    "premium.rate_table",
    "universal_life.corridor:gpt,none",
    "universal_life.secondary_guarantees[].coi.table",
    "universal_life.secondary_guarantees[].minimum_premium_annual.table",
    "universal_life.secondary_guarantee.coi.table",
    "universal_life.secondary_guarantee.minimum_premium_annual.table",
    "dividends.scale.table",
    "dividends.bonus.cash_value_rate.table",
    "dividends.pua_scale.table",
    "dividends.pua_purchase_rate.table",
    "dividends.pua_cash_value_rate.table",
    "dividends.interest_scenarios",
    "dividends.interest_adjustment.base.table",
    "dividends.interest_adjustment.base.net_premium.table",
    "fixed_indexed_annuity.interest_scenarios",
    "fixed_indexed_annuity.index_scenarios",
    "interest_sensitive_whole_life.interest_scenarios",
    "interest_sensitive_whole_life.coi.table",
    "interest_sensitive_whole_life.pua_purchase_rate.table",
    "interest_sensitive_whole_life.pua_cash_value_rate.table",
    "interest_sensitive_whole_life.surrender_charge_per_1000.table",
    "indexed_universal_life.interest_scenarios",
    "indexed_universal_life.index_scenarios",
    "indexed_universal_life.coi.table",
    "indexed_universal_life.coi.guaranteed_table",
    "indexed_universal_life.surrender_charge_per_1000.table",
    "indexed_universal_life.corridor:gpt,none",
    "indexed_universal_life.secondary_guarantees[].coi.table",
    "indexed_universal_life.secondary_guarantees[].minimum_premium_annual.table",
    "riders[].claim_rate.table",
    "riders[].claim_cost_per_1000.table",
    "riders[].incidence.table",
    "riders[].mortality.table",
    "riders[].premium_per_1000.table",
    "account_value.contract.glwb.withdrawal_pct_table",
    "account_value.contract.glwb[].withdrawal_pct_table",
    "fixed_indexed_annuity.contract.glwb.withdrawal_pct_table",
    "fixed_indexed_annuity.contract.glwb[].withdrawal_pct_table",
    "policy_loans.interest_scenarios",
    "lapse.rates_table",
    "lapse.rates_table.file",
    "account_value.contract.partial_withdrawal_table",
    "account_value.contract.partial_withdrawal_table.file",
    "fixed_indexed_annuity.contract.partial_withdrawal_table",
    "fixed_indexed_annuity.contract.partial_withdrawal_table.file",
    "universal_life.partial_withdrawal_table",
    "universal_life.partial_withdrawal_table.file",
    "indexed_universal_life.partial_withdrawal_table",
    "indexed_universal_life.partial_withdrawal_table.file",
};

const std::pair<const char*, const char*> liabilityMoves[] = {
    {"lapse_by_policy_year", "lapse.rates_by_policy_year"},
    {"lapse_scalar", "lapse.scalar"},
    {"lapse_additive", "lapse.additive"},
    {"lapse_monthly_conversion", "lapse.monthly_conversion"},
    {"lapse_skew_by_policy_year", "lapse.skew_by_policy_year"},
    {"dynamic_lapse", "lapse.dynamic"},
    {"universal_life.lapse_when_guaranteed_zero_av_by_policy_year", "lapse.when_guaranteed_zero_av_by_policy_year"},
    {"universal_life.lapse_scalar_while_guaranteed", "lapse.scalar_while_guaranteed"},
    {"indexed_universal_life.lapse_when_guaranteed_zero_av_by_policy_year",
     "lapse.when_guaranteed_zero_av_by_policy_year"},
    {"indexed_universal_life.lapse_scalar_while_guaranteed", "lapse.scalar_while_guaranteed"},
    {"paid_up_lapse_by_policy_year", "paid_up_lapse.rates_by_policy_year"},
    {"paid_up_lapse_scalar", "paid_up_lapse.scalar"},
    {"paid_up_lapse_additive", "paid_up_lapse.additive"},
    {"account_value.policy_fee", "account_value.contract.policy_fee"},
    {"account_value.free_withdrawal", "account_value.contract.free_withdrawal"},
    {"account_value.annuitization_rate", "account_value.contract.annuitization_rate"},
    {"account_value.surrender_charge_by_policy_year", "account_value.contract.surrender_charge_by_policy_year"},
    {"account_value.partial_withdrawal_by_policy_year", "account_value.contract.partial_withdrawal_by_policy_year"},
    {"account_value.minimum_cash_value", "account_value.contract.minimum_cash_value"},
    {"account_value.market_value_adjustment", "account_value.contract.market_value_adjustment"},
    {"account_value.glwb", "account_value.contract.glwb"},
    {"fixed_indexed_annuity.surrender_charge_by_policy_year",
     "fixed_indexed_annuity.contract.surrender_charge_by_policy_year"},
    {"fixed_indexed_annuity.market_value_adjustment", "fixed_indexed_annuity.contract.market_value_adjustment"},
    {"fixed_indexed_annuity.free_withdrawal", "fixed_indexed_annuity.contract.free_withdrawal"},
    {"fixed_indexed_annuity.minimum_cash_value", "fixed_indexed_annuity.contract.minimum_cash_value"},
    {"fixed_indexed_annuity.annuitization_rate", "fixed_indexed_annuity.contract.annuitization_rate"},
    {"fixed_indexed_annuity.partial_withdrawal_by_policy_year",
     "fixed_indexed_annuity.contract.partial_withdrawal_by_policy_year"},
    {"fixed_indexed_annuity.policy_fee", "fixed_indexed_annuity.contract.policy_fee"},
    {"fixed_indexed_annuity.glwb", "fixed_indexed_annuity.contract.glwb"},
    {"account_value.contract.market_value_adjustment.current_rate",
     "account_value.contract.market_value_adjustment.market_rate"},
    {"account_value.contract.market_value_adjustment[].value.current_rate",
     "account_value.contract.market_value_adjustment[].value.market_rate"},
    {"interest_sensitive_whole_life.market_value_adjustment.current_rate",
     "interest_sensitive_whole_life.market_value_adjustment.market_rate"},
    {"interest_sensitive_whole_life.market_value_adjustment[].value.current_rate",
     "interest_sensitive_whole_life.market_value_adjustment[].value.market_rate"},
};

const std::pair<const char*, const char*> liabilityRenames[] = {
    {"account_value.contract.glwb.fee_pct_of_benefit_base", "account_value.contract.glwb.fee_pct"},
    {"account_value.contract.glwb[].fee_pct_of_benefit_base", "account_value.contract.glwb[].fee_pct"},
    {"fixed_indexed_annuity.contract.glwb.fee_pct_of_benefit_base", "fixed_indexed_annuity.contract.glwb.fee_pct"},
    {"fixed_indexed_annuity.contract.glwb[].fee_pct_of_benefit_base",
     "fixed_indexed_annuity.contract.glwb[].fee_pct"},
};

std::vector<yamlx::Move> liabilityMovesOf(std::span<const std::pair<const char*, const char*>> pairs) {
  std::vector<yamlx::Move> out;
  out.reserve(pairs.size());
  for (const auto& [from, to] : pairs) out.push_back(yamlx::Move{from, to});
  return out;
}

std::string_view pathKeyBeforeColon(std::string_view key) { return key.substr(0, key.find(':')); }

// Deeper records are not entered; this also ends record types that hold themselves.
constexpr int maxNumericKeyDepth = 6;

bool oneOf(const base::TypeDesc& t, std::span<const base::TypeDesc* const> types) {
  return std::find(types.begin(), types.end(), &t) != types.end();
}

void walkNumericKeys(const base::TypeDesc& type, const std::string& prefix, int depth,
                     std::span<const base::TypeDesc* const> numbers, std::span<const base::TypeDesc* const> lists,
                     std::vector<NumericKey>& out) {
  const base::TypeDesc& t = base::LookThrough(type);
  if (t.kind != base::FieldKind::Record || t.values != nullptr || t.fields == nullptr || depth > maxNumericKeyDepth)
    return;
  for (const base::FieldInfo& f : t.fields().fields) {
    if (f.key.empty() || f.key == "-") continue;
    const std::string key = prefix.empty() ? f.key : prefix + "." + f.key;
    const base::TypeDesc& ft = base::LookThrough(*f.type);
    if (oneOf(ft, numbers)) {
      out.push_back(NumericKey{key, false});
    } else if (oneOf(ft, lists)) {
      out.push_back(NumericKey{key, true});
    } else if (ft.kind == base::FieldKind::Record && ft.values == nullptr) {
      walkNumericKeys(ft, key, depth + 1, numbers, lists, out);
    } else if (ft.kind == base::FieldKind::Vector && ft.elem != nullptr) {
      const base::TypeDesc& e = base::LookThrough(*ft.elem);
      if (e.kind == base::FieldKind::Record && e.values == nullptr)
        walkNumericKeys(e, key + "[]", depth + 1, numbers, lists, out);
    }
  }
}

}  // namespace

std::vector<NumericKey> NumericKeysOf(const base::TypeDesc& root, std::span<const base::TypeDesc* const> numbers,
                                      std::span<const base::TypeDesc* const> lists) {
  std::vector<NumericKey> out;
  walkNumericKeys(root, "", 0, numbers, lists, out);
  return out;
}

std::vector<NumericKey> NumericKeys() {
  const base::TypeDesc* numbers[] = {&base::typeDesc<double>(), &base::typeDesc<Varying<double>>()};
  const base::TypeDesc* lists[] = {&base::typeDesc<std::vector<double>>(),
                                   &base::typeDesc<Varying<std::vector<double>>>()};
  return NumericKeysOf(base::typeDesc<liabilityFile>(), numbers, lists);
}

const std::vector<std::string>& basePathKeys() {
  static const std::vector<std::string> keys(std::begin(liabilityBasePathKeys), std::end(liabilityBasePathKeys));
  return keys;
}

const std::vector<std::string>& PathKeys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> all = basePathKeys();
    std::vector<std::string> files = tableFileKeys(all);
    all.insert(all.end(), files.begin(), files.end());
    return all;
  }();
  return keys;
}

yamlx::Options liabilityOptions() {
  yamlx::Options o;
  o.PathKeys = PathKeys();
  o.PathKeys.push_back("**.from_table");
  o.Moves = Moves();
  o.Dependents = Dependents();
  o.Operators = true;
  return o;
}

const std::vector<yamlx::Move>& Moves() {
  static const std::vector<yamlx::Move> moves = liabilityMovesOf(liabilityMoves);
  return moves;
}

const std::vector<yamlx::Move>& Renames() {
  static const std::vector<yamlx::Move> renames = liabilityMovesOf(liabilityRenames);
  return renames;
}

const std::vector<yamlx::Move>& UpgradeMoves() {
  static const std::vector<yamlx::Move> all = [] {
    std::vector<yamlx::Move> out = Moves();
    out.insert(out.end(), Renames().begin(), Renames().end());
    return out;
  }();
  return all;
}

const std::vector<yamlx::Dependent>& Dependents() {
  static const std::vector<yamlx::Dependent> deps = [] {
    std::vector<yamlx::Dependent> out;
    for (const char* guarantees : {"universal_life.secondary_guarantees", "universal_life.secondary_guarantee",
                                   "indexed_universal_life.secondary_guarantees",
                                   "indexed_universal_life.secondary_guarantee"}) {
      std::string_view key = guarantees;
      std::string product(key.substr(0, key.find('.')));
      out.push_back(yamlx::Dependent{
          std::string(key),
          {product + ".test_frequency", product + ".zero_av_charges", product + ".deficit_interest_rate",
           "lapse.when_guaranteed_zero_av_by_policy_year", "lapse.scalar_while_guaranteed"}});
    }
    return out;
  }();
  return deps;
}

bool TablePickHasFile(std::string_view key) {
  if (StandardInputOf(base::ReplaceAll(key, "[]", "[0]"))) return true;
  if (key == "mortality.table" || key == "mortality.toward.table") return true;
  for (std::string_view end : {".coi.table", ".coi.guaranteed_table", ".annuitization_purchase.mortality",
                               ".maturity_income.mortality"})
    if (key.ends_with(end)) return true;
  return key.starts_with("riders[].") && key.ends_with(".table");
}

std::vector<std::string> tableFileKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> out;
  for (const std::string& k : keys) {
    std::string_view base = pathKeyBeforeColon(k);
    if (TablePickHasFile(base)) out.push_back(std::string(base) + ".file");
  }
  return out;
}

base::Error checkListName(std::string_view where, std::string_view name, bool (*allowed)(char32_t),
                          std::string_view reason) {
  bool ok = !name.empty();
  for (size_t i = 0; ok && i < name.size();) {
    auto [r, size] = base::DecodeRune(name.substr(i));
    ok = allowed(r);
    i += static_cast<size_t>(std::max(size, 1));
  }
  if (ok) return {};
  return base::Errorf("%s: name %q %s", where, name, reason);
}

bool wordName(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

base::Error listNames::twice(std::string_view where, std::string_view name) {
  if (name.empty()) return {};
  if (!seen_.emplace(name).second) return base::Errorf("%s: name %s is used twice", where, name);
  return {};
}

}  // namespace quorvelin::assumptions
