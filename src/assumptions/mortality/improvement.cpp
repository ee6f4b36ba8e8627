#include "assumptions/mortality/improvement.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "assumptions/varying/block.h"
#include "assumptions/varying/borrow.h"
#include "assumptions/varying/standard_decl.h"
#include "assumptions/varying/yearlist.h"
#include "base/format.h"
#include "base/strconv.h"
#include "base/strings.h"
#include "yamlx/checks.h"
#include "yamlx/decode.h"

namespace quorvelin::assumptions {

template class Varying<MortalityImprovement>;

std::string String(ImprovementType t) { return t == ImprovementType::Static ? "static" : "generational"; }

base::Result<ImprovementType> parseImprovementType(std::string_view text) {
  const std::string w = base::ToLower(base::TrimSpace(text));
  if (w == "static") return ImprovementType::Static;
  if (w == "generation" || w == "generational") return ImprovementType::Generational;
  return yamlx::ChoiceError("type", text, {"generational", "static"});
}

double flatFactor(double rate, int64_t year, int64_t baseYear) {
  return std::pow(1 - rate, static_cast<double>(year - baseYear));
}

namespace {

// Holds i within 0 and last.
int64_t improvementClamp(int64_t i, int64_t last) { return std::clamp<int64_t>(i, 0, last); }

}  // namespace

double ImprovementScale::Rate(int64_t x, int64_t y) const {
  if (rates.empty()) return 0;
  const std::vector<double>& row = rates[static_cast<size_t>(
      improvementClamp(x - MinAge, static_cast<int64_t>(rates.size()) - 1))];
  if (row.empty()) return 0;
  return row[static_cast<size_t>(improvementClamp(y - MinYear, static_cast<int64_t>(row.size()) - 1))];
}

std::vector<const stdTabled*> ImprovementScale::standardTables() const {
  if (keyed == nullptr) return {};
  return {keyed.get()};
}

base::Error ErrSexDistinctScale(const ImprovementScale& s) {
  return base::Errorf("%s: a sex-distinct improvement scale can't be read here, as no policy sex picks its rates",
                      s.Name);
}

MortalityImprovement MortalityImprovement::withFlatFactors() const {
  if (Scale != nullptr || Rate == 0) return *this;
  auto f = std::make_shared<flatFactors>();
  f->rate = Rate;
  f->baseYear = BaseYear;
  for (size_t i = 0; i < improvementYears; i++)
    f->factors[i] = flatFactor(Rate, f->first + static_cast<int64_t>(i), BaseYear);
  MortalityImprovement m = *this;
  m.flat = std::move(f);
  return m;
}

double MortalityImprovement::Factor(int64_t x, int64_t y, int64_t v) const {
  if (Scale == nullptr && Rate == 0) return 1;
  if (Type == ImprovementType::Static) y = v;
  if (LastYear != 0 && y > LastYear) y = LastYear;
  if (Years != 0 && y > v + Years) y = v + Years;
  if (Scale == nullptr) {
    if (flat != nullptr && flat->rate == Rate && flat->baseYear == BaseYear) {
      const int64_t i = y - flat->first;
      if (i >= 0 && i < static_cast<int64_t>(improvementYears)) return flat->factors[static_cast<size_t>(i)];
    }
    return flatFactor(Rate, y, BaseYear);
  }
  const ImprovementScale& s = *Scale;
  if (s.SexDistinct()) throw base::InternalError(ErrSexDistinctScale(s).Message());
  if (s.cumByAge.empty()) return 1;
  const auto& row =
      s.cumByAge[static_cast<size_t>(improvementClamp(x - s.MinAge, static_cast<int64_t>(s.cumByAge.size()) - 1))];
  const int64_t last = static_cast<int64_t>(improvementYears) - 1;
  return row[static_cast<size_t>(improvementClamp(y - improvementFirstYear, last))] /
         row[static_cast<size_t>(improvementClamp(BaseYear - improvementFirstYear, last))];
}

MortalityImprovement MortalityImprovement::ForSex(Sex sex) const {
  if (Scale == nullptr || !Scale->SexDistinct()) return *this;
  MortalityImprovement m;
  m.Type = Type;
  m.BaseYear = BaseYear;
  if (auto it = Scale->bySex.find(sex); it != Scale->bySex.end()) {
    m = *this;
    m.Scale = it->second;
  }
  return m;
}

MortalityImprovement MortalityImprovement::ViewForSex(Sex sex) const {
  const ImprovementScale* scale = Scale.get();
  if (Scale != nullptr && Scale->SexDistinct()) {
    auto it = Scale->bySex.find(sex);
    if (it == Scale->bySex.end()) {
      MortalityImprovement m;
      m.Type = Type;
      m.BaseYear = BaseYear;
      return m;
    }
    scale = it->second.get();
  }
  // Field by field: a whole copy would count the shared parts up and down.
  MortalityImprovement m;
  m.Rate = Rate;
  m.Scale = BorrowHeld(scale);
  m.Type = Type;
  m.BaseYear = BaseYear;
  m.LastYear = LastYear;
  m.Years = Years;
  m.flat = Borrow(flat);
  return m;
}

base::Outcome<MortalityImprovement> build(const improvementFile& f, const scaleLoader& load) {
  std::vector<base::Error> errs;
  MortalityImprovement m;
  if (f.Rate && f.Scale) {
    errs.push_back(base::New("give rate or scale, not both"));
  } else if (f.Rate) {
    m.Rate = *f.Rate;
    if (!(m.Rate > -1 && m.Rate < 1)) errs.push_back(base::New("rate must be between -1 and 1"));
  } else if (f.Scale) {
    base::Result<std::shared_ptr<const ImprovementScale>> s = load(f.Scale->ref);
    if (s) m.Scale = std::move(*s);
    else errs.push_back(base::Errorf("scale: %w", s.error()));
  }
  if (f.Type) {
    base::Result<ImprovementType> t = parseImprovementType(*f.Type);
    if (t) m.Type = *t;
    else errs.push_back(t.error());
  }
  if (f.BaseYear) {
    m.BaseYear = *f.BaseYear;
    if (m.BaseYear < 1900 || m.BaseYear > 2200)
      errs.push_back(base::Errorf("base_year %d is outside %d-2200", m.BaseYear, 1900));
  }
  // A whole part is taken only from a value the range holds, so no cast
  // meets a number beyond int64.
  const auto whole = [](double v) { return std::isfinite(v) && std::abs(v) < 1e15 ? static_cast<int64_t>(v) : 0; };
  if (f.LastYear) {
    const double v = *f.LastYear;
    m.LastYear = whole(v);
    if (v != std::trunc(v) || !std::isfinite(v))
      errs.push_back(base::Errorf("last_year %v is not a whole calendar year", v));
    else if (v < 1900 || v > 2300)
      errs.push_back(base::Errorf("last_year %v is outside %d-%d", v, 1900, 2300));
    else if (f.BaseYear && m.LastYear < *f.BaseYear)
      errs.push_back(base::Errorf("last_year %d is before base_year %d", m.LastYear, int64_t{*f.BaseYear}));
  }
  if (f.Years) {
    const double v = *f.Years;
    m.Years = whole(v);
    if (f.LastYear) errs.push_back(base::New("give years or last_year, not both"));
    else if (v != std::trunc(v) || !std::isfinite(v))
      errs.push_back(base::Errorf("years %v is not a whole number of years", v));
    else if (v < 1 || v > 400)
      errs.push_back(base::Errorf("years %v is outside 1-%d", v, 400));
  }
  if (!errs.empty()) return base::Outcome<MortalityImprovement>(std::move(m), base::Join(std::move(errs)));
  return m.withFlatFactors();
}

std::shared_ptr<const ImprovementScale> scaleOfGrid(std::string name, const stdGrid& g) {
  auto s = std::make_shared<ImprovementScale>();
  s->Name = std::move(name);
  s->MinAge = g.ax[0].first;
  s->MinYear = g.ax[1].first;
  const size_t n1 = static_cast<size_t>(std::max(g.ax[0].n, 1)), n2 = static_cast<size_t>(std::max(g.ax[1].n, 1));
  s->rates.resize(n1);
  s->cumByAge.resize(n1);
  for (size_t a = 0; a < n1; a++) {
    std::vector<double>& row = s->rates[a];
    row.assign(g.cells.begin() + static_cast<std::ptrdiff_t>(a * n2),
               g.cells.begin() + static_cast<std::ptrdiff_t>(a * n2 + n2));
    std::array<double, improvementYears>& c = s->cumByAge[a];
    c[0] = 1;
    for (size_t k = 1; k < improvementYears; k++) {
      const int64_t t = improvementFirstYear + static_cast<int64_t>(k) - s->MinYear;
      const double r = row[static_cast<size_t>(improvementClamp(t, static_cast<int64_t>(n2) - 1))];
      c[k] = (1 - r) * c[k - 1];
    }
  }
  return s;
}

std::shared_ptr<const ImprovementScale> improvementScaleOf(std::string name, const stdTable& t) {
  if (t.tab->cols.empty() && t.grids.size() == 1) return scaleOfGrid(std::move(name), *t.grids.front());
  auto s = std::make_shared<ImprovementScale>();
  s->Name = name;
  auto k = std::make_shared<stdKeyed<std::shared_ptr<const ImprovementScale>>>();
  k->tab = t.tab;
  k->whens = t.whens;
  for (size_t i = 0; i < t.grids.size(); i++) {
    std::shared_ptr<const ImprovementScale> one = scaleOfGrid(name, *t.grids[i]);
    // The key column is sex alone, so every block names a sex; the first
    // block of a sex is the one a policy of that sex reads.
    if (i < t.whens.size() && t.whens[i].sex) s->bySex.emplace(*t.whens[i].sex, one);
    k->vals.push_back(std::move(one));
  }
  s->keyed = std::move(k);
  return s;
}

base::Result<std::shared_ptr<const ImprovementScale>> LoadImprovementScaleCSV(std::string_view ref) {
  QV_ASSIGN_OR_RETURN(stdTable t, readStandard(ref, stdSpecs().improvement));
  return improvementScaleOf(std::string(splitTableRef(ref).first), t);
}

scaleLoader cachedScales(std::string_view path) {
  const tableLoader<ImprovementScale> scales =
      cached<ImprovementScale>(std::string(path), [](std::string_view resolved) -> loadedTable<ImprovementScale> {
        base::Result<std::shared_ptr<const ImprovementScale>> s = LoadImprovementScaleCSV(resolved);
        if (!s) return {nullptr, s.error()};
        return {*s, base::Error{}};
      });
  return [scales](std::string_view ref) -> base::Result<std::shared_ptr<const ImprovementScale>> {
    loadedTable<ImprovementScale> got = scales(ref);
    if (got.err) return got.err;
    return got.table;
  };
}

base::Result<MortalityImprovement> ReadImprovement(std::string_view yaml, std::string_view path) {
  improvementFile f;
  QV_TRY(yamlx::Decode(yaml, f));
  base::Outcome<MortalityImprovement> m = build(f, cachedScales(path));
  if (!m.ok()) return m.error();
  return std::move(m).value();
}

}  // namespace quorvelin::assumptions
