// Inputs of a basis built in code, for the tests of resolution, validation
// and scenario reads: a Varying whose rules give fixed values (each with its
// own conditions when wanted) or read an in-force column.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "assumptions/varying/varying.h"

namespace quorvelin::assumptions::basistest {

// An input whose rules give these values, in order, for every record.
template <class T>
Varying<T> fixedRules(std::string path, std::vector<T> values) {
  std::vector<rule<T>> rules;
  for (T& v : values) {
    rule<T> r;
    r.value = std::move(v);
    rules.push_back(std::move(r));
  }
  Varying<T> out;
  out.path = std::move(path);
  out.rules = std::make_shared<const std::vector<rule<T>>>(std::move(rules));
  return out;
}

// One rule for the plan `plan` alone: any other plan matches no rule.
template <class T>
Varying<T> planRule(std::string path, std::string plan, T value) {
  rule<T> r;
  r.when.plans = {std::move(plan)};
  r.value = std::move(value);
  Varying<T> out;
  out.path = std::move(path);
  out.rules = std::make_shared<const std::vector<rule<T>>>(std::vector<rule<T>>{std::move(r)});
  return out;
}

// One rule reading the number in column `column`, without a default.
inline Varying<double> columnRule(std::string path, std::string column) {
  rule<double> r;
  r.from = std::move(column);
  Varying<double> out;
  out.path = std::move(path);
  out.rules = std::make_shared<const std::vector<rule<double>>>(std::vector<rule<double>>{std::move(r)});
  return out;
}

}  // namespace quorvelin::assumptions::basistest
