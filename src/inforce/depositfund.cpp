#include "inforce/depositfund.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "base/format.h"
#include "base/strconv.h"
#include "base/strings.h"
#include "yamlx/csv.h"
#include "yamlx/numbers.h"
#include "yamlx/open.h"

namespace quorvelin::projection {

namespace {

constexpr std::string_view depositHeader = "id,deposit_year,fund_share";
constexpr int depositFirstYear = 1800;
constexpr int depositLastYear = 2300;

}  // namespace

std::shared_ptr<const DepositYears> FundByDepositYear::Of(std::string_view id) const {
  auto it = byID_.find(id);
  return it == byID_.end() ? nullptr : it->second;
}

std::shared_ptr<const DepositYears> Of(const FundByDepositYear* t, std::string_view id) {
  return t == nullptr ? nullptr : t->Of(id);
}

std::span<const DepositShare> SharesOf(const DepositYears* d) {
  if (d == nullptr) return {};
  return d->Shares;
}

base::Result<FundByDepositYear> ReadFundByDepositYear(std::string_view data, std::string_view name) {
  QV_ASSIGN_OR_RETURN(yamlx::HeadedCSV csv,
                      yamlx::ReadHeadedCSV(data, name, depositHeader, {"id", "deposit_year", "fund_share"}));
  csv.Min = 3;
  csv.Max = 3;
  std::map<std::string, DepositYears, std::less<>> read;
  for (;;) {
    base::Result<std::vector<std::string>> row = csv.Next();
    if (!row) {
      if (row.error() == base::ErrEOF()) break;
      return row.error();
    }
    const int line = csv.Line();
    std::string id = base::TrimSpace((*row)[0]);
    if (id.empty()) return csv.Errorf("line %d: the policy number is blank", line);
    const std::string yearText = base::TrimSpace((*row)[1]);
    base::Result<int64_t> year = base::Atoi(yearText);
    if (!year || *year < depositFirstYear || *year > depositLastYear) {
      return csv.Errorf("line %d: deposit year %q is not a calendar year", line, yearText);
    }
    const std::string shareText = base::TrimSpace((*row)[2]);
    base::Result<double> share = yamlx::ParseFinite(shareText);
    if (!share) {
      return csv.Errorf("line %d: share %q is not a %s", line, shareText, yamlx::Number(share.error()));
    }
    if (*share < 0) return csv.Errorf("line %d: share %v is below 0", line, *share);
    DepositYears& d = read[id];
    for (const DepositShare& s : d.Shares) {
      if (s.Year == *year) return csv.Errorf("line %d: policy %s has deposit year %d twice", line, id, *year);
    }
    d.Shares.push_back(DepositShare{static_cast<int>(*year), *share});
  }
  FundByDepositYear t;
  for (auto& [id, d] : read) {
    double sum = 0;
    for (const DepositShare& s : d.Shares) sum += s.Share;
    if (sum <= 0) continue;  // all zero: the policy has no shares
    if (!std::isfinite(sum)) {
      // Shares near the largest double add up past it: scaled by the largest
      // first, they sum without overflowing (and no share becomes 0 / inf).
      double most = 0;
      for (const DepositShare& s : d.Shares) most = std::max(most, s.Share);
      double relative = 0;
      for (const DepositShare& s : d.Shares) relative += s.Share / most;
      for (DepositShare& s : d.Shares) s.Share = s.Share / most / relative;
      d.Scaled = true;
    } else if (std::abs(sum - 1) > 1e-9) {
      for (DepositShare& s : d.Shares) s.Share /= sum;
      d.Scaled = true;
    }
    t.byID_.emplace(id, std::make_shared<const DepositYears>(std::move(d)));
  }
  return t;
}

base::Result<FundByDepositYear> LoadFundByDepositYear(const std::string& path) {
  QV_ASSIGN_OR_RETURN(std::string data, yamlx::ReadFile(path));
  return ReadFundByDepositYear(data, path);
}

std::string depositSharesText(std::span<const DepositShare> shares) {
  std::string out;
  char buf[64];
  for (const DepositShare& s : shares) {
    out += std::to_string(s.Year);
    out += ':';
    // The shortest digits that read back exactly; the decimal exponent
    // decides between the plain and the exponent form.
    auto sci = std::to_chars(buf, buf + sizeof buf, s.Share, std::chars_format::scientific);
    std::string_view digits(buf, static_cast<size_t>(sci.ptr - buf));
    int exp = 0;
    if (size_t e = digits.find('e'); e != std::string_view::npos) {
      std::string_view et = digits.substr(e + 1);
      if (!et.empty() && et.front() == '+') et.remove_prefix(1);
      (void)std::from_chars(et.data(), et.data() + et.size(), exp);
    }
    if (s.Share != 0 && std::isfinite(s.Share) && (exp < -4 || exp >= 21)) {
      out.append(digits);
    } else {
      auto fixed = std::to_chars(buf, buf + sizeof buf, s.Share, std::chars_format::fixed);
      out.append(buf, fixed.ptr);
    }
    out += '|';
  }
  return out;
}

}  // namespace quorvelin::projection
