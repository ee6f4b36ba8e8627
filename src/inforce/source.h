// The records a projection run reads, one model point at a time. The
// in-force reader is one; a grouped source of model points is another.
// Only the run's reader task calls Next.
//
//   for (;;) {
//     base::Result<ModelPoint> mp = src.Next();
//     if (!mp && base::Is(mp.error(), base::ErrEOF())) break;   // the end, also when wrapped
//     if (!mp) return mp.error();
//     project(*mp);
//   }
#pragma once

#include "base/error.h"
#include "modelpoint/modelpoint.h"

namespace quorvelin::projection {

class Source {
 public:
  virtual ~Source() = default;
  // The next record, or base::ErrEOF() after the last.
  virtual base::Result<ModelPoint> Next() = 0;
};

}  // namespace quorvelin::projection
