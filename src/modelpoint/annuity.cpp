#include "modelpoint/annuity.h"

#include <algorithm>
#include <charconv>

#include "base/format.h"
#include "base/strings.h"
#include "yamlx/checks.h"
#include "yamlx/limits.h"
#include "yamlx/numbers.h"

namespace quorvelin::projection {

const std::vector<std::string_view> annuityForms = {"certain", "certain_temporary", "life", "temporary"};
const std::vector<std::string_view> annuityFrequencies = {"annual", "semiannual", "quarterly", "monthly"};
const std::vector<std::string_view> dividendOptions = {"cash", "pua", "premium_reduction", "accumulate"};

namespace {
const std::vector<std::string_view> annuitantStatuses = {"both_alive", "primary_only", "secondary_only",
                                                         "alive", "deceased"};
const std::vector<std::string_view> paymentTimings = {"immediate", "due"};
}  // namespace

const std::map<std::string, std::string>& DeprecatedPaymentTimings() {
  static const std::map<std::string, std::string> old{{"advance", "due"}, {"arrears", "immediate"}};
  return old;
}

std::pair<std::string, bool> OldPaymentTiming(std::string_view text) {
  const std::map<std::string, std::string>& old = DeprecatedPaymentTimings();
  auto it = old.find(base::ToLower(base::TrimSpace(text)));
  if (it == old.end()) return {"", false};
  return {it->second, true};
}

base::Result<std::string> ParseAnnuityForm(std::string_view text) {
  return yamlx::Choice("annuity_form", text, annuityForms);
}

base::Result<std::string> ParseAnnuityFrequency(std::string_view text) {
  return yamlx::Choice("annuity_frequency", text, annuityFrequencies);
}

base::Result<std::string> ParseDividendOption(std::string_view text) {
  return yamlx::Choice("dividend_option", text, dividendOptions);
}

base::Outcome<std::string> parseChoice(std::string_view key, std::string_view text,
                                       std::span<const std::string_view> words) {
  if (base::TrimSpace(text).empty()) return std::string();
  base::Result<std::string> w = yamlx::Choice(key, text, words);
  if (!w) return base::Outcome<std::string>(std::string(), w.error());
  if (!words.empty() && *w == words.front()) return std::string();
  return std::move(*w);
}

base::Outcome<std::string> parseAnnuitantStatus(std::string_view text) {
  base::Result<std::string> w = yamlx::Choice("annuitant_status", text, annuitantStatuses);
  if (!w) return base::Outcome<std::string>(std::string(), w.error());
  if (*w == "both_alive" || *w == "alive") return std::string();
  return std::move(*w);
}

base::Outcome<std::string> parsePaymentTiming(std::string_view text) {
  auto [word, old] = OldPaymentTiming(text);
  if (old) return parseChoice("payment_timing", word, paymentTimings);
  return parseChoice("payment_timing", text, paymentTimings);
}

base::Result<std::shared_ptr<const LumpSumSchedule>> ParseLumpSums(std::string_view text) {
  auto s = std::make_shared<LumpSumSchedule>();
  for (const std::string& raw : base::Split(text, ";")) {
    const std::string entry = base::TrimSpace(raw);
    if (entry.empty()) continue;
    const std::vector<std::string> parts = base::Split(entry, ":");
    if (parts.size() != 2 && parts.size() != 3) {
      return base::Errorf(
          "lump sum %q: give policy month:amount, optionally :life or :certain (60:40000;120:40000:life)", entry);
    }
    const std::string monthText = base::TrimSpace(parts[0]);
    int64_t month = 0;
    const char* end = monthText.data() + monthText.size();
    auto [p, ec] = std::from_chars(monthText.data(), end, month);
    if (monthText.empty() || ec != std::errc() || p != end || month < 0) {
      return base::Errorf("lump sum %q: the policy month %q is not a whole number of 0 or more", entry, monthText);
    }
    if (month > yamlx::MaxMonths) {
      return base::Errorf("lump sum %q: %w", entry,
                          yamlx::OverLimit("policy month", month, yamlx::MaxMonths,
                                           "a lump sum is due within the longest horizon"));
    }
    const std::string amountText = base::TrimSpace(parts[1]);
    base::Result<double> amount = yamlx::ParseFinite(amountText);
    if (!amount) {
      return base::Errorf("lump sum %q: the amount %q is not a %s", entry, amountText,
                          yamlx::Number(amount.error()));
    }
    if (!(*amount > 0)) return base::Errorf("lump sum %q: the amount must be above 0", entry);
    bool life = false;
    if (parts.size() == 3) {
      const std::string kind = base::ToLower(base::TrimSpace(parts[2]));
      if (kind == "life") {
        life = true;
      } else if (kind != "certain") {
        return base::Errorf("lump sum %q: %q is not life or certain", entry, base::TrimSpace(parts[2]));
      }
    }
    s->Sums.push_back(LumpSum{.Month = month, .Amount = *amount, .Life = life});
  }
  if (s->Sums.empty()) return base::Errorf("lump_sums %q gives no lump sum", text);
  std::stable_sort(s->Sums.begin(), s->Sums.end(),
                   [](const LumpSum& a, const LumpSum& b) { return a.Month < b.Month; });
  for (size_t i = 1; i < s->Sums.size(); ++i) {
    if (s->Sums[i].Month == s->Sums[i - 1].Month) {
      return base::Errorf("lump_sums: policy month %d is given twice (one lump sum a month)", s->Sums[i].Month);
    }
  }
  return std::shared_ptr<const LumpSumSchedule>(std::move(s));
}

}  // namespace quorvelin::projection
