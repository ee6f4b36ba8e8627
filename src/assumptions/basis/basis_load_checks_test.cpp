#include <gtest/gtest.h>

#include "assumptions/basis/basis.h"
#include "testkit/temp_dir.h"
#include "yamlx/test_helpers.h"

namespace quorvelin::assumptions {
namespace {

using yamlx::testutil::msg;

class BasisLoadChecks : public testkit::TempDirTest {};

TEST_F(BasisLoadChecks, ValidationFailsInChecksAndTheCallersCheckInProduct) {
  const std::string path = write("liability.yaml", "lapse:\n  additive: 1\n");
  base::Result<Basis> b = LoadBasisWith(path, {});
  ASSERT_FALSE(b);
  EXPECT_EQ(msg(b.error()), path + ": lapse.additive = 1 is outside (-1, 1) (an annual rate: 0.01 = 1% a year)");

  LoadOptions withCheck;
  withCheck.Check = [](const Basis&) { return base::New("the product needs a premium block"); };
  b = LoadBasisWith(path, withCheck);
  ASSERT_FALSE(b);
  EXPECT_EQ(msg(b.error()), path +
                                ": 2 errors\n  checks:\n    lapse.additive = 1 is outside (-1, 1) (an annual rate: 0.01 "
                                "= 1% a year)\n  product:\n    the product needs a premium block");
}

TEST_F(BasisLoadChecks, ACheckNamingABlockThatFailedIsDropped) {
  // A block this version refuses to build fails under its key; a check
  // message about that key would only repeat it.
  const std::string path = write("liability.yaml", "account_value: {}\n");
  LoadOptions opts;
  opts.Check = [](const Basis&) {
    return base::Join({base::New("account_value.contract needs a surrender charge"), base::New("other problem")});
  };
  base::Result<Basis> b = LoadBasisWith(path, opts);
  ASSERT_FALSE(b);
  const std::string got = msg(b.error());
  EXPECT_NE(got.find("assumption blocks:"), std::string::npos) << got;
  EXPECT_NE(got.find("product:\n    other problem"), std::string::npos) << got;
  EXPECT_EQ(got.find("surrender charge"), std::string::npos) << got;
}

TEST_F(BasisLoadChecks, ALoadedBasisResolvesForAPolicy) {
  const std::string path = write("liability.yaml",
                                 "lapse:\n  rates_by_policy_year: [0.1, 0.05]\ncommissions:\n"
                                 "  upfront_pct_of_premium: 0.9\n  trail_pct_of_premium_by_policy_year: [0.05, 0.02]\n");
  base::Result<Basis> b = LoadBasisWith(path, {});
  ASSERT_TRUE(b) << msg(b.error());
  Policy p;
  p.IssueAge = 40;
  base::Result<PolicyBasis> pb = b->For(p);
  ASSERT_TRUE(pb) << msg(pb.error());
  EXPECT_EQ(pb->Lapse.Scalar, 1);
  EXPECT_EQ(pb->Mortality.Scalar, 1);
  EXPECT_EQ(pb->Lapse.ByPolicyYear.At(2), 0.05);
  EXPECT_EQ(pb->CommissionRate(3), 0.02);
  EXPECT_EQ(pb->Mortality.Table.Qx(40, 1), 0);  // the no-deaths table
}

}  // namespace
}  // namespace quorvelin::assumptions
