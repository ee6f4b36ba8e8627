// Fixed text patterns that the scenario, sensitivity and new-business parts
// of a run match against, compiled once.
//
//   if (auto m = ageBand().FindSubmatch(" 35 - 44"); !m.empty()) use(m[1], m[2]);   // "35", "44"
//   auto at = cellsLine().FindSubmatch(err.Message());                              // at[1]: the line
//   if (!sensitivityName().Match(name)) refuse(name);
#pragma once

#include "platform/regex.h"

namespace quorvelin::runner {

// An issue-age band such as "35-44", blanks allowed around either age: the
// two ages are groups 1 and 2.
const platform::Regex& ageBand();

// A position in a cells file's message, "cells line 12": the line is group 1.
const platform::Regex& cellsLine();

// A sensitivity name: letters, digits, "_" and "-", at least one.
const platform::Regex& sensitivityName();

}  // namespace quorvelin::runner
