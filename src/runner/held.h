// Held records: a line projected more than once in a run (earned-rate
// passes, scenarios) keeps its records in memory after one full read and
// replays them while nothing the read depended on has changed. The held
// records of all lines share one budget of 4 GiB, taken in steps of at
// least 1 MiB; a read that does not fit drops what it recorded and the
// line is read again each time.
//
//   capture c(key, hasRaw, sh);
//   recordingSource raw(reader, [&](const ModelPoint& mp) { c.addRaw(mp); });
//   ... project ...
//   c.finish(line, *reader);      // or dropped: its bytes go back
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "engine/group.h"
#include "inforce/inforce_blanks.h"
#include "inforce/source.h"
#include "layout/reader.h"
#include "modelpoint/modelpoint.h"
#include "runner/line_prep.h"
#include "runner/runfile.h"
#include "runner/shared.h"
#include "settings/keep.h"

namespace quorvelin::runner {

// The run's in-flight memory limit for held records.
inline constexpr int64_t heldLimitBytes = int64_t{4} << 30;

class heldBudget {
 public:
  // Whether `n` more bytes fit the limit; granted bytes are counted.
  bool take(int64_t n);
  void give(int64_t n);
  int64_t bytes() const;

 private:
  mutable std::mutex mu_;
  int64_t bytes_ = 0;
};

struct heldRecords {
  std::string key;
  // What the key names by address, held so that no address in it can pass
  // to another object while the key may still be compared.
  std::vector<std::shared_ptr<const void>> pins;
  std::vector<projection::ModelPoint> raw;
  bool hasRaw = false;
  std::vector<projection::ModelPoint> grouped;
  std::vector<std::pair<std::string, std::string>> pairs;
  engine::GroupStats groupStats;
  layout::ReadStats stats;
  std::optional<projection::KeepTally> keep;
  int64_t ignoredSG = 0, oldTimings = 0, faceChanges = 0;
  std::pair<int64_t, int64_t> fundCounts;
  std::vector<layout::IgnoredEntry> ignored;
  std::vector<projection::BlankField> blanks;
  std::vector<std::string> tableMisses;
  int64_t bytes = 0;
};

// The key of everything a full read of the line depends on, and the
// objects it names by address.
std::pair<std::string, std::vector<std::shared_ptr<const void>>> readerKey(const preparedLine& pl, bool observed,
                                                                           const Options& o, const shared& sh);

// The recording of one full read into new held records.
class capture {
 public:
  capture(std::string key, std::vector<std::shared_ptr<const void>> pins, bool hasRaw,
          std::shared_ptr<heldBudget> budget);
  ~capture() { abort(); }
  capture(const capture&) = delete;
  capture& operator=(const capture&) = delete;

  void addRaw(const projection::ModelPoint& mp);
  void addGrouped(const projection::ModelPoint& mp);
  // The groups file's row callback: records the pair, then calls `next`.
  std::function<base::Error(const std::string&, const std::string&)> onRecord(
      std::function<base::Error(const std::string&, const std::string&)> next);
  void setGroupStats(const engine::GroupStats& g) { h_->groupStats = g; }

  void add(int64_t n);
  void flushBudget();
  void fail();
  void abort();
  // After a successful engine run: the records become the line's held ones,
  // or the line is marked too large to hold.
  void finish(preparedLine& pl, const projection::InforceReader& reader);

  bool failed() const { return failed_; }
  int64_t taken() const { return taken_; }

 private:
  std::shared_ptr<heldRecords> h_;
  std::shared_ptr<heldBudget> budget_;
  bool failed_ = false, done_ = false;
  int64_t taken_ = 0, pending_ = 0;
};

// A source over records in hand, each given as a copy.
class heldSource final : public projection::Source {
 public:
  explicit heldSource(const std::vector<projection::ModelPoint>& mps) : mps_(mps) {}
  base::Result<projection::ModelPoint> Next() override;

 private:
  const std::vector<projection::ModelPoint>& mps_;
  size_t i_ = 0;
};

// A source that shows each record it passes on to `see`.
class recordingSource final : public projection::Source {
 public:
  recordingSource(projection::Source& src, std::function<void(const projection::ModelPoint&)> see)
      : src_(src), see_(std::move(see)) {}
  base::Result<projection::ModelPoint> Next() override;

 private:
  projection::Source& src_;
  std::function<void(const projection::ModelPoint&)> see_;
};

// Gives the line's held records back to the budget.
void releaseHeld(preparedLine& pl, const shared& sh);

// The run-log note of a line whose records did not fit.
std::string heldNote(const std::string& line);

}  // namespace quorvelin::runner
