// The nonforfeiture basis a line's engine holds, and the refusal of modified
// premiums that such a basis cannot value while the cash values rest on the
// nonforfeiture minimum.
//
//   class SNFL : public NonforfeitureBasis { ... };              // src/reserves
//   takesModifiedPremiums(snfl);                                  // only a ModifiedPremiumTaker can
//   QV_TRY(checkModifiedNonforfeiture(terms, mp, resolvedRule));  // per record
//
// Implementations belong to the reserve subsystems; they are read-only once
// set on an engine and are shared by every worker.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assumptions/blocks/cash_value_spec.h"
#include "base/error.h"
#include "engine/cashvalue.h"
#include "modelpoint/cashflows.h"
#include "modelpoint/modelpoint.h"

namespace quorvelin::engine {

using projection::ModelPoint;
using projection::NonforfeitureSchedule;

// The name of a basis: its product, valuation basis and regime.
struct ReserveLabel {
  std::string Product;
  std::string ValuationBasis;
  std::string Regime;

  // The three joined by " | ".
  std::string String() const;
  bool operator==(const ReserveLabel&) const = default;
};

// A line's nonforfeiture basis. A basis that values modified premiums also
// implements ModifiedPremiumTaker; one that does not never takes them.
class NonforfeitureBasis {
 public:
  virtual ~NonforfeitureBasis() = default;
  virtual ReserveLabel Label() const = 0;
  // Fills the record's schedule.
  [[nodiscard]] virtual base::Error PolicyValues(const ModelPoint& mp, NonforfeitureSchedule& out) const = 0;
};
class ModifiedPremiumTaker {
 public:
  virtual ~ModifiedPremiumTaker() = default;
  virtual bool TakesModifiedPremiums() const = 0;
};
bool takesModifiedPremiums(const NonforfeitureBasis& nf);

// The products whose nonforfeiture values assume level premiums.
extern const std::vector<std::string_view> levelPremiumNonforfeiture;
bool levelPremiumProduct(std::string_view product);

// Why a line or record with modified premiums is refused while its cash
// values rest on the nonforfeiture minimum.
extern const std::string_view snflModifiedRefusal;

// What CheckModifiedPremiums reads of a line's liability basis.
struct ModifiedPremiumBasis {
  // Whether the premium block's rules can step the premium: a scale entry
  // other than 1, a stepping % of face, a stepped rate table.
  struct Steps {
    bool Modified = false;
    bool SteppedPct = false;
    bool SteppedRates = false;
  };
  std::optional<Steps> Premium{};  // absent: the basis has no premium block
  // The values its cash-value rules can give, in rule order.
  std::vector<assumptions::CashValueSpec> CashValues{};
};

// Refuses a line whose level-premium product has modified premiums while
// every cash value it can give rests on the nonforfeiture minimum.
base::Error CheckModifiedPremiums(std::string_view product, const ModifiedPremiumBasis& basis);

// What the engine holds for the per-record modified-premium check.
struct NonforfeitureTerms {
  std::string Product{};
  std::shared_ptr<const NonforfeitureBasis> Nonforfeiture{};  // may be absent
  std::shared_ptr<const CashValueBasis> CashValues{};         // the engine's own; may be absent
  // The bases built for the basis' cash-value rules (the engine's own map);
  // may be null.
  const SpecCashValues* specCV = nullptr;
};

// Refuses a record with modified premiums that the engine's nonforfeiture
// basis cannot value while its cash values rest on the minimum. rule is the
// record's resolved cash-value rule, or null.
base::Error checkModifiedNonforfeiture(const NonforfeitureTerms& engine, const ModelPoint& mp,
                                       const assumptions::CashValueSpec* rule);

}  // namespace quorvelin::engine
