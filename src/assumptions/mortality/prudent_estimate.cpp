#include "assumptions/mortality/prudent_estimate.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "assumptions/mortality/decrement_files.h"
#include "assumptions/varying/varying.h"
#include "assumptions/varying/varying_tables.h"
#include "assumptions/varying/yearlist.h"
#include "base/format.h"
#include "base/strings.h"
#include "yamlx/checks.h"

namespace quorvelin::assumptions {

namespace {

constexpr std::string_view towardVettingNote =
    "prudent-estimate mortality on VM-20's grading and margins (9.C.6, 9.C.7): These calculations have not been "
    "vetted. Do not rely on them for valuation reporting.";

// "issue age 30" or "issue ages 30 to 60".
std::string towardAgesText(const issueAgeSpan& s) {
  if (s.lo == s.hi) return base::Sprintf("issue age %d", s.lo);
  return base::Sprintf("issue ages %d to %d", s.lo, s.hi);
}

// The year of an optional date of the block, 0 when absent or blank.
int64_t towardDateYear(const std::optional<std::string>& v, std::string_view key, std::vector<base::Error>& errs) {
  if (!v || base::TrimSpace(*v).empty()) return 0;
  base::Result<base::Date> d = yamlx::ParseDate(*v);
  if (!d) {
    errs.push_back(base::Errorf("%s: %w", key, d.error()));
    return 0;
  }
  if (d->Year() < 1900 || d->Year() > 2200) {
    errs.push_back(
        base::Errorf("%s: %w", key, base::Errorf("%s is outside %d-2200", base::TrimSpace(*v), 1900)));
    return 0;
  }
  return d->Year();
}

}  // namespace

void issueAgeSpan::add(int64_t x) {
  if (lo < 0 || x < lo) lo = x;
  hi = std::max(hi, x);
}

// ---- the grading ----------------------------------------------------------------------

vm20Grading::limits vm20Grading::limitsAt(int64_t x) const {
  limits l;
  const int64_t k = std::min(a, d);
  l.m = std::min(100 - x, k + b);
  if (l.m < 1) l.m = 0;
  l.z = std::min(100 - x, k + c);
  if (l.z < 1) l.z = 0;
  l.mp = e ? std::min(l.m, *e) : l.m;
  l.zp = g ? std::min(l.z, *g) : l.z;
  return l;
}

std::vector<double> vm20Grading::weights(int64_t x) const {
  if (industryOnly) return {};
  const limits l = limitsAt(x);
  const int64_t last = std::max(l.zp, l.mp);
  std::vector<double> w(static_cast<size_t>(last + 1), 0.0);
  for (int64_t t = 1; t <= last; t++)
    w[static_cast<size_t>(t - 1)] =
        t <= l.mp ? 1 : static_cast<double>(last - t + 1) / static_cast<double>(last - l.mp + 1);
  return w;
}

void vm20Grading::record(const SelectUltimateTable& t) {
  std::lock_guard lock(mu_);
  for (const SelectUltimateTable* blk : t.Blocks()) {
    if (blk->SelectPeriod == 0) continue;
    const auto [lo, hi] = issueAges(*blk);
    for (int64_t x = lo; x <= hi; x++) {
      const limits l = limitsAt(x);
      if (e && *e > l.m) cappedE_.add(x);
      if (g && *g > l.z) cappedG_.add(x);
      if (g && *g < l.mp) raisedG_.add(x);
    }
  }
}

std::vector<std::string> vm20Grading::capNotes() const {
  std::lock_guard lock(mu_);
  std::vector<std::string> out;
  constexpr std::string_view capped =
      "prudent-estimate mortality: the %s (policy year %d) is past the most VM-20 9.C.7.b.iv permits (%s) at %s; it "
      "is capped there";
  if (cappedE_.set())
    out.push_back(base::Sprintf(capped, "last year on company rates", e.value_or(0), "M", towardAgesText(cappedE_)));
  if (cappedG_.set())
    out.push_back(base::Sprintf(capped, "last year of the grading", g.value_or(0), "Z", towardAgesText(cappedG_)));
  if (raisedG_.set())
    out.push_back(base::Sprintf(
        "prudent-estimate mortality: the last year of the grading (policy year %d) is before the last year on "
        "company rates at %s; it is raised to that year",
        g.value_or(0), towardAgesText(raisedG_)));
  return out;
}

base::Result<std::shared_ptr<vm20Grading>> newVM20Grading(
    const std::function<const base::Result<std::vector<gradingRow>>&()>& rows, int64_t pct, int64_t d,
    std::optional<int64_t> e, std::optional<int64_t> g) {
  auto gr = std::make_shared<vm20Grading>();
  gr->d = d;
  gr->e = e;
  gr->g = g;
  if (pct < 20) {
    gr->industryOnly = true;
    return gr;
  }
  const base::Result<std::vector<gradingRow>>& table = rows();
  if (!table) return table.error();
  for (const gradingRow& r : *table)
    if (r.from <= pct) {
      gr->a = r.a;
      gr->b = r.b;
      gr->c = r.c;
    }
  return gr;
}

base::Result<std::vector<double>> weightsFile(std::string_view liabilityPath, std::string_view file) {
  constexpr std::string_view key = "mortality.toward.weights";
  // Read unbounded, so that a weight outside 0 to 1 is named by its policy year.
  pendingTable t;
  t.key = std::string(key);
  t.file.File = std::string(file);
  t.indexes = {"policy_year"};
  Varying<std::vector<double>> v;
  QV_TRY(v.readOwnTable(t, liabilityPath, true));
  const bool oneList = v.rules && v.rules->size() == 1 && v.rules->front().when.none() &&
                       v.rules->front().from.empty() && v.rules->front().ages.empty() && !v.rules->front().grid &&
                       !v.rules->front().read;
  if (!oneList) return base::Errorf("%s (%s): the weights vary by policy year only (policy_year,rate)", key, file);
  const std::vector<double>& w = v.rules->front().value;
  for (size_t i = 0; i < w.size(); i++)
    if (!(w[i] >= 0 && w[i] <= 1))
      return base::Errorf("%s (%s): policy year %d's weight %g is not from 0 to 1", key, file, i + 1, w[i]);
  return w;
}

// ---- the prudent estimate in force ----------------------------------------------------

void mortalityToward::improveFrom(std::vector<MortalityImprovement> values, bool flat) {
  if (flat && values.size() == 1) {
    improvement = std::move(values.front());
    return;
  }
  varying = std::move(values);
}

void mortalityToward::improveFrom(const Varying<MortalityImprovement>& built) {
  improveFrom(built.Values(), built.IsFlat());
}

void mortalityToward::say(const std::string& text) {
  std::lock_guard lock(mu_);
  if (std::find(said_.begin(), said_.end(), text) == said_.end()) said_.push_back(text);
}

std::vector<std::string> mortalityToward::warnings() const {
  std::vector<std::string> out = notes;
  if (grading)
    for (std::string& n : grading->capNotes()) out.push_back(std::move(n));
  std::lock_guard lock(mu_);
  out.insert(out.end(), said_.begin(), said_.end());
  return out;
}

dateFactorFunc mortalityToward::historical(int64_t y) {
  if (y == 0) return {};
  for (const MortalityImprovement& v : varying)
    if (!v.IsZero() && v.BaseYear != y) {
      say("prudent-estimate mortality: mortality improvement varies by policy, so each table's own date is not used: "
          "every rate is improved from the improvement's base year");
      return {};
    }
  if (!improvement || improvement->IsZero() || improvement->BaseYear == y) return {};
  const MortalityImprovement imp = *improvement;
  return [this, imp, y](Sex sex, bool keyedBySex) -> ageFunc {
    MortalityImprovement m = imp;
    if (m.Scale != nullptr && m.Scale->SexDistinct()) {
      if (!keyedBySex) {
        say("prudent-estimate mortality: the improvement scale is by sex and the mortality tables are not, so each "
            "table's own date is not used: every rate is improved from the improvement's base year");
        return {};
      }
      m = m.ForSex(sex);
      if (m.IsZero()) return {};
    }
    MortalityImprovement from;
    from.Rate = m.Rate;
    from.Scale = m.Scale;
    from.Type = ImprovementType::Generational;
    from.BaseYear = y;
    from = from.withFlatFactors();
    const int64_t b = imp.BaseYear;
    return [from, b](int64_t age) { return from.Factor(age, b, b); };
  };
}

tableLoader<SelectUltimateTable> mortalityToward::over(std::shared_ptr<blendedTables> tables,
                                                       tableLoader<SelectUltimateTable> company) {
  return [this, tables = std::move(tables),
          company = std::move(company)](std::string_view path) -> loadedTable<SelectUltimateTable> {
    const std::string p = base::TrimSpace(path);
    std::lock_guard lock(tables->mu_);
    if (auto it = tables->tables_.find(p); it != tables->tables_.end()) return {it->second, base::Error{}};
    std::shared_ptr<const SelectUltimateTable> com;
    if (!p.empty()) {
      loadedTable<SelectUltimateTable> got = company(p);
      if (got.err || got.table == nullptr) return got;
      com = std::move(got.table);
    }
    base::Result<SelectUltimateTable> blended = blend(com.get(), p);
    if (!blended) return {nullptr, blended.error()};
    auto t = std::make_shared<const SelectUltimateTable>(std::move(*blended));
    tables->tables_.emplace(p, t);
    return {t, base::Error{}};
  };
}

base::Result<SelectUltimateTable> mortalityToward::blend(const SelectUltimateTable* company, std::string_view file) {
  MortalityBlend b;
  b.IndustryImprovement = historical(indYear);
  b.Company = company;
  b.Industry = &industry;
  b.Weights = weights;
  b.CompanyMargin = cm;
  b.IndustryMargin = im;
  if (company != nullptr && weights) b.CompanyImprovement = historical(yearOf(comYear, file));
  const std::string name = company != nullptr ? base::Sprintf("%s toward %s", company->Name, industry.Name) : std::string(industry.Name);
  base::Result<SelectUltimateTable> t = b.Table(name);
  if (!t) return base::Errorf("%s: %w", "mortality.toward", t.error());
  if (grading && !grading->industryOnly && company != nullptr) grading->record(*t);
  return t;
}

base::Result<std::shared_ptr<mortalityToward>> build(const std::optional<towardFile>& f, std::string_view path,
                                                     const vm20Source& source) {
  if (!f) return std::shared_ptr<mortalityToward>();
  std::vector<base::Error> errs;
  static constexpr std::string_view marginWords[] = {"vm20", "none"};
  static constexpr std::string_view methodWords[] = {"buhlmann", "limited_fluctuation"};
  auto [margins, marginsErr] = optionalChoice(f->Margins, "mortality.toward.margins", "none", marginWords);
  if (marginsErr) errs.push_back(marginsErr);
  auto [method, methodErr] =
      optionalChoice(f->CredibilityMethod, "mortality.toward.credibility_method", "buhlmann", methodWords);
  if (methodErr) errs.push_back(methodErr);
  const std::string table = f->Table ? base::TrimSpace(f->Table->ref) : std::string();
  if (table.empty()) {
    if (!errs.empty()) return base::Join(std::move(errs));
    return std::shared_ptr<mortalityToward>();
  }

  auto t = std::make_shared<mortalityToward>();
  if (base::Result<SelectUltimateTable> ind = LoadSelectUltimateCSV(TablePath(path, table)); ind)
    t->industry = std::move(*ind);
  else
    errs.push_back(base::Errorf("%s: %w", "mortality.toward.table", ind.error()));

  const double cred = f->Credibility.value_or(0);
  if (!(cred >= 0 && cred <= 1))
    errs.push_back(base::Errorf("%s: %v is a share from 0 to 1 (0.96 is 96%%)", "mortality.toward.credibility", cred));
  t->comYear = towardDateYear(f->ExperienceDate, "mortality.toward.experience_date", errs);
  const int64_t tableYear = towardDateYear(f->TableDate, "mortality.toward.table_date", errs);
  t->indYear = yearOf(tableYear, table);

  const auto years = [&](const std::optional<int64_t>& v, std::string_view key) {
    if (v && *v < 0) errs.push_back(base::Errorf("%s: %d is a number of policy years, 0 or more", key, *v));
  };
  years(f->ClaimsDuration, "mortality.toward.claims_duration");
  years(f->CompanyTo, "mortality.toward.company_to");
  years(f->GradeTo, "mortality.toward.grade_to");
  const int64_t d = std::max<int64_t>(f->ClaimsDuration.value_or(0), 0);

  std::string weightSource = f->Weights ? base::TrimSpace(*f->Weights) : std::string();
  if (weightSource.empty()) weightSource = "vm20";
  const bool vm20Weights = weightSource == "vm20";
  std::string marginWord = margins;
  if (!f->Margins) marginWord = vm20Weights ? "vm20" : "none";
  // Halves away from zero; a credibility outside 0 to 1 was refused above.
  const int64_t pct = std::isfinite(cred) ? static_cast<int64_t>(std::round(std::clamp(cred, -1.0, 2.0) * 100)) : 0;

  if (vm20Weights) {
    base::Result<std::shared_ptr<vm20Grading>> g = newVM20Grading(source.grading, pct, d, f->CompanyTo, f->GradeTo);
    if (g) {
      t->grading = *g;
      t->weights = [gr = *g](int64_t x) { return gr->weights(x); };
    } else {
      errs.push_back(g.error());
    }
  } else {
    base::Result<std::vector<double>> w = weightsFile(path, weightSource);
    if (w) t->weights = [list = std::move(*w)](int64_t) { return list; };
    else errs.push_back(w.error());
  }

  if (marginWord == "vm20") {
    const base::Result<vm20MarginTables>& m = source.margins();
    if (m) {
      const vm20MarginTables* tables = &*m;  // kept for the process's life
      const bandTable* company =
          method == "limited_fluctuation" ? &tables->limitedFluctuation : &tables->buhlmann;
      t->cm = [company, pct](int64_t age) { return company->at(age, pct); };
      t->im = [tables](int64_t age) { return tables->industry.at(age, 0); };
      if (pct < 20) t->weights = nullptr;
    } else {
      errs.push_back(m.error());
    }
  }
  if (vm20Weights || marginWord == "vm20") t->notes.emplace_back(towardVettingNote);
  if (!errs.empty()) return base::Join(std::move(errs));
  return t;
}

}  // namespace quorvelin::assumptions
