// Decrement and cost-of-insurance table files (mortality/decrement_files.h)
// read into select-and-ultimate tables (varying/select_ultimate.h).
//
// Input: one byte choosing the reading, then the CSV bytes.
//   bit 0     a COI table (per 1,000, up to 1000), else a decrement table (rates 0 to 1)
//   bits 1-2  between: "", "step", "interpolate" (3 reads "")
//   bits 3-4  past the last column: "", "hold", "continue_by_attained_age" (3 reads "")
//   bit 5     past the last row: "hold", else ""
//
// Promises checked, for a table that loads: a keyed table gives each of its
// blocks for that block's own key and refuses Qx with an internal error; a
// block's Qx, at issue ages and policy years in and around the table, is a
// rate from 0 to the largest the table allows, never outside the least and
// greatest rate the block holds (the nearest row or entry, never
// extrapolated); QxStrict gives the same rate or refuses; a dated block
// refuses Qx until ForPolicy binds it, and ForPolicy's copy shares the
// block's rates.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assumptions/mortality/decrement_files.h"
#include "assumptions/varying/select_ultimate.h"
#include "fuzz_common.h"

using namespace quorvelin;
using namespace quorvelin::fuzz;

namespace {

constexpr std::string_view decrementBetween[] = {"", "step", "interpolate", ""};
constexpr std::string_view decrementPastColumn[] = {"", "hold", "continue_by_attained_age", ""};

// The least and greatest rate a block holds (0 among them for a grid, whose
// outside rule may read 0).
std::pair<double, double> decrementBounds(const assumptions::SelectUltimateTable& b) {
  std::vector<double> all;
  if (b.grid) {
    all = b.grid->cells;
    all.push_back(0);
  } else if (b.rates) {
    all = b.rates->sel;
    all.insert(all.end(), b.rates->ult.begin(), b.rates->ult.end());
  }
  if (all.empty()) return {0, 0};
  auto [lo, hi] = std::minmax_element(all.begin(), all.end());
  return {*lo, *hi};
}

// Qx over issue ages and policy years in and around the block.
void checkDecrementBlock(const assumptions::SelectUltimateTable& b, double largest, const std::string& detail) {
  const auto [lo, hi] = decrementBounds(b);
  expect(lo >= 0 && hi <= largest, "a loaded table's rates lie from 0 to its largest", detail);
  const assumptions::SelectUltimateTable::ageRange ages = b.issueAges();
  const int64_t first = ages.has ? ages.first : 0;
  const int64_t last = ages.has ? ages.last : 120;
  const int64_t span = std::min<int64_t>(last - first, 40);
  for (int64_t x : {first - 1, first, first + span / 2, first + span, last, last + 1}) {
    for (int64_t t : {int64_t{0}, int64_t{1}, int64_t{2}, int64_t{b.SelectPeriod}, int64_t{b.SelectPeriod} + 1,
                      int64_t{b.SelectPeriod} + 30, int64_t{200}}) {
      double q = 0;
      try {
        q = b.Qx(x, t);
      } catch (const std::exception& e) {
        fail("Qx of a loaded unkeyed block does not throw",
             detail + "\nage " + std::to_string(x) + " year " + std::to_string(t) + ": " + e.what());
      }
      expectThen(std::isfinite(q) && q >= lo && q <= hi,
                 "Qx is a rate the block holds, never extrapolated", [&] {
                   return detail + "\nage " + std::to_string(x) + " year " + std::to_string(t) + ": " +
                          std::to_string(q) + " outside " + std::to_string(lo) + " to " + std::to_string(hi);
                 });
      base::Result<double> strict = b.QxStrict(x, t);
      expectThen(!strict || *strict == q, "QxStrict gives Qx's rate or refuses",
                 [&] { return detail + "\nage " + std::to_string(x) + " year " + std::to_string(t); });
      if (ages.has && x >= ages.first && x <= ages.last)
        expectThen(strict.has_value(), "QxStrict reads every issue age of the table", [&] {
          return detail + "\nage " + std::to_string(x) + ": " + strict.error().Message();
        });
    }
  }
}

bool decrementQxThrows(const assumptions::SelectUltimateTable& t) {
  try {
    (void)t.Qx(40, 1);
  } catch (const base::InternalError&) {
    return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t pick = data[0];
  const bool coi = pick & 1;
  const double largest = coi ? 1000 : 1;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string detail = "settings " + std::to_string(pick) + "\n" + escaped(bytes);
  base::Result<assumptions::SelectUltimateTable> table = assumptions::readSelectUltimate(
      "t.csv", bytes, coi ? "COI rate table" : "", coi ? "per 1,000" : "rate", largest,
      decrementBetween[(pick >> 1) & 3], decrementPastColumn[(pick >> 3) & 3], (pick & 32) ? "hold" : "");
  if (!table) {
    expect(!table.error().Message().empty(), "a refused table says why", detail);
    return 0;
  }
  const assumptions::SelectUltimateTable& t = *table;
  const std::vector<const assumptions::SelectUltimateTable*> blocks = t.Blocks();
  expect(!blocks.empty(), "a loaded table has a block", detail);
  if (t.Keyed()) {
    expect(decrementQxThrows(t), "Qx of a keyed table throws an internal error", detail);
    expect(t.blocks->order.size() == blocks.size(), "a keyed table lists each block once", detail);
    for (size_t i = 0; i < blocks.size(); ++i) {
      const assumptions::TableKey& k = t.blocks->order[i];
      base::Result<const assumptions::SelectUltimateTable*> b = t.For("fuzz", k.Sex, k.Smoker, k.UWClass);
      expectThen(b.has_value() && *b == blocks[i], "a block is found by its own key",
                 [&] { return detail + "\nblock " + std::to_string(i); });
    }
  } else {
    expect(blocks.size() == 1 && blocks[0] == &t, "an unkeyed table lists itself", detail);
  }
  for (size_t i = 0; i < blocks.size(); ++i) {
    const assumptions::SelectUltimateTable& b = *blocks[i];
    if (!b.clockNeeded) {
      checkDecrementBlock(b, largest, detail);
      continue;
    }
    expect(decrementQxThrows(b), "Qx of an unbound dated block throws an internal error", detail);
    assumptions::Policy p;
    if (t.Keyed()) {
      const assumptions::TableKey& k = t.blocks->order[i];
      p.Sex = k.Sex;
      p.Smoker = k.Smoker;
      p.UWClass = k.UWClass;
    }
    p.Clock = {.Start = 12 * 2024 + 11, .Duration = 30};
    base::Result<assumptions::SelectUltimateTable> bound = t.ForPolicy("fuzz", p);
    expectThen(bound.has_value(), "ForPolicy binds a dated block for a policy with dates",
               [&] { return detail + "\n" + bound.error().Message(); });
    expect(bound->clockBound && bound->grid == b.grid, "ForPolicy's copy is bound and shares the rates", detail);
    checkDecrementBlock(*bound, largest, detail);
  }
  return 0;
}
