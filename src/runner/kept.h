// Company results by line, and what a run over several scenarios keeps of
// them: a line's total goes into the company results under the line's name
// (`addAggregate`); across scenarios only what a later step adds up again
// is kept whole, the rest as a summary of a few dozen numbers, and the bytes
// kept whole are held against the in-flight limit.
//
//   engine::RunResult company;
//   company.Groups[TotalKey] = Aggregate::New(months);
//   addAggregate(company, "term", lineTotal);        // a copy, also merged into the total
//   engine::RunResult keep = kept(company, true);   // lines whole, the total as its summary
//   QV_TRY(checkKept(100, {200000, 200000, 200000}, false));
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>

#include "base/error.h"
#include "engine/aggregate.h"

namespace quorvelin::runner {

// Adds a copy of a line's total to the company results under the line's
// name and merges it into the company total, which must be there already.
void addAggregate(engine::RunResult& company, const std::string& line, const engine::Aggregate& total);

// An aggregate reduced to its counts, present values, horizon and opening
// values: no monthly column.
engine::Aggregate summaryOnly(const engine::Aggregate& a);

// The company results one scenario keeps when results are not read back:
// the total as its summary, each line whole or as its summary.
engine::RunResult kept(const engine::RunResult& company, bool keepLinesWhole);

// The company results one scenario keeps when results are read back from
// the store: each line with a key as its summary, every other line whole.
engine::RunResult keptStored(const engine::RunResult& company, const std::map<std::string, std::string>& keys);

// The over-limit refusal of kept line results (sizes in whole MB).
base::Error keptOverLimit(int64_t scenarios, int64_t lines, int64_t bytes, int64_t limit);

// The bytes keeping every scenario's line results needs: `scenarios` times
// the sum of one aggregate's bytes of each prepared line (0 when results
// are read back), with the over-limit error beside them past the limit.
base::Outcome<int64_t> checkKept(int64_t scenarios, std::span<const int64_t> lineAggregateBytes, bool readBack);

// The bytes keeping every scenario's reserve needs (80 bytes a value), with
// the over-limit error beside them past the limit.
base::Outcome<int64_t> CheckKeptScenarios(int64_t scenarios, int64_t blocks, int64_t values);

}  // namespace quorvelin::runner
