#include "gui/valuations_home.h"

#include <cstdint>
#include <map>
#include <utility>

#include "base/path.h"
#include "base/strings.h"
#include "gui/server.h"
#include "platform/sha256.h"
#include "runner/line_log.h"

namespace quorvelin::gui {

namespace {

// The text cut into lines, each keeping its line break.
std::vector<std::string_view> linesKeepingBreaks(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    const size_t n = nl == std::string_view::npos ? text.size() : nl + 1;
    out.push_back(text.substr(0, n));
    text.remove_prefix(n);
  }
  return out;
}

bool blankLine(std::string_view line) {
  return line.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

bool staysInBlock(std::string_view line) {
  return blankLine(line) || line.starts_with(' ') || line.starts_with('\t') || line.starts_with("- ");
}

std::string counted(int64_t n, std::string_view one, std::string_view many) {
  return runner::thousands(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace

valuationsSplit valuationsBlock(std::string_view text) {
  const std::vector<std::string_view> lines = linesKeepingBreaks(text);
  size_t start = 0;
  while (start < lines.size() && !lines[start].starts_with("valuations:")) ++start;
  valuationsSplit s;
  if (start == lines.size()) {
    s.before = std::string(text);
    return s;
  }
  size_t end = start + 1;
  while (end < lines.size() && staysInBlock(lines[end])) ++end;
  while (end > start + 1 && blankLine(lines[end - 1])) --end;
  s.found = true;
  for (size_t i = 0; i < lines.size(); ++i) (i < start ? s.before : i < end ? s.block : s.after) += lines[i];
  return s;
}

std::string withoutValuations(std::string_view text) {
  valuationsSplit s = valuationsBlock(text);
  return s.before + s.after;
}

bool Server::sameModel(Files& fs, const std::string& path, const std::string& now, const std::string& recorded) {
  const std::string model = modelPath();
  if (model.empty() || base::filepath::Clean(model) != base::filepath::Clean(path)) return false;
  // The table is replaced whole on every change, so the copy needs no lock
  // while the chain is followed.
  const std::map<std::string, std::string> edits = Prefs().model_edits;
  std::string at = now;
  for (int step = 0; step < 256; ++step) {
    auto it = edits.find(at);
    if (it == edits.end()) break;
    if (it->second == recorded) return true;
    at = it->second;
  }
  base::Result<std::string> text = fs.Read(path);
  if (!text) return false;
  return platform::SHA256Hex(withoutValuations(*text)) == recorded;
}

std::string homeSummary(const std::vector<std::string>& projectionStates, const std::vector<homeValuation>& valuations) {
  std::vector<std::string> parts;
  const bool withValuations = !valuations.empty();
  if (withValuations) parts.push_back(counted(static_cast<int64_t>(valuations.size()), "valuation", "valuations"));
  parts.push_back(counted(static_cast<int64_t>(projectionStates.size()), "projection", "projections"));
  int64_t stale = 0, notRun = 0;
  for (const std::string& s : projectionStates) {
    if (s == "failed" || s == "untracked" || s == "out_of_date") ++stale;
    if (s == "not_run") ++notRun;
  }
  size_t words = parts.size();
  if (withValuations) {
    if (stale > 0) parts.push_back(counted(stale, "projection", "projections") + " out of date");
    if (notRun > 0) parts.push_back(counted(notRun, "projection", "projections") + " not run");
  } else {
    if (stale > 0) parts.push_back(std::to_string(stale) + " out of date");
    if (notRun > 0) parts.push_back(std::to_string(notRun) + " not run yet");
  }
  const std::pair<std::string_view, std::string_view> kinds[] = {
      {"out_of_date", " out of date"}, {"not_run", " not run"}, {"running", " running"}, {"", " could not be read"}};
  for (const auto& [state, tail] : kinds) {
    int64_t n = 0;
    for (const homeValuation& v : valuations) n += v.state == state ? 1 : 0;
    if (n > 0) parts.push_back(counted(n, "valuation", "valuations") + std::string(tail));
  }
  if (parts.size() == words && (!projectionStates.empty() || withValuations)) parts.push_back("all up to date");
  return base::Join(parts, " · ");
}

}  // namespace quorvelin::gui
