// Payout annuity terms: the words of the annuity cells of an in-force record
// and its schedule of lump sums.
//
//   OldPaymentTiming(" Arrears ")   // {"immediate", true}: a deprecated word
//   OldPaymentTiming("due")         // {"", false}: not a deprecated word
//   parsePaymentTiming("advance")   // "due"; "immediate", the default, is ""
//   ParseAnnuityForm("Life")        // "life"
//   ParseLumpSums("120:40000:life;60:40000")   // months 60 and 120, sorted
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace quorvelin::projection {

// The current payment-timing word for a deprecated one ("arrears" is
// "immediate", "advance" is "due"), the text trimmed and lower-cased, and
// whether it was one.
std::pair<std::string, bool> OldPaymentTiming(std::string_view text);

// The deprecated payment-timing words (lower case) and their current names,
// for the tools that rewrite old files.
const std::map<std::string, std::string>& DeprecatedPaymentTimings();

// The words of the annuity choices, the default first where there is one.
extern const std::vector<std::string_view> annuityForms;        // certain, certain_temporary, life, temporary
extern const std::vector<std::string_view> annuityFrequencies;  // annual, semiannual, quarterly, monthly
extern const std::vector<std::string_view> dividendOptions;     // cash, pua, premium_reduction, accumulate

// The word the text names (trimmed, lower-cased), else the choice error for
// the key quoting the text as given.
base::Result<std::string> ParseAnnuityForm(std::string_view text);
base::Result<std::string> ParseAnnuityFrequency(std::string_view text);
base::Result<std::string> ParseDividendOption(std::string_view text);

// A choice whose first word is the default: a blank text and the default
// both give "", any other listed word itself. A failure gives "" beside the
// choice error, so a caller collecting problems goes on with the default.
base::Outcome<std::string> parseChoice(std::string_view key, std::string_view text,
                                       std::span<const std::string_view> words);
// both_alive, primary_only, secondary_only, alive or deceased; both_alive
// and alive (no one has died) are "".
base::Outcome<std::string> parseAnnuitantStatus(std::string_view text);
// immediate (the default, "") or due; arrears and advance read as those.
base::Outcome<std::string> parsePaymentTiming(std::string_view text);

// One lump sum of a payout annuity.
struct LumpSum {
  int64_t Month = 0;   // policy month it is paid in
  double Amount = 0;   // per policy, above 0
  bool Life = false;   // paid only while the annuitant lives; else certain

  template <class V>
  void visitFields(V&& v) {
    v("month", Month);
    v("amount", Amount);
    v("life", Life);
  }
};

// A record's lump sums, sorted by month, at most one a month.
struct LumpSumSchedule {
  std::vector<LumpSum> Sums;

  template <class V>
  void visitFields(V&& v) {
    v("sums", Sums);
  }
};

// Entries "month:amount[:life|:certain]" separated by ";", blank entries
// skipped. The month is 0 to the longest horizon, the amount finite and
// above 0. Refused: a malformed entry, a month given twice, and a text that
// gives no lump sum at all.
base::Result<std::shared_ptr<const LumpSumSchedule>> ParseLumpSums(std::string_view text);

}  // namespace quorvelin::projection
