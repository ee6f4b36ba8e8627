// The run of one projection: the marker a run leaves in its output folder
// until it finishes, and what the list of runs reads back from it.
#pragma once

#include <string>
#include <string_view>

namespace quorvelin::runner {

// The reason a run's RUN_INCOMPLETE.txt gives: the trimmed text after
// "if this file is still here, the run did not finish: " when the phrase
// occurs, else the whole text trimmed.
std::string IncompleteReason(std::string_view text);

}  // namespace quorvelin::runner
