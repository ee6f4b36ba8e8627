// Lists by policy year, and the key under which a table loads.
//
//   RepeatingVector lapse = {0.10, 0.08, 0.06};
//   lapse.AtMonth(ListIndex{}, 30);            // 0.06: year 3
//   lapse.AtMonth(ListIndex{}, 600);           // 0.06: the last value carries on
//
//   TablePath("model/lapse.yaml", "tables/lapse.csv")   // "model/tables/lapse.csv"
//   TablePath("model/lapse.yaml", " 0.002 ")            // "0.002": a flat rate
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assumptions/tableindex.h"

namespace quorvelin::assumptions {

// A list of numbers by policy year (entry i is policy year i + 1) whose last
// value carries on for every later year. Empty means "no value": it reads 0.
class RepeatingVector : public std::vector<double> {
 public:
  using std::vector<double>::vector;
  RepeatingVector() = default;
  explicit RepeatingVector(std::vector<double> values) : std::vector<double>(std::move(values)) {}

  // The value at policy month k (whole months since issue) read through
  // `ix`; positions are held to the list (or to the grid's rows and
  // columns), so no month fails. An empty list gives 0.
  double AtMonth(const ListIndex& ix, int k) const;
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
