// The readers of the projection file's sections, called in order by
// inspectSettings (settings.cpp). Each appends its problems to `errs` and
// goes on.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "settings/settings.h"

namespace quorvelin::projection {

// Whether a text key is absent or blank after trimming.
bool blankKey(const std::optional<std::string>& v);

// `scenarios`, when the block is present.
void readScenarios(const ScenariosDoc& doc, std::string_view dir, Settings& s, std::vector<base::Error>& errs);

// `asset_portfolios` and `asset_strategies`.
void readAssets(const SettingsDoc& doc, std::string_view dir, Settings& s, std::vector<base::Error>& errs);

}  // namespace quorvelin::projection
