// The upgrade's text rewrites (upgrade_text.h).
//
// Input: "<op><arg>", "\n===\n", a second argument, "\n===\n", the text.
//   M<from>  + <to>             RewriteMoves with the one move from -> to
//   V<digit>                    SetVersion to that version (1-9)
//   E<path>  + old=new,old=new  RewriteEntryValues in the block of path
//
// Promises checked: a rewrite that succeeds gives text that loads; nothing
// to change gives the same bytes and no change; RewriteMoves reads as the
// tree's own moves (ApplyMoves) give it (keys written otherwise than plain
// may be left for a rename); SetVersion's text reads back that
// version with every other key as it was; RewriteEntryValues leaves
// everything outside the key's block as it was.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_common.h"
#include "yamlx/limits.h"
#include "yamlx/moves.h"
#include "yamlx/strict_load.h"
#include "yamlx/text/upgrade_text.h"

using namespace quorvelin;
using namespace quorvelin::fuzz;

namespace {

std::map<std::string, std::string> pairs(std::string_view s) {
  std::map<std::string, std::string> out;
  for (size_t start = 0; start <= s.size();) {
    size_t c = s.find(',', start);
    std::string_view one = s.substr(start, c == std::string_view::npos ? std::string_view::npos : c - start);
    size_t eq = one.find('=');
    if (eq != std::string_view::npos) out[std::string(one.substr(0, eq))] = std::string(one.substr(eq + 1));
    if (c == std::string_view::npos) break;
    start = c + 1;
  }
  return out;
}

void moves(const yamlx::Node& root, std::string_view text, const std::string& from, const std::string& to) {
  std::vector<yamlx::Move> list{{from, to}};
  base::Result<yamlx::Rewritten> r = yamlx::RewriteMoves(text, list);
  if (!r) return;
  std::string detail = escaped(text) + "\nmove " + escaped(from) + " -> " + escaped(to) + "\nresult:\n" +
                       escaped(r->text);
  auto t2 = tree(r->text);
  expect(t2.has_value(), "the text after RewriteMoves loads", detail);
  if (!yamlx::hasMove(root, list))
    expect(r->text == text && r->changes.empty(), "RewriteMoves with nothing to move changes nothing", detail);
  if (r->changes.empty()) expect(r->text == text, "RewriteMoves without a change gives the same bytes", detail);
  yamlx::NodePtr want = root.clone();
  if (!yamlx::ApplyMoves(*want, list).ok()) return;
  // A rename leaves a key written otherwise than plain (in quotes, as "? key"
  // or an alias) as it stands, though the rename is listed: the result then
  // reads as a text that the moves still turn into the same tree.
  if (text.find_first_of("\"'?*") != std::string_view::npos) {
    yamlx::NodePtr rest = (*t2)->clone();
    if (yamlx::ApplyMoves(*rest, list).ok() && sameValues(*want, *rest, false)) return;
  }
  expect(sameValues(*want, **t2, false), "RewriteMoves reads as the moves applied to the tree",
         detail + "\nwant: " + escaped(show(*want)) + "\ngot: " + escaped(show(**t2)));
}

void version(const yamlx::Node& root, std::string_view text, int v) {
  base::Result<std::string> r = yamlx::SetVersion(text, v);
  if (!r) return;
  std::string detail = escaped(text) + "\nversion " + std::to_string(v) + "\nresult:\n" + escaped(*r);
  auto t2 = tree(*r);
  expect(t2.has_value(), "the text after SetVersion loads", detail);
  base::Result<int> got = yamlx::Version(*r);
  expect(got.has_value() && *got == v, "the text after SetVersion reads back the version", detail);
  const yamlx::Node* vn = (*t2)->Get("format_version");
  expect(vn != nullptr && vn->Kind == yamlx::ScalarNode && !vn->IsStr && vn->Raw == std::to_string(v),
         "the tree after SetVersion holds the version", detail);
  yamlx::NodePtr a = without(root, "format_version"), b = without(**t2, "format_version");
  expect(sameValues(*a, *b, true), "SetVersion leaves every other key as it was",
         detail + "\nbefore: " + escaped(show(*a)) + "\nafter: " + escaped(show(*b)));
}

void entryValues(const yamlx::Node& root, std::string_view text, const std::string& path,
                 const std::map<std::string, std::string>& values) {
  base::Result<yamlx::Rewritten> r = yamlx::RewriteEntryValues(text, path, values);
  if (!r) return;
  std::string detail = escaped(text) + "\npath " + escaped(path) + "\nresult:\n" + escaped(r->text);
  auto t2 = tree(r->text);
  expect(t2.has_value(), "the text after RewriteEntryValues loads", detail);
  if (r->changes.empty()) expect(r->text == text, "RewriteEntryValues without a change gives the same bytes", detail);
  yamlx::NodePtr a = without(root, path), b = without(**t2, path);
  expect(sameValues(*a, *b, true), "RewriteEntryValues leaves everything outside its block as it was",
         detail + "\nbefore: " + escaped(show(*a)) + "\nafter: " + escaped(show(*b)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFields f(data, size);
  if (f.size() < 3 || f.at(0).empty()) return 0;
  char op = f.at(0)[0];
  std::string_view arg = f.at(0).substr(1);
  std::string_view text = f.after(2);
  auto t = tree(text);
  if (op == 'V') {
    if (arg.size() != 1 || arg[0] < '1' || arg[0] > '9') return 0;
    int v = arg[0] - '0';
    // Only text that loads can be rewritten into text that loads, and only a
    // version this build reads reads back; the rest must just not crash.
    if (!t || v > yamlx::FormatVersion) {
      (void)yamlx::SetVersion(text, v);
      return 0;
    }
    version(**t, text, v);
    return 0;
  }
  if (!t) {
    // The tools must still refuse cleanly (no crash, no throw).
    if (op == 'M') (void)yamlx::RewriteMoves(text, std::vector<yamlx::Move>{{std::string(arg), std::string(f.at(1))}});
    return 0;
  }
  if (op == 'M') {
    auto from = pathFrom(arg), to = pathFrom(f.at(1));
    if (!from || !to) return 0;
    moves(**t, text, *from, *to);
  } else if (op == 'E') {
    auto path = pathFrom(arg);
    if (!path) return 0;
    entryValues(**t, text, *path, pairs(f.at(1)));
  }
  return 0;
}
