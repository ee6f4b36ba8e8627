#include "settings/structure.h"

#include <algorithm>

#include "base/date.h"
#include "base/format.h"
#include "base/strings.h"
#include "settings/settings.h"
#include "settings/settings_read.h"
#include "yamlx/checks.h"
#include "yamlx/decode.h"
#include "yamlx/errors.h"
#include "yamlx/extends.h"
#include "yamlx/node.h"

namespace quorvelin::projection {

base::Error WhereMap::decodeYAML(const yamlx::Node& node, yamlx::Decoder& d) {
  clear();
  if (node.Kind == yamlx::NullNode) return {};
  if (node.Kind != yamlx::MapNode) return d.typeError(node, "a block of keys", false);
  for (size_t i = 0; i < node.Keys.size(); ++i) {
    const yamlx::Node* v = node.Values[i].get();
    if (v == nullptr || v->Kind == yamlx::NullNode) {
      push_back({node.Keys[i], ""});
    } else if (v->Kind == yamlx::ScalarNode) {
      push_back({node.Keys[i], v->ScalarText()});
    } else {
      return d.typeError(*v, "a word or text", true);
    }
  }
  return {};
}

const Block* Structure::BlockOf(std::string_view line) const {
  for (const Block& b : Blocks)
    if (std::find(b.Lines.begin(), b.Lines.end(), line) != b.Lines.end()) return &b;
  return nullptr;
}

std::vector<const Segment*> Structure::SegmentOf(std::string_view portfolio) const {
  std::vector<const Segment*> out;
  for (const Segment& s : Segments)
    if (std::find(s.Portfolios.begin(), s.Portfolios.end(), portfolio) != s.Portfolios.end()) out.push_back(&s);
  return out;
}

const Entity* Structure::EntityOf(const Block* block) const {
  if (block == nullptr) return nullptr;
  for (const Entity& e : Entities)
    if (e.Name == block->Entity) return &e;
  return nullptr;
}

base::Error YearEndError(std::string_view text) {
  auto digit = [&](size_t i) { return text[i] >= '0' && text[i] <= '9'; };
  const bool shaped = text.size() == 5 && digit(0) && digit(1) && text[2] == '-' && digit(3) && digit(4);
  if (shaped) {
    const int month = (text[0] - '0') * 10 + (text[1] - '0');
    const int day = (text[3] - '0') * 10 + (text[4] - '0');
    if (month >= 1 && month <= 12 && day >= 1 && base::Date::FromYMD(2001, month, day)) return {};
  }
  return base::Errorf("year_end %q must be a real month and day as MM-DD (02-29 is not allowed)", text);
}

base::Error CheckStructureFile(std::string_view kind, const std::string& path) {
  auto check = [&](auto record) -> base::Error {
    base::Outcome<yamlx::Loaded> r = yamlx::LoadWith(path, yamlx::Options{}, record);
    return r.ok() ? base::Error() : r.error();
  };
  if (kind == "entities") return check(EntitiesFile{});
  if (kind == "segments") return check(SegmentsFile{});
  if (kind == "blocks") return check(BlocksFile{});
  return base::Errorf("%q is not a structure file", kind);
}

namespace {

bool structureListsName(const std::vector<std::string>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// One structure file: resolved and loaded strictly. The record is cleared
// when the file could not be read; `loaded` tells whether it loaded cleanly.
template <class T>
bool loadStructureFile(const std::optional<std::string>& key, std::string_view name, std::string_view dir, T& record,
                       Structure& st, std::vector<base::Error>& errs) {
  if (!key) return false;
  base::Result<std::string> path = pathKey(dir, "structure", name, *key);
  if (!path) {
    errs.push_back(path.error());
    return false;
  }
  base::Outcome<yamlx::Loaded> r = yamlx::LoadWith(*path, yamlx::Options{}, record);
  if (r.ok()) {
    st.Files.push_back(*path);
    return true;
  }
  if (!r.has_value()) record = T{};
  errs.push_back(base::Errorf("structure.%s: %w", name, r.error()));
  return false;
}

// The entity of a segment or block: the only one when none is named.
std::string resolveStructureEntity(const std::optional<std::string>& written, const std::string& where, std::string_view kind,
                          const std::vector<Entity>& entities, std::vector<base::Error>& errs) {
  if (blankKey(written)) {
    if (entities.size() == 1) return entities[0].Name;
    errs.push_back(base::Errorf("%s: say which entity the %s is in (entity), the model has %d", where, kind,
                                entities.size()));
    return "";
  }
  std::string name = base::TrimSpace(*written);
  std::vector<std::string> names;
  for (const Entity& e : entities) {
    if (e.Name == name) return name;
    names.push_back(e.Name);
  }
  errs.push_back(base::Errorf("%s: entity %q is not one of the entities (%s)", where, name, base::Join(names, ", ")));
  return name;
}

// The name, with "_default" appended while a segment or block (`taken`) or
// the group has it.
std::string defaultStructureName(std::string name, const std::vector<std::string>& taken, const std::optional<Group>& group) {
  while (structureListsName(taken, name) || (group && group->Name == name)) name += "_default";
  return name;
}

void groupNameClash(const std::optional<Group>& group, const std::vector<std::string>& names, std::string_view what,
                std::vector<base::Error>& errs) {
  if (group && structureListsName(names, group->Name))
    errs.push_back(base::Errorf(
        "structure.entities.group: group name %q is also the name of %s: a group's name is not an entity's, block's "
        "or segment's",
        group->Name, what));
}

}  // namespace

std::vector<base::Error> Settings::loadStructure(const std::optional<StructureDoc>& doc, std::string_view dir) {
  std::vector<base::Error> errs;
  projection::Structure st;
  st.Declared = doc && (doc->Entities || doc->Blocks || doc->Segments);

  EntitiesFile entitiesFile;
  BlocksFile blocksFile;
  SegmentsFile segmentsFile;
  bool entitiesGiven = false, blocksGiven = false, segmentsGiven = false;
  if (doc) {
    entitiesGiven = loadStructureFile(doc->Entities, "entities", dir, entitiesFile, st, errs);
    blocksGiven = loadStructureFile(doc->Blocks, "blocks", dir, blocksFile, st, errs);
    segmentsGiven = loadStructureFile(doc->Segments, "segments", dir, segmentsFile, st, errs);
  }

  // Entities.
  NameSet entitySeen;
  if (entitiesGiven) {
    if (entitiesFile.Entities.empty())
      errs.push_back(base::Errorf("structure.entities: %w", yamlx::Missing("entities", "at least one entity")));
    for (size_t i = 0; i < entitiesFile.Entities.size(); ++i) {
      const EntityDoc& d = entitiesFile.Entities[i];
      const std::string at = base::Sprintf("structure.entities[%d]", i);
      if (blankKey(d.Name)) {
        errs.push_back(yamlx::Missing(at + ".name"));
        continue;
      }
      Entity e;
      e.Name = checkName(at, "entity", *d.Name, entitySeen, nullptr, errs);
      e.Label = blankKey(d.Label) ? e.Name : base::TrimSpace(*d.Label);
      e.Currency = base::TrimSpace(d.Currency.value_or(""));
      if (d.YearEnd) {
        const std::string yearEnd = base::TrimSpace(*d.YearEnd);
        if (base::Error err = YearEndError(yearEnd); !err.ok()) {
          errs.push_back(base::Errorf("%s (%s): %w", at, e.Name, err));
        } else {
          e.YearEnd = yearEnd;
          e.YearEndGiven = true;
        }
      }
      if (d.Jurisdiction) {
        e.Jurisdiction = base::TrimSpace(*d.Jurisdiction);
        constexpr int maxJurisdiction = 100;
        if (base::RuneCount(e.Jurisdiction) > maxJurisdiction)
          errs.push_back(base::Errorf("%s (%s): jurisdiction %q is longer than %d characters", at, e.Name,
                                      e.Jurisdiction, maxJurisdiction));
      }
      st.Entities.push_back(std::move(e));
    }
  } else {
    Entity company;
    company.Name = company.Label = "company";
    st.Entities.push_back(std::move(company));
  }

  // The group.
  if (entitiesGiven && entitiesFile.Group) {
    const GroupDoc& g = *entitiesFile.Group;
    if (blankKey(g.Name)) {
      errs.push_back(yamlx::Missing("structure.entities.group.name"));
    } else {
      NameSet groupSeen;
      Group group;
      group.Name = checkName("structure.entities.group", "group", *g.Name, groupSeen, nullptr, errs);
      group.Label = blankKey(g.Label) ? group.Name : base::TrimSpace(*g.Label);
      st.Group = std::move(group);
    }
  }

  // Segments.
  NameSet segmentSeen;
  std::vector<bool> givesCash;
  for (size_t i = 0; i < segmentsFile.Segments.size(); ++i) {
    const SegmentDoc& d = segmentsFile.Segments[i];
    const std::string at = base::Sprintf("structure.segments[%d]", i);
    if (blankKey(d.Name)) {
      errs.push_back(yamlx::Missing(at + ".name"));
      continue;
    }
    Segment seg;
    seg.Name = checkName(at, "segment", *d.Name, segmentSeen, nullptr, errs);
    const std::string named = at + " (" + seg.Name + ")";
    seg.Entity = resolveStructureEntity(d.Entity, named, "segment", st.Entities, errs);
    if (d.Portfolios.empty())
      errs.push_back(base::Errorf("%s (%s): portfolios is empty (name the asset_portfolios it holds)", at, seg.Name));
    for (const std::string& p : d.Portfolios) {
      std::string name = base::TrimSpace(p);
      const bool known = std::any_of(Portfolios.begin(), Portfolios.end(),
                                     [&](const AssetPortfolio& ap) { return ap.Name == name; });
      if (!known)
        errs.push_back(base::Errorf("%s (%s): portfolio %q is not one of the model's asset_portfolios", at, seg.Name,
                                    name));
      seg.Portfolios.push_back(std::move(name));
    }
    for (const WhereEntry& w : d.Where) {
      if (base::TrimSpace(w.Column).empty() || base::TrimSpace(w.Value).empty()) {
        errs.push_back(base::Errorf("%s (%s): where needs a column and a value, such as {segment: tr07}", at,
                                    seg.Name));
        break;
      }
    }
    seg.Where = d.Where;
    if (d.OpeningCash) seg.OpeningCash = *d.OpeningCash;
    givesCash.push_back(d.OpeningCash.has_value());
    st.Segments.push_back(std::move(seg));
  }

  // A portfolio in two segments needs a where in each.
  for (const AssetPortfolio& p : Portfolios) {
    std::vector<std::string> in, without;
    for (const Segment& seg : st.Segments) {
      if (!structureListsName(seg.Portfolios, p.Name)) continue;
      in.push_back(seg.Name);
      if (seg.Where.empty()) without.push_back(seg.Name);
    }
    if (in.size() >= 2 && !without.empty())
      errs.push_back(base::Errorf(
          "portfolio %s is in segments %s: a portfolio is in two segments only when each has a where (%s has none)",
          p.Name, base::EnglishList(in, "and"), base::EnglishList(without, "and")));
  }

  std::vector<std::string> entityNames, segmentNames;
  for (const Entity& e : st.Entities) entityNames.push_back(e.Name);
  for (const Segment& seg : st.Segments) segmentNames.push_back(seg.Name);
  groupNameClash(st.Group, entityNames, "an entity", errs);
  groupNameClash(st.Group, segmentNames, "a segment", errs);

  // The default segment.
  std::vector<std::string> unassigned;
  for (const AssetPortfolio& p : Portfolios)
    if (st.SegmentOf(p.Name).empty()) unassigned.push_back(p.Name);
  std::string defaultSegment;
  if (!segmentsGiven || !unassigned.empty()) {
    std::vector<std::string> taken;
    for (const Segment& seg : st.Segments) taken.push_back(seg.Name);
    if (st.Entities.size() == 1) {
      defaultSegment = defaultStructureName("general", taken, st.Group);
      st.Segments.push_back(Segment{.Name = defaultSegment, .Entity = st.Entities[0].Name, .Portfolios = unassigned,
                                    .Where = {}, .OpeningCash = 0, .Default = true, .Derived = false});
      givesCash.push_back(false);
    } else if (unassigned.empty()) {
      // every portfolio has its segment
    } else if (st.Entities.size() >= 2) {
      defaultSegment = defaultStructureName("unassigned", taken, st.Group);
      st.Segments.push_back(Segment{.Name = defaultSegment, .Entity = "", .Portfolios = unassigned, .Where = {},
                                    .OpeningCash = 0, .Default = true, .Derived = false});
      givesCash.push_back(false);
    } else {
      errs.push_back(base::Errorf("%d entities but no segments for %s: say which entity each portfolio is in", 0,
                                  base::EnglishList(unassigned, "and")));
    }
  }

  // Blocks.
  NameSet blockSeen;
  for (size_t i = 0; i < blocksFile.Blocks.size(); ++i) {
    const BlockDoc& d = blocksFile.Blocks[i];
    const std::string at = base::Sprintf("structure.blocks[%d]", i);
    if (blankKey(d.Name)) {
      errs.push_back(yamlx::Missing(at + ".name"));
      continue;
    }
    Block b;
    b.Name = checkName(at, "block", *d.Name, blockSeen, nullptr, errs);
    const std::string named = at + " (" + b.Name + ")";
    b.Entity = resolveStructureEntity(d.Entity, named, "block", st.Entities, errs);
    if (d.Fungibility) {
      if (base::Result<std::string> f = yamlx::Choice(named + ": fungibility", *d.Fungibility, {"standalone", "pooled"}))
        b.Fungibility = *f;
      else
        errs.push_back(f.error());
    } else {
      errs.push_back(yamlx::Missing(at + ".fungibility", "standalone or pooled"));
    }
    if (!blankKey(d.Segment)) {
      b.Segment = base::TrimSpace(*d.Segment);
      size_t found = st.Segments.size();
      for (size_t j = 0; j < st.Segments.size() && found == st.Segments.size(); ++j)
        if (st.Segments[j].Name == b.Segment) found = j;
      if (found == st.Segments.size()) {
        errs.push_back(base::Errorf("%s: segment %q is not one of the segments", named, b.Segment));
      } else {
        const Segment& seg = st.Segments[found];
        if (!b.Entity.empty() && seg.Entity != b.Entity)
          errs.push_back(base::Errorf(
              "%s: segment %s is in entity %s but the block is in entity %s: a block's segment is in the same entity",
              named, seg.Name, seg.Entity, b.Entity));
        if (givesCash[found] && b.Fungibility == "pooled")
          errs.push_back(base::Errorf(
              "%s: segment %s gives opening_cash, which only a standalone block reads (a pooled block's cash comes "
              "from its liabilities)",
              named, seg.Name));
      }
    }
    if (!blankKey(d.Strategy)) {
      b.Strategy = base::TrimSpace(*d.Strategy);
      const bool known = std::any_of(Strategies.begin(), Strategies.end(),
                                     [&](const AssetStrategy& s) { return s.Name == b.Strategy; });
      if (!known)
        errs.push_back(base::Errorf("%s: strategy %q is not one of the model's asset_strategies", named, b.Strategy));
    }
    for (const std::string& l : d.Lines) {
      std::string name = base::TrimSpace(l);
      const bool known = std::any_of(Lines.begin(), Lines.end(), [&](const Line& line) { return line.Name == name; });
      if (!known) errs.push_back(base::Errorf("%s: line %q is not one of the model's lines_of_business", named, name));
      b.Lines.push_back(std::move(name));
    }
    if (!b.Lines.empty()) b.LinesFrom = "set here";
    st.Blocks.push_back(std::move(b));
  }

  // A line is in one block at most.
  for (const Line& line : Lines) {
    std::vector<std::string> in;
    for (const Block& b : st.Blocks)
      if (structureListsName(b.Lines, line.Name)) in.push_back(b.Name);
    if (in.size() >= 2)
      errs.push_back(base::Errorf("line %s is in blocks %s: a line is in exactly one block", line.Name,
                                  base::EnglishList(in, "and")));
  }

  // A new-sales line no block lists goes with the line it sells.
  for (const Line& line : Lines) {
    if (line.NewSalesOf.empty() || st.BlockOf(line.Name) != nullptr) continue;
    for (Block& b : st.Blocks) {
      if (structureListsName(b.Lines, line.NewSalesOf)) {
        b.Lines.push_back(line.Name);
        break;
      }
    }
  }

  std::vector<std::string> blockNames;
  for (const Block& b : st.Blocks) blockNames.push_back(b.Name);
  groupNameClash(st.Group, blockNames, "a block", errs);

  // The default block.
  std::vector<std::string> loose;
  for (const Line& line : Lines)
    if (st.BlockOf(line.Name) == nullptr) loose.push_back(line.Name);
  if (!blocksGiven || !loose.empty()) {
    if (st.Entities.size() == 1) {
      st.Blocks.push_back(Block{.Derived = false, .Name = defaultStructureName("general", blockNames, st.Group),
                                .Entity = st.Entities[0].Name, .Fungibility = "pooled", .Segment = defaultSegment,
                                .Strategy = "", .Lines = loose, .LinesFrom = "default"});
    } else if (loose.empty()) {
      // every line has its block
    } else if (st.Entities.size() >= 2) {
      st.Blocks.push_back(Block{.Derived = false, .Name = defaultStructureName("unassigned", blockNames, st.Group),
                                .Entity = "", .Fungibility = "pooled", .Segment = defaultSegment, .Strategy = "",
                                .Lines = loose, .LinesFrom = "not in an entity"});
    } else {
      errs.push_back(
          base::Errorf("%d entities but no blocks for %s: say which entity each line is in", 0, base::EnglishList(loose, "and")));
    }
  }

  Structure = std::move(st);
  return errs;
}

}  // namespace quorvelin::projection
