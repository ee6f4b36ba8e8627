// The company structure a run works with: the declared structure, with a
// block (and where needed a segment) of its own for each reinsurance deal
// that holds its own assets, and the checks that it partitions the model.
// Problems are findings at three levels; an "error" stops the run.
//
//   auto [st, findings] = deriveStructure(settings, treaties);
//   QV_TRY(structureFailure(settings, deals, findings));
//   // "structure: line term is in no block: say its block in blocks.yaml"
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "runner/bases.h"
#include "runner/shared.h"
#include "settings/settings.h"

namespace quorvelin::runner {

// A reinsurance deal that holds its own assets, identified by its treaty file.
struct dealOf {
  std::string file;
  DealAssets assets;
  std::vector<std::string> lines;  // each once, in model order
};

std::vector<dealOf> dealsWithAssets(const std::vector<projection::Line>& lines,
                                    const std::map<std::string, TreatySetPtr>& treaties);

// The path's last element without its extension.
std::string fileStem(std::string_view path);

// The derived structure (none when the settings have none) and its findings.
std::pair<std::shared_ptr<const projection::Structure>, std::vector<Finding>> deriveStructure(
    const projection::Settings& s, const std::map<std::string, TreatySetPtr>& treaties);

// The partition checks of a structure against the model's lines and
// portfolios (the holdings checks need a pool of holdings, which this
// version does not read).
std::vector<Finding> checkPartitions(const projection::Settings& s, const projection::Structure& st);

// "structure: %s" with every error finding, when the structure is declared
// or deals hold assets.
base::Error structureFailure(const projection::Settings& s, const std::vector<dealOf>& deals,
                             const std::vector<Finding>& findings);

// The intercompany deals of the model's lines (the whole treaty map).
std::vector<IntercompanyDeal> intercompanyDeals(const std::vector<projection::Line>& lines,
                                                const std::map<std::string, TreatySetPtr>& treaties);

// "intercompany: %s" with every problem of the deals against the structure.
base::Error checkIntercompany(const std::vector<projection::Line>& lines, const projection::Structure* st,
                              const std::vector<IntercompanyDeal>& deals);

// The run's structure step: fills structure, structureFindings and
// intercompany.
base::Error deriveRunStructure(shared& s);

}  // namespace quorvelin::runner
