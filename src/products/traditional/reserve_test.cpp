#include "products/traditional/reserve.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/nonforfeiture.h"

namespace quorvelin::engine {
namespace {

TEST(ReserveLabel, PrintsItsPartsInOrder) {
  EXPECT_EQ((ReserveLabel{"term", "CSO 2017", "US stat"}).String(), "term | CSO 2017 | US stat");
  EXPECT_EQ((ReserveLabel{"", "CSO 2017", ""}).String(), " | CSO 2017 | ");
}

TEST(NonforfeitureSchedule, AfterPremiumFollowsTheCashValues) {
  projection::NonforfeitureSchedule nf;
  nf.CashValue.assign(13, 1);
  nf.AfterPremium()[12] = 7;
  EXPECT_TRUE(nf.CashValueAfterPremium().empty() == false);
  nf.CashValue.assign(25, 1);
  std::vector<double>& grown = nf.AfterPremium();
  EXPECT_EQ(grown, std::vector<double>(25, 0));  // a new list for the new length
  EXPECT_EQ(nf.CashValueAfterPremium().data(), grown.data());
  EXPECT_EQ(&nf.AfterPremium(), &grown);  // asked again: the same list
  nf.ClearAfterPremium();
  EXPECT_TRUE(nf.CashValueAfterPremium().empty());
}

}  // namespace
}  // namespace quorvelin::engine
