// The company structure of a model: its legal entities, the segments its
// asset portfolios are divided into, and the blocks its lines of business
// are gathered in. Up to three files, named by the projection file:
//
//   structure: {entities: structure/entities.yaml, segments: structure/segments.yaml,
//               blocks: structure/blocks.yaml}
//
// Without them the model is one entity "company", with a default segment
// "general" holding every portfolio and a default block "general" holding
// every line, so a model that never mentions a structure still has one:
//
//   const Block* b = s.Structure.BlockOf("term");     // "general"
//   const Entity* e = s.Structure.EntityOf(b);        // "company"
//   s.Structure.SegmentOf("bonds")                    // {general}
//
// Settings::loadStructure reads it as the last section of the projection
// file and reports every problem; the structure is kept also then, as far as
// it could be read (items without a name are left out).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "yamlx/fwd.h"
#include "yamlx/ordered_map.h"

namespace quorvelin::projection {

struct Group {
  std::string Name;
  std::string Label;  // the name when the file gives none
};

struct Entity {
  std::string Name;
  std::string Label;             // the name when the file gives none
  std::string YearEnd = "12-31";  // MM-DD
  std::string Currency;
  std::string Jurisdiction;  // a label only
  bool YearEndGiven = false;
};

// A column of the holdings and the value that selects a segment's part of
// its portfolios, in file order.
struct WhereEntry {
  std::string Column;
  std::string Value;
  friend bool operator==(const WhereEntry&, const WhereEntry&) = default;
};

// `where` as the segments file writes it: a map of texts, in file order.
struct WhereMap : std::vector<WhereEntry> {
  base::Error decodeYAML(const yamlx::Node& node, yamlx::Decoder& d);
};

struct Segment {
  std::string Name;
  std::string Entity;  // empty for the "unassigned" default segment
  std::vector<std::string> Portfolios;
  std::vector<WhereEntry> Where;
  double OpeningCash = 0;
  bool Default = false;  // made by the loader
  bool Derived = false;  // never read from the file
};

struct Block {
  bool Derived = false;  // never read from the file
  std::string Name;
  std::string Entity;       // empty for the "unassigned" default block
  std::string Fungibility;  // "standalone" or "pooled"
  std::string Segment;
  std::string Strategy;
  std::vector<std::string> Lines;
  // "set here", "default" (the default block of a one-entity model), "not
  // in an entity" (the "unassigned" block), or "".
  std::string LinesFrom;

  // The "unassigned" block: in no entity.
  bool InNoEntity() const { return Entity.empty(); }
};

struct Structure {
  std::optional<projection::Group> Group;
  std::vector<Entity> Entities;
  std::vector<Block> Blocks;
  std::vector<Segment> Segments;
  bool Declared = false;           // the projection file names a structure file
  std::vector<std::string> Files;  // the files that loaded: entities, blocks, segments

  // The first block listing the line; nullptr when none does.
  const Block* BlockOf(std::string_view line) const;
  // Every segment listing the portfolio, in order.
  std::vector<const Segment*> SegmentOf(std::string_view portfolio) const;
  // The block's entity; nullptr for no block or an entity not found.
  const Entity* EntityOf(const Block* block) const;
};

// ---- the files as written ------------------------------------------------------------

struct StructureDoc {
  std::optional<std::string> Entities;
  std::optional<std::string> Blocks;
  std::optional<std::string> Segments;
  template <class V>
  void visitFields(V&& v) {
    v("entities", Entities);
    v("blocks", Blocks);
    v("segments", Segments);
  }
};

struct GroupDoc {
  std::optional<std::string> Name;
  std::optional<std::string> Label;
  template <class V>
  void visitFields(V&& v) {
    v("name", Name);
    v("label", Label);
  }
};

struct EntityDoc {
  std::optional<std::string> Name;
  std::optional<std::string> Label;
  std::optional<std::string> YearEnd;
  std::optional<std::string> Currency;
  std::optional<std::string> Jurisdiction;
  template <class V>
  void visitFields(V&& v) {
    v("name", Name);
    v("label", Label);
    v("year_end", YearEnd);
    v("currency", Currency);
    v("jurisdiction", Jurisdiction);
  }
};

struct EntitiesFile {
  std::optional<GroupDoc> Group;
  std::vector<EntityDoc> Entities;
  template <class V>
  void visitFields(V&& v) {
    v("group", Group);
    v("entities", Entities);
  }
};

struct SegmentDoc {
  std::optional<std::string> Name;
  std::optional<std::string> Entity;
  std::vector<std::string> Portfolios;
  WhereMap Where;
  std::optional<double> OpeningCash;
  template <class V>
  void visitFields(V&& v) {
    v("name", Name);
    v("entity", Entity);
    v("portfolios", Portfolios);
    v("where", Where);
    v("opening_cash", OpeningCash, {.blank = "0", .blankclass = "feature"});
  }
};

struct SegmentsFile {
  std::vector<SegmentDoc> Segments;
  template <class V>
  void visitFields(V&& v) {
    v("segments", Segments);
  }
};

struct BlockDoc {
  std::optional<std::string> Name;
  std::optional<std::string> Entity;
  std::optional<std::string> Fungibility;
  std::optional<std::string> Segment;
  std::optional<std::string> Strategy;
  std::vector<std::string> Lines;
  template <class V>
  void visitFields(V&& v) {
    v("name", Name);
    v("entity", Entity);
    v("fungibility", Fungibility);
    v("segment", Segment);
    v("strategy", Strategy);
    v("lines", Lines);
  }
};

struct BlocksFile {
  std::vector<BlockDoc> Blocks;
  template <class V>
  void visitFields(V&& v) {
    v("blocks", Blocks);
  }
};

// ---- checks the pages share ---------------------------------------------------------

// None when "2001-" + text is a real date YYYY-MM-DD (two digits each,
// nothing around them); else "year_end %q must be a real month and day as
// MM-DD (02-29 is not allowed)".
base::Error YearEndError(std::string_view text);

// Loads a structure file of kind "entities", "segments" or "blocks" (exact
// words) strictly and gives the load's error; its form only, not its
// relations to the model. Another kind is "%q is not a structure file".
base::Error CheckStructureFile(std::string_view kind, const std::string& path);

}  // namespace quorvelin::projection
