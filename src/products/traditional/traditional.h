// The traditional monthly loop: term, whole life, preneed and endowment
// records projected month by month from the valuation date, with the
// policy's set-up before the first month (`Engine::projectTraditional`).
//
//   std::unique_ptr<CashFlows> cf = e.NewCashFlows();   // one per worker, reused
//   QV_ASSIGN_OR_RETURN(Summary s, e.projectTraditional(pb, mp, *cf));
//   cf->InForce[12];   // lives at the start of month 12
//
// The step record (`tradSteps`) hangs on the buffer and is reused for the
// worker's next record: once a buffer has seen the horizon, a record
// without cash values allocates nothing. Each optional step of the loop is
// a pointer into the record's inline storage, null when the product or the
// record does not call for it; a null step's calls yield zeros.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "assumptions/lapse/lapse.h"
#include "assumptions/mortality/experience_mortality.h"
#include "engine/engine.h"
#include "engine/expenses.h"
#include "engine/project.h"
#include "modelpoint/cashflows.h"
#include "products/traditional/endowment.h"
#include "products/traditional/eti.h"
#include "products/traditional/limiteddeathbenefit.h"
#include "products/traditional/plt.h"
#include "products/traditional/riders.h"

namespace quorvelin::engine {

// The premiums paid per policy, kept for a roll-forward to hand over at the
// roll month.
struct tradPremiumHistory {
  double paid = 0;
  int64_t rollAt = 0;
};

// The values a lapse before the month's premium is paid.
struct lapseBeforePremium {
  const std::vector<double>* cashValues = nullptr;
};

// The steps of the features whose projection is still to come: traditional
// loans and participating dividends. They are always absent here, and the
// loop takes the zeros an absent step yields: no loan balance or
// dividends. A record that needs one of them is refused by the set-up
// rather than projected without it.
struct tradLoans;
struct parPolicy;

struct tradSteps final : projection::loopSpace {
  pltPolicy* plt = nullptr;
  ciStep* ci = nullptr;
  etiPolicy* eti = nullptr;
  tradLoans* loans = nullptr;
  limitStep* limit = nullptr;
  parPolicy* par = nullptr;
  const lapseBeforePremium* before = nullptr;
  tradPremiumHistory* paid = nullptr;
  endowmentPolicy* endow = nullptr;
  bool udd = false;
  int64_t matMonths = -1;
  // What the optional steps point into, so that a record allocates none.
  struct {
    lapseBeforePremium before{};
    tradPremiumHistory paid{};
    std::vector<double> inflation{};
    endowmentPolicy endow{};
    limitStep limit{};
    pltPolicy plt{};
    etiPolicy eti{};
    ciStep ci{};
  } store{};

  // The record's working state, set again for every record.
  expenseBasis expenses{};
  std::span<const double> inflation{};
  assumptions::MortalitySchedule mortality{};
  std::optional<assumptions::LapseSchedule> lapse{};
  std::optional<assumptions::LapseSchedule> paidUpLapse{};  // with extended term only
  std::vector<double> cashValues{}, cashValuesStart{}, cashValuesAP{};
  bool hasCashValues = false;

  bool matures(int64_t dur) const;
  bool expires(int64_t dur, int64_t endMonths, bool matures) const;
  // The monthly rate within a segment: recomputed from the annual rate
  // only under uniform distribution of deaths.
  double monthQ(const assumptions::ExperienceMortality& m, double qm, double q, int64_t j) const;
  // The death benefit per policy at mid-month and at the start of the month:
  // the limit's alone when the record has one.
  std::pair<double, double> deathBenefits(const ModelPoint& mp, int64_t dur, int64_t policyYear, double face,
                                          double rop, double ropStart) const;
  // The early-stop test.
  bool stopped(const CashFlows& cf, double lives, int64_t t, int64_t n, int64_t rollAt) const;
};

// Fills the calendar columns and clears the monthly columns from month
// `from` to the horizon, for a record whose lives are all gone.
void endTraditional(CashFlows& cf, const ModelPoint& mp, const Engine& e, const tradSteps& st, int64_t from);

}  // namespace quorvelin::engine
