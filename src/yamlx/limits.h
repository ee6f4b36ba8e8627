// The limits every subsystem refuses alike, and the one wording of a refusal.
//
// Each constant bounds one kind of input; a user of a limit words its refusal
// through OverLimit with its own reason and what to do instead:
//
//   if (rows > MaxRateTableRows)
//     return OverLimit("rows", rows, MaxRateTableRows, "split the table");
//   // "rows = 1000001 is over the limit of 1000000 (split the table)"
//
// Value and limit may be whole numbers, floating-point numbers (printed in
// their shortest form) or ready-made texts such as "more than 16 MB".
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace quorvelin::yamlx {

inline constexpr int64_t MaxYAMLBytes = 16'777'216;  // the bytes of one YAML input
inline constexpr int MaxYAMLDepth = 64;              // the nesting depth of one YAML input
inline constexpr int MaxDecodeErrors = 50;           // the errors one decoding of a file collects
inline constexpr int MaxExtendsDepth = 8;            // the files of one extends chain
inline constexpr int FormatVersion = 3;              // the newest format_version this build reads
inline constexpr int MaxHorizonYears = 150;          // the years of a projection horizon or a curve
inline constexpr int MaxMonths = 1'800;  // the months of a horizon, a scenario file's time column or a curve
inline constexpr int MaxScenarios = 10'000;  // the scenarios of one scenario list, shock set or written set
inline constexpr int MaxTenors = 100;        // the tenors read for one curve
inline constexpr int MaxWorkers = 256;       // the worker tasks of one projection
inline constexpr int MaxBatch = 100'000;     // the records of one projection batch
inline constexpr int64_t MaxInFlightBytes = 4'294'967'296;  // memory held in flight by a run or a valuation
inline constexpr int MaxBondTermYears = 100;                // the term of a bond in years
inline constexpr int MaxPlanCells = 10'000;                 // the cells of a new-business plan
inline constexpr int MaxRateTableRows = 1'000'000;          // the rows of a CSV rate table
inline constexpr int MaxUnits = 10'000;                     // the reporting units of a structure
inline constexpr int MaxPeriodInputs = 100'000;             // the inputs of a reporting period
inline constexpr int64_t MaxCSVPreviewBytes = 1'048'576;    // the bytes of a CSV file shown as a preview
inline constexpr int MaxHoldingsTableRows = 5'000;          // the rows of a holdings table
inline constexpr int MaxRecordNotes = 100;                  // the record notes kept
inline constexpr int64_t MaxLCFEntryBytes = 4'294'967'296;  // the bytes of one line-result cache entry
inline constexpr int64_t MaxLCFBytes = 4'294'967'296;       // the bytes of the line-result cache

// A measured value or a limit as OverLimit prints it (%v): a whole number in
// decimal, a double in its shortest round-trip form, a text unchanged.
class LimitValue {
 public:
  template <std::signed_integral T>
  LimitValue(T v) : kind_(Kind::Int), i_(static_cast<int64_t>(v)) {}
  template <std::unsigned_integral T>
    requires(!std::same_as<T, bool>)
  LimitValue(T v) : kind_(Kind::Uint), u_(static_cast<uint64_t>(v)) {}
  template <std::floating_point T>
  LimitValue(T v) : kind_(Kind::Float), f_(static_cast<double>(v)) {}
  LimitValue(std::string_view v) : kind_(Kind::Text), s_(v) {}
  LimitValue(const char* v) : kind_(Kind::Text), s_(v) {}
  LimitValue(const std::string& v) : kind_(Kind::Text), s_(v) {}

  std::string String() const;

 private:
  enum class Kind { Int, Uint, Float, Text };
  Kind kind_;
  int64_t i_ = 0;
  uint64_t u_ = 0;
  double f_ = 0;
  std::string s_;
};

// "%s = %v is over the limit of %v (%s)" with input, value, limit and todo.
base::Error OverLimit(std::string_view input, const LimitValue& value, const LimitValue& limit,
                      std::string_view todo);

}  // namespace quorvelin::yamlx
