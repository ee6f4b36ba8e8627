// Key patches of a model file's text (patch.h).
//
// Input: "<op><path>", "\n===\n", the value, "\n===\n", keys the new key goes
// after (comma-separated), "\n===\n", the text. <op> is S (set the value as
// EmitText writes it), R (set the value as the rendering itself), D
// (delete); anything else only asks Has.
//
// Promises checked: a new patch gives the text back unchanged; Has agrees
// with the tree; a failed Set or Delete changes nothing; after a Set the text
// loads, the key reads back as the value, and every other key keeps its value
// (and order); after a Delete the text loads without the key and everything
// else as it was; deleting an absent key changes nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/strings.h"
#include "fuzz_common.h"
#include "yamlx/text/emit.h"
#include "yamlx/text/patch.h"

using namespace quorvelin;
using namespace quorvelin::fuzz;

namespace {

// A rendering that keeps to Set's contract: empty, or beginning with a blank
// or a line break, every further line indented deeper than the key.
bool renderingFits(std::string_view v) {
  if (v.empty()) return true;
  if (v[0] != ' ' && v[0] != '\n') return false;
  for (size_t i = v.find('\n'); i != std::string_view::npos; i = v.find('\n', i + 1))
    if (i + 1 >= v.size() || v[i + 1] != ' ') return false;
  return v.find('\r') == std::string_view::npos;
}

std::vector<std::string> splitComma(std::string_view s) {
  std::vector<std::string> out;
  if (s.empty()) return out;
  for (size_t start = 0;;) {
    size_t c = s.find(',', start);
    out.emplace_back(s.substr(start, c == std::string_view::npos ? std::string_view::npos : c - start));
    if (c == std::string_view::npos) break;
    start = c + 1;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFields f(data, size);
  if (f.size() < 4 || f.at(0).empty()) return 0;
  char op = f.at(0)[0];
  auto path = pathFrom(f.at(0).substr(1));
  if (!path) return 0;
  std::string value(f.at(1));
  std::vector<std::string> before = splitComma(f.at(2));
  std::string text(f.after(3));

  base::Result<yamlx::Patch> p = yamlx::NewPatch(text);
  if (!p) return 0;
  auto t = tree(text);
  expect(t.has_value(), "a text NewPatch takes loads", escaped(text));
  const yamlx::Node& root = **t;
  std::string detail = escaped(text) + "\npath " + escaped(*path) + " value " + escaped(value);
  expect(p->Bytes() == text, "a new patch gives the text back", detail + "\ngot:\n" + escaped(p->Bytes()));
  bool has = p->Has(*path);
  expect(!has || root.At(*path) != nullptr, "Has finds only keys the tree has", detail);

  if (op == 'S' || op == 'R') {
    if (op == 'R' && !renderingFits(value)) return 0;
    yamlx::Render render = [&](std::string_view indent) {
      if (op == 'S') return " " + yamlx::EmitText(value, false);
      std::string out;
      for (char c : value) {
        out += c;
        if (c == '\n') out += indent;
      }
      return out;
    };
    base::Error err = p->Set(*path, render, before);
    std::string out = p->Bytes();
    detail += "\nresult:\n" + escaped(out);
    if (err) {
      expect(out == text, "a failed Set changes nothing", detail + "\nerror: " + err.Message());
      return 0;
    }
    auto t2 = tree(out);
    expect(t2.has_value(), "the text after a Set loads", detail);
    const yamlx::Node* n = (*t2)->At(*path);
    expect(n != nullptr, "the key set is present", detail);
    if (op == 'S' && base::ValidUTF8(value)) {
      expect(n->Kind == yamlx::ScalarNode && n->IsStr && n->Str == value, "the key set reads back as the value",
             detail + "\nread: " + escaped(show(*n)));
    }
    yamlx::NodePtr a = without(root, *path), b = without(**t2, *path);
    expect(sameValues(*a, *b, true), "a Set leaves every other key as it was",
           detail + "\nbefore: " + escaped(show(*a)) + "\nafter: " + escaped(show(*b)));
  } else if (op == 'D') {
    base::Error err = p->Delete(*path);
    std::string out = p->Bytes();
    detail += "\nresult:\n" + escaped(out);
    if (err) {
      expect(out == text, "a failed Delete changes nothing", detail + "\nerror: " + err.Message());
      return 0;
    }
    if (root.At(*path) == nullptr) expect(out == text, "deleting an absent key changes nothing", detail);
    auto t2 = tree(out);
    expect(t2.has_value(), "the text after a Delete loads", detail);
    expect((*t2)->At(*path) == nullptr, "the key deleted is gone", detail);
    yamlx::NodePtr a = without(root, *path), b = without(**t2, *path);
    expect(sameValues(*a, *b, true), "a Delete leaves every other key as it was",
           detail + "\nbefore: " + escaped(show(*a)) + "\nafter: " + escaped(show(*b)));
  }
  return 0;
}
