#include "runner/detail.h"

#include <memory>

#include "base/format.h"
#include "base/strings.h"
#include "runner/outputs.h"

namespace quorvelin::runner {

std::function<bool(const projection::ModelPoint&)> detailFilter(std::string_view spec) {
  std::string s = base::TrimSpace(spec);
  if (s.empty()) return nullptr;
  if (s == "all") return [](const projection::ModelPoint&) { return true; };
  auto ids = std::make_shared<std::set<std::string>>();
  size_t start = 0;
  for (;;) {
    size_t comma = s.find(',', start);
    ids->insert(base::TrimSpace(std::string_view(s).substr(start, comma - start)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return [ids](const projection::ModelPoint& mp) { return ids->contains(mp.ID); };
}

std::string detailNames::next(std::string_view id) {
  const std::string base = fileNameOf(id);
  std::string name = base + "_cashflows.csv";
  for (int64_t n = 2; used_.contains(name); ++n) name = base::Sprintf("%s__record_%d_cashflows.csv", base, n);
  used_.insert(name);
  return name;
}

}  // namespace quorvelin::runner
