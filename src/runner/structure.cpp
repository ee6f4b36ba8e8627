#include "runner/structure.h"

#include <algorithm>
#include <set>

#include "base/format.h"
#include "base/path.h"
#include "base/strings.h"
#include "runner/scope.h"

namespace quorvelin::runner {

namespace {

bool listsName(const std::vector<std::string>& v, std::string_view x) {
  return std::find(v.begin(), v.end(), x) != v.end();
}

std::string uniqueName(std::string name, std::set<std::string>& taken) {
  while (taken.contains(name)) name += "_deal";
  taken.insert(name);
  return name;
}

}  // namespace

std::string fileStem(std::string_view path) {
  std::string base = base::filepath::Base(path);
  const size_t dot = base.rfind('.');
  return dot == std::string::npos ? base : base.substr(0, dot);
}

std::vector<dealOf> dealsWithAssets(const std::vector<projection::Line>& lines,
                                    const std::map<std::string, TreatySetPtr>& treaties) {
  std::vector<dealOf> deals;
  for (const projection::Line& line : lines) {
    auto t = treaties.find(line.Name);
    if (t == treaties.end() || !t->second) continue;
    for (const Treaty& tr : t->second->Treaties) {
      if (!tr.Assets) continue;
      auto d = std::find_if(deals.begin(), deals.end(), [&tr](const dealOf& x) { return x.file == tr.File; });
      if (d == deals.end()) {
        deals.push_back({tr.File, *tr.Assets, {}});
        d = deals.end() - 1;
      }
      if (!listsName(d->lines, line.Name)) d->lines.push_back(line.Name);
    }
  }
  return deals;
}

std::vector<Finding> checkPartitions(const projection::Settings& s, const projection::Structure& st) {
  std::vector<Finding> out;
  bool linesOk = true;
  for (const projection::Line& line : s.Lines) {
    std::vector<std::string> in;
    for (const projection::Block& b : st.Blocks)
      if (listsName(b.Lines, line.Name)) in.push_back(b.Name);
    if (in.empty()) {
      out.push_back({"error", base::Sprintf("line %s is in no block: say its block in blocks.yaml", line.Name)});
      linesOk = false;
    } else if (in.size() > 1) {
      out.push_back({"error", base::Sprintf("line %s is in blocks %s: a line is in exactly one block", line.Name,
                                            joinAnd(in))});
      linesOk = false;
    }
  }
  if (linesOk) out.push_back({"ok", "every line is in exactly one block"});
  for (const projection::Line& line : s.Lines) {
    const projection::Block* first = st.BlockOf(line.Name);
    if (first != nullptr && first->Entity.empty())
      out.push_back({"warn", base::Sprintf("line %s is in no entity: projections run it, valuations leave it out",
                                           line.Name)});
  }
  for (const projection::AssetPortfolio& p : s.Portfolios) {
    const bool loose = std::any_of(st.Segments.begin(), st.Segments.end(), [&p](const projection::Segment& g) {
      return g.Entity.empty() && listsName(g.Portfolios, p.Name);
    });
    if (loose)
      out.push_back({"warn", base::Sprintf("portfolio %s is in no entity: projections run it, valuations leave it out",
                                           p.Name)});
  }
  bool blocksOk = true;
  for (const projection::Block& b : st.Blocks) {
    if (b.Segment.empty()) continue;
    auto g = std::find_if(st.Segments.begin(), st.Segments.end(),
                          [&b](const projection::Segment& x) { return x.Name == b.Segment; });
    if (g == st.Segments.end()) continue;
    if (g->Entity != b.Entity) {
      out.push_back({"error", base::Sprintf("block %s is in entity %s but its segment %s is in entity %s", b.Name,
                                            b.Entity, g->Name, g->Entity)});
      blocksOk = false;
    }
  }
  if (blocksOk) out.push_back({"ok", "every block and its segment are in one entity"});
  for (const projection::Segment& g : st.Segments) {
    std::vector<std::string> blocks, strategies, fungibility;
    for (const projection::Block& b : st.Blocks) {
      if (b.Segment != g.Name) continue;
      blocks.push_back(b.Name);
      if (!b.Strategy.empty() && !listsName(strategies, b.Strategy)) strategies.push_back(b.Strategy);
      if (!listsName(fungibility, b.Fungibility)) fungibility.push_back(b.Fungibility);
    }
    if (strategies.size() > 1)
      out.push_back({"error", base::Sprintf("segment %s is used by blocks %s with different strategies, %s: a segment "
                                            "is projected under one strategy",
                                            g.Name, joinAnd(blocks), joinAnd(strategies))});
    if (fungibility.size() > 1)
      out.push_back({"error", base::Sprintf("segment %s is used by blocks %s, some standalone and some pooled: a "
                                            "standalone account is not shared with pooled blocks",
                                            g.Name, joinAnd(blocks))});
  }
  for (const projection::Block& b : st.Blocks)
    if (b.Lines.empty()) out.push_back({"warn", base::Sprintf("block %s has no lines", b.Name)});
  for (const projection::Segment& g : st.Segments)
    for (const projection::WhereEntry& w : g.Where)
      if (w.Column != "segment")
        out.push_back({"error", base::Sprintf("segment %s: where names column %q, but only segment is read from "
                                              "holdings",
                                              g.Name, w.Column)});
  return out;
}

std::pair<std::shared_ptr<const projection::Structure>, std::vector<Finding>> deriveStructure(
    const projection::Settings& s, const std::map<std::string, TreatySetPtr>& treaties) {
  const std::vector<dealOf> deals = dealsWithAssets(s.Lines, treaties);
  if (!s.Structure.Declared && deals.empty())
    return {std::make_shared<const projection::Structure>(s.Structure), {}};
  auto st = std::make_shared<projection::Structure>(s.Structure);
  std::vector<Finding> findings;

  std::map<std::string, std::vector<std::string>> stems;
  for (const dealOf& d : deals)
    for (const std::string& l : d.lines) stems[l].push_back(fileStem(d.file));
  std::set<std::string> twoDeals;
  for (const projection::Line& l : s.Lines) {
    auto it = stems.find(l.Name);
    if (it == stems.end() || it->second.size() < 2) continue;
    twoDeals.insert(l.Name);
    findings.push_back({"error", base::Sprintf("line %s cedes to two deals with their own assets, %s: say its block "
                                               "in blocks.yaml",
                                               l.Name, joinAnd(it->second))});
  }
  std::set<std::string> takenBlocks, takenSegments;
  for (const projection::Block& b : st->Blocks) takenBlocks.insert(b.Name);
  for (const projection::Segment& g : st->Segments) takenSegments.insert(g.Name);

  for (const dealOf& d : deals) {
    const std::string dealFile = base::filepath::Base(d.file);
    const std::string& portfolio = d.assets.Portfolio;
    if (std::none_of(s.Portfolios.begin(), s.Portfolios.end(),
                     [&portfolio](const projection::AssetPortfolio& p) { return p.Name == portfolio; })) {
      findings.push_back({"error", base::Sprintf("deal %s: assets portfolio %q is not one of the model's "
                                                 "asset_portfolios",
                                                 dealFile, portfolio)});
      continue;
    }
    auto findSegment = [&] {
      return std::find_if(st->Segments.begin(), st->Segments.end(), [&portfolio](const projection::Segment& g) {
        return !g.Default && g.Where.empty() && listsName(g.Portfolios, portfolio);
      });
    };
    std::vector<std::string> toPlace;
    for (const std::string& l : d.lines) {
      if (twoDeals.contains(l)) continue;
      const bool setHere = std::any_of(st->Blocks.begin(), st->Blocks.end(), [&l](const projection::Block& b) {
        return b.LinesFrom == "set here" && listsName(b.Lines, l);
      });
      if (!setHere) toPlace.push_back(l);
    }
    auto seg = findSegment();
    if (seg == st->Segments.end()) {
      const bool split = std::any_of(st->Segments.begin(), st->Segments.end(), [&portfolio](const projection::Segment& g) {
        return !g.Default && listsName(g.Portfolios, portfolio);
      });
      if (split) {
        findings.push_back({"warn", base::Sprintf("deal %s: portfolio %s is split into segments by where: say the "
                                                  "deal's block and segment in blocks.yaml",
                                                  dealFile, portfolio)});
        continue;
      }
      if (st->Entities.size() != 1) {
        findings.push_back({"error", base::Sprintf("deal %s: the model has several entities: declare a segment of "
                                                   "portfolio %s and say its entity",
                                                   dealFile, portfolio)});
        continue;
      }
      projection::Segment made;
      made.Name = uniqueName(portfolio, takenSegments);
      made.Entity = st->Entities[0].Name;
      made.Portfolios = {portfolio};
      made.Derived = true;
      for (projection::Segment& g : st->Segments)
        if (g.Default) std::erase(g.Portfolios, portfolio);
      st->Segments.push_back(std::move(made));
      seg = st->Segments.end() - 1;
    }
    const std::string segName = seg->Name, segEntity = seg->Entity;
    if (!toPlace.empty()) {
      projection::Block b;
      b.Name = uniqueName(fileStem(d.file), takenBlocks);
      b.Derived = true;
      b.Fungibility = "standalone";
      b.Entity = segEntity;
      b.Segment = segName;
      b.Lines = toPlace;
      b.LinesFrom = base::Sprintf("from %s \xC2\xB7 %s", dealFile,
                                  d.assets.Kind == "funds_withheld" ? "funds withheld account" : "trust account");
      st->Blocks.push_back(std::move(b));
    }
    for (const std::string& l : d.lines) {
      auto b = std::find_if(st->Blocks.begin(), st->Blocks.end(), [&l](const projection::Block& x) {
        return x.LinesFrom == "set here" && listsName(x.Lines, l);
      });
      if (b == st->Blocks.end() || b->Segment == segName) continue;
      const std::string text = base::Sprintf("block %s holds %s %s's lines but uses segment %s", b->Name,
                                             d.assets.Kind, portfolio, b->Segment.empty() ? "(none)" : b->Segment);
      if (std::none_of(findings.begin(), findings.end(), [&text](const Finding& f) { return f.Text == text; }))
        findings.push_back({"warn", text});
    }
  }

  std::set<std::string> placed;
  for (const projection::Block& b : st->Blocks)
    if (b.LinesFrom != "default" && b.LinesFrom != "not in an entity") placed.insert(b.Lines.begin(), b.Lines.end());
  for (projection::Block& b : st->Blocks) {
    if (b.LinesFrom != "default" && b.LinesFrom != "not in an entity") continue;
    std::erase_if(b.Lines, [&](const std::string& l) { return placed.contains(l) || twoDeals.contains(l); });
    if (b.LinesFrom == "default") b.LinesFrom = "default: not ceded to any deal";
  }
  std::erase_if(st->Blocks, [](const projection::Block& b) {
    return b.Lines.empty() && (b.LinesFrom == "default: not ceded to any deal" || b.LinesFrom == "not in an entity");
  });
  std::erase_if(st->Segments, [](const projection::Segment& g) { return g.Default && g.Portfolios.empty(); });

  std::vector<Finding> checks = checkPartitions(s, *st);
  findings.insert(findings.end(), checks.begin(), checks.end());
  return {std::move(st), std::move(findings)};
}

base::Error structureFailure(const projection::Settings& s, const std::vector<dealOf>& deals,
                             const std::vector<Finding>& findings) {
  if (!s.Structure.Declared && deals.empty()) return {};
  std::vector<std::string> errors;
  for (const Finding& f : findings)
    if (f.Level == "error") errors.push_back(f.Text);
  if (errors.empty()) return {};
  return base::Errorf("structure: %s", base::Join(errors, "; "));
}

std::vector<IntercompanyDeal> intercompanyDeals(const std::vector<projection::Line>& lines,
                                                const std::map<std::string, TreatySetPtr>& treaties) {
  std::vector<IntercompanyDeal> deals;
  for (const projection::Line& line : lines) {
    auto t = treaties.find(line.Name);
    if (t == treaties.end() || !t->second) continue;
    for (const Treaty& tr : t->second->Treaties) {
      if (!tr.Intercompany) continue;
      auto d = std::find_if(deals.begin(), deals.end(),
                            [&tr](const IntercompanyDeal& x) { return x.File == tr.File; });
      if (d == deals.end()) {
        deals.push_back({fileStem(tr.File), tr.Deal, tr.File, {}, {}, *tr.Intercompany});
        d = deals.end() - 1;
      }
      if (!listsName(d->Treaties, tr.Name)) d->Treaties.push_back(tr.Name);
      if (!listsName(d->Ceding, line.Name)) d->Ceding.push_back(line.Name);
    }
  }
  return deals;
}

base::Error checkIntercompany(const std::vector<projection::Line>& lines, const projection::Structure* st,
                              const std::vector<IntercompanyDeal>& deals) {
  if (deals.empty()) return {};
  std::vector<std::string> msgs;
  if (st == nullptr || st->Entities.size() < 2) {
    for (const IntercompanyDeal& d : deals)
      msgs.push_back(base::Sprintf("deal %s has intercompany: but the model has one entity: an intercompany deal "
                                   "crosses entities, so it needs two or more",
                                   d.Name));
  } else {
    auto entityOf = [st](const std::string& line) {
      const projection::Block* b = st->BlockOf(line);
      return b == nullptr ? std::string() : b->Entity;
    };
    std::map<std::string, std::string> assumedUnder;
    for (const IntercompanyDeal& d : deals) {
      std::vector<std::string> sides = d.Ceding;
      sides.insert(sides.end(), d.Assumed.begin(), d.Assumed.end());
      for (const std::string& l : sides) {
        const projection::Block* b = st->BlockOf(l);
        if (b != nullptr && b->Entity.empty())
          msgs.push_back(base::Sprintf("deal %s: line %s is in no entity, and an intercompany deal is between two "
                                       "entities of the model: put %s in an entity",
                                       d.Name, l, l));
      }
      for (const std::string& a : d.Assumed) {
        if (std::none_of(lines.begin(), lines.end(), [&a](const projection::Line& l) { return l.Name == a; })) {
          msgs.push_back(base::Sprintf("deal %s: intercompany assumed_by names %s, which is not a line of this model",
                                       d.Name, a));
          continue;
        }
        if (auto it = assumedUnder.find(a); it != assumedUnder.end()) {
          msgs.push_back(base::Sprintf("line %s is assumed under deals %s and %s: a line assumes one intercompany deal",
                                       a, it->second, d.Name));
          continue;
        }
        assumedUnder.emplace(a, d.Name);
        const std::string entity = entityOf(a);
        if (entity.empty()) continue;
        for (const std::string& c : d.Ceding)
          if (entityOf(c) == entity) {
            msgs.push_back(base::Sprintf("%s is ceded and assumed inside entity %s: an intercompany deal crosses "
                                         "entities",
                                         d.Name, entity));
            break;
          }
      }
    }
  }
  std::vector<std::string> kept;
  for (std::string& m : msgs)
    if (kept.empty() || kept.back() != m) kept.push_back(std::move(m));
  if (kept.empty()) return {};
  return base::Errorf("intercompany: %s", base::Join(kept, "; "));
}

base::Error deriveRunStructure(shared& s) {
  const projection::Settings& st = *s.settings;
  const std::map<std::string, TreatySetPtr> none;
  const std::map<std::string, TreatySetPtr>& treaties =
      s.scopeTreaties ? *s.scopeTreaties : (s.treaties ? *s.treaties : none);
  const std::vector<dealOf> deals = dealsWithAssets(st.Lines, treaties);
  s.structure = std::make_shared<const projection::Structure>(st.Structure);
  s.intercompany = intercompanyDeals(st.Lines, s.treaties ? *s.treaties : none);
  if (!st.Structure.Declared && deals.empty()) return checkIntercompany(st.Lines, s.structure.get(), s.intercompany);
  // The holdings check reads the run's pool once more; this version reads
  // no holdings, so the load refuses them by name.
  if (s.pool && !s.pool->Portfolios.empty()) {
    financials::AssetRequest req;
    req.Rates = st.InterestRates;
    req.ScenarioRun = st.HasScenarios();
    base::Result<std::shared_ptr<const financials::AssetConfig>> pool = s.assets->LoadPool(*s.pool, req);
    if (!pool) return base::Errorf("structure: the holdings do not load: %w", pool.error());
  }
  auto [derived, findings] = deriveStructure(st, treaties);
  s.structure = std::move(derived);
  s.structureFindings = std::move(findings);
  QV_TRY(structureFailure(st, deals, s.structureFindings));
  return checkIntercompany(st.Lines, s.structure.get(), s.intercompany);
}

}  // namespace quorvelin::runner
