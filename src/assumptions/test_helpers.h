// Helpers shared by the tests of assumption inputs made in code (here and in
// the libraries that read a basis).
//
//   b.LapseByPolicyYear = testutil::rulesOf<std::vector<double>>({{0.05, 0.04}});
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "assumptions/varying.h"

namespace quorvelin::assumptions::testutil {

// An input whose rules give these plain values, in order, each for every policy.
template <class T>
Varying<T> rulesOf(std::vector<T> values) {
  std::vector<rule<T>> rules;
  for (T& v : values) {
    rule<T> r;
    r.value = std::move(v);
    rules.push_back(std::move(r));
  }
  Varying<T> out;
  out.path = "k";
  out.rules = std::make_shared<const std::vector<rule<T>>>(std::move(rules));
  return out;
}

}  // namespace quorvelin::assumptions::testutil
