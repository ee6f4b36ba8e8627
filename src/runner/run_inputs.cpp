#include "runner/run_inputs.h"

#include <array>
#include <chrono>

#include "base/csv.h"
#include "base/path.h"
#include "base/strings.h"
#include "base/walltime.h"
#include "platform/atomic_write.h"
#include "platform/files.h"
#include "platform/sha256.h"
#include "yamlx/open.h"

namespace quorvelin::runner {

namespace {

std::string absoluteOf(const std::string& path) {
  base::Result<std::string> abs = base::filepath::Abs(path);
  return abs ? *abs : path;
}

}  // namespace

runInputs runInputs::New() {
  runInputs r;
  r.root_ = std::make_shared<data>();
  return r;
}

runInputs runInputs::root() const {
  runInputs r;
  r.root_ = root_;
  return r;
}

runInputs runInputs::scoped(std::string scope) const {
  runInputs r;
  if (!root_) return r;
  r.root_ = root_;
  r.scope_ = std::move(scope);
  return r;
}

void runInputs::addHashed(std::string_view role, std::string_view path, std::string_view sha) const {
  if (!root_) return;
  const std::string trimmed = base::TrimSpace(path);
  if (trimmed.empty() || trimmed == "none" || trimmed.starts_with("builtin:")) return;
  const std::string abs = absoluteOf(trimmed);
  std::lock_guard<std::mutex> lock(root_->mu);
  if (!scope_.empty()) root_->reads[scope_].insert(abs);
  if (auto it = root_->at.find(abs); it != root_->at.end()) {
    inputRow& row = root_->files[it->second];
    if (row.sha.empty()) row.sha = std::string(sha);
    return;
  }
  root_->at.emplace(abs, root_->files.size());
  root_->files.push_back({std::string(role), abs, std::string(sha)});
}

void runInputs::addAll(std::string_view role, const std::vector<std::string>& paths) const {
  for (const std::string& p : paths) add(role, p);
}

void runInputs::noteHash(std::string_view role, std::string_view text, std::string_view sha) const {
  if (!root_) return;
  std::lock_guard<std::mutex> lock(root_->mu);
  root_->notes.push_back({std::string(role), std::string(text), std::string(sha)});
}

void runInputs::notOpened(std::string_view path) const {
  if (!root_) return;
  const std::string abs = absoluteOf(std::string(path));
  std::lock_guard<std::mutex> lock(root_->mu);
  root_->unopened.insert(abs);
}

void runInputs::basis(const assumptions::Basis* b) const {
  if (!root_ || b == nullptr) return;
  addAll("assumptions", b->SourceFiles);
  for (const yamlx::PathValue& f : b->InputFiles)
    add(f.Key.find("_scenarios") != std::string::npos ? "scenarios" : "table", f.Path);
}

std::vector<inputRow> runInputs::files() const {
  if (!root_) return {};
  std::lock_guard<std::mutex> lock(root_->mu);
  return root_->files;
}

std::set<std::string> runInputs::reads(const std::string& scope) const {
  if (!root_) return {};
  std::lock_guard<std::mutex> lock(root_->mu);
  auto it = root_->reads.find(scope);
  return it == root_->reads.end() ? std::set<std::string>() : it->second;
}

std::vector<inputRow> runInputs::final() const {
  if (!root_) return {};
  std::lock_guard<std::mutex> lock(root_->mu);
  return root_->final;
}

base::Result<std::string> fileSHA256(const std::string& path) {
  QV_ASSIGN_OR_RETURN(std::string bytes, yamlx::ReadFile(path));
  return platform::SHA256Hex(bytes);
}

base::Error runInputs::write(const std::string& dir, const std::string& version) const {
  if (!root_ || dir.empty()) return {};
  std::vector<inputRow> files;
  std::vector<std::array<std::string, 3>> notes;
  {
    std::lock_guard<std::mutex> lock(root_->mu);
    files = root_->files;
    notes = root_->notes;
  }
  base::csv::Writer w;
  QV_TRY(w.Write({"role", "file", "size_bytes", "modified", "sha256"}));
  QV_TRY(w.Write({"program", "quorvelin " + (version.empty() ? std::string("dev") : version), "", "", ""}));
  for (const auto& n : notes) QV_TRY(w.Write({n[0], n[1], "", "", n[2]}));
  for (inputRow& f : files) {
    base::Result<platform::FileInfo> st = platform::Stat(f.path);
    if (!st) return base::Errorf("run_inputs.csv: %w", st.error());
    if (f.sha.empty()) {
      base::Result<std::string> sha = fileSHA256(f.path);
      if (!sha) return base::Errorf("run_inputs.csv: %w", sha.error());
      f.sha = *sha;
    }
    const int64_t sec = std::chrono::floor<std::chrono::seconds>(st->ModTime.time_since_epoch()).count();
    QV_TRY(w.Write({f.role, f.path, std::to_string(st->Size), base::FormatRFC3339(base::Time::Unix(sec, 0)), f.sha}));
  }
  // Written whole under a temporary name and moved into place, so a failure
  // leaves no partial file.
  QV_TRY(platform::WriteFileAtomic(base::filepath::Join({dir, "run_inputs.csv"}), w.String(), 0644));
  std::lock_guard<std::mutex> lock(root_->mu);
  root_->final = std::move(files);
  return {};
}

}  // namespace quorvelin::runner

namespace quorvelin::runner {

void runInputs::keyResult(std::string_view sensitivity, std::string_view line, int64_t scenario,
                          std::string_view key, bool reused) const {
  if (!root_) return;
  std::lock_guard<std::mutex> lock(root_->mu);
  const resultKey k{std::string(key), reused};
  root_->keys[{std::string(sensitivity), std::string(line), scenario}] = k;
  root_->keys[{std::string(sensitivity), std::string(line), -1}] = k;
}

void runInputs::setScenarios(const std::vector<int64_t>& nums) const {
  if (!root_) return;
  std::lock_guard<std::mutex> lock(root_->mu);
  root_->scenarioNums = nums;
}

void runInputs::setSensitivityLines(std::string_view name, const std::vector<std::string>& lines) const {
  if (!root_) return;
  std::lock_guard<std::mutex> lock(root_->mu);
  root_->sensLines[std::string(name)] = lines;
}

void runInputs::solve(const earnedSolve& rec) const {
  if (!root_) return;
  std::lock_guard<std::mutex> lock(root_->mu);
  root_->solves.push_back(rec);
}

std::vector<earnedSolve> runInputs::solves() const {
  if (!root_) return {};
  std::lock_guard<std::mutex> lock(root_->mu);
  return root_->solves;
}

std::pair<int64_t, int64_t> runInputs::flagged() const {
  if (!root_) return {0, 0};
  std::lock_guard<std::mutex> lock(root_->mu);
  // Segment records of one solve share its sensitivity, scenario and status.
  std::set<std::tuple<std::string, int64_t, std::string>> seen;
  int64_t notSettled = 0, failed = 0;
  for (const earnedSolve& s : root_->solves) {
    if (s.status != "not_settled" && s.status != "failed") continue;
    if (!seen.insert({s.sensitivity, s.scenario, s.status}).second) continue;
    (s.status == "failed" ? failed : notSettled)++;
  }
  return {notSettled, failed};
}

}  // namespace quorvelin::runner
