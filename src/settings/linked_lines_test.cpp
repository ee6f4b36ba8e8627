#include "settings/linked_lines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testkit/matchers.h"

namespace quorvelin::projection {
namespace {

using testkit::HasMessage;

Line lineWith(std::string name, std::string inforce, std::string plan, std::string of = "") {
  Line l;
  l.Name = std::move(name);
  l.Inforce = std::move(inforce);
  l.NewBusiness = std::move(plan);
  l.NewSalesOf = std::move(of);
  l.Ledger = l.Inforce.empty() ? "" : "ledger.csv";
  l.Assumptions = "a.yaml";
  return l;
}

std::vector<std::string> names(const std::vector<Line>& ls) {
  std::vector<std::string> out;
  for (const Line& l : ls) out.push_back(l.Name);
  return out;
}

TEST(OldFormLines, SplitsEachInPlace) {
  base::Outcome<SplitLines> got = oldFormLines({lineWith("term_a", "a.csv", "plan.yaml"), lineWith("wl", "w.csv", ""),
                                                lineWith("new", "", "p.yaml"), lineWith("ul", "u.csv", "q.yaml")});
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(names(got->lines), (std::vector<std::string>{"term_a", "term_a_nb", "wl", "new", "ul", "ul_nb"}));
  EXPECT_EQ(got->lines[0].NewBusiness, "");
  const Line& nb = got->lines[1];
  EXPECT_EQ(nb.NewSalesOf, "term_a");
  EXPECT_EQ(nb.Inforce, "");
  EXPECT_EQ(nb.Ledger, "");
  EXPECT_EQ(nb.Assumptions, "a.yaml");
  EXPECT_EQ(nb.NewBusiness, "plan.yaml");
  ASSERT_EQ(got->notes.size(), 2u);
  EXPECT_EQ(got->notes[0],
            "term_a: new_business on an in-force line is the old form; it runs as the linked new-sales line "
            "term_a_nb. quorvelin upgrade does not yet rewrite it: give the plan a line of its own (new_sales_of: "
            "term_a)");

  got = oldFormLines({lineWith("term_a", "a.csv", "plan.yaml"), lineWith("term_a_nb", "b.csv", "")});
  EXPECT_THAT(got.error(), HasMessage("line term_a has new_business, whose line would be term_a_nb, but a line of "
                                      "that name is already in the projection YAML: rename it"));
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(names(got->lines), (std::vector<std::string>{"term_a", "term_a_nb"}));
  EXPECT_EQ(got->lines[1].Inforce, "b.csv");
}

TEST(PartialRunWarnings, OneSideOfAPair) {
  const std::vector<Line> all = {lineWith("term_a", "a.csv", ""), lineWith("term_a_nb", "", "p.yaml", "term_a")};
  EXPECT_EQ(partialRunWarnings(all, {all[1]}), std::vector<std::string>{"term_a_nb runs without term_a (its in-force)"});
  EXPECT_EQ(partialRunWarnings(all, {all[0]}),
            std::vector<std::string>{"term_a runs without term_a_nb (its new sales)"});
  EXPECT_TRUE(partialRunWarnings(all, all).empty());
  EXPECT_TRUE(partialRunWarnings(all, {}).empty());
}

}  // namespace
}  // namespace quorvelin::projection
