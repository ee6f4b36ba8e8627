#include "assumptions/varying/sex.h"

#include "base/format.h"
#include "base/strings.h"

namespace quorvelin::assumptions {

std::string String(Sex s) { return s == Sex::Female ? "F" : "M"; }

base::Outcome<Sex> ParseSex(std::string_view text) {
  const std::string up = base::ToUpper(base::TrimSpace(text));
  if (up == "M" || up == "MALE") return Sex::Male;
  if (up == "F" || up == "FEMALE") return Sex::Female;
  return {Sex::Male, base::Errorf("unknown sex %q", text)};
}

}  // namespace quorvelin::assumptions
