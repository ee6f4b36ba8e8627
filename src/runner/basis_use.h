// The reserve, nonforfeiture and treaty bases of a run's lines: each distinct
// file read once per run and shared by every line that names it, and the
// run log's words on which basis serves which lines.
//
//   QV_ASSIGN_OR_RETURN(auto res, lineBases<ReserveBasisPtr>(lines, o.Reserves, ownReserves, load.Reserves));
//   QV_ASSIGN_OR_RETURN(auto treaties, lineTreaties(lines, load));
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "runner/bases.h"
#include "runner/shared.h"
#include "settings/settings.h"

namespace quorvelin::runner {

// The basis of every line ("none": no basis), each distinct path loaded once;
// the first failure, tagged with its line.
template <class B>
base::Result<std::map<std::string, B>> lineBases(const std::vector<projection::Line>& lines,
                                                 const std::string& runDefault,
                                                 const std::function<std::string(const projection::Line&)>& own,
                                                 const std::function<base::Result<B>(const std::string&)>& load) {
  std::map<std::string, B> cache;
  std::map<std::string, B> out;
  for (const projection::Line& line : lines) {
    std::string path = own(line);
    if (path.empty()) path = runDefault;
    if (path == "none") {
      out[line.Name] = nullptr;
      continue;
    }
    auto it = cache.find(path);
    if (it == cache.end()) {
      base::Result<B> b = load(path);
      if (!b) return lineErr(line.Name, b.error());
      it = cache.emplace(path, *b).first;
    }
    out[line.Name] = it->second;
  }
  return out;
}

// The joined treaty sets by line, and the failures by line.
struct lineTreatyTables {
  std::map<std::string, TreatySetPtr> treaties;
  std::map<std::string, base::Error> failed;
};
lineTreatyTables lineTreatiesEach(const std::vector<projection::Line>& lines, const BasisLoading& load);

// The treaty table, or every line's failure joined.
base::Result<std::map<std::string, TreatySetPtr>> lineTreaties(const std::vector<projection::Line>& lines,
                                                               const BasisLoading& load);

// One loaded treaty set with the overrides of the entry that named it.
struct Link {
  TreatySetPtr treaties;
  const projection::TreatyFile* entry = nullptr;
};

// The links of a line joined into its treaty set (none without links).
base::Outcome<TreatySetPtr> JoinLineTreaties(const std::string& line, const std::string& product,
                                             const std::vector<Link>& links);

// One basis and the words naming the lines that use it.
template <class B>
struct basisLines {
  B basis;
  std::string lines;  // "" or "  for lines a, b"
};

template <class B>
std::vector<basisLines<B>> basisUse(const std::vector<projection::Line>& lines, const std::map<std::string, B>& by) {
  std::vector<basisLines<B>> out;
  std::vector<std::vector<std::string>> users;
  for (const projection::Line& line : lines) {
    auto it = by.find(line.Name);
    if (it == by.end() || !it->second) continue;
    size_t i = 0;
    while (i < out.size() && out[i].basis != it->second) ++i;
    if (i == out.size()) {
      out.push_back({it->second, ""});
      users.emplace_back();
    }
    users[i].push_back(line.Name);
  }
  for (size_t i = 0; i < out.size(); ++i)
    if (users[i].size() < lines.size()) out[i].lines = "  for lines " + base::Join(users[i], ", ");
  return out;
}

// The reserve-method words of the run log.
std::string reserveMethods(const shared& s, const std::vector<projection::Line>& lines);

}  // namespace quorvelin::runner
