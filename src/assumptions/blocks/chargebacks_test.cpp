#include "assumptions/blocks/chargebacks.h"

#include <gtest/gtest.h>

#include "assumptions/varying/policy.h"
#include "yamlx/decode.h"
#include "yamlx/test_helpers.h"

namespace quorvelin::assumptions {
namespace {

using yamlx::testutil::msg;

Policy chargebackRecord(std::string plan = "A", std::string lapseShare = "") {
  Policy p;
  p.Sex = Sex::Male;
  p.IssueAge = 45;
  p.PlanCode = std::move(plan);
  p.Attrs = MakeAttrs({{"cb", std::move(lapseShare)}});
  return p;
}

// The built block's shares for years 0 to 4, "base d0 d1 ... | l0 l1 ...".
std::string sharesText(const Chargebacks& cb, const Policy& p) {
  base::Result<PolicyChargebacks> got = cb.For(p);
  if (!got) return "error: " + msg(got.error());
  std::string out = got->Base.Text();
  for (const EndingVector* v : {&got->Death, &got->Lapse}) {
    out += v == &got->Death ? "" : " |";
    for (int64_t y = 0; y <= 4; ++y) out += base::Sprintf(" %v", v->At(y));
  }
  return out;
}

TEST(Chargebacks, BuildsTheBlockAndReadsEachPolicyYear) {
  struct Case {
    std::string yaml, want, anyLapse;  // the shares of years 0-4, or the error; then AnyLapse
  } cases[] = {
      {"{}", "upfront 0 0 0 0 0 | 0 0 0 0 0", "no"},
      {"base: ALL\ndeath_by_policy_year: [0.5, 0.25]", "all 0 0.5 0.25 0 0 | 0 0 0 0 0", "no"},
      {"lapse_by_policy_year: [0, 0]", "upfront 0 0 0 0 0 | 0 0 0 0 0", "no"},
      {"lapse_by_policy_year: [1, 0.5, 0.25, 0.1]", "upfront 0 0 0 0 0 | 0 1 0.5 0.25 0.1", "yes"},
      {"lapse_by_policy_year: [{plan: B, value: [1]}, {value: [0]}]", "upfront 0 0 0 0 0 | 0 0 0 0 0", "yes"},
      {"base: first_year", "commissions.chargebacks.base \"first_year\" must be upfront or all", "no"},
      {"death_by_policy_year: [0.5, 1.2, -1]\nlapse_by_policy_year: [2]",
       "commissions.chargebacks.death_by_policy_year[1] = 1.2 is outside [0, 1]\n"
       "commissions.chargebacks.lapse_by_policy_year[0] = 2 is outside [0, 1]",
       "yes"},
      {"base: [{plan: A, value: all}, {value: some}]",
       "rule 2: commissions.chargebacks.base \"some\" must be upfront or all", "no"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    auto [cb, err] = ReadChargebacks(c.yaml);
    EXPECT_EQ(cb.AnyLapse() ? "yes" : "no", c.anyLapse);
    if (err) {
      EXPECT_EQ(msg(err), c.want);
      // The block comes back whole with its error.
      EXPECT_TRUE(cb.Base.IsSet());
      EXPECT_TRUE(cb.Death.IsSet());
      continue;
    }
    EXPECT_EQ(sharesText(cb, chargebackRecord()), c.want);
  }
}

TEST(Chargebacks, ASharePerRecordIsKnownOnlyWhenReadAndFailsTheRecordAlone) {
  auto [cb, err] = ReadChargebacks("lapse_by_policy_year: {from_inforce: cb}\n");
  ASSERT_EQ(msg(err), "");
  // Read from the in-force file without a default: nothing known at load.
  EXPECT_FALSE(cb.AnyLapse());
  EXPECT_EQ(sharesText(cb, chargebackRecord("A", "0.3")), "upfront 0 0 0 0 0 | 0 0.3 0 0 0");
  EXPECT_NE(sharesText(cb, chargebackRecord("A", "x")).find("error: commissions.chargebacks.lapse_by_policy_year"),
            std::string::npos);
}

TEST(Chargebacks, TheReaderRefusesUnknownKeys) {
  auto [cb, err] = ReadChargebacks("base: all\nrefund_by_policy_year: [1]\n");
  EXPECT_NE(msg(err).find("refund_by_policy_year"), std::string::npos) << msg(err);
  EXPECT_FALSE(cb.Base.IsSet());
}

// A file with one text input, to build a chargeback base from.
struct BaseFile {
  Varying<std::string> Mode;
  template <class V>
  void visitFields(V&& v) {
    v("mode", Mode);
  }
};

// The base the input gives the record, or its error's message.
std::string baseAt(const Varying<ChargebackBase>& v, const Policy& p) {
  base::Result<Resolved<ChargebackBase>> r = v.For(p);
  return r ? (*r)->Text() : r.error().Message();
}

TEST(Chargebacks, BasesAreUpfrontUnlessAllIsWritten) {
  auto [absent, err] = chargebackBaseOf(nullptr);
  EXPECT_EQ(msg(err), "");
  EXPECT_EQ(absent.Key(), "commissions.chargebacks.base");
  EXPECT_TRUE(absent.IsFlat());
  EXPECT_EQ(baseAt(absent, chargebackRecord()), "upfront");

  BaseFile f;
  ASSERT_EQ(msg(yamlx::Decode("mode: [{plan: A, value: ALL}, {value: ' upfront'}]", f)), "");
  auto [written, err2] = chargebackBaseOf(&f.Mode);
  EXPECT_EQ(msg(err2), "");
  EXPECT_EQ(baseAt(written, chargebackRecord()), "all");
  EXPECT_EQ(baseAt(written, chargebackRecord("B")), "upfront");

  BaseFile bad;
  ASSERT_EQ(msg(yamlx::Decode("mode: some", bad)), "");
  EXPECT_EQ(msg(chargebackBaseOf(&bad.Mode).second), "commissions.chargebacks.base \"some\" must be upfront or all");
  EXPECT_EQ(msg(Varying<ChargebackBase>().convert(0.5).error()), "takes no number from the in-force file");
}

}  // namespace
}  // namespace quorvelin::assumptions
