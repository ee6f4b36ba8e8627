// Carrying a regenerated text back onto a file's text (sequence_patch.h).
//
// Input: "<op><key>", "\n===\n", the file's text, "\n===\n", the regenerated
// text. <op> is N (PatchNamedSequence of <key>), S (PatchSourceValues) or P
// (PreserveListComments).
//
// Promises checked: a result reads as exactly the values of the regenerated
// text (for N: the file's values with only that key's value replaced; for P
// on identical texts: those same bytes, read or not); a
// file whose lines all end in "\r\n" keeps them throughout.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "fuzz_common.h"
#include "yamlx/text/sequence_patch.h"
#include "yamlx/text/syntax.h"

using namespace quorvelin;
using namespace quorvelin::fuzz;

namespace {

bool crlfOnly(std::string_view s) {
  if (s.find('\n') == std::string_view::npos) return false;
  for (size_t i = s.find('\n'); i != std::string_view::npos; i = s.find('\n', i + 1))
    if (i == 0 || s[i - 1] != '\r') return false;
  return true;
}

// The top map's entries by their comparable key text; the key named by the
// call is stored under `named` as well.
std::map<std::string, const yamlx::SynNode*> entriesOf(const yamlx::SynNode* root, const std::string& key,
                                                       std::string& named) {
  std::map<std::string, const yamlx::SynNode*> out;
  if (root == nullptr) return out;
  const yamlx::SynNode* m = yamlx::resolve(root);
  if (m == nullptr || m->kind != yamlx::SynKind::Map) return out;
  yamlx::Expansion budget;
  auto entries = yamlx::effectiveEntries(*m, budget);
  if (!entries) return out;
  for (auto [k, v] : *entries) {
    base::Result<std::string> plain = yamlx::plainKey(k, budget);
    if (!plain) return {};
    std::string pk = *plain;
    const yamlx::SynNode* rk = yamlx::resolve(k);
    if (rk != nullptr && rk->kind == yamlx::SynKind::Scalar && rk->value == key) named = pk;
    out.emplace(pk, v);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFields f(data, size);
  if (f.size() < 3 || f.at(0).empty()) return 0;
  char op = f.at(0)[0];
  std::string key(f.at(0).substr(1));
  std::string_view source = f.at(1), regen = f.after(2);

  base::Result<std::string> out = op == 'N'   ? yamlx::PatchNamedSequence(source, regen, key)
                                  : op == 'S' ? yamlx::PatchSourceValues(source, regen)
                                  : op == 'P' ? yamlx::PreserveListComments(source, regen)
                                              : base::Result<std::string>(std::string());
  if (!out || (op != 'N' && op != 'S' && op != 'P')) return 0;
  // PreserveListComments hands identical texts back as they are, without
  // reading them: the caller gets the bytes it gave.
  if (op == 'P' && source == regen) {
    expect(*out == regen, "identical texts come back as they are", escaped(source));
    return 0;
  }
  std::string detail = std::string("op ") + op + " key " + escaped(key) + "\nsource:\n" + escaped(source) +
                       "\nregenerated:\n" + escaped(regen) + "\nresult:\n" + escaped(*out);
  base::Result<yamlx::SynDoc> got = yamlx::decodePlain(*out);
  expect(got.has_value(), "the result reads", detail + "\n" + (got ? "" : got.error().Message()));
  base::Result<yamlx::SynDoc> want = yamlx::decodePlain(regen);
  expect(want.has_value(), "a result comes only from a regenerated text that reads", detail);
  if (crlfOnly(source) && !out->empty() && op != 'P')
    expect(crlfOnly(*out), "a file with \\r\\n line ends keeps them", detail);

  if (op != 'N') {
    expect(samePlain(got->root(), want->root()), "the result reads as the regenerated values", detail);
    return 0;
  }
  base::Result<yamlx::SynDoc> src = yamlx::decodePlain(source);
  expect(src.has_value(), "a result comes only from a file text that reads", detail);
  std::string named;
  auto g = entriesOf(got->root(), key, named), s = entriesOf(src->root(), key, named),
       w = entriesOf(want->root(), key, named);
  for (const auto& [k, v] : g) {
    if (k == named) continue;
    auto it = s.find(k);
    expect(it != s.end() && samePlain(v, it->second), "the file's other keys keep their values",
           detail + "\nkey " + escaped(k));
  }
  for (const auto& [k, v] : s)
    expect(k == named || g.contains(k), "the file's other keys stay", detail + "\nkey " + escaped(k));
  auto wk = w.find(named);
  auto gk = g.find(named);
  if (wk != w.end())
    expect(gk != g.end() && samePlain(gk->second, wk->second), "the key reads as the regenerated value",
           detail);
  return 0;
}
