// Parse of a generated model file of about 3 MB (100,000 rows), clean and
// with 50 unknown keys spread through it: collecting every error of a file
// must cost about what decoding it costs.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "yamlx/strict_load.h"

namespace {

using namespace quorvelin;

struct Row {
  std::string Id;
  double Rate = 0;
  int Age = 0;
  bool Smoker = false;
  std::vector<double> Scale;
  template <class V>
  void visitFields(V&& v) {
    v("id", Id);
    v("rate", Rate);
    v("age", Age);
    v("smoker", Smoker);
    v("scale", Scale);
  }
};

struct Book {
  std::string Name;
  std::vector<Row> Rows;
  template <class V>
  void visitFields(V&& v) {
    v("name", Name);
    v("rows", Rows);
  }
};

constexpr int rows = 100000;

// `unknown` rows carry a key the record lacks, evenly spread.
std::string generate(int unknown) {
  std::string out = "format_version: 3\nname: book\nrows:\n";
  const int every = unknown > 0 ? rows / unknown : rows + 1;
  for (int i = 0; i < rows; ++i) {
    out += "  - id: p" + std::to_string(i) + "\n";
    out += "    rate: 0.0" + std::to_string(i % 97 + 1) + "\n";
    if (i % every == every - 1) out += "    colour: red\n";
  }
  return out;
}

void parse(benchmark::State& state) {
  const int unknown = static_cast<int>(state.range(0));
  const std::string text = generate(unknown);
  for (auto _ : state) {
    Book book;
    base::Outcome<yamlx::File> r = yamlx::Parse(text, "book.yaml", book);
    const auto* errs = base::As<yamlx::DecodeErrors>(r.error());
    if ((unknown == 0) != (errs == nullptr) || (errs != nullptr && static_cast<int>(errs->Errs.size()) != unknown) ||
        book.Rows.size() != rows) {
      state.SkipWithError("unexpected result");
      break;
    }
    benchmark::DoNotOptimize(book);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(parse)->Arg(0)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace
