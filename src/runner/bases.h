// The reserve, nonforfeiture and treaty bases as a run reads them, and the
// calls that load them. The files themselves are read by the subsystems that
// own them; until those are part of the program, BasisLoading's default
// refuses every such file, naming it, so a run that names one stops before
// anything is projected. Tests pass their own loaders.
//
//   const BasisLoading& load = NoBasisLoading();
//   load.Reserves("/m/reserves/vm20.yaml").error()
//   // "/m/reserves/vm20.yaml: this version does not read reserve bases yet"
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assumptions/basis/attributes.h"
#include "base/error.h"
#include "reinsurance/treaty.h"

namespace quorvelin::runner {

using reinsurance::DealAssets;
using reinsurance::Treaty;

// A reserve file bound to its lines.
struct ReserveBasis {
  std::string Name;    // the reserve method's own name
  std::string Method;  // us_stat, account_value, cash_value or pv_cash_flows
  bool Anchor = false;                 // anchor: ledger
  bool AnchorMissingUnscaled = false;  // anchor_missing_groups: unscaled
  double Rate = 0;                     // pv_cash_flows: the discount rate once bound
  bool Bound = false;                  // pv_cash_flows: bound to a line's rate
  std::string Product;  // us_stat, account_value, cash_value: the product it is narrowed to
  std::vector<std::string> IULOptionIndices;  // sorted, each once: indices its US statutory bands price
  bool ChangeInFund = false;  // us_stat with a product: some issue-date band values CARVM on the change in fund
  std::string SourceFile;
  std::string SourceSHA256;

  // The basis narrowed to a product: a copy for the methods that depend on
  // it (us_stat, account_value, cash_value), else this one.
  std::shared_ptr<const ReserveBasis> ForProduct(const std::shared_ptr<const ReserveBasis>& self,
                                                 std::string_view product) const;
};

// A nonforfeiture basis: its label and source.
struct NonforfeitureBasis {
  std::string Product;
  std::string ValuationBasis;
  std::string Regime;
  bool TakesModifiedPremiums = false;  // premium_pattern: uniform_percentage
  bool IncludesFaceGrowth = false;     // include_face_growth: the record's own face growth is valued
  bool ValuesBenefitChange = false;    // benefit_change: allowance
  std::string SourceFile;
  std::string SourceSHA256;
};

using ReserveBasisPtr = std::shared_ptr<const ReserveBasis>;
using NonforfeitureBasisPtr = std::shared_ptr<const NonforfeitureBasis>;
using TreatySetPtr = std::shared_ptr<const reinsurance::Treaties>;

// The calls into the reserve and treaty subsystems.
struct BasisLoading {
  std::function<base::Result<ReserveBasisPtr>(const std::string& path)> Reserves;
  std::function<base::Result<NonforfeitureBasisPtr>(const std::string& path)> Nonforfeiture;
  std::function<base::Result<TreatySetPtr>(const std::string& path)> Treaties;
};

// This version's bases: each call refuses with
// "%s: this version does not read %s yet" naming the file.
const BasisLoading& NoBasisLoading();

}  // namespace quorvelin::runner
