// Helpers shared by the tests of assumption inputs made in code (here and in
// the libraries that read a basis).
//
//   b.LapseByPolicyYear = testutil::rulesOf<std::vector<double>>({{0.05, 0.04}});
#pragma once

#include <utility>
#include <vector>

#include "assumptions/varying/basis_test_inputs.h"
#include "assumptions/varying/varying.h"

namespace quorvelin::assumptions::testutil {

// An input whose rules give these plain values, in order, each for every policy.
template <class T>
Varying<T> rulesOf(std::vector<T> values) {
  return basistest::fixedRules<T>("k", std::move(values));
}

}  // namespace quorvelin::assumptions::testutil
