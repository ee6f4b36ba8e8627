// The in-force reader over a generated term file in the standard format
// (every catalogue column in the header, about 25 of them filled: dates,
// modes, riders, classes) with a keep rule, into checked model points.
// Run once per size, as its own process, so that the peak resident set
// size belongs to that size alone:
//
//   qv_bench_projection 100000
//   qv_bench_projection 1000000
//
// prints records per second, the peak RSS and the bytes the id set holds.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "projection/inforce_reader.h"

namespace {

using namespace quorvelin;
using projection::f::Num;

// Writes an n-row term file in the standard format and returns its path.
std::string writeTermFile(int n) {
  char path[] = "/tmp/qv_inforce_bench_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) std::abort();
  FILE* f = fdopen(fd, "w");
  const auto fields = projection::inforceFields();
  for (size_t i = 0; i < fields.size(); ++i) std::fprintf(f, "%s%s", i ? "," : "", std::string(fields[i].name).c_str());
  std::fputc('\n', f);
  static const char* modes[] = {"annual", "monthly", "quarterly", "semiannual"};
  static const char* classes[] = {"preferred", "standard", "super_preferred", ""};
  static const char* plans[] = {"T10", "T20", "T30", "OLD"};
  projection::record row;
  std::string line;
  for (int i = 0; i < n; ++i) {
    for (std::string& c : row) c.clear();
    row[projection::f::id] = "P" + std::to_string(10000000 + i);
    row[projection::f::plan_code] = plans[i % 4];
    row[projection::f::sex] = i % 2 ? "M" : "F";
    row[projection::f::issue_age] = std::to_string(20 + i % 50);
    row[projection::f::issue_date] = std::to_string(1995 + i % 29) + "-" + (i % 12 < 9 ? "0" : "") +
                                     std::to_string(1 + i % 12) + "-" + (i % 28 < 9 ? "0" : "") +
                                     std::to_string(1 + i % 28);
    row[projection::f::face] = std::to_string(50000 + (i % 950) * 1000);
    row[projection::f::face_growth] = "0";
    row[projection::f::policy_count] = "1";
    row[projection::f::premium_mode] = modes[i % 4];
    row[projection::f::pay_years] = i % 5 ? std::to_string(10 + 10 * (i % 3)) : "";
    row[projection::f::modal_premium] = std::to_string(100 + i % 5000) + "." + std::to_string(i % 100);
    row[projection::f::coverage_years] = std::to_string(10 + 10 * (i % 3));
    row[projection::f::uw_class] = classes[i % 4];
    row[projection::f::smoker] = i % 3 ? "nonsmoker" : "smoker";
    row[projection::f::rop] = "N";
    row[projection::f::graded] = "N";
    row[projection::f::riders] = i % 4 ? "ADB|WP" : "";
    row[projection::f::rider_amounts] = i % 4 ? std::to_string(10000 + i % 9000) + "|" : "";
    row[projection::f::cohort] = "C" + std::to_string(i % 7);
    row[projection::f::commission_paid] = i % 6 ? std::to_string(i % 700) : "";
    row[projection::f::block] = "";
    line.clear();
    for (size_t k = 0; k < row.size(); ++k) {
      if (k) line += ',';
      line += row[k];
    }
    line += '\n';
    std::fputs(line.c_str(), f);
  }
  std::fclose(f);
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
  const std::string path = writeTermFile(n);
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return 1;
  auto source = [f](std::span<char> buf) -> base::Result<size_t> { return std::fread(buf.data(), 1, buf.size(), f); };
  auto r = projection::InforceReader::New(source, projection::StandardLayout());
  if (!r) {
    std::fprintf(stderr, "%s\n", r.error().Message().c_str());
    return 1;
  }
  projection::InforceReader& reader = **r;
  if (base::Error err = reader.SetProduct("term")) return 1;
  base::Result<std::vector<projection::KeepRule>> keep =
      projection::ParseKeepRecords("- {field: plan_code, in: [T10, T20, T30], left_out: [OLD]}");
  if (!keep || reader.SetKeep("L1", *keep)) return 1;
  reader.SetValuationDate(*base::Date::FromYMD(2024, 12, 31));
  int64_t rejected = 0;
  std::string firstRejection;
  reader.Reject = [&](const layout::Rejection& bad) {
    if (rejected++ == 0) firstRejection = bad.Reason;
  };
  const auto start = std::chrono::steady_clock::now();
  int64_t records = 0;
  double faces = 0;
  for (;;) {
    base::Result<projection::ModelPoint> mp = reader.Next();
    if (!mp) {
      if (base::Is(mp.error(), base::ErrEOF())) break;
      std::fprintf(stderr, "%s\n", mp.error().Message().c_str());
      return 1;
    }
    ++records;
    faces += mp->Face;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fclose(f);
  unlink(path.c_str());
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("rows %d: %lld records, %lld left out, %lld rejected in %.2f s: %.0f rows/s; peak RSS %.1f MiB; "
              "id set %.1f bytes per id (face total %.0f)\n",
              n, static_cast<long long>(records), static_cast<long long>(reader.Stats().LeftOut),
              static_cast<long long>(rejected), seconds, n / seconds, ru.ru_maxrss / 1024.0,
              records ? static_cast<double>(reader.IDBytes()) / records : 0.0, faces);
  if (rejected) std::printf("first rejection: %s\n", firstRejection.c_str());
  return 0;
}
