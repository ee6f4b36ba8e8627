// A line's reinsurance treaties: what the run's outputs read of them so
// far (the names by which the results refer to a treaty, and the deal and
// reinsurer a treaty is written under). The treaty loader extends them.
#pragma once

#include <string>
#include <vector>

namespace quorvelin::reinsurance {

struct Treaty {
  std::string Name;
  std::string Deal;       // may be empty
  std::string Reinsurer;  // may be empty
};

// The treaties of one line, in the order of its treaty files.
struct Treaties {
  std::vector<Treaty> Treaties;
};

}  // namespace quorvelin::reinsurance
