#include "scenarios/rolled_snapshot.h"

#include <algorithm>
#include <cmath>

#include "base/format.h"
#include "base/strconv.h"
#include "scenarios/curve.h"
#include "yamlx/checks.h"
#include "yamlx/limits.h"
#include "yamlx/text/emit.h"
#include "yamlx/text/upgrade_text.h"

namespace quorvelin::scenarios {

base::Result<std::vector<double>> RolledSpots(const NamedCurve& curve, int64_t months) {
  if (months <= 0) return base::Errorf("curve %s: roll forward %d months: give a month above 0", curve.Name, months);
  QV_ASSIGN_OR_RETURN(std::vector<double> quoted, AnnualSpots(curve.Tenors, curve.Values, curve.Rates));
  int64_t horizon = static_cast<int64_t>(quoted.size()) - 1;
  if (curve.Extrapolation && curve.Extrapolation->Method == "smith_wilson")
    horizon = std::max(horizon, curve.Extrapolation->ConvergenceMonths);
  if (months > yamlx::MaxMonths - horizon)
    return yamlx::OverLimit("months", months + horizon, yamlx::MaxMonths, "a curve runs at most 150 years");
  QV_ASSIGN_OR_RETURN(std::vector<double> spots, curve.SpotsTo(horizon));
  spots.resize(static_cast<size_t>(horizon) + 1);  // a flat-forward curve may reach past a shorter horizon
  return RollForward(spots, months);
}

namespace {


void writeShocks(const Snapshot& snap, std::string& out) {
  out += "shocks:\n";
  for (const ShockDef& s : snap.Shocks) {
    out += "  - name: " + yamlx::EmitText(s.Name, false) + "\n";
    out += "    base: " + yamlx::EmitText(s.Base, false) + "\n";
    out += "    kind: " + yamlx::EmitText(s.Kind, false) + "\n";
    std::vector<const ShockParam*> params;
    for (const ShockParam& p : s.Params) params.push_back(&p);
    std::sort(params.begin(), params.end(), [](const ShockParam* a, const ShockParam* b) { return a->Key < b->Key; });
    for (const ShockParam* p : params) out += "    " + yamlx::EmitKey(p->Key) + ": " + yamlx::Flow(*p->Value) + "\n";
  }
}

void writeShockSets(const Snapshot& snap, std::string& out) {
  out += "shock_sets:\n";
  for (const ShockSet& set : snap.ShockSets) {
    out += "  " + yamlx::EmitKey(set.Name) + ":\n";
    if (set.GOES) {
      std::string goes;
      if (!set.GOESFile.empty()) goes += "file: " + yamlx::EmitText(set.GOESFile, true) + ", ";
      goes += "set: " + yamlx::EmitText(set.GOESSet, true);
      if (set.GOESStart) goes += ", start_date: " + yamlx::EmitText(set.GOESStart->String(), true);
      out += "    goes: {" + goes + "}\n";
    } else if (!set.File.empty()) {
      out += "    file: " + yamlx::EmitText(set.File, false) + "\n";
    } else if (!set.Deterministic.empty()) {
      out += "    curve: " + yamlx::EmitText(set.Curve, false) + "\n";
      out += "    deterministic: " + yamlx::EmitText(set.Deterministic, false) + "\n";
      if (!set.Definition.empty()) out += "    definition: " + yamlx::EmitText(set.Definition, false) + "\n";
    } else {
      out += "    curve: " + yamlx::EmitText(set.Curve, false) + "\n";
      out += "    shocks: [";
      for (size_t i = 0; i < set.Shocks.size(); ++i) {
        if (i > 0) out += ", ";
        out += yamlx::EmitText(set.Shocks[i], true);
      }
      out += "]\n";
      out += set.Base ? "    base: true\n" : "    base: false\n";
    }
  }
}

}  // namespace

base::Result<std::string> RolledSnapshot(const Snapshot& snap, int64_t months, base::Date valuationDate) {
  QV_TRY(yamlx::MonthEnd("valuation_date", valuationDate));
  std::string out = base::Sprintf(
      "# A market data snapshot rolled forward %d months from %s (VB01_12b), written by quorvelin: do not edit.\n",
      months, snap.ValuationDate.String());
  out += "format_version: 1\n";
  out += "valuation_date: " + valuationDate.String() + "\n";

  if (!snap.Curves.empty()) out += "curves:\n";
  for (const NamedCurve& c : snap.Curves) {
    base::Result<std::vector<double>> rolled = RolledSpots(c, months);
    if (!rolled) return months <= 0 ? rolled.error() : base::Errorf("curve %s: %w", c.Name, rolled.error());
    out += "  - name: " + base::Quote(c.Name) + "\n";
    if (!c.Source.empty()) out += "    source: " + base::Quote(c.Source) + "\n";
    if (c.Published) out += "    published: " + c.Published->String() + "\n";
    out += "    rates: {type: spot, compounding: annual}\n";
    out += "    values: {";
    for (size_t m = 1; m < rolled->size(); ++m) {
      const double r = (*rolled)[m];
      if (!std::isfinite(r)) return base::Errorf("curve %s: the rolled %dm rate is not a finite number", c.Name, m);
      if (m > 1) out += ", ";
      out += base::Sprintf("%dm: ", m);
      out += FileNumber(r);
    }
    out += "}\n";
  }

  if (!snap.Parameters.empty()) out += "parameters:\n";
  for (const Parameter& p : snap.Parameters) {
    out += "  - name: " + base::Quote(p.Name) + "\n";
    out += "    value: " + FileNumber(p.Value) + "\n";
    if (!p.Unit.empty()) out += "    unit: " + yamlx::EmitText(p.Unit, false) + "\n";
    if (!p.Source.empty()) out += "    source: " + base::Quote(p.Source) + "\n";
  }
  if (!snap.Shocks.empty()) writeShocks(snap, out);
  if (!snap.ShockSets.empty()) writeShockSets(snap, out);
  return out;
}

}  // namespace quorvelin::scenarios
