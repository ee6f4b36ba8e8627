#include "settings/engine_config.h"

namespace quorvelin::projection {

std::optional<base::Date> Config::ProjectionStart() const {
  if (!ValuationDate) return std::nullopt;
  return base::AddDays(*ValuationDate, 1);
}

}  // namespace quorvelin::projection
