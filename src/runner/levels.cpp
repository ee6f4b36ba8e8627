#include "runner/levels.h"

#include <algorithm>
#include <cmath>

#include "base/format.h"
#include "base/path.h"
#include "base/strings.h"
#include "numeric/stats.h"
#include "runner/measures.h"
#include "runner/outputs.h"

namespace quorvelin::runner {

using engine::Aggregate;

std::string String(Level l) {
  switch (l) {
    case Level::record:
      return "record";
    case Level::line:
      return "line";
    case Level::block:
      return "block";
    case Level::entity:
      return "entity";
    case Level::consolidation:
      return "consolidation";
  }
  return base::Sprintf("level(%d)", static_cast<int>(l));
}

std::string Scalar::ID() const {
  std::string id = String(Level) + ":" + Owner + ":" + Name;
  if (Scenario != 0) id += base::Sprintf("#%d", Scenario);
  return id;
}

const std::vector<std::string> ComposeFunctions = {"sum", "sum_no_offset", "max", "mean",
                                                   "cte", "tail_average",  "correlation"};
const std::vector<std::string> AllocationDrivers = {"bel", "nar", "account_value", "specified"};

bool StepDriver(std::string_view driver) {
  return driver.starts_with("step:") && !base::TrimSpace(driver.substr(5)).empty();
}

namespace {

bool listed(const std::vector<std::string>& list, std::string_view s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

}  // namespace

base::Result<Scalar> Compose(std::string_view function, const std::vector<Scalar>& members, const ComposeArgs& a) {
  Scalar out;
  out.Name = a.Name;
  out.Level = a.Level;
  out.Owner = a.Owner;
  out.Scenario = a.Scenario;
  if (!listed(ComposeFunctions, function))
    return base::Errorf("compose: unknown function %q: the functions are %s", function,
                        base::Join(ComposeFunctions, ", "));
  if (members.empty()) return base::Errorf("compose %s: %s has no members", function, out.ID());
  for (const Scalar& m : members)
    if (!std::isfinite(m.Value))
      return base::Errorf("compose %s: member %s is %g, not a finite number", function, m.ID(), m.Value);
  if (!a.Eliminate.empty()) {
    if (function != "sum") return base::Errorf("compose %s: %s: only sum eliminates members", function, out.ID());
    for (const std::string& e : a.Eliminate) {
      const bool member =
          std::any_of(members.begin(), members.end(), [&e](const Scalar& m) { return m.ID() == e; });
      if (!member) return base::Errorf("compose sum: %s: eliminates %s, which is not a member", out.ID(), e);
    }
  }

  std::vector<double> values;
  values.reserve(members.size());
  for (const Scalar& m : members) values.push_back(m.Value);
  auto everyMember = [&] {
    for (const Scalar& m : members) out.Provenance.push_back(m.ID());
  };
  auto routine = [&](const base::Result<double>& r) -> base::Error {
    if (!r) return base::Errorf("compose %s: %s: %w", function, out.ID(), r.error());
    out.Value = *r;
    everyMember();
    return {};
  };
  if (function == "sum") {
    double sum = 0;
    for (const Scalar& m : members) sum = listed(a.Eliminate, m.ID()) ? sum - m.Value : sum + m.Value;
    out.Value = sum;
    everyMember();
  } else if (function == "sum_no_offset") {
    double sum = 0;
    for (double v : values) sum += std::max(v, 0.0);
    out.Value = sum;
    everyMember();
  } else if (function == "max") {
    size_t at = 0;
    for (size_t i = 1; i < values.size(); ++i)
      if (values[i] > values[at]) at = i;
    out.Value = values[at];
    out.Provenance.push_back(members[at].ID());
  } else if (function == "mean") {
    double sum = 0;
    for (double v : values) sum += v;
    out.Value = sum / static_cast<double>(values.size());
    everyMember();
  } else if (function == "cte") {
    QV_TRY(routine(numeric::CTE(values, a.CTELevel)));
  } else if (function == "tail_average") {
    QV_TRY(routine(numeric::TailAverage(values, a.Tail)));
  } else {
    QV_TRY(routine(numeric::CorrelationAggregate(values, a.Correlation)));
  }
  return out;
}

std::vector<Scalar> Deficits(const std::vector<Scalar>& scalars, const std::map<std::string, double>& held) {
  std::vector<Scalar> out;
  for (const Scalar& s : scalars) {
    auto h = held.find(s.Owner);
    if (h == held.end() || !(h->second < s.Value)) continue;
    Scalar d;
    d.Name = s.Name + "_deficit";
    d.Level = s.Level;
    d.Owner = s.Owner;
    d.Scenario = s.Scenario;
    d.Value = s.Value - h->second;
    d.Provenance = {s.ID()};
    out.push_back(std::move(d));
  }
  return out;
}

base::Result<std::vector<Scalar>> Allocate(const Scalar& total, const std::vector<std::string>& members,
                                           std::string_view driver, const std::map<std::string, double>& values) {
  const bool step = StepDriver(driver);
  if (!step && !listed(AllocationDrivers, driver))
    return base::Errorf("allocate: unknown driver %q: the drivers are %s, or step:<id>", driver,
                        base::Join(AllocationDrivers, ", "));
  if (total.Level == Level::line && !step)
    return base::Errorf("allocate %s: a line-level result has no level below to allocate to", total.ID());
  if (members.empty()) return base::Errorf("allocate %s: no members", total.ID());
  std::vector<double> drivers;
  for (const std::string& m : members) {
    auto v = values.find(m);
    if (v == values.end())
      return base::Errorf("allocate %s by %s: member %s has no %s value", total.ID(), driver, m, driver);
    drivers.push_back(v->second);
  }
  std::vector<double> parts;
  if (members.size() == 1 && std::isfinite(total.Value)) {
    parts = {total.Value};
  } else {
    base::Result<std::vector<double>> r = numeric::AllocateByDriver(drivers, total.Value);
    if (!r) return base::Errorf("allocate %s by %s: %w", total.ID(), driver, r.error());
    parts = std::move(*r);
  }
  const Level below = step ? Level::record : static_cast<Level>(static_cast<int>(total.Level) - 1);
  std::vector<Scalar> out;
  for (size_t j = 0; j < members.size(); ++j) {
    Scalar s;
    s.Name = total.Name;
    s.Level = below;
    s.Owner = members[j];
    s.Value = parts.at(j);
    s.Scenario = total.Scenario;
    s.Provenance = {total.ID()};
    out.push_back(std::move(s));
  }
  return out;
}

const std::vector<std::string> structureSummaryMeasures = {
    "opening_reserve",     "opening_cash_value",  "opening_reserve_net_of_all_reinsurance",
    "opening_reserve_net_of_coinsurance",         "pv_premiums",
    "pv_death_benefits",   "pv_surrenders",       "pv_annuity_payments",
    "pv_annuitizations",   "pv_expenses",         "pv_commissions",
    "pv_total_outgo",      "pv_outgo_less_premiums", "pv_net_after_reinsurance"};

const base::Error& errNoLines() {
  static const base::Error err = base::New("no lines");
  return err;
}

namespace {

// The names in `names` that are run lines, in run order, each once.
std::vector<std::string> inRunOrder(const std::vector<std::string>& runOrder,
                                    const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const std::string& l : runOrder)
    if (listed(names, l)) out.push_back(l);
  return out;
}

// The lines of every block of the entity, in run order.
std::vector<std::string> entityLines(const projection::Structure& st, const std::string& entity,
                                     const std::vector<std::string>& runOrder) {
  std::vector<std::string> names;
  for (const projection::Block& b : st.Blocks)
    if (b.Entity == entity) names.insert(names.end(), b.Lines.begin(), b.Lines.end());
  return inRunOrder(runOrder, names);
}

// The lines of the blocks of every listed entity, in run order.
std::vector<std::string> companyLines(const projection::Structure& st, const std::vector<std::string>& runOrder) {
  std::vector<std::string> names;
  for (const projection::Entity& e : st.Entities)
    for (const projection::Block& b : st.Blocks)
      if (b.Entity == e.Name) names.insert(names.end(), b.Lines.begin(), b.Lines.end());
  return inRunOrder(runOrder, names);
}

const Aggregate* aggOf(const lineAggregates& lines, const std::string& name) {
  auto it = lines.find(name);
  return it == lines.end() ? nullptr : it->second;
}

void subtractMonths(projection::MonthVector& dst, const projection::MonthVector& src) {
  const size_t n = std::min(dst.size(), src.size());
  for (size_t t = 0; t < n; ++t) dst[t] -= src[t];
}

void zeroAll(projection::MonthVector& v) {
  for (size_t t = 0; t < v.size(); ++t) v[t] = 0;
}

}  // namespace

base::Result<Aggregate> sumStreams(const lineAggregates& lines, const std::vector<std::string>& names) {
  std::optional<Aggregate> sum;
  for (const std::string& n : names) {
    const Aggregate* a = aggOf(lines, n);
    if (a == nullptr) continue;
    if (!sum) sum = Aggregate::New(static_cast<int64_t>(a->Len()));
    sum->Merge(*a);
  }
  if (!sum) return errNoLines();
  return std::move(*sum);
}

std::map<std::string, Aggregate> BlockStreams(const lineAggregates& lines, const projection::Structure* st,
                                              const std::vector<std::string>& runOrder) {
  std::map<std::string, Aggregate> out;
  if (st == nullptr) return out;
  for (const projection::Block& b : st->Blocks) {
    base::Result<Aggregate> s = sumStreams(lines, inRunOrder(runOrder, b.Lines));
    if (s) out.emplace(b.Name, std::move(*s));
  }
  return out;
}

std::map<std::string, Aggregate> EntityStreams(const lineAggregates& lines, const projection::Structure* st,
                                               const std::vector<std::string>& runOrder) {
  std::map<std::string, Aggregate> out;
  if (st == nullptr) return out;
  for (const projection::Entity& e : st->Entities) {
    base::Result<Aggregate> s = sumStreams(lines, entityLines(*st, e.Name, runOrder));
    if (s) out.emplace(e.Name, std::move(*s));
  }
  return out;
}

std::optional<Aggregate> ConsolidationStreams(const lineAggregates& lines, const projection::Structure* st,
                                              const std::vector<std::string>& runOrder,
                                              const std::vector<IntercompanyDeal>& deals) {
  if (st == nullptr) return std::nullopt;
  std::set<std::string> assumed;
  std::map<std::string, std::vector<std::string>> ceded;
  for (const IntercompanyDeal& d : deals) {
    assumed.insert(d.Assumed.begin(), d.Assumed.end());
    for (const std::string& line : d.Ceding)
      for (const std::string& t : d.Treaties)
        if (!listed(ceded[line], t)) ceded[line].push_back(t);
  }
  std::optional<Aggregate> out;
  for (const std::string& line : companyLines(*st, runOrder)) {
    const Aggregate* a = aggOf(lines, line);
    if (a == nullptr || assumed.contains(line)) continue;
    if (!out) out = Aggregate::New(static_cast<int64_t>(a->Len()));
    auto c = ceded.find(line);
    if (c != ceded.end() && !c->second.empty()) {
      out->Merge(withoutTreaties(*a, std::set<std::string>(c->second.begin(), c->second.end())));
    } else {
      out->Merge(*a);
    }
  }
  return out;
}

Aggregate withoutTreaties(const Aggregate& a, const std::set<std::string>& treaties) {
  using T = engine::TreatyAggregate;
  // The copy's ceded column and the treaty flow taken out of it.
  static constexpr std::pair<projection::MonthVector Aggregate::*, projection::MonthVector T::*> pairs[] = {
      {&Aggregate::CededPremiums, &T::Premiums},
      {&Aggregate::Allowances, &T::Allowances},
      {&Aggregate::CededDeathBenefits, &T::DeathBenefits},
      {&Aggregate::CededSurrenders, &T::Surrenders},
      {&Aggregate::CededAnnuityPayments, &T::AnnuityPayments},
      {&Aggregate::CededAnnuitizations, &T::Annuitizations},
      {&Aggregate::CededRiderClaims, &T::RiderClaims},
      {&Aggregate::YRTPremiums, &T::YRTPremiums},
      {&Aggregate::ModcoAdjustment, &T::ModcoAdjustment},
      {&Aggregate::CededReserves, &T::ReserveEOM},
      {&Aggregate::RecapturePayments, &T::RecapturePayment},
      {&Aggregate::InitialPremiums, &T::InitialPremium},
      {&Aggregate::CedingCommissions, &T::CedingCommission},
  };
  Aggregate c = a.Clone();
  std::vector<T> kept;
  for (T& t : c.ByTreaty) {
    if (!treaties.contains(t.Name)) {
      kept.push_back(std::move(t));
      continue;
    }
    for (const auto& [col, flow] : pairs) subtractMonths(c.*col, t.*flow);
    const bool coinsurance = t.Form == "coinsurance";
    if (coinsurance) subtractMonths(c.ReserveCredit, t.ReserveEOM);
    c.OpeningCededReserve -= t.OpeningCededReserve;
    c.OpeningYRTCredit -= t.OpeningYRTCredit;
    if (coinsurance) c.OpeningReserveCredit -= t.OpeningCededReserve;
  }
  c.ByTreaty = std::move(kept);
  if (!c.ByTreaty.empty()) {
    projection::TreatyPVs sum;
    for (const T& t : c.ByTreaty) sum.add(t.PV);
    c.PV.Ceded = sum.Ceded;
    c.PV.YRTPremiums = sum.YRTPremiums;
    c.PV.ModcoAdjustment = sum.ModcoAdjustment;
    c.PV.ReinsuranceSettlements = sum.ReinsuranceSettlements;
  } else {
    for (const auto& [col, flow] : pairs) zeroAll(c.*col);
    zeroAll(c.ReserveCredit);
    c.OpeningCededReserve = 0;
    c.OpeningReserveCredit = 0;
    c.OpeningYRTCredit = 0;
    c.OpeningRecapturePayments = 0;
    c.Recaptures = false;
    c.Inception = false;
    c.PV.Ceded = {};
    c.PV.YRTPremiums = 0;
    c.PV.ModcoAdjustment = 0;
    c.PV.ReinsuranceSettlements = 0;
  }
  return c;
}

std::vector<std::string> eliminatedAmounts(const std::vector<std::string>& names, const projection::Structure& st,
                                           const std::map<std::string, Aggregate>& entities,
                                           const std::optional<Aggregate>& consolidated) {
  const std::vector<const summaryMeasure*> ms = measures(names);
  std::vector<std::string> out;
  for (const summaryMeasure* m : ms) {
    bool any = false;
    double sum = 0;
    for (const projection::Entity& e : st.Entities) {
      auto it = entities.find(e.Name);
      if (it == entities.end()) continue;
      any = true;
      sum += m->num(it->second);
    }
    if (!any) {
      out.emplace_back();
      continue;
    }
    if (consolidated) sum -= m->num(*consolidated);
    out.push_back(fixed(sum, 6));
  }
  return out;
}

base::Error writeStructureSummary(const std::string& dir, const lineAggregates& lines, const projection::Structure* st,
                                  const std::vector<projection::Line>& runLines,
                                  const std::vector<IntercompanyDeal>& deals,
                                  const std::vector<financials::Statement>& statements) {
  if (st == nullptr) return {};
  std::vector<std::string> runOrder;
  for (const projection::Line& l : runLines) runOrder.push_back(l.Name);
  const std::map<std::string, Aggregate> blocks = BlockStreams(lines, st, runOrder);
  const std::map<std::string, Aggregate> entities = EntityStreams(lines, st, runOrder);
  const bool consolidation = st->Entities.size() >= 2;

  // The company-total statements' segment results, the first of each name.
  std::map<std::string, const financials::SegmentResult*> segments;
  for (const financials::Statement& s : statements) {
    if (s.Group != engine::TotalKey) continue;
    for (const financials::SegmentResult& r : s.Segments) segments.emplace(r.Name, &r);
  }
  const bool shortCol = !segments.empty();

  std::vector<std::string> header = {"level", "name", "entity", "fungibility", "lines", "segment"};
  header.insert(header.end(), structureSummaryMeasures.begin(), structureSummaryMeasures.end());
  if (shortCol) header.push_back("segment_short_by");
  if (consolidation) {
    for (const std::string& m : structureSummaryMeasures) header.push_back("eliminated_" + m);
    header.push_back("eliminated");
  }
  const std::vector<const summaryMeasure*> ms = measures(structureSummaryMeasures);
  const size_t width = structureSummaryMeasures.size();

  return writeCSV(base::filepath::Join({dir, "structure_summary.csv"}), header, [&](base::csv::Writer& w) -> base::Error {
    rowCells row;
    auto measureCells = [&](const Aggregate* a) {
      if (a == nullptr) {
        for (size_t i = 0; i < width; ++i) row.add("");
      } else {
        measureValues(ms, *a, row);
      }
    };
    auto blankTail = [&] {
      if (consolidation)
        for (size_t i = 0; i <= width; ++i) row.add("");
    };
    auto writeRow = [&]() -> base::Error {
      return w.Write(std::vector<std::string>(row.cells().begin(), row.cells().end()));
    };
    for (const projection::Block& b : st->Blocks) {
      row.clear();
      row.add("block");
      row.add(b.Name);
      row.add(b.Entity);
      row.add(b.Fungibility);
      row.add(base::Join(inRunOrder(runOrder, b.Lines), ";"));
      row.add(b.Segment);
      auto it = blocks.find(b.Name);
      measureCells(it == blocks.end() ? nullptr : &it->second);
      if (shortCol) {
        auto seg = segments.find(b.Segment);
        row.add(seg != segments.end() && seg->second->Standalone ? fixed(seg->second->Short, 6) : "");
      }
      blankTail();
      QV_TRY(writeRow());
    }
    for (const projection::Entity& e : st->Entities) {
      row.clear();
      row.add("entity");
      row.add(e.Name);
      row.add(e.Name);
      row.add("");
      row.add(base::Join(entityLines(*st, e.Name, runOrder), ";"));
      row.add("");
      auto it = entities.find(e.Name);
      measureCells(it == entities.end() ? nullptr : &it->second);
      if (shortCol) row.add("");
      blankTail();
      QV_TRY(writeRow());
    }
    if (consolidation) {
      const std::optional<Aggregate> cons = ConsolidationStreams(lines, st, runOrder, deals);
      std::set<std::string> assumed;
      for (const IntercompanyDeal& d : deals) assumed.insert(d.Assumed.begin(), d.Assumed.end());
      std::vector<std::string> kept;
      for (const std::string& l : companyLines(*st, runOrder))
        if (!assumed.contains(l)) kept.push_back(l);
      std::vector<std::string> notes;
      for (const IntercompanyDeal& d : deals)
        notes.push_back(base::Sprintf("%s: assumed lines %s removed; treaties %s of %s added back", d.Name,
                                      base::Join(d.Assumed, ";"), base::Join(d.Treaties, ";"),
                                      base::Join(inRunOrder(runOrder, d.Ceding), ";")));
      row.clear();
      row.add("consolidation");
      row.add("consolidation");
      row.add("");
      row.add("");
      row.add(base::Join(kept, ";"));
      row.add("");
      measureCells(cons ? &*cons : nullptr);
      if (shortCol) row.add("");
      for (const std::string& e : eliminatedAmounts(structureSummaryMeasures, *st, entities, cons)) row.add(e);
      row.add(base::Join(notes, " / "));
      QV_TRY(writeRow());
    }
    return {};
  });
}

}  // namespace quorvelin::runner
