#include "modelpoint/cashflows.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/fields.h"

namespace quorvelin::projection {
namespace {

TEST(CashFlows, FieldListNamesEveryMemberOnceInDeclaredOrder) {
  const base::FieldTable& table = base::fieldTable<CashFlows>();
  ASSERT_EQ(table.fields.size(), 104u);
  EXPECT_EQ(table.fields.front().key, "PeriodStart");
  EXPECT_EQ(table.fields.back().key, "PUAReserve");
  std::set<std::string> keys;
  size_t offset = 0;
  for (const base::FieldInfo& f : table.fields) {
    SCOPED_TRACE(f.key);
    EXPECT_TRUE(keys.insert(f.key).second);
    EXPECT_TRUE(f.offset >= offset);
    offset = f.offset + 1;
  }
  CashFlows cf;
  cf.InForce = {3, 2};
  EXPECT_EQ(table.find("InForce")->at(static_cast<const void*>(&cf)), &cf.InForce);
  EXPECT_EQ(table.find("ExpenseFlows")->at(static_cast<const void*>(&cf)), &cf.ExpenseFlows);
}

TEST(CashFlows, ExpenseItemsOfAMonth) {
  ExpenseFlows e;
  for (MonthVector* m : {&e.Expenses, &e.MaintenanceExpenses, &e.PremiumExpenses, &e.PremiumTax, &e.AcquisitionExpenses,
                    &e.Commissions, &e.CommissionsUpfront, &e.CommissionsTrail, &e.CommissionChargebacks,
                    &e.ChargebackRateDeath, &e.ChargebackRateLapse, &e.CommissionBasePerPolicy})
    *m = {0, 0};
  e.set(1, expenseMonth{.maintenance = 1, .premium = 2, .premiumTax = 4, .acquisition = 8, .upfront = 16,
                        .trail = 32, .chargeback = 3, .rateDeath = 0.5, .rateLapse = 0.25, .basePerPolicy = 7});
  EXPECT_EQ(e.Expenses[1], 15);
  EXPECT_EQ(e.Commissions[1], 48);
  EXPECT_EQ(e.CommissionsTrail[1], 32);
  EXPECT_EQ(e.CommissionBasePerPolicy[1], 7);
  EXPECT_EQ(e.NetCommissions(1), 45);
  EXPECT_EQ(e.Expenses[0], 0);
  e.CommissionChargebacks = MonthVector{};
  EXPECT_EQ(e.NetCommissions(1), 48) << "no chargeback column: commissions alone";
  EXPECT_THROW(e.set(2, expenseMonth{}), base::InternalError);
}

}  // namespace
}  // namespace quorvelin::projection
