// A line's in-force file read as a projection reads it, against a bare read
// of the same file. "bare" drains the in-force reader alone; "observed"
// reads through the SHA-256, the load report, the grouping with its groups
// file and a capture of the grouped records, as a line projected more than
// once does. The modes in between add one observer at a time. Run each as
// its own process, so that the peak resident set size belongs to that read
// alone:
//
//   qv_bench_line_prep 1000000 bare
//   qv_bench_line_prep 1000000 hashed     # and the SHA-256
//   qv_bench_line_prep 1000000 reported   # and the load report
//   qv_bench_line_prep 1000000 observed   # and grouping, the groups file and the capture
//   qv_bench_line_prep 1000000 raw        # observed, the capture holding every record too
//
// prints records per second and the peak RSS.
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "runner/grouping.h"
#include "runner/held.h"
#include "runner/line_prep.h"
#include "runner/load_report.h"

namespace {

using namespace quorvelin;

void writeFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Term records of 40 ages, two sexes, smoker status, three classes and three
// plans, so that grouping compresses them.
std::string writeInforce(const std::string& dir, int n) {
  const std::string path = dir + "/inforce.csv";
  std::ofstream out(path);
  out << "id,sex,smoker,class,age,issued,face,count,plan,premium,mode\n";
  const char* const classes[] = {"standard", "preferred", "super_preferred"};
  for (int i = 0; i < n; ++i) {
    out << 'P' << i << ',' << (i % 2 ? 'F' : 'M') << ',' << (i % 10 == 0 ? "S" : "NS") << ',' << classes[i % 3]
        << ',' << 25 + i % 40 << ",2015-0" << 1 + i % 9 << "-15," << 100000 + (i % 5) * 50000 << ",1,T"
        << 10 * (1 + i % 3) << ',' << 500 + (i % 5) * 250 << ",annual\n";
  }
  return path;
}

int64_t drain(projection::Source& src) {
  int64_t n = 0;
  for (;;) {
    base::Result<projection::ModelPoint> mp = src.Next();
    if (!mp) {
      if (!base::Is(mp.error(), base::ErrEOF())) {
        std::fprintf(stderr, "%.300s\n", mp.error().Message().c_str());
        std::exit(1);
      }
      return n;
    }
    ++n;
  }
}

struct readCounts {
  int64_t read = 0, points = 0;
  std::string groupedLine;
};

// The measured read, a function of its own so that a profiler can count it
// alone (callgrind --toggle-collect='*measuredRead*').
[[gnu::noinline]] readCounts measuredRead(runner::preparedLine& pl, const runner::shared& sh, const std::string& mode,
                                      const projection::Line& line, base::Date valuation, const std::string& out) {
  base::Result<runner::openedInforce> in = pl.openInforce(sh);
  if (!in) {
    std::fprintf(stderr, "%s\n", in.error().Message().c_str());
    std::exit(1);
  }
  int64_t read = 0, points = 0;
  std::string groupedLine;
  if (mode == "bare" || mode == "hashed") {
    read = drain(*in->reader);
  } else if (mode == "reported") {
    runner::loadReport rep = runner::newLoadReport(valuation, {}, line);
    runner::recordingSource observed(*in->reader, [&](const projection::ModelPoint& mp) { rep.observe(mp); });
    (void)drain(observed);
    read = rep.total.records;
  } else {
    runner::loadReport rep = runner::newLoadReport(valuation, {}, line);
    auto budget = std::make_shared<runner::heldBudget>();
    runner::capture capt("bench", {}, mode == "raw", budget);
    runner::recordingSource observed(*in->reader, [&](const projection::ModelPoint& mp) {
      rep.observe(mp);
      capt.addRaw(mp);
    });
    std::ostringstream log;
    base::Result<runner::groupedRecords> g = runner::groupRecords(*pl.engine, observed, "", out, log, &capt);
    if (!g) {
      std::fprintf(stderr, "%s\n", g.error().Message().c_str());
      std::exit(1);
    }
    points = drain(*g->source);
    if (base::Error err = g->files.close()) {
      std::fprintf(stderr, "%s\n", err.Message().c_str());
      std::exit(1);
    }
    capt.finish(pl, *in->reader);
    rep.stats = in->reader->Stats();
    read = rep.total.records;
    groupedLine = log.str();
  }
  (void)in->file->Close();
  return {read, points, groupedLine};
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const std::string mode = argc > 2 ? argv[2] : "observed";
  if (n <= 0 || (mode != "bare" && mode != "hashed" && mode != "reported" && mode != "observed" && mode != "raw")) {
    std::fprintf(stderr, "usage: qv_bench_line_prep ROWS bare|hashed|reported|observed|raw\n");
    return 2;
  }
  char tmpl[] = "/tmp/qv-bench-line-prep-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  const std::string dir = tmpl;
  std::string rates = "issue_age,policy_year,rate\n";
  for (int age = 25; age < 65; ++age) rates += std::to_string(age) + ",1,0.001\n";
  writeFile(dir + "/q.csv", rates);
  writeFile(dir + "/liability.yaml", "mortality:\n  table: q.csv\n");
  writeFile(dir + "/layout.yaml",
            "name: admin\nfile: {type: delimited, header: true}\nfields:\n  id: {column: id}\n  sex: {column: sex}\n"
            "  smoker: {column: smoker}\n  uw_class: {column: class}\n  issue_age: {column: age}\n"
            "  issue_date: {column: issued}\n  face: {column: face}\n  policy_count: {column: count}\n"
            "  plan_code: {column: plan}\n  modal_premium: {column: premium}\n  premium_mode: {column: mode}\n");
  projection::Line line;
  line.Name = "term";
  line.Product = "term";
  line.Assumptions = dir + "/liability.yaml";
  line.InforceLayout = dir + "/layout.yaml";
  line.Inforce = writeInforce(dir, n);
  std::filesystem::create_directory(dir + "/out");

  auto settings = std::make_shared<projection::Settings>();
  settings->ValuationDate = *base::Date::FromYMD(2024, 12, 31);
  settings->HorizonYears = 1;
  runner::shared sh;
  sh.settings = settings;
  base::Result<std::unique_ptr<runner::preparedLine>> prepared = runner::prepareLine(line, sh);
  if (!prepared) {
    std::fprintf(stderr, "%s\n", prepared.error().Message().c_str());
    return 1;
  }
  runner::preparedLine& pl = **prepared;
  if (mode == "bare") pl.inforceSHA = "known";  // no digest on the bare read

  const auto start = std::chrono::steady_clock::now();
  const readCounts got = measuredRead(pl, sh, mode, line, *settings->ValuationDate, dir + "/out");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::filesystem::remove_all(dir);
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("%s: records %lld in %.2f s: %.0f records/s; model points %lld; sha256 %.12s; held %s; peak RSS %.1f MiB\n%s",
              mode.c_str(), static_cast<long long>(got.read), seconds, static_cast<double>(got.read) / seconds,
              static_cast<long long>(got.points), pl.inforceSHA.c_str(),
              pl.held ? std::to_string(pl.held->bytes >> 20).append(" MiB").c_str() : (pl.heldTooLarge ? "too large" : "none"),
              ru.ru_maxrss / 1024.0, got.groupedLine.c_str());
  return 0;
}
