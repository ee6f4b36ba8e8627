#include "settings/settings_assets.h"

#include "base/format.h"
#include "base/path.h"
#include "base/strings.h"
#include "settings/settings.h"
#include "settings/settings_read.h"
#include "yamlx/checks.h"
#include "yamlx/errors.h"

namespace quorvelin::projection {

std::vector<AssetFile> Files(const AssetClass& c) {
  std::vector<AssetFile> out;
  out.reserve(1 + c.Companions.size() + c.Cashflows.size());
  out.push_back({c.File, c.Layout});
  out.insert(out.end(), c.Companions.begin(), c.Companions.end());
  out.insert(out.end(), c.Cashflows.begin(), c.Cashflows.end());
  return out;
}

bool Complete(const AssetPortfolio& p, const std::function<bool(const std::string&)>& exists) {
  if (p.Classes.empty()) return false;
  for (const AssetClass& c : p.Classes)
    for (const AssetFile& f : Files(c))
      if (!exists(f.File)) return false;
  return true;
}

namespace {

constexpr std::string_view kLayoutHint = "its layout file, whose record says the kind, or a built-in layout (builtin:...)";

std::string portfolioReserved(std::string_view name) {
  const std::string lower = base::ToLower(name);
  for (std::string_view r : {"reinvestment", "total", "all"})
    if (lower == r) return " (it would name an output column beside the portfolios')";
  return "";
}

std::string strategyReserved(std::string_view name) {
  return base::ToLower(name) == "none" ? ": a projection's strategy: none selects no strategy" : "";
}

// The class-name rule: free text on one line, unique in the model ignoring
// case. The trimmed name, added (lower-cased) to `seen`.
std::string checkClassName(std::string_view prefix, std::string_view name, NameSet& seen,
                           std::vector<base::Error>& errs) {
  std::string trimmed = base::TrimSpace(name);
  std::string lower = base::ToLower(trimmed);
  if (trimmed.empty())
    errs.push_back(base::Errorf("%s: give the asset class a name, or a holdings file whose name gives it one", prefix));
  else if (base::HasControl(trimmed))
    errs.push_back(base::Errorf(
        "%s: asset class name %q has a line break, tab or other control character: give it one line of text", prefix,
        trimmed));
  else if (seen.contains(lower))
    errs.push_back(base::Errorf(
        "%s: asset class name %q is used twice (class names are unique in the model, in any case)", prefix, trimmed));
  seen.insert(std::move(lower));
  return trimmed;
}

// The base name of a file without its extension.
std::string stem(std::string_view path) {
  std::string base = base::filepath::Base(path);
  if (size_t dot = base.rfind('.'); dot != std::string::npos) base.resize(dot);
  return base;
}

// Companion or cash-flow entries; an entry without its file or layout is left out.
std::vector<AssetFile> readAssetFiles(const std::vector<AssetFileDoc>& docs, const std::string& prefix,
                                      std::string_view dir, std::vector<base::Error>& errs) {
  std::vector<AssetFile> out;
  for (size_t i = 0; i < docs.size(); ++i) {
    const AssetFileDoc& d = docs[i];
    const std::string at = base::Sprintf("%s[%d]", prefix, i);
    if (!d.File) {
      errs.push_back(yamlx::Missing(at + ".file"));
      continue;
    }
    if (!d.Layout) {
      errs.push_back(yamlx::Missing(at + ".layout", kLayoutHint));
      continue;
    }
    AssetFile f;
    if (base::Result<std::string> l = layoutKey(dir, at, "layout", *d.Layout); l)
      f.Layout = *l;
    else
      errs.push_back(l.error());
    if (base::Result<std::string> p = pathKey(dir, at, "file", *d.File); p)
      f.File = *p;
    else
      errs.push_back(p.error());
    out.push_back(std::move(f));
  }
  return out;
}

void readClass(const AssetClassDoc& d, const std::string& prefix, std::string_view dir, NameSet& classNames,
               AssetPortfolio& p, std::vector<base::Error>& errs) {
  if (!d.File) {
    errs.push_back(yamlx::Missing(prefix + ".file", "the class's holdings file"));
    return;
  }
  if (!d.Layout) {
    errs.push_back(yamlx::Missing(prefix + ".layout", kLayoutHint));
    return;
  }
  AssetClass c;
  if (base::Result<std::string> f = pathKey(dir, prefix, "file", *d.File); f)
    c.File = *f;
  else
    errs.push_back(f.error());
  if (base::Result<std::string> l = layoutKey(dir, prefix, "layout", *d.Layout); l)
    c.Layout = *l;
  else
    errs.push_back(l.error());
  std::string name = base::TrimSpace(d.Name.value_or(""));
  if (name.empty()) name = base::TrimSpace(stem(c.File));
  c.Name = checkClassName(prefix, name, classNames, errs);
  if (!blankKey(d.Type)) {
    if (base::Result<std::string> t = yamlx::Choice(prefix + ".type", *d.Type, AssetClassTypes); t)
      c.Type = *t;
    else
      errs.push_back(t.error());
  }
  if (!blankKey(d.Assumptions)) {
    if (base::Result<std::string> a = pathKey(dir, prefix, "assumptions", *d.Assumptions); a)
      c.Assumptions = *a;
    else
      errs.push_back(a.error());
  }
  c.Companions = readAssetFiles(d.Companions, prefix + ".companions", dir, errs);
  c.Cashflows = readAssetFiles(d.Cashflows, prefix + ".cashflows", dir, errs);
  p.Classes.push_back(std::move(c));
}

}  // namespace

void readAssets(const SettingsDoc& doc, std::string_view dir, Settings& s, std::vector<base::Error>& errs) {
  NameSet portfolioNames, classNames, strategyNames;
  for (size_t i = 0; i < doc.Portfolios.size(); ++i) {
    const PortfolioDoc& d = doc.Portfolios[i];
    const std::string prefix = base::Sprintf("asset_portfolios[%d]", i);
    if (blankKey(d.Name)) {
      errs.push_back(yamlx::Missing(prefix + ".name"));
      continue;
    }
    AssetPortfolio p;
    p.Name = checkName(prefix, "portfolio", *d.Name, portfolioNames, portfolioReserved, errs);
    p.Tags = d.Tags;
    checkTags(prefix, d.Tags, errs);
    if (d.Holdings)
      errs.push_back(base::Errorf(
          "%s: holdings: is now classes: (one entry per holdings file, with its name, type and assumptions)", prefix));
    if (d.Cashflows)
      errs.push_back(base::Errorf("%s: cashflows: is now an external class's own (classes[].cashflows)", prefix));
    for (size_t k = 0; k < d.Classes.size(); ++k)
      readClass(d.Classes[k], base::Sprintf("%s.classes[%d]", prefix, k), dir, classNames, p, errs);
    if (!d.Assumptions) {
      errs.push_back(yamlx::Missing(prefix + ".assumptions", "the portfolio assumptions YAML"));
    } else if (base::Result<std::string> a = pathKey(dir, prefix, "assumptions", *d.Assumptions); a) {
      p.Assumptions = *a;
    } else {
      errs.push_back(a.error());
    }
    s.Portfolios.push_back(std::move(p));
  }

  for (size_t i = 0; i < doc.Strategies.size(); ++i) {
    const StrategyDoc& d = doc.Strategies[i];
    const std::string prefix = base::Sprintf("asset_strategies[%d]", i);
    if (blankKey(d.Name)) {
      errs.push_back(yamlx::Missing(prefix + ".name"));
      continue;
    }
    AssetStrategy st;
    st.Name = checkName(prefix, "strategy", *d.Name, strategyNames, strategyReserved, errs);
    if (!d.File) {
      errs.push_back(yamlx::Missing(prefix + ".file", "the strategy YAML"));
      continue;
    }
    if (base::Result<std::string> f = pathKey(dir, prefix, "file", *d.File); f)
      st.File = *f;
    else
      errs.push_back(f.error());
    s.Strategies.push_back(std::move(st));
  }
}

}  // namespace quorvelin::projection
