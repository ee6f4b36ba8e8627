#include "assumptions/plt/plt.h"

#include <gtest/gtest.h>

namespace quorvelin::assumptions {
namespace {

TEST(DeterioratedQ, StayersMortality) {
  struct Case {
    double q, s, k, e, want;
  };
  const Case cases[] = {
      {0.01, 0.004, 0.5, 1, 0.016},
      {0.01, 0.004, 0.5, 0.5, 0.013},
      {0.01, 0.02, 0.5, 1, 0.01},  // select above base: no deterioration
      {0.01, 0.004, 0, 1, 0.01},
      {0.01, 0.004, 0.5, 0, 0.01},
      {0.01, 0.004, 1, 1, 1},
      {0.6, 0, 0.5, 1, 1},  // capped
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(DeterioratedQ(c.q, c.s, c.k, c.e), c.want, 1e-15) << c.q << " " << c.s << " " << c.k << " " << c.e;
  }
}

TEST(ModalFactors, OnlyTheFactorsGiven) {
  const ModalFactors f{.Monthly = 0.0875};
  EXPECT_EQ(f.Factor(12), (std::pair<double, bool>{0.0875, true}));
  for (int64_t n : {1, 2, 4, 3}) EXPECT_FALSE(f.Factor(n).second) << n;
}

}  // namespace
}  // namespace quorvelin::assumptions
