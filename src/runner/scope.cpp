#include "runner/scope.h"

#include <algorithm>

#include "base/format.h"
#include "base/path.h"
#include "base/strings.h"
#include "runner/basis_use.h"
#include "runner/structure.h"
#include "settings/linked_lines.h"

namespace quorvelin::runner {

namespace {

bool contains(const std::vector<std::string>& v, const std::string& x) {
  return std::find(v.begin(), v.end(), x) != v.end();
}

}  // namespace

std::vector<std::string> splitList(std::string_view text) {
  std::vector<std::string> out;
  for (const std::string& raw : base::Split(text, ",")) {
    std::string item = base::TrimSpace(raw);
    if (!item.empty() && !contains(out, item)) out.push_back(std::move(item));
  }
  return out;
}

std::string joinAnd(const std::vector<std::string>& words) {
  if (words.empty()) return "";
  if (words.size() == 1) return words[0];
  std::vector<std::string> head(words.begin(), words.end() - 1);
  return base::Join(head, ", ") + " and " + words.back();
}

std::string plural(int64_t n, std::string_view word) {
  if (n == 1) return "1 " + std::string(word);
  return base::Sprintf("%d %ss", n, word);
}

base::Result<std::vector<projection::Line>> selectLines(const std::vector<projection::Line>& all,
                                                        std::string_view list) {
  if (base::TrimSpace(list).empty()) return all;
  std::vector<projection::Line> out;
  std::vector<std::string> seen;
  for (const std::string& raw : base::Split(list, ",")) {
    const std::string item = base::TrimSpace(raw);
    auto it = std::find_if(all.begin(), all.end(), [&item](const projection::Line& l) { return l.Name == item; });
    if (it == all.end()) return base::Errorf("-lines: no line of business %q in the projection YAML", item);
    if (contains(seen, item)) continue;
    seen.push_back(item);
    out.push_back(*it);
  }
  return out;
}

scopeView scopeStructure(const projection::Settings& s, const BasisLoading& load) {
  scopeView v;
  lineTreatyTables t = lineTreatiesEach(s.Lines, load);
  v.treaties = std::move(t.treaties);
  v.failed = std::move(t.failed);
  v.st = std::make_shared<const projection::Structure>(s.Structure);
  return v;
}

std::string runScope::opening(size_t lines, const financials::PoolSpec* pool) const {
  const int64_t portfolios = pool ? static_cast<int64_t>(pool->Portfolios.size()) : 0;
  return base::Sprintf("Selected %s (%s, %s)", base::Join(by, "; "), plural(static_cast<int64_t>(lines), "product"),
                       plural(portfolios, "portfolio"));
}

std::string runScope::empty(const runScope* scope, size_t portfolios) {
  const std::string reason =
      portfolios == 0 ? std::string("there is nothing to project")
                      : "there are no liabilities, so nothing is projected (" +
                            plural(static_cast<int64_t>(portfolios), "portfolio") + " left unprojected)";
  if (scope == nullptr || scope->named.empty()) return "This projection selects no products: " + reason + ".";
  return base::Sprintf("This projection selects %s, which %s no products: %s.", joinAnd(scope->named),
                       scope->named.size() == 1 ? "holds" : "hold", reason);
}

base::Result<std::optional<runScope>> resolveScopeIn(const Options& o, const projection::Settings& s,
                                                     const structureSource& source) {
  if (!o.Select) return std::optional<runScope>();
  const std::vector<std::string> entities = splitList(o.Select->Entities);
  const std::vector<std::string> blocks = splitList(o.Select->Blocks);
  if (entities.empty() && blocks.empty()) return std::optional<runScope>();

  QV_ASSIGN_OR_RETURN(std::vector<projection::Line> namedLines, selectLines(s.Lines, o.Lines));
  std::vector<std::string> named;
  if (!base::TrimSpace(o.Lines).empty())
    for (const projection::Line& l : namedLines) named.push_back(l.Name);

  runScope sc;
  sc.view = source();
  const projection::Structure empty;
  const projection::Structure& st = sc.view.st ? *sc.view.st : empty;
  std::vector<const projection::Block*> chosen;
  auto choose = [&chosen](const projection::Block* b) {
    if (std::find(chosen.begin(), chosen.end(), b) == chosen.end()) chosen.push_back(b);
  };

  std::vector<std::string> labels;
  for (const std::string& name : entities) {
    auto e = std::find_if(st.Entities.begin(), st.Entities.end(),
                          [&name](const projection::Entity& x) { return x.Name == name; });
    if (e == st.Entities.end()) {
      sc.notes.push_back(base::Sprintf("entity %s is not one of the model's entities: it selects nothing", name));
      continue;
    }
    labels.push_back(e->Label);
    sc.named.push_back("entity " + e->Label);
    for (const projection::Block& b : st.Blocks)
      if (b.Entity == e->Name) choose(&b);
  }
  if (!labels.empty()) sc.by.push_back("by entity: " + base::Join(labels, ", "));

  for (const std::string& name : blocks) {
    auto b = std::find_if(st.Blocks.begin(), st.Blocks.end(),
                          [&name](const projection::Block& x) { return x.Name == name && !x.InNoEntity(); });
    if (b == st.Blocks.end()) {
      for (const projection::Line& l : s.Lines) {
        auto f = sc.view.failed.find(l.Name);
        if (f == sc.view.failed.end()) continue;
        for (const projection::TreatyFile& t : l.Reinsurance)
          if (fileStem(t.Path) == name)
            return base::Errorf(
                "This projection selects block %s, which comes from the deal file %s, and that file does not load: %w",
                name, base::filepath::Base(t.Path), f->second);
      }
      sc.notes.push_back(base::Sprintf("block %s is not one of the model's blocks: it selects nothing", name));
      continue;
    }
    sc.named.push_back("block " + b->Name);
    choose(&*b);
  }
  if (!blocks.empty()) sc.by.push_back("by block: " + base::Join(blocks, ", "));
  if (!entities.empty() && labels.empty()) sc.by.insert(sc.by.begin(), "by entity: " + base::Join(entities, ", "));
  if (!named.empty()) sc.by.push_back("by product: " + base::Join(named, ", "));
  const std::vector<std::string> portfolios = splitList(o.Portfolios);
  if (!portfolios.empty()) sc.by.push_back("by portfolio: " + base::Join(portfolios, ", "));

  std::vector<std::string> selected = named;
  std::vector<std::string> pickedPortfolios;
  for (const projection::Block* b : chosen) {
    selected.insert(selected.end(), b->Lines.begin(), b->Lines.end());
    sc.blocks.insert(b->Name);
    auto seg = std::find_if(st.Segments.begin(), st.Segments.end(),
                            [b](const projection::Segment& x) { return x.Name == b->Segment; });
    if (seg == st.Segments.end()) continue;
    for (const std::string& p : seg->Portfolios) {
      if (!contains(pickedPortfolios, p)) {
        if (!seg->Where.empty())
          sc.split.push_back(base::Sprintf("%s is split by its segment column; this run holds the whole portfolio", p));
        pickedPortfolios.push_back(p);
      }
      sc.from.try_emplace(p, b->Name);
    }
  }
  for (const projection::Line& l : s.Lines) {
    if (contains(selected, l.Name)) {
      sc.lines.push_back(l);
    } else if (auto f = sc.view.failed.find(l.Name); f != sc.view.failed.end()) {
      sc.notes.push_back(base::Sprintf(
          "product %s is in no deal's block for this selection, because its treaty file does not load: %v", l.Name,
          f->second));
    }
  }
  for (const projection::AssetPortfolio& p : s.Portfolios)
    if (contains(pickedPortfolios, p.Name)) sc.portfolios.push_back(p.Name);
  return std::optional<runScope>(std::move(sc));
}

base::Result<std::optional<runScope>> resolveScope(const Options& o, const projection::Settings& s,
                                                   const BasisLoading& load) {
  return resolveScopeIn(o, s, [&s, &load] { return scopeStructure(s, load); });
}

base::Result<PoolSelection> selectScopedPool(const Options& o, const projection::Settings& s, const runScope& sc) {
  QV_TRY(checkPortfolioNames(s));
  std::vector<projection::AssetPortfolio> picked;
  if (!base::TrimSpace(o.Portfolios).empty()) {
    QV_ASSIGN_OR_RETURN(picked, namedPortfolios(base::TrimSpace(o.Portfolios), s));
  }
  std::vector<std::string> notes;
  for (const std::string& name : sc.portfolios) {
    if (std::any_of(picked.begin(), picked.end(), [&name](const projection::AssetPortfolio& p) { return p.Name == name; }))
      continue;
    auto it = std::find_if(s.Portfolios.begin(), s.Portfolios.end(),
                           [&name](const projection::AssetPortfolio& p) { return p.Name == name; });
    if (it == s.Portfolios.end()) continue;
    if (projection::Complete(*it, portfolioExists)) picked.push_back(*it);
    else notes.push_back(base::Sprintf("portfolio %s is left out: %s", name, incomplete(portfolioExists, *it)));
  }
  sortModelOrder(picked, s);
  return poolOf(picked, std::move(notes), o, s);
}

base::Result<ScopeModel> LoadScopeModel(const std::string& path, const BasisLoading& load) {
  ScopeModel m;
  QV_TRY(projection::inspectSettings(path, m.settings));
  base::Outcome<projection::SplitLines> split = projection::oldFormLines(m.settings.Lines);
  if (!split.ok()) return base::Errorf("%s: %w", path, split.error());
  m.settings.Lines = std::move(split->lines);
  m.view = scopeStructure(m.settings, load);
  return m;
}

base::Result<ScopeResolution> ScopeModel::Resolve(const Options& o) const {
  QV_ASSIGN_OR_RETURN(std::optional<runScope> sc, resolveScopeIn(o, settings, [this] { return view; }));
  ScopeResolution r;
  if (sc) {
    r.ByStructure = true;
    for (const projection::Line& l : sc->lines) r.Lines.push_back(l.Name);
    r.Portfolios = sc->portfolios;
    r.From = sc->from;
    r.Split = sc->split;
    r.Missing = sc->notes;
    return r;
  }
  QV_ASSIGN_OR_RETURN(std::vector<projection::Line> lines, selectLines(settings.Lines, o.Lines));
  for (const projection::Line& l : lines) r.Lines.push_back(l.Name);
  return r;
}

}  // namespace quorvelin::runner
