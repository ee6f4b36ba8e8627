#include "runner/manifest.h"

#include <algorithm>

#include "base/format.h"
#include "base/path.h"
#include "runner/outputs.h"
#include "yamlx/strict_load.h"
#include "yamlx/text/emit.h"
#include "yamlx/text/encode.h"

namespace quorvelin::runner {

std::string lineResultID(std::string_view sensitivity, std::string_view line, int64_t scenario) {
  const std::string prefix = sensitivity.empty() ? "" : base::Sprintf("sensitivity/%s/", sensitivity);
  return base::Sprintf("%sline/%s/scenario/%d", prefix, line, scenario);
}

std::string companyResultID(std::string_view sensitivity, int64_t scenario) {
  const std::string prefix = sensitivity.empty() ? "" : base::Sprintf("sensitivity/%s/", sensitivity);
  return base::Sprintf("%scompany/scenario/%d", prefix, scenario);
}

Manifest runInputs::buildManifest(const std::string& version, const std::vector<std::string>& lines,
                                  int64_t defaultScenario) const {
  Manifest m;
  m.Program = "quorvelin " + (version.empty() ? std::string("dev") : version);
  if (!root_) return m;
  std::lock_guard<std::mutex> lock(root_->mu);
  const data& d = *root_;

  std::map<std::string, std::string> hashOf;
  for (const inputRow& f : d.final) {
    hashOf[f.path] = f.sha;
    m.Inputs.push_back({f.sha, f.path, f.role});
  }
  const bool scenarioSet = !d.scenarioNums.empty();
  const std::vector<int64_t> scenarios = scenarioSet ? d.scenarioNums : std::vector<int64_t>{defaultScenario};

  auto hashes = [&](std::initializer_list<std::string> scopes) {
    std::set<std::string> out;
    for (const std::string& scope : scopes) {
      auto it = d.reads.find(scope);
      if (it == d.reads.end()) continue;
      for (const std::string& path : it->second)
        if (auto h = hashOf.find(path); h != hashOf.end()) out.insert(h->second);
    }
    return std::vector<std::string>(out.begin(), out.end());
  };
  auto keyOf = [&](const std::string& sens, const std::string& line, int64_t k) -> resultKey {
    auto find = [&](int64_t at) -> const resultKey* {
      auto it = d.keys.find({sens, line, at});
      return it == d.keys.end() ? nullptr : &it->second;
    };
    const resultKey* r = scenarioSet ? find(k) : find(-1);
    if (r == nullptr && scenarioSet) r = find(0);  // a result that does not depend on the scenario
    return r != nullptr ? *r : resultKey{};
  };
  auto lcf = [&](std::string id, std::vector<std::string> reads, const resultKey& key) {
    ManifestResult r;
    r.ID = std::move(id);
    r.Kind = "lcf";
    r.Key = key.hash;
    r.Reads = std::move(reads);
    r.Reused = key.reused;
    m.Results.push_back(std::move(r));
  };
  auto company = [&](std::string id, std::vector<std::string> reads, std::vector<std::string> uses) {
    ManifestResult r;
    r.ID = std::move(id);
    r.Kind = "company";
    r.Reads = std::move(reads);
    r.Uses = std::move(uses);
    m.Results.push_back(std::move(r));
  };

  for (int64_t k : scenarios) {
    std::vector<std::string> uses;
    for (const std::string& line : lines) {
      uses.push_back(lineResultID("", line, k));
      lcf(uses.back(), hashes({"run", "line/" + line}), keyOf("", line, k));
    }
    company(companyResultID("", k), hashes({"run", "company"}), std::move(uses));
  }
  for (const auto& [s, reprojected] : d.sensLines) {  // a std::map: names ascending
    const std::string scope = "sensitivity/" + s;
    for (int64_t k : scenarios) {
      std::vector<std::string> uses;
      for (const std::string& line : lines) {
        if (std::find(reprojected.begin(), reprojected.end(), line) == reprojected.end()) {
          uses.push_back(lineResultID("", line, k));
          continue;
        }
        uses.push_back(lineResultID(s, line, k));
        lcf(uses.back(), hashes({"run", "sensitivities", scope, scope + "/line/" + line}), keyOf(s, line, k));
      }
      company(companyResultID(s, k), hashes({"run", "sensitivities", scope, scope + "/company"}), std::move(uses));
    }
  }
  return m;
}

namespace {

// One list entry: the record's body indented under "  - ".
base::Error appendEntry(std::string& out, const base::Result<std::string>& body) {
  if (!body) return body.error();
  bool first = true;
  size_t at = 0;
  while (at < body->size()) {
    size_t end = body->find('\n', at);
    if (end == std::string::npos) end = body->size();
    out += first ? "  - " : "    ";
    out.append(*body, at, end - at);
    out += '\n';
    first = false;
    at = end + 1;
  }
  return {};
}

}  // namespace

base::Result<std::string> encodeManifest(const Manifest& m) {
  std::string out(manifestComment);
  out += base::Sprintf("format_version: %d\n", m.FormatVersion);
  out += "program: " + yamlx::EmitText(m.Program, false) + "\n";
  out += m.Inputs.empty() ? "inputs: []\n" : "inputs:\n";
  for (const ManifestInput& in : m.Inputs) QV_TRY(appendEntry(out, yamlx::EncodeRecord(in)));
  out += m.Results.empty() ? "results: []\n" : "results:\n";
  for (const ManifestResult& r : m.Results) QV_TRY(appendEntry(out, yamlx::EncodeRecord(r)));
  return out;
}

base::Error writeManifest(const std::string& dir, const runInputs& record, const std::string& version,
                          const std::vector<projection::Line>& lines, int64_t defaultScenario) {
  if (!record || dir.empty()) return {};
  std::vector<std::string> names;
  for (const projection::Line& l : lines) names.push_back(l.Name);
  QV_ASSIGN_OR_RETURN(std::string text, encodeManifest(record.buildManifest(version, names, defaultScenario)));
  QV_ASSIGN_OR_RETURN(outFile f, createOutput(base::filepath::Join({dir, "run_manifest.yaml"})));
  if (base::Error err = f.Write(text)) {
    f.Abort();
    return err;
  }
  return f.Close();
}

base::Result<Manifest> ParseManifest(std::string_view bytes, std::string_view path) {
  Manifest m;
  base::Outcome<yamlx::File> f = yamlx::Parse(bytes, path, m);
  if (f.error()) return f.error();
  return m;
}

base::Result<Manifest> ReadManifest(const std::string& dir) {
  const std::string path = base::filepath::Join({dir, "run_manifest.yaml"});
  QV_ASSIGN_OR_RETURN(std::string raw, yamlx::ReadYAML(path));
  return ParseManifest(raw, path);
}

std::vector<std::string> Manifest::Invalidated(const std::set<std::string>& changed) const {
  std::vector<bool> marked(Results.size(), false);
  std::set<std::string> markedIDs;
  for (size_t i = 0; i < Results.size(); ++i) {
    for (const std::string& h : Results[i].Reads) {
      if (changed.contains(h)) {
        marked[i] = true;
        markedIDs.insert(Results[i].ID);
        break;
      }
    }
  }
  for (bool grew = true; grew;) {
    grew = false;
    for (size_t i = 0; i < Results.size(); ++i) {
      if (marked[i]) continue;
      for (const std::string& u : Results[i].Uses) {
        if (markedIDs.contains(u)) {
          marked[i] = true;
          markedIDs.insert(Results[i].ID);
          grew = true;
          break;
        }
      }
    }
  }
  std::vector<std::string> out;
  for (size_t i = 0; i < Results.size(); ++i)
    if (marked[i]) out.push_back(Results[i].ID);
  return out;
}

std::vector<std::string> Manifest::Hashes() const {
  std::set<std::string> all;
  for (const ManifestInput& in : Inputs) all.insert(in.Hash);
  for (const ManifestResult& r : Results)
    if (!r.Key.empty()) all.insert(r.Key);
  return {all.begin(), all.end()};
}

}  // namespace quorvelin::runner
