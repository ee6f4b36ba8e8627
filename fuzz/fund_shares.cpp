// Fund shares by deposit year (inforce/depositfund.h):
// ReadFundByDepositYear on a fuzzed CSV, then depositSharesText of each
// policy's shares.
//
// Input: the file's bytes, the whole input (the ids of its rows are looked
// up again by the cells of the first column).
//
// Promises checked: a refusal begins with the file's name. In a table that
// reads, every policy's shares are finite, not negative, of distinct years
// from 1800 to 2300, and sum to 1 (within 1e-12, or the reader's own 1e-9
// when it left them unscaled); a policy whose shares were all 0 has none;
// depositSharesText gives "year:share|" per share, and each share read back
// from it is the share exactly.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/strconv.h"
#include "base/strings.h"
#include "fuzz_common.h"
#include "inforce/depositfund.h"
#include "yamlx/numbers.h"

using namespace quorvelin;
using namespace quorvelin::fuzz;

namespace {

constexpr std::string_view fundSharesName = "fund.csv";

void checkFundSharesText(const projection::DepositYears& d, const std::string& at) {
  const std::string text = projection::depositSharesText(d.Shares);
  const std::string where = at + "\ntext " + escaped(text);
  expect(base::HasSuffix(text, "|"), "the text ends each share with |", where);
  std::vector<std::string> entries = base::Split(text.substr(0, text.size() - 1), "|");
  expect(entries.size() == d.Shares.size(), "the text has one entry per share", where);
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string& e = entries[i];
    const size_t colon = e.find(':');
    expect(colon != std::string::npos, "an entry is year:share", where);
    expect(e.substr(0, colon) == std::to_string(d.Shares[i].Year), "an entry starts with its year", where);
    base::Result<double> x = yamlx::ParseFinite(e.substr(colon + 1));
    expect(x.has_value() && *x == d.Shares[i].Share, "a share reads back from the text exactly",
           where + "\nentry " + e);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string detail = "fund.csv:\n" + escaped(bytes);
  base::Result<projection::FundByDepositYear> t = projection::ReadFundByDepositYear(bytes, fundSharesName);
  if (!t) {
    expect(base::HasPrefix(t.error().Message(), std::string(fundSharesName)), "a refusal begins with the name",
           detail + "\nerror: " + escaped(t.error().Message()));
    return 0;
  }
  // The ids to look up: the first cell of every line, trimmed, and its
  // unquoted form.
  std::set<std::string> ids;
  for (const std::string& line : base::Split(bytes, "\n")) {
    std::string id = base::TrimSpace(line.substr(0, line.find(',')));
    ids.insert(id);
    if (id.size() >= 2 && id.front() == '"' && id.back() == '"') ids.insert(base::TrimSpace(id.substr(1, id.size() - 2)));
  }
  size_t found = 0;
  for (const std::string& id : ids) {
    std::shared_ptr<const projection::DepositYears> d = t->Of(id);
    if (!d) continue;
    ++found;
    const std::string at = detail + "\npolicy " + escaped(id) + " shares " + projection::depositSharesText(d->Shares);
    expect(!d->Shares.empty(), "a policy in the table has shares", at);
    double sum = 0;
    std::set<int> years;
    for (const projection::DepositShare& s : d->Shares) {
      expect(std::isfinite(s.Share) && s.Share >= 0, "a share is finite and not negative", at);
      expect(s.Year >= 1800 && s.Year <= 2300, "a deposit year is from 1800 to 2300", at);
      expect(years.insert(s.Year).second, "a policy has each deposit year once", at);
      sum += s.Share;
    }
    const double within = d->Scaled ? 1e-12 : 1e-9;
    expect(std::abs(sum - 1) <= within, "a policy's shares sum to 1", at + "\nsum " + base::FormatFloat(sum, 'g', 17));
    checkFundSharesText(*d, at);
  }
  expect(found <= t->Size(), "no policy is found twice", detail);
  return 0;
}
