// Turning inline parents into blocks (ExpandFlowParents, patch.h).
//
// Input: dotted paths (comma-separated), "\n===\n", the text.
//
// Promises checked: a result reads as the same values (as plain values, and
// as the same model-file tree where the text was one); a text with nothing
// inline on the paths comes back unchanged; afterwards a key below parents
// that are maps can be set by a Patch. An inline top map is left as written
// (its keys have no parent to expand), and a text with line breaks other
// than LF and CRLF cannot be patched: the Set is refused there.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/strings.h"
#include "fuzz_common.h"
#include "yamlx/node.h"
#include "yamlx/text/patch.h"
#include "yamlx/text/syntax.h"
#include "yamlx/text/text_lines.h"

using namespace quorvelin;
using namespace quorvelin::fuzz;

namespace {

// Whether every parent on the path is a map (or absent, to be created).
bool parentsAreMaps(const yamlx::Node& root, const std::string& path) {
  const yamlx::Node* n = &root;
  size_t start = 0;
  for (size_t dot = path.find('.'); dot != std::string::npos; dot = path.find('.', start)) {
    n = n->Get(std::string_view(path).substr(start, dot - start));
    if (n == nullptr) return true;
    if (n->Kind != yamlx::MapNode) return false;
    start = dot + 1;
  }
  return true;
}

// The longest key of the path as a Patch writes it (escapes included).
size_t longestWrittenKey(std::string_view path) {
  size_t longest = 0;
  for (size_t start = 0;;) {
    size_t dot = path.find('.', start);
    std::string_view part = path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    longest = std::max({longest, part.size(), yamlx::quote(part).size()});
    if (dot == std::string_view::npos) return longest;
    start = dot + 1;
  }
}

// Whether any parent on the path is written inline.
bool inlineParent(const yamlx::Node& root, const std::string& path) {
  const yamlx::Node* n = &root;
  size_t start = 0;
  for (size_t dot = path.find('.'); dot != std::string::npos; dot = path.find('.', start)) {
    n = n->Get(std::string_view(path).substr(start, dot - start));
    if (n == nullptr) return false;
    if (n->Flow) return true;
    start = dot + 1;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFields f(data, size);
  if (f.size() < 2) return 0;
  std::vector<std::string> paths;
  std::string_view list = f.at(0);
  for (size_t start = 0; start <= list.size() && paths.size() < 4;) {
    size_t c = list.find(',', start);
    auto p = pathFrom(list.substr(start, c == std::string_view::npos ? std::string_view::npos : c - start));
    if (!p) return 0;
    paths.push_back(*p);
    if (c == std::string_view::npos) break;
    start = c + 1;
  }
  std::string_view text = f.after(1);
  base::Result<std::string> out = yamlx::ExpandFlowParents(text, paths);
  if (!out) return 0;
  std::string detail = escaped(text) + "\npaths " + escaped(f.at(0)) + "\nresult:\n" + escaped(*out);

  base::Result<yamlx::SynDoc> before = yamlx::decodePlain(text);
  if (before) {
    base::Result<yamlx::SynDoc> after = yamlx::decodePlain(*out);
    expect(after.has_value(), "the expanded text reads", detail);
    expect(samePlain(before->root(), after->root()), "the expanded text reads as the same values",
           detail);
  }
  auto t = tree(text);
  if (!t) return 0;
  auto t2 = tree(*out);
  expect(t2.has_value(), "the expanded model file loads", detail);
  expect(sameValues(**t, **t2, true), "the expanded model file holds the same values",
         detail + "\nbefore: " + escaped(show(**t)) + "\nafter: " + escaped(show(**t2)));
  bool anyInline = false;
  for (const std::string& p : paths) anyInline = anyInline || inlineParent(**t, p);
  if (!anyInline) expect(*out == text, "a text with no inline parent comes back unchanged", detail);

  // Keys of a top map written inline are refused by the Patch.
  if ((*t2)->Flow) return 0;
  base::Error unwritable = yamlx::checkLineBreaks(*out);
  for (const std::string& p : paths) {
    // A key that is not valid UTF-8 cannot be written as itself (patch's own target covers that).
    if (!parentsAreMaps(**t2, p) || !base::ValidUTF8(p)) continue;
    // A key written in more than 1024 characters cannot stand as "key: value"
    // (YAML's limit for such keys): the Set refuses it.
    if (longestWrittenKey(p) > 1024) continue;
    base::Result<yamlx::Patch> patch = yamlx::NewPatch(*out);
    expect(patch.has_value(), "the expanded text can be patched", detail);
    base::Error err = patch->Set(p, [](std::string_view) { return std::string(" 1"); });
    if (unwritable) {
      expect(err && err.Message() == unwritable.Message(), "a text with other line breaks is refused",
             detail + "\npath " + escaped(p) + "\nerror: " + (err ? err.Message() : ""));
      continue;
    }
    expect(!err, "a key below expanded parents can be set",
           detail + "\npath " + escaped(p) + "\nerror: " + (err ? err.Message() : ""));
  }
  return 0;
}
