#include "runner/basis_use.h"

#include <set>

#include "base/format.h"
#include "base/strings.h"
#include "platform/sha256.h"
#include "reinsurance/bands.h"
#include "reinsurance/treaty_set.h"

namespace quorvelin::runner {

lineTreatyTables lineTreatiesEach(const std::vector<projection::Line>& lines, const BasisLoading& load) {
  lineTreatyTables out;
  std::map<std::string, TreatySetPtr> loaded;
  std::map<std::string, base::Error> failed;
  for (const projection::Line& line : lines) {
    std::vector<base::Error> errs;
    std::vector<Link> links;
    for (const projection::TreatyFile& entry : line.Reinsurance) {
      if (!loaded.contains(entry.Path) && !failed.contains(entry.Path)) {
        base::Result<TreatySetPtr> t = load.Treaties(entry.Path);
        if (t) loaded.emplace(entry.Path, *t);
        else failed.emplace(entry.Path, t.error());
      }
      if (auto f = failed.find(entry.Path); f != failed.end()) errs.push_back(f->second);
      else links.push_back(Link{loaded.at(entry.Path), &entry});
    }
    if (!errs.empty()) {
      out.failed.emplace(line.Name, base::Errorf("line %s: %w", line.Name, base::Join(std::move(errs))));
      continue;
    }
    base::Outcome<TreatySetPtr> joined = JoinLineTreaties(line.Name, line.Product, links);
    if (!joined.ok()) {
      out.failed.emplace(line.Name, joined.error());
      continue;
    }
    if (*joined) out.treaties.emplace(line.Name, *joined);
  }
  return out;
}

base::Result<std::map<std::string, TreatySetPtr>> lineTreaties(const std::vector<projection::Line>& lines,
                                                               const BasisLoading& load) {
  lineTreatyTables t = lineTreatiesEach(lines, load);
  std::vector<base::Error> errs;
  for (const projection::Line& line : lines)
    if (auto f = t.failed.find(line.Name); f != t.failed.end()) errs.push_back(f->second);
  if (!errs.empty()) return base::Join(std::move(errs));
  return std::move(t.treaties);
}

base::Outcome<TreatySetPtr> JoinLineTreaties(const std::string& line, const std::string& product,
                                             const std::vector<Link>& links) {
  if (links.empty()) return TreatySetPtr();
  bool overrides = false;
  for (const Link& l : links)
    if (l.entry != nullptr && !l.entry->AllowanceOverrides.empty()) overrides = true;
  // Allowance overrides change the treaties' own rules, which the treaty
  // subsystem applies.
  if (overrides)
    return lineErr(line, base::Errorf("%s: this version does not read %s yet", links.front().treaties->SourceFile,
                                      "allowance overrides"));
  TreatySetPtr set = links.front().treaties;
  if (links.size() > 1) {
    auto joined = std::make_shared<reinsurance::Treaties>();
    std::map<std::string, std::string> fileOf;
    std::vector<base::Error> errs;
    std::string shas;
    std::vector<std::string> files;
    for (const Link& l : links) {
      for (const Treaty& t : l.treaties->Treaties) {
        auto [it, added] = fileOf.try_emplace(t.Name, l.treaties->SourceFile);
        if (!added)
          errs.push_back(base::Errorf("treaty %s is in both %s and %s: a line's treaties need names unique across "
                                      "its files",
                                      t.Name, it->second, l.treaties->SourceFile));
        joined->Treaties.push_back(t);
      }
      joined->Joined.push_back(l.treaties);
      joined->Reads = joined->Reads.Join(l.treaties->Reads);
      files.push_back(l.treaties->SourceFile);
      shas += l.treaties->SourceSHA256;
    }
    if (!errs.empty()) return lineErr(line, base::Join(std::move(errs)));
    joined->SourceFile = base::Join(files, ", ");
    joined->SourceSHA256 = platform::SHA256Hex(shas);
    set = joined;
  }
  if (!set) return set;
  base::Error found =
      base::Join({reinsurance::CheckTreatySet(line, product, set.get()), reinsurance::CheckBands(*set, line)});
  if (found) return {set, found};
  return set;
}

std::string reserveMethods(const shared& s, const std::vector<projection::Line>& lines) {
  if (s.labels.reserve != "(by line)") return s.labels.reserve;
  std::vector<std::string> parts;
  for (const projection::Line& line : lines) parts.push_back(line.Name + ": " + s.labelsFor(line.Name).reserve);
  return "by line (" + base::Join(parts, "; ") + ")";
}

}  // namespace quorvelin::runner
