// The pages' hot reads: a parse-cache hit over five 200 KB projection files
// (each lookup reads and hashes its file, no parsing), and the CSV preview
// of a 1 MiB file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gui/files.h"
#include "gui/parse_cache.h"

namespace {

using namespace quorvelin;

std::string benchDir;  // made on first use, removed at exit

void removeBenchDir() {
  const std::string cmd = "rm -rf '" + benchDir + "'";
  (void)!std::system(cmd.c_str());
}

const std::string& workDir() {
  if (benchDir.empty()) {
    char tmpl[] = "/tmp/qv-bench-gui-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) std::abort();
    benchDir = tmpl;
    std::atexit(removeBenchDir);
  }
  return benchDir;
}

std::string writeFile(const std::string& name, const std::string& text) {
  const std::string p = workDir() + "/" + name;
  if (gui::disk().Write(p, text)) std::abort();
  return p;
}

const std::vector<std::string>& projections() {
  static const std::vector<std::string> files = [] {
    std::vector<std::string> out;
    for (int f = 0; f < 5; ++f) {
      std::string text = "lines_of_business:\n";
      for (int i = 0; text.size() < 200 * 1024; ++i)
        text += "  - name: line_" + std::to_string(i) + "\n    product: term\n    inforce: inforce/term_" +
                std::to_string(i) + ".csv\n    reinsurance: [{file: reinsurance/quota.yaml}]\n";
      out.push_back(writeFile("projection_" + std::to_string(f) + ".yaml", text));
    }
    return out;
  }();
  return files;
}

void BM_ParseCacheHit(benchmark::State& state) {
  gui::parseCache cache;
  for (const std::string& p : projections()) (void)cache.projectionLines(p);  // stored
  for (auto _ : state) {
    for (const std::string& p : projections()) {
      auto [lines, err] = cache.projectionLines(p);
      benchmark::DoNotOptimize(lines);
      if (!err.ok()) state.SkipWithError("lines did not read");
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 5 * 200 * 1024);
}
BENCHMARK(BM_ParseCacheHit)->Unit(benchmark::kMillisecond);

void BM_CSVPreview(benchmark::State& state) {
  static const std::string path = [] {
    std::string text = "policy_id,issue_date,age,sex,sum_assured\n";
    for (int i = 0; text.size() < 1024 * 1024; ++i)
      text += "P" + std::to_string(1000000 + i) + ",2019-03-15," + std::to_string(20 + i % 50) +
              (i % 2 ? ",M," : ",F,") + std::to_string(100000 + (i * 37) % 900000) + "\n";
    text.resize(1024 * 1024);
    return writeFile("preview.csv", text);
  }();
  for (auto _ : state) {
    base::Result<gui::csvResp> r = gui::csvPreview(path, 5000, "sex", "F");
    if (!r) state.SkipWithError("preview failed");
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1024 * 1024);
}
BENCHMARK(BM_CSVPreview)->Unit(benchmark::kMillisecond);

}  // namespace
