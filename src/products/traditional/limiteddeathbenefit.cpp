#include "products/traditional/limiteddeathbenefit.h"

namespace quorvelin::engine {

void limitStep::start(const ModelPoint& mp) {
  l = mp.Traditional.Limit.get();
  accidental = mp.Traditional.AccidentalShare.get();
  issueFace = mp.FaceAt(0);
  issueAge = mp.IssueAge;
  premiums = l->PremiumSide();
  paid = 0;
  paidStart = 0;
  skipFirst = false;
  if (!premiums) return;
  if (mp.PremiumsPaid) {
    // A given total may already hold the valuation month's premium; it is
    // then not added again in the first projected month.
    paid = *mp.PremiumsPaid;
    skipFirst = mp.DurationMonths < mp.PaidMonths;
    return;
  }
  for (int64_t m = 0; m < mp.DurationMonths; m++) paid += mp.PremiumAt(m, 0);
}

void limitStep::month(int64_t t, double premium) {
  if (!premiums) return;
  paidStart = paid;
  if (t == 0 && skipFirst) return;
  paid += premium;
}

double limitStep::accidentalShare(int64_t dur) const {
  // The basis refuses a full-face limit without shares; an empty list
  // blends nothing rather than reading past it.
  if (accidental == nullptr || accidental->empty()) return 0;
  return accidental->At(issueAge + dur / 12);
}

std::pair<double, double> limitStep::benefits(int64_t dur, double face) const {
  const assumptions::LimitPeriod* p = l->Period(dur + 1);
  if (p == nullptr) return {face, face};
  double end = assumptions::limitedBenefit(*l, *p, face, issueFace, paid);
  double start = assumptions::limitedBenefit(*l, *p, face, issueFace, paidStart);
  if (l->AccidentalFullFace) {
    const double share = accidentalShare(dur);
    end = assumptions::accidentalBlend(share, face, end);
    start = assumptions::accidentalBlend(share, face, start);
  }
  return {end, start};
}

double limitStep::grade(int64_t dur) const {
  const assumptions::LimitPeriod* p = l->Period(dur + 1);
  return p == nullptr ? 1 : p->FaceShare;
}

double limitStep::premiumsPaid(double rop) const { return premiums ? paid : rop; }

double paidUp(const limitStep* s, int64_t dur, double b) {
  if (s == nullptr) return b;
  const assumptions::LimitPeriod* p = s->l->Period(dur + 1);
  if (p == nullptr) return b;
  if (!s->l->AccidentalFullFace) return p->FaceShare * b;
  const double share = s->accidentalShare(dur);
  return p->FaceShare * b * (1 - share) + b * share;
}

}  // namespace quorvelin::engine
