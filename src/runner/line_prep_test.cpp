#include "runner/line_prep.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "assumptions/varying/basis_test_inputs.h"
#include "engine/synthetic_loop_test.h"
#include "platform/sha256.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::runner {
namespace {

using testkit::HasMessage;
using testkit::IsOk;

class LinePrepTest : public testkit::TempDirTest {
 protected:
  shared withSettings() {
    auto set = std::make_shared<projection::Settings>();
    set->ValuationDate = *base::Date::FromYMD(2024, 12, 31);
    set->HorizonYears = 1;
    shared s;
    s.settings = set;
    return s;
  }
};

TEST_F(LinePrepTest, CountRowsSkipsHeaderSkippedRowsAndBlankLines) {
  std::string layout = write("layout.yaml",
                             "name: admin\nfile: {type: delimited, header: true, skip_rows: 2}\n"
                             "fields:\n  id: {column: id}\n");
  std::string data = write("inforce.csv", "skip one\r\nskip two\nid\nP1\r\n  \nP2\nP3\n\n");
  EXPECT_EQ(countRows(data, layout), 3);
  EXPECT_EQ(countRows(dir() + "/missing.csv", layout), 0);
  EXPECT_EQ(countRows(data, dir() + "/missing.yaml"), 0);
}

// A source over bytes in hand, in chunks of three, that counts its reads.
yamlx::ByteSource chunks(std::string data, int* reads) {
  auto at = std::make_shared<size_t>(0);
  return [data = std::move(data), at, reads](std::span<char> buf) -> base::Result<size_t> {
    ++*reads;
    size_t n = std::min({buf.size(), size_t{3}, data.size() - *at});
    std::copy_n(data.data() + *at, n, buf.data());
    *at += n;
    return n;
  };
}

TEST(HashingReader, DigestOnlyAfterTheEnd) {
  const std::string data = "id,face\nP1,1000\nP2,2000\n";
  int reads = 0, digests = 0;
  std::string got;
  yamlx::ByteSource r = hashingReader(chunks(data, &reads), [&](const std::string& sha) {
    ++digests;
    got = sha;
  });
  char buf[4];
  ASSERT_EQ(*r(buf), 3u);  // stopped half-way: no digest
  EXPECT_EQ(digests, 0);
  while (*r(buf) > 0) {
  }
  EXPECT_EQ(*r(buf), 0u);  // a read past the end does not digest again
  EXPECT_EQ(digests, 1);
  EXPECT_EQ(got, platform::SHA256Hex(data));
}

TEST(BufferedSource, AsksTheStreamForWholeBuffers) {
  int reads = 0;
  std::string data(100, 'x');
  // The inner stream gives at most 3 bytes a read, so 100 bytes take 34
  // reads and one more for the end, whatever the caller asks for.
  yamlx::ByteSource r = bufferedSource(chunks(data, &reads), 64);
  std::string out;
  char buf[1];
  for (;;) {
    base::Result<size_t> n = r(buf);
    ASSERT_TRUE(n);
    if (*n == 0) break;
    out.append(buf, *n);
  }
  EXPECT_EQ(out, data);
  EXPECT_EQ(reads, 35);
}

TEST_F(LinePrepTest, ReaderBlockAndSecondaryGuaranteeSwitch) {
  shared s = withSettings();
  auto set = std::make_shared<projection::Settings>(*s.settings);
  set->Structure.Declared = true;
  s.settings = set;
  auto st = std::make_shared<projection::Structure>();
  projection::Block a, b;
  a.Name = "first";
  a.Lines = {"ul"};
  b.Name = "second";
  b.Lines = {"ul"};
  st->Blocks = {a, b};
  s.structure = st;
  preparedLine pl;
  pl.line.Name = "ul";
  pl.line.Product = "ul";
  pl.basis = std::make_shared<assumptions::Basis>();
  EXPECT_EQ(pl.readerBlock(s), "first");
  set->Structure.Declared = false;  // no declared structure, no treaty with assets
  EXPECT_EQ(pl.readerBlock(s), "");

  EXPECT_FALSE(pl.ignoresSG(s));  // outside a sensitivity
  s.sensitivity = "lapse_up";
  EXPECT_TRUE(pl.ignoresSG(s));
  pl.line.Product = "term";
  EXPECT_FALSE(pl.ignoresSG(s));
}

TEST_F(LinePrepTest, ReadingTheInforceFileHashesItOnceAtTheEnd) {
  std::string layout = write("layout.yaml",
                             "name: admin\nfile: {type: delimited, header: true}\nfields:\n  id: {column: id}\n");
  const std::string data = "id\nP1\nP2\n";
  preparedLine pl;
  pl.line.Name = "x";
  pl.line.Product = "term";
  pl.line.Inforce = write("inforce.csv", data);
  base::Result<projection::InforceLayout> l = projection::LoadInforceLayout(layout);
  ASSERT_THAT(l, IsOk());
  pl.layout = std::make_shared<const projection::InforceLayout>(std::move(*l));
  shared s = withSettings();
  s.inputs = runInputs::New();
  (void)pl.checkRecords(s);
  EXPECT_EQ(pl.inforceSHA, platform::SHA256Hex(data));
  EXPECT_EQ(s.inputs.reads("line/x"), std::set<std::string>{pl.line.Inforce});
  // Once known the digest is not taken again.
  pl.inforceSHA = "known";
  (void)pl.checkRecords(s);
  EXPECT_EQ(pl.inforceSHA, "known");
  pl.inforceSHA.clear();
  EXPECT_EQ(pl.inforceHash(), platform::SHA256Hex(data));
}


// A whole-life line over a small layout with a liability file of `yaml`.
class PrepareLineTest : public LinePrepTest {
 protected:
  projection::Line wholeLife(const std::string& yaml) {
    projection::Line l;
    l.Name = "wl";
    l.Product = "whole_life";
    l.Assumptions = write("liability.yaml", yaml);
    l.InforceLayout = write("layout.yaml",
                            "name: admin\nfile: {type: delimited, header: true}\nfields:\n  id: {column: id}\n"
                            "  plan_code: {column: plan}\n"
                            "  sex: {column: sex}\n  issue_age: {column: age}\n  issue_date: {column: issued}\n"
                            "  face: {column: face}\n");
    l.Inforce = write("inforce.csv", "id,plan,sex,age,issued,face\nP1,A,M,40,2020-01-01,1000\n");
    return l;
  }
  static NonforfeitureBasisPtr nonforfeiture(bool faceGrowth) {
    auto nf = std::make_shared<NonforfeitureBasis>();
    nf->TakesModifiedPremiums = true;
    nf->IncludesFaceGrowth = faceGrowth;
    return nf;
  }
};

TEST_F(PrepareLineTest, MakesTheLineReadyAndRecordsItsFiles) {
  projection::Line line = wholeLife("basis_name: base\n");
  shared s = withSettings();
  s.inputs = runInputs::New();
  auto ledger = std::make_shared<Ledger>();
  s.ledgers = std::make_shared<std::map<std::string, LedgerPtr>>(std::map<std::string, LedgerPtr>{{"wl", ledger}});
  base::Result<std::unique_ptr<preparedLine>> pl = prepareLine(line, s);
  ASSERT_THAT(pl, IsOk());
  EXPECT_EQ((*pl)->line.Name, "wl");
  EXPECT_EQ((*pl)->engine->Months(), 12);
  EXPECT_EQ((*pl)->basis->Name, "base");
  EXPECT_EQ((*pl)->ledger, ledger);
  EXPECT_EQ((*pl)->resBasis, nullptr);
  EXPECT_TRUE((*pl)->nier.empty());
  EXPECT_TRUE((*pl)->unmapped.empty());
  EXPECT_EQ(s.inputs.reads("line/wl"), (std::set<std::string>{line.Assumptions, line.InforceLayout, line.Inforce}));

  line.InforceLayout = dir() + "/missing.yaml";
  EXPECT_FALSE(prepareLine(line, s).has_value());
}

TEST_F(PrepareLineTest, ABasisFailureNamesItsFileOnce) {
  shared s = withSettings();
  // The basis is named by basis_name; a key "name" is not one of the file's.
  base::Result<std::unique_ptr<preparedLine>> named = prepareLine(wholeLife("basis_name: term life\n"), s);
  ASSERT_THAT(named, IsOk());
  EXPECT_EQ((*named)->basis->Name, "term life");

  // The file's path leads the message once.
  struct Case {
    const char* name;
    std::string yaml, want;
  } cases[] = {
      {"an unknown key", "name: term life\n", ": [1:1] unknown field \"name\""},
      {"a value of the wrong type", "discount_rate: [1]\n", ":1: discount_rate takes one value (a number), not a list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    projection::Line line = wholeLife(c.yaml);
    base::Result<std::unique_ptr<preparedLine>> pl = prepareLine(line, s);
    ASSERT_FALSE(pl);
    EXPECT_THAT(pl.error(), HasMessage(line.Assumptions + c.want));
  }
}

TEST_F(PrepareLineTest, AnEarnedRateNeedsFinancials) {
  assumptions::Basis b;
  b.UniversalLife.emplace();
  b.UniversalLife->Crediting = assumptions::basistest::fixedRules<assumptions::AVCrediting>(
      "universal_life.crediting", {{.Renewal = scenarios::RateSource{.Scalar = 1, .Portfolio = true}}});
  engine::Engine e = engine::synthetic::termEngine(12);
  EXPECT_THAT(earnedRatePath(projection::Line{}, b, withSettings(), e),
              HasMessage("a crediting earned_rate follows the portfolio's earned rate, so give a financials config "
                         "(an asset portfolio or a NIER), not -financials none"));
  b.UniversalLife->Crediting = assumptions::basistest::fixedRules<assumptions::AVCrediting>(
      "universal_life.crediting", {{.Renewal = scenarios::RateSource{.Rate = 0.03, .Scalar = 1}}});
  base::Result<std::vector<double>> none = earnedRatePath(projection::Line{}, b, withSettings(), e);
  ASSERT_THAT(none, IsOk());
  EXPECT_TRUE(none->empty());
}

TEST_F(PrepareLineTest, TheFaceGrowthWarningOnceForEveryScheduleRule) {
  const std::string schedules =
      "death_benefit:\n- {plan: A, value: {face_by_policy_year: [1, 1.1]}}\n"
      "- {plan: B, value: {face_by_policy_year: [1, 1.2]}}\n";
  const std::string warning =
      "include_face_growth: false now excludes face growth only: the face schedule by policy year "
      "(death_benefit.face_by_policy_year) is contractual and is always valued";
  struct Case {
    const char* name;
    std::string yaml;
    NonforfeitureBasisPtr nf;
    std::vector<std::string> unmapped;
  } cases[] = {
      {"two schedules, growth excluded", schedules, nonforfeiture(false), {warning}},
      {"growth included", schedules, nonforfeiture(true), {}},
      {"no nonforfeiture basis", schedules, nullptr, {}},
      {"no schedule", "death_benefit: {face_growth: {basis: simple}}\n", nonforfeiture(false), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shared s = withSettings();
    s.nfBasis = std::make_shared<std::map<std::string, NonforfeitureBasisPtr>>(
        std::map<std::string, NonforfeitureBasisPtr>{{"wl", c.nf}});
    base::Result<std::unique_ptr<preparedLine>> pl = prepareLine(wholeLife(c.yaml), s);
    ASSERT_THAT(pl, IsOk());
    EXPECT_EQ((*pl)->unmapped, c.unmapped);
  }
}

TEST_F(PrepareLineTest, CheckingRecordsNamesTheInforceFile) {
  shared s = withSettings();
  base::Result<std::unique_ptr<preparedLine>> pl = prepareLine(wholeLife("basis_name: base\n"), s);
  ASSERT_THAT(pl, IsOk());
  EXPECT_THAT((*pl)->checkRecords(s), IsOk());
  const std::string path = (*pl)->line.Inforce;
  write("inforce.csv", "id,plan,sex,age,issued,face\nP1,A,M,40,2020-01-01,1000\nP2,A,M,old,2020-01-01,1000\n");
  base::Error bad = (*pl)->checkRecords(s);
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad.Message().rfind(path + ": ", 0), 0u) << bad.Message();
  (*pl)->line.Inforce = dir() + "/gone.csv";
  base::Error gone = (*pl)->checkRecords(s);
  ASSERT_TRUE(gone);
  EXPECT_NE(gone.Message().find("gone.csv"), std::string::npos) << gone.Message();
}

TEST(FundByDepositYearNote, OnlyOnTheChangeInFundBasis) {
  preparedLine pl;
  pl.line.Name = "da";
  EXPECT_EQ(pl.fundByDepositYearNote(2, 1), "");  // no reserve basis
  auto basis = std::make_shared<ReserveBasis>();
  pl.resBasis = basis;
  EXPECT_EQ(pl.fundByDepositYearNote(2, 1), "");
  basis->ChangeInFund = true;
  struct Case {
    int64_t blank, scaled;
    std::string want;
  } cases[] = {
      {0, 0, ""},
      {0, 3, "note        da: change-in-fund basis: 3 records' deposit year shares did not sum to 1 and were scaled to 1"},
      {2, 0,
       "note        da: change-in-fund basis: 2 records have no fund by deposit year and are valued with their whole "
       "fund from the issue year"},
      {2, 3,
       "note        da: change-in-fund basis: 2 records have no fund by deposit year and are valued with their whole "
       "fund from the issue year; 3 records' deposit year shares did not sum to 1 and were scaled to 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(pl.fundByDepositYearNote(c.blank, c.scaled), c.want);
  }
}

TEST(NotAppliedRows, OneTextPerSettingTheLineDoesNotTake) {
  shared s;
  EXPECT_TRUE(s.notAppliedRows("term").empty());
  lineOverlay ov;
  ov.sensitivity = "lapse_up";
  ov.notApplied = {"lapse", "mortality.scalar"};
  s.overlays = std::make_shared<std::map<std::string, lineOverlay>>(std::map<std::string, lineOverlay>{{"term", ov}});
  EXPECT_EQ(s.notAppliedRows("term"),
            (std::vector<std::string>{"lapse_up: not applied to term (it does not take lapse)",
                                      "lapse_up: not applied to term (it does not take mortality.scalar)"}));
  EXPECT_TRUE(s.notAppliedRows("wl").empty());
}

}  // namespace
}  // namespace quorvelin::runner
