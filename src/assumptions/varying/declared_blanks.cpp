#include "assumptions/varying/declared_blanks.h"

namespace quorvelin::assumptions {

blankTable::blankTable(const std::vector<yamlx::NumericField>& fields) {
  for (const yamlx::NumericField& f : fields) byKey_[f.Key] = static_cast<const yamlx::BlankDefault&>(f);
}

std::string blankKey(std::string_view key) {
  std::string s(key);
  // Remarks: " (" through the next ")"; one left open stays.
  for (;;) {
    size_t open = s.find(" (");
    if (open == std::string::npos) break;
    size_t close = s.find(')', open + 2);
    if (close == std::string::npos) break;
    s.erase(open, close - open + 1);
  }
  std::string out;
  out.reserve(s.size());
  bool skipping = false;
  for (char c : s) {
    if (c == '[') {
      out += "[]";
      skipping = true;
    } else if (c == ']') {
      skipping = false;
    } else if (!skipping) {
      out += c;
    }
  }
  return out;
}

std::pair<yamlx::BlankDefault, bool> blankTable::NumericBlank(std::string_view key) const {
  auto it = byKey_.find(blankKey(key));
  if (it == byKey_.end()) return {yamlx::BlankDefault{}, false};
  return {it->second, true};
}

}  // namespace quorvelin::assumptions
