#include "gui/runs.h"

#include <algorithm>
#include <charconv>

#include "base/path.h"
#include "base/strings.h"
#include "gui/files.h"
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

}  // namespace quorvelin::gui
