#include "layout/id_set.h"

#include "base/error.h"

namespace quorvelin::layout {

uint64_t IDSet::Hash(std::string_view text) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

std::string_view IDSet::entry(uint32_t i) const {
  const uint64_t start = starts_[i];
  const uint64_t end = i + 1 < starts_.size() ? starts_[i + 1] : arena_.size();
  return std::string_view(arena_).substr(start, end - start);
}

size_t IDSet::find(std::string_view text, uint64_t hash) const {
  const size_t mask = slots_.size() - 1;
  const uint32_t tag = tagOf(hash);
  for (size_t i = home(tag, mask);; i = (i + 1) & mask) {
    const slot& s = slots_[i];
    if (s.entry == kEmpty) return i;
    if (s.tag == tag && entry(s.entry) == text) return i;
  }
}

bool IDSet::Contains(std::string_view text, uint64_t hash) const {
  if (slots_.empty()) return false;
  return slots_[find(text, hash)].entry != kEmpty;
}

bool IDSet::Insert(std::string_view text, uint64_t hash) {
  if ((starts_.size() + 1) * 2 > slots_.size()) grow();
  const size_t i = find(text, hash);
  if (slots_[i].entry != kEmpty) return false;
  if (starts_.size() >= kEmpty) throw base::InternalError("IDSet: too many identifiers");
  slots_[i] = slot{tagOf(hash), static_cast<uint32_t>(starts_.size())};
  starts_.push_back(arena_.size());
  arena_.append(text);
  return true;
}

void IDSet::Reserve(size_t n, size_t bytes) {
  if (n >= kEmpty) return;
  // The table Insert would have grown to by the n-th text: at most half full.
  size_t slots = 1024;
  while ((n + 1) * 2 > slots) slots *= 2;
  if (slots > slots_.size()) rehash(slots);
  starts_.reserve(n);
  arena_.reserve(bytes);
}

void IDSet::rehash(size_t slots) {
  std::vector<slot> next(slots);
  const size_t mask = next.size() - 1;
  for (const slot& s : slots_) {
    if (s.entry == kEmpty) continue;
    size_t i = home(s.tag, mask);
    while (next[i].entry != kEmpty) i = (i + 1) & mask;
    next[i] = s;
  }
  slots_.swap(next);
}

size_t IDSet::Bytes() const {
  return arena_.capacity() + starts_.capacity() * sizeof(uint64_t) + slots_.capacity() * sizeof(slot);
}

}  // namespace quorvelin::layout
