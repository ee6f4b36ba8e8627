// Extended term insurance in the traditional loop: records already on
// extended term, the election by lapsing premium payers who buy term cover
// (and a pure endowment when the cash value is more than enough) with their
// net cash value, and the cohorts of elected lives month by month.
//
//   etiPolicy* eti = ...;                       // null: the calls give zeros
//   const etiMonth m = etiStep(eti, t, dur, pb.Mortality, face, q, qm, w, tau);
//   const double elect = etiElecting(eti, dur, mp.PayYears, single, before, lapses, cash, face, 0);
//
// Cohorts are kept one per expiry month and compacted in place; the term of
// a purchase is found by bisection over whole months.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "assumptions/basis/policy_basis.h"
#include "assumptions/mortality/experience_mortality.h"
#include "modelpoint/cashflows.h"
#include "modelpoint/modelpoint.h"
#include "products/traditional/reserve.h"

namespace quorvelin::engine {

// One cohort on extended term: totals, the amount at a face ratio of 1.
struct etiGroup {
  int64_t expiry = 0;
  double lives = 0;
  double amount = 0;
  double endow = 0;
};

// What a month on extended term gives the loop.
struct etiMonth {
  double livesAtStart = 0;
  double deathBenefits = 0;
  double surrenderValue = 0;
  double maturing = 0;
};

struct etiPolicy {
  std::shared_ptr<const projection::ETIValues> vals{};
  double election = 0;
  bool fullFace = false;
  double scalar = 1;
  double face0 = 0;
  std::vector<etiGroup> groups{};
  projection::ETIFlows* out = nullptr;
  int64_t rollAt = 0;
  double aboveFace = 0;
  bool capped = false;
  double cappedElect = 0;
  double unused = 0;

  // The month's face over the record's face (1 without a face).
  double pattern(double face) const;
  // Adds a cohort, merged with one of the same expiry.
  void add(const etiGroup& g);
  // The lives that bought cover out of L electing lives with net cash value
  // C per policy, purchased at policy month k; 0 when nothing lasting is bought.
  double buy(int64_t dur, int64_t k, double L, double C, double face, double loan);
  // The value of a cohort at policy month k.
  double value(const etiGroup& g, int64_t k) const;
  double inForce() const;
};

// Set-up for one record: false with no error when the record has no
// extended term at all.
base::Result<bool> newETIPolicy(etiPolicy& p, const ModelPoint& mp, const assumptions::PolicyBasis& pb,
                                const projection::NonforfeitureSchedule& nf, projection::CashFlows& cf, int64_t n,
                                int64_t rollAt, bool participating);

// The premium-paying lives the loop starts with.
double etiBaseLives(const etiPolicy* p, const ModelPoint& mp);

// The month on extended term: decrements of every cohort, its columns, and
// the cohorts that expire. Without the step, zeros: answered inline, as the
// loop asks every month.
etiMonth etiStepOn(etiPolicy& p, int64_t t, int64_t dur, const assumptions::ExperienceMortality& m, double face,
                   double q, double qm, double w, double tau);
inline etiMonth etiStep(etiPolicy* p, int64_t t, int64_t dur, const assumptions::ExperienceMortality& m, double face,
                        double q, double qm, double w, double tau) {
  if (p == nullptr) return {};
  return etiStepOn(*p, t, dur, m, face, q, qm, w, tau);
}

// The policy month at which a lapse's term starts, and whether it may buy one.
std::pair<int64_t, bool> etiPurchaseMonth(int64_t dur, int64_t payYears, bool single, bool beforePremium);

// The lives of the month's lapses that elect and buy extended term.
double etiElecting(etiPolicy* p, int64_t dur, int64_t payYears, bool single, bool beforePremium, double lapses,
                   double netCashValue, double face, double loan);

// Writes the month's elections.
void etiElected(etiPolicy* p, int64_t t, double lives);
// Pays the maturing endowments.
void etiMature(const etiPolicy* p, projection::CashFlows& cf, int64_t t, double maturing);
// The value of the cohorts left after the month.
double etiCashValueInForce(const etiPolicy* p, int64_t dur);

}  // namespace quorvelin::engine
