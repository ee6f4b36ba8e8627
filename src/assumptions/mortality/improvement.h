// Mortality improvement: a flat annual rate or a scale of rates by attained
// age and calendar year, turning a table rate of the base year into the rate
// of another calendar year.
//
//   MortalityImprovement m = build(block, loader).value();  // {rate: 0.01, base_year: 2015}
//   m.Factor(70, 2025, 2025)     // 0.99^10
//   m.Factor(70, 2010, 2025)     // 0.99^-5, above 1
//   m.ForSex(Sex::Male)          // a sex-distinct scale picks that sex's scale
//
// A flat rate keeps its factors for the calendar years 1900 to 2300 and a
// scale its cumulative factors per age over the same years, both computed
// once when built: a factor is one lookup, or one division of two lookups.
// Improvements are small values copied freely; the scale and the flat
// factors are shared and read-only, read by every task without locks.
//
// Asking a sex-distinct scale for a factor is a fault of the caller (every
// caller first applies ForSex): Factor throws base::InternalError with the
// text of ErrSexDistinctScale.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "assumptions/mortality/improvement_file.h"
#include "assumptions/varying/sex.h"
#include "assumptions/varying/standard_files.h"
#include "assumptions/varying/varying.h"
#include "base/error.h"

namespace quorvelin::assumptions {

enum class ImprovementType : uint8_t { Generational = 0, Static = 1 };

// "generational" or "static".
std::string String(ImprovementType t);

// The text trimmed and lower-cased: "static", or "generation" and
// "generational"; anything else "type %q must be generational or static".
base::Result<ImprovementType> parseImprovementType(std::string_view text);

// The calendar years for which factors are kept: 1900 to 2300.
inline constexpr int64_t improvementFirstYear = 1900;
inline constexpr size_t improvementYears = 401;

// The factors of a flat rate for the calendar years 1900 to 2300.
struct flatFactors {
  double rate = 0;
  int64_t baseYear = 0;
  int64_t first = improvementFirstYear;
  std::array<double, improvementYears> factors{};
};

// (1 − rate) to the power (year − base year): the one expression behind the
// kept factors and a factor outside them, so both give the same value.
double flatFactor(double rate, int64_t year, int64_t baseYear);

// An improvement scale read from one file. A sex-distinct scale carries no
// rates of its own, only the scale of each sex its file gives.
class ImprovementScale {
 public:
  std::string Name{};  // the scale file as resolved
  int64_t MinAge = 0;
  int64_t MinYear = 0;
  std::vector<std::vector<double>> rates{};  // row a: attained age MinAge + a, by calendar year from MinYear
  // Per row, C(Y) for Y = 1900 to 2300: the product of (1 − rate) over the
  // years 1901 to Y, each age one contiguous row.
  std::vector<std::array<double, improvementYears>> cumByAge{};
  std::map<Sex, std::shared_ptr<const ImprovementScale>> bySex{};
  std::shared_ptr<const stdKeyed<std::shared_ptr<const ImprovementScale>>> keyed{};

  bool SexDistinct() const { return !bySex.empty(); }
  // The rate at attained age x in calendar year y, held at the edges.
  double Rate(int64_t x, int64_t y) const;
  // The keyed table of a sex-distinct scale; none otherwise.
  std::vector<const stdTabled*> standardTables() const;
};

// "%s: a sex-distinct improvement scale can't be read here, as no policy sex
// picks its rates".
base::Error ErrSexDistinctScale(const ImprovementScale& s);

// One improvement as the projection reads it. At most one of a non-zero
// Rate and a Scale is set.
struct MortalityImprovement {
  double Rate = 0;
  std::shared_ptr<const ImprovementScale> Scale{};
  ImprovementType Type = ImprovementType::Generational;
  int64_t BaseYear = 2015;
  int64_t LastYear = 0;  // 0: none
  int64_t Years = 0;     // 0: no limit
  std::shared_ptr<const flatFactors> flat{};

  bool IsZero() const { return Scale == nullptr && Rate == 0; }
  // The same improvement with its flat factors, when it is a non-zero flat rate.
  MortalityImprovement withFlatFactors() const;
  // The factor at attained age x, calendar year y, valuation year v.
  double Factor(int64_t x, int64_t y, int64_t v) const;
  // The improvement for a policy of this sex: a sex-distinct scale gives
  // that sex's scale, or no improvement when the file gives none for it.
  MortalityImprovement ForSex(Sex s) const;
  // ForSex as a view (borrow.h): its scale and flat factors refer to this
  // improvement's without sharing their ownership, so no reference count is
  // written; it lives no longer than this improvement (the basis's).
  MortalityImprovement ViewForSex(Sex s) const;

  // The exported fields, so that the walk for keyed standard tables finds
  // the keyed table of a sex-distinct scale. No file is decoded into this.
  template <class V>
  void visitFields(V&& v) {
    v("rate", Rate);
    v("scale", Scale);
    v("base_year", BaseYear);
    v("last_year", LastYear);
    v("years", Years);
  }
};

// Compiled once, in improvement.cpp.
extern template class Varying<MortalityImprovement>;

// Reads a scale for a table reference as written.
using scaleLoader = std::function<base::Result<std::shared_ptr<const ImprovementScale>>(std::string_view ref)>;

// Builds a block: every problem joined one per line. With an error the
// value is incomplete and not for projecting.
base::Outcome<MortalityImprovement> build(const improvementFile& f, const scaleLoader& load);

// The scale of one grid (first axis attained age, second calendar year).
std::shared_ptr<const ImprovementScale> scaleOfGrid(std::string name, const stdGrid& g);
// The scale of a read table: its single grid, or one scale per sex.
std::shared_ptr<const ImprovementScale> improvementScaleOf(std::string name, const stdTable& t);
// Reads a scale file (a resolved reference, options after NUL bytes).
base::Result<std::shared_ptr<const ImprovementScale>> LoadImprovementScaleCSV(std::string_view ref);

// A scale loader that reads each reference relative to the folder of
// `path` once: a later reference to the same file gets the same scale, or
// none and no error after a failed read (its error went with the first).
scaleLoader cachedScales(std::string_view path);

// One block for the pages: YAML decoded strictly, then built with scale
// references taken relative to the folder of `path`, each read once.
base::Result<MortalityImprovement> ReadImprovement(std::string_view yaml, std::string_view path);

}  // namespace quorvelin::assumptions
