#include "gui/runs.h"

#include <algorithm>
#include <charconv>

#include "base/path.h"
#include "base/strings.h"
#include "gui/files.h"
#include "gui/models.h"
#include "gui/projections.h"
#include "gui/server.h"
#include "runner/run.h"

namespace quorvelin::gui {

namespace {

constexpr std::string_view runSummaries[] = {"aggregate_summary.csv", "scenario_summary.csv",
                                             "sensitivity_summary.csv"};
constexpr std::string_view incompleteMarker = "RUN_INCOMPLETE.txt";

base::Time timeOfFile(const platform::FileTime& t) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  return base::Time::Unix(ns / 1'000'000'000, ns % 1'000'000'000).Local();
}

}  // namespace

std::pair<runFolder, bool> readRunFolder(const std::string& dir) {
  Files& fs = disk();
  runFolder rf;
  rf.dir = dir;
  bool found = false;
  auto raise = [&](const platform::FileInfo& st) {
    const base::Time t = timeOfFile(st.ModTime);
    if (t.After(rf.written)) rf.written = t;
  };
  for (std::string_view name : runSummaries) {
    base::Result<platform::FileInfo> st = fs.Stat(base::filepath::Join({dir, name}));
    if (st && !st->IsDir) {
      found = true;
      raise(*st);
    }
  }
  const std::string marker = base::filepath::Join({dir, incompleteMarker});
  if (base::Result<platform::FileInfo> st = fs.Stat(marker); st && !st->IsDir) {
    found = true;
    rf.incomplete = "the run did not finish";
    if (base::Result<std::string> text = fs.Read(marker)) rf.incomplete = runner::IncompleteReason(*text);
    raise(*st);
  }
  if (!found) return {rf, false};
  base::Result<std::vector<platform::DirEntry>> entries = fs.ReadDir(dir);
  if (!entries) return {rf, false};
  for (const platform::DirEntry& e : *entries) {
    if (!e.IsDir || e.Name.starts_with(".")) continue;
    if (e.Name == "sensitivities") {
      if (auto subs = fs.ReadDir(base::filepath::Join({dir, e.Name}))) {
        for (const platform::DirEntry& s : *subs)
          if (s.IsDir && !s.Name.starts_with(".")) rf.sensitivities.push_back(s.Name);
      }
    } else if (e.Name.starts_with("scenario_")) {
      const std::string_view rest = std::string_view(e.Name).substr(9);
      int64_t n = 0;
      auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
      if (ec == std::errc() && end == rest.data() + rest.size() && !rest.empty()) rf.scenarios.push_back(n);
    } else {
      rf.lines.push_back(e.Name);
    }
  }
  std::sort(rf.lines.begin(), rf.lines.end());
  std::sort(rf.sensitivities.begin(), rf.sensitivities.end());
  std::sort(rf.scenarios.begin(), rf.scenarios.end());
  return {rf, true};
}

runsResp listRuns(Server& srv, const std::string& dir) {
  Files& fs = disk();
  runsResp resp;
  resp.latest = srv.runFileOut();
  std::vector<std::string> candidates;
  if (!resp.latest.empty()) {
    candidates.push_back(resp.latest);
    const std::string parent = base::filepath::Dir(resp.latest);
    if (auto entries = fs.ReadDir(parent)) {
      for (const platform::DirEntry& e : *entries)
        if (e.IsDir && !e.Name.starts_with(".")) candidates.push_back(base::filepath::Join({parent, e.Name}));
    }
  }
  const prefs before = srv.Prefs();
  std::vector<std::string> kept;
  for (const std::string& o : before.outputs) {
    base::Result<platform::FileInfo> st = fs.Stat(o);
    if (st && st->IsDir) kept.push_back(o);
  }
  if (kept.size() != before.outputs.size()) {
    srv.changePrefs([&](prefs& p) {
      p.outputs = kept;
      std::erase_if(p.output_runs, [&](const auto& kv) {
        return std::find(kept.begin(), kept.end(), kv.first) == kept.end();
      });
    });
  }
  candidates.insert(candidates.end(), kept.begin(), kept.end());
  std::map<std::string, std::string> names;
  for (const projectionRow& r : projections(srv).projections) {
    if (r.out.empty()) continue;
    candidates.push_back(r.out);
    names[r.out] = r.name;
  }
  for (const auto& [folder, runFile] : srv.Prefs().output_runs) names[folder] = projectionNameOf(runFile);
  if (!dir.empty()) {
    resp.dir = absOrSame(dir);
    candidates.push_back(resp.dir);
  }
  std::vector<std::string> known = kept;
  for (const auto& kv : names) known.push_back(kv.first);
  std::vector<std::string> seen;
  for (const std::string& c : candidates) {
    const std::string folder = absOrSame(c);
    if (std::find(seen.begin(), seen.end(), folder) != seen.end()) continue;
    seen.push_back(folder);
    auto [rf, ok] = readRunFolder(folder);
    if (!ok) continue;
    if (auto it = names.find(folder); it != names.end()) rf.projection = it->second;
    std::erase_if(rf.lines, [&](const std::string& line) {
      const std::string joined = base::filepath::Join({folder, line});
      return std::find(known.begin(), known.end(), joined) != known.end();
    });
    resp.runs.push_back(std::move(rf));
  }
  std::stable_sort(resp.runs.begin(), resp.runs.end(),
                   [](const runFolder& a, const runFolder& b) { return a.written.After(b.written); });
  return resp;
}

}  // namespace quorvelin::gui
