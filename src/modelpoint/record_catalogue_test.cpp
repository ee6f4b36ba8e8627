#include "modelpoint/record_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "assumptions/varying/policy.h"
#include "base/strings.h"
#include "testkit/temp_dir.h"

namespace quorvelin::projection {
namespace {

// The in-force file format: the catalogue's names in their fixed order.
const std::vector<std::string> formatOrder = {"id",
                                              "plan_code",
                                              "sex",
                                              "issue_age",
                                              "issue_date",
                                              "face",
                                              "face_growth",
                                              "policy_count",
                                              "premium_mode",
                                              "pay_years",
                                              "modal_premium",
                                              "rop",
                                              "rop_years",
                                              "rop_interest",
                                              "graded",
                                              "graded_pcts",
                                              "coverage_years",
                                              "coverage_to_age",
                                              "uw_class",
                                              "smoker",
                                              "cohort",
                                              "plt_to_age",
                                              "annuity_form",
                                              "annuity_payment",
                                              "payment_basis",
                                              "annuity_frequency",
                                              "certain_years",
                                              "temporary_years",
                                              "account_value",
                                              "minimum_cash_value",
                                              "credited_rate",
                                              "db_option",
                                              "target_premium",
                                              "surrender_charge_face",
                                              "initial_face",
                                              "joint_sex",
                                              "joint_issue_age",
                                              "survivor_pct",
                                              "reduce_on",
                                              "annuitant_status",
                                              "payment_timing",
                                              "first_payment_date",
                                              "cola_rate",
                                              "cola_type",
                                              "refund_type",
                                              "deferral_death_benefit",
                                              "payments_to_date",
                                              "treaty",
                                              "strategies",
                                              "strategy_values",
                                              "strategy_current_rates",
                                              "term_months_elapsed",
                                              "strategy_term_returns_to_date",
                                              "dividend_option",
                                              "pua_face",
                                              "dividend_accumulations",
                                              "premium_credit",
                                              "sg_status",
                                              "shadow_account_value",
                                              "sg_premiums_paid",
                                              "sg_minimum_due",
                                              "sg_specified_premium",
                                              "sg_deficit",
                                              "premium_pattern",
                                              "strategy_premium_allocation",
                                              "glwb_benefit_base",
                                              "glwb_withdrawals_started",
                                              "glwb_start_age",
                                              "glwb_rider",
                                              "guaranteed_fund",
                                              "increased_face",
                                              "riders",
                                              "rider_amounts",
                                              "rider_life_sex",
                                              "rider_life_issue_age",
                                              "modal_premium_by_policy_year",
                                              "loan_balance",
                                              "loan_rate",
                                              "commission_paid",
                                              "rop_paid_on",
                                              "rop_pct",
                                              "premiums_paid",
                                              "face_change_policy_year",
                                              "face_before_change",
                                              "impairment_basis",
                                              "underwritten_life_expectancy",
                                              "medical_le_reduction",
                                              "lump_sums",
                                              "block",
                                              "eti_amount",
                                              "eti_expiry_month",
                                              "eti_endowment",
                                              "premium_credit_held",
                                              "glwb_roll_up_years",
                                              "loan_collateral",
                                              "sg_lost_guarantees",
                                              "sg_failed_last_test",
                                              "grace_months_in_default",
                                              "grace_arrears_fees",
                                              "grace_arrears_coi",
                                              "glwb_guaranteed_amount",
                                              "glwb_utilisation_reached",
                                              "glwb_roll_up_base",
                                              "premium_face",
                                              "strategy_average_sum",
                                              "strategy_average_months",
                                              "strategy_average_start",
                                              "glwb_withdrawing_policies",
                                              "glwb_withdrawing_values",
                                              "glwb_withdrawing_base",
                                              "glwb_withdrawing_amount",
                                              "glwb_withdrawing_roll_up_base",
                                              "glwb_withdrawing_minimum_cash_value",
                                              "benefit_type",
                                              "deferral_months",
                                              "rated_years"};

TEST(InforceCatalogue, HoldsTheFormatsFieldsInOrder) {
  ASSERT_EQ(formatOrder.size(), 116u);
  ASSERT_EQ(inforceFields().size(), 116u);
  const layout::Catalogue& cat = *inforceCatalogue();
  ASSERT_EQ(cat.Fields.size(), 116u);
  for (size_t i = 0; i < formatOrder.size(); ++i) {
    SCOPED_TRACE(formatOrder[i]);
    EXPECT_EQ(inforceFields()[i].name, formatOrder[i]);
    EXPECT_EQ(inforceFields()[i].num, static_cast<int>(i));
    EXPECT_EQ(cat.Fields[i].Name, formatOrder[i]);
    EXPECT_EQ(fieldNumber(formatOrder[i]), static_cast<int>(i));
    EXPECT_FALSE(cat.Fields[i].Required);
  }
  EXPECT_EQ(fieldNumber("id"), 0);
  EXPECT_EQ(f::id, 0);
  EXPECT_EQ(fieldNumber("rated_years"), 115);
  EXPECT_EQ(f::rated_years, 115);
  EXPECT_EQ(fieldNumber("policy_number"), -1);
  EXPECT_EQ(fieldNumber("ID"), -1);  // exact, case-sensitive
  EXPECT_EQ(fieldNumber(""), -1);
}

TEST(InforceCatalogue, CarriesSettingsDefaultsChoicesAndAliases) {
  const layout::Catalogue& cat = *inforceCatalogue();
  EXPECT_EQ(cat.RecordName(), "in_force");
  EXPECT_EQ(cat.Name, "in-force field");
  EXPECT_EQ(cat.Records, "in-force");
  ASSERT_EQ(cat.Aligned.size(), 2u);
  EXPECT_EQ(cat.Aligned[0].size(), 8u);
  EXPECT_EQ(cat.Aligned[1], (std::vector<std::string>{"riders", "rider_amounts"}));
  ASSERT_TRUE(cat.CheckAttribute);
  EXPECT_FALSE(cat.CheckAttribute("status"));

  // Only four fields hold a text before the mapped values go in.
  std::vector<std::string> withDefault;
  for (const layout::Field& fld : cat.Fields)
    if (!fld.Default.empty()) withDefault.push_back(fld.Name + "=" + fld.Default);
  EXPECT_EQ(withDefault,
            (std::vector<std::string>{"face_growth=0", "rop=N", "graded=N", "glwb_withdrawals_started=N"}));

  const layout::Field& face = cat.Fields[f::face];
  EXPECT_EQ(face.Kind, layout::Kind::Number);
  EXPECT_EQ(face.Label, "Face amount");
  EXPECT_EQ(face.Blank.Value, "0, no death benefit");
  EXPECT_EQ(face.Blank.Class, "feature");
  EXPECT_EQ(face.Help, "Death benefit per policy at the valuation date. Blank: 0, no death benefit.");
  EXPECT_TRUE(face.Choices.empty());
  EXPECT_EQ(cat.Fields[f::sex].Blank.Value, "");  // told by the product catalogue
  EXPECT_EQ(cat.Fields[f::rated_years].Blank.Class, "rate");

  EXPECT_EQ(cat.Fields[f::uw_class].Choices,
            std::vector<std::string>(assumptions::UWClasses.begin(), assumptions::UWClasses.end()));
  EXPECT_EQ(fieldChoices().size(), 21u);
  EXPECT_EQ(fieldChoices().count("rop"), 0u);  // switches get Y, N from the catalogue build

  EXPECT_EQ(inforceAliases().size(), 33u);
  for (const char* name : {"graded", "graded_pcts"}) {
    const auto& a = cat.Fields[static_cast<size_t>(fieldNumber(name))].Aliases;
    EXPECT_NE(std::find(a.begin(), a.end(), "GRADEDSCHED"), a.end()) << name;
  }
  EXPECT_EQ(cat.Fields[f::id].Aliases.front(), "POLICY");
  EXPECT_TRUE(cat.Fields[f::cohort].Aliases.empty());
}

TEST(InforceCatalogue, PagesViewAndSections) {
  std::vector<CatalogueField> fields = Catalogue();
  ASSERT_EQ(fields.size(), 116u);
  EXPECT_EQ(fields[0].Name, "id");
  const CatalogueField& rop = fields[f::rop];
  EXPECT_EQ(rop.Kind, "switch");
  EXPECT_EQ(rop.Choices, (std::vector<std::string>{"Y", "N"}));
  EXPECT_EQ(rop.Default, "N");
  EXPECT_EQ(rop.Section, "details");
  EXPECT_EQ(fields[f::account_value].Section, "values");
  EXPECT_EQ(fields[f::issue_date].Kind, "date");

  EXPECT_EQ(FieldSection("account_value"), "values");
  EXPECT_EQ(FieldSection("face"), "details");
  EXPECT_EQ(FieldSection("nope"), "");
}

TEST(InforceCatalogue, ChoiceOfMatchesAFilesWordsToTheCatalogues) {
  struct Case {
    const char* field;
    const char* value;
    const char* word;  // nullptr: not found
  };
  const Case cases[] = {
      {"premium_mode", " Monthly ", "monthly"},
      {"premium_mode", "SINGLE", "single"},
      {"rop", "y", "Y"},
      {"graded", "n", "N"},
      {"sex", "female", "F"},
      {"sex", "FEMALE", "F"},
      {"joint_sex", "Male", "M"},
      {"rider_life_sex", "x", nullptr},
      {"smoker", "NS", "nonsmoker"},
      {"smoker", "Non-Smoker", "nonsmoker"},
      {"uw_class", "Residual Standard", "standard"},
      {"uw_class", "standard+", "standard_plus"},
      {"uw_class", "elite", nullptr},
      {"db_option", "level", "A"},
      {"db_option", "increasing", "B"},
      {"db_option", "fund_plus_sa", "B"},
      {"db_option", "b", "B"},
      {"db_option", "C", nullptr},  // return of premium is no word of the file
      {"db_option", "return_of_premium", nullptr},
      {"payment_timing", "Advance", "due"},
      {"payment_timing", "arrears", "immediate"},
      {"payment_timing", "DUE", "due"},
      {"dividend_option", "PUA", "pua"},
      {"face", "100000", nullptr},
      {"face", "A", nullptr},
      {"premium_mode", "   ", nullptr},
      {"rop", "", nullptr},
      {"no_such_field", "Y", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " <- \"" + c.value + "\"");
    auto [word, found] = ChoiceOf(c.field, c.value);
    EXPECT_EQ(found, c.word != nullptr);
    EXPECT_EQ(word, c.word == nullptr ? "" : c.word);
  }
}

TEST(InforceCatalogue, ChoiceOfFoldsUnicodeCase) {
  // U+212A KELVIN SIGN folds to k: a byte-wise tolower would miss it.
  auto [word, found] = ChoiceOf("smoker", "SMO\u212AER");
  EXPECT_TRUE(found);
  EXPECT_EQ(word, "smoker");
  auto [w2, f2] = ChoiceOf("cola_type", "SIMPLE");
  EXPECT_TRUE(f2);
  EXPECT_EQ(w2, "simple");
  auto [w3, f3] = ChoiceOf("refund_type", "Cash_Refund");
  EXPECT_TRUE(f3);
  EXPECT_EQ(w3, "cash_refund");
}

// ---- layouts ---------------------------------------------------------------------

TEST(InforceLayouts, StandardTextCoversEveryFieldWithTwoDateFormats) {
  const std::string text = StandardLayoutYAML();
  std::vector<std::string_view> lines = base::SplitLines(text);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "name: Quorvelin standard (built-in)");
  EXPECT_EQ(lines[1], "file: {type: delimited, delimiter: \",\", header: true}");
  EXPECT_EQ(lines[2], "fields:");
  std::vector<std::string> dated;
  int fieldLines = 0;
  for (size_t i = 3; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    ++fieldLines;
    if (base::Contains(lines[i], "date_format: YYYY-MM-DD")) dated.emplace_back(lines[i]);
  }
  EXPECT_EQ(fieldLines, 116);
  EXPECT_EQ(dated,
            (std::vector<std::string>{"  issue_date: {column: issue_date, date_format: YYYY-MM-DD}",
                                      "  first_payment_date: {column: first_payment_date, date_format: YYYY-MM-DD}"}));
  EXPECT_TRUE(base::HasSuffix(text, "  rated_years: {column: rated_years}\n"));
}

TEST(InforceLayouts, BuiltinIsStandardButTheSameTextFromAFileIsNot) {
  base::Result<InforceLayout> builtin = LoadInforceLayout("builtin:standard");
  ASSERT_TRUE(builtin) << builtin.error().Message();
  EXPECT_TRUE(builtin->Standard());
  EXPECT_EQ(builtin->Layout().SourceFile, "builtin:standard");
  EXPECT_EQ(builtin->Layout().fields().size(), 116u);
  EXPECT_EQ(&builtin->Layout().Catalogue(), inforceCatalogue().get());

  testkit::TempDir dir;
  const std::string path = dir.write("standard.yaml", StandardLayoutYAML());
  base::Result<InforceLayout> fromFile = LoadInforceLayout(path);
  ASSERT_TRUE(fromFile) << fromFile.error().Message();
  EXPECT_FALSE(fromFile->Standard());
  EXPECT_EQ(fromFile->Layout().SourceFile, path);

  // A new layout on every call: nothing a caller does to one reaches the next.
  EXPECT_NE(StandardLayout().Shared(), StandardLayout().Shared());
}

TEST(InforceLayouts, RefusesWhatTheCatalogueLacks) {
  base::Result<InforceLayout> l = ParseInforceLayout(
      "name: x\nfile: {type: delimited, header: true}\nfields:\n  policy_no: {column: P}\n", "x.yaml");
  ASSERT_FALSE(l);
  EXPECT_TRUE(base::HasPrefix(l.error().Message(), "x.yaml: ")) << l.error().Message();
  EXPECT_TRUE(base::Contains(l.error().Message(), "policy_no")) << l.error().Message();

  testkit::TempDir dir;
  base::Result<InforceLayout> missing = LoadInforceLayout(dir.path("none.yaml"));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(base::Contains(missing.error().Message(), "none.yaml")) << missing.error().Message();
}

TEST(InforceLayouts, ForBasisDropsTheDividendOptionFromACopyOnly) {
  const std::string text =
      "name: par\nfile: {type: delimited, header: true}\nfields:\n"
      "  id: {column: id}\n  dividend_option: {column: div}\n";
  base::Result<InforceLayout> l = ParseInforceLayout(text, "par.yaml");
  ASSERT_TRUE(l) << l.error().Message();

  InforceLayout cash = l->ForBasis("cash");
  EXPECT_FALSE(cash.Layout().Maps("dividend_option"));
  EXPECT_TRUE(cash.Layout().Maps("id"));
  EXPECT_TRUE(l->Layout().Maps("dividend_option"));  // the original as it was
  EXPECT_NE(cash.Shared(), l->Shared());

  for (const char* option : {"", "inforce"}) {
    SCOPED_TRACE(option);
    EXPECT_EQ(l->ForBasis(option).Shared(), l->Shared());
  }
  base::Result<InforceLayout> plain = ParseInforceLayout(
      "name: p\nfile: {type: delimited, header: true}\nfields:\n"
      "  id: {column: id}\n",
      "p.yaml");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->ForBasis("cash").Shared(), plain->Shared());
}

}  // namespace
}  // namespace quorvelin::projection
