// Post-level term: a level term record that stays in force on annually
// renewable term premiums to `plt_to_age`. One record's state holds the
// first jump's ratio and shock lapse and the deterioration of the lives who
// stay ("static", "flat_multiple" or "cohort").
//
//   QV_ASSIGN_OR_RETURN(pltPolicy p, newPLTPolicy(mp, pb, valYear, calYear, newlySelect(engine, mp)));
//   auto [rate2, qm2, factor] = p.rates(rate, qm, dur, calYear, pb.Mortality);
//
// The cohort method builds its table of re-selected groups once at set-up;
// the loop only reads it. A null policy's calls give their inputs back.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "assumptions/basis/policy_basis.h"
#include "assumptions/lapse/lapse.h"
#include "assumptions/mortality/experience_mortality.h"
#include "modelpoint/cashflows.h"
#include "modelpoint/modelpoint.h"

namespace quorvelin::engine {

class Engine;

// The mortality of a record's lives newly select at an age.
using newlySelectFn = std::function<base::Result<assumptions::MortalitySchedule>(int64_t age)>;
// The calendar year of a policy month's projection month.
using calendarYearFn = std::function<int64_t(int64_t policyMonth)>;

// Lives who lapsed at `from` and re-selected, seen from the lives who stay.
struct reverters {
  double ratio = 0;
  int64_t from = 0;
  std::shared_ptr<assumptions::MortalitySchedule> sched{};
};

struct pltPolicy {
  int64_t levelMonths = 0;
  int64_t ageAtJump = 0;
  double jumpRatio = 0;
  double shock = 0;
  double effectiveness = 0;
  std::string method{};
  std::vector<double> multiples{};
  std::shared_ptr<assumptions::MortalitySchedule> selectSched{};
  std::vector<std::vector<reverters>> cohort{};

  // Whether the method reads newly select rates.
  bool readsSelect() const;
  [[nodiscard]] base::Error buildCohort(const ModelPoint& mp, const assumptions::PolicyBasis& pb, int64_t valYear,
                                        const calendarYearFn& calYear, const newlySelectFn& newlySelect);
  // The deteriorated annual rate and the factor over the base rate.
  std::pair<double, double> deteriorate(double q, int64_t dur, int64_t calYear) const;
  // The flat multiple of post-level year y; once back at 1 it stays 1.
  double multiple(int64_t y) const;
};

// One record's post-level term state; sets the record's ART premiums.
base::Result<pltPolicy> newPLTPolicy(ModelPoint& mp, const assumptions::PolicyBasis& pb, int64_t valYear,
                                     const calendarYearFn& calYear, const newlySelectFn& newlySelect);

// The mortality of lives newly select: the record's rule subject at the age,
// the basis's mortality for it, from the engine's valuation year.
newlySelectFn newlySelect(const Engine& e, const ModelPoint& mp);

// The rate, monthly rate and deterioration factor of policy month dur:
// unchanged (factor 1) before the level term ends or without a policy.
std::tuple<assumptions::MortalityRate, double, double> pltRates(const pltPolicy* p, assumptions::MortalityRate rate,
                                                                double qm, int64_t dur, int64_t calYear,
                                                                const assumptions::ExperienceMortality& m);

// The jump ratio and the lives that shock-lapse at the end of policy month
// dur, out of the lives `left` after the month's other decrements.
std::pair<double, double> pltShockLapse(const pltPolicy* p, const ModelPoint& mp, const assumptions::LapseSchedule& l,
                                        int64_t dur, double left);

// Writes the month's jump ratio and shock lapses.
void pltWrite(const pltPolicy* p, CashFlows& cf, int64_t t, double ratio, double shock);

}  // namespace quorvelin::engine
