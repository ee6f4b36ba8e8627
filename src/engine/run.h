// The parallel run of a line: records read in batches by one reader task,
// projected by several worker tasks into aggregates of their own, and merged
// by the calling task strictly in reading order, so the result, the order of
// the callbacks and the error chosen are the same whatever the number of
// workers.
//
//   QV_TRY(CheckRunSizes(opts.Workers, opts.BatchSize));  // the run file's values
//   RunOptions opts{.Workers = 8, .GroupBy = [](const ModelPoint& mp) { return mp.PlanCode; }};
//   QV_ASSIGN_OR_RETURN(RunResult r, engine.Run(stop, source, opts));
//   r.Groups.at(TotalKey).InForce[0];
//
// Memory is bounded: at most 2 × workers batches are read and not merged,
// and the detail kept in flight and the group aggregates are checked against
// the 4 GiB in-flight limit before the run and at every merge.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "base/error.h"
#include "base/fields.h"
#include "engine/aggregate.h"
#include "engine/engine.h"
#include "engine/project.h"

namespace quorvelin::engine {

// The batch size used when none is given.
inline constexpr int DefaultBatchSize = 1'000;

// Refuses workers over 256 (checked first) and a batch over 100,000 records.
[[nodiscard]] base::Error CheckRunSizes(int64_t workers, int64_t batch);

// What a record chosen for detail keeps when only its values are wanted.
struct RecordValues {
  std::string ModelPointID;
  engine::Summary Summary;
  bool NPR = false;
  double OpeningCredit = 0, DETDeathsPE = 0, DETDeathsCSO = 0;
  bool DET = false;
  double DETNet = 0, DETGross = 0;
  bool DeferredPremium = false;
  double DeferredPremiumOpening = 0;
};

struct RunOptions {
  int64_t Workers = 0;    // below 1: one per processor
  int64_t BatchSize = 0;  // below 1: DefaultBatchSize
  // The group key of a record; absent: every record goes to the total.
  std::function<std::string(const ModelPoint&)> GroupBy{};
  std::function<base::Error(const Summary&)> OnPolicy{};
  std::function<bool(const ModelPoint&)> Detail{};
  std::function<base::Error(const Result&)> OnDetail{};
  bool DetailValues = false;
  std::function<base::Error(const RecordValues&)> OnValues{};
  std::function<void(int64_t)> OnBatch{};
  // Told of every failing record, on the worker, as it happens.
  std::function<void(const ModelPoint&, const base::Error&)> OnProjectionError{};
  // Yes: the failure does not stop the batch; the run fails at its end.
  std::function<bool(const ModelPoint&, const base::Error&)> DeferProjectionError{};
  std::string GroupByName{};
  int64_t Records = 0;    // records expected; 0 when not known
  int64_t DetailMax = 0;  // most records whose detail is kept; 0 when not known
};

// A merge that would hold more group aggregates than the in-flight limit.
class TooManyGroupsError final : public base::ErrorNode {
 public:
  TooManyGroupsError(int64_t groups, int64_t limit, std::string field, int64_t each)
      : Groups(groups), Limit(limit), Field(std::move(field)), Each(each) {}
  std::string Message() const override;

  int64_t Groups = 0;
  int64_t Limit = 0;
  std::string Field;
  int64_t Each = 0;
};

// "1,234,567": groups of three digits.
std::string fmtCount(int64_t n);
// "1.0 GB" from 2^30 bytes, "%.0f KB" below 2^20, else "%.0f MB".
std::string fmtBytes(int64_t b);

// The bytes a value takes, walked by its field list: a list counts its
// capacity of plain elements, or each element it holds up to its length;
// a text its length; a pointer what it refers to.
int64_t sizeOfValue(const base::TypeDesc& type, const void* v);
template <class T>
int64_t sizeOf(const T& v) {
  return sizeOfValue(base::typeDesc<T>(), &v);
}

// The bytes a model point takes, for counting held records against the
// in-flight limit.
int64_t ModelPointBytes(const ModelPoint& mp);

// Whether the merge of a batch with `keys` may go on (see TooManyGroupsError).
[[nodiscard]] base::Error checkGroups(const RunResult& results, std::span<const std::string> keys, int64_t maxGroups,
                                      int64_t inFlight, const RunOptions& opts);

}  // namespace quorvelin::engine
