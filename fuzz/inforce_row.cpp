// In-force rows (inforce/inforce_build.h): buildModelPoint on a fuzzed
// row of the 116 cells.
//
// Input: the cells in catalogue order, one a line (cut at "\n"; a missing
// cell is ""). The plan code is not fuzzed: its cell's first byte picks one
// of a few fixed product codes.
//
// Promises checked: the builder never throws. A refused row is one field
// error whose text starts "<id>: " and whose fields are catalogue fields,
// each named in the text. An accepted record keeps the id, every number on
// it is finite, an optional number is absent exactly when its cell is empty,
// a list cell that is blank gives no list, and the years turned into months
// (and the cover's months) do not overflow.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/fields.h"
#include "base/strings.h"
#include "fuzz_common.h"
#include "inforce/inforce_build.h"
#include "layout/field_errors.h"
#include "modelpoint/annuity.h"
#include "modelpoint/modelpoint.h"
#include "modelpoint/record_catalogue.h"

using namespace quorvelin;
using namespace quorvelin::fuzz;
using projection::f::Num;
namespace f = projection::f;

namespace {

constexpr std::string_view inforceRowPlanCodes[] = {"TERM20", "WL100", "UL1", "SPIA", "FIA7", "DA1", ""};

projection::record inforceRowFrom(const uint8_t* data, size_t size) {
  projection::record row;
  std::string_view all(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  for (int i = 0; i < projection::InforceFieldCount && start <= all.size(); ++i) {
    const size_t nl = all.find('\n', start);
    const size_t end = nl == std::string_view::npos ? all.size() : nl;
    row[static_cast<size_t>(i)] = std::string(all.substr(start, end - start));
    start = end + 1;
  }
  const std::string& plan = row[f::plan_code];
  const size_t pick = plan.empty() ? 0 : static_cast<uint8_t>(plan[0]);
  row[f::plan_code] = std::string(inforceRowPlanCodes[pick % std::size(inforceRowPlanCodes)]);
  return row;
}

// Appends the path of every number that is not finite in the value at `p`
// of the described type, through the record's field table.
void inforceRowNonFinite(const base::TypeDesc& t, const void* p, const std::string& path, std::string& bad) {
  using base::FieldKind;
  switch (t.kind) {
    case FieldKind::Float: {
      const double x = t.width == sizeof(float) ? *static_cast<const float*>(p) : *static_cast<const double*>(p);
      if (!std::isfinite(x)) bad += path + " ";
      return;
    }
    case FieldKind::Optional:
    case FieldKind::Pointer:
      if (const void* v = t.get(p)) inforceRowNonFinite(*t.elem, v, path, bad);
      return;
    case FieldKind::Vector:
    case FieldKind::Array:
      if (t.bits) return;
      for (size_t i = 0; i < t.size(p); ++i)
        inforceRowNonFinite(*t.elem, t.citem(p, i), path + "[" + std::to_string(i) + "]", bad);
      return;
    case FieldKind::Record:
      for (const base::FieldInfo& f : t.fields().fields)
        inforceRowNonFinite(*f.type, f.at(p), path.empty() ? f.key : path + "." + f.key, bad);
      return;
    default:
      return;
  }
}

// Every number of an accepted record, the lump sums it holds included.
std::string inforceRowNonFinite(const projection::ModelPoint& mp) {
  std::string bad;
  inforceRowNonFinite(base::typeDesc<projection::ModelPoint>(), &mp, "", bad);
  if (mp.Annuity.LumpSums)
    inforceRowNonFinite(base::typeDesc<projection::LumpSchedule>(), mp.Annuity.LumpSums.get(), "annuity.lump_sums",
                        bad);
  return bad;
}

// `validation`: the row reads, and the record's validation refused it; its
// messages word their fields in their own way (a field may be implied, as
// coverage_years by "the end of cover").
void checkInforceRowRefusal(const projection::record& row, const base::Error& err, bool validation,
                            const std::string& detail) {
  const std::string msg = err.Message();
  const std::string at = detail + "\nerror: " + escaped(msg);
  expect(base::HasPrefix(msg, row[f::id] + ": "), "a refused row's error starts with its id", at);
  const layout::FieldError* fe = base::As<layout::FieldError>(err);
  expect(fe != nullptr, "a refused row's error is a field error", at);
  expect(!fe->Fields.empty(), "a refused row's error names a field", at);
  const std::string_view text = std::string_view(msg).substr(row[f::id].size() + 2);
  for (const std::string& name : fe->Fields) {
    expect(projection::fieldNumber(name) >= 0, "a refused row's fields are catalogue fields", at + "\nfield " + name);
    if (validation) continue;
    expect(text.find(name) != std::string_view::npos, "a refused row's error names each of its fields",
           at + "\nfield " + name);
  }
}

void checkInforceRowOptionals(const projection::record& row, const projection::ModelPoint& mp,
                              const std::string& detail) {
  struct optionalCell {
    Num field;
    bool present;
  };
  const optionalCell cells[] = {
      {f::minimum_cash_value, mp.AccountValue.MinimumCashValue.has_value()},
      {f::credited_rate, mp.AccountValue.CreditedRate.has_value()},
      {f::glwb_benefit_base, mp.AccountValue.GLWB.BenefitBase.has_value()},
      {f::glwb_start_age, mp.AccountValue.GLWB.StartAge.has_value()},
      {f::glwb_guaranteed_amount, mp.AccountValue.GLWB.GuaranteedAmount.has_value()},
      {f::glwb_roll_up_base, mp.AccountValue.GLWB.RollUpBase.has_value()},
      {f::surrender_charge_face, mp.UniversalLife.SurrenderChargeFace.has_value()},
      {f::initial_face, mp.UniversalLife.InitialFace.has_value()},
      {f::sg_specified_premium, mp.UniversalLife.SGSpecifiedPremium.has_value()},
      {f::sg_deficit, mp.UniversalLife.SGDeficit.has_value()},
      {f::grace_months_in_default, mp.UniversalLife.Grace.MonthsInDefault.has_value()},
      {f::term_months_elapsed, mp.FIA.TermMonthsElapsed.has_value()},
      {f::guaranteed_fund, mp.ISWL.GuaranteedFund.has_value()},
      {f::loan_rate, mp.Loans.Rate.has_value()},
      {f::loan_collateral, mp.Loans.Collateral.has_value()},
      {f::commission_paid, mp.CommissionPaid.has_value()},
      {f::premiums_paid, mp.PremiumsPaid.has_value()},
      {f::premium_face, mp.PremiumFace.has_value()},
  };
  for (const optionalCell& c : cells) {
    expect(c.present == !row[c.field].empty(), "an optional number is absent exactly when its cell is empty",
           detail + "\nfield " + std::string(projection::inforceFields()[c.field].name));
  }
  struct listCell {
    Num field;
    size_t size;
  };
  const listCell lists[] = {
      {f::strategy_current_rates, mp.FIA.CurrentRates.size()},
      {f::strategy_term_returns_to_date, mp.FIA.ReturnsToDate.size()},
      {f::strategy_average_sum, mp.FIA.AverageSum.size()},
      {f::strategy_values, mp.FIA.Values.size()},
      {f::shadow_account_value, mp.UniversalLife.ShadowAccountValues.size()},
      {f::graded_pcts, mp.Traditional.GradedPcts.size()},
      {f::modal_premium_by_policy_year, mp.PremiumByPolicyYear.size()},
  };
  for (const listCell& l : lists) {
    const bool blank = base::TrimSpace(row[l.field]).empty();
    expect(blank == (l.size == 0), "a list cell gives a list exactly when it is not blank",
           detail + "\nfield " + std::string(projection::inforceFields()[l.field].name));
  }
}

void checkInforceRowMonths(const projection::ModelPoint& mp, const std::string& detail) {
  constexpr int64_t most = std::numeric_limits<int64_t>::max() / 12;
  const int64_t years[] = {mp.PayYears,
                           mp.Traditional.ROPYears,
                           mp.Traditional.CoverageYears,
                           mp.Traditional.CoverageToAge,
                           mp.Traditional.PLTToAge,
                           mp.Annuity.CertainYears,
                           mp.Annuity.TemporaryYears,
                           mp.AccountValue.GLWB.RollUpYears};
  for (int64_t y : years) {
    expect(y <= most && y >= -most, "years read for months fit a 64-bit count of months",
           detail + "\nyears " + std::to_string(y));
  }
  // Signed overflow inside these stops the sanitizers.
  (void)mp.CoverageMonths();
  (void)mp.Policy();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const projection::record row = inforceRowFrom(data, size);
  const std::string detail =
      "row:\n" + escaped(std::string_view(reinterpret_cast<const char*>(data), size)) + "\nplan " + row[f::plan_code];
  std::optional<base::Result<projection::ModelPoint>> built;
  try {
    built.emplace(projection::buildModelPoint(row));
  } catch (const std::exception& e) {
    fail("the builder never throws", detail + "\nthrew: " + e.what());
  } catch (...) {
    fail("the builder never throws", detail);
  }
  if (!*built) {
    const bool validation = projection::readModelPoint(row).has_value();
    checkInforceRowRefusal(row, built->error(), validation, detail);
    return 0;
  }
  const projection::ModelPoint& mp = **built;
  expect(mp.ID == row[f::id] && !mp.ID.empty(), "an accepted record keeps its non-empty id", detail);
  expect(mp.PlanCode == row[f::plan_code], "an accepted record keeps its plan code", detail);
  const std::string bad = inforceRowNonFinite(mp);
  expect(bad.empty(), "an accepted record's numbers are finite", detail + "\nnot finite: " + bad);
  checkInforceRowOptionals(row, mp, detail);
  checkInforceRowMonths(mp, detail);
  return 0;
}
