// A line's treaties laid out as ladders: for each amount (the face, the net
// amount at risk, the net amount at risk coinsurance and modco leave the
// company), each scope of business and each span between the treaties'
// effective and recapture dates, the amount is cut into bands at the
// treaties' retentions and layer tops, each band carrying every treaty's
// share in it and their total. A band ceded more than all of (total above
// 100%) refuses the set.
//
//   QV_TRY(CheckBands(set, "term"));
//   // Line "term": the treaties cede more than all of the net amount at risk from 0 up — 120% in total (...)
#pragma once

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/error.h"
#include "reinsurance/treaty.h"

namespace quorvelin::reinsurance {

inline constexpr double noTop = std::numeric_limits<double>::infinity();

// One treaty's layer of cover: it covers x when Lower <= x < Upper, and
// cedes Share of the amount within it.
struct BandLayer {
  std::string Name{};
  double Lower = 0;
  double Upper = noTop;
  double Share = 0;

  bool Covers(double x) const { return Lower <= x && x < Upper; }
  friend bool operator==(const BandLayer&, const BandLayer&) = default;
};

struct Band {
  double Lower = 0;
  double Upper = noTop;               // the next band's Lower; none for the top band
  double Total = 0;                   // the shares of every layer covering Lower
  std::vector<BandLayer> Treaties{};  // those with a share above 0, in layer order

  // Ceded more than all of, beyond rounding (1 + 1e-12).
  bool OverFull() const { return Total > 1.000000000001; }
};

struct TreatyLadder {
  std::string Amount;  // "face", "net amount at risk" or "retained net amount at risk"
  std::string Scope;   // "inforce_only", "new_business_only" or "all"
  std::optional<base::Date> From;  // none: from the start
  std::optional<base::Date> To;    // none: no end
  double Proportional = 0;         // the coinsurance and modco shares under the net amount at risk
  std::vector<BandLayer> ProportionalTreaties;
  std::vector<Band> Bands;
};

// The refusal of one over-full band.
class BandError final : public base::ErrorNode {
 public:
  BandError(std::string line, std::shared_ptr<const TreatyLadder> ladder, reinsurance::Band band)
      : Line(std::move(line)), Ladder(std::move(ladder)), Band(std::move(band)) {}
  std::string Message() const override;

  std::string Line;  // may be empty
  std::shared_ptr<const TreatyLadder> Ladder;
  reinsurance::Band Band;
};

// The bands of the layers: one at each distinct edge, ascending.
std::vector<Band> Ladder(const std::vector<BandLayer>& layers);

// The ladders of a line's treaties: by scope (in force, then new business)
// and span of dates, the face, net amount at risk and retained net amount at
// risk ladders; an in-force and a new-business ladder that are alike become
// one of scope "all".
std::vector<TreatyLadder> Ladders(const Treaties& treaties);

// None, or one BandError per distinct over-full band, one a line.
base::Error CheckBands(const Treaties& treaties, std::string_view line);

}  // namespace quorvelin::reinsurance
