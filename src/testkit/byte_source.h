// A byte source over a text it owns, for tests that feed a reader a file
// held in memory:
//
//   auto r = layout::NewReader(testkit::SourceOf("id,face\nP1,100\n"), l);
#pragma once

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "base/csv.h"

namespace quorvelin::testkit {

inline base::csv::Reader::Source SourceOf(std::string text) {
  auto held = std::make_shared<std::pair<std::string, size_t>>(std::move(text), 0);
  return [held](std::span<char> buf) -> base::Result<size_t> {
    auto& [data, pos] = *held;
    const size_t n = std::min(buf.size(), data.size() - pos);
    std::copy_n(data.data() + pos, n, buf.data());
    pos += n;
    return n;
  };
}

}  // namespace quorvelin::testkit
