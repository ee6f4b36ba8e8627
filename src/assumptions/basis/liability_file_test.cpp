#include "assumptions/basis/liability_file.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "assumptions/basis/liability_keys.h"
#include "assumptions/varying/block.h"
#include "testkit/temp_dir.h"
#include "yamlx/blank.h"
#include "yamlx/decode.h"

namespace quorvelin::assumptions {
namespace {

base::Error checkLiabilityText(std::string_view yaml) {
  base::Result<yamlx::NodePtr> root = yamlx::ParseText(yaml, "override.yaml");
  if (!root) return root.error();
  return CheckKeys(**root);
}

TEST(CheckKeys, TakesOperatorsForValuesAndRefusesUnknownKeys) {
  struct Case {
    const char* yaml;
    const char* want;  // a part of the message; "" for no error
  };
  const Case cases[] = {
      {"lapse:\n  scalar: {times: 1.1}\n", ""},
      {"lapse:\n  scalar: 1.1\n  rates_by_policy_year: {plus: [0.01, 0.02]}\n", ""},
      {"mortality:\n  scalar: {times: 1.05, plus: 0.001}\nexpenses:\n  acquisition:\n    per_policy: {plus: 50}\n", ""},
      {"discount_rate: {plus: 0.01}\n", ""},
      // later product blocks decode whatever they hold
      {"universal_life:\n  coi: {table: coi.csv}\nriders:\n  - name: wop\n", ""},
      {"lapse:\n  scaler: 1.1\n", "scaler"},
      {"expenses:\n  acquisition:\n    per_case: 50\n", "per_case"},
      {"no_such_block: 1\n", "no_such_block"},
      {"discount_rate: {times: high}\n", "discount_rate"},  // the operand is still checked for its type
      {"lapse:\n  rates_table: [a.csv]\n", "no varies-by rules of its own"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    base::Error err = checkLiabilityText(c.yaml);
    if (std::string_view(c.want).empty()) {
      EXPECT_FALSE(err) << err.Message();
    } else {
      ASSERT_TRUE(err);
      EXPECT_NE(err.Message().find(c.want), std::string::npos) << err.Message();
    }
  }
}

TEST(LiabilityFile, DecodesTheBlocksItReadsAndKeepsLaterBlocksAsTrees) {
  base::Result<yamlx::NodePtr> root = yamlx::ParseText(
      "basis_name: term\n"
      "lapse:\n  scalar: 1.1\n  monthly_conversion: UDD\n"
      "mortality:\n  table: tables/vbt.csv\n  improvement: {rate: 0.01}\n"
      "commissions:\n  chargebacks: {base: all}\n"
      "cash_values: {nonforfeiture_minimum: {}}\n"
      "account_value: {method: nonforfeiture}\n",
      "basis.yaml");
  ASSERT_TRUE(root);
  liabilityFile f;
  base::Error err = (*root)->Decode(f);
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(f.basis_name, "term");
  EXPECT_TRUE(f.lapse.scalar.has_value());
  EXPECT_EQ(f.lapse.monthly_conversion, "UDD");  // words are checked by the loader
  EXPECT_TRUE(f.mortality.table.has_value());
  EXPECT_TRUE(f.mortality.improvement.has_value());
  ASSERT_TRUE(f.cash_values.has_value());
  EXPECT_TRUE(f.cash_values->IsFlat());
  ASSERT_TRUE(f.account_value.has_value());
  EXPECT_EQ(f.account_value->Tree->Get("method")->Str, "nonforfeiture");
  ASSERT_TRUE(f.commissions.chargebacks.has_value());
  EXPECT_FALSE(f.universal_life.has_value());
}

class ResolveRateTables : public testkit::TempDirTest {
 protected:
  liabilityFile decode(std::string_view yaml) {
    base::Result<yamlx::NodePtr> root = yamlx::ParseText(yaml, "basis.yaml");
    EXPECT_TRUE(root);
    liabilityFile f;
    if (root) {
      EXPECT_FALSE((*root)->Decode(f));
    }
    return f;
  }
};

TEST_F(ResolveRateTables, ReadsTheTableIntoTheListFromTheFilesFolder) {
  write("model/lapse.csv", "plan,policy_year,rate\nA,1,0.1\nA,2,0.05\n");
  const std::string base = write("model/basis.yaml", "");
  for (const char* form : {"lapse:\n  rates_table: lapse.csv\n", "lapse:\n  rates_table: {file: lapse.csv}\n"}) {
    SCOPED_TRACE(form);
    liabilityFile f = decode(form);
    block b;
    resolveRateTables(f, b, base);
    ASSERT_TRUE(b.errs.empty()) << b.Err().Message();
    ASSERT_TRUE(f.lapse.rates_by_policy_year.has_value());
    EXPECT_EQ(f.lapse.rates_by_policy_year->path, "lapse.rates_table");
    EXPECT_EQ(**f.lapse.rates_by_policy_year->For(Policy{.PlanCode = "A"}), (std::vector<double>{0.1, 0.05}));
  }
}

TEST_F(ResolveRateTables, RefusesBothFormsAndLeavesAFailedTableUnset) {
  const std::string base = write("model/basis.yaml", "");
  liabilityFile both = decode("lapse:\n  rates_table: lapse.csv\n  rates_by_policy_year: [0.1]\n");
  block b;
  resolveRateTables(both, b, base);
  ASSERT_EQ(b.errs.size(), 1u);
  EXPECT_EQ(b.errs[0].Message(), "give lapse.rates_by_policy_year or lapse.rates_table, not both");
  ASSERT_TRUE(both.lapse.rates_by_policy_year.has_value());  // left as written
  EXPECT_TRUE(both.lapse.rates_by_policy_year->rules);

  liabilityFile missing = decode("lapse:\n  rates_table: missing.csv\n");
  block m;
  resolveRateTables(missing, m, base);
  ASSERT_EQ(m.errs.size(), 1u);
  EXPECT_NE(m.errs[0].Message().find("missing.csv"), std::string::npos) << m.errs[0].Message();
  EXPECT_FALSE(missing.lapse.rates_by_policy_year.has_value());

  liabilityFile none = decode("lapse:\n  scalar: 1.1\n");
  block n;
  resolveRateTables(none, n, base);
  EXPECT_TRUE(n.errs.empty());
  EXPECT_FALSE(none.lapse.rates_by_policy_year.has_value());
}

TEST(NewRateTableKey, ReadsTheTableFieldsDeclarations) {
  lapseBlockFile lapse;
  rateTableKey k = newRateTableKey(&lapse.rates_by_policy_year, nullptr, "lapse.rates_by_policy_year",
                                   "lapse.rates_table", lapse, "rates_table");
  EXPECT_EQ(k.vector, &lapse.rates_by_policy_year);
  EXPECT_FALSE(k.monthly);
  // A table reference is read over time: it takes the policy indexes.
  EXPECT_EQ(k.indexes,
            (std::vector<std::string>{"policy_year", "attained_age", "calendar_year", "projection_year", "issue_age"}));
  EXPECT_THROW(newRateTableKey(&lapse.rates_by_policy_year, nullptr, "a", "b", lapse, "no_such_field"),
               base::InternalError);
}

// The field of a dotted key path of a record type ("lapse.scalar"); nullptr
// when some part is missing.
const base::FieldInfo* liabilityFieldAt(const base::FieldTable& root, std::string_view dotted) {
  const base::FieldTable* table = &root;
  const base::FieldInfo* f = nullptr;
  for (const std::string& part : base::Split(dotted, ".")) {
    if (table == nullptr) return nullptr;
    f = table->find(part);
    if (f == nullptr) return nullptr;
    // An input is entered through its value type (a block whose leaves are inputs of their own).
    const base::TypeDesc& held = base::LookThrough(*f->type);
    const base::TypeDesc& t = held.values != nullptr ? base::LookThrough(*held.values) : held;
    table = t.kind == base::FieldKind::Record && t.fields != nullptr ? &t.fields() : nullptr;
  }
  return f;
}

TEST(VaryingShapes, LiabilityFileDeclarationsByDottedKey) {
  struct Row {
    std::string key, blank, cls, help, indexes;
    bool list = false;
  };
  const std::string byPolicy = "policy_year attained_age calendar_year projection_year issue_age";
  const Row rows[] = {
      {"discount_rate", "0", "rate", "", ""},
      {"lapse.rates_by_policy_year", "0", "rate", "", byPolicy, true},
      {"lapse.scalar", "1", "multiplicative", "", ""},
      {"lapse.additive", "0", "additive", "", ""},
      {"lapse.skew_by_policy_year", "0", "feature", "", byPolicy, true},
      {"lapse.when_guaranteed_zero_av_by_policy_year", "0", "feature", "", byPolicy, true},
      {"lapse.scalar_while_guaranteed", "1", "multiplicative", "", ""},
      {"paid_up_lapse.rates_by_policy_year", "0", "rate", "", byPolicy, true},
      {"paid_up_lapse.scalar", "1", "multiplicative", "", ""},
      {"paid_up_lapse.additive", "0", "additive", "", ""},
      {"rpu_election", "0", "feature", "", ""},
      {"rpu_min_premium_years", "0", "feature", "", ""},
      {"maturity_age", "the mortality table's end", "feature", "", ""},
      {"eti_election", "0", "feature", "", ""},
      {"eti_mortality_scalar", "1", "multiplicative", "", ""},
      {"expenses.per_policy_annual", "0", "feature", "", ""},
      {"expenses.pct_of_premium", "0", "feature", "", ""},
      {"expenses.pct_of_av", "0", "additive", "", ""},
      {"expenses.premium_tax", "0", "feature", "", ""},
      {"expenses.inflation", "0", "additive", "", ""},
      {"expenses.acquisition.per_policy", "0", "feature", "", ""},
      {"expenses.acquisition.per_1000_face", "0", "feature", "", ""},
      {"expenses.acquisition.pct_of_first_year_premium", "0", "feature", "", ""},
      {"commissions.upfront_pct_of_premium", "0", "feature", "", ""},
      {"commissions.trail_pct_of_premium_by_policy_year", "0", "feature", "", byPolicy, true},
      {"commissions.upfront_pct_of_av", "0", "additive", "", ""},
      {"commissions.trail_pct_of_av_by_policy_year", "0", "additive", "", byPolicy, true},
      {"mortality.scalar", "1", "multiplicative", "", ""},
      {"mortality.additive", "0", "additive", "", ""},
      {"cash_values.pct_of_face.by_policy_year", "0", "feature", "", "", true},
      {"death_benefit.face_growth.to_policy_year", "0", "feature", "", ""},
      {"death_benefit.face_growth.max_multiple", "0", "feature", "", ""},
      {"death_benefit.face_by_policy_year", "0", "feature", "", "", true},
      {"post_level_term.art_modal_factors.annual", "1", "split", "", ""},
      {"post_level_term.art_modal_factors.semiannual", "0.5", "split", "", ""},
      {"post_level_term.art_modal_factors.quarterly", "0.25", "split", "", ""},
      {"post_level_term.art_modal_factors.monthly", "one twelfth", "split", "", ""},
      {"premium.pct_by_policy_year", "0", "feature", "", byPolicy, true},
      {"premium.front_end_load_by_policy_year", "0", "additive", "", byPolicy, true},
      {"premium.bonus_by_policy_year", "0", "additive", "", byPolicy, true},
      {"premium.scale_by_policy_year", "1", "multiplicative", "", byPolicy, true},
      {"premium.policy_fee_annual", "0.0", "additive", "", ""},
      {"premium.modal_factors.annual", "1", "split", "", ""},
      {"premium.modal_factors.semiannual", "0.5", "split", "", ""},
      {"premium.modal_factors.quarterly", "0.25", "split", "", ""},
      {"premium.modal_factors.monthly", "one twelfth", "split", "", ""},
  };
  std::map<std::string, yamlx::NumericField> numeric;
  for (const yamlx::NumericField& f : yamlx::NumericFields<liabilityFile>()) {
    numeric.emplace(f.Key, f);
    EXPECT_FALSE(f.Check()) << f.Key << ": " << f.Check().Message();  // every input declares its blank
  }
  for (const Row& r : rows) {
    SCOPED_TRACE(r.key);
    auto it = numeric.find(r.key);
    ASSERT_NE(it, numeric.end());
    EXPECT_EQ(it->second.Value, r.blank);
    EXPECT_EQ(it->second.Class, r.cls);
    EXPECT_EQ(it->second.Help, r.help);
    EXPECT_EQ(it->second.List, r.list);
    const base::FieldInfo* f = liabilityFieldAt(base::fieldTable<liabilityFile>(), r.key);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(base::Join(FieldIndexes(*f), " "), r.indexes);
  }
  // The premium's shares are read month by month; its scale by policy year.
  for (const char* key : {"premium.pct_by_policy_year", "premium.front_end_load_by_policy_year",
                          "premium.bonus_by_policy_year", "premium.scale_by_policy_year"}) {
    const base::FieldInfo* f = liabilityFieldAt(base::fieldTable<liabilityFile>(), key);
    ASSERT_NE(f, nullptr) << key;
    EXPECT_EQ(f->tags.read, std::string_view(key) == "premium.scale_by_policy_year" ? "" : "monthly") << key;
  }
}


}  // namespace
}  // namespace quorvelin::assumptions
