// The one scalar emitter (emit.h).
//
// Promises checked, for every text that is valid UTF-8: EmitText's form, as
// a block value, inside a flow list and as a flow map value, reads back as
// that same text (in the model-file tree and in the strict decoder, which
// also does not refuse it as a number that is not finite); EmitKey's form
// reads back as the same key; a text plainSafe calls safe is written as
// itself.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/strings.h"
#include "fuzz_common.h"
#include "yamlx/decode.h"
#include "yamlx/strict_load.h"
#include "yamlx/text/emit.h"

using namespace quorvelin;
using namespace quorvelin::fuzz;

namespace {

struct OneText {
  std::string K;
  template <class V>
  void visitFields(V&& v) {
    v("k", K);
  }
};

void readsBack(const std::string& doc, std::string_view text, const std::string& form, bool list) {
  std::string detail = "text " + escaped(text) + "\nwritten " + escaped(form) + "\ndocument:\n" + escaped(doc);
  auto t = tree(doc);
  expect(t.has_value(), "an emitted text loads", detail);
  const yamlx::Node* n = (*t)->Get("k");
  expect(n != nullptr, "an emitted text loads under its key", detail);
  if (list) {
    expect(n->Kind == yamlx::SeqNode && n->Items.size() == 1, "an emitted text is one list item", detail);
    n = n->Items[0].get();
  }
  expect(n->Kind == yamlx::ScalarNode && n->IsStr && n->Str == text, "an emitted text reads back as the same text",
         detail + "\nread: " + escaped(show(**t)));
  expect(!yamlx::CheckFinite(doc, "fuzz.yaml"), "an emitted text is no number that is not finite", detail);
  if (!list) {
    OneText rec;
    base::Error err = yamlx::Decode(doc, rec);
    expect(!err && rec.K == text, "the decoder reads an emitted text back as the same text",
           detail + "\n" + (err ? err.Message() : "decoded " + escaped(rec.K)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!base::ValidUTF8(text)) {
    (void)yamlx::EmitText(text, false);
    (void)yamlx::EmitKey(text);
    return 0;
  }
  std::string block = yamlx::EmitText(text, false), flow = yamlx::EmitText(text, true);
  if (yamlx::plainSafe(text, false)) expect(block == text, "a plain-safe text is written as itself", escaped(text));
  if (yamlx::plainSafe(text, true)) expect(flow == text, "a flow-safe text is written as itself", escaped(text));
  readsBack("k: " + block + "\n", text, block, false);
  readsBack("k: [" + flow + "]\n", text, flow, true);
  readsBack("k:\n  - " + block + "\n", text, block, true);
  readsBack("{k: " + flow + "}\n", text, flow, false);

  std::string key = yamlx::EmitKey(text);
  // A key written in more than 1024 characters cannot stand as "key: value"
  // (YAML's limit for such keys); see EmitKey.
  if (key.size() > 1024) return 0;
  std::string doc = key + ": 1\n";
  auto t = tree(doc);
  std::string detail = "key " + escaped(text) + "\nwritten " + escaped(key);
  expect(t.has_value(), "an emitted key loads", detail);
  expect((*t)->Keys.size() == 1 && (*t)->Keys[0] == text, "an emitted key reads back as the same key",
         detail + "\nread: " + escaped(show(**t)));
  auto nested = tree("a:\n  " + key + ": 1\n");
  expect(nested.has_value() && (*nested)->Get("a") != nullptr && (*nested)->Get("a")->Keys.size() == 1 &&
             (*nested)->Get("a")->Keys[0] == text,
         "an emitted key reads back as the same key when indented", detail);
  return 0;
}
