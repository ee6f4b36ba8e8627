// Where the projection meets the nonforfeiture and reserve bases: the
// extended-term values a nonforfeiture basis gives with a record's
// schedule (`NonforfeitureSchedule::ETI`, asked for with `WantETI`).
// The schedule itself, the basis's label and the statutory and paid-up
// addition reserve columns live with the engine (engine/nonforfeiture.h,
// engine/buffer.h, engine/statreserves.h).
//
//   if (nf.ETI) double nsp = nf.ETI->TermNSP(k, 12);   // a year of cover of 1 from policy month k
//   if (auto* cap = dynamic_cast<const PureEndowmentCap*>(nf.ETI.get())) cap->CapsPureEndowment();
//
// Implementations belong to the reserve subsystems; the values are
// read-only once made and belong to the record's schedule.
#pragma once

#include <cstdint>

namespace quorvelin::projection {

// The extended-term values of one record. Months are policy months (whole
// months since issue); values are net single premiums per unit insured.
class ETIValues {
 public:
  virtual ~ETIValues() = default;
  // The policy month at which extended cover ends at the latest.
  virtual int64_t End() const = 0;
  // At policy month k, a pure endowment of 1 payable at End; 0 when k < 0,
  // k > End or no life survives to k.
  virtual double EndowmentNSP(int64_t k) const = 0;
  // At policy month k, term cover of 1 for the next m months cut at End; 0
  // when k < 0, m <= 0, k >= End or no life survives to k.
  virtual double TermNSP(int64_t k, int64_t m) const = 0;
};

// The optional capability of extended-term values whose basis caps an
// extended-term endowment at the face.
class PureEndowmentCap {
 public:
  virtual ~PureEndowmentCap() = default;
  virtual bool CapsPureEndowment() const = 0;
};

}  // namespace quorvelin::projection
