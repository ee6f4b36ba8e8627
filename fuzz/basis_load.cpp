// The liability basis loader (assumptions/basis/basis.h): LoadBasisWith on
// a fuzzed liability file with a table and a base file beside it, then
// resolved for a fixed set of policies.
//
// Input: the bytes of t.csv, then of base.yaml, then the liability file as
// the last field (cut at "\n===\n"; with fewer fields the first ones are
// empty). All three go to a temporary folder; an input whose YAML holds "/"
// is skipped, so every file the load reads lies in that folder.
//
// Promises checked: nothing throws; a load gives a basis or a refusal with
// a message; a second load of the same files gives the same answer (the
// same refusal, or a basis with the same source files, hash, warnings and
// operators); and For on the two bases, and twice on one, resolves every
// policy alike: the same refusal, or the same values (rates at a few ages
// and years, expenses, commissions, the blocks present).
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "assumptions/basis/basis.h"
#include "base/format.h"
#include "fuzz_common.h"

using namespace quorvelin;
using namespace quorvelin::fuzz;

namespace {

std::vector<assumptions::Policy> basisPolicies() {
  std::vector<assumptions::Policy> out;
  int k = 0;
  for (assumptions::Sex sex : {assumptions::Sex::Male, assumptions::Sex::Female}) {
    for (int age : {0, 45, 90}) {
      assumptions::Policy p;
      p.Sex = sex;
      p.IssueAge = age;
      p.PlanCode = k % 2 == 0 ? "A" : "B";
      p.UWClass = k % 3 == 0 ? "preferred" : "standard";
      p.Smoker = k % 2 == 0 ? "nonsmoker" : "smoker";
      p.Attrs = assumptions::MakeAttrs({{"band", std::to_string(k % 4)}});
      p.Clock = {.Start = 12 * 2025, .Duration = 5 * k};
      p.LevelMonths = k % 2 == 0 ? 120 : 0;
      out.push_back(std::move(p));
      ++k;
    }
  }
  return out;
}

void addNumber(std::string& out, double x) {
  out += base::Sprintf("%v", x);
  out += ' ';
}

// A policy basis as text: what a projection reads of it, value by value.
std::string basisFingerprint(const assumptions::PolicyBasis& pb, int age) {
  std::string out;
  try {
    for (int64_t t : {1, 2, 30})
      addNumber(out, pb.Mortality.Qx(age, t, 2025 + t, 2025).Q);
  } catch (const base::InternalError& e) {
    out += std::string("mortality throws: ") + e.what() + " ";
  }
  for (const assumptions::ExperienceLapse* l : {&pb.Lapse, &pb.PaidUpLapse})
    for (int64_t y : {1, 2, 10}) addNumber(out, l->Wx(y).W);
  for (double x : {double(pb.MaturityAge), pb.ETIElection, pb.ETIMortalityScalar, pb.ExpensePerPolicyPA,
                   pb.ExpensePctPremium, pb.ExpensePctAV, pb.ExpenseInflation, pb.PremiumTax, pb.AcqPerPolicy,
                   pb.AcqPer1000Face, pb.AcqPctFirstYear})
    addNumber(out, x);
  out += pb.ETIAmount + (pb.LapseBeforePremium ? " before " : " after ");
  for (int64_t y : {1, 2, 5}) {
    addNumber(out, pb.CommissionRate(y));
    addNumber(out, pb.CommissionRateAV(y));
  }
  for (bool present : {pb.Chargebacks.has_value(), pb.PLT != nullptr, pb.CashValues != nullptr,
                       pb.DeathBenefit != nullptr, pb.LimitedDeathBenefit != nullptr, pb.UniversalLife != nullptr,
                       pb.ISWL != nullptr, pb.IndexedUniversalLife != nullptr, pb.Premium != nullptr})
    out += present ? '1' : '0';
  size_t tables = 0;
  pb.EachIssueAgeTable([&tables](const assumptions::SelectUltimateTable&) { tables++; });
  out += " tables " + std::to_string(tables);
  return out;
}

std::string resolvedFor(const assumptions::Basis& b, const assumptions::Policy& p) {
  base::Result<assumptions::PolicyBasis> pb = b.For(p);
  if (!pb) return "refused: " + pb.error().Message();
  return basisFingerprint(*pb, p.IssueAge);
}

std::string loadOutcome(const base::Result<assumptions::Basis>& b) {
  if (!b) return "refused: " + b.error().Message();
  return "loaded " + b->SourceSHA256 + " " + base::Join(b->SourceFiles, ",") + " warnings " +
         base::Join(b->Warnings, "\n") + " operators " + base::Join(b->Operators, ",");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFields f(data, size);
  const std::string_view liability = f.after(f.size() >= 3 ? 2 : f.size() - 1);
  const std::string_view base = f.size() >= 3 ? f.at(1) : f.size() == 2 ? f.at(0) : std::string_view();
  const std::string_view csv = f.size() >= 3 ? f.at(0) : std::string_view();
  if (liability.find('/') != std::string_view::npos || base.find('/') != std::string_view::npos) return 0;
  writeTempFile("basis_load", "t.csv", csv);
  writeTempFile("basis_load", "base.yaml", base);
  const std::string path = writeTempFile("basis_load", "liability.yaml", liability);
  const std::string detail =
      "t.csv:\n" + escaped(csv) + "\nbase.yaml:\n" + escaped(base) + "\nliability.yaml:\n" + escaped(liability);
  try {
    const base::Result<assumptions::Basis> first = assumptions::LoadBasisWith(path, {});
    const base::Result<assumptions::Basis> second = assumptions::LoadBasisWith(path, {});
    expect(first || !first.error().Message().empty(), "a refused load says why", detail);
    const std::string one = loadOutcome(first), two = loadOutcome(second);
    expect(one == two, "a second load gives the same answer", detail + "\nfirst: " + one + "\nsecond: " + two);
    if (!first) return 0;
    static const std::vector<assumptions::Policy> policies = basisPolicies();
    for (size_t i = 0; i < policies.size(); ++i) {
      const std::string a = resolvedFor(*first, policies[i]);
      const std::string again = resolvedFor(*first, policies[i]);
      const std::string b = resolvedFor(*second, policies[i]);
      const std::string at = detail + "\npolicy " + std::to_string(i) + "\nfirst: " + a;
      expect(a == again, "For twice on one basis gives the same answer", at + "\nagain: " + again);
      expect(a == b, "For on a second load gives the same answer", at + "\nsecond: " + b);
    }
  } catch (const std::exception& e) {
    fail("loading and resolving a basis do not throw", detail + "\nthrew: " + e.what());
  }
  return 0;
}
