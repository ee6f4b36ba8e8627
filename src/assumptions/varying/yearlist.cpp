#include "assumptions/varying/yearlist.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>

#include "assumptions/varying/varying.h"
#include "base/mathx.h"
#include "base/strconv.h"
#include "base/strings.h"
#include "yamlx/decode.h"
#include "yamlx/limits.h"
#include "yamlx/node.h"
#include "yamlx/numbers.h"
#include "yamlx/path_resolve.h"

namespace quorvelin::assumptions {
namespace {

// The month offset and the fixed-axis bit of a shift.
constexpr int32_t monthBits = 15;
constexpr int32_t fixedAxis = 16;

// The position along one axis of a two-way table at month k: a fixed axis
// stays at its offset, a moving one advances at each of its anniversaries.
int64_t gridAxisAt(int32_t shift, int32_t off, int k) {
  const int64_t moves = (shift & fixedAxis) ? 0 : 1;
  return moves * ((int64_t{k} + (shift & monthBits)) / 12) + off;
}

}  // namespace

SharedNumbers::SharedNumbers(std::vector<double> values)
    : v_(values.empty() ? nullptr : std::make_shared<const std::vector<double>>(std::move(values))) {}

const std::vector<double>& SharedNumbers::values() const {
  static const std::vector<double> none;
  return v_ ? *v_ : none;
}

bool operator==(const SharedNumbers& a, const SharedNumbers& b) { return std::ranges::equal(a, b); }

double YearList::At(int64_t y) const {
  if (empty()) throw base::InternalError("YearList::At on an empty list");
  const int64_t n = static_cast<int64_t>(size());
  return (*this)[static_cast<size_t>(std::clamp<int64_t>(y, 1, n) - 1)];
}

// Every refusal carries the position of the value it refuses ("[line:col]"),
// and names a refused value as a generic decoding prints it: [1 2] for a
// list, map[a:1] for a mapping, the text for a word.
base::Error YearList::decodeYAML(const yamlx::Node& n, yamlx::Decoder& d) {
  if (n.Kind == yamlx::SeqNode) {
    if (n.Items.empty()) return d.errorAt(n, "the list by year is empty: give one value, or one per year");
    if (n.Items.size() > maxYears)
      return d.errorAt(n, yamlx::OverLimit("the list by year's length", n.Items.size(), maxYears,
                                           "give one value per year; the last carries forward")
                              .Message());
    std::vector<double> got;
    got.reserve(n.Items.size());
    for (size_t i = 0; i < n.Items.size(); ++i) {
      const yamlx::Node& item = *n.Items[i];
      std::optional<double> x = yamlNumber(item);
      if (!x) return d.errorAt(item, base::Sprintf("year %d: %s is not a number", i + 1, yamlx::GenericText(item)));
      got.push_back(*x);
    }
    assign(got.begin(), got.end());
    return {};
  }
  if (std::optional<double> x = yamlNumber(n)) {
    assign(1, *x);
    return {};
  }
  return d.errorAt(n, base::Sprintf("%s is not a number or a list of numbers by year", yamlx::GenericText(n)));
}

double RepeatingVector::At(int64_t y) const { return AtOr(y, 0); }

double RepeatingVector::AtOr(int64_t y, double fallback) const {
  if (empty()) return fallback;
  const int64_t last = static_cast<int64_t>(size()) - 1;
  return (*this)[static_cast<size_t>(std::clamp<int64_t>(y - 1, 0, last))];
}

RepeatingVector RepeatingVector::Min(const RepeatingVector& o) const {
  const size_t n = std::max(size(), o.size());
  std::vector<double> out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const int64_t year = static_cast<int64_t>(i) + 1;
    out.push_back(base::Min(At(year), o.At(year)));
  }
  return RepeatingVector(std::move(out));
}

double RepeatingVector::AtMonthOr(const ListIndex& ix, int k, double fallback) const {
  if (empty()) return fallback;
  return AtMonth(ix, k);
}

double EndingVector::At(int64_t y) const {
  if (y < 1 || y > static_cast<int64_t>(size())) return 0;
  return (*this)[static_cast<size_t>(y - 1)];
}

double RepeatingVector::AtMonth(const ListIndex& ix, int k) const {
  return listAtMonth(std::span<const double>(data(), size()), ix, k);
}

double listAtMonth(std::span<const double> list, const ListIndex& ix, int k) {
  if (list.empty()) return 0;
  const int64_t length = static_cast<int64_t>(list.size());
  if (ix.cols == 0) {
    const int64_t at = (int64_t{k} + ix.shift) / 12 + ix.off;
    return list[static_cast<size_t>(std::clamp<int64_t>(at, 0, length - 1))];
  }
  const int64_t n = std::abs(int64_t{ix.cols});
  int64_t x = gridAxisAt(ix.shift, ix.off, k);
  int64_t y = gridAxisAt(ix.shift2, ix.off2, k);
  if (ix.cols < 0 && y >= n) {
    // Past the last column the reading goes on down the rows at that column.
    x += y - n + 1;
    y = n - 1;
  }
  // A list shorter than one row is read as that one partial row.
  const int64_t rows = std::max<int64_t>(length / n, 1);
  x = std::clamp<int64_t>(x, 0, rows - 1);
  y = std::clamp<int64_t>(y, 0, n - 1);
  return list[static_cast<size_t>(std::min(x * n + y, length - 1))];
}

std::string TablePath(std::string_view base, std::string_view value) {
  std::string trimmed = base::TrimSpace(value);
  if (FlatRate(trimmed)) return trimmed;
  const size_t nul = value.find('\0');
  std::string_view file = value.substr(0, nul);
  std::string_view options = nul == std::string_view::npos ? std::string_view() : value.substr(nul + 1);
  std::string key = yamlx::Rel(base, file);
  if (!options.empty()) {
    key += '\0';
    key += options;
  }
  return key;
}

std::optional<double> FlatRate(std::string_view file) {
  base::Result<double> v = yamlx::ParseFinite(base::TrimSpace(file));
  if (!v) return std::nullopt;
  return *v;
}

std::vector<std::vector<std::string>> flatRecords(double rate, int cols) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> header{"age"};
  if (cols == 1) header.emplace_back("rate");
  else
    for (int c = 1; c <= cols; c++) header.push_back(std::to_string(c));
  records.push_back(std::move(header));
  const std::string cell = base::FormatFloat(rate, 'g', -1);
  for (int age = 0; age <= 120; age++) {
    std::vector<std::string> row{std::to_string(age)};
    row.resize(static_cast<size_t>(std::max(cols, 1)) + 1, cell);
    records.push_back(std::move(row));
  }
  return records;
}

}  // namespace quorvelin::assumptions
