// Every heap allocation of the program, counted per thread: a benchmark or a
// test reads heapAllocs before and after the work it measures. Include it in
// exactly one file of a program (it replaces the global operator new). Not
// inlined, so the compiler sees the replaced pair as the pair it is.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {
thread_local uint64_t heapAllocs = 0;
}
[[gnu::noinline]] void* operator new(std::size_t n) {
  ++heapAllocs;
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
// The no-throw pair too (temporary buffers of the sorts use it), so that
// every block freed here was taken here.
[[gnu::noinline]] void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  ++heapAllocs;
  return std::malloc(n == 0 ? 1 : n);
}
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
