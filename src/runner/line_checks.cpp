#include "runner/line_checks.h"

#include <algorithm>
#include <map>
#include <set>

#include "base/format.h"
#include "base/strings.h"
#include "engine/nonforfeiture.h"
#include "layout/layout.h"
#include "modelpoint/products.h"
#include "reinsurance/checks.h"
#include "runner/pool.h"
#include "runner/shared.h"

namespace quorvelin::runner {

namespace {

const std::string etiWithoutNonforfeiture =
    "eti_election is 1 but the line has no nonforfeiture basis, so no policy can take extended term. Choose a "
    "nonforfeiture basis, or set eti_election to 0 (a lapse takes the cash value)";

template <class T>
std::shared_ptr<const T> lineEntry(const lineMap<std::shared_ptr<const T>>& m, const std::string& line) {
  if (!m) return nullptr;
  auto it = m->find(line);
  return it == m->end() ? nullptr : it->second;
}

const std::vector<assumptions::SecondaryGuarantee>* guaranteesOf(const assumptions::Basis& b) {
  if (b.UniversalLife) return &b.UniversalLife->SecondaryGuarantees;
  if (b.IndexedUniversalLife) return &b.IndexedUniversalLife->UL.SecondaryGuarantees;
  return nullptr;
}

const lineOverlay* overlayOf(const shared& s, const std::string& line) {
  if (!s.overlays) return nullptr;
  auto it = s.overlays->find(line);
  return it == s.overlays->end() ? nullptr : &it->second;
}

bool catalogueField(std::string_view name) {
  for (const projection::fieldDef& f : projection::inforceFields())
    if (f.name == name) return true;
  return false;
}

}  // namespace

assumptions::LoadOptions basisOptions(const shared& s, const projection::Line& line) {
  assumptions::LoadOptions o;
  o.ReplaceIndex = s.replaceIndex;
  if (s.settings && s.settings->HasScenarios()) {
    o.InterestRates = s.settings->InterestRates;
    o.IndexLevels = s.settings->IndexLevels;
    o.ScenarioFromProjection = true;
  }
  o.Blocks = projection::productOf(line.Product).required;
  if (const lineOverlay* ov = overlayOf(s, line.Name)) o.Layers = ov->layers;
  return o;
}

base::Error checkLineBasis(const projection::Line& line, const shared& s, const assumptions::Basis& basis) {
  std::vector<base::Error> errs;
  auto keep = [&errs](base::Error e) {
    if (e) errs.push_back(std::move(e));
  };
  keep(projection::CheckBasis(line.Product, basis));
  const NonforfeitureBasisPtr nf = lineEntry(s.nfBasis, line.Name);
  if (nf && !nf->TakesModifiedPremiums) {
    engine::ModifiedPremiumBasis mp;  // the premium block is not built by this version's basis
    mp.CashValues = basis.CashValues.Values();
    keep(engine::CheckModifiedPremiums(line.Product, mp));
  }
  if (!nf && basis.ElectsETI()) keep(base::New(etiWithoutNonforfeiture));
  if (basis.PolicyLoans && s.finCfg) keep(lineErr(line.Name, s.finCfg->CheckLoans()));
  if (readsPool(basis, s.finCfg.get())) keep(checkPortfolioSource(s.finCfg.get(), basis));
  keep(checkEarnedIncome(s.finCfg.get(), basis));
  const TreatySetPtr treaties = lineEntry(s.treaties, line.Name);
  if (treaties) {
    if (base::Error e = reinsurance::CheckTreaties(line.Product, *treaties))
      keep(base::Errorf("%s: %w", treaties->SourceFile, e));
    keep(reinsurance::CheckTreatyScenarios(*treaties, basis));
    keep(reinsurance::CheckTreatyReserves(*treaties, lineEntry(s.resBasis, line.Name) != nullptr));
  }
  return base::Join(std::move(errs));
}

base::Result<assumptions::Basis> loadBasis(const projection::Line& line, const shared& s) {
  assumptions::LoadOptions o = basisOptions(s, line);
  o.Check = [&line, &s](const assumptions::Basis& b) { return checkLineBasis(line, s, b); };
  QV_ASSIGN_OR_RETURN(assumptions::Basis b, assumptions::LoadBasisWith(line.Assumptions, o));
  s.lineIn(line).basis(&b);
  if (const lineOverlay* ov = overlayOf(s, line.Name)) b.Name += "+" + ov->sensitivity;
  return b;
}

base::Result<projection::InforceLayout> lineLayout(const projection::Line& line, const assumptions::Basis& basis) {
  if (!line.Inforce.empty() || line.NewBusiness.empty()) {
    QV_ASSIGN_OR_RETURN(projection::InforceLayout l, projection::LoadInforceLayout(line.InforceLayout));
    return l.ForBasis(&basis);
  }
  return base::Errorf("%s: this version does not read %s yet", line.NewBusiness, "sales plans");
}

base::Error checkGuaranteeKeys(const std::vector<projection::Line>& lines, const BasisLoader& load) {
  std::vector<const projection::Line*> candidates;
  for (const projection::Line& l : lines) {
    if (!projection::TakesLayoutField(l.Product, "sg_status")) continue;
    for (const projection::Line& o : lines) {
      if (o.Name == l.Name) continue;
      if (o.Name.starts_with(l.Name + "_") || l.Name.starts_with(o.Name + "_")) {
        candidates.push_back(&l);
        break;
      }
    }
  }
  if (candidates.size() < 2) return {};
  struct keyOwner {
    std::string line, guarantee;
  };
  std::map<std::string, keyOwner> keys;
  std::vector<base::Error> errs;
  for (const projection::Line* l : candidates) {
    base::Result<assumptions::Basis> b = load(*l);
    if (!b) continue;
    const std::vector<assumptions::SecondaryGuarantee>* gs = guaranteesOf(*b);
    if (gs == nullptr) continue;
    for (const assumptions::SecondaryGuarantee& g : *gs) {
      const std::string key = l->Name + "_" + g.Name;
      auto [it, added] = keys.try_emplace(key, keyOwner{l->Name, g.Name});
      if (!added && it->second.line != l->Name)
        errs.push_back(base::Errorf(
            "lines %s (guarantee %s) and %s (guarantee %s) would share the company results' guarantee columns, keyed "
            "%s (<line>_<guarantee>): rename a line or a guarantee",
            it->second.line, it->second.guarantee, l->Name, g.Name, key));
    }
  }
  return base::Join(std::move(errs));
}

base::Error checkTreatyFields(const reinsurance::Treaties* treaties, const projection::InforceLayout& layout) {
  if (treaties == nullptr) return {};
  const layout::Layout& lay = layout.Layout();
  std::vector<base::Error> errs;
  for (const Treaty& t : treaties->Treaties)
    for (const std::string& f : t.Fields)
      if (catalogueField(f) && !lay.Maps(f))
        errs.push_back(base::Errorf("%s: treaty %s reads in-force field %s, which layout %q (%s) does not map",
                                    treaties->SourceFile, t.Name, f, lay.Name, lay.SourceFile));
  return base::Join(std::move(errs));
}

base::Error checkIULOptionIndices(const std::string& runReserves, const std::vector<projection::Line>& lines,
                                  const shared& s) {
  auto reserveFile = [&runReserves](const projection::Line& l) { return l.Reserves.empty() ? runReserves : l.Reserves; };
  std::set<std::string> skipped;
  if (s.settings && lines.size() < s.settings->Lines.size()) {
    std::set<std::string> chosen;
    for (const projection::Line& l : lines) chosen.insert(l.Name);
    for (const projection::Line& l : s.settings->Lines)
      if (!chosen.contains(l.Name) && projection::ProductTakesIndexedULOptionPricing(l.Product))
        skipped.insert(reserveFile(l));
  }
  std::set<std::string> checked;
  for (const projection::Line& line : lines) {
    const ReserveBasisPtr rb = lineEntry(s.resBasis, line.Name);
    if (!rb || rb->IULOptionIndices.empty()) continue;
    const std::string file = reserveFile(line);
    if (checked.contains(file) || skipped.contains(file)) continue;
    checked.insert(file);
    std::set<std::string> known;
    if (s.settings && s.settings->IndexLevels)
      known.insert(s.settings->IndexLevels->Indices.begin(), s.settings->IndexLevels->Indices.end());
    const bool allKnown = std::all_of(rb->IULOptionIndices.begin(), rb->IULOptionIndices.end(),
                                      [&known](const std::string& n) { return known.contains(n); });
    if (allKnown) continue;
    for (const projection::Line& other : lines) {
      if (!projection::ProductTakesIndexedULOptionPricing(other.Product) || reserveFile(other) != file) continue;
      base::Result<assumptions::Basis> b = assumptions::LoadBasisWith(other.Assumptions, basisOptions(s, other));
      if (!b) return lineErr(other.Name, b.error());
      for (std::string& n : b->IndexNames(projection::productOf(other.Product).blocks)) known.insert(std::move(n));
    }
    std::vector<std::string> names = rb->IULOptionIndices;
    std::sort(names.begin(), names.end());
    for (const std::string& n : names)
      if (!known.contains(n))
        return base::Errorf("%s: ag35_pricing.by_index: unknown indexed universal life index %q", file, n);
  }
  return {};
}

}  // namespace quorvelin::runner
