// Opening a rate-table file, with a pointer to where a shipped table went.
//
//   Result<platform::File> f = openTable("model/tables/2015_vbt_anb.csv");
//   // when missing: "the file model/tables/2015_vbt_anb.csv cannot be found
//   //                (moved to tables/USA_Mortality/ in October 2026)"
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/files.h"

namespace quorvelin::assumptions {

// The folder under tables/ that a shipped table file moved to, or "" for a
// file name that never moved.
std::string_view movedTableFolder(std::string_view fileName);

// Opens a table file for reading through the model-file opener (so a run
// learns that it read it). When the file does not exist, lies in a folder
// named "tables" and is one of the shipped tables that moved, the error
// gains the hint "moved to tables/<folder>/ in October 2026": a FileError
// keeps its form with the hint set, any other error reads "<error> (<hint>)"
// and still unwraps to itself. Every other failure comes back unchanged.
// The caller closes the file.
base::Result<platform::File> openTable(const std::string& path);

// The whole content of a table file opened with openTable; its errors as
// openTable and the file's read give them. The file is closed on every way out.
base::Result<std::string> readTable(const std::string& path);

}  // namespace quorvelin::assumptions
