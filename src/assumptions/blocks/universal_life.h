// The universal life block of a basis, its secondary guarantees, and the
// block resolved for one policy.
//
//   // A guarantee that names loans needs a policy_loans block:
//   base::Error err = checkSGLoans("universal_life", ul.SecondaryGuarantees, basisHasLoans);
//   // "universal_life.secondary_guarantees[0] (ssg).loans applies with a policy_loans block; the basis has none"
//
// Partial: the loader still refuses the universal life block, so only the members
// other parts read so far are here; reading the block completes the record.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assumptions/blocks/crediting.h"
#include "assumptions/rates/year_rates.h"
#include "assumptions/varying/select_ultimate.h"
#include "assumptions/varying/varying.h"
#include "base/error.h"
#include "scenarios/interest_rates.h"

namespace quorvelin::assumptions {

struct SecondaryGuarantee {
  std::string Name{};
  std::string Loans{};  // how loans affect the guarantee; empty when it says nothing of loans
  bool HasCOITable = false;
  std::shared_ptr<const SelectUltimateTable> COITable{};
  Varying<YearRates> CreditedRate{};

  template <class V>
  void visitFields(V&& v) {
    v("name", Name);
    v("loans", Loans);
    v("coi_table", COITable);
    v("credited_rate", CreditedRate);
  }
};

struct UniversalLife {
  std::shared_ptr<const scenarios::InterestRates> InterestRates{};
  int64_t Scenario = 0;
  Varying<AVCrediting> Crediting{};
  std::shared_ptr<const SelectUltimateTable> COITable{};
  std::shared_ptr<const SelectUltimateTable> GuaranteedCOITable{};
  std::vector<SecondaryGuarantee> SecondaryGuarantees{};
  // The deprecated per-product timing (`universal_life.timing`); absent
  // when not given.
  std::optional<double> Timing{};
  // The guarantee was given as the deprecated single `secondary_guarantee`.
  bool SingleSecondaryGuarantee = false;

  template <class V>
  void visitFields(V&& v) {
    v("interest_scenarios", InterestRates);
    v("scenario", Scenario);
    v("crediting", Crediting);
    v("coi_table", COITable);
    v("guaranteed_coi_table", GuaranteedCOITable);
    v("secondary_guarantees", SecondaryGuarantees);
  }
};

// One guarantee resolved for a policy: its guarantee and the COI table the
// policy reads under it.
struct PolicySecondaryGuarantee {
  const SecondaryGuarantee* Guarantee = nullptr;
  std::shared_ptr<const SelectUltimateTable> COITable{};

  bool HasCOITable() const { return Guarantee != nullptr && Guarantee->HasCOITable; }
};

struct PolicyUniversalLife {
  std::shared_ptr<const SelectUltimateTable> COITable{};
  std::shared_ptr<const SelectUltimateTable> GuaranteedCOITable{};
  std::vector<PolicySecondaryGuarantee> SecondaryGuarantees{};
};

// Without a policy_loans block, each guarantee that names loans gives
// "%s.secondary_guarantees[%d] (%s).loans applies with a policy_loans
// block; the basis has none"; the failures joined, or none.
base::Error checkSGLoans(std::string_view key, const std::vector<SecondaryGuarantee>& guarantees, bool hasLoans);

}  // namespace quorvelin::assumptions
