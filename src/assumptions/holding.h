// The rule subject of one asset holding: the fields that holding rules
// match, and its text in messages.
//
//   Holding h{.ID = "B1", .File = "bonds.csv", .Kind = "bonds", .Rating = "AA"};
//   h.String()   // holding B1 (bonds.csv): kind "bonds", rating "AA", sector "", portfolio ""
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "assumptions/policy.h"

namespace quorvelin::assumptions {

struct Holding {
  std::string ID{};
  std::string File{};  // the holdings file it was read from; may be empty
  std::string Kind{};  // one of HoldingKinds
  std::string Rating{};
  std::string Sector{};
  std::string Portfolio{};
  std::string StatementSchedule{};  // may be empty
  std::shared_ptr<const AttrMap> Attrs{};  // the holdings attributes by name; may be null

  // The text of holdings attribute `name`; empty when the holding lacks it.
  std::string_view Attr(const std::string& name) const;
  // The text a holding rule's condition `key` compares: the built-in field
  // for kind, rating, sector, portfolio and statement_schedule, else the
  // attribute of that name.
  std::string_view Field(const std::string& key) const;
  // "holding %s (%s)" of ID and File, or "holding " and the ID without a file.
  std::string Label() const;
  // The label, then ": kind %q, rating %q, sector %q, portfolio %q", then
  // ", statement_schedule %q" when set and ", %s %q" for each attribute in
  // byte order of its name.
  std::string String() const;
};

}  // namespace quorvelin::assumptions
