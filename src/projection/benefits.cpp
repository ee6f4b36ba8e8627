#include "projection/benefits.h"

#include "base/format.h"
#include "base/strings.h"

namespace quorvelin::projection {

base::Result<DBOption> ParseDBOption(std::string_view text) {
  const std::string t = base::ToLower(base::TrimSpace(text));
  if (t == "a" || t == "level") return DBOption("level");
  if (t == "b" || t == "increasing" || t == "fund_plus_sa") return DBOption("increasing");
  if (t == "c" || t == "return_of_premium") return DBOption("return_of_premium");
  return std::unexpected(base::Errorf("%q must be A (level), B (increasing) or C (return of premium)", text));
}

}  // namespace quorvelin::projection
