#include "assumptions/holding.h"

#include "base/format.h"

namespace quorvelin::assumptions {

std::string_view Holding::Attr(const std::string& name) const { return attrText(Attrs.get(), name); }

std::string_view Holding::Field(const std::string& key) const {
  if (key == "kind") return Kind;
  if (key == "rating") return Rating;
  if (key == "sector") return Sector;
  if (key == "portfolio") return Portfolio;
  if (key == "statement_schedule") return StatementSchedule;
  return Attr(key);
}

std::string Holding::Label() const {
  if (!File.empty()) return base::Sprintf("holding %s (%s)", ID, File);
  return "holding " + ID;
}

std::string Holding::String() const {
  std::string s = base::Sprintf("%s: kind %q, rating %q, sector %q, portfolio %q", Label(), Kind, Rating, Sector,
                                Portfolio);
  if (!StatementSchedule.empty()) s += base::Sprintf(", statement_schedule %q", StatementSchedule);
  appendAttrTexts(s, Attrs.get());
  return s;
}

}  // namespace quorvelin::assumptions
