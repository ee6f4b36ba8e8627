// Loading a liability basis whose mortality table is a list of rules that
// all name one table file: 10, 100 and 1,000 rules. The table is read once
// per load, so the time grows with the rules' decoding and conversion, not
// with table reads.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "assumptions/basis/basis.h"
#include "base/format.h"

namespace {

namespace fs = std::filesystem;
using quorvelin::assumptions::Basis;
using quorvelin::assumptions::LoadBasisWith;

// A folder with the table (issue ages 20 to 70, policy years 1 to 25) and a
// liability file of `rules` rules naming it, removed at the end.
class Line {
 public:
  explicit Line(int rules) {
    std::string tmpl = (fs::temp_directory_path() / "qv-basis-bench-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    std::ofstream table(dir_ / "q.csv");
    table << "issue_age,policy_year,rate\n";
    for (int a = 20; a <= 70; ++a)
      for (int y = 1; y <= 25; ++y) table << quorvelin::base::Sprintf("%d,%d,%v\n", a, y, a / 1000.0 + y / 100000.0);
    std::ofstream yaml(dir_ / "liability.yaml");
    yaml << "mortality:\n  table:\n";
    for (int i = 0; i < rules; ++i) yaml << quorvelin::base::Sprintf("    - {plan: P%d, value: q.csv}\n", i);
    path_ = (dir_ / "liability.yaml").string();
  }
  ~Line() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  fs::path dir_;
  std::string path_;
};

void BM_LoadBasisWith(benchmark::State& state) {
  const Line line(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    quorvelin::base::Result<Basis> b = LoadBasisWith(line.path(), {});
    if (!b) {
      state.SkipWithError(b.error().Message().c_str());
      break;
    }
    benchmark::DoNotOptimize(b->MortalityTable);
  }
}
BENCHMARK(BM_LoadBasisWith)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
