#include "reinsurance/bands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "assumptions/varying/basis_test_inputs.h"
#include "testkit/matchers.h"

namespace quorvelin::reinsurance {
namespace {

using testkit::HasMessage;
using testkit::IsOk;
using ::testing::ElementsAre;

Treaty ceded(std::string name, std::string form, double quota) {
  Treaty t;
  t.Name = std::move(name);
  t.Form = std::move(form);
  t.QuotaShare = assumptions::basistest::fixedRules<double>("quota_share", {quota});
  t.QuotaShareSet = true;
  return t;
}

Treaties laddered(std::vector<Treaty> ts) {
  Treaties s;
  s.Treaties = std::move(ts);
  return s;
}

base::Date ymd(int y, int m, int d) { return *base::Date::FromYMD(y, m, d); }

TEST(Bands, LadderOfLayers) {
  std::vector<Band> b = Ladder({{"A", 0, 1000000, 0.5}, {"B", 100000, noTop, 0.6}, {"C", 100000, noTop, 0}});
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[0].Lower, 0);
  EXPECT_EQ(b[0].Upper, 100000);
  EXPECT_EQ(b[1].Total, 1.1);
  EXPECT_EQ(b[1].Treaties.size(), 2u);  // C cedes nothing there
  EXPECT_EQ(b[2].Lower, 1000000);
  EXPECT_EQ(b[2].Upper, noTop);
  EXPECT_EQ(b[2].Total, 0.6);
  EXPECT_TRUE(Ladder({}).empty());
  EXPECT_FALSE(Band{.Total = 1}.OverFull());
  EXPECT_FALSE(Band{.Total = 1.000000000001}.OverFull());
  EXPECT_TRUE(Band{.Total = 1.000000000002}.OverFull());
}

TEST(Bands, LaddersByScopeAndSpan) {
  EXPECT_TRUE(Ladders(laddered({})).empty());
  EXPECT_THAT(CheckBands(laddered({}), "L"), IsOk());

  // A YRT retention alone: one net-amount-at-risk ladder for both scopes.
  Treaty y = ceded("Y", "yrt", 0.5);
  y.ExcessOfRetention = 100000;
  y.QuotaShareSet = false;
  std::vector<TreatyLadder> one = Ladders(laddered({y}));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].Scope, "all");
  EXPECT_EQ(one[0].Amount, "net amount at risk");
  ASSERT_EQ(one[0].Bands.size(), 1u);
  EXPECT_EQ(one[0].Bands[0].Lower, 100000);

  // An in-force-only treaty makes the scopes differ: both ladders stay.
  Treaty inforce = ceded("I", "yrt", 0.2);
  inforce.AppliesTo = "inforce_only";
  std::vector<TreatyLadder> two = Ladders(laddered({y, inforce}));
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].Scope, "inforce_only");
  EXPECT_EQ(two[1].Scope, "new_business_only");

  // Coinsurance alone: a face ladder and no net-amount-at-risk ladder.
  std::vector<TreatyLadder> face = Ladders(laddered({ceded("C", "coinsurance", 0.5)}));
  ASSERT_EQ(face.size(), 1u);
  EXPECT_EQ(face[0].Amount, "face");

  // An effective date and a recapture date cut the spans.
  Treaty later = ceded("E", "yrt", 0.3);
  later.Effective = TreatyEffective{.Date = ymd(2026, 1, 1)};
  Treaty recaptured = ceded("R", "yrt", 0.3);
  recaptured.RecaptureDate = ymd(2030, 6, 30);
  std::vector<TreatyLadder> spans = Ladders(laddered({later, recaptured}));
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_FALSE(spans[0].From.has_value());
  EXPECT_EQ(spans[0].To, ymd(2026, 1, 1));
  EXPECT_THAT(spans[0].Bands[0].Treaties, ElementsAre(BandLayer{"R", 0, noTop, 0.3}));
  EXPECT_EQ(spans[1].From, ymd(2026, 1, 1));
  EXPECT_EQ(spans[1].Bands[0].Total, 0.6);
  EXPECT_EQ(spans[2].From, ymd(2030, 6, 30));
  EXPECT_FALSE(spans[2].To.has_value());
  EXPECT_THAT(spans[2].Bands[0].Treaties, ElementsAre(BandLayer{"E", 0, noTop, 0.3}));
}

TEST(Bands, OverFullMessages) {
  // Coinsurance A (50% up to 1,000,000) and B (50%): at the face 1,000,000
  // they cede 100% of the net amount at risk, which a YRT treaty of 20%
  // from 0 makes 120%.
  Treaty a = ceded("A", "coinsurance", 0.5);
  a.LayerLimit = 1000000;
  Treaty b = ceded("B", "coinsurance", 0.5);
  Treaty y = ceded("Y", "yrt", 0.2);
  y.AppliesTo = "inforce_only";
  y.Effective = TreatyEffective{.Date = ymd(2026, 1, 1)};
  const std::string longer =
      "Lower the shares so they add up to at most 100% in that band, or give the YRT treaties applies_to_retained: "
      "true so they cede only what the coinsurance and modco leave the company.";
  EXPECT_THAT(CheckBands(laddered({a, b, y}), ""),
              HasMessage("the treaties cede more than all of the net amount at risk from 0 up (on the business in "
                         "force at the valuation date, from 2026-01-01) \u2014 120% in total (A 50%, B 50%, Y 20%). " +
                         longer));
  EXPECT_THAT(CheckBands(laddered({a, b, y}), "term"), HasMessage(::testing::StartsWith("Line \"term\": the treaties")));

  // On the retained amount: the shorter advice, the band's edges grouped.
  Treaty r1 = ceded("R1", "yrt", 0.7);
  r1.AppliesToRetained = true;
  r1.ExcessOfRetention = 250000;
  Treaty r2 = ceded("R2", "yrt", 0.5);
  r2.AppliesToRetained = true;
  r2.ExcessOfRetention = 250000;
  r2.LayerLimit = 1500000;
  EXPECT_THAT(CheckBands(laddered({b, r1, r2}), ""),
              HasMessage("the treaties cede more than all of the net amount at risk the coinsurance and modco leave "
                         "the company from 250,000 to 1,500,000 \u2014 120% in total (R1 70%, R2 50%). Lower the "
                         "shares so they add up to at most 100% in that band."));
  // Without coinsurance the same treaties stand on the whole amount.
  EXPECT_THAT(CheckBands(laddered({r1, r2}), ""),
              HasMessage(::testing::StartsWith("the treaties cede more than all of the net amount at risk from "
                                               "250,000 to 1,500,000 \u2014 120% in total")));
  // Two coinsurance treaties over 100% of the face.
  EXPECT_THAT(CheckBands(laddered({ceded("C1", "coinsurance", 0.6), ceded("C2", "modco", 0.5)}), ""),
              HasMessage("the treaties cede more than all of the face from 0 up \u2014 110% in total (C1 60%, C2 "
                         "50%). Lower the shares so they add up to at most 100% in that band."));
}

}  // namespace
}  // namespace quorvelin::reinsurance
