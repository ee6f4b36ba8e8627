// Carrying a regenerated YAML text back onto a file's own text.
//
// Some pages render a whole document (or one list of it) again from their
// own model, which would lose the file's comments and layout. These keep
// them:
//
//   // Edit the file's text only where the values differ; refuse when anything
//   // but the key's value would change.
//   QV_ASSIGN_OR_RETURN(std::string out, PatchNamedSequence(fileText, rendered, "entities"));
//   // The same for the whole document.
//   QV_ASSIGN_OR_RETURN(std::string out, PatchSourceValues(fileText, rendered));
//   // Keep the rendered text, with the file's comments copied onto it (list
//   // items matched by `name`, map entries by key).
//   QV_ASSIGN_OR_RETURN(std::string out, PreserveListComments(fileText, rendered));
//
// On success the result reads as exactly the values of the regenerated text
// (for PatchNamedSequence: the file's values with only that key's value
// replaced; PreserveListComments hands identical texts back as they are,
// without reading them). A file with carriage-return line ends keeps them
// throughout. PatchSourceValues follows aliases and merge keys within
// `limits`.
// Items of a list are matched by their `name` entry (map items) or their
// one-line form, so re-ordered items keep the comments above them.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "yamlx/text/syntax.h"

namespace quorvelin::yamlx {

base::Result<std::string> PatchNamedSequence(std::string_view source, std::string_view regenerated,
                                             std::string_view key);
base::Result<std::string> PatchSourceValues(std::string_view source, std::string_view regenerated,
                                            const TextLimits& limits = {});
base::Result<std::string> PreserveListComments(std::string_view source, std::string_view regenerated);

}  // namespace quorvelin::yamlx
