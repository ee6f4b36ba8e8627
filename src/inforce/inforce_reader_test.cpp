#include "inforce/inforce_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assumptions/basis/attributes.h"
#include "assumptions/basis/basis.h"
#include "assumptions/blocks/premium.h"
#include "assumptions/varying/basis_test_inputs.h"
#include "assumptions/varying/varying_tables.h"
#include "testkit/byte_source.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"
#include "yamlx/decode.h"

namespace quorvelin::projection {
namespace {

using testkit::HasMessage;

const std::string readerLayoutText =
    "name: admin\nfile: {type: delimited, header: true}\nfields:\n"
    "  id: {column: id}\n  sex: {column: sex}\n  issue_age: {column: age}\n  issue_date: {column: issued}\n"
    "  face: {column: face}\n  policy_count: {column: count}\n  premium_mode: {column: mode}\n"
    "  pay_years: {column: pay}\n  modal_premium: {column: premium}\n  coverage_years: {column: term}\n"
    "  block: {column: block}\n  premiums_paid: {column: paid}\n  payment_timing: {column: timing}\n";
const std::string readerHeader = "id,sex,age,issued,face,count,mode,pay,premium,term,block,paid,timing\n";

InforceLayout readerLayout(const std::string& text = readerLayoutText) {
  base::Result<InforceLayout> l = ParseInforceLayout(text, "admin.yaml");
  if (!l) throw base::InternalError(l.error().Message());
  return *l;
}

// A term row: id, then the cells that vary.
std::string termRow(std::string id, std::string age = "40", std::string face = "100000", std::string block = "",
                    std::string issued = "2020-01-15", std::string paid = "") {
  return id + ",M," + age + "," + issued + "," + face + ",1,annual,20,500,20," + block + "," + paid + ",\n";
}

struct readResult {
  std::vector<ModelPoint> records;
  std::vector<layout::Rejection> rejected;
  base::Error end;
};

std::unique_ptr<InforceReader> openReader(const std::string& data, const InforceLayout& l, std::string_view product,
                                          readResult& out) {
  auto r = InforceReader::New(testkit::SourceOf(data), l);
  if (!r) throw base::InternalError(r.error().Message());
  if (!product.empty()) {
    base::Error err = (*r)->SetProduct(product);
    if (err) throw base::InternalError(err.Message());
  }
  (*r)->Reject = [&out](const layout::Rejection& bad) { out.rejected.push_back(bad); };
  return std::move(*r);
}

void readAll(InforceReader& r, readResult& out) {
  for (;;) {
    base::Result<ModelPoint> mp = r.Next();
    if (!mp) {
      out.end = mp.error();
      if (base::Is(mp.error(), base::ErrEOF())) return;
      continue;  // a held error (a block mismatch) surfaces once per accepted row
    }
    out.records.push_back(*mp);
  }
}

std::vector<std::string> idsOf(const readResult& res) {
  std::vector<std::string> ids;
  for (const ModelPoint& mp : res.records) ids.push_back(mp.ID);
  return ids;
}

TEST(InforceReader, RefusesALayoutOfAnotherCatalogue) {
  auto holdings = std::make_shared<const layout::Catalogue>(layout::Catalogue{
      .Record = "bond_holdings", .Name = "bond holdings field", .Records = "bond holdings",
      .Fields = {{.Name = "cusip", .Kind = layout::Kind::Text}}});
  base::Result<layout::Layout> l = layout::Parse(
      "name: bonds\nrecord: bond_holdings\nfile: {type: delimited, header: true}\nfields:\n  cusip: {column: C}\n",
      "bonds.yaml", holdings);
  ASSERT_TRUE(l) << l.error().Message();
  InforceLayout wrapped(std::make_shared<const layout::Layout>(*l));
  EXPECT_THAT(InforceReader::New(testkit::SourceOf("C\nX\n"), wrapped),
              HasMessage("layout \"bonds\" (bonds.yaml) is not an in-force layout"));
}

TEST(InforceReader, NamesRowsWithoutAnIdColumn) {
  const std::string noID =
      "name: admin\nfile: {type: delimited, header: true}\nfields:\n  sex: {column: sex}\n"
      "  issue_age: {column: age}\n  issue_date: {column: issued}\n  face: {column: face}\n";
  readResult res;
  auto r = openReader("sex,age,issued,face\nM,40,2020-01-01,1000\nF,41,2020-01-01,1000\n", readerLayout(noID),
                      "whole_life", res);
  readAll(*r, res);
  EXPECT_EQ(idsOf(res), (std::vector<std::string>{"R1", "R2"})) << (res.rejected.empty() ? "" : res.rejected[0].Reason);
}

TEST(InforceReader, OnRecordSeesEachConvertedRowBeforeItsChecks) {
  // P2's issue date does not convert, so the hook never sees it; P3
  // converts but its age is refused later, after the hook.
  readResult res;
  auto r = openReader(readerHeader + termRow("P1", "40", "250000") + termRow("P2", "40", "100000", "", "someday") +
                          termRow("P3", "-1") + termRow("P4", "41", "7500"),
                      readerLayout(), "term", res);
  std::vector<std::string> seen;
  r->OnRecord([&](const layout::Reader::Lookup& get) {
    seen.push_back(std::string(get("id")) + " face=" + std::string(get("face")) + " smoker=" +
                   std::string(get("smoker")) + " nosuch=" + std::string(get("no_such_field")));
  });
  readAll(*r, res);
  EXPECT_EQ(seen, (std::vector<std::string>{"P1 face=250000 smoker= nosuch=", "P3 face=100000 smoker= nosuch=",
                                            "P4 face=7500 smoker= nosuch="}));
  EXPECT_EQ(idsOf(res), (std::vector<std::string>{"P1", "P4"}));
  EXPECT_EQ(res.rejected.size(), 2u);
}

TEST(InforceReader, RefusesARepeatedIdButNotOneARefusedRowHeld) {
  readResult res;
  auto r = openReader(readerHeader + termRow("P1", "-1") + termRow("P1") + termRow("P2") + termRow("P1", "50"),
                      readerLayout(), "term", res);
  readAll(*r, res);
  EXPECT_EQ(idsOf(res), (std::vector<std::string>{"P1", "P2"}));
  ASSERT_EQ(res.rejected.size(), 2u);
  EXPECT_EQ(res.rejected[1].Reason, "duplicate id \"P1\"");
  EXPECT_EQ(res.rejected[1].Fields, std::vector<std::string>{"id"});
  EXPECT_EQ(r->Stats().Accepted, 2);
}

TEST(InforceReader, ARowTheUnitCheckRefusesDoesNotBlockItsId) {
  readResult res;
  auto r = openReader(readerHeader + termRow("P1", "40", "1") + termRow("P1"), readerLayout(), "term", res);
  r->SetUnitCheck(UnitCheck{.Consumer = "reporting unit rules", .Check = [](const ModelPoint& mp) -> base::Error {
                              if (mp.Face == 1) return base::Errorf("%s: no unit", mp.ID);
                              return {};
                            }});
  readAll(*r, res);
  EXPECT_EQ(idsOf(res), std::vector<std::string>{"P1"});
  ASSERT_EQ(res.records.size(), 1u);
  EXPECT_EQ(res.records[0].Face, 100000);  // the accepted row's record, not the refused one's
  ASSERT_EQ(res.rejected.size(), 1u);
  EXPECT_EQ(res.rejected[0].Reason, "P1: no unit");
}

TEST(InforceReader, DuplicateIdsOnAPayoutLine) {
  readResult term;
  auto t = openReader(readerHeader, readerLayout(), "term", term);
  EXPECT_THAT(t->SetAllowDuplicateIDs(true), HasMessage("allow_duplicate_ids is only supported on payout annuities"));

  const std::string spiaLayout =
      "name: payout\nfile: {type: delimited, header: true}\nfields:\n"
      "  id: {column: id}\n  sex: {column: sex}\n  issue_age: {column: age}\n  issue_date: {column: issued}\n"
      "  annuity_payment: {column: payment}\n  policy_count: {column: count}\n";
  const std::string data = "id,sex,age,issued,payment,count\nA1,M,65,2020-01-01,1000,1\nA1,F,62,2020-01-01,500,1\n";
  readResult res;
  auto r = openReader(data, readerLayout(spiaLayout), "spia", res);
  ASSERT_FALSE(r->SetAllowDuplicateIDs(true));
  readAll(*r, res);
  ASSERT_EQ(res.records.size(), 2u) << (res.rejected.empty() ? "" : res.rejected[0].Reason);
  EXPECT_EQ(res.records[0].SourceRow, 1);
  EXPECT_EQ(res.records[1].SourceRow, 2);

  readResult filtered;
  auto f = openReader(data, readerLayout(spiaLayout), "spia", filtered);
  ASSERT_FALSE(f->SetAllowDuplicateIDs(true));
  f->SetFilter([](const ModelPoint&) { return true; });
  for (int i = 0; i < 2; ++i) {
    EXPECT_THAT(f->Next(), HasMessage("allow_duplicate_ids is not supported with scope filters; give each benefit "
                                      "stream a unique ID"));
  }
}

TEST(InforceReader, ABlockMismatchSurfacesAtNext) {
  readResult res;
  auto r = openReader(readerHeader + termRow("P1", "40", "100000", "B1") + termRow("P2", "40", "100000", "B2") +
                          termRow("P3"),
                      readerLayout(), "term", res);
  r->SetBlock("L1", "B1");
  ASSERT_TRUE(r->Next());
  EXPECT_THAT(r->Next(), HasMessage("record P2 says block B2 but line L1 is in block B1: a line is in one block; "
                                    "split the file into two lines"));
  EXPECT_FALSE(r->Next());  // held for every later record
  EXPECT_EQ(r->Stats().Accepted, 3);
  EXPECT_TRUE(res.rejected.empty());
}

TEST(InforceReader, AFilteredRecordIsCountedFilteredAndItsBlanksNot) {
  readResult res;
  const std::string blankSex = "P1,,40,2020-01-15,100000,1,annual,20,500,20,,,\n";
  // P3's face 0 fails its product's validation, which a filtered record never meets.
  auto r = openReader(readerHeader + blankSex + termRow("P2") + termRow("P3", "40", "0"), readerLayout(), "term", res);
  r->SetFilter([](const ModelPoint& mp) { return mp.ID == "P2"; });
  readAll(*r, res);
  EXPECT_EQ(idsOf(res), std::vector<std::string>{"P2"});
  EXPECT_EQ(r->Stats().Filtered, 2);
  EXPECT_EQ(r->Stats().Rejected, 0);
  EXPECT_TRUE(r->BlankFields().empty());
}

TEST(InforceReader, PremiumsPaidOnAFutureIssueAndOldTimings) {
  readResult res;
  std::string arrears = termRow("P2");
  arrears.replace(arrears.size() - 1, 1, "Arrears\n");
  auto r = openReader(readerHeader + termRow("P1", "40", "100000", "", "2025-06-01", "100") + arrears,
                      readerLayout(), "term", res);
  r->SetValuationDate(*base::Date::FromYMD(2024, 12, 31));
  readAll(*r, res);
  EXPECT_EQ(idsOf(res), std::vector<std::string>{"P2"});
  ASSERT_EQ(res.rejected.size(), 1u);
  EXPECT_EQ(res.rejected[0].Fields, (std::vector<std::string>{"premiums_paid", "issue_date"}));
  EXPECT_EQ(r->OldPaymentTimings(), 1);
}

TEST(InforceReader, RunsTheAddedChecksInTheirOrder) {
  readResult res;
  auto r = openReader(readerHeader + termRow("P1") + termRow("P2"), readerLayout(), "term", res);
  std::vector<std::string> order;
  using stage = InforceReader::checkStage;
  r->AddCheck(stage::Basis, [&](const ModelPoint& mp) -> base::Error {
    order.push_back("basis " + mp.ID);
    if (mp.ID == "P2") return base::Errorf("%s: refused by the basis", mp.ID);
    return {};
  });
  r->AddCheck(stage::Validation, [&](const ModelPoint& mp) -> base::Error {
    order.push_back("validation " + mp.ID);
    return {};
  });
  r->AddCheck(stage::Product, [&](const ModelPoint& mp) -> base::Error {
    order.push_back("product " + mp.ID);
    return {};
  });
  struct fakeEngine {
    std::vector<std::string>* order;
    std::unique_ptr<int> NewCashFlows() { return std::make_unique<int>(0); }
    base::Error ProjectInto(int& buffer, const ModelPoint& mp) {
      ++buffer;
      order->push_back("project " + mp.ID + " " + std::to_string(buffer));
      return {};
    }
  } engine{&order};
  r->SetProjectionCheck(engine);
  readAll(*r, res);
  EXPECT_EQ(order, (std::vector<std::string>{"product P1", "validation P1", "basis P1", "project P1 1", "product P2",
                                             "validation P2", "basis P2"}));
  ASSERT_EQ(res.rejected.size(), 1u);
  EXPECT_EQ(res.rejected[0].Reason, "P2: refused by the basis");
}

TEST(InforceReader, DerivedFields) {
  const std::string base =
      "name: admin\nfile: {type: delimited, header: true}\nfields:\n"
      "  id: {column: id}\n  sex: {column: sex}\n  issue_age: {column: age}\n  issue_date: {column: issued}\n"
      "  face: {column: face}\n";
  readResult res;
  auto r = openReader("id,sex,age,issued,face\nP1,M,30,2020-01-01,1000\nP2,F,50,2020-01-01,1000\n",
                      readerLayout(base + "  cohort: [{issue_age: [0, 40], value: young}, {value: old}]\n"),
                      "whole_life", res);
  readAll(*r, res);
  ASSERT_EQ(res.records.size(), 2u) << (res.rejected.empty() ? "" : res.rejected[0].Reason);
  EXPECT_EQ(res.records[0].Cohort, "young");
  EXPECT_EQ(res.records[1].Cohort, "old");

  auto own = InforceReader::New(testkit::SourceOf("id,sex,age,issued,face\n"),
                                readerLayout(base + "  cohort: [{cohort: [A], value: x}, {value: y}]\n"));
  EXPECT_THAT(own, HasMessage("admin.yaml: fields.cohort: its rules read cohort itself"));
  auto unknown = InforceReader::New(testkit::SourceOf("id,sex,age,issued,face\n"),
                                    readerLayout(base + "  cohort: [{region: [north], value: x}, {value: y}]\n"));
  EXPECT_THAT(unknown, HasMessage("admin.yaml: fields.cohort: its rules read region, which is not an in-force field "
                                  "or an attribute the format declares"));
}

TEST(InforceReader, IgnoresSecondaryGuaranteeStateWhenAsked) {
  const std::string ulLayout = readerLayoutText + "  sg_status: {column: sg}\n  db_option: {column: db}\n";
  readResult res;
  auto r = openReader(readerHeader.substr(0, readerHeader.size() - 1) + ",sg,db\n" +
                          "U1,M,40,2020-01-15,100000,1,annual,20,500,,,,,lost,A\n",
                      readerLayout(ulLayout), "ul", res);
  r->IgnoreSecondaryGuaranteeFields();
  readAll(*r, res);
  ASSERT_EQ(res.records.size(), 1u) << (res.rejected.empty() ? "" : res.rejected[0].Reason);
  EXPECT_EQ(res.records[0].UniversalLife.SGStatus, "");
  EXPECT_FALSE(res.records[0].UniversalLife.HasSecondaryGuaranteeFields());
  EXPECT_EQ(r->IgnoredSecondaryGuarantees(), 1);
}

TEST(InforceReader, ValidatesTheRecordAgainstItsProduct) {
  const std::string ulLayout = readerLayoutText + "  db_option: {column: db}\n";
  const std::string header = readerHeader.substr(0, readerHeader.size() - 1) + ",db\n";
  const std::string optionC = "U1,M,40,2020-01-15,100000,1,annual,20,500,,,,,return_of_premium\n";
  const std::string level = "U2,M,40,2020-01-15,100000,1,annual,20,500,,,,,level\n";
  for (bool inspect : {false, true}) {
    SCOPED_TRACE(inspect);
    readResult res;
    auto r = openReader(header + optionC + level, readerLayout(ulLayout), "ul", res);
    if (inspect) r->InspectUnsupportedULOptionC();
    readAll(*r, res);
    const std::vector<std::string> want = inspect ? std::vector<std::string>{"U1", "U2"} : std::vector<std::string>{"U2"};
    EXPECT_EQ(idsOf(res), want);
    ASSERT_EQ(res.rejected.size(), inspect ? 0u : 1u);
    if (!inspect) {
      EXPECT_NE(res.rejected[0].Reason.find("U1"), std::string::npos) << res.rejected[0].Reason;
    }
  }

  // A face read as 0 is refused; a term record cannot set a UL field.
  readResult res;
  auto r = openReader(header + "P1,M,40,2020-01-15,0,1,annual,20,500,20,,,,\n" +
                          "P2,M,40,2020-01-15,100000,1,annual,20,500,20,,,,level\n" +
                          "P3,M,40,2020-01-15,100000,1,annual,20,500,20,,,,\n",
                      readerLayout(ulLayout), "term", res);
  readAll(*r, res);
  EXPECT_EQ(idsOf(res), std::vector<std::string>{"P3"});
  ASSERT_EQ(res.rejected.size(), 2u);
  EXPECT_NE(res.rejected[0].Reason.find("face 0 must be above 0 for product term"), std::string::npos)
      << res.rejected[0].Reason;
  EXPECT_NE(res.rejected[1].Reason.find("product term does not take db_option"), std::string::npos)
      << res.rejected[1].Reason;
}

// A mortality table with rates for issue ages 18 to 80.
std::shared_ptr<const assumptions::SelectUltimateTable> table18to80(std::string name) {
  return std::make_shared<const assumptions::SelectUltimateTable>(
      assumptions::SelectUltimateTable::fromRates(std::move(name), 18, 0, {}, std::vector<double>(63, 0.01), false));
}

std::shared_ptr<const assumptions::Premium> premiumWithModes(std::vector<std::string> modes) {
  auto p = std::make_shared<assumptions::Premium>();
  p->Mode = assumptions::basistest::fixedRules<std::string>("premium.mode", std::move(modes));
  return p;
}

TEST(InforceReader, RefusesAnIssueAgeTheBasisTablesLack) {
  assumptions::Basis mortality;
  mortality.MortalityTable = assumptions::basistest::fixedRules<std::shared_ptr<const assumptions::SelectUltimateTable>>(
      "mortality.table", {table18to80("T1")});
  auto premium = std::make_shared<assumptions::Premium>();
  premium->Type = "rate_per_1000";
  premium->RateTable = assumptions::basistest::fixedRules<assumptions::PremiumRateTable>(
      "premium.rate_table",
      {assumptions::PremiumRateTable::Grid("T1", 18, std::vector<std::vector<double>>(63, std::vector<double>{2.5, 2.5}))});
  assumptions::Basis rates;
  rates.Premium = premium;
  struct tableCase {
    const assumptions::Basis* basis;
    std::string reason;
  };
  for (const tableCase& c : {tableCase{&mortality, "P2: T1: issue age 85 is outside the table (issue ages 18 to 80)"},
                             tableCase{&rates, "P2: premium.rate_table T1 has no row for issue age 85 (its issue "
                                               "ages are 18 to 80)"}}) {
    readResult res;
    auto r = openReader(readerHeader + termRow("P1", "80") + termRow("P2", "85"), readerLayout(), "term", res);
    r->SetBasis(c.basis);
    readAll(*r, res);
    EXPECT_EQ(idsOf(res), std::vector<std::string>{"P1"}) << c.reason;
    ASSERT_EQ(res.rejected.size(), 1u) << c.reason;
    EXPECT_EQ(res.rejected[0].Reason, c.reason);
    EXPECT_EQ(res.rejected[0].Fields, std::vector<std::string>{"issue_age"});
  }
}

// Rated years and loans, on records of no product: the basis checks run
// without one.
const std::string ratedLayoutText =
    "name: rated\nfile: {type: delimited, header: true}\nfields:\n"
    "  id: {column: id}\n  sex: {column: sex}\n  issue_age: {column: age}\n  issue_date: {column: issued}\n"
    "  face: {column: face}\n  rated_years: {column: rated}\n  loan_balance: {column: loan}\n"
    "  loan_rate: {column: loan_rate}\n  policy_count: {column: count}\n  premium_mode: {column: mode}\n"
    "  pay_years: {column: pay}\n";

TEST(InforceReader, RefusesARatedAgeBeyondTheBasisMortality) {
  assumptions::Basis b;
  b.MortalityTable = assumptions::basistest::fixedRules<std::shared_ptr<const assumptions::SelectUltimateTable>>(
      "mortality.table", {table18to80("T1")});
  readResult res;
  auto r = openReader("id,sex,age,issued,face,rated,loan,loan_rate,count,mode,pay\n"
                      "P1,M,60,2020-01-01,1000,20,,,1,annual,10\n"
                      "P2,M,60,2020-01-01,1000,21,,,1,annual,10\n"
                      "P3,M,60,2020-01-01,1000,,,,1,annual,10\n",
                      readerLayout(ratedLayoutText), "", res);
  r->SetBasis(&b);
  readAll(*r, res);
  EXPECT_EQ(idsOf(res), (std::vector<std::string>{"P1", "P3"}));
  ASSERT_EQ(res.rejected.size(), 1u);
  EXPECT_EQ(res.rejected[0].Reason, "P2: rated_years: issue age 81 is outside the table (issue ages 18 to 80)");
  EXPECT_EQ(res.rejected[0].Fields, (std::vector<std::string>{"rated_years", "issue_age"}));
}

TEST(InforceReader, RefusesALoanWithNoRateWhenTheBasisChargesNone) {
  assumptions::Basis b;
  b.PolicyLoans.emplace();
  b.PolicyLoans->NoChargedRate = true;
  const std::string rows = "id,sex,age,issued,face,rated,loan,loan_rate,count,mode,pay\n"
                           "P1,M,60,2020-01-01,1000,,500,0.05,1,annual,10\n"
                           "P2,M,60,2020-01-01,1000,,500,,1,annual,10\n"
                           "P3,M,60,2020-01-01,1000,,,,1,annual,10\n";
  readResult res;
  auto r = openReader(rows, readerLayout(ratedLayoutText), "", res);
  r->SetBasis(&b);
  readAll(*r, res);
  EXPECT_EQ(idsOf(res), (std::vector<std::string>{"P1", "P3"}));
  ASSERT_EQ(res.rejected.size(), 1u);
  EXPECT_EQ(res.rejected[0].Fields, (std::vector<std::string>{"loan_rate", "loan_balance"}));

  // A block that charges its own rate asks nothing of the record.
  b.PolicyLoans->NoChargedRate = false;
  readResult all;
  auto charged = openReader(rows, readerLayout(ratedLayoutText), "", all);
  charged->SetBasis(&b);
  readAll(*charged, all);
  EXPECT_EQ(idsOf(all), (std::vector<std::string>{"P1", "P2", "P3"}));
}

TEST(InforceReader, TheBasisPremiumModeReplacesTheRecords) {
  // id, mode, pay years, term: a blank pay years under a single basis mode
  // is a single premium paid once, not premiums to the cover's end.
  const std::string rows = readerHeader + "P1,M,45,2020-01-15,100000,1,,,500,,,,\n" +
                           "P2,M,45,2020-01-15,100000,1,monthly,,500,20,,,\n";
  assumptions::Basis basis;  // outlives every reader below
  auto readUnder = [&basis](std::vector<std::string> modes, const std::string& data, readResult& out) {
    basis.Premium = premiumWithModes(std::move(modes));
    auto r = openReader(data, readerLayout(), "term", out);
    r->SetBasis(&basis);
    readAll(*r, out);
    return r;
  };
  readResult res;
  auto r = readUnder({"single"}, rows, res);
  ASSERT_EQ(res.records.size(), 2u) << (res.rejected.empty() ? "" : res.rejected[0].Reason);
  for (const ModelPoint& mp : res.records) {
    EXPECT_EQ(mp.PremiumMode, "single") << mp.ID;
    EXPECT_EQ(mp.PayYears, 1) << mp.ID;
  }
  // The basis gives the mode: a blank one is no blank of the record's.
  for (const BlankField& bf : r->BlankFields()) EXPECT_NE(bf.Label, "Premium mode");

  readResult q;
  readUnder({"quarterly"}, rows, q);
  ASSERT_EQ(q.records.size(), 2u) << (q.rejected.empty() ? "" : q.rejected[0].Reason);
  EXPECT_EQ(q.records[0].PremiumMode, "quarterly");
  EXPECT_EQ(q.records[0].PayYears, 76);  // no cover end: to age 121
  EXPECT_EQ(q.records[1].PremiumMode, "quarterly");
  EXPECT_EQ(q.records[1].PayYears, 20);

  // The first rule gives every record a word that is no mode.
  readResult w;
  readUnder({"weekly", "annual"}, readerHeader + termRow("P1"), w);
  EXPECT_TRUE(w.records.empty());
  ASSERT_EQ(w.rejected.size(), 1u);
  EXPECT_THAT(w.rejected[0].Reason, testing::StartsWith("P1: premium.mode: "));
  EXPECT_THAT(w.rejected[0].Reason, testing::HasSubstr("weekly"));
  EXPECT_EQ(w.rejected[0].Fields, std::vector<std::string>{"premium_mode"});
}

TEST(InforceReader, RunsTheBasisStagesBetweenItsOwnChecks) {
  assumptions::Basis b;
  b.MortalityTable = assumptions::basistest::fixedRules<std::shared_ptr<const assumptions::SelectUltimateTable>>(
      "mortality.table", {table18to80("T1")});
  readResult res;
  auto r = openReader(readerHeader + termRow("P1") + termRow("P2", "85"), readerLayout(), "term", res);
  r->SetBasis(&b);
  std::vector<std::string> order;
  using stage = InforceReader::checkStage;
  for (auto [s, name] : {std::pair{stage::BasisLast, "last"}, std::pair{stage::BasisAfterRates, "after rates"},
                         std::pair{stage::BasisAfterRated, "after rated"}, std::pair{stage::Basis, "basis"}}) {
    r->AddCheck(s, [&order, name](const ModelPoint& mp) -> base::Error {
      order.push_back(std::string(name) + " " + mp.ID);
      return {};
    });
  }
  readAll(*r, res);
  // P2's issue age is refused by the tables, between the stages.
  EXPECT_EQ(order, (std::vector<std::string>{"basis P1", "after rated P1", "after rates P1", "last P1", "basis P2",
                                             "after rated P2"}));
  EXPECT_EQ(idsOf(res), std::vector<std::string>{"P1"});
}

TEST(InforceReader, RefusesAPremiumJumpAtAnAgeTheMortalityTableLacks) {
  assumptions::Basis b;
  b.MortalityTable = assumptions::basistest::fixedRules<std::shared_ptr<const assumptions::SelectUltimateTable>>(
      "mortality.table", {table18to80("T1")});
  b.PostLevelTerm.emplace();
  b.PostLevelTerm->DeteriorationEffectiveness =
      assumptions::basistest::fixedRules<double>("post_level_term.deterioration_effectiveness", {0.5});
  auto withPLT = [](std::string row) { return row.insert(row.size() - 1, ",95"); };
  readResult res;
  auto r = openReader(readerHeader.substr(0, readerHeader.size() - 1) + ",plt\n" + withPLT(termRow("P1", "55")) +
                          withPLT(termRow("P2", "65")),
                      readerLayout(readerLayoutText + "  plt_to_age: {column: plt}\n"), "term", res);
  r->SetBasis(&b);
  std::vector<std::string> afterRates;
  r->AddCheck(InforceReader::checkStage::BasisAfterRates, [&afterRates](const ModelPoint& mp) -> base::Error {
    afterRates.push_back(mp.ID);
    return {};
  });
  readAll(*r, res);
  EXPECT_EQ(idsOf(res), std::vector<std::string>{"P1"});
  ASSERT_EQ(res.rejected.size(), 1u);
  EXPECT_EQ(res.rejected[0].Reason,
            "P2: the age at the premium jump, 85, must be an issue age of the mortality table, whose newly select rates "
            "mortality deterioration reads: T1: issue age 85 is outside the table (issue ages 18 to 80)");
  EXPECT_EQ(res.rejected[0].Fields, (std::vector<std::string>{"plt_to_age", "issue_age", "coverage_years"}));
  EXPECT_EQ(afterRates, std::vector<std::string>{"P1"});  // refused before the later basis checks
}

TEST(InforceReader, RefusesASecondaryLifeItsMortalityLacks) {
  assumptions::Basis b;
  b.MortalityTable = assumptions::basistest::fixedRules<std::shared_ptr<const assumptions::SelectUltimateTable>>(
      "mortality.table", {table18to80("T1")});
  b.Riders = {std::make_shared<const assumptions::Rider>(
      assumptions::Rider{.Name = "SP", .Kind = "term", .Life = "secondary"})};
  auto withLife = [](std::string row, const char* age) { return row.insert(row.size() - 1, std::string(",SP=1000,F,") + age); };
  readResult res;
  auto r = openReader(readerHeader.substr(0, readerHeader.size() - 1) + ",riders,rsex,rage\n" +
                          withLife(termRow("P1"), "30") + withLife(termRow("P2"), "5"),
                      readerLayout(readerLayoutText +
                                   "  riders: {column: riders}\n  rider_life_sex: {column: rsex}\n"
                                   "  rider_life_issue_age: {column: rage}\n"),
                      "term", res);
  r->SetBasis(&b);
  readAll(*r, res);
  EXPECT_EQ(idsOf(res), std::vector<std::string>{"P1"});
  ASSERT_EQ(res.rejected.size(), 1u);
  EXPECT_EQ(res.rejected[0].Reason,
            "P2: riders SP: rider_life_issue_age: the secondary life's mortality, T1: issue age 5 is outside the table "
            "(issue ages 18 to 80)");
  EXPECT_EQ(res.rejected[0].Fields, std::vector<std::string>{"rider_life_issue_age"});
}

TEST(InforceReader, ABlankStrategiesHoldsTheBasisFixedAccount) {
  const std::string fiaLayout =
      "name: fia\nfile: {type: delimited, header: true}\nfields:\n"
      "  id: {column: id}\n  sex: {column: sex}\n  issue_age: {column: age}\n  issue_date: {column: issued}\n"
      "  policy_count: {column: count}\n  account_value: {column: av}\n  strategies: {column: strategies}\n";
  const std::string rows = "id,sex,age,issued,count,av,strategies\nP1,F,60,2020-01-01,1,5000,\n";
  struct strategyCase {
    std::vector<assumptions::FIAStrategy> strategies;
    std::string held;
  };
  for (const strategyCase& c : {
           strategyCase{{{.Name = "cap", .Method = "point_to_point"}, {.Name = "decl", .Method = "fixed"}}, "decl"},
           strategyCase{{{.Name = "fixed_account", .Method = "point_to_point"}}, "fixed_account_2"},
           strategyCase{{{.Name = "cap", .Method = "point_to_point"}}, "fixed_account"},
       }) {
    assumptions::Basis b;
    b.FixedIndexedAnnuity.emplace();
    b.FixedIndexedAnnuity->Strategies = c.strategies;
    readResult res;
    auto r = openReader(rows, readerLayout(fiaLayout), "fia", res);
    r->SetBasis(&b);
    readAll(*r, res);
    ASSERT_EQ(res.records.size(), 1u) << (res.rejected.empty() ? "" : res.rejected[0].Reason);
    EXPECT_EQ(res.records[0].FIA.Strategies, std::vector<std::string>{c.held});
  }
}

// A record's attributes read by the basis: the layout gives `band` and `zone`.
const std::string attrLayoutText = readerLayoutText + "attributes:\n  band: {column: band}\n  zone: {column: zone}\n";
const std::string attrHeader = readerHeader.substr(0, readerHeader.size() - 1) + ",band,zone\n";
std::string attrRow(std::string id, std::string band, std::string zone) {
  std::string row = termRow(std::move(id));
  return row.insert(row.size() - 1, "," + band + "," + zone);
}

// One input decoded from its YAML, its tables read from `dir`.
struct attrInput {
  assumptions::Varying<double> Value;
  template <class V>
  void visitFields(V&& v) {
    v("lapse_scalar", Value);
  }
};
assumptions::Varying<double> inputOf(const testkit::TempDir& dir, const std::string& yaml) {
  attrInput in;
  if (base::Error err = yamlx::Decode(yaml, in)) throw base::InternalError(err.Message());
  for (const base::Error& err : assumptions::resolveTables(in, dir.write("model/base.yaml", yaml))) {
    throw base::InternalError(err.Message());
  }
  return in.Value;
}

class InforceReaderAttributes : public testkit::TempDirTest {};

TEST_F(InforceReaderAttributes, TalliesTheRecordsATableHasNoRowFor) {
  write("model/rates.csv", "band,value\ngold,0.9\n");
  assumptions::Basis b;
  b.LapseScalar = inputOf(*this, "lapse_scalar: {from_table: rates.csv}");
  readResult res;
  auto r = openReader(attrHeader + attrRow("P1", "gold", "") + attrRow("P2", "tin", "") + attrRow("P3", "gold", ""),
                      readerLayout(attrLayoutText), "term", res);
  EXPECT_TRUE(r->TableMissNotes().empty());  // no basis, no tally
  r->SetBasis(&b);
  readAll(*r, res);
  EXPECT_EQ(idsOf(res), (std::vector<std::string>{"P1", "P2", "P3"}));  // a miss reads the default
  EXPECT_EQ(r->TableMissNotes(),
            std::vector<std::string>{"rates.csv: 1 record has no row (band tin); it ran at the default."});
}

TEST_F(InforceReaderAttributes, RefusesARecordGivingBadlyAnAttributeTheBasisReads) {
  assumptions::Basis b;
  b.LapseScalar = inputOf(*this, "lapse_scalar: [{from_inforce: band}]");
  readResult res;
  auto r = openReader(attrHeader + attrRow("P1", "2", "") + attrRow("P2", "", "x"), readerLayout(attrLayoutText),
                      "term", res);
  r->SetBasis(&b);
  readAll(*r, res);
  EXPECT_EQ(idsOf(res), std::vector<std::string>{"P1"});
  ASSERT_EQ(res.rejected.size(), 1u);
  EXPECT_EQ(res.rejected[0].Reason, "P2: lapse_scalar: in-force attribute band is blank, and from_inforce has no default");
  EXPECT_EQ(res.rejected[0].Fields, std::vector<std::string>{"band"});
  EXPECT_TRUE(r->TableMissNotes().empty());  // the basis reads no table

  // The treaties' uses join the basis's: a blank zone now refuses P1 too,
  // naming the attributes of every value that fails.
  assumptions::Basis treaty;
  treaty.LapseScalar = inputOf(*this, "lapse_scalar: [{from_inforce: zone}]");
  readResult both;
  auto withTreaties = openReader(attrHeader + attrRow("P1", "2", "") + attrRow("P2", "", "") + attrRow("P3", "2", "7"),
                                 readerLayout(attrLayoutText), "term", both);
  withTreaties->SetBasis(&b);
  withTreaties->SetTreaties(assumptions::AttributeUsesOf(treaty.LapseScalar));
  readAll(*withTreaties, both);
  EXPECT_EQ(idsOf(both), std::vector<std::string>{"P3"});
  ASSERT_EQ(both.rejected.size(), 2u);
  EXPECT_EQ(both.rejected[0].Fields, std::vector<std::string>{"zone"});
  EXPECT_EQ(both.rejected[1].Fields, (std::vector<std::string>{"band", "zone"}));
  EXPECT_EQ(both.rejected[1].Reason,
            "P2: lapse_scalar: in-force attribute band is blank, and from_inforce has no default; lapse_scalar: "
            "in-force attribute zone is blank, and from_inforce has no default");
}

TEST(InforceReader, CountsABlankPremiumTheChargebacksRebuildFrom) {
  const std::string fdaLayout =
      "name: fda\nfile: {type: delimited, header: true}\nfields:\n"
      "  id: {column: id}\n  sex: {column: sex}\n  issue_age: {column: age}\n  issue_date: {column: issued}\n"
      "  account_value: {column: av}\n  modal_premium: {column: premium}\n  commission_paid: {column: paid}\n";
  // P1: blank premium; P2: blank premium, commission paid given; P3: a premium.
  const std::string rows = "id,sex,age,issued,av,premium,paid\n"
                           "P1,F,60,2020-01-01,5000,,\n"
                           "P2,F,60,2020-01-01,5000,,300\n"
                           "P3,F,60,2020-01-01,5000,200,\n";
  assumptions::Basis b;
  b.Chargebacks.emplace();
  assumptions::Basis gives = b;  // a premium by rate per 1,000 gives every record's
  auto premium = std::make_shared<assumptions::Premium>();
  premium->Type = "rate_per_1000";
  premium->RateTable = assumptions::basistest::fixedRules<assumptions::PremiumRateTable>(
      "premium.rate_table",
      {assumptions::PremiumRateTable::Grid("T1", 18, std::vector<std::vector<double>>(63, std::vector<double>{2.5, 2.5}))});
  gives.Premium = premium;
  struct countCase {
    std::string name;
    const assumptions::Basis* basis;
    bool dated;
    int64_t counted;
  };
  for (const countCase& c : {countCase{"valuation date", &b, true, 1}, countCase{"no valuation date", &b, false, 0},
                             countCase{"a basis giving the premium", &gives, true, 0}}) {
    SCOPED_TRACE(c.name);
    readResult res;
    auto r = openReader(rows, readerLayout(fdaLayout), "fda", res);
    r->SetBasis(c.basis);
    if (c.dated) r->SetValuationDate(*base::Date::FromYMD(2024, 12, 31));
    readAll(*r, res);
    EXPECT_EQ(res.records.size(), 3u) << (res.rejected.empty() ? "" : res.rejected[0].Reason);
    int64_t counted = 0;
    for (const BlankField& bf : r->BlankFields()) {
      if (bf.Label == "Premium") {
        EXPECT_EQ(bf.Blank, "0");
        counted = bf.N;
      }
    }
    EXPECT_EQ(counted, c.counted);
  }
}

}  // namespace
}  // namespace quorvelin::projection
