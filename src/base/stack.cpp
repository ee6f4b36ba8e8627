// Stack capture through Boost.Stacktrace's libbacktrace backend, which
// names functions and lines from the debug information.
#define BOOST_STACKTRACE_LINK
#include <boost/stacktrace.hpp>

#include <cstdint>

#include "base/error.h"
#include "base/format.h"

namespace quorvelin::base {

StackTrace StackTrace::Capture(int skip) {
  StackTrace st;
  const boost::stacktrace::stacktrace frames(static_cast<size_t>(skip) + 1, 64);
  st.frames_.reserve(frames.size());
  for (const boost::stacktrace::frame& f : frames) st.frames_.push_back(const_cast<void*>(f.address()));
  return st;
}

std::string StackTrace::String() const {
  std::string s;
  for (size_t i = 0; i < frames_.size(); ++i) {
    const boost::stacktrace::frame f(frames_[i]);
    std::string name = f.name();
    if (name.empty()) name = Sprintf("0x%x", reinterpret_cast<uintptr_t>(frames_[i]));
    const std::string file = f.source_file();
    if (file.empty()) {
      s += Sprintf("%d# %s\n", i, name);
    } else {
      s += Sprintf("%d# %s at %s:%d\n", i, name, file, f.source_line());
    }
  }
  return s;
}

}  // namespace quorvelin::base
