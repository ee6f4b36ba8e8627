#include "yamlx/text/emit.h"

#include "base/strings.h"
#include "yamlx/node.h"

namespace quorvelin::yamlx {

namespace {


// Plain scalars that some YAML readers (YAML 1.1) take for switches or nulls.
bool oldSwitch(std::string_view s) {
  std::string l = base::ToLower(s);
  for (std::string_view w : {"y", "n", "yes", "no", "on", "off", "true", "false", "null", "~", "<<", "="})
    if (l == w) return true;
  return false;
}

}  // namespace

// Whether the text stands as one plain scalar whose token is the text itself.
static bool plainToken(std::string_view s, bool flow) {
  if (s.empty() || !base::ValidUTF8(s)) return false;
  if (s.front() == ' ' || s.back() == ' ' || s.back() == ':') return false;
  if (std::string_view("-?:,[]{}#&*!|>'\"%@`").find(s[0]) != std::string_view::npos) return false;
  if (s.find(": ") != std::string_view::npos || s.find(" #") != std::string_view::npos) return false;
  if (flow && s.find_first_of(",[]{}") != std::string_view::npos) return false;
  if (flow && s.find(':') != std::string_view::npos) return false;
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return false;
  // Characters outside ASCII are fine in plain YAML, except the ones the
  // reader takes for line breaks or a byte-order mark.
  if (s.find("\xC2\x85") != std::string_view::npos || s.find("\xE2\x80\xA8") != std::string_view::npos ||
      s.find("\xE2\x80\xA9") != std::string_view::npos || s.find("\xEF\xBB\xBF") != std::string_view::npos)
    return false;
  return true;
}

bool plainSafe(std::string_view s, bool flow) {
  if (!plainToken(s, flow)) return false;
  if (ResolvePlain(s) != ScalarTag::Str || oldSwitch(s)) return false;
  // Anything that starts like a number (1_000, 1:30, 2024-01-31, .5e) reads
  // as one somewhere.
  size_t i = (s[0] == '-' || s[0] == '+' || s[0] == '.') ? 1 : 0;
  return !(base::IsASCIIDigit(s[0]) || (i == 1 && i < s.size() && base::IsASCIIDigit(s[i])));
}

std::string EmitKey(std::string_view key) { return plainToken(key, false) && key != "<<" ? std::string(key) : quote(key); }

std::string EmitText(std::string_view text, bool flow) {
  return plainSafe(text, flow) ? std::string(text) : quote(text);
}

}  // namespace quorvelin::yamlx
