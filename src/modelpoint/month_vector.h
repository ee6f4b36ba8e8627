// One monthly column of a result record: a value per projection month.
//
// A column is in one of three states: empty (no storage), owning its own
// storage, or a window of a block that several columns of one record share
// (one allocation for a whole aggregate). Its capacity is its length, so
// growing a window reallocates that column alone and never writes into the
// next column's months. A copy is always a real copy with storage of its
// own; a block is freed when no column refers to it any more.
//
//   MonthVector m = MonthVector::Zeros(3);    // one allocation, three zeros
//   m[2] = 1.5;
//   MonthVector c = m;                         // independent copy
//   auto block = MonthVector::Block(2 * n);    // shared storage for two columns
//   MonthVector a = MonthVector::Window(block, 0, n), b = MonthVector::Window(block, n, n);
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"

namespace quorvelin::projection {

class MonthVector {
 public:
  using value_type = double;
  using iterator = double*;
  using const_iterator = const double*;

  MonthVector() = default;
  MonthVector(std::initializer_list<double> v) { assignFrom(v.begin(), v.size()); }
  MonthVector(const std::vector<double>& v) { assignFrom(v.data(), v.size()); }
  MonthVector(const MonthVector& o) { assignFrom(o.data_, o.size_); }
  MonthVector(MonthVector&& o) noexcept
      : store_(std::move(o.store_)), data_(o.data_), size_(o.size_), cap_(o.cap_) {
    o.data_ = nullptr;
    o.size_ = o.cap_ = 0;
  }
  MonthVector& operator=(const MonthVector& o) {
    if (this != &o) {
      MonthVector c(o);
      *this = std::move(c);
    }
    return *this;
  }
  MonthVector& operator=(MonthVector&& o) noexcept {
    if (this == &o) return *this;
    store_ = std::move(o.store_);
    data_ = o.data_;
    size_ = o.size_;
    cap_ = o.cap_;
    o.data_ = nullptr;
    o.size_ = o.cap_ = 0;
    return *this;
  }
  MonthVector& operator=(std::initializer_list<double> v) { return *this = MonthVector(v); }

  // n zeros in storage of their own (one allocation; none for n = 0, which
  // leaves an empty column).
  static MonthVector Zeros(size_t n) {
    MonthVector m;
    if (n == 0) return m;
    m.store_ = std::make_shared<double[]>(n);
    m.data_ = m.store_.get();
    m.size_ = m.cap_ = n;
    return m;
  }
  // A zeroed block of n doubles for Window; one allocation.
  static std::shared_ptr<double[]> Block(size_t n) { return n == 0 ? nullptr : std::make_shared<double[]>(n); }
  // Months [at, at + n) of block as a column of length and capacity n.
  static MonthVector Window(const std::shared_ptr<double[]>& block, size_t at, size_t n) {
    MonthVector m;
    m.store_ = block;
    m.data_ = block ? block.get() + at : nullptr;
    m.size_ = m.cap_ = n;
    return m;
  }

  size_t size() const { return size_; }
  size_t capacity() const { return cap_; }
  bool empty() const { return size_ == 0; }
  double* data() { return data_; }
  const double* data() const { return data_; }
  // Unchecked in optimised builds, like std::vector; the sanitized build
  // checks every index as it does for the standard containers.
#ifdef _GLIBCXX_ASSERTIONS
  double& operator[](size_t i) { return data_[check(i)]; }
  const double& operator[](size_t i) const { return data_[check(i)]; }
#else
  double& operator[](size_t i) { return data_[i]; }
  const double& operator[](size_t i) const { return data_[i]; }
#endif
  double& at(size_t i) { return data_[check(i)]; }
  const double& at(size_t i) const { return data_[check(i)]; }
  double& back() { return at(size_ - 1); }
  const double& back() const { return at(size_ - 1); }
  iterator begin() { return data_; }
  iterator end() { return data_ + size_; }
  const_iterator begin() const { return data_; }
  const_iterator end() const { return data_ + size_; }
  operator std::span<const double>() const { return {data_, size_}; }

  void push_back(double v) {
    if (size_ == cap_) grow(cap_ == 0 ? 4 : 2 * cap_);
    data_[size_++] = v;
  }
  // Sets every month to +0 (bit for bit), keeping length and storage.
  void zero() {
    if (size_ != 0) std::memset(data_, 0, size_ * sizeof(double));
  }

  friend bool operator==(const MonthVector& a, const MonthVector& b) {
    return a.size_ == b.size_ && std::equal(a.begin(), a.end(), b.begin());
  }

 private:
  size_t check(size_t i) const {
    if (i >= size_) [[unlikely]]
      outside(i, size_);
    return i;
  }
  [[noreturn, gnu::cold, gnu::noinline]] static void outside(size_t i, size_t n) {
    throw base::InternalError("projection: month " + std::to_string(i) + " outside a column of " +
                              std::to_string(n) + " months");
  }
  void assignFrom(const double* p, size_t n) {
    if (n == 0) return;
    store_ = std::make_shared_for_overwrite<double[]>(n);
    data_ = store_.get();
    std::copy(p, p + n, data_);
    size_ = cap_ = n;
  }
  void grow(size_t cap) {
    std::shared_ptr<double[]> s = std::make_shared<double[]>(cap);
    if (size_ != 0) std::copy(data_, data_ + size_, s.get());
    store_ = std::move(s);
    data_ = store_.get();
    cap_ = cap;
  }

  std::shared_ptr<double[]> store_{};
  double* data_ = nullptr;
  size_t size_ = 0;
  size_t cap_ = 0;
};

}  // namespace quorvelin::projection
