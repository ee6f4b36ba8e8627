// Lists by policy year, and the key under which a table loads.
//
//   RepeatingVector lapse = {0.10, 0.08, 0.06};
//   lapse.AtMonth(ListIndex{}, 30);            // 0.06: year 3
//   lapse.AtMonth(ListIndex{}, 600);           // 0.06: the last value carries on
//
//   TablePath("model/lapse.yaml", "tables/lapse.csv")   // "model/tables/lapse.csv"
//   TablePath("model/lapse.yaml", " 0.002 ")            // "0.002": a flat rate
#pragma once

#include <cstdint>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assumptions/varying/tableindex.h"
#include "base/error.h"
#include "yamlx/fwd.h"

namespace quorvelin::assumptions {

// Numbers in storage that copies share: copying a list costs a reference
// count, never the numbers, so a list resolved into every policy's basis
// stays the one list its rule holds. Read-only: a writer builds a
// std::vector<double> and makes the list from it.
//
//   SharedNumbers a = SharedNumbers(std::vector<double>{0.1, 0.2});
//   SharedNumbers b = a;                     // b.data() == a.data()
class SharedNumbers {
 public:
  using value_type = double;
  using size_type = size_t;
  using difference_type = std::ptrdiff_t;
  using const_reference = const double&;
  using reference = const double&;
  using const_iterator = const double*;
  using iterator = const double*;

  SharedNumbers() = default;
  SharedNumbers(std::initializer_list<double> values) : SharedNumbers(std::vector<double>(values)) {}
  explicit SharedNumbers(std::vector<double> values);
  // Shares `values` as they are (an owner's aliasing pointer included); a
  // null pointer is the empty list.
  explicit SharedNumbers(std::shared_ptr<const std::vector<double>> values) : v_(std::move(values)) {}

  size_t size() const { return v_ ? v_->size() : 0; }
  bool empty() const { return size() == 0; }
  const double* data() const { return v_ ? v_->data() : nullptr; }
  const double* begin() const { return data(); }
  const double* end() const { return data() + size(); }
  const double& operator[](size_t i) const { return (*v_)[i]; }
  const double& front() const { return v_->front(); }
  const double& back() const { return v_->back(); }
  // The numbers as a plain list (an empty one for the empty list).
  const std::vector<double>& values() const;
  operator const std::vector<double>&() const { return values(); }
  // The shared storage itself; null for a list never given numbers.
  const std::shared_ptr<const std::vector<double>>& storage() const { return v_; }

  // Equal numbers in the same order (NaN equals nothing, as in a vector).
  friend bool operator==(const SharedNumbers& a, const SharedNumbers& b);

 private:
  std::shared_ptr<const std::vector<double>> v_;
};

// A list of numbers by policy year (entry i is policy year i + 1) whose last
// value carries on for every later year. Empty means "no value": it reads 0.
class RepeatingVector : public SharedNumbers {
 public:
  using SharedNumbers::SharedNumbers;
  RepeatingVector() = default;

  // The value of policy year y: years before 1 read year 1, years past the
  // end read the last value. An empty list gives 0 (At) or `fallback` (AtOr).
  double At(int64_t y) const;
  double AtOr(int64_t y, double fallback) const;

  // Year by year the smaller of the two lists, each read as At reads it (so
  // an empty list reads 0 and a short one repeats its last value), over the
  // longer length. A NaN on either side gives NaN; -0 is below +0.
  RepeatingVector Min(const RepeatingVector& o) const;

  // The value at policy month k (whole months since issue) read through
  // `ix`; positions are held to the list (or to the grid's rows and
  // columns), so no month fails. An empty list gives 0.
  double AtMonth(const ListIndex& ix, int k) const;
  // As AtMonth, but an empty list gives `fallback`.
  double AtMonthOr(const ListIndex& ix, int k, double fallback) const;
};

// RepeatingVector::AtMonth over numbers held elsewhere (a rule's own list).
double listAtMonth(std::span<const double> list, const ListIndex& ix, int k);

// A list of numbers by policy year (entry i is policy year i + 1) that ends:
// years outside it read 0.
//
//   EndingVector{0.5, 0.25}.At(2)   // 0.25
//   EndingVector{0.5, 0.25}.At(3)   // 0
class EndingVector : public SharedNumbers {
 public:
  using SharedNumbers::SharedNumbers;
  EndingVector() = default;

  double At(int64_t y) const;
};

// A short list by year as a model file writes it (a loan's prepayment rate
// by loan year): entry i is year i + 1 and the last value carries forward.
// A type of its own, not the plain list: it takes one number as a
// one-entry list (FromNumber, so a column or a one-value table fills it),
// and refuses a table read at each anniversary (it has no
// setAnniversaryList).
//
//   prepayment: [0.06, 0.08]     // years 1, 2 and on
//   prepayment: 0.06             // every year
class YearList : public std::vector<double> {
 public:
  using std::vector<double>::vector;
  // The walks over records (numeric fields, encoders) see a list of numbers.
  using listShape = std::vector<double>;
  YearList() = default;
  explicit YearList(std::vector<double> values) : std::vector<double>(std::move(values)) {}

  // The most entries a file may give.
  static constexpr size_t maxYears = 150;

  // The value of year y, held to 1 and to the length. Only for a list with
  // at least one value (a decoded one always has).
  double At(int64_t y) const;

  static base::Result<YearList> FromNumber(double x) { return YearList{x}; }

  // One number, or a list of 1 to 150 numbers.
  base::Error decodeYAML(const yamlx::Node& n, yamlx::Decoder& d);
};

// The key under which a table value loads. A value that is a plain number
// (a flat rate written where a table may stand) gives that number's text,
// trimmed. Any other value is a file, optionally followed by a NUL and its
// options: the file is taken relative to the folder of `base` (the model
// file that names it; an empty or absolute file unchanged), and the options,
// when not empty, follow it after a NUL. Two values that designate the same
// table give the same key.
std::string TablePath(std::string_view base, std::string_view value);

// A table value that is a flat rate: the trimmed text read as a finite
// number; nothing for a file name.
std::optional<double> FlatRate(std::string_view file);

// The records of the table that stands in for a flat rate: a header "age"
// and the column numbers 1 to `cols` ("rate" alone for one column), then
// one record per age 0 to 120 with the rate, in its shortest form (1e-05),
// in every column.
std::vector<std::vector<std::string>> flatRecords(double rate, int cols);

}  // namespace quorvelin::assumptions
