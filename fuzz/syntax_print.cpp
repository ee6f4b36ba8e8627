// The syntax tree and its printer (syntax.h).
//
// Promises checked: text that the syntax tree reads prints (PrintSyntax) as
// text that reads again, document by document to the same plain values,
// with the same comments in the same order; where the model-file tree reads
// the original, it reads the printed text to the same values. A node equals
// itself (plainEqual).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_common.h"
#include "yamlx/text/syntax.h"

using namespace quorvelin;
using namespace quorvelin::fuzz;

namespace {

std::vector<std::string> commentTexts(const yamlx::SynDoc& doc) {
  std::vector<std::string> out;
  for (const yamlx::SynComment& c : doc.comments) out.push_back(c.text);
  return out;
}

std::string joinLines(const std::vector<std::string>& v) {
  std::string out;
  for (const std::string& s : v) out += escaped(s) + "\n";
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  base::Result<yamlx::SynDoc> doc = yamlx::decodePlain(text);
  if (!doc) return 0;
  for (const yamlx::SynPtr& d : doc->docs)
    expect(samePlain(d.get(), d.get()), "a document equals itself", escaped(text));

  std::string printed = yamlx::PrintSyntax(*doc);
  std::string detail = escaped(text) + "\nprinted:\n" + escaped(printed);
  base::Result<yamlx::SynDoc> again = yamlx::decodePlain(printed);
  expect(again.has_value(), "printed text reads again", detail + "\n" + (again ? "" : again.error().Message()));
  // The printer prints the first document (a model file holds one).
  if (doc->docs.size() > 1) return 0;
  const yamlx::SynNode* a = doc->root();
  const yamlx::SynNode* b = again->root();
  // An empty text and a document of one empty scalar both read as nothing.
  auto empty = [](const yamlx::SynNode* n) {
    return n == nullptr ||
           (n->kind == yamlx::SynKind::Scalar && n->style == yamlx::ScalarStyle::Plain && n->value.empty() &&
            n->tag.empty());
  };
  bool same = (a == nullptr || b == nullptr) ? empty(a) && empty(b) : samePlain(a, b);
  expect(same, "printed text reads as the same values", detail);
  std::vector<std::string> before = commentTexts(*doc), after = commentTexts(*again);
  expect(before == after, "printed text keeps every comment, in order",
         detail + "\ncomments before:\n" + joinLines(before) + "after:\n" + joinLines(after));

  if (auto t = tree(text)) {
    auto t2 = tree(printed);
    expect(t2.has_value(), "printed text of a model file loads as a model file", detail);
    expect(sameValues(**t, **t2, true), "printed model file reads as the same values",
           detail + "\nbefore: " + escaped(show(**t)) + "\nafter: " + escaped(show(**t2)));
  }
  return 0;
}
