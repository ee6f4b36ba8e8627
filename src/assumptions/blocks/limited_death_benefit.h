// A limited death benefit and the accidental-death share of deaths by
// attained age.
//
//   AccidentalDeathShare s;
//   s.push_back({.ToAge = 40, .Share = 0.3});
//   s.push_back({.ToAge = -1, .Share = 0.1});   // the open last band
//
// Partial: the loader still refuses the limited death benefit and accidental-death blocks, so only the members
// other parts read so far are here; reading the block completes the record.
#pragma once

#include <cstdint>
#include <vector>

namespace quorvelin::assumptions {

struct LimitedDeathBenefit {
  bool AccidentalFullFace = false;  // accidental deaths pay the full face
};

// One attained-age band: the share of deaths that are accidental up to ToAge
// (−1 for the open last band).
struct AccidentalBand {
  int64_t ToAge = 0;
  double Share = 0;

  friend bool operator==(const AccidentalBand&, const AccidentalBand&) = default;
};

// The bands in order of age.
struct AccidentalDeathShare : std::vector<AccidentalBand> {
  using listShape = std::vector<AccidentalBand>;
  using listShape::listShape;
};

}  // namespace quorvelin::assumptions
