// Ledgers: the booked opening values of a line's groups, a CSV file the line
// names in the projection file (ledger:).
//
//   group,policies,face,reserve,cash_value
//   T10,120,1500000,2400.50,
//   ALL,,,2400.50,
//
//   QV_ASSIGN_OR_RETURN(std::shared_ptr<const Ledger> l, LoadLedger("/m/ledgers/term.csv"));
//   auto [reserve, ok] = l->Value("T10", MeasureReserve);
//
// The row "ALL" is the line's total, kept under the total key. Every problem
// of a file is reported together; so is every problem of a run's ledgers.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "runner/bases.h"
#include "settings/settings.h"

namespace quorvelin::runner {

// The measures in their fixed order, also the order of ledgerColumns.
enum LedgerMeasure : int { MeasurePolicies = 0, MeasureFace = 1, MeasureReserve = 2, MeasureCashValue = 3 };
extern const std::array<std::string_view, 4> ledgerColumns;

struct ledgerRow {
  std::array<std::optional<double>, 4> values;
};

struct Ledger {
  std::string Path;  // as the line names it
  std::array<bool, 4> Has{};
  std::vector<std::string> Groups;  // in row order; "ALL" as the total key
  std::map<std::string, ledgerRow, std::less<>> rows;

  // The booked value of a group's measure, and whether there is one.
  std::pair<double, bool> Value(std::string_view group, int measure) const;
  bool HasGroup(std::string_view group) const;
};

using LedgerPtr = std::shared_ptr<const Ledger>;

// Reads a ledger from its bytes. Problems in the rows come back beside the
// ledger read so far.
base::Outcome<Ledger> readLedger(std::string_view data);

// Reads the ledger file; a problem is "%s: %w" with the path, and no ledger.
base::Result<LedgerPtr> LoadLedger(const std::string& path);

// The ledgers of the selected lines, one load per distinct path, and every
// problem of every line joined in line order.
struct LedgerSet {
  std::map<std::string, LedgerPtr> byLine;
  bool anchors = false;  // some line anchors its reserves to its ledger
};
base::Outcome<LedgerSet> loadLedgers(const std::vector<projection::Line>& lines,
                                     const std::map<std::string, ReserveBasisPtr>& resBasis,
                                     const std::map<std::string, bool>& newBusiness);

}  // namespace quorvelin::runner
