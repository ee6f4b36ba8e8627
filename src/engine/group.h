// Grouping a line's records into model points before the run: records that
// would project alike but for their size become one model point whose
// policy count is their sum.
//
//   QV_ASSIGN_OR_RETURN(GroupedSource g, e.Group(reader, keepDetail, onRecord));
//   QV_ASSIGN_OR_RETURN(RunResult r, e.Run(stop, g, opts));
//   for (const std::string& w : g.Stats().Warnings) log(w);
//
// Two records share a model point exactly when their group keys are equal
// in every value. A line that does not compress (more than 20,000 groups
// with under two records a group) gives up and passes the rest through.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/error.h"
#include "engine/engine.h"
#include "engine/project.h"

namespace quorvelin::engine {

inline constexpr int64_t groupGiveUpAt = 20'000;  // groups past which a line that does not compress gives up
inline constexpr size_t spreadValues = 50;        // distinct values counted per attribute

struct GroupStats {
  int64_t Records = 0;
  int64_t ModelPoints = 0;
  bool GaveUp = false;
  std::vector<std::string> Warnings;
};

// The attributes the assumptions read from the in-force record, with the
// keys that read each and the distinct values met.
struct attributeSpread {
  std::map<std::string, std::vector<std::string>> reads;
  std::map<std::string, std::set<std::string>> values;

  void add(const ModelPoint& mp);
  std::vector<std::string> warnings(int64_t records) const;
};
attributeSpread newAttributeSpread(const assumptions::Attributes& attrs);

// The strategy-mix key of an indexed annuity: "name=share|" per strategy.
std::string fiaShareKey(const projection::FIATerms& fia);

// Grouped model points, then the ungrouped rest, then the end.
class GroupedSource final : public projection::Source {
 public:
  base::Result<ModelPoint> Next() override;
  GroupStats Stats() const;

 private:
  friend class Engine;
  std::vector<ModelPoint> points_;
  size_t next_ = 0;
  projection::Source* rest_ = nullptr;
  std::function<base::Error(const std::string&, const std::string&)> onRecord_;
  GroupStats stats_;
  attributeSpread spread_;
};

}  // namespace quorvelin::engine
