#include "yamlx/blank.h"

#include "base/format.h"
#include "yamlx/numbers.h"

namespace quorvelin::yamlx {

base::Error BlankDefault::Check() const {
  if (Class != "rate" && Class != "split" && Class != "feature" && Class != "additive" && Class != "multiplicative")
    return base::New("numeric input has no blank class");
  if (Value.empty()) return base::New("numeric input has no blank default");
  base::Result<double> v = ParseFinite(Value);
  if (!v) return {};  // words are allowed for every class
  if (Class == "multiplicative" && *v != 1) return base::New("multiplicative blank must preserve its base at 1");
  if (Class == "additive" && *v != 0) return base::New("additive blank must add 0");
  return {};
}

std::pair<double, bool> BlankDefault::Number() const {
  base::Result<double> v = ParseFinite(Value);
  if (!v) return {0, false};
  return {*v, true};
}

std::string BlankDefault::Readback() const {
  if (Help.empty()) return Value;
  return Value + " (" + Help + ")";
}

std::string BlankDefault::TableUnits() const {
  if (Class == "rate") return "rate";
  if (Class == "multiplicative") return "multiple";
  return "";
}

BlankDefault BlankOf(const base::FieldTags& tags) {
  return BlankDefault{std::string(tags.blank), std::string(tags.blankclass), std::string(tags.blankhelp)};
}

namespace blankdetail {
BlankNumber blankNumber(const base::FieldTags& tags) {
  base::Result<double> v = ParseFinite(tags.blank);
  if (!v) return {};
  return BlankNumber{*v, true};
}
}  // namespace blankdetail

}  // namespace quorvelin::yamlx
