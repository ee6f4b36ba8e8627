// The class coverage check over a generated in-force file: a line whose
// mortality table has nonsmoker blocks only, so the check counts every
// record by class (through the reduced layout, 1 MiB reads) and refuses the
// smokers. Run as its own process, so that the peak resident set size
// belongs to that run alone:
//
//   qv_bench_classes 1000000
//
// prints rows per second and the peak RSS.
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "runner/class_check.h"

namespace {

using namespace quorvelin;

void writeFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// id, sex, smoker, class, age, issue date, face, count and a few columns the
// check does not read, as an administration extract carries them.
std::string writeInforce(const std::string& dir, int n) {
  const std::string path = dir + "/inforce.csv";
  std::ofstream out(path);
  out << "id,sex,smoker,class,age,issued,face,count,plan,premium,mode,agent\n";
  const char* const classes[] = {"standard", "preferred", "super_preferred"};
  for (int i = 0; i < n; ++i) {
    out << 'P' << i << ',' << (i % 2 ? 'F' : 'M') << ',' << (i % 10 == 0 ? "S" : "NS") << ',' << classes[i % 3]
        << ',' << 25 + i % 40 << ",20" << 10 + i % 14 << "-0" << 1 + i % 9 << "-15," << 100000 + (i % 50) * 1000
        << ",1,T" << 10 * (1 + i % 3) << ',' << 500 + i % 700 << ",annual,A" << i % 977 << '\n';
  }
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 1000000;
  if (n <= 0) {
    std::fprintf(stderr, "usage: qv_bench_classes ROWS\n");
    return 2;
  }
  char tmpl[] = "/tmp/qv-bench-classes-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  const std::string dir = tmpl;
  writeFile(dir + "/q.csv", "sex,smoker,issue_age,policy_year,rate\nM,NS,40,1,0.001\nF,NS,40,1,0.002\n");
  writeFile(dir + "/liability.yaml", "mortality:\n  table: q.csv\n");
  writeFile(dir + "/layout.yaml",
            "name: admin\nfile: {type: delimited, header: true}\nfields:\n  id: {column: id}\n  sex: {column: sex}\n"
            "  smoker: {column: smoker}\n  uw_class: {column: class}\n  issue_age: {column: age}\n"
            "  issue_date: {column: issued}\n  face: {column: face}\n  policy_count: {column: count}\n"
            "  plan_code: {column: plan}\n");
  projection::Line line;
  line.Name = "term";
  line.Product = "term";
  line.Assumptions = dir + "/liability.yaml";
  line.InforceLayout = dir + "/layout.yaml";
  line.Inforce = writeInforce(dir, n);

  runner::shared s;
  const auto start = std::chrono::steady_clock::now();
  base::Error err = runner::checkClasses(runner::Options{}, s, {line});
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (const char* f : {"/q.csv", "/liability.yaml", "/layout.yaml", "/inforce.csv"}) unlink((dir + f).c_str());
  rmdir(dir.c_str());
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  const std::string msg = err.ok() ? std::string("covered") : err.Message();
  std::printf("rows %d in %.2f s: %.0f rows/s; peak RSS %.1f MiB\n%.200s\n", n, seconds, n / seconds,
              ru.ru_maxrss / 1024.0, msg.c_str());
  return 0;
}
