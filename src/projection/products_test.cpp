#include "projection/products.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "projection/inforce.h"

namespace quorvelin::projection {
namespace {

using List = std::vector<std::string>;

bool has(const List& l, std::string_view s) { return std::find(l.begin(), l.end(), s) != l.end(); }

TEST(Products, TenCodesComparedExactly) {
  EXPECT_EQ(products().size(), std::size(ProductTypes));
  for (std::string_view code : ProductTypes) {
    SCOPED_TRACE(code);
    EXPECT_TRUE(IsProductType(code));
    EXPECT_FALSE(productOf(code).blocks.empty());
  }
  for (std::string_view code : {"UL", "annuity", "", " ul"}) {
    SCOPED_TRACE(code);
    EXPECT_FALSE(IsProductType(code));
    const productFeatures& none = productOf(code);
    EXPECT_TRUE(none.blocks.empty());
    EXPECT_TRUE(none.fields.empty());
    EXPECT_TRUE(none.needs.empty());
    EXPECT_FALSE(none.retentionFace);
    EXPECT_FALSE(none.strategies.has_value());
  }
}

TEST(Products, RowsAreBuiltFromTheSharedLists) {
  struct Case {
    const char* code;
    size_t blocks, fields;
    const char* required;
    const char* label;
  };
  const Case cases[] = {
      {"preneed", 21, 21, "", ""},
      {"whole_life", 21, 21, "", ""},
      {"term", 17, 17, "", ""},
      {"spia", 4, 26, "", ""},
      {"fda", 13, 18, "account_value", "FDA"},
      {"ul", 14, 27, "universal_life", "UL"},
      {"fia", 13, 26, "fixed_indexed_annuity", "FIA"},
      {"endowment", 15, 20, "endowment", ""},
      {"iswl", 12, 14, "interest_sensitive_whole_life", "ISWL"},
      {"iul", 15, 35, "indexed_universal_life", "IUL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const productFeatures& p = productOf(c.code);
    EXPECT_EQ(p.blocks.size(), c.blocks);
    EXPECT_EQ(p.fields.size(), c.fields);
    EXPECT_EQ(p.required, *c.required ? List{c.required} : List{});
    EXPECT_EQ(p.label, c.label);

    // Chargebacks close every row, once.
    ASSERT_FALSE(p.blocks.empty());
    EXPECT_EQ(p.blocks.back(), "commissions.chargebacks");
    EXPECT_EQ(std::count(p.blocks.begin(), p.blocks.end(), "commissions.chargebacks"), 1);

    // Every field a row names is a catalogue field, named once.
    for (const List* names : {&p.fields, &p.needs, &p.notOffered}) {
      for (const std::string& name : *names) EXPECT_GE(fieldNumber(name), 0) << name;
    }
    for (const auto* table : {&p.defaults, &p.blanks}) {
      for (const auto& [name, text] : *table) EXPECT_GE(fieldNumber(name), 0) << name;
    }
    List sorted = p.fields;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    sorted = p.blocks;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  }
}

TEST(Products, NeedsDefaultsAndBlanks) {
  EXPECT_EQ(everyProductNeeds(), (List{"sex", "issue_age", "issue_date"}));
  EXPECT_EQ(productOf("ul").needs,
            (List{"face", "policy_count", "premium_mode", "pay_years", "modal_premium", "db_option"}));
  EXPECT_EQ(productOf("fia").needs, (List{"strategies", "account_value"}));
  EXPECT_EQ(productOf("spia").needs,
            (List{"policy_count", "premium_mode", "pay_years", "modal_premium", "annuity_form", "annuity_payment"}));
  EXPECT_EQ(productOf("fda").defaults.at("pay_years"), "1");
  EXPECT_EQ(productOf("fia").defaults.at("premium_mode"), "single");
  EXPECT_EQ(productOf("spia").blanks.at("annuity_frequency"), "annual");
  EXPECT_EQ(productOf("term").defaults.count("db_option"), 0u);
  EXPECT_EQ(productOf("term").blanks.count("db_option"), 0u);

  ASSERT_EQ(productOf("term").needsOneOf.size(), 1u);
  EXPECT_EQ(productOf("term").needsOneOf[0].fields, (List{"coverage_years", "coverage_to_age"}));
  EXPECT_EQ(productOf("term").needsOneOf[0].why, "a term record with no cover end runs to age 121");

  ASSERT_EQ(productOf("fia").fixedBy.size(), 1u);
  const FixedBy& fixed = productOf("fia").fixedBy[0];
  EXPECT_EQ(fixed.Key, "fixed_indexed_annuity.premium_type");
  EXPECT_EQ(fixed.Unless, "flexible");
  EXPECT_EQ(fixed.Fields, (List{"premium_mode", "pay_years"}));
  EXPECT_EQ(fixed.Why, "single premium");
  ASSERT_TRUE(productOf("fia").strategies.has_value());
  EXPECT_EQ(productOf("fia").strategies->key, "fixed_indexed_annuity");

  ASSERT_EQ(needBlanks().size(), 13u);
  EXPECT_EQ(needBlanks().front().field, "sex");
  EXPECT_EQ(needBlanks().front().text, "M");
  EXPECT_EQ(needBlanks().front().words, "male");
  for (const needBlank& b : needBlanks()) EXPECT_GE(fieldNumber(b.field), 0) << b.field;

  ASSERT_EQ(featureFields().size(), 10u);
  for (const featureField& ff : featureFields()) {
    for (const std::string& name : ff.fields) EXPECT_GE(fieldNumber(name), 0) << ff.key << ": " << name;
  }
  EXPECT_EQ(featureFields()[0].fields, glwbFields());
}

TEST(Products, FieldsAndBlocksThatSetProductsApart) {
  for (const char* limited : {"preneed", "whole_life"}) {
    SCOPED_TRACE(limited);
    EXPECT_FALSE(has(productOf(limited).fields, "rop"));
    EXPECT_FALSE(has(productOf(limited).fields, "graded"));
    EXPECT_TRUE(productOf(limited).limitedDeathBenefit);
  }
  for (const char* taken : {"rop", "graded", "plt_to_age"}) EXPECT_TRUE(has(productOf("term").fields, taken)) << taken;

  // fia reads its contract from the indexed block where fda reads the account-value block.
  List fia = productOf("fda").blocks;
  std::replace(fia.begin(), fia.end(), std::string("account_value"), std::string("fixed_indexed_annuity"));
  EXPECT_EQ(productOf("fia").blocks, fia);

  const List& iul = productOf("iul").blocks;
  EXPECT_TRUE(has(iul, "indexed_universal_life"));
  EXPECT_FALSE(has(iul, "universal_life"));
  auto rate = std::find(iul.begin(), iul.end(), "policy_loans.credited_rate_on_collateral");
  ASSERT_NE(rate, iul.end());
  EXPECT_EQ(*(rate + 1), "policy_loans.collateral_from");

  EXPECT_TRUE(has(productOf("endowment").blocks, "endowment"));
  EXPECT_FALSE(has(productOf("endowment").blocks, "eti_election"));
}

TEST(Products, Switches) {
  for (std::string_view code : ProductTypes) {
    SCOPED_TRACE(code);
    const productFeatures& p = productOf(code);
    EXPECT_EQ(p.repeatPolicyIDs, code == "spia");
    EXPECT_EQ(p.noCashValues, code == "spia");
    EXPECT_EQ(p.ropAtExpiry, code == "term");
    EXPECT_EQ(p.fundConversion, code == "iswl");
    EXPECT_EQ(p.vm20IndexedSG, code == "iul");
    EXPECT_EQ(p.retentionFace, !(code == "spia" || code == "fda" || code == "fia"));
    EXPECT_EQ(p.underwritten, p.retentionFace);
    EXPECT_EQ(p.statUL, code == "ul" || code == "iswl" || code == "iul");
    EXPECT_FALSE(p.statDeferred);
    EXPECT_TRUE(p.rolledBy.empty());
  }
  EXPECT_EQ(productOf("term").vm20Category, "term");
  EXPECT_EQ(productOf("ul").vm20Category, "ulsg");
  EXPECT_EQ(productOf("preneed").vm20Category, "");
}

TEST(Products, Article) {
  struct Case {
    const char* word;
    const char* article;
  };
  const Case cases[] = {{"fda", "an"}, {"fia", "an"},    {"ul", "a"},         {"universal_life", "a"},
                        {"iul", "an"}, {"iswl", "an"},   {"endowment", "an"}, {"spia", "a"},
                        {"term", "a"}, {"preneed", "a"}, {"whole_life", "a"}, {"", "a"}};
  for (const Case& c : cases) EXPECT_EQ(article(c.word), c.article) << c.word;
}

}  // namespace
}  // namespace quorvelin::projection
