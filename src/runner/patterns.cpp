#include "runner/patterns.h"

namespace quorvelin::runner {

const platform::Regex& ageBand() {
  static const platform::Regex re = platform::Regex::MustCompile(R"(^\s*(\d+)\s*-\s*(\d+)\s*$)");
  return re;
}

const platform::Regex& cellsLine() {
  static const platform::Regex re = platform::Regex::MustCompile(R"(cells line (\d+))");
  return re;
}

const platform::Regex& sensitivityName() {
  static const platform::Regex re = platform::Regex::MustCompile(R"(^[A-Za-z0-9_-]+$)");
  return re;
}

}  // namespace quorvelin::runner
