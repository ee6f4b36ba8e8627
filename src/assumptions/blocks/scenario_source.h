// The context of one basis load that the blocks built during it share: the
// load's warnings, each text kept once.
//
//   scenarioSource src;
//   src.warn("%s.survival_benefits[%d]: pct_of_face %v is above 1 ...", "endowment", 0, 1.5);
//   basis.Warnings += src.Warnings;   // at the end of the load
//
// It belongs to the loading task: never shared between threads.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/format.h"

namespace quorvelin::assumptions {

struct scenarioSource {
  std::vector<std::string> Warnings{};  // in the order first given

  // Formats a warning and keeps it unless the same text is there already.
  template <class... A>
  void warn(std::string_view format, const A&... args) {
    std::string w = base::Sprintf(format, args...);
    if (std::find(Warnings.begin(), Warnings.end(), w) == Warnings.end()) Warnings.push_back(std::move(w));
  }
};

}  // namespace quorvelin::assumptions
