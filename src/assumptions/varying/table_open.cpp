#include "assumptions/varying/table_open.h"

#include <array>
#include <utility>
#include <vector>

#include "base/format.h"
#include "base/path.h"
#include "yamlx/checks.h"
#include "yamlx/errors.h"
#include "yamlx/open.h"

namespace quorvelin::assumptions {
namespace {

// The built-in tables that moved into subfolders of tables/ in October 2026.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> movedTables{{
    {"1980_cso_ultimate_alb.csv", "USA_Mortality"},
    {"2012_iam_period_anb.csv", "USA_Mortality"},
    {"2015_preneed_basic_alb.csv", "USA_Mortality"},
    {"2015_vbt_anb.csv", "USA_Mortality"},
    {"2017_cso_loaded_anb.csv", "USA_Mortality"},
    {"ssa_2023_period_alb.csv", "USA_Mortality"},
    {"scale_g2_anb.csv", "USA_Improvements"},
}};

}  // namespace

std::string_view movedTableFolder(std::string_view fileName) {
  for (const auto& [name, folder] : movedTables)
    if (name == fileName) return folder;
  return {};
}

base::Result<platform::File> openTable(const std::string& path) {
  base::Result<platform::File> f = yamlx::Open(path);
  if (f || !base::Is(f.error(), platform::ErrNotExist())) return f;
  if (base::filepath::Base(base::filepath::Dir(path)) != "tables") return f;
  std::string_view folder = movedTableFolder(base::filepath::Base(path));
  if (folder.empty()) return f;
  std::string hint = base::Sprintf("moved to tables/%s/ in October 2026", folder);
  if (const yamlx::FileError* fe = base::As<yamlx::FileError>(f.error()); fe && f.error().node() == fe)
    return base::MakeError<yamlx::FileError>(fe->Path, fe->Err, std::move(hint));
  return yamlx::Hint(f.error(), hint);
}

base::Result<std::string> readTable(const std::string& path) {
  QV_ASSIGN_OR_RETURN(platform::File f, openTable(path));
  std::string data;
  std::vector<char> buf(1 << 16);
  for (;;) {
    base::Result<size_t> n = f.Read(buf);
    if (!n) {
      (void)f.Close();
      return n.error();
    }
    if (*n == 0) break;
    data.append(buf.data(), *n);
  }
  (void)f.Close();
  return data;
}

}  // namespace quorvelin::assumptions
