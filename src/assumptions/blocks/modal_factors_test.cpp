#include "assumptions/blocks/modal_factors.h"

#include <gtest/gtest.h>

#include "assumptions/blocks/post_level_term_file.h"
#include "assumptions/blocks/premium.h"
#include "assumptions/varying/blockleaves.h"
#include "yamlx/decode.h"
#include "yamlx/node.h"

namespace quorvelin::assumptions {
namespace {

TEST(ModalFactors, OnlyTheFactorsGiven) {
  const ModalFactors f{.Monthly = 0.0875};
  EXPECT_EQ(f.Factor(12), (std::pair<double, bool>{0.0875, true}));
  for (int64_t n : {1, 2, 4, 3}) EXPECT_FALSE(f.Factor(n).second) << n;

  // A refused factor is kept beside its error in the built rule.
  Varying<modalFactorsFile> written;
  ASSERT_EQ(yamlx::Decode("[{plan: A, value: {annual: 1}}, {value: {annual: -1, monthly: 0.09}}]", written).Message(),
            "<nil>");
  auto [built, err] = convertModalFactors(written);
  EXPECT_EQ(err.Message(), "rule 2: annual = -1 must be positive");
  ASSERT_EQ(built.rules->size(), 2u);
  EXPECT_EQ(built.rules->back().value.Annual, -1);
  EXPECT_EQ(built.rules->back().value.Monthly, 0.09);
}

// Mode factors where a liability file holds them, so that paths are real.
struct modalHolder {
  premiumFile premium;
  pltFile post_level_term;
  template <class V>
  void visitFields(V&& v) {
    v("premium", premium);
    v("post_level_term", post_level_term);
  }
};

TEST(ModalFactorsDecoding, FormsAndRefusals) {
  struct Case {
    const char* yaml;
    size_t rules, leaves, pendingOps;
    double monthly;  // the first rule's monthly placeholder
    const char* err;
  };
  const Case cases[] = {
      {"{annual: 1, monthly: {from_inforce: mfac}}", 1, 1, 0, 0, ""},
      {"{annual: 1, monthly: {from_inforce: mfac, default: 0.09}}", 1, 1, 0, 0.09, ""},
      {"[{times: 1.1}, {plus: 0.01}]", 0, 0, 2, 0, ""},
      {"{times: 1.1, plus: 0.1}", 0, 0, 0, 0,
       "premium.modal_factors: one operator per key (times or plus); chain files to combine"},
      {"{from_inforce: mfac}", 0, 0, 0, 0,
       "premium.modal_factors takes from_inforce only for a number or a list by policy year; for text use codes "
       "(from_inforce with codes)"},
      {"[{value: {annual: 1}, issue_age: [40, 40]}]", 1, 0, 0, 0, ""},
      {"[{value: {annual: 1}, issue_age: [50, 40]}]", 0, 0, 0, 0,
       "issue_age must be [min, max] with 0 <= min <= max"},
      {"[{value: {annual: 1}, issue_age: [30]}]", 0, 0, 0, 0, "issue_age must be [min, max] with 0 <= min <= max"},
      // The key's error comes before the condition's.
      {"[{value: {annual: 1}, sex: Q, plan: [A, B], Tier: x}]", 0, 0, 0, 0,
       "rule 1: unknown key \"Tier\" (an in-force attribute's name is lower snake case)\nrule 1: unknown sex \"Q\""},
      // Residual standard is read as standard: a later standard rule is shadowed ...
      {"[{uw_class: residual standard, value: {annual: 1}}, {uw_class: standard, value: {annual: 2}}]", 0, 0, 0, 0,
       "rule 2 can never match: rule 1 names the class as residual standard and rule 2 as standard, with the same "
       "conditions otherwise; residual standard is read as standard, so rule 1 takes every policy rule 2 would"},
      // ... unless it also names a class the first does not take.
      {"[{uw_class: residual standard, value: {annual: 1}}, {uw_class: [standard, preferred], value: {annual: 2}}]",
       2, 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    modalHolder h;
    base::Error err = yamlx::Decode("premium:\n  modal_factors: " + std::string(c.yaml) + "\n", h);
    if (*c.err != '\0') {
      ASSERT_TRUE(err) << c.yaml;
      EXPECT_NE(err.Message().find(c.err), std::string::npos) << c.yaml << "\n" << err.Message();
      continue;
    }
    ASSERT_FALSE(err) << c.yaml << "\n" << err.Message();
    ASSERT_TRUE(h.premium.ModalFactors.has_value()) << c.yaml;
    const Varying<modalFactorsFile>& v = *h.premium.ModalFactors;
    const size_t n = v.rules ? v.rules->size() : 0;
    EXPECT_EQ(n, c.rules) << c.yaml;
    EXPECT_EQ(v.pending ? v.pending->ops.size() : 0, c.pendingOps) << c.yaml;
    if (n == 0) continue;
    const rule<modalFactorsFile>& r = v.rules->front();
    EXPECT_EQ(r.leaves ? r.leaves->size() : 0, c.leaves) << c.yaml;
    if (c.leaves > 0) {
      EXPECT_EQ(r.leaves->front().key, "monthly") << c.yaml;
      EXPECT_EQ(r.value.Monthly.value_or(-1), c.monthly) << c.yaml;
      EXPECT_EQ(v.path, "premium.modal_factors") << c.yaml;
    }
  }
}


// Decoding never writes the shared tree: placeholders go into a copy, on
// success and on every refusal alike.
TEST(ModalFactorsDecoding, TheParsedTreeIsLeftAsRead) {
  const char* values[] = {
      "{annual: 1, monthly: {from_inforce: mfac, default: 0.09}}",
      "[{plan: A, value: {monthly: {from_table: m.csv}}}, {value: {annual: 1}}]",
      "[{value: {annual: 1, monthly: {from_inforce: mfac}}, Tier: x}]",
      "{times: 1.1, plus: 0.1}",
      "{from_inforce: mfac}",
      "{annual: {from_inforce: mfac, bogus: 1}}",
  };
  for (const char* value : values) {
    SCOPED_TRACE(value);
    base::Result<yamlx::NodePtr> root = yamlx::ParseText(
        std::string("premium:\n  modal_factors: ") + value + "\npost_level_term:\n  art_modal_factors: " + value +
            "\n",
        "liability.yaml");
    ASSERT_TRUE(root.has_value());
    const std::string before = (*root)->Canonical().Text;
    modalHolder h;
    (void)(*root)->Decode(h);
    EXPECT_EQ((*root)->Canonical().Text, before);
  }
}


}  // namespace
}  // namespace quorvelin::assumptions
