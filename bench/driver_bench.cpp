// The whole run of a generated in-force of two lines (term and whole life,
// half the records each), grouped and seriatim, against the engine's Run
// alone on the same records held in memory. Each measure runs in a process
// of its own, so its peak memory is its own.
//
//   qv_bench_driver [records=100000] [workers=8]
//   mode      records  seconds  peak MB  written MB
//
// "read" is the time of reading the in-force files into memory alone (the
// engine row's records), so the run's own cost shows beside both.
//
// Loading, preparing, observing and writing are the run's time less the
// engine's on the same records.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/io.h"
#include "engine/run.h"
#include "modelpoint/record_catalogue.h"
#include "runner/held.h"
#include "runner/line_prep.h"
#include "runner/load.h"
#include "runner/run.h"

namespace fs = std::filesystem;
using namespace quorvelin;

namespace {

void writeFile(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

// An in-force file of `n` records through the standard layout.
std::string inforce(const std::string& prefix, int64_t n, bool term) {
  const std::vector<std::string> cols = projection::StandardLayout().Layout().FieldNames();
  std::map<std::string, size_t> at;
  for (size_t i = 0; i < cols.size(); ++i) at[cols[i]] = i;
  std::string out;
  for (size_t i = 0; i < cols.size(); ++i) out += (i ? "," : "") + cols[i];
  out += "\n";
  std::vector<std::string> row(cols.size());
  for (int64_t i = 0; i < n; ++i) {
    std::fill(row.begin(), row.end(), "");
    auto set = [&](const char* k, std::string v) { row[at.at(k)] = std::move(v); };
    set("id", prefix + std::to_string(i));
    set("plan_code", prefix + std::to_string(i % 10));
    set("sex", i % 2 ? "F" : "M");
    const int64_t age = 25 + i % 35;
    set("issue_age", std::to_string(age));
    set("issue_date", std::to_string(2010 + i % 14) + "-" + (i % 12 < 9 ? "0" : "") + std::to_string(1 + i % 12) + "-15");
    set("face", std::to_string(50000 + 25000 * (i % 17)));
    set("policy_count", "1");
    set("premium_mode", "annual");
    set("modal_premium", std::to_string(200 + 13 * (i % 40)));
    set("pay_years", term ? "20" : "40");
    if (term) set("coverage_years", "20");
    set("face_growth", "0");
    set("rop", "N");
    set("graded", "N");
    for (size_t c = 0; c < row.size(); ++c) out += (c ? "," : "") + row[c];
    out += "\n";
  }
  return out;
}

void writeModel(const fs::path& m, int64_t records) {
  std::string q = "attained_age,rate\n";
  for (int a = 0; a <= 120; ++a) {
    double r = 0.00006;
    for (int k = 0; k < a; ++k) r *= 1.095;
    q += std::to_string(a) + "," + std::to_string(a < 120 && r < 1 ? r : 1.0) + "\n";
  }
  writeFile(m / "tables/mortality.csv", q);
  const std::string basis =
      "discount_rate: 0.04\nmortality:\n  table: ../tables/mortality.csv\nlapse:\n  rates_by_policy_year: [0.08, "
      "0.06, 0.05, 0.04]\nexpenses:\n  per_policy_annual: 60\ncommissions:\n  upfront_pct_of_premium: 0.8\n";
  writeFile(m / "assumptions/term.yaml", basis);
  writeFile(m / "assumptions/wl.yaml", basis);
  writeFile(m / "inforce/term.csv", inforce("T", records / 2, true));
  writeFile(m / "inforce/wl.csv", inforce("W", records - records / 2, false));
  writeFile(m / "config/projection.yaml",
            "valuation_date: 2024-12-31\nhorizon_years: 20\nlines_of_business:\n"
            "  - {name: term, product: term, inforce: ../inforce/term.csv, inforce_layout: builtin:standard, "
            "assumptions: ../assumptions/term.yaml}\n"
            "  - {name: wl, product: whole_life, inforce: ../inforce/wl.csv, inforce_layout: builtin:standard, "
            "assumptions: ../assumptions/wl.yaml}\n");
  writeFile(m / "config/run.yaml",
            "projection: projection.yaml\nreserves: none\nnonforfeiture: none\nfinancials: none\nout: ../output\n"
            "lines: []\ndetail: \"\"\npolicy_summary: false\nseriatim: false\n");
}

runner::Options optionsOf(const fs::path& m, int64_t workers, bool seriatim) {
  const std::string file = (m / "config/run.yaml").string();
  base::Result<runner::RunFile> rf = runner::LoadRunFile(file);
  if (!rf) {
    std::fprintf(stderr, "%s\n", rf.error().Message().c_str());
    std::exit(1);
  }
  runner::Options o = rf->Options(file);
  o.Workers = workers;
  o.Seriatim = seriatim;
  o.Out = (m / ("out-" + std::to_string(seriatim))).string();
  return o;
}

double seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int64_t bytesUnder(const fs::path& dir) {
  int64_t n = 0;
  if (!fs::exists(dir)) return 0;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) n += static_cast<int64_t>(e.file_size());
  }
  return n;
}

// The whole run; prints seconds and bytes written.
int wholeRun(const fs::path& m, int64_t workers, bool seriatim) {
  runner::Options o = optionsOf(m, workers, seriatim);
  std::ostringstream log;
  o.Log = &log;
  const auto start = std::chrono::steady_clock::now();
  base::Error err = runner::Run({}, o);
  const double secs = seconds(start);
  if (err) {
    std::fprintf(stderr, "%s\n%s", err.Message().c_str(), log.str().c_str());
    return 1;
  }
  std::printf("%.3f %lld\n", secs, static_cast<long long>(bytesUnder(o.Out)));
  return 0;
}

// The engine's Run alone over both lines' records, read into memory first;
// with `readOnly` the time of that read instead.
int engineAlone(const fs::path& m, int64_t workers, bool readOnly) {
  runner::Options o = optionsOf(m, workers, true);
  base::Result<runner::loadedRun> run = runner::load(o);
  if (!run) {
    std::fprintf(stderr, "%s\n", run.error().Message().c_str());
    return 1;
  }
  double secs = 0, readSecs = 0;
  for (const projection::Line& line : run->lines) {
    base::Result<std::unique_ptr<runner::preparedLine>> pl = runner::prepareLine(line, run->s);
    if (!pl) return 1;
    const auto readStart = std::chrono::steady_clock::now();
    base::Result<runner::openedInforce> in = (*pl)->openInforce(run->s);
    if (!in) return 1;
    std::vector<projection::ModelPoint> records;
    for (;;) {
      base::Result<projection::ModelPoint> mp = in->reader->Next();
      if (!mp) break;
      records.push_back(std::move(*mp));
    }
    (void)in->file->Close();
    readSecs += seconds(readStart);
    runner::heldSource src(records);
    engine::RunOptions ro{.Workers = workers,
                          .GroupBy = [](const projection::ModelPoint& mp) { return mp.PlanCode; }};
    const auto start = std::chrono::steady_clock::now();
    base::Result<engine::RunResult> r = (*pl)->engine->Run({}, src, ro);
    secs += seconds(start);
    if (!r) return 1;
  }
  std::printf("%.3f 0\n", readOnly ? readSecs : secs);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int64_t records = argc > 1 ? std::atoll(argv[1]) : 100'000;
  const int64_t workers = argc > 2 ? std::atoll(argv[2]) : 8;
  char tmpl[] = "/tmp/qv-bench-driver-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  const fs::path m = tmpl;
  writeModel(m, records);

  std::printf("%-10s %8s %9s %8s %11s\n", "mode", "records", "seconds", "peak MB", "written MB");
  for (const char* mode : {"read", "engine", "seriatim", "grouped"}) {
    std::fflush(stdout);  // the child must not print the parent's buffer again
    int fds[2];
    if (pipe(fds) != 0) return 1;
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(fds[1], 1);
      const std::string mo = mode;
      const int rc = mo == "engine" || mo == "read" ? engineAlone(m, workers, mo == "read")
                                                    : wholeRun(m, workers, mo == "seriatim");
      std::fflush(stdout);
      std::_Exit(rc);
    }
    close(fds[1]);
    char buf[256] = {};
    const ssize_t got = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    double secs = 0;
    long long written = 0;
    if (got <= 0 || std::sscanf(buf, "%lf %lld", &secs, &written) != 2 || status != 0) {
      std::printf("%-10s failed (status %d): %s\n", mode, status, buf);
      continue;
    }
    std::printf("%-10s %8lld %9.3f %8.1f %11.1f\n", mode, static_cast<long long>(records), secs,
                static_cast<double>(ru.ru_maxrss) / 1024.0, static_cast<double>(written) / 1048576.0);
  }
  fs::remove_all(m);
  return 0;
}
