#include "assumptions/ratetable.h"

#include "base/format.h"
#include "base/strings.h"

namespace quorvelin::assumptions {

std::string rateTable::label() const { return base::TrimSpace(key + " " + file); }

std::string rateTable::comboText(std::span<const std::string> cells) const {
  std::string out;
  for (size_t i = 0; i < cols.size() && i < cells.size(); i++) {
    if (i > 0) out += ", ";
    out += cols[i].header + " " + cells[i];
  }
  return out;
}

std::vector<base::Error> capErrors(std::vector<base::Error> errs) {
  if (errs.size() <= static_cast<size_t>(maxTableErrors)) return errs;
  const size_t more = errs.size() - maxTableErrors;
  errs.resize(maxTableErrors);
  errs.push_back(base::Errorf("... and %d more", more));
  return errs;
}

}  // namespace quorvelin::assumptions
