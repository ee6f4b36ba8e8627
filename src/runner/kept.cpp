#include "runner/kept.h"

#include <limits>

#include "base/format.h"
#include "yamlx/limits.h"

namespace quorvelin::runner {

using engine::Aggregate;

void addAggregate(engine::RunResult& company, const std::string& line, const Aggregate& total) {
  Aggregate copy = total.Clone();
  copy.KeyGuaranteesByLine(line);
  Aggregate& stored = company.Groups[line] = std::move(copy);
  company.Groups.at(engine::TotalKey).Merge(stored);
}

Aggregate summaryOnly(const Aggregate& a) {
  Aggregate s;
  s.Records = a.Records;
  s.Policies = a.Policies;
  s.PV = a.PV;
  s.EndInForce = a.EndInForce;
  s.Horizon = a.Horizon;
  s.OpeningCashValue = a.OpeningCashValue;
  s.OpeningReserve = a.OpeningReserve;
  s.OpeningCededReserve = a.OpeningCededReserve;
  s.OpeningReserveCredit = a.OpeningReserveCredit;
  s.OpeningYRTCredit = a.OpeningYRTCredit;
  s.Chargebacks = a.Chargebacks;
  if (a.FIA) {
    s.FIA.emplace();
    s.FIA->PVOptionBudget = a.FIA->PVOptionBudget;
    s.FIA->PVHedgeCost = a.FIA->PVHedgeCost;
    s.FIA->PVHedgePayoff = a.FIA->PVHedgePayoff;
  }
  if (a.SG) {
    s.SG.emplace();
    s.SG->PVGuaranteeCost = a.SG->PVGuaranteeCost;
    const projection::MonthVector& zero = a.SG->GuaranteedZeroAV;
    s.SG->GuaranteedZeroAV = {zero.empty() ? 0.0 : zero[zero.size() - 1]};
  }
  return s;
}

engine::RunResult kept(const engine::RunResult& company, bool keepLinesWhole) {
  engine::RunResult out;
  for (const auto& [key, a] : company.Groups) {
    const bool whole = key != engine::TotalKey && keepLinesWhole;
    out.Groups.emplace(key, whole ? a.Clone() : summaryOnly(a));
  }
  return out;
}

engine::RunResult keptStored(const engine::RunResult& company, const std::map<std::string, std::string>& keys) {
  engine::RunResult out;
  for (const auto& [key, a] : company.Groups) {
    auto k = keys.find(key);
    const bool summary = key == engine::TotalKey || (k != keys.end() && !k->second.empty());
    out.Groups.emplace(key, summary ? summaryOnly(a) : a.Clone());
  }
  return out;
}

namespace {

constexpr int64_t bytesPerMB = 1'048'576;

// a × b, or the largest int64 when that overflows (always over the limit).
int64_t keptProduct(int64_t a, int64_t b) {
  int64_t out = 0;
  if (__builtin_mul_overflow(a, b, &out)) return std::numeric_limits<int64_t>::max();
  return out;
}

}  // namespace

base::Error keptOverLimit(int64_t scenarios, int64_t lines, int64_t bytes, int64_t limit) {
  return base::Errorf(
      "the sensitivities reuse every scenario's line results: %d scenarios × %d lines need about %d MB, over the "
      "limit of %d MB: run the sensitivities on fewer scenarios (scenarios, or -scenarios)",
      scenarios, lines, bytes / bytesPerMB, limit / bytesPerMB);
}

base::Outcome<int64_t> checkKept(int64_t scenarios, std::span<const int64_t> lineAggregateBytes, bool readBack) {
  if (readBack) return int64_t{0};
  int64_t sum = 0;
  for (int64_t b : lineAggregateBytes)
    if (__builtin_add_overflow(sum, b, &sum)) sum = std::numeric_limits<int64_t>::max();
  const int64_t bytes = keptProduct(scenarios, sum);
  if (bytes > yamlx::MaxInFlightBytes)
    return {bytes, keptOverLimit(scenarios, static_cast<int64_t>(lineAggregateBytes.size()), bytes,
                                 yamlx::MaxInFlightBytes)};
  return bytes;
}

base::Outcome<int64_t> CheckKeptScenarios(int64_t scenarios, int64_t blocks, int64_t values) {
  const int64_t b = blocks <= 0 ? 1 : blocks;
  const int64_t bytes = keptProduct(keptProduct(keptProduct(scenarios, b), values), 80);
  if (bytes > yamlx::MaxInFlightBytes)
    return {bytes, base::Errorf("keeping every scenario's reserve: %d scenarios × %d blocks × %d values need about "
                                "%d MB, over the limit of %d MB: keep fewer scenarios (leave keep blank) or run on "
                                "fewer scenarios",
                                scenarios, b, values, bytes / bytesPerMB, yamlx::MaxInFlightBytes / bytesPerMB)};
  return bytes;
}

}  // namespace quorvelin::runner
