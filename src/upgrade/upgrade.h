// The model-file upgrade: what kind of model file a text is, the current
// format version of each kind, and the rewrite of an old file into its
// current form, keeping its comments and layout.
//
//   std::string kind = Kind(raw);                       // "strategy"
//   QV_ASSIGN_OR_RETURN(Upgraded u, Text(raw, kind));
//   u.text     // format_version: 3 set, deprecated keys moved
//   u.made     // {"format_version: 3"}: one line per change
//
// A file at a newer format_version than its kind's current one keeps it: the
// upgrade never lowers a version. A file newer than this build reads keeps its
// text and version, with no change listed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "yamlx/moves.h"

namespace quorvelin::upgrade {

// The kinds whose format_version Text maintains, in order.
extern const std::vector<std::string_view> Versioned;

// The kind of model file the text is by its top-level keys; "" when none is
// recognised or the text is not a YAML mapping.
std::string Kind(std::string_view raw);

// The current format version of a kind.
int Current(std::string_view kind);

// The key moves the upgrade makes in a kind of file.
std::vector<yamlx::Move> Moves(std::string_view kind);

// Whether the text is a mapping whose top level gives `assets` a value.
bool HasLegacyAssets(std::string_view raw);

struct Upgraded {
  std::string text;
  std::vector<std::string> made;  // one per change
};

// The text rewritten to its kind's current form; on error no text (the
// caller keeps the file as it was).
base::Result<Upgraded> Text(std::string_view raw, std::string_view kind);

// A layout file with its old payment-timing words replaced.
base::Result<Upgraded> layoutValues(std::string_view raw);

// The format version of a reporting period file: 2 when its history names a
// balances or groups file, else 1.
int periodVersion(std::string_view raw);

}  // namespace quorvelin::upgrade
