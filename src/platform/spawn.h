// Running a program of the system without a shell: the argument vector goes
// to the program as it is, so no text in it can change what runs.
//
//   QV_TRY(StartCommand({"xdg-open", url}, /*wait=*/false));
#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace quorvelin::platform {

// Runs argv[0], found on the search path, with the other elements as its
// arguments and its standard streams on /dev/null. Without `wait` it returns once the program has started and a
// task of its own reaps it; with `wait` it returns when the program ends,
// a non-zero exit status being an error ("exit status 3").
base::Error StartCommand(const std::vector<std::string>& argv, bool wait);

}  // namespace quorvelin::platform
