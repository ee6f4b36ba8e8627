#include "runner/measures.h"

#include <cstdio>
#include <cstdlib>

namespace quorvelin::runner {

namespace {

summaryMeasure numMeasure(std::string name, std::function<double(const Aggregate&)> num) {
  auto value = [num](const Aggregate& a, rowCells& out) { out.addFixed(num(a), 6); };
  return {std::move(name), value, std::move(num)};
}

}  // namespace

const std::vector<summaryMeasure>& summaryMeasures() {
  static const std::vector<summaryMeasure> table = [] {
    using A = const Aggregate&;
    std::vector<summaryMeasure> t;
    t.push_back({"records", [](A a, rowCells& out) { out.addInt(a.Records); }, {}});
    t.push_back(numMeasure("policies", [](A a) { return a.Policies; }));
    t.push_back(numMeasure("pv_premiums", [](A a) { return a.PV.Premiums; }));
    t.push_back(numMeasure("pv_death_benefits", [](A a) { return a.PV.DeathBenefits; }));
    t.push_back(numMeasure("pv_surrenders", [](A a) { return a.PV.Surrenders; }));
    t.push_back(numMeasure("pv_annuity_payments", [](A a) { return a.PV.AnnuityPayments; }));
    t.push_back(numMeasure("pv_annuitizations", [](A a) { return a.PV.Annuitizations; }));
    t.push_back(numMeasure("pv_expenses", [](A a) { return a.PV.Expenses; }));
    t.push_back(numMeasure("pv_commissions", [](A a) { return a.PV.Commissions; }));
    t.push_back(numMeasure("pv_option_budget", [](A a) { return a.FIA ? a.FIA->PVOptionBudget : 0; }));
    t.push_back(numMeasure("pv_total_outgo", [](A a) { return a.PV.Total(); }));
    t.push_back(numMeasure("pv_outgo_less_premiums", [](A a) { return a.PV.OutgoLessPremiums(); }));
    t.push_back(numMeasure("end_inforce", [](A a) { return a.EndInForce; }));
    t.push_back(numMeasure("horizon_inforce", [](A a) { return a.Horizon.InForce; }));
    t.push_back(numMeasure("horizon_account_value", [](A a) { return a.Horizon.Value; }));
    t.push_back(numMeasure("opening_reserve", [](A a) { return a.OpeningReserve; }));
    t.push_back(numMeasure("opening_cash_value", [](A a) { return a.OpeningCashValue; }));
    t.push_back(numMeasure("pv_net_after_reinsurance", [](A a) { return a.PV.NetOutgoLessPremiums(); }));
    t.push_back(numMeasure("opening_reserve_net_of_all_reinsurance",
                           [](A a) { return a.OpeningReserve - a.OpeningCededReserve; }));
    t.push_back(numMeasure("pv_new_loans", [](A a) { return a.PV.NewLoans; }));
    t.push_back(numMeasure("pv_loan_netting", [](A a) { return a.PV.LoanNetting; }));
    t.push_back(numMeasure("pv_loan_write_off", [](A a) { return a.PV.LoanWriteOff; }));
    t.push_back(numMeasure("pv_guarantee_cost", [](A a) { return a.SG ? a.SG->PVGuaranteeCost : 0; }));
    t.push_back(numMeasure("end_guaranteed_zero_av_inforce", [](A a) {
      return a.SG && !a.SG->GuaranteedZeroAV.empty() ? a.SG->GuaranteedZeroAV.back() : 0;
    }));
    t.push_back(numMeasure("opening_reserve_net_of_coinsurance",
                           [](A a) { return a.OpeningReserve - a.OpeningReserveCredit; }));
    t.push_back(numMeasure("pv_commission_chargebacks", [](A a) { return a.PV.CommissionChargebacks; }));
    t.push_back(numMeasure("pv_commissions_net", [](A a) { return a.PV.NetCommissions(); }));
    return t;
  }();
  return table;
}

const std::vector<const summaryMeasure*>& chargebackMeasures() {
  static const std::vector<const summaryMeasure*> ms = measures({"pv_commission_chargebacks", "pv_commissions_net"});
  return ms;
}

namespace {

const summaryMeasure* findMeasure(std::string_view name) {
  for (const summaryMeasure& m : summaryMeasures()) {
    if (m.name == name) return &m;
  }
  return nullptr;
}

}  // namespace

std::vector<const summaryMeasure*> measures(const std::vector<std::string>& names) {
  std::vector<const summaryMeasure*> out;
  out.reserve(names.size());
  for (const std::string& n : names) {
    const summaryMeasure* m = findMeasure(n);
    if (m == nullptr) {
      // Every caller passes a fixed list, so this stops the program at start.
      std::fprintf(stderr, "runner: no summary measure %s\n", n.c_str());
      std::abort();
    }
    out.push_back(m);
  }
  return out;
}

void measureValues(const std::vector<const summaryMeasure*>& ms, const Aggregate& a, rowCells& out) {
  for (const summaryMeasure* m : ms) m->value(a, out);
}

void summaryRow(const std::vector<std::string>& cols, const Aggregate& a,
                const std::function<void(std::string_view name, rowCells&)>& own, rowCells& out) {
  for (const std::string& c : cols) {
    if (const summaryMeasure* m = findMeasure(c)) {
      m->value(a, out);
    } else {
      own(c, out);
    }
  }
}

}  // namespace quorvelin::runner

namespace quorvelin::runner {
namespace {
// Built when the program starts, so a misspelt measure stops it there.
[[maybe_unused]] const bool measuresBuilt = !chargebackMeasures().empty();
}  // namespace
}  // namespace quorvelin::runner
