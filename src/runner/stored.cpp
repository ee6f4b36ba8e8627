#include "runner/stored.h"

#include "base/strings.h"

namespace quorvelin::runner {

std::vector<std::string> streamedFiles(const Options& o, bool fromPlan) {
  std::vector<std::string> out;
  if (!fromPlan) {
    out.push_back("rejected_records.csv");
    if (!o.Seriatim) out.push_back("model_point_groups.csv");
  }
  if (o.PolicySummary) out.push_back("policy_summary.csv");
  return out;
}

bool lineStreams(const Options& o, bool fromPlan) {
  if (o.PolicySummary || !base::TrimSpace(o.Detail).empty()) return true;
  return !fromPlan && (o.RejectRows || !o.Seriatim);
}

}  // namespace quorvelin::runner
