#include "inforce/pairing.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/strings.h"
#include "layout/field_errors.h"
#include "modelpoint/benefits.h"
#include "yamlx/numbers.h"

namespace quorvelin::projection {
namespace {

base::Error pairFieldError(std::vector<std::string> fields, base::Error err) {
  return base::MakeError<layout::FieldError>(std::move(fields), std::move(err));
}

std::string fieldNameOf(f::Num n) { return std::string(inforceFields()[n].name); }

// A list entry read as a number for merging: "%s: %s entry %d %q is not a %s".
base::Result<double> pairedNumber(const record& row, f::Num field, size_t pos, const std::string& text) {
  base::Result<double> v = yamlx::ParseFinite(text);
  if (v) return *v;
  return std::unexpected(pairFieldError({fieldNameOf(field)},
                                        base::Errorf("%s: %s entry %d %q is not a %s", row[f::id], fieldNameOf(field),
                                                     static_cast<int64_t>(pos + 1), text, yamlx::Number(v.error()))));
}

}  // namespace

base::Error pairRiders(record& row, bool perItem) {
  if (base::TrimSpace(row[f::riders]).empty()) return {};
  const std::vector<std::string> names = base::Split(row[f::riders], "|");
  const bool amountsGiven = !row[f::rider_amounts].empty();
  std::vector<std::string> amounts;
  if (amountsGiven) {
    amounts = base::Split(row[f::rider_amounts], "|");
    if (amounts.size() != names.size()) return {};  // the reading step reports the mismatch
  }
  std::vector<std::string> keptNames, keptAmounts;
  for (size_t k = 0; k < names.size(); ++k) {
    std::string name = base::TrimSpace(names[k]);
    std::string amount = amountsGiven ? base::TrimSpace(amounts[k]) : std::string();
    auto [text, held] = riderAmount(amount);
    if (!name.empty()) {
      if (perItem && text.empty() && !base::EqualFold(amount, "Y")) amount = "N";
      keptNames.push_back(std::move(name));
      keptAmounts.push_back(std::move(amount));
      continue;
    }
    if (held && !text.empty()) {
      return pairFieldError({"riders", "rider_amounts"}, base::Errorf("%s: pair %d holds %s with no rider", row[f::id],
                                                                      static_cast<int64_t>(k + 1), amount));
    }
  }
  row[f::riders] = base::Join(keptNames, "|");
  if (amountsGiven || perItem) row[f::rider_amounts] = base::Join(keptAmounts, "|");
  return {};
}

std::vector<std::string> HeldRiderNames(std::string_view riders, std::string_view amounts, bool perItem) {
  record row;
  row[f::riders] = std::string(riders);
  row[f::rider_amounts] = std::string(amounts);
  if (pairRiders(row, perItem) || base::TrimSpace(row[f::riders]).empty()) return {};
  base::Result<std::vector<heldRider>> held = heldRiders(row[f::riders], row[f::rider_amounts]);
  if (!held) return {};
  std::vector<std::string> names;
  for (const heldRider& h : *held) {
    std::string_view name = h.Name;
    if (!h.Paired) name = name.substr(0, name.find('='));
    std::string trimmed = base::TrimSpace(name);
    if (!trimmed.empty()) names.push_back(std::move(trimmed));
  }
  return names;
}

base::Error pairStrategies(record& row) {
  if (base::TrimSpace(row[f::strategies]).empty()) return {};
  constexpr std::array<f::Num, 4> paired = {f::strategy_values, f::strategy_current_rates,
                                            f::strategy_term_returns_to_date, f::strategy_premium_allocation};
  std::vector<std::string> names = base::Split(row[f::strategies], "|");
  std::array<std::optional<std::vector<std::string>>, paired.size()> lists;
  for (size_t j = 0; j < paired.size(); ++j) {
    if (base::TrimSpace(row[paired[j]]).empty()) continue;
    lists[j] = base::Split(row[paired[j]], "|");
    if (lists[j]->size() != names.size()) return {};  // validation reports the counts
  }
  auto& values = lists[0];
  std::vector<size_t> kept;
  for (size_t i = 0; i < names.size(); ++i) {
    names[i] = base::TrimSpace(names[i]);
    if (names[i].empty()) {
      if (!values) continue;
      const std::string v = base::TrimSpace((*values)[i]);
      if (v.empty()) continue;
      base::Result<double> n = yamlx::ParseFinite(v);
      if (n && *n == 0) continue;
      return pairFieldError({"strategies", "strategy_values"},
                            base::Errorf("%s: pair %d holds %s with no strategy", row[f::id],
                                         static_cast<int64_t>(i + 1), v));
    }
    if (values && base::TrimSpace((*values)[i]).empty()) (*values)[i] = "0";
    size_t p = names.size();
    for (size_t k : kept) {
      if (names[k] == names[i]) p = k;
    }
    if (p == names.size()) {
      kept.push_back(i);
      continue;
    }
    for (size_t j = 0; j < paired.size(); ++j) {
      if (!lists[j]) continue;
      std::vector<std::string>& l = *lists[j];
      const std::string here = base::TrimSpace(l[i]);
      const std::string there = base::TrimSpace(l[p]);
      if (here.empty()) continue;
      if (there.empty()) {
        l[p] = l[i];
        continue;
      }
      const f::Num field = paired[j];
      const bool summed = field == f::strategy_values || field == f::strategy_premium_allocation;
      if (!summed && here == there) continue;
      QV_ASSIGN_OR_RETURN(double a, pairedNumber(row, field, p, there));
      QV_ASSIGN_OR_RETURN(double b, pairedNumber(row, field, i, here));
      if (summed) {
        l[p] = base::Sprintf("%v", a + b);
        continue;
      }
      if (a == b) continue;
      return pairFieldError(
          {"strategies", fieldNameOf(field)},
          base::Errorf("%s: %s appears twice with different %s", row[f::id], names[i],
                       field == f::strategy_current_rates ? "current rates" : "returns to date"));
    }
  }
  auto keptOf = [&](const std::vector<std::string>& l) {
    std::vector<std::string> out;
    out.reserve(kept.size());
    for (size_t k : kept) out.push_back(l[k]);
    return base::Join(out, "|");
  };
  row[f::strategies] = keptOf(names);
  for (size_t j = 0; j < paired.size(); ++j) {
    if (lists[j]) row[paired[j]] = keptOf(*lists[j]);
  }
  return {};
}

}  // namespace quorvelin::projection
