#include <gtest/gtest.h>

#include <memory>

#include "assumptions/basis/basis.h"
#include "assumptions/blocks/premium.h"
#include "assumptions/varying/varying_test_helpers.h"
#include "layout/field_errors.h"
#include "modelpoint/loans.h"
#include "modelpoint/modelpoint.h"
#include "modelpoint/products.h"
#include "modelpoint/record_catalogue.h"

namespace quorvelin::projection {
namespace {

using List = std::vector<std::string>;
using assumptions::testutil::rulesOf;

// An input read from an in-force column with no default.
assumptions::Varying<double> fromColumn(std::string column) {
  assumptions::rule<double> r;
  r.from = std::move(column);
  assumptions::Varying<double> out;
  out.rules = std::make_shared<const std::vector<assumptions::rule<double>>>(std::vector{r});
  return out;
}

std::shared_ptr<const assumptions::Premium> premiumOf(std::string type, std::vector<std::string> modes = {}) {
  auto p = std::make_shared<assumptions::Premium>();
  p->Type = std::move(type);
  if (!modes.empty()) p->Mode = rulesOf(std::move(modes));
  return p;
}

std::string messageOf(const base::Error& err) { return err.ok() ? std::string() : err.Message(); }

TEST(BasisBlocks, EachMemberSetsItsBlock) {
  assumptions::Basis b;
  EXPECT_TRUE(basisBlocks(b).empty());

  // Values that set nothing: rates of 0, a scalar of 1.
  b.LapseByPolicyYear = rulesOf<std::vector<double>>({{0, 0}});
  b.ETIMortalityScalar = rulesOf<double>({1, 1});
  b.MaturityAge = rulesOf<double>({0});
  EXPECT_TRUE(basisBlocks(b).empty());

  b.ETIMortalityScalar = rulesOf<double>({1, 0.9});
  b.LapseAdditive = fromColumn("lapse_extra");  // read per record: set whatever its rates
  b.Premium = premiumOf("rate_per_1000");
  b.Dividends.emplace();
  b.PolicyLoans.emplace();
  b.PolicyLoans->CreditedByPolicyYear = {0.03};
  b.Chargebacks.emplace();
  EXPECT_EQ(basisBlocks(b), (List{"lapse", "eti_mortality_scalar", "premium", "premium.rate_table", "dividends",
                                  "policy_loans", "policy_loans.credited_rate_on_collateral",
                                  "commissions.chargebacks"}));
}

TEST(BasisBlocks, CheckBasisAgainstTheProduct) {
  struct Case {
    const char* name;
    const char* product;
    void (*set)(assumptions::Basis&);
    const char* want;
  };
  const Case cases[] = {
      {"dividends on fda", "fda", [](assumptions::Basis& b) { b.Dividends.emplace(); },
       "an fda product does not use the dividends block; remove it from the assumptions file"},
      {"plt on ul", "ul", [](assumptions::Basis& b) { b.PostLevelTerm.emplace(); },
       "a ul product does not use the post_level_term block; remove it from the assumptions file"},
      {"rate_per_1000 on ul", "ul", [](assumptions::Basis& b) { b.Premium = premiumOf("rate_per_1000"); },
       "premium.type rate_per_1000 sets a level premium from face; ul's premium is the record's (use fixed_amount)"},
      {"rate_per_1000 on whole_life", "whole_life",
       [](assumptions::Basis& b) { b.Premium = premiumOf("rate_per_1000"); }, ""},
      {"premium on spia", "spia",
       [](assumptions::Basis& b) {
         auto p = std::make_shared<assumptions::Premium>();
         p->Type = "rate_per_1000";
         p->PolicyFee = rulesOf<double>({30});
         p->ModalFactors = rulesOf<assumptions::ModalFactors>({{.Monthly = 0.09}});
         b.Premium = p;
       },
       "a spia product does not use the premium block; remove it from the assumptions file"},
      {"grade-off on term", "term",
       [](assumptions::Basis& b) {
         b.MortalityRatedAgeGradeOff.emplace();
         b.MortalityRatedAgeGradeOff->flat = assumptions::RatedAgeGradeOff{.StartAge = 70, .EndAge = 90};
       },
       "a term product does not use the mortality.rated_age_grade_off block; remove it from the assumptions file"},
      {"zero lapse chargebacks on spia", "spia",
       [](assumptions::Basis& b) {
         b.Chargebacks.emplace();
         b.Chargebacks->Lapse = rulesOf<std::vector<double>>({{0, 0}});
         b.Chargebacks->Death = rulesOf<std::vector<double>>({{1}});
       },
       ""},
      {"several together", "spia",
       [](assumptions::Basis& b) {
         b.MortalityRatedAgeGradeOff.emplace();
         b.MortalityRatedAgeGradeOff->flat = assumptions::RatedAgeGradeOff{.StartAge = 90, .EndAge = 70};
         b.Dividends.emplace();
         b.Chargebacks.emplace();
         b.Chargebacks->Lapse = rulesOf<std::vector<double>>({{0, 0.5}});
       },
       "mortality.rated_age_grade_off needs 0 <= start_age < end_age <= 120\n"
       "a spia product does not use the dividends block; remove it from the assumptions file\n"
       "a payout annuity has no lapses: leave Chargeback on lapse empty"},
      {"participating loans on term", "whole_life",
       [](assumptions::Basis& b) {
         b.PolicyLoans.emplace();
         b.PolicyLoans->Type = "participating";
         b.PolicyLoans->LoanBasis = "account_value";
       },
       "product whole_life has no account value: policy_loans.loan_basis must be cash_value\n"
       "product whole_life has no account value for the loaned value to stay in: policy_loans.type must be standard"},
      {"unknown product", "UL", [](assumptions::Basis&) {},
       "product \"UL\" must be preneed, whole_life, term, spia, fda, ul, fia, endowment, iswl or iul"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    assumptions::Basis b;
    c.set(b);
    EXPECT_EQ(messageOf(CheckBasis(c.product, b)), c.want);
  }
}

TEST(BasisBlocks, LoanBasisOfEachKindOfProduct) {
  EXPECT_TRUE(checkLoanBasis("ul", nullptr).ok());
  assumptions::PolicyLoans loans;
  EXPECT_EQ(messageOf(checkLoanBasis("ul", &loans)),
            "product ul needs policy_loans.credited_rate_on_collateral (the rate the collateral account is credited)");
  loans.CreditedRate = rulesOf<double>({0.02});
  EXPECT_TRUE(checkLoanBasis("ul", &loans).ok());
  loans.Type = "participating";
  EXPECT_EQ(messageOf(checkLoanBasis("endowment", &loans)),
            "product endowment has no account value for the loaned value to stay in: policy_loans.type must be "
            "standard");
}

TEST(BasisBlocks, KeysAndTreatyForms) {
  struct Case {
    const char *key, *block;
  };
  const Case cases[] = {
      {"lapse.dynamic.table", "lapse.dynamic"}, {"lapse.scalar", "lapse"},       {"premium.type", "premium"},
      {"lapse_at_horizon", ""},                 {"mortality.table", ""},         {"rpu_basis", "eti_election"},
      {"premium.rate_table", "premium.rate_table"}, {"policy_loans.type", "policy_loans"},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyBlock(c.key), c.block) << c.key;
  EXPECT_FALSE(TakesKey("ul", "rpu_basis"));
  EXPECT_TRUE(TakesKey("term", "rpu_basis"));
  for (std::string_view code : ProductTypes) EXPECT_TRUE(TakesKey(code, "mortality.table")) << code;
  EXPECT_TRUE(TakesKey("nonsense", "mortality.table"));
  EXPECT_FALSE(TakesKey("nonsense", "lapse"));

  EXPECT_EQ(messageOf(CheckReinsurance("spia", "yrt")), "product spia does not take yrt reinsurance");
  EXPECT_TRUE(CheckReinsurance("term", "yrt").ok());
  EXPECT_FALSE(CheckReinsurance("term", "YRT").ok());

  EXPECT_TRUE(ProductTakesStrategies("fia"));
  EXPECT_TRUE(ProductTakesStrategies("iul"));
  EXPECT_FALSE(ProductTakesStrategies("ul"));
  EXPECT_TRUE(ProductTakesIndexedULOptionPricing("iul"));
  EXPECT_FALSE(ProductTakesIndexedULOptionPricing("fia"));
}

TEST(BasisBlocks, WhatTheBasisGives) {
  EXPECT_FALSE(basisGives(nullptr, "premium_mode"));
  EXPECT_EQ(productNeeds("whole_life", nullptr), lifeNeeds());

  assumptions::Basis b;
  b.Premium = premiumOf("rate_per_1000");
  EXPECT_EQ(productNeeds("whole_life", &b), (List{"face", "policy_count", "premium_mode", "pay_years"}));
  b.Premium = premiumOf("fixed_amount", {"", "monthly"});
  EXPECT_EQ(productNeeds("whole_life", &b), (List{"face", "policy_count", "pay_years", "modal_premium"}));
  b.Premium = premiumOf("fixed_amount", {""});
  EXPECT_FALSE(basisGives(&b, "premium_mode"));

  // The strategy block of fia is the basis' indexed annuity block.
  const strategyBlock& s = *productOf("fia").strategies;
  EXPECT_EQ(s.of(b), nullptr);
  b.FixedIndexedAnnuity.emplace();
  EXPECT_EQ(s.of(b), &*b.FixedIndexedAnnuity);
}

TEST(BasisBlocks, ForBasisTakesTheBasisDividendOption) {
  base::Result<InforceLayout> l = ParseInforceLayout(
      "name: par\nfile: {type: delimited, header: true}\nfields:\n  id: {column: id}\n"
      "  dividend_option: {column: div}\n",
      "par.yaml");
  ASSERT_TRUE(l) << l.error().Message();
  EXPECT_EQ(l->ForBasis(nullptr).Shared(), l->Shared());
  assumptions::Basis b;
  EXPECT_EQ(l->ForBasis(&b).Shared(), l->Shared());
  b.Dividends.emplace();
  b.Dividends->Option = "inforce";
  EXPECT_TRUE(l->ForBasis(&b).Layout().Maps("dividend_option"));
  b.Dividends->Option = "pua";
  EXPECT_FALSE(l->ForBasis(&b).Layout().Maps("dividend_option"));
  EXPECT_TRUE(l->Layout().Maps("dividend_option"));
}


}  // namespace
}  // namespace quorvelin::projection
