// A line's treaties judged as a set, in the product's own words: a
// retention in face amount on a product without a face amount, the
// nar_basis of YRT treaties with and without an account value, one
// nar_basis for every YRT treaty, and YRT treaties ceding from the whole net
// amount at risk beside coinsurance or modco. Each finding names the treaty
// it concerns (empty for the set as a whole) so a page can show it there.
//
//   base::Error e = CheckTreatySet("L1", "spia", &set);
//   // "Line \"L1\", treaty C1: A payout annuity has no face amount, so ..."
//   base::As<TreatySetError>(e)->Treaty   // "C1": the first finding's treaty
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "reinsurance/treaty.h"

namespace quorvelin::reinsurance {

// One finding; its text is Msg alone.
class TreatySetError final : public base::ErrorNode {
 public:
  TreatySetError(std::string treaty, std::string msg) : Treaty(std::move(treaty)), Msg(std::move(msg)) {}
  std::string Message() const override { return Msg; }

  std::string Treaty;  // empty: the line's set as a whole
  std::string Msg;
};

// Every finding on the set, one a line in the order of the rules; none for
// a missing set or one without findings. `line` may be empty.
base::Error CheckTreatySet(std::string_view line, std::string_view product, const Treaties* treaties);

// The findings on YRT treaties that cede from the whole net amount at risk
// beside coinsurance or modco.
base::Error checkRetainedYRT(std::string_view line, const Treaties& treaties);

// The product in words with its article: "a UL", "an IUL", "a payout annuity".
std::string aProduct(std::string_view product);
// A share as a percentage with at most four decimals: 0.125 "12.5%".
std::string percent(double share);
// An amount with thousands grouped by commas, with `decimals` decimals (-1:
// the fewest that read back exactly); no minus sign on a printed zero.
std::string grouped(int decimals, double amount);

}  // namespace quorvelin::reinsurance
