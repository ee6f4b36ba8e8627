// The shock lapse at a term policy's premium jump: the share of the
// policies that would have stayed which lapses at once when the premium
// moves to the renewable scale.
//
//   QV_ASSIGN_OR_RETURN(JumpTable t, buildJumpTable({{1.5, 0.2}, {3, 0.5}}));
//   ShockLapse s{.Table = t};
//   s.At(true, 2.0, 0.05);       // 0.3: the excess over the base lapse
//
// A ShockLapse is made once per policy and only read afterwards, so any
// number of projection tasks may share it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "assumptions/varying/varying.h"
#include "base/error.h"

namespace quorvelin::assumptions {

// One point of a shock-lapse table.
struct JumpPoint {
  double Ratio = 0;  // the jump ratio
  double Rate = 0;   // the shock lapse at that ratio

  friend bool operator==(const JumpPoint&, const JumpPoint&) = default;
};

// Points with strictly rising ratios above 0 and rates in [0, 1).
struct JumpTable : std::vector<JumpPoint> {
  using std::vector<JumpPoint>::vector;

  // No points: 0; at or below the first ratio: the first rate; at or above
  // the last: the last rate; between two points: the straight line.
  double At(double r) const;
  // As At, except that below a first ratio above 1 the line starts at (1, b).
  double FromOne(double r, double b) const;
};

// Checks the written [[jump ratio, shock lapse], ...] rows; the first bad
// row's message.
base::Result<JumpTable> buildJumpTable(const std::vector<std::vector<double>>& rows);

// "first_jump", "every_jump" or "none".
using JumpLapseMode = std::string;
// "excess" or "total_year".
using ShockLapseBasis = std::string;

// The text trimmed and lower-cased, one of the three modes; else the choice
// message under `key`.
base::Result<JumpLapseMode> parseJumpLapseMode(std::string_view key, std::string_view text);

struct ShockLapse {
  double PerJumpRatio = 0;  // the linear shock per unit of jump ratio above 1
  double Max = 0;           // the cap of the linear shock
  JumpLapseMode Mode = "first_jump";
  // Empty under the linear rule. A table resolved from the block is the
  // rule's own, held by reference: the built block outlives every policy's
  // shock, and a copy per policy would only cost allocations.
  Resolved<JumpTable> Table{JumpTable{}};
  ShockLapseBasis Basis = "excess";

  // The shock over the base lapse at jump ratio r, whatever the mode and basis.
  double Rate(double r) const { return rate(r, 0); }

  // The shock lapse at a jump: `first` for the jump that ends the level
  // term, r the jump ratio, w the base annual lapse of the year that ends
  // at the jump (without a dynamic factor).
  double At(bool first, double r, double w) const;

  // The table (read from (1, b) below its first ratio) or the linear rule;
  // 0 at a ratio of 1 or less.
  double rate(double r, double b) const;
};

// The shock of a policy that may have none (0 then).
inline double ShockAt(const ShockLapse* s, bool first, double r, double w) {
  return s == nullptr ? 0 : s->At(first, r, w);
}

}  // namespace quorvelin::assumptions
