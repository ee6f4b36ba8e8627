// The cost of one message line and of one number in its shortest form.
#include <benchmark/benchmark.h>

#include <string>

#include "base/format.h"
#include "base/strconv.h"

namespace {

using quorvelin::base::FormatFloat;
using quorvelin::base::Sprintf;

void BM_SprintfLine(benchmark::State& state) {
  const std::string path = "models/term_life.yaml";
  int line = 42;
  double value = 0.0375;
  for (auto _ : state) {
    std::string s = Sprintf("%s:%d: %v", path, line, value);
    benchmark::DoNotOptimize(s);
    ++line;
  }
}
BENCHMARK(BM_SprintfLine);

void BM_SprintfQuoted(benchmark::State& state) {
  const std::string key = "lapse\trates";
  for (auto _ : state) {
    std::string s = Sprintf("%q looks wrong: %-12s|%8.2f", key, "projection", 1234.5678);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_SprintfQuoted);

void BM_FormatFloatShortest(benchmark::State& state) {
  double x = 0.1;
  for (auto _ : state) {
    std::string s = FormatFloat(x, 'g', -1, 64);
    benchmark::DoNotOptimize(s);
    x += 1.000001;
  }
}
BENCHMARK(BM_FormatFloatShortest);

void BM_FormatFloatFixed(benchmark::State& state) {
  double x = 0.1;
  for (auto _ : state) {
    std::string s = FormatFloat(x, 'f', 2, 64);
    benchmark::DoNotOptimize(s);
    x += 1.000001;
  }
}
BENCHMARK(BM_FormatFloatFixed);

}  // namespace
