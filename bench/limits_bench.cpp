// The size limits at their production values: each benchmark reads an input
// exactly at one limit and one just past it, and fails (SkipWithError) when
// the first is refused or the second is not refused with the limit's own
// message. The tests show each refusal on a small injected limit; this is
// where the full sizes still run.
//
//   YAMLAtSizeLimit              a 16 MB model file, then one byte more
//   RateTableAtRowLimit          1,000,000 data rows, then one more
//   BasisTableOverRowLimit       a liability file naming a table one row over, through the loader
//   SnapshotSetAtScenarioLimit   a shock set of 10,000 scenarios, then with its base scenario
//   GzipBombAtOutputBound        64 MiB of zeros stopped at a 1 MiB bound
//   TextToolsRefuseAliasing      texts whose aliases or merge keys stand for
//                                exponentially many nodes, refused by each
//                                text tool (no input sits exactly at these
//                                limits: they count the work a tool does)
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "assumptions/basis/basis.h"
#include "assumptions/varying/ratetable.h"
#include "base/strings.h"
#include "platform/gzip.h"
#include "scenarios/snapshot.h"
#include "testkit/aliasing_texts.h"
#include "yamlx/limits.h"
#include "yamlx/strict_load.h"
#include "yamlx/text/expand_flow.h"
#include "yamlx/text/sequence_patch.h"
#include "yamlx/text/syntax.h"

namespace {

using namespace quorvelin;

// A temporary folder for the inputs, removed at exit. Never freed, so the
// exit handler may run after static destructors.
const std::string& limitsFolder() {
  static const std::string* dir = [] {
    const char* tmp = std::getenv("TMPDIR");
    auto* made = new std::string(std::string(tmp && *tmp ? tmp : "/tmp") + "/qv_limits_bench_XXXXXX");
    if (!mkdtemp(made->data())) std::abort();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(limitsFolder(), ec);
    });
    return made;
  }();
  return *dir;
}

std::string writeLimitsFile(std::string_view name, std::string_view bytes) {
  std::string path = limitsFolder() + "/" + std::string(name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) std::abort();
  return path;
}

// Fails the benchmark unless `got` is `want`; true when it is.
bool expectText(benchmark::State& state, const std::string& got, const std::string& want) {
  if (got == want) return true;
  state.SkipWithError(("got: " + got + "\nwant: " + want).c_str());
  return false;
}

// The message of a failed result, or "<ok>".
template <class R>
std::string messageOf(const R& r) {
  return r.has_value() ? "<ok>" : r.error().Message();
}

void YAMLAtSizeLimit(benchmark::State& state) {
  const std::string exact(static_cast<size_t>(yamlx::MaxYAMLBytes), '#');
  const std::string atLimit = writeLimitsFile("exact.yaml", exact);
  const std::string over = writeLimitsFile("over.yaml", exact + "#");
  for (auto _ : state) {
    if (!expectText(state, messageOf(yamlx::ReadYAML(atLimit)), "<ok>")) return;
    if (!expectText(state, messageOf(yamlx::ReadYAML(over)),
                    over + ": size = more than 16 MB is over the limit of 16 MB (a YAML input is settings, not "
                           "data: put large tables in CSV files)"))
      return;
  }
}
BENCHMARK(YAMLAtSizeLimit)->Unit(benchmark::kMillisecond)->Iterations(1);

// The rows of a table of one value column: the header and n rows.
std::string tableOfRows(std::string_view header, std::string_view row, int n) {
  std::string csv(header);
  csv.reserve(csv.size() + row.size() * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) csv += row;
  return csv;
}

void RateTableAtRowLimit(benchmark::State& state) {
  const std::string exact = tableOfRows("rate\n", "1\n", yamlx::MaxRateTableRows);
  const std::string over = exact + "1\n";
  for (auto _ : state) {
    if (!expectText(state, messageOf(assumptions::readTableRows(exact)), "<ok>")) return;
    if (!expectText(state, messageOf(assumptions::readTableRows(over)),
                    "rows = 1000001 is over the limit of 1000000 (split the table, or vary it by fewer columns)"))
      return;
  }
}
BENCHMARK(RateTableAtRowLimit)->Unit(benchmark::kMillisecond)->Iterations(1);

void BasisTableOverRowLimit(benchmark::State& state) {
  writeLimitsFile("big.csv", tableOfRows("band,value\n", "1,0.5\n", yamlx::MaxRateTableRows + 1));
  const std::string liability = writeLimitsFile("liability.yaml", "lapse: {scalar: {from_table: big.csv}}\n");
  const std::string want =
      "lapse.scalar big.csv: rows = 1000001 is over the limit of 1000000 (split the table, or vary it by fewer "
      "columns)";
  for (auto _ : state) {
    base::Result<assumptions::Basis> b = assumptions::LoadBasisWith(liability, {});
    const std::string got = messageOf(b);
    if (got.find(want) == std::string::npos) {
      state.SkipWithError(("the load does not name the table's row limit: " + got).c_str());
      return;
    }
  }
}
BENCHMARK(BasisTableOverRowLimit)->Unit(benchmark::kMillisecond)->Iterations(1);

void SnapshotSetAtScenarioLimit(benchmark::State& state) {
  std::string text = "valuation_date: 2024-12-31\ncurves:\n  - {name: gov, values: {1y: 0.03}}\nshocks:\n";
  std::string list;
  for (int i = 1; i <= yamlx::MaxScenarios; ++i) {
    text += "  - {name: s" + std::to_string(i) + ", base: gov, kind: parallel, shift: 0.0001}\n";
    list += (i > 1 ? ", s" : "s") + std::to_string(i);
  }
  const std::string exact = writeLimitsFile(
      "exact.yaml", text + "shock_sets:\n  big: {curve: gov, base: false, shocks: [" + list + "]}\n");
  const std::string over =
      writeLimitsFile("over.yaml", text + "shock_sets:\n  big: {curve: gov, shocks: [" + list + "]}\n");
  for (auto _ : state) {
    base::Result<scenarios::Snapshot> s = scenarios::LoadSnapshot(exact);
    if (!expectText(state, messageOf(s), "<ok>")) return;
    if (s->ShockSets.at(0).Scenarios().size() != static_cast<size_t>(yamlx::MaxScenarios)) {
      state.SkipWithError("the set at the limit does not hold every scenario");
      return;
    }
    if (!expectText(state, messageOf(scenarios::LoadSnapshot(over)),
                    over + ": shock_sets.big: scenarios = 10001 is over the limit of 10000 (name fewer shocks)"))
      return;
  }
}
BENCHMARK(SnapshotSetAtScenarioLimit)->Unit(benchmark::kMillisecond)->Iterations(1);

void GzipBombAtOutputBound(benchmark::State& state) {
  const std::string bomb = *platform::GzipCompress(std::string(64 << 20, '\0'), platform::GzipBestCompression);
  for (auto _ : state) {
    if (!expectText(state, messageOf(platform::GzipDecompress(bomb, 1 << 20)),
                    "gzip: decompressed data exceeds 1048576 bytes"))
      return;
  }
}
BENCHMARK(GzipBombAtOutputBound)->Unit(benchmark::kMillisecond)->Iterations(1);

void TextToolsRefuseAliasing(benchmark::State& state) {
  // What each tool gives ("<ok>" where it does not refuse): the tree walks
  // flowText and plainEqual, then ExpandFlowParents and PatchSourceValues on
  // the text. The walks follow a merge chain in linear work; the decoder
  // refuses it.
  auto refusal = [](std::string_view at) { return "[" + std::string(at) + "] document contains excessive aliasing"; };
  struct Case {
    const char* name;
    std::string text;
    std::string want[4];
  } cases[] = {
      {"five alias levels", testkit::AliasLevels(5, 9, "p: {k: [*l5,\n  *l5]}\n"),
       {refusal("1:13"), refusal("1:28"), refusal("1:13"), refusal("1:28")}},
      {"nine alias levels", testkit::AliasLevels(9, 9, "p: {k: [*l9,\n  *l9]}\n"),
       {refusal("1:31"), refusal("1:28"), refusal("1:31"), refusal("1:28")}},
      {"a merge chain of 40 levels", testkit::MergeChain(40, "p: {k: *m40}\n"),
       {"<ok>", "<ok>", refusal("21:17"), refusal("21:17")}},
  };
  for (auto _ : state) {
    for (const Case& c : cases) {
      base::Result<yamlx::SynDoc> d = yamlx::ParseSyntax(c.text);
      base::Result<yamlx::SynDoc> e = yamlx::ParseSyntax(c.text);
      if (!d || !e) {
        state.SkipWithError((std::string(c.name) + ": " + messageOf(d) + messageOf(e)).c_str());
        return;
      }
      yamlx::Expansion forFlow, forEqual;
      const std::string got[] = {
          messageOf(yamlx::flowText(*d->root()->entry("p")->value, forFlow)),
          messageOf(yamlx::plainEqual(d->root(), e->root(), forEqual)),
          messageOf(yamlx::ExpandFlowParents(c.text, {"p.k.x"})),
          messageOf(yamlx::PatchSourceValues(c.text, c.text + "z: 1\n")),
      };
      for (size_t i = 0; i < 4; ++i)
        if (!expectText(state, std::string(c.name) + ": " + got[i], std::string(c.name) + ": " + c.want[i])) return;
    }
  }
}
BENCHMARK(TextToolsRefuseAliasing)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
