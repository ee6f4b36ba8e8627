#include "yamlx/text/emit.h"

#include "base/strconv.h"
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

bool rawSafe(std::string_view s, bool blockText) {
  while (!s.empty()) {
    auto [r, size] = base::DecodeRune(s);
    if (r == base::RuneError && size == 1) return false;  // not UTF-8
    if (blockText && (r == '\n' || r == '\t')) {
      s.remove_prefix(1);
      continue;
    }
    // The reader refuses the other C0 and C1 controls, DEL and U+FFFE/U+FFFF,
    // takes U+0085, U+2028 and U+2029 for line breaks and U+FEFF for a
    // byte-order mark.
    if (r < 0x20 || r == 0x7f || (r >= 0x80 && r <= 0x9f) || r == 0x2028 || r == 0x2029 || r == 0xfeff ||
        r == 0xfffe || r == 0xffff)
      return false;
    s.remove_prefix(static_cast<size_t>(size));
  }
  return true;
}

// Whether the text stands as one plain scalar whose token is the text itself.
static bool plainToken(std::string_view s, bool flow) {
  if (s.empty() || !rawSafe(s, false)) return false;
  if (s.front() == ' ' || s.back() == ' ' || s.back() == ':') return false;
  if (std::string_view("-?:,[]{}#&*!|>'\"%@`").find(s[0]) != std::string_view::npos) return false;
  if (s.find(": ") != std::string_view::npos || s.find(" #") != std::string_view::npos) return false;
  if (flow && s.find_first_of(",[]{}") != std::string_view::npos) return false;
  if (flow && s.find(':') != std::string_view::npos) return false;
  // At the start of a line "..." or "---" before a blank ends or starts a
  // document, and a key stands at the start of its line.
  if ((s.starts_with("...") || s.starts_with("---")) && (s.size() == 3 || s[3] == ' ')) return false;
  return true;
}

bool plainSafe(std::string_view s, bool flow) {
  if (!plainToken(s, flow)) return false;
  if (ResolvePlain(s) != ScalarTag::Str || oldSwitch(s)) return false;
  // What the number reader takes for a number (inf, +Inf, nan, Infinity,
  // 0x1p-2) would be read as one, or refused as not finite.
  base::Result<double> number = base::ParseFloat(s);
  if (number || base::Is(number.error(), base::ErrRange())) return false;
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
