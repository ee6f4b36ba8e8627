// A starting curve: a yield curve at the valuation date, as rates at a few
// tenors with the way they are quoted, given inline or as a CSV table.
//
//   # in a snapshot's curve entry          # or, a table beside the file:
//   values: {3m: 0.041, 1y: 0.043}         file: curves/treasury.csv
//   rates: {type: par}                     #   tenor,rate
//                                          #   3m,0.041
//
//   QV_ASSIGN_OR_RETURN(StartingCurve c,
//       ReadStartingCurve(entry.Values, entry.File, entry.Rates, "model/market.yaml"));
//   c.Tenors   // in increasing months, whatever the order written
//
// Problems of inline values are reported together, one a line; a problem of
// the table stops the reading and is reported alone behind "file: ".
// Reading is pure: no shared state.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "scenarios/tenor.h"
#include "yamlx/fwd.h"

namespace quorvelin::scenarios {

// A curve's quoted rates.
struct StartingCurve {
  std::vector<Tenor> Tenors{};   // in increasing months
  std::vector<double> Values{};  // the rate at each tenor, in step with Tenors
  RateDefinition Rates{};        // stepped between tenors when the curve's table says so
};

// One inline rate as written: a tenor label and its rate.
struct TenorRate {
  std::string Label;
  double Rate = 0;
  friend bool operator==(const TenorRate&, const TenorRate&) = default;
};

// The inline `values` of a curve block (tenor label: rate), in the order the
// file wrote them, so that messages about them come in that order.
class TenorRates : public std::vector<TenorRate> {
 public:
  using std::vector<TenorRate>::vector;
  // Decodes a mapping of labels to numbers; a null clears the list.
  base::Error decodeYAML(const yamlx::Node& node, yamlx::Decoder& d);
};

// Reads a curve block: exactly one of `values` (absent: no value; an empty
// map counts as given) and `file` (empty: none; a CSV table of tenor,rate
// resolved against the folder of `holder`, the file that holds the block),
// and the `rates` block. The curve is checked by converting it once to
// annual spots, so a par curve that cannot be bootstrapped is refused here.
base::Result<StartingCurve> ReadStartingCurve(const std::optional<TenorRates>& values, std::string_view file,
                                              const std::optional<RatesBlock>& rates, std::string_view holder);

}  // namespace quorvelin::scenarios
