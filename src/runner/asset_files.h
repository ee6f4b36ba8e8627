// The files of the asset projection behind the company's statements: the
// opening-asset scale, the monthly asset cash flows, the trades, the
// reconciliation of externally modelled holdings, the holdings at each
// snapshot and the asset-liability metrics. A segmented pool writes them for
// the whole pool and again for each segment under "assets/<segment>".
//
//   QV_TRY(writeAssetOutputs(companyDir, statements, *cfg, log));
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "base/date.h"
#include "base/error.h"
#include "financials/statement.h"

namespace quorvelin::runner {

// The optional columns of the holdings file and the tenors of the metrics.
struct assetShape {
  bool external = false;
  bool classes = false;
  bool segment = false;  // several segments in one file
  bool schedule = false;
  bool scheduled = false;  // some holding not externally modelled has detailed terms
  std::vector<std::string> tenors;
};

assetShape assetShapeOf(const assets::Config& a);

// Writes every asset file of the company's statements into `folder`; nothing
// when no company statement carries an asset projection or period starts.
base::Error writeAssetOutputs(const std::string& folder, std::span<const financials::Statement> statements,
                              const financials::Config& cfg, std::ostream& log);

// load_report.csv: the scale-to word and the opening scale.
base::Error writeScaleReport(const std::string& folder, const std::string& scaleTo, double scale);

// The cash-flow, trade, reconciliation, holdings and metrics files.
base::Error writeAssetFiles(const std::string& folder, std::span<const base::Date> periodStarts,
                            const assets::Result& r, const assetShape& shape, std::ostream& log);

// A holding's twelve trace cells; `decimals` for its ratios and WAL.
std::vector<std::string> traceColumns(const assets::HoldingRow& h, int decimals);

}  // namespace quorvelin::runner
