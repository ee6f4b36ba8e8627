#include "runner/run.h"

#include "base/strings.h"

namespace quorvelin::runner {

std::string IncompleteReason(std::string_view text) {
  constexpr std::string_view phrase = "if this file is still here, the run did not finish: ";
  // The phrase is looked for before trimming: it ends in a blank, which
  // trimming would take from a marker whose reason is empty.
  if (size_t at = text.find(phrase); at != std::string_view::npos)
    return base::TrimSpace(text.substr(at + phrase.size()));
  return base::TrimSpace(text);
}

}  // namespace quorvelin::runner
