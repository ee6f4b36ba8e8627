// The parallel run of a line: records read in batches by one reader task,
// projected by several worker tasks into aggregates of their own, and merged
// by the calling task strictly in reading order, so the result is the same
// whatever the number of workers.
//
//   QV_TRY(CheckRunSizes(opts.Workers, opts.BatchSize));  // the run file's values
//
// Memory is bounded: at most 2 × workers batches are read and not merged,
// and the detail kept in flight and the group aggregates are checked against
// the 4 GiB in-flight limit before the run and at every merge.
#pragma once

#include <cstdint>

#include "base/error.h"

namespace quorvelin::engine {

// The batch size used when none is given.
inline constexpr int DefaultBatchSize = 1'000;

// Refuses workers over 256 (checked first) and a batch over 100,000 records.
[[nodiscard]] base::Error CheckRunSizes(int64_t workers, int64_t batch);

}  // namespace quorvelin::engine
