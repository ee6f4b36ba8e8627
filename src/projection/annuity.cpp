#include "projection/annuity.h"

#include "base/strings.h"

namespace quorvelin::projection {

std::pair<std::string, bool> OldPaymentTiming(std::string_view text) {
  const std::string t = base::ToLower(base::TrimSpace(text));
  if (t == "arrears") return {"immediate", true};
  if (t == "advance") return {"due", true};
  return {"", false};
}

}  // namespace quorvelin::projection
