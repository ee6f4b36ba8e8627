#include "runner/load.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runner/scope.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::runner {
namespace {

using testkit::HasMessage;
using testkit::IsOk;
using ::testing::HasSubstr;

class LoadTest : public testkit::TempDirTest {
 protected:
  void SetUp() override {
    write("a.yaml", "lapse:\n  additive: 0\n");
    write("in/term.csv", "x\n");
    write("in/endow.csv", "x\n");
    write("ledger.csv", "group,reserve\nT10,1\n");
  }
  // A model of two lines (term and endow), plus what `more` adds.
  std::string model(const std::string& more = "", const std::string& structure = "") {
    return write("projection.yaml",
                 "valuation_date: 2024-12-31\nhorizon_years: 10\nlines_of_business:\n"
                 "  - {name: term, product: term, inforce: in/term.csv, inforce_layout: builtin:standard, "
                 "assumptions: a.yaml, ledger: ledger.csv}\n"
                 "  - {name: endow, product: endowment, inforce: in/endow.csv, inforce_layout: builtin:standard, "
                 "assumptions: a.yaml, ledger: ledger.csv}\n" +
                     more + structure);
  }
  Options options(const std::string& projection) {
    Options o;
    o.Projection = projection;
    o.Reserves = "none";
    o.Nonforfeiture = "none";
    o.Financials = "none";
    return o;
  }
};

TEST_F(LoadTest, LoadsAndSharesTheLedger) {
  base::Result<loadedRun> run = load(options(model()));
  ASSERT_THAT(run, IsOk());
  ASSERT_EQ(run->lines.size(), 2u);
  EXPECT_EQ(run->s.ledgers->at("term"), run->s.ledgers->at("endow"));
  EXPECT_EQ(run->s.labels.reserve, "none");
  EXPECT_EQ(run->s.resBasis->at("term"), nullptr);
  EXPECT_EQ(run->s.pool, nullptr);
}

TEST_F(LoadTest, RecordsWhatItReads) {
  runInputs in = runInputs::New();
  const std::string projection = model();
  Options o = options(projection);
  o.Financials = write("fin.yaml", "nier: 0.04\ninitial_surplus: 0\n");
  base::Result<loadedRun> run = load(o, in);
  ASSERT_THAT(run, IsOk());
  std::vector<std::string> rows;
  for (const inputRow& r : in.files()) rows.push_back(r.role + " " + r.path);
  EXPECT_EQ(rows, (std::vector<std::string>{"projection " + projection, "ledger " + path("ledger.csv"),
                                            "financials " + path("fin.yaml")}));
  EXPECT_EQ(in.reads("line/term"), std::set<std::string>{path("ledger.csv")});
  EXPECT_EQ(in.reads("company"), std::set<std::string>{path("fin.yaml")});
  EXPECT_EQ(in.reads("run"), std::set<std::string>{projection});
}

TEST_F(LoadTest, RefusalsInTheirOrder) {
  const std::string projection = model();
  struct Case {
    const char* name;
    std::function<void(Options&)> set;
    std::string err;
  } cases[] = {
      {"too many workers", [](Options& o) { o.Workers = 257; }, "workers"},
      {"unknown line", [](Options& o) { o.Lines = "term,nope"; },
       "-lines: no line of business \"nope\" in the projection YAML"},
      {"reserve file", [this](Options& o) { o.Reserves = path("r.yaml"); },
       "line term: " + path("r.yaml") + ": this version does not read reserve bases yet"},
      {"blank reserves", [](Options& o) { o.Reserves = ""; }, "line term: the file  cannot be"},
      {"filter without hash",
       [](Options& o) { o.RecordFilter = [](const projection::ModelPoint&) { return true; }; },
       "a record filter needs its hash, for the LCF key"},
      {"detail without out", [](Options& o) { o.Detail = "all"; }, "detail needs an output directory"},
      {"financials", [this](Options& o) { o.Financials = write("fin.yaml", "nier: 2\ninitial_surplus: 0\n"); },
       "nier = 2 looks wrong"},
      {"store", [](Options& o) { o.Store = "/m/lcf"; }, "/m/lcf: this version does not read result stores yet"},
      {"scenarios", [](Options& o) { o.Scenarios = "1-10"; }, "scenarios: this version does not read scenario sets yet"},
      {"sensitivities", [](Options& o) { o.Sensitivities = "/m/s.yaml"; },
       "/m/s.yaml: this version does not read sensitivities files yet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options o = options(projection);
    c.set(o);
    EXPECT_THAT(load(o), HasMessage(HasSubstr(c.err)));
  }
}

TEST_F(LoadTest, DetailIsRefusedOnlyAfterEveryOtherLoad) {
  write("ledger.csv", "group,premium\n");
  Options o = options(model());
  o.Detail = "all";
  EXPECT_THAT(load(o), HasMessage(HasSubstr("line term: ledger: ")));
}

TEST_F(LoadTest, EndowmentNeverTakesTheRunsNonforfeitureDefault) {
  BasisLoading fake = NoBasisLoading();
  fake.Nonforfeiture = [](const std::string& path) -> base::Result<NonforfeitureBasisPtr> {
    auto b = std::make_shared<NonforfeitureBasis>();
    b->SourceFile = path;
    b->TakesModifiedPremiums = true;
    return NonforfeitureBasisPtr(b);
  };
  Options o = options(model());
  o.Nonforfeiture = "/m/nf.yaml";
  base::Result<loadedRun> run = load(o, {}, fake);
  ASSERT_THAT(run, IsOk());
  EXPECT_NE(run->s.nfBasis->at("term"), nullptr);
  EXPECT_EQ(run->s.nfBasis->at("endow"), nullptr);
}

TEST_F(LoadTest, ScopedLineWithAMissingTreatyFileIsLeftOut) {
  const std::string projection = model(
      "  - {name: ceded, product: term, inforce: in/term.csv, inforce_layout: builtin:standard, assumptions: a.yaml, "
      "reinsurance: [deals/missing.yaml]}\n",
      "structure: {blocks: blocks.yaml}\n");
  write("blocks.yaml", "blocks:\n  - {name: b1, fungibility: standalone, lines: [term, ceded]}\n");
  Options o = options(projection);
  auto sel = std::make_shared<StructureSelection>();
  sel->Blocks = "b1";
  o.Select = sel;
  base::Result<loadedRun> run = load(o);
  ASSERT_THAT(run, IsOk());
  ASSERT_EQ(run->lines.size(), 1u);
  EXPECT_EQ(run->lines[0].Name, "term");
  EXPECT_THAT(run->s.notes, ::testing::Contains(HasSubstr("product ceded is left out: line ceded: " +
                                                          path("deals/missing.yaml"))));
  EXPECT_EQ(run->s.selected, "Selected by block: b1 (1 product, 0 portfolios)");

  // Named in the run's lines, the line is taken and its error stops the run.
  o.Lines = "ceded";
  EXPECT_THAT(load(o), HasMessage(HasSubstr("line ceded: " + path("deals/missing.yaml"))));
}

TEST_F(LoadTest, OldFormLinesSplitBeforeAnythingElse) {
  write("plan.yaml", "issues: []\n");
  Options o = options(model(
      "  - {name: wl, product: whole_life, inforce: in/term.csv, inforce_layout: builtin:standard, "
      "assumptions: a.yaml, new_business: plan.yaml}\n"));
  o.Lines = "term,wl";
  base::Result<loadedRun> run = load(o);
  ASSERT_THAT(run, IsOk());
  EXPECT_EQ(run->s.settings->Lines.size(), 4u);
  ASSERT_EQ(run->s.notes.size(), 2u);
  EXPECT_THAT(run->s.notes[0], HasSubstr("wl: new_business on an in-force line is the old form"));
  EXPECT_EQ(run->s.notes[1], "wl runs without wl_nb (its new sales)");
}

TEST_F(LoadTest, TheScopeModelAnswersThePages) {
  base::Result<ScopeModel> m = LoadScopeModel(model());
  ASSERT_THAT(m, IsOk());
  Options o;
  o.Lines = "endow";
  base::Result<ScopeResolution> r = m->Resolve(o);
  ASSERT_THAT(r, IsOk());
  EXPECT_FALSE(r->ByStructure);
  EXPECT_EQ(r->Lines, std::vector<std::string>{"endow"});
  EXPECT_TRUE(r->Portfolios.empty());
  o.Lines = "x";
  EXPECT_THAT(m->Resolve(o), HasMessage("-lines: no line of business \"x\" in the projection YAML"));
  auto sel = std::make_shared<StructureSelection>();
  sel->Entities = "company";
  o.Select = sel;
  o.Lines = "";
  r = m->Resolve(o);
  ASSERT_THAT(r, IsOk());
  EXPECT_TRUE(r->ByStructure);
  EXPECT_EQ(r->Lines, (std::vector<std::string>{"term", "endow"}));
}

TEST_F(LoadTest, NoLineSelectedCarriesTheEmptyNote) {
  Options o = options(model());
  auto sel = std::make_shared<StructureSelection>();
  sel->Entities = "nobody";
  sel->Blocks = "nothing";
  o.Select = sel;
  base::Result<loadedRun> run = load(o);
  ASSERT_THAT(run, IsOk());
  EXPECT_TRUE(run->lines.empty());
  ASSERT_FALSE(run->s.notes.empty());
  EXPECT_EQ(run->s.notes.back(), "This projection selects no products: there is nothing to project.");
  EXPECT_EQ(run->s.finCfg, nullptr);
}

}  // namespace
}  // namespace quorvelin::runner
