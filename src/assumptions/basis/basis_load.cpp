// The liability basis loader: the file read with its chain and layers, the
// blocks the loader reads itself built into the Basis, and every problem
// collected into its group.

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "assumptions/basis/basis.h"
#include "assumptions/basis/liability_file.h"
#include "assumptions/basis/liability_keys.h"
#include "assumptions/mortality/decrement_files.h"
#include "assumptions/mortality/improvement_rules.h"
#include "assumptions/mortality/prudent_estimate.h"
#include "assumptions/varying/block.h"
#include "assumptions/varying/varying_tables.h"
#include "base/format.h"
#include "base/path.h"
#include "base/strings.h"
#include "yamlx/decode.h"
#include "yamlx/errors.h"
#include "yamlx/extends.h"

namespace quorvelin::assumptions {

namespace {

constexpr std::string_view notReadYet = "%s: this version does not read this block yet";

// The failures of the blocks, each with its key, in the order met.
struct blockFailures {
  std::vector<base::Error> errs;
  std::vector<std::string> keys;

  void add(std::string key, base::Error err) {
    errs.push_back(std::move(err));
    keys.push_back(std::move(key));
  }
};

// The first file error met inside the error, depth first: that error
// itself, not the wrapping around it.
base::Error firstFileError(const base::Error& err) {
  if (!err) return {};
  if (dynamic_cast<const yamlx::FileError*>(err.node()) != nullptr) return err;
  for (const base::Error& cause : err.node()->Causes()) {
    if (base::Error found = firstFileError(cause)) return found;
  }
  return {};
}

bool keyChar(char c, bool dotToo) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         (dotToo && c == '.');
}

// The blocks a product may require that the loader puts in place empty.
bool requiredBlockName(std::string_view name) {
  static constexpr std::string_view names[] = {"endowment",           "account_value",
                                               "universal_life",      "fixed_indexed_annuity",
                                               "indexed_universal_life", "interest_sensitive_whole_life"};
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

std::optional<yamlx::AnyValue>* blockField(liabilityFile& f, std::string_view name) {
  if (name == "account_value") return &f.account_value;
  if (name == "universal_life") return &f.universal_life;
  if (name == "fixed_indexed_annuity") return &f.fixed_indexed_annuity;
  if (name == "indexed_universal_life") return &f.indexed_universal_life;
  if (name == "interest_sensitive_whole_life") return &f.interest_sensitive_whole_life;
  return nullptr;
}

MonthlyMethod monthlyOf(block& req, const std::optional<std::string>& written, std::string_view key) {
  if (!written) return MonthlyMethod::Exponential;
  base::Result<MonthlyMethod> m = parseMonthlyMethod(key, *written);
  if (!m) {
    req.errs.push_back(m.error());
    return MonthlyMethod::Exponential;
  }
  return *m;
}

// The mortality block (absent counts as empty): the scalars, the grade-off,
// the monthly conversion, then the improvement, the prudent-estimate blend
// and the table of each rule. Tables and scales are read once per load.
void loadMortality(mortalityFile& m, const std::string& path, block& req, blockFailures& failed, Basis& b,
                   scenarioSource& sink) {
  b.MortalityScalar = optional(req, std::move(m.scalar), "mortality.scalar", 1.0);
  b.MortalityAdditive = optional(req, std::move(m.additive), "mortality.additive", 0.0);
  base::Outcome<std::optional<RatedAgeGrading>> grading = build(m.rated_age_grade_off);
  if (grading.has_value()) b.MortalityRatedAgeGradeOff = std::move(*grading);
  if (grading.error()) req.errs.push_back(grading.error());
  b.MortalityMonthly = monthlyOf(req, m.monthly_conversion, "mortality.monthly_conversion");

  // The improvement: one rule of no improvement when not given.
  Varying<MortalityImprovement> improvement;
  base::Error improvementErr;
  if (m.improvement) {
    // The converted input keeps its builder for the blocks read per policy:
    // the builder holds its own scale loader, never one of this frame.
    m.improvement->name = "mortality.improvement";
    std::tie(improvement, improvementErr) = convertImprovement(*m.improvement, path);
  } else {
    rule<MortalityImprovement> none;
    improvement.rules =
        std::make_shared<const std::vector<rule<MortalityImprovement>>>(std::vector{std::move(none)});
  }

  // The prudent-estimate blend.
  std::shared_ptr<mortalityToward> toward;
  if (m.toward) {
    base::Result<std::shared_ptr<mortalityToward>> t = build(m.toward, path);
    if (t) toward = std::move(*t);
    else failed.add("mortality.toward", t.error());
  }
  if (toward && !improvementErr) toward->improveFrom(improvement);

  tableLoader<SelectUltimateTable> company = cached<SelectUltimateTable>(
      path, [](std::string_view ref) -> loadedTable<SelectUltimateTable> {
        base::Result<SelectUltimateTable> t = LoadSelectUltimateCSV(ref);
        if (!t) return {nullptr, t.error()};
        return {std::make_shared<const SelectUltimateTable>(std::move(*t)), base::Error{}};
      });
  auto noDeaths = std::make_shared<const SelectUltimateTable>(SelectUltimateTable::noDeaths());
  tableLoader<SelectUltimateTable> reader = blankAs<SelectUltimateTable>(noDeaths, company);
  if (toward) {
    reader = toward->over(std::make_shared<blendedTables>(), blankNone<SelectUltimateTable>(company));
  }

  if (m.table) {
    m.table->name = "mortality.table";
    auto read = [&reader](const TableRef& ref) -> base::Result<std::shared_ptr<const SelectUltimateTable>> {
      loadedTable<SelectUltimateTable> got = reader(ref.ref);
      if (got.err) return got.err;
      return got.table;
    };
    auto [tables, err] = mapVarying<std::shared_ptr<const SelectUltimateTable>, TableRef>(read, *m.table);
    if (err) failed.add("mortality.table", base::Errorf("mortality.table: %w", err));
    else b.MortalityTable = std::move(tables);
  } else if (!toward) {
    rule<std::shared_ptr<const SelectUltimateTable>> one;
    one.value = noDeaths;
    b.MortalityTable.rules = std::make_shared<const std::vector<rule<std::shared_ptr<const SelectUltimateTable>>>>(
        std::vector{std::move(one)});
    b.MortalityTable.name = "no mortality table (no deaths)";
    b.NoMortalityTable = true;
  } else {
    base::Result<SelectUltimateTable> t = toward->blend(nullptr, "");
    if (!t) {
      failed.add("mortality.toward", t.error());
    } else {
      rule<std::shared_ptr<const SelectUltimateTable>> one;
      one.value = std::make_shared<const SelectUltimateTable>(std::move(*t));
      b.MortalityTable.rules =
          std::make_shared<const std::vector<rule<std::shared_ptr<const SelectUltimateTable>>>>(
              std::vector{std::move(one)});
    }
  }
  if (toward) {
    for (const std::string& w : toward->warnings()) sink.warn("%s", w);
    b.PrudentMortality = true;
  }
  b.Improvement = std::move(improvement);
  if (improvementErr) failed.add("mortality.improvement", base::Errorf("mortality.improvement: %w", improvementErr));
}

// A later product block, when present, refused whole at its step.
void refuseBlock(const std::optional<yamlx::AnyValue>& written, std::string_view key, blockFailures& failed) {
  if (written) failed.add(std::string(key), base::Errorf(notReadYet, key));
}

}  // namespace

bool mentionsKey(std::string_view msg, std::string_view key) {
  if (key.empty()) return false;
  for (size_t at = msg.find(key); at != std::string_view::npos; at = msg.find(key, at + 1)) {
    const bool startsOk = at == 0 || !keyChar(msg[at - 1], true);
    const size_t end = at + key.size();
    const bool endsOk = end == msg.size() || !keyChar(msg[end], false);
    if (startsOk && endsOk) return true;
  }
  return false;
}

std::vector<base::Error> explainShortLists(std::vector<base::Error> failures,
                                           const std::vector<yamlx::ShortList>& shortLists,
                                           std::string_view liabilityPath) {
  if (shortLists.empty()) return failures;
  std::vector<base::Error> flat;
  for (const base::Error& e : failures) {
    for (base::Error& one : yamlx::Flatten(e)) flat.push_back(std::move(one));
  }
  constexpr std::string_view ending = ".strategies";
  for (const yamlx::ShortList& s : shortLists) {
    if (s.Key.size() <= ending.size() || !s.Key.ends_with(ending)) continue;
    const std::string blockKey = s.Key.substr(0, s.Key.size() - ending.size());
    std::vector<std::string> noted;
    std::vector<base::Error> kept;
    for (base::Error& e : flat) {
      const std::string msg = e.Message();
      bool removed = false;
      for (const std::string& name : s.Left) {
        if (msg == base::Sprintf("%s.default_premium_allocation: %s is not in strategies", blockKey, name)) {
          noted.push_back(name);
          removed = true;
          break;
        }
      }
      if (!removed) kept.push_back(std::move(e));
    }
    flat = std::move(kept);
    if (noted.empty()) continue;
    base::Result<std::string> rel = base::filepath::Rel(base::filepath::Dir(liabilityPath), s.File);
    const std::string file = rel ? *rel : s.File;
    flat.push_back(base::Errorf(
        "%s: the strategies list in %s replaces the base list (lists replace under extends); it leaves out %s, "
        "which %s.default_premium_allocation uses: list every strategy, or leave %s out to keep the base's",
        s.Key, file, base::EnglishList(noted, "and"), blockKey, s.Key));
  }
  return flat;
}

void refuseReducedPaidUp(block& req, const liabilityFile& f) {
  if (f.rpu_election) {
    // Given as 0 everywhere it has no effect; a value read per record may be anything.
    bool refuse = f.rpu_election->ReadsInforce();
    if (f.rpu_election->rules) {
      for (const rule<double>& r : *f.rpu_election->rules) {
        if (r.value != 0 || r.rowMiss() || std::any_of(r.ages.begin(), r.ages.end(), [](double a) { return a != 0; }))
          refuse = true;
      }
    }
    if (refuse) req.errs.push_back(base::Errorf("%s: %s", "rpu_election", noReducedPaidUp));
  }
  if (f.rpu_basis) req.errs.push_back(base::Errorf("%s: %s", "rpu_basis", noReducedPaidUp));
  if (f.rpu_min_premium_years) req.errs.push_back(base::Errorf("%s: %s", "rpu_min_premium_years", noReducedPaidUp));
}

base::Result<Basis> LoadBasisWith(const std::string& path, const LoadOptions& opts) {
  // 1-2. The file form, read with its chain and layers.
  liabilityFile f;
  yamlx::Options read = liabilityOptions();
  read.Layers = opts.Layers;
  base::Outcome<yamlx::Loaded> loaded = yamlx::LoadWith(path, read, f);
  base::Error decodeErr;
  if (!loaded.ok()) {
    if (!loaded.has_value() || !yamlx::completeDecode(loaded.error())) return loaded.error();
    decodeErr = loaded.error();
  }
  const yamlx::Loaded& file = *loaded;
  const yamlx::DecodeErrors* decoded = decodeErr ? base::As<yamlx::DecodeErrors>(decodeErr) : nullptr;

  // 3. The product's required blocks, empty where the file lacks them.
  for (const std::string& name : opts.Blocks) {
    if (!requiredBlockName(name)) continue;
    if (name == "endowment") {
      if (!f.endowment) f.endowment.emplace();
      continue;
    }
    std::optional<yamlx::AnyValue>* field = blockField(f, name);
    if (field != nullptr && !*field) *field = yamlx::AnyValue{yamlx::Node::Map(path)};
  }

  // 4. The provenance.
  Basis b;
  b.Name = f.basis_name.value_or("");
  b.SourceFile = path;
  b.SourceFiles = file.Sources;
  b.FormatVersion = file.Version > 0 ? file.Version : 1;
  b.Warnings = file.Warnings;
  b.InputFiles = file.Paths;
  b.SourceSHA256 = file.File.SHA256;
  if (opts.ScenarioFromProjection) b.ProjectionInterestRates = opts.InterestRates;

  block req{.key = "", .errs = {}, .declared = &declaredBlanksOf<liabilityFile>()};
  blockFailures failed;
  scenarioSource sink;  // the blocks' warnings, each text once

  // 5. The discount rate.
  b.DiscountRate = f.discount_rate.value_or(req.declaredNumericDefault<double>("discount_rate", 0.0));

  // 6. Rate tables in place of lists, then every from_table table.
  resolveRateTables(f, req, path);
  for (base::Error& e : resolveTables(f, path)) req.errs.push_back(std::move(e));

  // 7. The lapse lists.
  b.LapseByPolicyYear = optional(req, std::move(f.lapse.rates_by_policy_year), "lapse.rates_by_policy_year",
                                 std::vector<double>{});
  b.PaidUpLapseByPolicyYear = optional(req, std::move(f.paid_up_lapse.rates_by_policy_year),
                                       "paid_up_lapse.rates_by_policy_year", std::vector<double>{});

  // 8. Reduced paid-up.
  refuseReducedPaidUp(req, f);

  // 9. Maturity, the horizon lapse and extended term.
  b.MaturityAge = optional(req, std::move(f.maturity_age), "maturity_age", 0.0);
  b.LapseAtHorizon = switchOr(f.lapse_at_horizon, false);
  b.ETIElection = optional(req, std::move(f.eti_election), "eti_election", 0.0);
  b.ETIMortalityScalar = given(req, std::move(f.eti_mortality_scalar), "eti_mortality_scalar");
  b.ETIAmount = choice(req, f.eti_amount, "eti_amount", "face_less_debt", {"face_less_debt", "face"}) == "face"
                    ? ETIAmount::Face
                    : ETIAmount::FaceLessDebt;

  // 10. The rest of the lapse blocks.
  b.LapseScalar = optional(req, std::move(f.lapse.scalar), "lapse.scalar", 1.0);
  b.LapseAdditive = optional(req, std::move(f.lapse.additive), "lapse.additive", 0.0);
  b.PaidUpLapseScalar = optional(req, std::move(f.paid_up_lapse.scalar), "paid_up_lapse.scalar", 1.0);
  b.PaidUpLapseAdditive = optional(req, std::move(f.paid_up_lapse.additive), "paid_up_lapse.additive", 0.0);
  b.LapseSkew =
      optional(req, std::move(f.lapse.skew_by_policy_year), "lapse.skew_by_policy_year", std::vector<double>{});
  b.LapseBeforePremium = choice(req, f.lapse.on_due_date, "lapse.on_due_date", "after_premium",
                                {"after_premium", "before_premium"}) == "before_premium";
  b.LapseMonthly = monthlyOf(req, f.lapse.monthly_conversion, "lapse.monthly_conversion");

  // 11. Expenses.
  expensesFile& x = f.expenses;
  b.ExpensePerPolicyPA = optional(req, std::move(x.per_policy_annual), "expenses.per_policy_annual", 0.0);
  b.ExpensePctPremium = optional(req, std::move(x.pct_of_premium), "expenses.pct_of_premium", 0.0);
  b.ExpensePctAV = optional(req, std::move(x.pct_of_av), "expenses.pct_of_av", 0.0);
  b.PremiumTax = optional(req, std::move(x.premium_tax), "expenses.premium_tax", 0.0);
  b.ExpenseInflation = optional(req, std::move(x.inflation), "expenses.inflation", 0.0);
  b.AcqPerPolicy = optional(req, std::move(x.acquisition.per_policy), "expenses.acquisition.per_policy", 0.0);
  b.AcqPer1000Face =
      optional(req, std::move(x.acquisition.per_1000_face), "expenses.acquisition.per_1000_face", 0.0);
  b.AcqPctFirstYear = optional(req, std::move(x.acquisition.pct_of_first_year_premium),
                               "expenses.acquisition.pct_of_first_year_premium", 0.0);

  // 12. Commissions.
  commissionsFile& c = f.commissions;
  b.CommissionUpfront = optional(req, std::move(c.upfront_pct_of_premium), "commissions.upfront_pct_of_premium", 0.0);
  b.CommissionTrail = optional(req, std::move(c.trail_pct_of_premium_by_policy_year),
                               "commissions.trail_pct_of_premium_by_policy_year", std::vector<double>{});
  b.CommissionUpfrontPctAV = optional(req, std::move(c.upfront_pct_of_av), "commissions.upfront_pct_of_av", 0.0);
  b.CommissionTrailPctAV = optional(req, std::move(c.trail_pct_of_av_by_policy_year),
                                    "commissions.trail_pct_of_av_by_policy_year", std::vector<double>{});
  if (c.chargebacks) {
    // The built block comes back even with an error. Its problems are the
    // file's own inputs, so they join the collector's: the block does not
    // fail as a whole, and checks that name it still speak.
    auto [built, err] = c.chargebacks->build();
    b.Chargebacks = std::move(built);
    for (base::Error& e : base::Unjoin(err)) req.errs.push_back(std::move(e));
  }

  // 13. Mortality.
  loadMortality(f.mortality, path, req, failed, b, sink);

  // 14. The post-level term, checked against the mortality tables.
  if (f.post_level_term) {
    auto [built, err] = build(*f.post_level_term);
    if (err) failed.add("post_level_term", err);
    else b.PostLevelTerm = std::move(built);
    if (f.post_level_term->shock_lapse_per_jump_ratio) {
      sink.warn(
          "post_level_term.shock_lapse_per_jump_ratio: the shock lapse is now min(shock_lapse_max, "
          "shock_lapse_per_jump_ratio × (jump ratio − 1)), 0 at a jump ratio of 1; a value fitted to the old "
          "formula (× jump ratio) needs re-fitting");
    }
  }
  if (base::Error err = checkSelect(b.PostLevelTerm ? &*b.PostLevelTerm : nullptr, b.MortalityTable)) {
    failed.add("post_level_term", err);
  }

  // 15. The benefit values, each built rule by rule.
  if (f.cash_values) {
    auto [built, err] = buildCashValues(*f.cash_values);
    if (err) failed.add("cash_values", err);
    else b.CashValues = std::move(built);
  }
  if (f.death_benefit) {
    auto [built, err] = buildDeathBenefits(*f.death_benefit);
    if (err) failed.add("death_benefit", err);
    else b.DeathBenefit = std::move(built);
  }
  if (f.limited_death_benefit) {
    auto [built, err] = buildLimitedDeathBenefits(*f.limited_death_benefit);
    if (err) failed.add("limited_death_benefit", err);
    else b.LimitedDeathBenefit = std::move(built);
  }
  if (f.accidental_death_share) {
    auto [built, err] = buildAccidentalShares(*f.accidental_death_share);
    if (err) failed.add("accidental_death_share", err);
    else b.AccidentalDeathShare = std::move(built);
  }

  // 16. The accidental share default.
  defaultAccidentalShare(b);

  // 17. The account value: not read by this version.
  refuseBlock(f.account_value, "account_value", failed);

  // 18. The secondary-guarantee lapse keys go to a universal life block.
  if ((f.lapse.when_guaranteed_zero_av_by_policy_year || f.lapse.scalar_while_guaranteed) && !f.universal_life &&
      !f.indexed_universal_life) {
    failed.add("lapse.when_guaranteed_zero_av_by_policy_year",
               base::Errorf("lapse.when_guaranteed_zero_av_by_policy_year and lapse.scalar_while_guaranteed apply "
                            "to universal life secondary guarantees (a universal_life or indexed_universal_life "
                            "block)"));
  }

  // 19. The remaining product blocks: not read by this version.
  refuseBlock(f.universal_life, "universal_life", failed);
  refuseBlock(f.fixed_indexed_annuity, "fixed_indexed_annuity", failed);
  refuseBlock(f.interest_sensitive_whole_life, "interest_sensitive_whole_life", failed);
  refuseBlock(f.indexed_universal_life, "indexed_universal_life", failed);
  if (f.premium) {
    // The built block comes back even with an error; the basis keeps it only without one.
    base::Outcome<assumptions::Premium> built = f.premium->build(path);
    if (built.error()) failed.add("premium", built.error());
    else b.Premium = std::make_shared<const assumptions::Premium>(std::move(*built));
  }
  refuseBlock(f.dividends, "dividends", failed);
  if (f.endowment) {
    // The built block comes back even with an error.
    base::Outcome<assumptions::Endowment> built = f.endowment->build(&sink);
    if (built.error()) failed.add("endowment", built.error());
    else b.Endowment = std::make_shared<const assumptions::Endowment>(std::move(*built));
  }
  refuseBlock(f.riders, "riders", failed);
  refuseBlock(f.policy_loans, "policy_loans", failed);

  // 20. The policy loans' interest scenarios.
  settleLoanScenarios(b, opts);

  // 21. The dynamic lapse.
  if (f.lapse.dynamic) {
    f.lapse.dynamic->name = "lapse.dynamic";
    auto [conv, err] = mapVarying<std::shared_ptr<const DynamicLapse>, std::shared_ptr<const dynamicLapseFile>>(
        buildDynamicLapse, *f.lapse.dynamic);
    if (err) failed.add("lapse.dynamic", base::Errorf("lapse.dynamic: %w", err));
    else b.DynamicLapse = std::move(conv);
  }

  // 22. The block failures.
  std::vector<base::Error> blocks = explainShortLists(failed.errs, file.ShortLists, path);

  // 23. The collector's errors, less the missing keys that a decoding error explains.
  std::vector<std::string> failedKeys = failed.keys;
  std::vector<base::Error> required;
  std::vector<std::string> missingKeys;
  for (const base::Error& e : req.errs) {
    if (const yamlx::MissingError* m = base::As<yamlx::MissingError>(e)) {
      if (decoded != nullptr && decoded->Dropped(m->Key)) continue;
      missingKeys.push_back(m->Key);
    }
    required.push_back(e);
  }
  failedKeys.insert(failedKeys.end(), missingKeys.begin(), missingKeys.end());
  if (decoded != nullptr) failedKeys.insert(failedKeys.end(), decoded->Keys.begin(), decoded->Keys.end());

  // 24. Operators that found nothing, tables left unread.
  std::vector<base::Error> late;
  std::vector<std::string> lateNotes;
  for (const operatorReport& r : {unusedOperators(f), unusedOperators(b)}) {
    for (const base::Error& e : r.errors) {
      const std::string msg = e.Message();
      if (std::none_of(late.begin(), late.end(), [&](const base::Error& o) { return o.Message() == msg; }))
        late.push_back(e);
    }
    lateNotes.insert(lateNotes.end(), r.notes.begin(), r.notes.end());
  }
  for (base::Error& e : PendingTables(f)) late.push_back(std::move(e));
  b.Operators = file.Operators;
  b.Operators.insert(b.Operators.end(), lateNotes.begin(), lateNotes.end());

  // 25. The product's check, then the basis's own validation (validation's
  // errors listed first); an error about a key that failed already is
  // dropped, since the failure reports that key.
  std::vector<base::Error> checkErrs;
  if (opts.Check) checkErrs = yamlx::Flatten(opts.Check(b));
  std::vector<base::Error> validation = yamlx::Flatten(b.validate());
  std::vector<base::Error> all = validation;
  all.insert(all.end(), checkErrs.begin(), checkErrs.end());
  std::vector<base::Error> checks;
  std::vector<base::Error> product;
  for (const base::Error& e : all) {
    const std::string msg = e.Message();
    if (std::any_of(failedKeys.begin(), failedKeys.end(), [&](const std::string& k) { return mentionsKey(msg, k); }))
      continue;
    if (std::find(checkErrs.begin(), checkErrs.end(), e) != checkErrs.end()) product.push_back(e);
    else checks.push_back(e);
  }

  // 26. The keys.
  std::vector<base::Error> keys;
  if (decoded != nullptr) keys = decoded->Errs;
  keys.insert(keys.end(), late.begin(), late.end());

  // 27. The groups; a file error anywhere is returned alone.
  std::vector<yamlx::LayerErrors> groups = {
      {"keys", std::move(keys)},         {"required keys", std::move(required)},
      {"assumption blocks", std::move(blocks)}, {"checks", std::move(checks)},
      {"product", std::move(product)},
  };
  for (const yamlx::LayerErrors& g : groups) {
    for (const base::Error& e : g.Errs) {
      if (base::Error fe = firstFileError(e)) return fe;
    }
  }
  if (base::Error err = yamlx::Layered(path, std::move(groups))) return err;

  // 28. The blocks' warnings, then the loans' cash-value warnings.
  for (std::string& w : sink.Warnings) b.Warnings.push_back(std::move(w));
  for (std::string& w : b.loanCashValueWarnings()) b.Warnings.push_back(std::move(w));
  b.ScenariosFromProjection = opts.ScenarioFromProjection;
  return b;
}

}  // namespace quorvelin::assumptions
