// The crediting of an account-value product's account: a guarantee period,
// the current (stub) rate, the first-period (issue) and renewal rates, a
// floor and a ceiling. As the liability assumption file writes it:
//
//   crediting:
//     guarantee_months: 12
//     stub: {rate: 0.035}
//     renewal: {earned_rate: portfolio, spread: -0.01}   # the pool's net earned rate less 1%
//     floor: 0.01
//
//   auto [c, err] = file.build("account_value");   // messages start "account_value.crediting."
//   c.ReadsEarnedRate();                            // true: the renewal reads the pool
//
// Every problem of a block is gathered and returned joined, one per line,
// with the value built so far. Tenors, the guarantee period, the floor and
// the ceiling are checked against the scenarios elsewhere (the fixed
// account's checks), not here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "assumptions/rates/rate_inputs.h"
#include "assumptions/rates/rate_source_file.h"
#include "assumptions/varying/varying.h"
#include "assumptions/varying/yes_no.h"
#include "base/error.h"
#include "scenarios/rate_source.h"

namespace quorvelin::assumptions {

// A key the file may no longer write: any value decodes, so that the
// builder refuses it by name rather than the decoder by type.
struct removedCreditingKey {
  bool written = false;
  base::Error decodeYAML(const yamlx::Node&, yamlx::Decoder&) {
    written = true;
    return {};
  }
};

// One crediting rate as written: a rate source, or the asset pool's earned
// rate (earned_rate) with the scalar and spread beside it applied to it.
struct creditingSourceFile {
  rateSourceFile source{};
  std::optional<rateOrSourceFile> EarnedRate{};

  template <class V>
  void visitFields(V&& v) {
    v("", source, {.inline_ = true});
    v("earned_rate", EarnedRate);
  }

  // The rate under `name`. Without earned_rate, the rate source. With it,
  // where `earned` is false (the stub), refused with an empty source;
  // otherwise the pool's earned rate ({portfolio: ALL, income: gross} for
  // the gross one) with the written scalar (not negative) and spread. A
  // rate or tenor beside earned_rate, and an earned_rate that is a number or
  // a rate source, are refused. Problems joined.
  base::Result<scenarios::RateSource> build(std::string_view name, bool earned) const;
};

// The source of a rate that may not be written: none gives {Scalar 1}.
base::Result<scenarios::RateSource> buildCreditingSource(const std::optional<creditingSourceFile>& file,
                                                         std::string_view name, bool earned);

// The built crediting: a plain value, copied freely.
struct AVCrediting {
  int64_t GuaranteeMonths = 0;
  scenarios::RateSource Stub{};
  scenarios::RateSource Issue{};    // the renewal's copy unless written; empty when NoIssue
  scenarios::RateSource Renewal{};  // empty (scalar 0) under hold_stub when not written
  double Floor = 0;
  std::optional<double> Ceiling{};  // absent when not written: the projection applies 1
  bool HoldStub = false;
  bool NoIssue = false;  // hold_stub with neither issue nor renewal: no first-period rate

  // Whether a rate the projection uses reads the pool's earned rate: the
  // stub; the issue rate unless NoIssue; the renewal unless HoldStub.
  bool ReadsEarnedRate() const;
};

// Compiled once, in crediting.cpp.
extern template class Varying<AVCrediting>;

// One crediting block as written.
struct creditingFile {
  std::optional<int64_t> GuaranteeMonths{};
  std::optional<removedCreditingKey> Method{};
  std::optional<removedCreditingKey> Earned{};
  std::optional<creditingSourceFile> Stub{};
  std::optional<creditingSourceFile> Issue{};
  std::optional<creditingSourceFile> Renewal{};
  std::optional<double> Floor{};
  std::optional<double> Ceiling{};
  std::optional<yesNo> HoldStub{};

  template <class V>
  void visitFields(V&& v) {
    v("guarantee_months", GuaranteeMonths, {.blank = "1", .blankclass = "feature"});
    v("method", Method);
    v("earned", Earned);
    v("stub", Stub);
    v("issue", Issue);
    v("renewal", Renewal);
    v("floor", Floor, {.blank = "0", .blankclass = "rate"});
    v("ceiling", Ceiling, {.blank = "1.00", .blankclass = "rate"});
    v("hold_stub", HoldStub);
  }

  // The block built under `prefix`, a key path ending in "." (such as
  // "account_value.crediting."): each rate named by the prefix and its key,
  // the block's own messages by the prefix without its point. Problems in
  // the order: removed keys, hold_stub's renewal, stub, issue, renewal.
  std::pair<AVCrediting, base::Error> buildAt(std::string_view prefix) const;
  // buildAt under `blockKey` + ".crediting.".
  std::pair<AVCrediting, base::Error> build(std::string_view blockKey) const;
};

// One crediting block read strictly from YAML and built under `key` + "."
// (the pages that show a block in words). A decoding failure gives an empty
// AVCrediting and "%s: %w" with the key.
std::pair<AVCrediting, base::Error> ReadCrediting(std::string_view yaml, std::string_view key);

}  // namespace quorvelin::assumptions
