// Run scope: a run narrowed to entities and blocks of the company structure
// (with named products and portfolios) resolves to its lines, its asset
// portfolios, notes on what selected nothing and a sentence saying what was
// selected.
//
//   QV_ASSIGN_OR_RETURN(std::optional<runScope> sc, resolveScope(options, settings, bases));
//   if (sc) log(sc->opening(lines.size(), pool));   // "Selected by block: b1 (2 products, 1 portfolio)"
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "financials/financials.h"
#include "runner/bases.h"
#include "runner/pool.h"
#include "runner/runfile.h"
#include "settings/settings.h"

namespace quorvelin::runner {

// The parts of a comma-separated text, trimmed, without empty parts and
// repeats, in order.
std::vector<std::string> splitList(std::string_view text);

// "", "a", "a and b", "a, b and c".
std::string joinAnd(const std::vector<std::string>& words);

// "1 rule", "0 rules", "3 rules".
std::string plural(int64_t n, std::string_view word);

// The named lines, in the list's order, each once; all lines for a blank list.
base::Result<std::vector<projection::Line>> selectLines(const std::vector<projection::Line>& all,
                                                        std::string_view list);

// The structure a scope is resolved against and the lines' treaties.
struct scopeView {
  std::shared_ptr<const projection::Structure> st;
  std::map<std::string, TreatySetPtr> treaties;
  std::map<std::string, base::Error> failed;
};

scopeView scopeStructure(const projection::Settings& s, const BasisLoading& load);

struct runScope {
  std::vector<projection::Line> lines;
  std::vector<std::string> portfolios;
  std::vector<std::string> split;
  std::vector<std::string> by;
  std::vector<std::string> named;
  std::map<std::string, std::string> from;
  std::vector<std::string> notes;
  scopeView view;
  std::set<std::string> blocks;

  std::string opening(size_t lines, const financials::PoolSpec* pool) const;
  // The message for a selection that holds no line.
  static std::string empty(const runScope* scope, size_t portfolios);
};

using structureSource = std::function<scopeView()>;

base::Result<std::optional<runScope>> resolveScopeIn(const Options& o, const projection::Settings& s,
                                                     const structureSource& source);
base::Result<std::optional<runScope>> resolveScope(const Options& o, const projection::Settings& s,
                                                   const BasisLoading& load);

// The pool of a scoped run: the named portfolios first, then every complete
// portfolio of the scope.
base::Result<PoolSelection> selectScopedPool(const Options& o, const projection::Settings& s, const runScope& sc);

// What a projection file's scope questions need, read once for the pages.
struct ScopeResolution {
  bool ByStructure = false;
  std::vector<std::string> Lines;
  std::vector<std::string> Portfolios;  // empty, never none
  std::map<std::string, std::string> From;
  std::vector<std::string> Split;
  std::vector<std::string> Missing;
};

struct ScopeModel {
  projection::Settings settings;  // old-form lines already split
  scopeView view;

  const std::vector<projection::Line>& Lines() const { return settings.Lines; }
  const projection::Structure* Structure() const { return view.st.get(); }
  base::Result<ScopeResolution> Resolve(const Options& o) const;
};

base::Result<ScopeModel> LoadScopeModel(const std::string& path, const BasisLoading& load = NoBasisLoading());

}  // namespace quorvelin::runner
