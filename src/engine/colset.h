// Column sets: the ordered, named monthly columns of one result record type,
// through which records are allocated, zeroed, copied and summed month by
// month without naming each field. One implementation serves every record
// type; only the tables differ.
//
//   const colSet<NPRFlows> cols({QV_COL(NPRFlows, ReinsuranceCredit), QV_COL(NPRFlows, MinimumNPR)});
//   NPRFlows a, b;
//   cols.alloc(a, 12);      // each column 12 zeros
//   cols.clone(b, a);       // b's columns are copies of a's
//   cols.add(a, b);         // a[i] += b[i] over a's months
//
// A plain entry reaches a column of doubles (`MonthVector`); a non-plain entry
// carries its own operations (`colOps`): a typed list that is allocated,
// cleared and copied but never summed (`sliceOf`), or a sub-record held by
// value with a set of its own (`embedded`). Pairings (`pairs`) add one
// record type's columns into another's.
//
// Broken preconditions are program faults and throw base::InternalError: a
// source column shorter than its destination, a month outside a column, a
// negative month count, adding a typed column. Lengths are checked once per
// column; the month loops run unchecked.
#pragma once

#include <algorithm>
#include <any>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "modelpoint/cashflows.h"
#include "modelpoint/month_vector.h"

namespace quorvelin::engine {

using projection::MonthVector;

// The column kernels every set and pairing uses.
void addColumn(MonthVector& dst, const MonthVector& src, std::string_view name);
void addColumnAt(MonthVector& dst, const MonthVector& src, int64_t t, std::string_view name);
void copyColumn(MonthVector& dst, const MonthVector& src);
// A column of `months` values made n long, its months moved to m on and
// zeros before; a column of another length is left as it is.
void shiftColumn(MonthVector& v, size_t m, size_t months, size_t n);
size_t monthCount(int64_t n);  // n as a size; a negative n is a fault
[[noreturn]] void cannotAdd(std::string_view name);

// The operations of a non-plain entry, in the order the sets call them.
template <class T>
struct colOps {
  virtual ~colOps() = default;
  virtual void add(T& dst, const T& src) const = 0;
  virtual void addAt(T& dst, const T& src, int64_t t) const = 0;
  virtual void alloc(T& x, size_t n) const = 0;
  virtual void clear(T& x) const = 0;
  virtual void clone(T& dst, const T& src) const = 0;
  // The column itself: a pointer to the typed list or to the sub-record.
  virtual std::any field(T& x) const = 0;
  // As shiftColumn: a typed list's elements, or every column of the sub-record.
  virtual void shift(T& x, size_t m, size_t months, size_t n) const = 0;
};

template <class T>
struct col {
  std::string_view name;
  MonthVector& (*get)(T&) = nullptr;  // plain entries
  const colOps<T>* ops = nullptr;  // non-plain entries

  bool plain() const { return ops == nullptr; }
  MonthVector& of(const T& x) const { return get(const_cast<T&>(x)); }
};

// A plain entry named after its field.
#define QV_COL(T, field) ::quorvelin::engine::col<T>{#field, [](T& x) -> ::quorvelin::projection::MonthVector& { return x.field; }}

template <class T>
class colSet {
 public:
  colSet() = default;
  explicit colSet(std::vector<col<T>> cols) : cols_(std::move(cols)) {
    for (const col<T>& c : cols_)
      if (c.plain()) ++plainCount_;
  }
  const std::vector<col<T>>& entries() const { return cols_; }
  size_t size() const { return cols_.size(); }
  size_t plainCount() const { return plainCount_; }

  // Each column a new zeroed vector of n months (one allocation per column).
  void alloc(T& x, int64_t n) const {
    const size_t m = monthCount(n);
    for (const col<T>& c : cols_) {
      if (c.plain())
        c.get(x) = MonthVector::Zeros(m);
      else
        c.ops->alloc(x, m);
    }
  }
  // The plain columns as windows of one zeroed block, in table order.
  void allocBlock(T& x, int64_t n) const {
    const size_t m = monthCount(n);
    auto block = MonthVector::Block(plainCount_ * m);
    size_t i = 0;
    for (const col<T>& c : cols_) {
      if (c.plain())
        c.get(x) = MonthVector::Window(block, (i++) * m, m);
      else
        c.ops->alloc(x, m);
    }
  }
  void clear(T& x) const {
    for (const col<T>& c : cols_) {
      if (c.plain())
        c.get(x).zero();
      else
        c.ops->clear(x);
    }
  }
  void clone(T& dst, const T& src) const {
    for (const col<T>& c : cols_) {
      if (c.plain())
        c.get(dst) = c.of(src);
      else
        c.ops->clone(dst, src);
    }
  }
  void add(T& dst, const T& src) const {
    for (const col<T>& c : cols_) {
      if (c.plain())
        addColumn(c.get(dst), c.of(src), c.name);
      else
        c.ops->add(dst, src);
    }
  }
  void addAt(T& dst, const T& src, int64_t t) const {
    for (const col<T>& c : cols_) {
      if (c.plain())
        addColumnAt(c.get(dst), c.of(src), t, c.name);
      else
        c.ops->addAt(dst, src, t);
    }
  }
  // Every entry shifted (shiftColumn): plain columns and typed lists to n
  // months with the record's months from m on, sub-records through their sets.
  void shift(T& x, size_t m, size_t months, size_t n) const {
    for (const col<T>& c : cols_) {
      if (c.plain())
        shiftColumn(c.get(x), m, months, n);
      else
        c.ops->shift(x, m, months, n);
    }
  }
  void copyAll(T& dst, const T& src) const {
    for (const col<T>& c : cols_)
      if (c.plain()) copyColumn(c.get(dst), c.of(src));
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    out.reserve(cols_.size());
    for (const col<T>& c : cols_) out.emplace_back(c.name);
    return out;
  }
  // The first plain entry, or none.
  const col<T>* firstPlain() const {
    for (const col<T>& c : cols_)
      if (c.plain()) return &c;
    return nullptr;
  }

 private:
  std::vector<col<T>> cols_;
  size_t plainCount_ = 0;
};

// A column of whole numbers, flags, dates or texts: allocated, cleared and
// copied with its record, never summed.
template <class T, class E>
class sliceOf final : public colOps<T> {
 public:
  sliceOf(std::string_view name, std::vector<E>& (*get)(T&)) : name_(name), get_(get) {}
  std::string_view name() const { return name_; }
  col<T> entry() const { return col<T>{name_, nullptr, this}; }

  void add(T&, const T&) const override { cannotAdd(name_); }
  void addAt(T&, const T&, int64_t) const override { cannotAdd(name_); }
  void alloc(T& x, size_t n) const override { get_(x) = std::vector<E>(n, E{}); }
  void clear(T& x) const override {
    std::vector<E>& v = get_(x);
    std::fill(v.begin(), v.end(), E{});
  }
  void clone(T& dst, const T& src) const override {
    const std::vector<E>& s = get_(const_cast<T&>(src));
    if (s.empty())
      get_(dst) = std::vector<E>();  // no storage
    else
      get_(dst) = s;
  }
  std::any field(T& x) const override { return &get_(x); }
  void shift(T& x, size_t m, size_t months, size_t n) const override {
    std::vector<E>& v = get_(x);
    if (v.size() != months) return;
    std::vector<E> out(n, E{});
    for (size_t i = 0; i < months; ++i) out[m + i] = std::move(v[i]);
    v = std::move(out);
  }

 private:
  std::string_view name_;
  std::vector<E>& (*get_)(T&);
};

// A sub-record held by value, with its own set: every operation reaches the
// sub-record's set columns and nothing else of it.
template <class T, class S>
class embedded final : public colOps<T> {
 public:
  embedded(std::string_view name, S& (*get)(T&), const colSet<S>& set) : name_(name), get_(get), set_(set) {}
  col<T> entry() const { return col<T>{name_, nullptr, this}; }

  void add(T& dst, const T& src) const override { set_.add(get_(dst), get_(const_cast<T&>(src))); }
  void addAt(T& dst, const T& src, int64_t t) const override { set_.addAt(get_(dst), get_(const_cast<T&>(src)), t); }
  void alloc(T& x, size_t n) const override { set_.alloc(get_(x), static_cast<int64_t>(n)); }
  void clear(T& x) const override { set_.clear(get_(x)); }
  void clone(T& dst, const T& src) const override { set_.clone(get_(dst), get_(const_cast<T&>(src))); }
  std::any field(T& x) const override { return &get_(x); }
  void shift(T& x, size_t m, size_t months, size_t n) const override { set_.shift(get_(x), m, months, n); }

 private:
  std::string_view name_;
  S& (*get_)(T&);
  const colSet<S>& set_;
};

// Destination column ← source column, added month by month over the
// destination's months.
template <class D, class S>
struct pair {
  std::string_view name;  // the destination column's
  MonthVector& (*dst)(D&) = nullptr;
  MonthVector& (*src)(S&) = nullptr;
};

template <class D, class S>
class pairs {
 public:
  pairs() = default;
  explicit pairs(std::vector<pair<D, S>> list) : list_(std::move(list)) {}
  const std::vector<pair<D, S>>& list() const { return list_; }
  size_t size() const { return list_.size(); }
  void add(D& d, const S& s) const {
    for (const pair<D, S>& p : list_) addColumn(p.dst(d), p.src(const_cast<S&>(s)), p.name);
  }

 private:
  std::vector<pair<D, S>> list_;
};

std::string exceptList(const std::vector<std::string_view>& except);
[[noreturn]] void noSourceColumn(std::string_view name);
[[noreturn]] void exceptNotInSet(const std::vector<std::string_view>& except);

// Pairs each plain destination column, but those the except list names,
// with the plain source column of its name (the later of two namesakes).
template <class D, class S>
pairs<D, S> pairsByName(const colSet<D>& dst, const colSet<S>& src, const std::vector<std::string_view>& except) {
  std::vector<const col<S>*> index;  // a later namesake replaces an earlier one
  for (const col<S>& c : src.entries()) {
    if (!c.plain()) continue;
    bool replaced = false;
    for (const col<S>*& e : index)
      if (e->name == c.name) {
        e = &c;
        replaced = true;
      }
    if (!replaced) index.push_back(&c);
  }
  std::vector<pair<D, S>> out;
  size_t left = 0;
  for (const col<D>& c : dst.entries()) {
    if (!c.plain()) continue;
    bool skip = false;
    for (std::string_view e : except)
      if (e == c.name) {
        skip = true;
        break;
      }
    if (skip) {
      ++left;  // one per column left out, so a repeated name does not count twice
      continue;
    }
    const col<S>* s = nullptr;
    for (const col<S>* e : index)
      if (e->name == c.name) s = e;
    if (s == nullptr) noSourceColumn(c.name);
    out.push_back({c.name, c.get, s->get});
  }
  if (left != except.size()) exceptNotInSet(except);
  return pairs<D, S>(std::move(out));
}

[[noreturn]] void noFloatColumn();

// The sub-record in a policy buffer's slot, kept as it is (values and all)
// when its first plain column already has n months, else made anew with
// every set column allocated at n. The caller clears what it reuses.
template <class R>
R& reuse(std::optional<R>& slot, int64_t n, const colSet<R>& set) {
  if (slot) {
    const col<R>* first = set.firstPlain();
    if (first == nullptr) noFloatColumn();
    if (static_cast<int64_t>(first->get(*slot).size()) == n) return *slot;
  }
  slot.emplace();
  set.alloc(*slot, n);
  return *slot;
}

// The sub-record in an aggregate's slot, made with n months when absent; a
// held record is returned as it is, whatever its month count.
template <class R>
R& orNew(std::optional<R>& slot, int64_t n, const colSet<R>& set) {
  if (!slot) {
    slot.emplace();
    set.alloc(*slot, n);
  }
  return *slot;
}

// An independent copy of a sub-record (none for none). The record's copy is
// already deep: every column, list and nested record gets storage of its
// own, and an empty column stays without storage.
template <class R>
std::optional<R> cloneFlows(const std::optional<R>& src) {
  return src;
}

}  // namespace quorvelin::engine
