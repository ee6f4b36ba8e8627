#include "runner/basis_use.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "assumptions/varying/basis_test_inputs.h"
#include "testkit/matchers.h"

namespace quorvelin::runner {
namespace {

using testkit::HasMessage;
using testkit::IsOk;

projection::Line lineOf(std::string name, std::string reserves = "", std::vector<std::string> treaties = {}) {
  projection::Line l;
  l.Name = std::move(name);
  l.Product = "term";
  l.Reserves = std::move(reserves);
  for (std::string& t : treaties) {
    projection::TreatyFile f;
    f.Path = std::move(t);
    l.Reinsurance.push_back(std::move(f));
  }
  return l;
}

TEST(LineBases, OneLoadPerPathNoneOpensNothing) {
  std::vector<std::string> opened;
  const std::function<base::Result<ReserveBasisPtr>(const std::string&)> load =
      [&opened](const std::string& path) -> base::Result<ReserveBasisPtr> {
    opened.push_back(path);
    if (path.empty()) return base::New("open : no such file or directory");
    auto b = std::make_shared<ReserveBasis>();
    b->SourceFile = path;
    return ReserveBasisPtr(b);
  };
  const auto own = [](const projection::Line& l) { return l.Reserves; };
  auto got = lineBases<ReserveBasisPtr>({lineOf("a", "r.yaml"), lineOf("b"), lineOf("c", "none")}, "r.yaml", own, load);
  ASSERT_THAT(got, IsOk());
  EXPECT_EQ(got->at("a"), got->at("b"));
  EXPECT_EQ(got->at("c"), nullptr);
  EXPECT_EQ(opened, std::vector<std::string>{"r.yaml"});

  // A blank line path under a blank run default loads the empty path.
  EXPECT_THAT(lineBases<ReserveBasisPtr>({lineOf("a")}, "", own, load),
              HasMessage("line a: open : no such file or directory"));
}

TEST(LineTreaties, TheJoinedSetComesBackWithItsFindings) {
  auto set = std::make_shared<reinsurance::Treaties>();
  set->SourceFile = "re.yaml";
  set->Treaties.push_back({.Name = "Y1", .Form = "yrt", .Reinsurer = "R", .File = "re.yaml"});
  base::Outcome<TreatySetPtr> ul = JoinLineTreaties("u", "ul", {Link{set}});
  ASSERT_TRUE(ul.has_value());
  EXPECT_EQ(*ul, set);
  EXPECT_THAT(ul.error(), HasMessage("Line \"u\", treaty Y1: set nar_basis. On a UL product the net amount at risk "
                                     "is usually the death benefit less the account value "
                                     "(death_benefit_less_account_value). Use death_benefit only if the treaty really "
                                     "cedes the whole death benefit."));
  base::Outcome<TreatySetPtr> term = JoinLineTreaties("t", "term", {Link{set}});
  EXPECT_THAT(term.error(), IsOk());
  EXPECT_EQ(*term, set);

  // The band check joins the set's findings: two coinsurance treaties
  // ceding 110% of the face.
  auto over = std::make_shared<reinsurance::Treaties>();
  over->SourceFile = "re.yaml";
  for (auto [name, share] : {std::pair{"C1", 0.6}, {"C2", 0.5}}) {
    Treaty c{.Name = name, .Form = "coinsurance", .Reinsurer = "R", .File = "re.yaml"};
    c.QuotaShare = assumptions::basistest::fixedRules<double>("quota_share", {share});
    c.QuotaShareSet = true;
    over->Treaties.push_back(c);
  }
  base::Outcome<TreatySetPtr> full = JoinLineTreaties("t", "term", {Link{over}});
  EXPECT_EQ(*full, over);
  EXPECT_THAT(full.error(), HasMessage("Line \"t\": the treaties cede more than all of the face from 0 up \u2014 110% "
                                       "in total (C1 60%, C2 50%). Lower the shares so they add up to at most 100% in "
                                       "that band."));
}

TEST(LineTreaties, AFailingFileFailsEveryLineOnceRead) {
  int loads = 0;
  BasisLoading load = NoBasisLoading();
  load.Treaties = [&loads](const std::string& path) -> base::Result<TreatySetPtr> {
    ++loads;
    if (path == "missing.yaml") return base::New("the file missing.yaml cannot be found");
    auto t = std::make_shared<reinsurance::Treaties>();
    t->SourceFile = path;
    t->SourceSHA256 = path + "-sha";
    t->Treaties = {Treaty{"q", "yrt", "R", path, "", {}, std::nullopt, std::nullopt}};
    return TreatySetPtr(t);
  };
  lineTreatyTables t = lineTreatiesEach(
      {lineOf("a", "", {"missing.yaml"}), lineOf("b", "", {"missing.yaml"}), lineOf("c", "", {"missing.yaml"}),
       lineOf("d", "", {"x.yaml", "y.yaml"}), lineOf("e", "", {"x.yaml"}), lineOf("f")},
      load);
  EXPECT_EQ(loads, 3);
  EXPECT_THAT(t.failed.at("b"), HasMessage("line b: the file missing.yaml cannot be found"));
  EXPECT_THAT(t.failed.at("d"), HasMessage("line d: treaty q is in both x.yaml and y.yaml: a line's treaties need "
                                           "names unique across its files"));
  EXPECT_EQ(t.treaties.at("e")->SourceFile, "x.yaml");  // one file, no overrides: the loaded set itself
  EXPECT_FALSE(t.treaties.contains("f"));
  EXPECT_FALSE(t.failed.contains("f"));

  EXPECT_THAT(lineTreaties({lineOf("a", "", {"missing.yaml"}), lineOf("b", "", {"missing.yaml"})}, load),
              HasMessage("line a: the file missing.yaml cannot be found\n"
                         "line b: the file missing.yaml cannot be found"));
  // This version reads no treaty file.
  EXPECT_THAT(lineTreaties({lineOf("a", "", {"/m/re.yaml"})}, NoBasisLoading()),
              HasMessage("line a: /m/re.yaml: this version does not read treaty files yet"));
}

TEST(BasisUse, NamesTheLinesWhenNotEveryLineUsesIt) {
  auto nf = std::make_shared<const NonforfeitureBasis>();
  std::map<std::string, NonforfeitureBasisPtr> by{{"a", nf}, {"b", nullptr}, {"c", nf}};
  auto use = basisUse<NonforfeitureBasisPtr>({lineOf("a"), lineOf("b"), lineOf("c")}, by);
  ASSERT_EQ(use.size(), 1u);
  EXPECT_EQ(use[0].lines, "  for lines a, c");
  by["b"] = nf;
  use = basisUse<NonforfeitureBasisPtr>({lineOf("a"), lineOf("b"), lineOf("c")}, by);
  ASSERT_EQ(use.size(), 1u);
  EXPECT_EQ(use[0].lines, "");
}

TEST(Labels, ByLineWhenTheLinesDiffer) {
  auto basisNamed = [](std::string name, std::string sha) {
    auto b = std::make_shared<ReserveBasis>();
    b->Name = std::move(name);
    b->Method = "pv_cash_flows";
    b->SourceSHA256 = std::move(sha);
    return ReserveBasisPtr(b);
  };
  shared s;
  s.resBasis = std::make_shared<std::map<std::string, ReserveBasisPtr>>(
      std::map<std::string, ReserveBasisPtr>{{"a", basisNamed("PV at 4%", "s1")}, {"b", basisNamed("PV at 5%", "s2")}});
  const std::vector<projection::Line> lines = {lineOf("a"), lineOf("b")};
  s.setLabels(lines);
  EXPECT_EQ(s.labels.reserve, "(by line)");
  EXPECT_EQ(s.labels.reserveSHA, "");
  EXPECT_EQ(s.labels.reinsurance, "none");
  EXPECT_EQ(reserveMethods(s, lines), "by line (a: PV at 4%; b: PV at 5%)");
  EXPECT_EQ(s.labelsFor(std::string("\0total", 6)), s.labels);

  s.resBasis = std::make_shared<std::map<std::string, ReserveBasisPtr>>(
      std::map<std::string, ReserveBasisPtr>{{"a", nullptr}});
  s.setLabels({lineOf("a")});
  EXPECT_EQ(s.labels.reserve, "none");
  EXPECT_EQ(reserveMethods(s, {lineOf("a")}), "none");
}

TEST(InheritOf, ALinkedLineInheritsFromItsInforceParent) {
  auto st = std::make_shared<projection::Settings>();
  projection::Line parent = lineOf("term");
  parent.Inforce = "/m/in/term.csv";
  projection::Line linked = lineOf("term_nb");
  linked.NewSalesOf = "term";
  projection::Line orphan = lineOf("x_nb");
  orphan.NewSalesOf = "x";
  st->Lines = {parent, linked, orphan, lineOf("x")};
  st->ValuationDate = *base::Date::FromYMD(2024, 12, 31);
  shared s;
  s.settings = st;
  std::optional<Inherit> in = s.inheritOf(linked);
  ASSERT_TRUE(in.has_value());
  EXPECT_EQ(in->Parent, "term");
  EXPECT_EQ(in->Inforce, "/m/in/term.csv");
  EXPECT_EQ(in->Valuation, st->ValuationDate);
  EXPECT_FALSE(s.inheritOf(parent).has_value());
  EXPECT_FALSE(s.inheritOf(orphan).has_value());  // its parent has no in-force file
}

TEST(NotesOwners, FirstLineOwns) {
  notesOwners owners;
  int a = 0, b = 0;
  EXPECT_TRUE(notesOwners::claim(&owners, "n", &a));
  EXPECT_FALSE(notesOwners::claim(&owners, "n", &b));
  EXPECT_TRUE(notesOwners::claim(&owners, "n", &a));
  EXPECT_TRUE(notesOwners::claim(nullptr, "n", &b));
}

}  // namespace
}  // namespace quorvelin::runner
