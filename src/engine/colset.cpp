#include "engine/colset.h"

#include <cstring>

#include "base/format.h"

namespace quorvelin::engine {

void addColumn(MonthVector& dst, const MonthVector& src, std::string_view name) {
  const size_t n = dst.size();
  if (src.size() < n)
    throw base::InternalError(base::Sprintf("projection: column %s: a source of %d months added into %d", name,
                                            src.size(), n));
  // Each month is summed alone, so vector code gives the same bits.
  double* __restrict d = dst.data();
  const double* __restrict s = src.data();
  if (d == s) {  // a column added to itself
    for (size_t i = 0; i < n; ++i) d[i] += d[i];
    return;
  }
#pragma GCC ivdep
  for (size_t i = 0; i < n; ++i) d[i] += s[i];
}

void addColumnAt(MonthVector& dst, const MonthVector& src, int64_t t, std::string_view name) {
  const auto u = static_cast<uint64_t>(t);
  if (u >= dst.size() || u >= src.size())
    throw base::InternalError(base::Sprintf("projection: column %s: month %d outside %d and %d months", name, t,
                                            dst.size(), src.size()));
  dst[u] += src[u];
}

void copyColumn(MonthVector& dst, const MonthVector& src) {
  if (dst.data() == src.data()) return;
  const size_t n = std::min(dst.size(), src.size());
  if (n != 0) std::memcpy(dst.data(), src.data(), n * sizeof(double));
}

void shiftColumn(MonthVector& v, size_t m, size_t months, size_t n) {
  if (v.size() != months) return;
  MonthVector out = MonthVector::Zeros(n);
  if (months != 0) std::memcpy(out.data() + m, v.data(), months * sizeof(double));
  v = std::move(out);
}

size_t monthCount(int64_t n) {
  if (n < 0) throw base::InternalError(base::Sprintf("projection: %d months", n));
  return static_cast<size_t>(n);
}

void cannotAdd(std::string_view name) {
  throw base::InternalError("projection: column " + std::string(name) + " cannot be added");
}

std::string exceptList(const std::vector<std::string_view>& except) {
  std::string s = "[";
  for (size_t i = 0; i < except.size(); ++i) {
    if (i != 0) s += ' ';
    s += base::Sprintf("%q", except[i]);
  }
  return s + "]";
}

void noSourceColumn(std::string_view name) {
  throw base::InternalError("projection: pairsByName: no source column " + std::string(name));
}

void exceptNotInSet(const std::vector<std::string_view>& except) {
  throw base::InternalError("projection: pairsByName: except " + exceptList(except) +
                            " names a column not in the set");
}

void noFloatColumn() { throw base::InternalError("projection: a column set with no float column"); }

}  // namespace quorvelin::engine
