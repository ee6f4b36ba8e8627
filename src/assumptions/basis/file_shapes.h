// The record type of each list key's entries, for the pages: they list an
// entry's fields, tags and declared blanks from it.
//
//   const base::TypeDesc* t = FileShapes().at("survival_benefits");
//   for (const base::FieldInfo& f : t->fields().fields) ...   // policy_year, pct_of_face
//
// Partial: only survival_benefits is listed; strategies,
// secondary_guarantees, riders and glwb join when the loader reads their
// blocks' entry records.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "base/fields.h"

namespace quorvelin::assumptions {

// The list keys and their entries' record types; built once.
const std::map<std::string, const base::TypeDesc*, std::less<>>& FileShapes();

}  // namespace quorvelin::assumptions
