#include "gui/catalogue.h"

#include <gtest/gtest.h>

#include "gui/server.h"
#include "platform/json.h"
#include "testkit/matchers.h"

namespace quorvelin::gui {
namespace {

size_t itemCount(const std::vector<menu>& ms) {
  size_t n = 0;
  for (const menu& m : ms) n += m.items.size();
  return n;
}

TEST(Catalogue, ProductsInTheirOrder) {
  EXPECT_EQ(productIDs(), (std::vector<std::string>{"term", "whole_life", "preneed", "endowment", "ul", "iul", "iswl",
                                                    "fda", "fia", "spia"}));
  EXPECT_EQ(productLabel("spia"), "Payout annuity (SPIA / DIA)");
  EXPECT_EQ(productLabel("nope"), std::nullopt);
}

TEST(Catalogue, MenusByScope) {
  std::vector<menu> standard = shownMenus("");
  ASSERT_EQ(standard.size(), 7u);
  EXPECT_EQ(itemCount(standard), 18u);
  EXPECT_TRUE(standard.back().unlisted);
  EXPECT_TRUE(hiddenRoutes("").empty());

  std::vector<menu> beta = shownMenus("beta");
  for (const menu& m : beta) EXPECT_NE(m.id, "assets");
  const menu& economics = beta[2];
  ASSERT_EQ(economics.id, "economics");
  ASSERT_EQ(economics.items.size(), 1u);
  EXPECT_EQ(economics.items[0].id, "economics/sets");
  std::vector<std::string> hidden = hiddenRoutes("beta");
  EXPECT_EQ(hidden.front(), "newsales/");
  EXPECT_NE(std::find(hidden.begin(), hidden.end(), "asset/"), hidden.end());
  EXPECT_NE(std::find(hidden.begin(), hidden.end(), "doc/generator/"), hidden.end());

  // "none" in also is null; empty shows and a false conditional are left out.
  base::Result<std::string> text = platform::EncodeJSON(menus()[0].items[1]);
  ASSERT_THAT(text, testkit::IsOk());
  EXPECT_EQ(*text,
            "{\"id\":\"liabilities/inforce\",\"label\":\"In-force files\",\"description\":\"The policy records each "
            "product projects\",\"also\":null}\n");
  const menuItem& run = menus().back().items[0];
  ASSERT_EQ(run.shows.size(), 3u);
  EXPECT_EQ(run.shows[1].kind, "run");
  EXPECT_EQ(run.shows[1].keys.size(), 20u);
}

TEST(RevealPath, MissingPathRunsNothing) {
  EXPECT_THAT(revealPath("/no/such/place/at/all"), testkit::HasMessage(testing::HasSubstr("no such file")));
  EXPECT_THAT(openURL("--help"), testkit::HasMessage("\"--help\" is neither an address nor a file path"));
}

}  // namespace
}  // namespace quorvelin::gui
