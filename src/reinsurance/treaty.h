// A line's reinsurance treaties: what the run reads of them so far (the
// names by which the results refer to a treaty, its form, the deal and
// reinsurer it is written under, the file it came from, what its rules read
// of a record, and the shares, layers, dates and bases the set-up checks
// judge). The treaty loader extends them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assumptions/basis/attributes.h"
#include "assumptions/varying/varying.h"
#include "base/date.h"
#include "scenarios/rate_source.h"

namespace quorvelin::reinsurance {

// The assets a deal holds itself (a trust account, or funds withheld by the
// cedant): its kind and the model portfolio that holds them.
struct DealAssets {
  std::string Kind{}; // "trust" or "funds_withheld"
  std::string Portfolio{};
};

// A treaty's effective date: the valuation date, or a date of its own.
struct TreatyEffective {
  bool ValuationDate = false;
  base::Date Date{};
};

struct Treaty {
  std::string Name{};
  std::string Form{};  // "modco" for modified coinsurance, ...
  std::string Reinsurer{}; // may be empty
  std::string File{};      // the treaty file it was read from
  std::string Deal{};      // blank: no deal
  std::vector<std::string>
      Fields{}; // in-force fields and attributes its rules read
  std::optional<DealAssets>
      Assets{}; // none: the deal holds no assets of its own
  // The model lines that assume the business of an intercompany deal
  // (intercompany: assumed_by); none: not an intercompany deal.
  std::optional<std::vector<std::string>> Intercompany{};
  // The rate a modco reserve adjustment credits; its tenor is not empty
  // when it follows a scenario tenor.
  scenarios::RateSource ModcoRate{};
  // The face amount a treaty keeps before it cedes, and the top of its
  // layer; none when the treaty file gives none.
  std::optional<double> ExcessOfRetention{};
  std::optional<double> LayerLimit{};
  // How the net amount at risk is measured (a YRT treaty without nar_basis:
  // death_benefit): death_benefit,
  // death_benefit_less_reserve, death_benefit_less_cash_value or
  // death_benefit_less_account_value.
  std::string NARBasis{};
  bool NARBasisSet = false;  // the treaty file gives nar_basis
  // The share ceded (of the layer, when there is one), by policy.
  assumptions::Varying<double> QuotaShare{};
  bool QuotaShareSet = false;       // the treaty file gives quota_share
  bool AppliesToRetained = false;   // a YRT treaty cedes from what coinsurance and modco leave
  // The business it covers: "all", "inforce_only" (in force at the
  // valuation date) or "new_business_only".
  std::string AppliesTo = "all";
  // When it starts ceding: none, or the valuation date, or a date.
  std::optional<TreatyEffective> Effective{};
  std::optional<base::Date> RecaptureDate{};  // none: never recaptured

  // The largest share the treaty can cede in its layer: 1 for a layer
  // without quota_share and for a share read per policy, else the largest
  // value the quota share holds (0 when none).
  double MaxShare() const;
};

// The treaties of one line, in the order of its treaty files.
struct Treaties {
  std::vector<Treaty> Treaties{};
  std::string SourceFile{};
  std::string SourceSHA256{};
  std::vector<std::shared_ptr<const reinsurance::Treaties>>
      Joined{}; // the sets joined from several files; empty for one
  assumptions::Attributes
      Reads{}; // what the treaties' per-policy rules read of a record
};

} // namespace quorvelin::reinsurance
