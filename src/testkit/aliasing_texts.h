// YAML texts of a few hundred bytes whose aliases or merge keys stand for
// exponentially many nodes, for the tests and benchmarks of the limits that
// refuse such texts:
//
//   std::string t = testkit::AliasLevels(5, 9, "p: {k: [*l5, *l5]}\n");
//   // l0 a list of nine numbers, each level a list of nine aliases to the
//   // one below: *l5 stands for 9^6 numbers.
//   std::string m = testkit::MergeChain(40, "p: {k: *m40}\n");
//   // each map merging the one before twice: *m40 stands for 2^40 copies,
//   // which a reader that merges each map once handles in linear work.
#pragma once

#include <string>
#include <string_view>

namespace quorvelin::testkit {

// Anchored lists l0 .. l<levels>, each of `fan` aliases to the level below
// (l0 holds nine numbers), then `tail`.
inline std::string AliasLevels(int levels, int fan, std::string_view tail) {
  std::string t = "l0: &l0 [1, 2, 3, 4, 5, 6, 7, 8, 9]\n";
  for (int i = 1; i <= levels; ++i) {
    const std::string prev = "*l" + std::to_string(i - 1);
    t += "l" + std::to_string(i) + ": &l" + std::to_string(i) + " [" + prev;
    for (int k = 1; k < fan; ++k) t += ", " + prev;
    t += "]\n";
  }
  return t + std::string(tail);
}

// Anchored maps m0 .. m<levels>, each merging the one before twice and
// adding a key of its own, then `tail`.
inline std::string MergeChain(int levels, std::string_view tail) {
  std::string t = "m0: &m0 {x: 1}\n";
  for (int i = 1; i <= levels; ++i) {
    const std::string prev = "*m" + std::to_string(i - 1);
    t += "m" + std::to_string(i) + ": &m" + std::to_string(i) + " {<<: [" + prev + ", " + prev + "], y" +
         std::to_string(i) + ": 1}\n";
  }
  return t + std::string(tail);
}

}  // namespace quorvelin::testkit
