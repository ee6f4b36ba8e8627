// Prudent-estimate mortality: company experience tables graded toward an
// industry table on weights by issue age and policy year, each side brought
// from its own date to the improvement's base year and loaded with its
// VM-20 margin.
//
//   mortality:
//     table: company.csv
//     toward: {table: industry.csv, credibility: 0.5, claims_duration: 10}
//
//   QV_ASSIGN_OR_RETURN(std::shared_ptr<mortalityToward> t, build(block.toward, "lob/basis.yaml"));
//   if (t) {
//     t->improveFrom(values, flat);
//     auto tables = std::make_shared<blendedTables>();
//     auto load = t->over(tables, cached(path, companyReader));  // a company path to its blended table
//     loadedTable<SelectUltimateTable> m = load("company.csv");
//     warnings = t->warnings();
//   }
//
// Credibility is typed by the user, never computed. With VM-20's weights
// the company rates run to policy year M, grade in equal steps to year Z
// and the industry rates apply alone after (VM-20 9.C.7); with VM-20's
// margins each side's rate is raised by its margin by attained age (9.C.6).
//
// The prescribed VM-20 tables (the grading table and the three margin
// tables) are read from the program's built-in table set once per process,
// keeping their error; this build ships none of them until the published
// tables are supplied, so reading one fails with an opening error that
// names its path. Their readers take any file set, so that tests can run on
// tables of the same shape.
//
// A blended table is an ordinary SelectUltimateTable, keyed when a side is.
// A mortalityToward is built once per basis load; only its notes (`say`),
// the grading's capped ranges (`record`) and the blended tables a loader
// keeps (`blendedTables`) change while tables are blended, each under its
// own lock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assumptions/mortality/improvement.h"
#include "assumptions/varying/block.h"
#include "assumptions/varying/select_ultimate.h"
#include "assumptions/varying/table_ref.h"
#include "base/error.h"
#include "base/fields.h"

namespace quorvelin::platform {
class EmbeddedFS;
}

namespace quorvelin::assumptions {

template <class T>
class Varying;

// The block mortality.toward as written; every key optional.
struct towardFile {
  std::optional<TableRef> Table{};
  std::optional<std::string> Weights{};
  std::optional<double> Credibility{};
  std::optional<int64_t> ClaimsDuration{};
  std::optional<int64_t> CompanyTo{};
  std::optional<int64_t> GradeTo{};
  std::optional<std::string> Margins{};
  std::optional<std::string> CredibilityMethod{};
  std::optional<std::string> ExperienceDate{};
  std::optional<std::string> TableDate{};

  template <class V>
  void visitFields(V&& v) {
    v("table", Table);
    v("weights", Weights);
    v("credibility", Credibility,
      {.blank = "0", .blankclass = "feature", .blankhelp = "under 20%, the industry table alone"});
    v("claims_duration", ClaimsDuration, {.blank = "0", .blankclass = "feature"});
    v("company_to", CompanyTo, {.blank = "the most VM-20 permits (M)", .blankclass = "feature"});
    v("grade_to", GradeTo, {.blank = "the most VM-20 permits (Z)", .blankclass = "feature"});
    v("margins", Margins);
    v("credibility_method", CredibilityMethod);
    v("experience_date", ExperienceDate);
    v("table_date", TableDate);
  }
};

// ---- the prescribed VM-20 tables ------------------------------------------------------

// One row of the grading table: from this credibility (whole percent) on.
struct gradingRow {
  int64_t from = 0;
  int64_t a = 0;
  int64_t b = 0;
  int64_t c = 0;
};

// Margins banded by attained age and credibility (whole percent): the cell
// of age band i and credibility band j is cells[i × creds.size() + j].
struct bandTable {
  std::vector<int64_t> ages{};
  std::vector<int64_t> creds{};
  std::vector<double> cells{};

  // The cell of the last band starting at or below each value (the first
  // band below every start).
  double at(int64_t age, int64_t credibility) const;
};

struct vm20MarginTables {
  bandTable buhlmann{};
  bandTable limitedFluctuation{};
  bandTable industry{};  // by age alone: the one credibility band 0
};

inline constexpr std::string_view vm20GradingPath = "USA_Mortality/vm20_grading.csv";
inline constexpr std::string_view vm20IndustryMarginsPath = "USA_Mortality/vm20_margins/industry.csv";
inline constexpr std::string_view vm20BuhlmannPath = "USA_Mortality/vm20_margins/company_buhlmann.csv";
inline constexpr std::string_view vm20LimitedFluctuationPath =
    "USA_Mortality/vm20_margins/company_limited_fluctuation.csv";

// The program's built-in table set.
const platform::EmbeddedFS& Prescribed();

// The rows after the required header as numbers; every cell but the last
// of a row a whole number.
base::Result<std::vector<std::vector<double>>> prescribedRows(const platform::EmbeddedFS& fs, std::string_view path,
                                                              const std::vector<std::string>& header);
// The tables read from a file set.
base::Result<std::vector<gradingRow>> gradingTableOf(const platform::EmbeddedFS& fs);
base::Result<vm20MarginTables> marginTablesOf(const platform::EmbeddedFS& fs);
// The tables of the built-in set, read on the first call only; every call
// gives the first call's result, tables or error.
const base::Result<std::vector<gradingRow>>& vm20GradingTable();
const base::Result<vm20MarginTables>& vm20Margins();

// Where a toward block reads the prescribed tables: the built-in set
// unless a test gives its own.
struct vm20Source {
  std::function<const base::Result<std::vector<gradingRow>>&()> grading = vm20GradingTable;
  std::function<const base::Result<vm20MarginTables>&()> margins = vm20Margins;
};

// ---- the grading ----------------------------------------------------------------------

// The company weight by policy year for an issue age (item 0 is policy year 1).
using weightFunc = std::function<std::vector<double>(int64_t issueAge)>;
// A margin or an improvement factor by attained age.
using ageFunc = std::function<double(int64_t attainedAge)>;
// The date factor of a block by (its sex, whether the blended table is keyed
// by sex); an empty ageFunc for none.
using dateFactorFunc = std::function<ageFunc(Sex, bool keyedBySex)>;

// The lowest and highest issue age at which something happened; -1 for never.
struct issueAgeSpan {
  int64_t lo = -1;
  int64_t hi = -1;
  void add(int64_t x);
  bool set() const { return lo >= 0; }
};

// VM-20's grading of one toward block.
class vm20Grading {
 public:
  bool industryOnly = false;
  int64_t a = 0, b = 0, c = 0, d = 0;
  std::optional<int64_t> e{};  // the user's company_to
  std::optional<int64_t> g{};  // the user's grade_to

  // The last years on company rates (M, and M' after company_to) and of the
  // grading (Z) at issue age x.
  struct limits {
    int64_t m = 0, z = 0, mp = 0, zp = 0;
  };
  limits limitsAt(int64_t x) const;
  // The weights by policy year at issue age x: 1 through M', equal steps
  // down to the last, 0.
  std::vector<double> weights(int64_t x) const;
  // Notes the issue ages of a blended table at which company_to or
  // grade_to were capped or raised.
  void record(const SelectUltimateTable& t);
  // The notes of those caps.
  std::vector<std::string> capNotes() const;

 private:
  mutable std::mutex mu_;
  issueAgeSpan cappedE_, cappedG_, raisedG_;
};

// The grading for a credibility in whole percent, the claims duration and
// the user's limits, on the grading table's rows (read only at 20% or more).
base::Result<std::shared_ptr<vm20Grading>> newVM20Grading(
    const std::function<const base::Result<std::vector<gradingRow>>&()>& rows, int64_t pct, int64_t d,
    std::optional<int64_t> e, std::optional<int64_t> g);

// The weights of a weight file (policy_year,rate) relative to the liability
// file: one list, each from 0 to 1.
base::Result<std::vector<double>> weightsFile(std::string_view liabilityPath, std::string_view file);

// ---- the blend ------------------------------------------------------------------------

// The first and last issue age of a table (select rows, or attained ages).
std::pair<int64_t, int64_t> issueAges(const SelectUltimateTable& t);
// A typed year, else the date of a shipped table named by the reference, else 0.
int64_t yearOf(int64_t year, std::string_view ref);
// One side's rate: 1 when the table has ended, else its rate with the date
// factor and then the margin applied, each held within 0 and 1.
double marginRate(const SelectUltimateTable& t, const ageFunc& date, const ageFunc& margin, int64_t x, int64_t y);

// The inputs of one blend.
struct MortalityBlend {
  const SelectUltimateTable* Company = nullptr;  // none: the industry table alone
  const SelectUltimateTable* Industry = nullptr;
  weightFunc Weights{};
  ageFunc CompanyMargin{};
  ageFunc IndustryMargin{};
  dateFactorFunc CompanyImprovement{};
  dateFactorFunc IndustryImprovement{};

  // The blended table, keyed when a side is.
  base::Result<SelectUltimateTable> Table(const std::string& name) const;
  // One unkeyed blended block.
  base::Result<SelectUltimateTable> block(const std::string& name, const SelectUltimateTable* c,
                                          const SelectUltimateTable& i, Sex sex, bool keyedBySex) const;
};

// ---- the prudent estimate in force ----------------------------------------------------

// The blended tables of one load by trimmed company path (blank: the
// industry table alone). The loaders `over` makes may run on several threads
// at once: each holds the lock from its look-up to its insertion, so a
// company table is read and blended once and every caller gets that table.
class blendedTables {
 public:
  size_t size() const {
    std::lock_guard lock(mu_);
    return tables_.size();
  }

 private:
  friend class mortalityToward;
  mutable std::mutex mu_;
  std::map<std::string, std::shared_ptr<const SelectUltimateTable>, std::less<>> tables_;
};

class mortalityToward {
 public:
  SelectUltimateTable industry{};
  weightFunc weights{};  // empty: no company rates at all
  ageFunc cm{};
  ageFunc im{};
  std::shared_ptr<vm20Grading> grading{};
  std::vector<std::string> notes{};
  int64_t comYear = 0;
  int64_t indYear = 0;
  std::optional<MortalityImprovement> improvement{};
  std::vector<MortalityImprovement> varying{};

  // The improvements of the mortality block's rules in rule order (fixed
  // values and defaults); one unconditional plain value is `improvement`.
  void improveFrom(std::vector<MortalityImprovement> values, bool flat);
  // The same from the built improvement value: its Values and IsFlat.
  void improveFrom(const Varying<MortalityImprovement>& built);
  // The loader of blended tables by company table path (blank: none),
  // each kept in `tables` under its trimmed path. `company` is the basis's
  // reader of company tables, itself caching by path: a path whose file
  // failed before gives no table and no error there (the first request
  // carried the error), and so here too; it is never blended as no company
  // table. `company` is called under the lock of `tables`.
  tableLoader<SelectUltimateTable> over(std::shared_ptr<blendedTables> tables,
                                        tableLoader<SelectUltimateTable> company);
  // The blended table of a company table (or none) read from `file`.
  base::Result<SelectUltimateTable> blend(const SelectUltimateTable* company, std::string_view file);
  // The fixed notes, the grading's cap notes, then the notes said.
  std::vector<std::string> warnings() const;
  // Records a note once.
  void say(const std::string& text);
  // The factor that brings a table of year y to the improvement's base year.
  dateFactorFunc historical(int64_t y);

 private:
  mutable std::mutex mu_;
  std::vector<std::string> said_;
};

// Builds the block against the liability file's path. No block, or no
// industry table, gives no prudent estimate; every problem is joined.
base::Result<std::shared_ptr<mortalityToward>> build(const std::optional<towardFile>& f, std::string_view path,
                                                     const vm20Source& source = {});

}  // namespace quorvelin::assumptions
