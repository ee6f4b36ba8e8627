// Fund shares by deposit year: the part of each policy's fund that came
// from each calendar year's deposits, read from a line's CSV file
// (id,deposit_year,fund_share) and attached to the records by policy number.
//
//   QV_ASSIGN_OR_RETURN(FundByDepositYear t, LoadFundByDepositYear(path));
//   std::shared_ptr<const DepositYears> d = t.Of("P1");   // null: no shares
//   depositSharesText(SharesOf(d.get()))                   // "2019:0.25|2020:0.75|"
//
// Shares that do not sum to 1 are scaled to it (and marked); a policy whose
// shares are all 0 is left out. The table is read-only once read and may be
// shared between tasks.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace quorvelin::projection {

struct DepositShare {
  int Year = 0;       // calendar year of the deposit
  double Share = 0;   // share of the policy's fund from that year
};

// One policy's shares, in file order.
struct DepositYears {
  std::vector<DepositShare> Shares;
  bool Scaled = false;  // they did not sum to 1 and were scaled to it
};

class FundByDepositYear {
 public:
  // The policy's shares, or null.
  std::shared_ptr<const DepositYears> Of(std::string_view id) const;
  size_t Size() const { return byID_.size(); }

 private:
  friend base::Result<FundByDepositYear> ReadFundByDepositYear(std::string_view, std::string_view);
  std::map<std::string, std::shared_ptr<const DepositYears>, std::less<>> byID_;
};

// The policy's shares in an absent table too (null).
std::shared_ptr<const DepositYears> Of(const FundByDepositYear* t, std::string_view id);

// The shares of a record, or none for an absent one.
std::span<const DepositShare> SharesOf(const DepositYears* d);

// The file's text read as a table; every message begins with the name.
base::Result<FundByDepositYear> ReadFundByDepositYear(std::string_view data, std::string_view name);
// The file at the path, its messages named by the path.
base::Result<FundByDepositYear> LoadFundByDepositYear(const std::string& path);

// "year:share|" for each share in order, the share in its shortest exact
// decimal (exponent form below 1e-4 and from 1e21); "" for no shares. The
// projection groups only records with the same text.
std::string depositSharesText(std::span<const DepositShare> shares);

}  // namespace quorvelin::projection
