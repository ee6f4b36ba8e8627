#include "inforce/tablegap.h"

#include <gtest/gtest.h>

#include "assumptions/varying/select_ultimate.h"
#include "base/format.h"

namespace quorvelin::projection {
namespace {

TEST(TableGap, FindsOrMakesTheGapOfARecord) {
  const base::Error gap = base::MakeError<assumptions::NoBlockError>();
  const base::Error made = tableGap(base::Errorf("resolving mortality: %w", gap), "P1");
  const TableGapError* g = base::As<TableGapError>(made);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Policy, "P1");
  EXPECT_TRUE(base::Is(made, gap));
  EXPECT_EQ(made.Message(), gap.Message() + " Policy P1.");

  // A gap already made is given back itself, not remade for another record.
  EXPECT_EQ(tableGap(base::Errorf("line a: %w", made), "P9"), made);
  EXPECT_TRUE(tableGap(base::New("no table"), "P1").ok());
  EXPECT_TRUE(tableGap(base::Error(), "P1").ok());

  struct Case {
    const char* product;
    int64_t more;
    std::string tail;
  };
  const Case cases[] = {{"", 1, " Policy P1, and 1 more policy with the same combination."},
                        {"term", 3, " Policy P1, product term, and 3 more policies with the same combination."},
                        {"term", 0, " Policy P1, product term."}};
  for (const Case& c : cases) {
    EXPECT_EQ(TableGapError(gap, "P1", c.product, c.more).Message(), gap.Message() + c.tail);
  }
}

}  // namespace
}  // namespace quorvelin::projection
