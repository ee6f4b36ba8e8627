#include "layout/date_format.h"

#include <gtest/gtest.h>

namespace quorvelin::layout {
namespace {

TEST(FormatDate, WritesEachMarker) {
  const base::Date d = *base::Date::FromYMD(2000, 1, 31);
  EXPECT_EQ(FormatDate(d, "2006-01-02"), "2000-01-31");
  EXPECT_EQ(FormatDate(d, *datePattern("DD/MM/YYYY")), "31/01/2000");
  EXPECT_EQ(FormatDate(d, *datePattern("YYYYMMDD")), "20000131");
  EXPECT_EQ(FormatDate(*base::Date::FromYMD(2007, 3, 4), *datePattern("MM.DD.YY")), "03.04.07");
}

}  // namespace
}  // namespace quorvelin::layout
