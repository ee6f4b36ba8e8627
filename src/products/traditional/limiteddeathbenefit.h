// The limited (graded) death benefit of a traditional record, month by
// month: the loop's step for a record whose line limits the death benefit
// in its early policy months.
//
//   limitStep s;
//   s.start(mp);                               // once, before the first month
//   s.month(t, due ? modal : 0);               // each month, before the benefit
//   auto [end, start] = s.benefits(dur, face); // per policy
//
// The premiums paid are kept only when some period pays on them; `paid`
// includes the month's premium, `paidStart` does not.
#pragma once

#include <cstdint>
#include <utility>

#include "assumptions/blocks/limited_death_benefit.h"
#include "modelpoint/modelpoint.h"

namespace quorvelin::engine {

struct limitStep {
  const assumptions::LimitedDeathBenefit* l = nullptr;
  const assumptions::AccidentalDeathShare* accidental = nullptr;
  double issueFace = 0;
  int64_t issueAge = 0;
  bool premiums = false;
  double paid = 0;
  double paidStart = 0;
  bool skipFirst = false;

  // Sets the step up for a record with a limit.
  void start(const ModelPoint& mp);
  // Moves the premiums paid on by projection month t's premium per policy.
  void month(int64_t t, double premium);
  // The death benefit per policy in policy month dur, at the month's end
  // (on `paid`) and at its start (on `paidStart`).
  std::pair<double, double> benefits(int64_t dur, double face) const;
  // The period's face share, 1 past the periods.
  double grade(int64_t dur) const;
  // The premiums paid to date when the limit keeps them, else the month's
  // return-of-premium amount.
  double premiumsPaid(double rop) const;
  // The share of deaths that are accidental in policy month dur.
  double accidentalShare(int64_t dur) const;
};

// Extended-term death benefits b of policy month dur under the step: the
// period's face share (blended for accidental deaths) within a limited
// period, unchanged without a step or past the periods. The premiums
// multiple does not apply to them.
double paidUp(const limitStep* s, int64_t dur, double b);

}  // namespace quorvelin::engine
