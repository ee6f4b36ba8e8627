// Reading a generated in-force-like delimited file on disk through a layout
// (codes, a DD/MM/YYYY date, scaled numbers, lists read from columns with an
// ignore code, attributes), beside a plain csv::Reader pass over the same
// file. With --rss N the program instead writes an N-row file, reads it once
// through the layout and prints its peak resident set size, so that two runs
// (100,000 and 1,000,000 rows) show whether memory stays flat.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/csv.h"
#include "base/io.h"
#include "layout/reader.h"

namespace {

using namespace quorvelin;

constexpr int benchRows = 1000000;

std::shared_ptr<const layout::Catalogue> benchCatalogue() {
  using layout::Kind;
  static const auto cat = std::make_shared<const layout::Catalogue>(layout::Catalogue{
      .Name = "in-force field",
      .Records = "in-force",
      .Fields = {{.Name = "policy_id", .Kind = Kind::Text},
                 {.Name = "issue_date", .Kind = Kind::Date},
                 {.Name = "issue_age", .Kind = Kind::Integer},
                 {.Name = "sex", .Kind = Kind::Text},
                 {.Name = "smoker", .Kind = Kind::Switch},
                 {.Name = "face", .Kind = Kind::Number},
                 {.Name = "premium", .Kind = Kind::Number},
                 {.Name = "riders", .Kind = Kind::List},
                 {.Name = "rider_faces", .Kind = Kind::List}},
      .Aligned = {{"riders", "rider_faces"}},
  });
  return cat;
}

constexpr const char* benchLayout = R"(name: admin extract
file: {type: delimited, header: true}
fields:
  policy_id: {column: POLNO}
  issue_date: {column: ISSDT, date_format: DD/MM/YYYY}
  issue_age: {column: AGE}
  sex: {column: SEX, values: {1: M, 2: F}}
  smoker: {column: SMK, values: {S: Y, N: N}}
  face: {column: FACE, scale: 1000}
  premium: {column: PREM, scale: 0.01}
  riders: {columns: [RID1, RID2, RID3], values: {ADB: ADB, WOP: WOP}, ignore: [XX]}
  rider_faces: {columns: [RF1, RF2, RF3], scale: 1000}
attributes:
  region: {column: REGION}
  band: {column: BAND, kind: number}
)";

// Writes an n-row file and returns its path.
std::string writeFile(int n) {
  char path[] = "/tmp/qv_layout_bench_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) std::abort();
  FILE* f = fdopen(fd, "w");
  std::fputs("POLNO,ISSDT,AGE,SEX,SMK,FACE,PREM,RID1,RID2,RID3,RF1,RF2,RF3,REGION,BAND\n", f);
  static const char* riders[] = {"ADB", "WOP", "XX", ""};
  for (int i = 0; i < n; ++i) {
    std::fprintf(f, "P%08d,%02d/%02d/%04d,%d,%d,%c,%d,%d.%02d,%s,%s,%s,%d,%d,%d,%s,%d\n", i, 1 + i % 28,
                 1 + i % 12, 1990 + i % 30, 20 + i % 50, 1 + i % 2, i % 3 ? 'N' : 'S', 50 + i % 950, 100 + i % 5000,
                 i % 100, riders[i % 4], riders[(i + 1) % 4], riders[(i + 2) % 4], 10 + i % 90, 5 + i % 20,
                 i % 7, i % 2 ? "north" : "south", i % 10);
  }
  std::fclose(f);
  return path;
}

std::shared_ptr<const layout::Layout> benchLayoutBuilt() {
  static const auto l = [] {
    base::Result<layout::Layout> r = layout::Parse(benchLayout, "bench.yaml", benchCatalogue());
    if (!r) {
      std::fprintf(stderr, "%s\n", r.error().Message().c_str());
      std::abort();
    }
    return std::make_shared<const layout::Layout>(std::move(*r));
  }();
  return l;
}

const std::string& benchFile() {
  static const std::string path = writeFile(benchRows);
  return path;
}

yamlx::ByteSource fileSource(FILE* f) {
  return [f](std::span<char> buf) -> base::Result<size_t> { return std::fread(buf.data(), 1, buf.size(), f); };
}

// Reads the file through the layout; the rows accepted.
int64_t readThroughLayout(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  auto r = layout::NewReader(fileSource(f), benchLayoutBuilt());
  if (!r) std::abort();
  int64_t sum = 0;
  (*r)->Accept = [&](const layout::Row& row) -> base::Error {
    sum += static_cast<int64_t>(row.Fields[0].size());
    return {};
  };
  for (;;) {
    base::Error err = (*r)->Next();
    if (base::Is(err, base::ErrEOF())) break;
    if (err) {
      std::fprintf(stderr, "%s\n", err.Message().c_str());
      std::abort();
    }
  }
  std::fclose(f);
  benchmark::DoNotOptimize(sum);
  return (*r)->Stats().Accepted;
}

void BM_ReadThroughLayout(benchmark::State& state) {
  const std::string& path = benchFile();
  benchLayoutBuilt();
  int64_t rows = 0;
  for (auto _ : state) rows += readThroughLayout(path);
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadThroughLayout)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlainCSV(benchmark::State& state) {
  const std::string& path = benchFile();
  int64_t rows = 0;
  for (auto _ : state) {
    FILE* f = std::fopen(path.c_str(), "rb");
    base::csv::Reader r(fileSource(f));
    r.FieldsPerRecord = -1;
    std::vector<std::string> rec;
    while (!r.ReadInto(rec)) ++rows;
    std::fclose(f);
  }
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainCSV)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--rss") == 0) {
    const std::string path = writeFile(std::atoi(argv[2]));
    const int64_t rows = readThroughLayout(path);
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("rows %lld peak RSS %.1f MiB\n", static_cast<long long>(rows), ru.ru_maxrss / 1024.0);
    std::remove(path.c_str());
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::remove(benchFile().c_str());
  return 0;
}
