// A set of identifier texts that stays compact for millions of entries: the
// texts live back to back in one arena and an open-addressing table maps each
// text's 64-bit hash to its entry. A hash hit is confirmed by comparing the
// texts, so two different identifiers whose hashes collide are both kept.
//
//   IDSet ids;
//   ids.Insert("P1");     // true: new
//   ids.Contains("P1");   // true
//   ids.Insert("P1");     // false: there already
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvelin::layout {

class IDSet {
 public:
  // The hash the set files a text under (64-bit FNV-1a).
  static uint64_t Hash(std::string_view text);

  bool Contains(std::string_view text) const { return Contains(text, Hash(text)); }
  // Adds the text; false when it was there already. Past 4,294,967,294
  // texts the set is full: a broken invariant (base::InternalError).
  bool Insert(std::string_view text) { return Insert(text, Hash(text)); }

  // The same, with the hash given: lets a caller that already hashed the text
  // skip hashing it again, and lets tests force a collision.
  bool Contains(std::string_view text, uint64_t hash) const;
  bool Insert(std::string_view text, uint64_t hash);

  // Makes room for `n` texts of `bytes` in all at once (the texts held
  // included), so that a set filled from a file of known size rehashes and
  // moves its arena once rather than at every doubling. Never shrinks.
  void Reserve(size_t n, size_t bytes);

  size_t Size() const { return starts_.size(); }
  // The bytes of the texts held.
  size_t TextBytes() const { return arena_.size(); }
  // Bytes held by the arena, the entry starts and the table.
  size_t Bytes() const;

 private:
  static constexpr uint32_t kEmpty = UINT32_MAX;
  // The hash's high half is kept as a tag: it picks a text's first slot and
  // filters the texts worth comparing. Eight bytes a slot keep the table small.
  struct slot {
    uint32_t tag = 0;
    uint32_t entry = kEmpty;
  };
  static uint32_t tagOf(uint64_t hash) { return static_cast<uint32_t>(hash >> 32); }
  // The tag's first slot in a table of mask + 1 slots (a power of two): the
  // tag times a large odd constant, top bits. Taking the tag's low bits
  // instead leaves longer runs for linear probing to walk (a million ids
  // P10000000, P10000001, ... into 2^21 slots: 1.64 probes an insert and a
  // longest search of 57, against 1.46 and 31), and lets the tags of one run
  // share their low bits, which weakens the tag as a filter.
  static size_t home(uint32_t tag, size_t mask) {
    return static_cast<size_t>((uint64_t{tag} * 0x9E3779B97F4A7C15ull) >> (64 - std::popcount(mask)));
  }

  std::string_view entry(uint32_t i) const;
  // The slot holding text, or the empty slot where it would go.
  size_t find(std::string_view text, uint64_t hash) const;
  void grow() { rehash(slots_.empty() ? 1024 : slots_.size() * 2); }
  void rehash(size_t slots);

  std::string arena_;
  std::vector<uint64_t> starts_;  // entry i spans starts_[i] up to the next start or the arena's end
  std::vector<slot> slots_;
};

}  // namespace quorvelin::layout
