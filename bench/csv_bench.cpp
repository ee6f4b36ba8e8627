// Reading a generated 100k-row CSV file: whole buffer and chunked source,
// Read (a new record each time) and ReadInto (one record reused), and the
// same rows read from a file on disk chunk by chunk.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/csv.h"

namespace {

using namespace quorvelin::base;

const std::string& sample() {
  static const std::string text = [] {
    std::string s = "policy_id,issue_date,age,sex,sum_assured,premium,note\n";
    for (int i = 0; i < 100000; ++i) {
      s += "P";
      s += std::to_string(1000000 + i);
      s += ",2019-0";
      s += std::to_string(1 + i % 9);
      s += "-15,";
      s += std::to_string(20 + i % 50);
      s += i % 2 ? ",M," : ",F,";
      s += std::to_string(100000 + (i * 37) % 900000);
      s += ".00,";
      s += std::to_string(1000 + i % 977);
      s += ".25,";
      s += i % 10 == 0 ? "\"quoted, with \"\"quotes\"\"\"\n" : "plain\n";
    }
    return s;
  }();
  return text;
}

void BM_ReadWhole(benchmark::State& state) {
  const std::string& text = sample();
  for (auto _ : state) {
    csv::Reader r(text);
    size_t fields = 0;
    for (;;) {
      auto rec = r.Read();
      if (!rec) break;
      fields += rec->size();
    }
    benchmark::DoNotOptimize(fields);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadWhole)->Unit(benchmark::kMillisecond);

void BM_ReadIntoWhole(benchmark::State& state) {
  const std::string& text = sample();
  for (auto _ : state) {
    csv::Reader r(text);
    std::vector<std::string> rec;
    size_t fields = 0;
    while (!r.ReadInto(rec)) fields += rec.size();
    benchmark::DoNotOptimize(fields);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadIntoWhole)->Unit(benchmark::kMillisecond);

void BM_ReadIntoChunked(benchmark::State& state) {
  const std::string& text = sample();
  for (auto _ : state) {
    size_t at = 0;
    csv::Reader r([&](std::span<char> buf) -> Result<size_t> {
      const size_t n = std::min(buf.size(), text.size() - at);
      std::memcpy(buf.data(), text.data() + at, n);
      at += n;
      return n;
    });
    std::vector<std::string> rec;
    size_t fields = 0;
    while (!r.ReadInto(rec)) fields += rec.size();
    benchmark::DoNotOptimize(fields);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadIntoChunked)->Unit(benchmark::kMillisecond);

// The sample written once to a temporary file, removed at exit.
char samplePath[] = "/tmp/qv_csv_bench_XXXXXX";

const char* sampleFile() {
  static const bool written = [] {
    const int fd = mkstemp(samplePath);
    if (fd < 0) std::abort();
    std::atexit([] { std::remove(samplePath); });
    const std::string& text = sample();
    for (size_t at = 0; at < text.size();) {
      const ssize_t n = write(fd, text.data() + at, text.size() - at);
      if (n <= 0) std::abort();
      at += static_cast<size_t>(n);
    }
    close(fd);
    return true;
  }();
  (void)written;
  return samplePath;
}

void BM_ReadIntoFile(benchmark::State& state) {
  const char* path = sampleFile();
  for (auto _ : state) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) std::abort();
    csv::Reader r([f](std::span<char> buf) -> Result<size_t> { return std::fread(buf.data(), 1, buf.size(), f); });
    std::vector<std::string> rec;
    size_t fields = 0;
    while (!r.ReadInto(rec)) fields += rec.size();
    std::fclose(f);
    benchmark::DoNotOptimize(fields);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sample().size()));
}
BENCHMARK(BM_ReadIntoFile)->Unit(benchmark::kMillisecond);

}  // namespace
