// A switch of the liability assumption file (`hold_stub`,
// `dividends_on_paid_up`, `free_withdrawal_on_full_surrender`, ...). A
// YAML boolean, or the words yes, true, no and false in any case with white
// space around:
//
//   hold_stub: true          # on
//   hold_stub: " No "        # off
//   hold_stub: maybe         # "\"maybe\" must be true or false"
//   hold_stub: 1             # "must be true or false"
//
// A field that may be left out holds a std::optional<yesNo>; null leaves it
// as it was.
#pragma once

#include <optional>

#include "base/error.h"
#include "yamlx/fwd.h"

namespace quorvelin::assumptions {

struct yesNo {
  bool On = false;

  explicit operator bool() const { return On; }
  friend bool operator==(const yesNo&, const yesNo&) = default;

  base::Error decodeYAML(const yamlx::Node& n, yamlx::Decoder& d);
};

// The switch's value, or `absent` when it is not written.
inline bool switchOr(const std::optional<yesNo>& s, bool absent) { return s ? s->On : absent; }

}  // namespace quorvelin::assumptions
