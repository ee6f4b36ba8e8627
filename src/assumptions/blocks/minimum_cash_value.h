// The guaranteed minimum cash value of a deferred annuity's contract: a
// share of each premium accumulated at a rate, less an annual fee, with the
// options of the Standard Nonforfeiture Law for Individual Deferred Annuities
// (Model 805): a minimum rate from a constant maturity Treasury rate, the
// timing of the annual fee, a premium tax taken off, the Section 6 present
// value test and the minimum paid-up income at maturity.
//
// Partial: the loader still refuses the blocks that hold these terms, so
// only the record and the question the run asks of it are here; reading the
// block completes them.
//
//   MinimumCashValueTerms m;
//   m.FeeTiming = "end_of_year";
//   m.UsesModel805();   // true: a fee taken once a year is a Model 805 option
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "assumptions/varying/varying.h"

namespace quorvelin::assumptions {

// The Model 805 minimum rate: the CMT, fixed or read from a yearly series
// some months before issue, less the indexed product's extra reduction,
// never below the floor. Shared by every policy of the block.
struct Model805Rate {
  std::optional<double> CMT{};   // the fixed CMT as a decimal
  std::string CMTSeries{};       // the CMT series file; empty with a fixed CMT
  int64_t MonthsBeforeIssue = 0;
  double Floor = 0;
  double IndexedExtra = 0;
};

// The Section 6 present value test.
struct PVTestTerms {
  Varying<double> MaturityYears{};
  Varying<double> MaxRateOverContract{};

  template <class V>
  void visitFields(V&& v) {
    v("maturity_years", MaturityYears);
    v("max_rate_over_contract", MaxRateOverContract);
  }
};

// The minimum paid-up income at maturity.
struct MaturityIncomeTerms {
  Varying<double> MaturityYears{};

  template <class V>
  void visitFields(V&& v) {
    v("maturity_years", MaturityYears);
  }
};

struct MinimumCashValueTerms {
  Varying<double> PremiumPct{};
  Varying<double> Rate{};  // the fixed accumulation rate; 0 with a Model 805 rate
  Varying<double> AnnualFee{};
  Varying<double> PremiumTaxPct{};
  std::shared_ptr<const Model805Rate> Model805{};
  // Empty for monthly (a twelfth of the annual fee each month),
  // "start_of_year" or "end_of_year" (the whole fee once a policy year).
  std::string FeeTiming{};
  std::optional<PVTestTerms> PresentValueTest{};
  std::optional<MaturityIncomeTerms> MaturityIncome{};

  // Whether the terms use any Model 805 option: a Model 805 rate, a fee
  // timing other than monthly, a premium tax that is not 0 everywhere (one
  // read from the in-force file or looked up in a table counts as not 0),
  // the present value test or the maturity income.
  bool UsesModel805() const;

  template <class V>
  void visitFields(V&& v) {
    v("premium_pct", PremiumPct);
    v("rate", Rate);
    v("annual_fee", AnnualFee);
    v("premium_tax_pct", PremiumTaxPct);
    v("fee_timing", FeeTiming);
    v("present_value_test", PresentValueTest);
    v("maturity_income", MaturityIncome);
  }
};

}  // namespace quorvelin::assumptions
