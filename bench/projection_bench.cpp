// The in-force reader over a generated file in the standard format (every
// catalogue column in the header) with a keep rule, into checked model
// points. Two files: a term file of about 25 filled columns (dates, modes,
// riders, classes) and an fia file with strategy lists (names, values,
// current rates, returns to date and premium allocation, "|"-separated).
// Run once per size and product, as its own process, so that the peak
// resident set size belongs to that run alone:
//
//   qv_bench_projection 100000 [term|fia]
//   qv_bench_projection 1000000 fia
//   qv_bench_projection 1000000 term /tmp/term.csv   # keeps the file
//
// prints records per second, the peak RSS and the bytes the id set holds.
// Given a path, the file is written there and kept, with the column kinds
// beside it (PATH.kinds, "name,kind" per line), for the side-by-side run
// against pandas (bench/pandas_side_by_side.py).
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "inforce/inforce_reader.h"

namespace {

using namespace quorvelin;
using projection::f::Num;

const char* const plans[] = {"T10", "T20", "T30", "OLD"};  // the keep rule leaves OLD out

// A yyyy-mm-dd issue date spread over 29 years.
std::string issueDate(int i) {
  return std::to_string(1995 + i % 29) + "-" + (i % 12 < 9 ? "0" : "") + std::to_string(1 + i % 12) + "-" +
         (i % 28 < 9 ? "0" : "") + std::to_string(1 + i % 28);
}

// The fields every product's row gives: id, plan, life, issue and cohort,
// and the three switches and rate whose mapped blank cell the layout reader
// refuses (their "N" and "0" are texts held only while a field is unmapped).
void fillCommon(projection::record& row, int i) {
  row[projection::f::face_growth] = "0";
  row[projection::f::rop] = "N";
  row[projection::f::graded] = "N";
  row[projection::f::id] = "P" + std::to_string(10000000 + i);
  row[projection::f::plan_code] = plans[i % 4];
  row[projection::f::sex] = i % 2 ? "M" : "F";
  row[projection::f::issue_date] = issueDate(i);
  row[projection::f::policy_count] = "1";
  row[projection::f::cohort] = "C" + std::to_string(i % 7);
  row[projection::f::commission_paid] = i % 6 ? std::to_string(i % 700) : "";
}

void fillTerm(projection::record& row, int i) {
  static const char* modes[] = {"annual", "monthly", "quarterly", "semiannual"};
  static const char* classes[] = {"preferred", "standard", "super_preferred", ""};
  row[projection::f::issue_age] = std::to_string(20 + i % 50);
  row[projection::f::face] = std::to_string(50000 + (i % 950) * 1000);
  row[projection::f::premium_mode] = modes[i % 4];
  row[projection::f::pay_years] = i % 5 ? std::to_string(10 + 10 * (i % 3)) : "";
  row[projection::f::modal_premium] = std::to_string(100 + i % 5000) + "." + std::to_string(i % 100);
  row[projection::f::coverage_years] = std::to_string(10 + 10 * (i % 3));
  row[projection::f::uw_class] = classes[i % 4];
  row[projection::f::smoker] = i % 3 ? "nonsmoker" : "smoker";
  row[projection::f::riders] = i % 4 ? "ADB|WP" : "";
  row[projection::f::rider_amounts] = i % 4 ? std::to_string(10000 + i % 9000) + "|" : "";
}

// One to three strategies per record, each list holding one entry per
// strategy (a blank current rate reads the basis's); a blank premium mode
// reads the product's single premium.
void fillFIA(projection::record& row, int i) {
  static const char* strategies[] = {"fixed", "fixed|cap_1y", "cap_1y|par_2y|fixed"};
  static const char* allocations[] = {"1", "0.4|0.6", "0.5|0.25|0.25"};
  const int k = i % 3;
  const int av = 20000 + (i % 800) * 250;
  row[projection::f::issue_age] = std::to_string(45 + i % 35);
  row[projection::f::account_value] = std::to_string(av);
  row[projection::f::minimum_cash_value] = std::to_string(av * 87 / 100);
  row[projection::f::modal_premium] = i % 2 ? std::to_string(av) : "";
  row[projection::f::strategies] = strategies[k];
  std::string values, rates, returns;
  for (int s = 0; s <= k; ++s) {
    const char* sep = s ? "|" : "";
    const int share = av / (k + 1);
    values += sep + std::to_string(s < k ? share : av - share * k);  // the values sum to the account value
    rates += sep + (s == 1 ? std::string() : "0.0" + std::to_string(2 + (i + s) % 6));
    returns += sep + std::string(s == 0 ? "0" : "0.01" + std::to_string(i % 10));
  }
  row[projection::f::strategy_values] = values;
  row[projection::f::strategy_current_rates] = rates;
  row[projection::f::term_months_elapsed] = std::to_string(i % 12);
  row[projection::f::strategy_term_returns_to_date] = returns;
  row[projection::f::strategy_premium_allocation] = allocations[k];
}

// Writes an n-row file in the standard format, each row filled by `fill`,
// and returns its path.
std::string writeInforceFile(int n, void (*fill)(projection::record&, int), const char* keep) {
  char path[] = "/tmp/qv_inforce_bench_XXXXXX";
  FILE* f = nullptr;
  if (keep != nullptr) {
    f = std::fopen(keep, "w");
    FILE* kinds = std::fopen((std::string(keep) + ".kinds").c_str(), "w");
    if (f == nullptr || kinds == nullptr) std::abort();
    for (const projection::fieldDef& d : projection::inforceFields()) {
      std::fprintf(kinds, "%s,%s\n", std::string(d.name).c_str(), std::string(layout::String(d.kind)).c_str());
    }
    std::fclose(kinds);
  } else {
    const int fd = mkstemp(path);
    if (fd < 0) std::abort();
    f = fdopen(fd, "w");
  }
  const auto fields = projection::inforceFields();
  for (size_t i = 0; i < fields.size(); ++i) std::fprintf(f, "%s%s", i ? "," : "", std::string(fields[i].name).c_str());
  std::fputc('\n', f);
  projection::record row;
  std::string line;
  for (int i = 0; i < n; ++i) {
    for (std::string& c : row) c.clear();
    fillCommon(row, i);
    fill(row, i);
    line.clear();
    for (size_t k = 0; k < row.size(); ++k) {
      if (k) line += ',';
      line += row[k];
    }
    line += '\n';
    std::fputs(line.c_str(), f);
  }
  std::fclose(f);
  return keep != nullptr ? std::string(keep) : std::string(path);
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
  const std::string product = argc > 2 ? argv[2] : "term";
  if (n <= 0 || (product != "term" && product != "fia")) {
    std::fprintf(stderr, "usage: qv_bench_projection ROWS [term|fia] [FILE]\n");
    return 2;
  }
  const char* keepPath = argc > 3 ? argv[3] : nullptr;
  const std::string path = writeInforceFile(n, product == "fia" ? fillFIA : fillTerm, keepPath);
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return 1;
  auto source = [f](std::span<char> buf) -> base::Result<size_t> { return std::fread(buf.data(), 1, buf.size(), f); };
  auto r = projection::InforceReader::New(source, projection::StandardLayout());
  if (!r) {
    std::fprintf(stderr, "%s\n", r.error().Message().c_str());
    return 1;
  }
  projection::InforceReader& reader = **r;
  if (struct stat st{}; stat(path.c_str(), &st) == 0) reader.SetInputBytes(st.st_size);
  if (base::Error err = reader.SetProduct(product)) return 1;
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
  int64_t strategyEntries = 0;
  for (;;) {
    base::Result<projection::ModelPoint> mp = reader.Next();
    if (!mp) {
      if (base::Is(mp.error(), base::ErrEOF())) break;
      std::fprintf(stderr, "%s\n", mp.error().Message().c_str());
      return 1;
    }
    ++records;
    faces += mp->Face + mp->AccountValue.Value;
    strategyEntries += static_cast<int64_t>(mp->FIA.Strategies.size());
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fclose(f);
  if (keepPath == nullptr) unlink(path.c_str());
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("%s rows %d: %lld records, %lld left out, %lld rejected in %.2f s: %.0f rows/s; peak RSS %.1f MiB; "
              "id set %.1f bytes per id (face and account value total %.0f, %lld strategy entries)\n",
              product.c_str(), n, static_cast<long long>(records), static_cast<long long>(reader.Stats().LeftOut),
              static_cast<long long>(rejected), seconds, n / seconds, ru.ru_maxrss / 1024.0,
              records ? static_cast<double>(reader.IDBytes()) / records : 0.0, faces,
              static_cast<long long>(strategyEntries));
  if (rejected) std::printf("first rejection: %s\n", firstRejection.c_str());
  return 0;
}
