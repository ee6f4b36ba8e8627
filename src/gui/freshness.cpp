#include "gui/freshness.h"

#include <array>
#include <chrono>

#include "base/csv.h"
#include "base/format.h"
#include "base/path.h"
#include "base/strconv.h"
#include "base/strings.h"
#include "base/walltime.h"
#include "gui/errors.h"
#include "gui/server.h"
#include "platform/sha256.h"

namespace quorvelin::gui {

std::string recordedModTime(platform::FileTime t) {
  const int64_t sec = std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count();
  return base::FormatRFC3339(base::Time::Unix(sec, 0));
}

base::Result<std::string> hashCache::sum(Files& fs, const std::string& path, const platform::FileInfo& info) {
  {
    std::lock_guard lock(mu_);
    auto it = at_.find(path);
    if (it != at_.end() && it->second.size == info.Size && it->second.mod == info.ModTime) return it->second.sha;
  }
  QV_ASSIGN_OR_RETURN(platform::File f, fs.Open(path));
  platform::SHA256 h;
  std::array<char, 64 * 1024> buf;
  for (;;) {
    QV_ASSIGN_OR_RETURN(size_t n, f.Read(buf));
    if (n == 0) break;
    h.Update(std::string_view(buf.data(), n));
  }
  std::string sha = h.Hex();
  hashed_.fetch_add(1);
  std::lock_guard lock(mu_);
  at_[path] = entry{info.Size, info.ModTime, sha};
  return sha;
}

base::Result<runInputsFile> readRunInputs(Files& fs, const std::string& path) {
  QV_ASSIGN_OR_RETURN(std::string text, fs.Read(path));
  base::csv::Reader r{std::string_view(text)};
  QV_ASSIGN_OR_RETURN(auto rows, r.ReadAll());
  if (rows.size() < 2 || base::Join(rows[0], ",") != runInputsHeader) {
    return base::New("not a list of a run's inputs");
  }
  if (rows[1][0] != "program") return base::New("no program row");
  runInputsFile out;
  out.program = rows[1].size() > 1 ? rows[1][1] : "";
  for (size_t i = 2; i < rows.size(); ++i) {
    const std::vector<std::string>& row = rows[i];
    // Notes of hashes that are not files carry a role and no size.
    if (!row[0].empty() && row[2].empty()) continue;
    base::Result<int64_t> size = base::ParseInt(row[2], 10, 64);
    if (row[0].empty() || !size || *size < 0 || row[1].empty() || row[4].size() != 64) {
      return base::Errorf("row %d does not read", static_cast<int64_t>(i + 1));
    }
    out.inputs.push_back(runInput{row[0], row[1], row[3], row[4], *size});
  }
  return out;
}

std::optional<runner::Manifest> readRunManifest(Files& fs, const std::string& dir) {
  base::Result<std::string> text = fs.Read(base::filepath::Join({dir, "run_manifest.yaml"}));
  if (!text) return std::nullopt;
  base::Result<runner::Manifest> m = runner::ParseManifest(*text, "run_manifest.yaml");
  if (!m) return std::nullopt;
  return std::move(*m);
}

std::pair<std::string, bool> baseLine(std::string_view id) {
  constexpr std::string_view prefix = "line/";
  if (!id.starts_with(prefix)) return {"", false};
  const std::string_view rest = id.substr(prefix.size());
  const size_t at = rest.find("/scenario/");
  if (at == std::string_view::npos) return {"", false};
  return {std::string(rest.substr(0, at)), true};
}

namespace {

std::set<std::string> runLines(const runner::Manifest& m) {
  std::set<std::string> lines;
  for (const runner::ManifestResult& r : m.Results) {
    if (auto [line, ok] = baseLine(r.ID); ok) lines.insert(line);
  }
  return lines;
}

}  // namespace

std::string affectedResults(Files& fs, const std::string& dir, const std::set<std::string>& changed) {
  std::optional<runner::Manifest> m = readRunManifest(fs, dir);
  if (!m) return "";
  const std::set<std::string> lines = runLines(*m);
  bool company = false;
  std::set<std::string> sensitivities;
  std::set<std::string> changedLines;
  for (const std::string& id : m->Invalidated(changed)) {
    if (auto [line, ok] = baseLine(id); ok) {
      changedLines.insert(line);
    } else if (id.starts_with("company/")) {
      company = true;
    } else if (id.starts_with("sensitivity/")) {
      std::vector<std::string> parts = base::Split(id, "/");
      if (parts.size() >= 3) sensitivities.insert(parts[1]);
    }
  }
  std::vector<std::string> parts;
  if (!changedLines.empty()) {
    parts.push_back(base::Sprintf("%d of %d %s", static_cast<int64_t>(changedLines.size()),
                                  static_cast<int64_t>(lines.size()), lines.size() == 1 ? "line" : "lines"));
  }
  if (company) parts.push_back("the company statements");
  if (!sensitivities.empty()) {
    parts.push_back(base::Sprintf("%d %s", static_cast<int64_t>(sensitivities.size()),
                                  sensitivities.size() == 1 ? "sensitivity" : "sensitivities"));
  }
  return base::Join(parts, " and ");
}

std::string Server::changed(Files& fs, const runInput& in) {
  base::Result<platform::FileInfo> st = fs.Stat(in.path);
  if (!st) return base::Is(st.error(), platform::ErrNotExist()) ? "removed" : "changed";
  if (st->IsDir) return "changed";
  if (st->Size == in.size && recordedModTime(st->ModTime) == in.modified) return "";
  base::Result<std::string> sha = hashes.sum(fs, in.path, *st);
  if (!sha) return "changed";
  if (*sha == in.sha) return "";
  return sameModel(fs, in.path, *sha, in.sha) ? "" : "changed";
}

freshness Server::freshnessOf(Files& fs, const std::optional<runFolder>& last, const std::string& modelFolder,
                              const std::string& version) {
  freshness f;
  if (!last) {
    f.state = "not_run";
    return f;
  }
  if (!last->incomplete.empty()) {
    f.state = "failed";
    f.title = last->incomplete;
    return f;
  }
  base::Result<runInputsFile> in = readRunInputs(fs, base::filepath::Join({last->dir, "run_inputs.csv"}));
  if (!in) {
    f.state = "untracked";
    f.title = base::Is(in.error(), platform::ErrNotExist())
                  ? "This run was made before Quorvelin recorded the files a run reads."
                  : "run_inputs.csv: " + uiMessage(in.error()).text;
    return f;
  }
  std::vector<std::string> lines;
  if (in->program != "quorvelin " + (version.empty() ? std::string("dev") : version)) {
    f.updated = true;
    lines.push_back("Quorvelin was updated");
  }
  std::set<std::string> changedHashes;
  for (const runInput& input : in->inputs) {
    const std::string how = changed(fs, input);
    if (how.empty()) continue;
    changedHashes.insert(input.sha);
    if (f.changes.size() >= 10) {
      f.more++;
      continue;
    }
    std::string shown = input.path;
    if (!modelFolder.empty()) {
      base::Result<std::string> rel = base::filepath::Rel(modelFolder, input.path);
      if (rel && *rel != ".." && !rel->starts_with("../")) shown = *rel;
    }
    f.changes.push_back(freshChange{shown, input.role, how});
    lines.push_back(shown + " " + how);
  }
  if (lines.empty()) {
    f.state = "up_to_date";
    return f;
  }
  f.state = "out_of_date";
  f.first = lines.front();
  f.results = affectedResults(fs, last->dir, changedHashes);
  if (!f.results.empty()) lines.push_back("Out of date: " + f.results);
  if (f.more > 0) lines.push_back(base::Sprintf("and %d more", f.more));
  f.title = base::Join(lines, "\n");
  return f;
}

void scopeFreshness(Files& fs, freshness& f, const std::optional<runFolder>& last,
                    const std::vector<std::string>& scopeLines, const std::string& label) {
  if (!last || (f.state != "up_to_date" && f.state != "out_of_date")) return;
  std::optional<runner::Manifest> m = readRunManifest(fs, last->dir);
  if (!m) return;
  const std::set<std::string> ran = runLines(*m);
  bool same = scopeLines.size() == ran.size();
  for (const std::string& l : scopeLines) same = same && ran.contains(l);
  if (same) return;
  const std::string reason = label.empty() ? std::string("the products this projection runs changed")
                                           : "the products in " + label + " changed";
  f.changes.insert(f.changes.begin(), freshChange{"Structure › Mapping", "structure", "changed"});
  if (f.state == "up_to_date") {
    f.state = "out_of_date";
    f.title.clear();
  }
  f.first = reason;
  f.title = f.title.empty() ? reason : reason + "\n" + f.title;
}

}  // namespace quorvelin::gui
