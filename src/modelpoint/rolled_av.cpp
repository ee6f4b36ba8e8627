#include "modelpoint/rolled_av.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "base/format.h"
#include "base/mathx.h"
#include "modelpoint/cashflows.h"
#include "modelpoint/products.h"
#include "modelpoint/rolled.h"
#include "scenarios/index_levels.h"

namespace quorvelin::projection {

// ---- Recording the state at the roll month ----

void writeRolledAV(CashFlows& cf, const CashValueResult& av, int64_t t) {
  if (t <= 0) return;  // no roll recorded
  if (!cf.RolledAV) cf.RolledAV.emplace();
  RolledAccountValue& r = *cf.RolledAV;
  r.Month = t;
  r.Accounts.clear();  // keeps its room for the next record
  r.Minimum.reset();
  r.Strategies.clear();
  r.Allocation.clear();
  r.GLWB.reset();
  r.SG.reset();
  r.StrategyNames.clear();
  r.Split.reset();
  r.Grace.reset();
  r.LoanBalance = 0;

  const size_t ut = static_cast<size_t>(t);
  r.Face = av.Face.at(ut);
  if (av.RolledGrace) r.Grace = *av.RolledGrace;
  r.Lives = av.InForce.at(ut);
  if (r.Lives > 0 && ut < av.LoanBalanceBOM.size()) r.LoanBalance = av.LoanBalanceBOM[ut] / r.Lives;
  for (const AVAccountFlows& a : av.Accounts) {
    RolledAccount acc{.Name = a.Name, .Kind = a.Kind};
    acc.Value = r.Lives > 0 ? a.AVStart.at(ut) / r.Lives : 0;
    acc.Rate = a.DeclaredRates.empty() ? a.CreditedRate.at(ut) : a.DeclaredRates.at(ut);
    r.Accounts.push_back(std::move(acc));
  }
}

base::Error writeRolledMinimum(CashFlows& cf, double premiumPct, const std::vector<double>& minimumCashValues) {
  if (!cf.RolledAV || premiumPct == 0) return {};
  const int64_t m = cf.RolledAV->Month;
  const int64_t count = static_cast<int64_t>(minimumCashValues.size());
  if (m <= 0 || m > count)
    return base::Errorf("rolled snapshot: minimum cash value month %d is outside month-end values 1 to %d", m, count);
  cf.RolledAV->Minimum = minimumCashValues[static_cast<size_t>(m - 1)];
  return {};
}

// ---- Index strategies ----

namespace {

// The monthly cap of the policy year of the term's start: the last entry
// when the list is shorter, 0 when it is empty.
double rolledMonthlyCap(const std::vector<double>& caps, int64_t start) {
  if (caps.empty()) return 0;
  const size_t i = static_cast<size_t>(std::max<int64_t>(start, 0) / 12);
  return caps[std::min(i, caps.size() - 1)];
}

// A to-date return that continues the record's own: (1 + new)(1 + old) - 1.
double rolledChain(double fresh, int64_t from, double old) {
  if (from == 0 && old != 0) return (1 + fresh) * (1 + old) - 1;
  return fresh;
}

}  // namespace

ToDateResult rolledToDate(const IndexSource& src, int64_t from, int64_t t, int64_t start,
                          std::optional<double> current, std::string refusal, const CreditingContext& ctx) {
  ToDateResult out;
  const int64_t m = t - from;
  const double md = static_cast<double>(m);
  if (const auto* s = std::get_if<FixedGrowthMonthlySum>(&src)) {
    const double c = current ? *current : rolledMonthlyCap(s->MonthlyCap, start);
    const double monthly = std::pow(1 + s->Growth, 1.0 / 12) - 1;
    out.ToDate = (from == 0 ? s->ToDate : 0) + md * base::Min(c, monthly);
    return out;
  }
  if (const auto* s = std::get_if<FixedGrowthReturns>(&src)) {
    const double g = std::pow(1 + s->Growth, md / 12);
    if (s->Method == "monthly_average") {
      AverageToDate a{.Sum = 0, .Start = 1 / g, .Months = m};
      const bool carried = from == 0 && s->Average.has_value();
      if (carried) {
        a.Months = m + s->Average->Months;
        a.Sum = s->Average->Sum;
      }
      for (int64_t k = 1; k <= m; ++k) a.Sum += std::pow(1 + s->Growth, static_cast<double>(k) / 12);
      a.Sum /= g;
      if (carried) a.Start = s->Average->Start / g;
      out.Average = a;
      return out;
    }
    out.ToDate = rolledChain(g - 1, from, s->ToDate);
    return out;
  }
  if (const auto* s = std::get_if<MonthlySumReturns>(&src)) {
    if (!s->Levels) {
      out.Refusal = std::move(refusal);
      return out;
    }
    auto levels = s->Levels->TermLevels(ctx.Scenario, from, m, s->Column);
    if (!levels) {
      out.Refusal = levels.error().Message();
      return out;
    }
    const double c = current ? *current : rolledMonthlyCap(s->MonthlyCap, start);
    const double d = s->DividendYield != 0 ? std::pow(1 - s->DividendYield, 1.0 / 12) : 1;
    double sum = from == 0 ? s->ToDate : 0;
    const std::vector<double>& L = *levels;
    for (size_t i = 1; i < L.size(); ++i) sum += base::Min(c, L[i] / L[i - 1] * d - 1);
    out.ToDate = sum;
    return out;
  }
  if (const auto* s = std::get_if<ScenarioIndexReturns>(&src)) {
    if (!s->Levels) {
      out.Refusal = std::move(refusal);
      return out;
    }
    const double y = s->DividendYield;
    if (s->Method == "monthly_average") {
      auto levels = s->Levels->TermLevels(ctx.Scenario, from, m, s->Column);
      if (!levels) {
        out.Refusal = levels.error().Message();
        return out;
      }
      const std::vector<double>& L = *levels;
      const double l0 = L.front(), lm = L.back();
      AverageToDate a{.Sum = 0, .Start = l0 / lm, .Months = m};
      const bool carried = from == 0 && s->Average.has_value();
      const double d = y != 0 ? std::pow(1 - y, 1.0 / 12) : 1;
      double q = 1;
      if (carried) {
        a.Months = m + s->Average->Months;
        a.Start = l0 * s->Average->Start / lm;
        a.Sum = l0 * s->Average->Sum;
        if (y != 0) q = std::pow(d, static_cast<double>(s->Average->Months));
      }
      for (size_t i = 1; i < L.size(); ++i) {
        q *= d;
        a.Sum += L[i] * q;
      }
      a.Sum /= lm;
      out.Average = a;
      return out;
    }
    auto ret = s->Levels->TermReturn(ctx.Scenario, from, m, s->Column);
    if (!ret) {
      out.Refusal = ret.error().Message();
      return out;
    }
    double td = *ret;
    if (y != 0) td = std::pow(1 - y, md / 12) * (1 + td) - 1;
    out.ToDate = rolledChain(td, from, s->ToDate);
    return out;
  }
  out.Refusal = std::move(refusal);
  return out;
}

void writeRolledStrategies(CashFlows& cf, const ModelPoint& mp, const strategySet& set,
                           const std::vector<AVAccountFlows>& accounts, int64_t t, const CreditingContext& ctx) {
  if (!cf.RolledAV || cf.RolledAV->Month != t) return;
  RolledAccountValue& r = *cf.RolledAV;
  r.Allocation = set.alloc;
  r.StrategyNames.clear();
  for (const assumptions::PolicyFIAStrategy& s : set.strats) r.StrategyNames.push_back(s.Name);
  r.Strategies.clear();
  const int64_t D = mp.DurationMonths;
  for (size_t i = 0; i < set.strats.size(); ++i) {
    const assumptions::PolicyFIAStrategy& spec = set.strats[i];
    RolledStrategy rs;
    const std::optional<double> given = i < mp.FIA.CurrentRates.size() ? mp.FIA.CurrentRates[i] : std::nullopt;
    if (spec.Method == "fixed") {
      rs.Current = accounts.at(i).CreditedRate.at(static_cast<size_t>(t));
      r.Strategies.push_back(std::move(rs));
      continue;
    }
    const IndexTerms& terms = set.terms.at(i);
    if (terms.Months <= 0) {
      rs.Refusal = base::Sprintf("strategy %s has a term of %d months", spec.Name, terms.Months);
      r.Strategies.push_back(std::move(rs));
      continue;
    }
    const int64_t h = base::FloorMod(t + D - terms.Start, terms.Months);
    const int64_t f = t - h;  // the month the term in progress began
    const RenewalSolver* solver = i < set.renewals.size() ? set.renewals[i].get() : nullptr;
    std::optional<double> current;
    std::string refusal;
    if (f == t) {
      // A term begins at the roll month: nothing of it is known yet.
    } else if (f >= 0) {
      if (f == 0) current = given;
      if (solver && (f > 0 || !current)) std::tie(current, refusal) = solver->snapshotRate(spec.Name, spec.Method, solver->Solve());
    } else {
      current = given;
      if (!given && solver && solver->Solve().empty()) {
        auto credit = solver->creditOf(f, std::max<int64_t>(f + D, 0) / 12 + 1, ctx);
        if (credit) current = *credit;
        else refusal = "strategy " + spec.Name + ": " + credit.error().Message();
      }
    }
    rs.Current = current;
    if (f < t) {
      const IndexSource none;
      ToDateResult td = rolledToDate(i < set.indexes.size() ? set.indexes[i] : none, std::max<int64_t>(f, 0), t,
                                     f + D, current, refusal, ctx);
      rs.ToDate = td.ToDate;
      rs.Average = td.Average;
      rs.Refusal = std::move(td.Refusal);
    }
    r.Strategies.push_back(std::move(rs));
  }
}

// ---- GLWB cells and state ----

GLWBSplit* rolledSplitOf(CashFlows& cf, const poolTransfer& transfer, int64_t t) {
  const std::vector<double>& moved = transfer.moved;
  if (t <= 0 || !cf.RolledAV || cf.RolledAV->Month != t || static_cast<int64_t>(moved.size()) <= t) return nullptr;
  RolledAccountValue& r = *cf.RolledAV;
  GLWBSplit split;
  split.NoMore = std::all_of(moved.begin() + t, moved.end(), [](double x) { return x == 0; });
  if (r.GLWB) split.Utilised = r.GLWB->UMoved;
  // Policies moving in month t itself are still at the start of t with
  // those not withdrawing.
  r.Lives += moved[static_cast<size_t>(t)];
  r.Split = std::move(split);
  return &*r.Split;
}

void GLWBSplit::add(const RolledAccountValue& rolled, const glwbPool& pool) {
  RolledAccountValue copy = rolled.clone();
  if (pool.preSet) {
    copy.Lives = pool.preLives;
    size_t j = 0;
    for (RolledAccount& a : copy.Accounts) {
      if (a.Kind == "shadow" || a.Kind == "collateral") continue;
      if (j >= pool.preAV.size()) break;
      a.Value = pool.preAV[j++];
    }
  }
  Pools.push_back(std::move(copy));
}

void GLWB::snapshot(int64_t t, int64_t p) {
  GLWBRolled g;
  g.Written = true;
  g.Month = t;
  g.B = b;
  g.R = r;
  g.U = u;
  g.S = s;
  g.A = a;
  g.SR = sr;
  g.YearGrowth = yearGrowth;
  g.RollUpYears = anniversaries;
  g.Exhausted = exhausted;
  g.Pool = inPool;
  g.UMoved = notWithdrawingPool ? uMovedBefore : uMoved;
  if (Design && Design->GLWB) {
    const assumptions::GLWB& d = *Design->GLWB;
    g.Simple = d.RollUp.Rate > 0 && d.RollUp.Type == "simple";
    g.FromValuation = d.RollUp.From == "valuation";
    g.ReadsCredited = d.RollUp.Type == "credited_interest_multiple" || d.IncomeIncrease == "credited_interest";
  }
  if (notWithdrawingPool) g.Moved = movedBefore;
  if (g.U == 1 && g.S > 0 && Design) {
    // The start age is not kept by the rider once it runs: find an age
    // whose percentage reproduces the amount, the rider's own first.
    const double tol = 1e-12 * base::Max(1, std::abs(g.A));
    auto reproduces = [&](int64_t age) {
      return std::abs(Design->Withdrawal(age, age - issueAge) * g.S - g.A) <= tol;
    };
    if (reproduces(startAge)) {
      g.StartAge = startAge;
      g.StartAgeOK = true;
    } else {
      for (int64_t age = issueAge; age <= issueAge + p / 12; ++age) {
        if (reproduces(age)) {
          g.StartAge = age;
          g.StartAgeOK = true;
          break;
        }
      }
    }
  }
  rolled = g;
}

// ---- Secondary guarantees ----

std::pair<double, double> CumulativePremiumGuarantee::openings() const {
  if (!started) return {OpeningPaid, OpeningDue};
  if (InterestRate == 0) return {paid, due};
  const double f = growth / std::pow(1 + InterestRate, Timing / 12);
  return {paid * f, due * f};
}

void MultiGuarantee::snapshot() {
  SGRolled g;
  for (const SGMember& m : Members) {
    g.Names.push_back(m.Name);
    g.Dead.push_back(Lost || m.lost);
    g.Last.push_back(m.passedLast);
    g.Premium.push_back(m.Premium != nullptr);
    auto [paid, due] = m.Premium ? m.Premium->openings() : std::pair<double, double>{0, 0};
    g.Paid.push_back(paid);
    g.Due.push_back(due);
  }
  g.Annual = Annual;
  g.PolicyMonth = rollMonth;
  g.Written = true;
  rolled = std::move(g);
}

// ---- Rolling an account-value record ----

namespace {

// One rolled account-value record: the steps of the roll over one rolled
// account value (the record's own, a cell's part not withdrawing, or a pool).
struct avRoller {
  std::string_view product;
  const ModelPoint& src;
  const CashFlows& cf;
  int64_t t;

  base::Error rollStrategies(ModelPoint& r, const RolledAccountValue& v, double scale) const {
    if (v.Accounts.size() < v.Strategies.size())
      return base::Errorf("%s: rolled snapshot: %d strategies and %d accounts", src.ID, v.Strategies.size(),
                          v.Accounts.size());
    FIATerms f;
    f.Strategies = v.StrategyNames;
    f.PremiumAllocation = v.Allocation;
    bool anyAverage = false, anyToDate = false;
    for (size_t i = 0; i < v.Strategies.size(); ++i) {
      const RolledStrategy& s = v.Strategies[i];
      if (!s.Refusal.empty()) return rolledNotSupported(src.ID, s.Refusal);
      f.Values.push_back(v.Accounts[i].Value * scale);
      f.CurrentRates.push_back(s.Current);
      anyAverage = anyAverage || s.Average.has_value();
      anyToDate = anyToDate || s.ToDate.has_value();
    }
    if (anyAverage) {
      for (const RolledStrategy& s : v.Strategies) {
        if (s.Average) {
          f.AverageSum.push_back(s.Average->Sum);
          f.AverageMonths.push_back(static_cast<double>(s.Average->Months));
          f.AverageStart.push_back(s.Average->Start);
        } else {
          f.AverageSum.emplace_back();
          f.AverageMonths.emplace_back();
          f.AverageStart.emplace_back();
        }
      }
    }
    if (anyToDate)
      for (const RolledStrategy& s : v.Strategies) f.ReturnsToDate.push_back(s.ToDate);
    if (src.FIA.TermMonthsElapsed) f.TermMonthsElapsed = t + *src.FIA.TermMonthsElapsed;
    r.FIA = std::move(f);
    return {};
  }

  base::Error rollGLWB(ModelPoint& r, const std::optional<GLWBRolled>& g) const {
    if (!g || !g->Written || g->Month != t) return rolledNotARoll(src.ID, t);
    if (g->Pool && g->Moved && g->U == 0)
      return rolledNotSupported(src.ID,
                                "a GLWB cell part-way through its utilisation, with contracts withdrawing by the month "
                                "rolled to and more starting after");
    if (g->ReadsCredited && g->YearGrowth != 1)
      return rolledNotSupported(src.ID, "a GLWB roll-up or income increase on credited interest part-way through the policy year");
    GLWBTerms& w = r.AccountValue.GLWB;
    w.RollUpYears = g->FromValuation ? g->RollUpYears : 0;
    w.RollUpBase.reset();
    if (g->U != 0 && g->U != 1) return rolledNotSupported(src.ID, "a GLWB cell part-way through its utilisation");
    if (g->U == 1) {
      if (g->Simple) w.RollUpBase = g->SR;
      w.BenefitBase = g->S;
      w.WithdrawalsStarted = true;
      w.StartAge.reset();
      w.GuaranteedAmount.reset();
      if (g->StartAgeOK) w.StartAge = g->StartAge;
      else w.GuaranteedAmount = g->A;
    } else {
      w.BenefitBase = g->B;
      w.WithdrawalsStarted = false;
      w.StartAge.reset();
      w.GuaranteedAmount.reset();
      if (g->Simple) w.RollUpBase = g->R;
    }
    if (g->Exhausted && r.AccountValue.Value != 0)
      return rolledNotSupported(src.ID, "an exhausted GLWB contract with an account value");
    return {};
  }

  base::Error rollSG(ModelPoint& r, const RolledAccountValue& v) const {
    if (!v.SG || !v.SG->Written) return rolledNotARoll(src.ID, t);
    const SGRolled& sg = *v.SG;
    const size_t lost = static_cast<size_t>(std::count(sg.Dead.begin(), sg.Dead.end(), true));
    const bool allLost = !sg.Dead.empty() && lost == sg.Dead.size();
    UniversalLifeTerms& u = r.UniversalLife;
    u.SGStatus = allLost ? "lost" : "";
    u.SGLostGuarantees.clear();
    if (lost > 0 && !allLost)
      for (size_t i = 0; i < sg.Names.size(); ++i)
        if (sg.Dead.at(i)) u.SGLostGuarantees.push_back(sg.Names[i]);
    u.SGFailedLastTest.clear();
    if (sg.Annual && !allLost)
      for (size_t i = 0; i < sg.Names.size(); ++i)
        if (!sg.Dead.at(i) && !sg.Last.at(i)) u.SGFailedLastTest.push_back(sg.Names[i]);
    u.ShadowAccountValues.clear();
    for (const RolledAccount& a : v.Accounts)
      if (a.Kind == "shadow") u.ShadowAccountValues.push_back(a.Value);
    u.SGPremiumsPaid.clear();
    u.SGMinimumDue.clear();
    for (size_t i = 0; i < sg.Premium.size(); ++i) {
      if (!sg.Premium[i]) continue;
      u.SGPremiumsPaid.push_back(sg.Paid.at(i));
      u.SGMinimumDue.push_back(sg.Due.at(i));
    }
    u.SGDeficit.reset();
    if (sg.HasDeficit) u.SGDeficit = sg.Deficit;
    return {};
  }

  base::Result<std::vector<ModelPoint>> rollAVPart(const RolledAccountValue& v, const std::string& id,
                                                   double lives) const {
    const productFeatures& row = productOf(product);
    const size_t ut = static_cast<size_t>(t);
    ModelPoint r = src;
    r.ID = id;
    QV_ASSIGN_OR_RETURN(r.PolicyCount, rolledPolicyCount(src, cf, lives));
    r.DurationMonths = 0;
    r.PaidMonths = 0;

    double e = 0, c = 0;
    bool hasCollateral = false;
    std::vector<const RolledAccount*> fixed;
    for (const RolledAccount& a : v.Accounts) {
      if (a.Kind == "fixed" || a.Kind == "indexed" || a.Kind == "separate") e += a.Value;
      if (a.Kind == "fixed") fixed.push_back(&a);
      if (a.Kind == "collateral") {
        c = a.Value;
        hasCollateral = true;
      }
    }
    r.AccountValue.Value = e;
    r.Loans.Balance = 0;
    double scale = 1;
    if (cf.Loans) {
      r.Loans.Balance = v.LoanBalance;
      if (hasCollateral) {
        r.Loans.Collateral = c;
        r.AccountValue.Value = e + c;
        // The strategies hold the collateral in proportion to their values.
        scale = e > 0 ? (e + c) / e : 1;
      }
    }
    if (row.specifiedFace) {
      r.Face = v.Face;
      if (v.Face != src.Face) {
        if (!src.UniversalLife.SurrenderChargeFace) r.UniversalLife.SurrenderChargeFace = src.Face;
        if (!src.UniversalLife.InitialFace) r.UniversalLife.InitialFace = src.Face;
      }
    }
    if (!v.Strategies.empty()) {
      QV_TRY(rollStrategies(r, v, scale));
      if (e == 0 && c > 0 && !r.FIA.Values.empty()) r.FIA.Values[0] = c;
    } else if (std::find(row.fields.begin(), row.fields.end(), "credited_rate") != row.fields.end()) {
      if (fixed.size() != 1)
        return base::Errorf(
            "%s: rolled snapshot: an account value contract with %d fixed accounts is not supported yet (VB01_4d)",
            src.ID, fixed.size());
      r.AccountValue.CreditedRate = fixed[0]->Rate;
    }
    r.AccountValue.MinimumCashValue = v.Minimum;
    if (cf.GLWB) QV_TRY(rollGLWB(r, v.GLWB));
    r.UniversalLife.Grace = GraceTerms{};
    if (row.fundConversion) {
      for (const RolledAccount& a : v.Accounts)
        if (a.Kind == "shadow") r.ISWL.GuaranteedFund = a.Value;
      r.ISWL.IncreasedFace = cf.Par ? cf.Par->PUAFace.at(ut) / lives : 0;
    }
    if (cf.Grace) {
      if (!v.Grace) return rolledNotARoll(src.ID, t);
      r.UniversalLife.Grace = *v.Grace;
    }
    if (cf.SG) QV_TRY(rollSG(r, v));
    if (cf.ExpenseFlows.Chargebacks) r.CommissionPaid = cf.ExpenseFlows.CommissionBasePerPolicy.at(ut - 1);
    if (src.PremiumsPaid) {
      double paid = *src.PremiumsPaid;
      for (size_t m = 0; m < ut; ++m) {
        const bool due = m < cf.PremiumDue.size() && cf.PremiumDue[m];
        if (due && cf.InForce.at(m) > 0) paid += cf.Premiums.at(m) / cf.InForce[m];
      }
      r.PremiumsPaid = paid;
    }
    return rollRiders(r, cf, t);
  }

  // Joins a carried withdrawing pool to the record of the policies not
  // withdrawing, when the two differ only where a pool's fields can say so.
  base::Error carryPool(std::vector<ModelPoint>& part, const std::vector<ModelPoint>& pool,
                        const std::optional<GLWBRolled>& state) const {
    auto differs = [&](const char* word) {
      return base::Errorf(
          "%s: rolled snapshot: a GLWB cell part-way through its utilisation, with more starting after the month "
          "rolled to, whose withdrawing pool's %s differs from its policies not withdrawing, is not supported yet "
          "(VB01_13c)",
          src.ID, word);
    };
    if (part.size() != 1 || pool.size() != 1) return differs("records");
    ModelPoint& a = part[0];
    const ModelPoint& b = pool[0];
    if (a.AccountValue.CreditedRate != b.AccountValue.CreditedRate) return differs("declared rate");
    if (a.PremiumsPaid != b.PremiumsPaid) return differs("premiums paid");
    if (a.CommissionPaid != b.CommissionPaid) return differs("commission paid");
    if (a.AccountValue.GLWB.RollUpYears != b.AccountValue.GLWB.RollUpYears) return differs("roll-up years");
    if (!b.AccountValue.GLWB.BenefitBase || !state) return differs("benefit base");
    FIATerms fa = a.FIA, fb = b.FIA;
    fa.Values.clear();
    fb.Values.clear();
    const bool same = fa.Strategies == fb.Strategies && fa.CurrentRates == fb.CurrentRates &&
                      fa.TermMonthsElapsed == fb.TermMonthsElapsed && fa.ReturnsToDate == fb.ReturnsToDate &&
                      fa.AverageSum == fb.AverageSum && fa.AverageMonths == fb.AverageMonths &&
                      fa.AverageStart == fb.AverageStart && fa.PremiumAllocation == fb.PremiumAllocation;
    if (!same) return differs("strategies");
    GLWBPoolTerms w;
    w.Policies = b.PolicyCount;
    w.Values = b.FIA.Strategies.empty() ? std::vector<double>{b.AccountValue.Value} : b.FIA.Values;
    w.Base = *b.AccountValue.GLWB.BenefitBase;
    w.Amount = state->A;
    w.RollUpBase = b.AccountValue.GLWB.RollUpBase;
    w.MinimumCashValue = b.AccountValue.MinimumCashValue;
    a.AccountValue.GLWB.Withdrawing = std::make_shared<const GLWBPoolTerms>(std::move(w));
    return {};
  }
};

}  // namespace

base::Result<std::vector<ModelPoint>> rollAccountValue(std::string_view product, const ModelPoint& mp,
                                                       const Result& res, int64_t t) {
  const CashFlows& cf = res.Flows;
  const double lives = cf.InForce.at(static_cast<size_t>(t));
  std::vector<ModelPoint> out;
  if (!(lives > 0)) return out;
  if (!cf.RolledAV || cf.RolledAV->Month != t) return rolledNotARoll(mp.ID, t);
  const RolledAccountValue& v = *cf.RolledAV;
  const avRoller roll{product, mp, cf, t};
  if (!(v.GLWB && v.GLWB->Moved && v.Split)) return roll.rollAVPart(v, mp.ID, lives);

  const GLWBSplit& split = *v.Split;
  const RolledAccountValue* carried = nullptr;
  if (!split.NoMore && v.Lives > 0 && !split.Pools.empty()) {
    const RolledAccountValue& last = split.Pools.back();
    if (last.Lives > 0 && last.GLWB && !last.GLWB->Exhausted) carried = &last;
  }
  if (v.Lives > 0) {
    RolledAccountValue part = v.clone();
    part.GLWB->Moved = false;
    QV_ASSIGN_OR_RETURN(std::vector<ModelPoint> recs, roll.rollAVPart(part, mp.ID, v.Lives));
    for (ModelPoint& r : recs) r.AccountValue.GLWB.Utilised = split.Utilised;
    if (carried) {
      QV_ASSIGN_OR_RETURN(std::vector<ModelPoint> poolRecs, roll.rollAVPart(*carried, mp.ID, carried->Lives));
      QV_TRY(roll.carryPool(recs, poolRecs, carried->GLWB));
    }
    for (ModelPoint& r : recs) out.push_back(std::move(r));
  }
  int k = 0;
  for (const RolledAccountValue& pool : split.Pools) {
    if (&pool == carried || !(pool.Lives > 0)) continue;
    ++k;
    QV_ASSIGN_OR_RETURN(std::vector<ModelPoint> recs, roll.rollAVPart(pool, mp.ID + ".w" + std::to_string(k), pool.Lives));
    for (ModelPoint& r : recs) out.push_back(std::move(r));
  }
  return out;
}

}  // namespace quorvelin::projection
