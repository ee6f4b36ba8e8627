#include "assumptions/varying/sex.h"

#include "base/format.h"
#include "base/strings.h"

namespace quorvelin::assumptions {

std::string String(Sex s) { return s == Sex::Female ? "F" : "M"; }

base::Outcome<Sex> ParseSex(std::string_view text) {
  // Every record reads one: the common spellings without a copy.
  char buf[8];
  if (std::optional<std::string_view> l = base::LowerASCII(base::TrimASCIISpace(text), buf)) {
    if (*l == "m" || *l == "male") return Sex::Male;
    if (*l == "f" || *l == "female") return Sex::Female;
  }
  const std::string up = base::ToUpper(base::TrimSpace(text));
  if (up == "M" || up == "MALE") return Sex::Male;
  if (up == "F" || up == "FEMALE") return Sex::Female;
  return {Sex::Male, base::Errorf("unknown sex %q", text)};
}

}  // namespace quorvelin::assumptions
