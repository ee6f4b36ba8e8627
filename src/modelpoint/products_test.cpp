#include "modelpoint/products.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "layout/field_errors.h"
#include "modelpoint/modelpoint.h"
#include "modelpoint/record_catalogue.h"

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

// ---- what a product takes and needs ----------------------------------------------

InforceLayout layoutOf(const std::string& fields) {
  base::Result<InforceLayout> l =
      ParseInforceLayout("name: L\nfile: {type: delimited, header: true}\nfields:\n  id: {column: id}\n" + fields,
                         "L.yaml");
  EXPECT_TRUE(l) << l.error().Message();
  return l ? *l : StandardLayout();
}

std::vector<std::string> fieldsNamed(const base::Error& err) {
  const layout::FieldError* fe = base::As<layout::FieldError>(err);
  return fe != nullptr ? fe->Fields : std::vector<std::string>{};
}

TEST(ProductFields, TakesFoldsFeatureFields) {
  struct Case {
    const char *product, *field;
    bool takes;
  };
  const Case cases[] = {
      {"ul", "rop_years", false},   {"term", "rop_interest", true}, {"spia", "rop_interest", true},
      {"ul", "rop_interest", false}, {"spia", "face", false},       {"ul", "sex", true},
      {"spia", "plan_code", true},  {"fda", "uw_class", true},      {"term", "graded_pcts", true},
      {"whole_life", "graded_pcts", false}, {"fda", "pay_years", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.product << " " << c.field);
    EXPECT_EQ(TakesLayoutField(c.product, c.field), c.takes);
  }
  EXPECT_FALSE(OffersField("fda", "pay_years"));
  EXPECT_TRUE(OffersField("ul", "pay_years"));
  EXPECT_EQ(FieldKeys("glwb_rider"),
            (List{"account_value.contract.glwb", "fixed_indexed_annuity.contract.glwb"}));
  EXPECT_EQ(FieldKeys("loan_rate"), List{"policy_loans"});
  EXPECT_TRUE(FieldKeys("face").empty());
}

TEST(ProductFields, NeedsAndWhatABlankReadsAs) {
  EXPECT_EQ(NeededFields("ul"), (List{"sex", "issue_age", "issue_date", "face", "policy_count", "premium_mode",
                                      "pay_years", "modal_premium", "db_option"}));
  EXPECT_EQ(NeededFields("fia"), (List{"sex", "issue_age", "issue_date", "account_value", "strategies"}));
  EXPECT_EQ(NeededFields("spia"), (List{"sex", "issue_age", "issue_date", "policy_count", "premium_mode",
                                        "pay_years", "modal_premium", "annuity_form", "annuity_payment"}));

  struct Case {
    const char *product, *field, *text;
    bool found;
  };
  const Case cases[] = {
      {"fda", "pay_years", "1", true},          {"spia", "annuity_frequency", "annual", true},
      {"ul", "db_option", "A", true},           {"term", "db_option", "", false},
      {"ul", "premium_mode", "", false},        {"iswl", "issue_date", "2000-01-01", true},
      {"fia", "premium_mode", "single", true},  {"spia", "premium_mode", "single", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.product << " " << c.field);
    const std::optional<std::string> text = FieldDefault(c.product, c.field);
    EXPECT_EQ(text.has_value(), c.found);
    EXPECT_EQ(text.value_or(""), c.text);
  }

  // Every need of every product has a blank meaning, so a layout mapping
  // nothing but the id lacks nothing that stops a read.
  const InforceLayout bare = layoutOf("");
  for (std::string_view code : ProductTypes) {
    SCOPED_TRACE(code);
    EXPECT_TRUE(MissingNeeds(bare, code, nullptr).empty());
    EXPECT_TRUE(lacks(bare, code, nullptr, "face"));
  }
  EXPECT_FALSE(lacks(layoutOf("  premiums_paid: {column: pp}\n"), "spia", nullptr, "modal_premium"));
  EXPECT_TRUE(lacks(layoutOf("  premiums_paid: {column: pp}\n"), "term", nullptr, "modal_premium"));
  EXPECT_FALSE(lacks(layoutOf("  face: {value: 1000}\n"), "term", nullptr, "face"));
}

TEST(ProductFields, NeedsErrorNamesWhatGoesWithTheField) {
  base::Error strategies = needsError("P1", "fia", "strategies");
  EXPECT_EQ(strategies.Message(), "P1: product fia needs strategies (and strategy_values)");
  EXPECT_EQ(fieldsNamed(strategies), (List{"strategies", "strategy_values"}));
  base::Error db = needsError("P1", "ul", "db_option");
  EXPECT_EQ(db.Message(), "P1: product ul needs db_option (A or B)");
  EXPECT_EQ(fieldsNamed(db), List{"db_option"});
  EXPECT_EQ(needsError("P1", "spia", "annuity_form").Message(), "P1: product spia needs annuity_form");
}

TEST(ProductFields, LayoutCheck) {
  struct Case {
    const char *product, *fields, *want;
  };
  const Case cases[] = {
      {"whole_life", "  rop_years: {column: ry}\n",
       "layout \"L\": rop_years is not an in-force field on whole_life: the death benefit limit is set in the "
       "product's inputs (limited_death_benefit)"},
      {"ul", "  rop_years: {column: a}\n  rop_pct: {column: b}\n  graded_pcts: {column: c}\n",
       "layout \"L\": product ul does not take rop, graded"},
      {"spia", "  face: {column: f}\n  dividend_option: {column: d}\n  rop_interest: {column: r}\n",
       "layout \"L\": product spia does not take face, dividend_option"},
      {"spia", "  face: {value: 0}\n", ""},  // a constant is passed over
      {"term", "  rop_years: {column: ry}\n  plt_to_age: {column: p}\n", ""},
      {"annuity", "", "product \"annuity\" must be preneed, whole_life, term, spia, fda, ul, fia, endowment, iswl "
                      "or iul"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.product);
    base::Error err = CheckProduct(layoutOf(c.fields), c.product);
    EXPECT_EQ(err.ok() ? std::string() : err.Message(), c.want);
  }
}

TEST(ProductFields, RecordCheck) {
  ModelPoint ul;
  ul.ID = "P1";
  ul.Face = 1000;
  ul.Participating.DividendOption = "cash";
  ul.Traditional.ROPYears = 5;
  base::Error err = CheckProduct(ul, "ul");
  ASSERT_FALSE(err.ok());
  EXPECT_EQ(err.Message(), "P1: product ul does not take rop, dividend_option");
  EXPECT_EQ(fieldsNamed(err), (List{"rop", "dividend_option"}));

  ModelPoint wl;
  wl.ID = "P2";
  wl.Traditional.ROP = true;
  EXPECT_EQ(CheckProduct(wl, "whole_life").Message(),
            "P2: rop is not an in-force field on whole_life: the death benefit limit is set in the product's inputs "
            "(limited_death_benefit)");

  ModelPoint pre;
  pre.ID = "P3";
  pre.Traditional.ROPYears = 10;
  pre.Traditional.GradedPcts = {0.5, 1};
  pre.Participating.PUAFace = 10;  // taken by preneed
  pre.Annuity.Form = "life";       // not taken
  base::Error two = CheckProduct(pre, "preneed");
  const std::vector<base::Error> parts = base::Unjoin(two);
  ASSERT_EQ(parts.size(), 3u) << two.Message();
  EXPECT_EQ(fieldsNamed(parts[0]), List{"rop_years"});
  EXPECT_EQ(fieldsNamed(parts[1]), List{"graded_pcts"});
  EXPECT_EQ(parts[2].Message(), "P3: product preneed does not take annuity_form");

  EXPECT_EQ(productFieldNames().size(), 94u);
  EXPECT_TRUE(CheckProduct(ModelPoint{}, "term").ok());
}

}  // namespace
}  // namespace quorvelin::projection
