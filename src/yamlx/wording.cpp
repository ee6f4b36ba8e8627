#include "yamlx/wording.h"

#include <vector>

#include "base/format.h"
#include "base/strings.h"

namespace quorvelin::yamlx {

namespace {



// A line of the decoder's source excerpt:
// ^\s*(>\s*)?\d+ \|( |$)|^\s*\^\s*$
bool excerptLine(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && base::IsASCIISpace(line[i])) ++i;
  std::string_view rest = line.substr(i);
  if (!rest.empty() && rest[0] == '^' && base::TrimASCIISpace(rest.substr(1)).empty()) return true;
  if (!rest.empty() && rest[0] == '>') {
    ++i;
    while (i < line.size() && base::IsASCIISpace(line[i])) ++i;
  }
  size_t digits = i;
  while (i < line.size() && base::IsASCIIDigit(line[i])) ++i;
  if (i == digits) return false;
  if (line.substr(i, 2) != " |") return false;
  i += 2;
  return i == line.size() || line[i] == ' ';
}

// Replaces every "[l:c] " by words made of the line and column.
template <class F>
std::string replacePositions(std::string_view s, F&& words) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '[') {
      size_t j = i + 1, l0 = j;
      while (j < s.size() && base::IsASCIIDigit(s[j])) ++j;
      size_t l1 = j;
      if (l1 > l0 && j < s.size() && s[j] == ':') {
        size_t c0 = ++j;
        while (j < s.size() && base::IsASCIIDigit(s[j])) ++j;
        if (j > c0 && s.substr(j, 2) == "] ") {
          out += words(s.substr(l0, l1 - l0), s.substr(c0, j - c0));
          i = j + 2;
          continue;
        }
      }
    }
    out += s[i++];
  }
  return out;
}

class BriefError final : public base::ErrorNode {
 public:
  BriefError(std::string text, base::Error from) : text_(std::move(text)), from_(std::move(from)) {}
  std::string Message() const override { return text_; }
  std::span<const base::Error> Causes() const override { return {&from_, 1}; }

 private:
  std::string text_;
  base::Error from_;
};

}  // namespace

base::Error Brief(const base::Error& err) {
  if (!err) return {};
  std::string message = err.Message();
  std::string text;
  for (std::string_view line : base::SplitLines(message)) {
    if (excerptLine(line) || base::TrimASCIISpace(line).empty()) continue;
    std::string one = replacePositions(base::TrimASCIISpace(line), [](std::string_view l, std::string_view) {
      return "line " + std::string(l) + ": ";
    });
    if (!text.empty()) text += "; ";
    text += one;
  }
  return base::MakeError<BriefError>(std::move(text), err);
}

std::string ShortMessage(std::string_view message) {
  std::string kept;
  bool firstLine = true;
  for (std::string_view line : base::SplitLines(message)) {
    if (excerptLine(line)) continue;
    if (!firstLine) kept += '\n';
    kept += line;
    firstLine = false;
  }
  while (!kept.empty() && kept.back() == '\n') kept.pop_back();
  return replacePositions(kept, [](std::string_view l, std::string_view c) {
    return "line " + std::string(l) + ", column " + std::string(c) + ": ";
  });
}

}  // namespace quorvelin::yamlx
