// The pages' hot reads: a parse-cache hit over five 200 KB projection files
// (each lookup reads and hashes its file, no parsing), the CSV preview of a
// 1 MiB file, and the freshness of a run that recorded 1,000 inputs of
// 100 KB, all touched since: the first check hashes every file, the second
// finds every hash in the cache and reads nothing.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gui/files.h"
#include "gui/freshness.h"
#include "gui/parse_cache.h"
#include "gui/server.h"
#include "platform/sha256.h"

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

// A run folder whose run_inputs.csv records 1,000 files of 100 KB with
// another modification time than they have, so each must be hashed once.
const gui::runFolder& touchedRun() {
  static const gui::runFolder rf = [] {
    std::string csv = "role,file,size_bytes,modified,sha256\nprogram,quorvelin dev,,,\n";
    for (int i = 0; i < 1000; ++i) {
      std::string text(100 * 1024, static_cast<char>('a' + i % 26));
      text.replace(0, 8, std::to_string(10000000 + i));
      const std::string p = writeFile("inputs/in_" + std::to_string(i) + ".csv", text);
      csv += "inforce," + p + "," + std::to_string(text.size()) + ",2000-01-01T00:00:00Z," +
             platform::SHA256Hex(text) + "\n";
    }
    writeFile("run/run_inputs.csv", csv);
    writeFile("run/aggregate_summary.csv", "x\n");
    auto [r, ok] = gui::readRunFolder(workDir() + "/run");
    if (!ok) std::abort();
    return r;
  }();
  return rf;
}

std::unique_ptr<gui::Server> benchServer() {
  gui::Options o;
  o.ConfigDir = workDir() + "/cfg";
  auto s = gui::Server::New(workDir() + "/model/run.yaml", o);
  if (!s) std::abort();
  return std::move(*s);
}

void BM_FreshnessFirstCheck(benchmark::State& state) {
  const gui::runFolder& rf = touchedRun();
  int64_t hashed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<gui::Server> srv = benchServer();
    state.ResumeTiming();
    gui::freshness f = srv->freshnessOf(gui::disk(), rf, "", "");
    if (f.state != "up_to_date") state.SkipWithError("not up to date");
    hashed += srv->hashes.hashed();
  }
  state.counters["files_hashed"] = benchmark::Counter(static_cast<double>(hashed), benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1000 * 100 * 1024);
}
BENCHMARK(BM_FreshnessFirstCheck)->Unit(benchmark::kMillisecond);

void BM_FreshnessSecondCheck(benchmark::State& state) {
  const gui::runFolder& rf = touchedRun();
  std::unique_ptr<gui::Server> srv = benchServer();
  (void)srv->freshnessOf(gui::disk(), rf, "", "");
  const int64_t before = srv->hashes.hashed();
  for (auto _ : state) {
    gui::freshness f = srv->freshnessOf(gui::disk(), rf, "", "");
    if (f.state != "up_to_date") state.SkipWithError("not up to date");
    benchmark::DoNotOptimize(f);
  }
  state.counters["files_hashed"] = static_cast<double>(srv->hashes.hashed() - before);
}
BENCHMARK(BM_FreshnessSecondCheck)->Unit(benchmark::kMillisecond);

}  // namespace
