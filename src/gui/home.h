// Home, the first page: for the open model one card per projection (what it
// runs, its investment income and portfolios, its scenario sets and
// sensitivities, its last run and whether that run still matches, and which
// other projections share its products, assets or scenarios), and a
// one-line summary. GET /api/home answers homeResp; nothing is written.
//
//   homeResp h = srv.home();
//   h.projections[0].products[0].also_in   // {"stress"}: it runs "term" too
//   h.summary                              // "2 projections · 1 not run yet"
//
// The route never fails: each piece that does not read says so in its own
// error and the rest of the answer stands.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "gui/freshness.h"
#include "gui/lines.h"
#include "gui/projections.h"
#include "gui/runs.h"
#include "gui/valuations_home.h"

namespace quorvelin::gui {

struct homeProduct {
  std::string line{};
  std::string product{};
  std::string label{};
  std::string mode{};  // "inforce", "sales" or "both"
  std::vector<std::string> sales_lines{};
  std::vector<std::string> also_in{};
  template <class V>
  void visitFields(V&& v) {
    v("line", line);
    v("product", product);
    v("label", label);
    v("mode", mode);
    v("sales_lines", sales_lines);
    v("also_in", also_in);
  }
};

struct homeScope {
  std::string label{};
  int64_t products = 0;
  template <class V>
  void visitFields(V&& v) {
    v("label", label);
    v("products", products);
  }
};

struct homeAssets {
  std::string income{};
  std::optional<double> nier_rate{};
  std::vector<std::string> portfolios{};
  bool every_portfolio = false;
  std::string strategy{};
  std::vector<std::string> also_in{};
  std::string error{};
  std::string sharing{};  // not sent: equal keys share assets
  template <class V>
  void visitFields(V&& v) {
    v("income", income);
    v("nier_rate", nier_rate, {.omitempty = true});
    v("portfolios", portfolios);
    v("every_portfolio", every_portfolio);
    v("strategy", strategy);
    v("also_in", also_in);
    v("error", error, {.omitempty = true});
  }
};

struct homeScenarios {
  std::string interest_set{};
  std::string index_set{};
  std::string run{};
  int64_t count = 0;
  int64_t total = 0;
  std::vector<std::string> also_in{};
  std::string error{};
  template <class V>
  void visitFields(V&& v) {
    v("interest_set", interest_set);
    v("index_set", index_set);
    v("run", run);
    v("count", count);
    v("total", total);
    v("also_in", also_in);
    v("error", error, {.omitempty = true});
  }
};

struct homeProjection {
  std::string name{};
  std::string run_file{};
  bool current = false;
  std::string valuation_date{};
  int64_t horizon_years = 0;
  std::vector<homeProduct> products{};
  bool every_line = false;
  std::optional<homeScope> scope{};
  homeAssets assets{};
  homeScenarios scenarios{};
  std::vector<std::string> sensitivities{};
  std::string sensitivities_error{};
  std::string out{};
  std::optional<runFolder> last_run{};
  freshness fresh{};
  std::string warning{};
  bool editable = false;
  bool removable = false;
  std::string remove_why{};
  template <class V>
  void visitFields(V&& v) {
    v("name", name);
    v("run_file", run_file);
    v("current", current);
    v("valuation_date", valuation_date);
    v("horizon_years", horizon_years);
    v("products", products);
    v("every_line", every_line);
    v("scope", scope, {.omitempty = true});
    v("assets", assets);
    v("scenarios", scenarios);
    v("sensitivities", sensitivities);
    v("sensitivities_error", sensitivities_error, {.omitempty = true});
    v("out", out);
    v("last_run", last_run);
    v("freshness", fresh);
    v("warning", warning, {.omitempty = true});
    v("editable", editable);
    v("removable", removable);
    v("remove_why", remove_why, {.omitempty = true});
  }
};

struct homeResp {
  std::string model{};
  bool no_model = false;
  std::vector<homeProjection> projections{};
  std::string error{};
  std::string summary{};
  std::vector<homeValuation> valuations{};
  std::string valuation_note{};
  bool new_valuation = true;
  std::string window_note{};
  template <class V>
  void visitFields(V&& v) {
    v("model", model);
    v("no_model", no_model, {.omitempty = true});
    v("projections", projections);
    v("error", error, {.omitempty = true});
    v("summary", summary);
    v("valuations", valuations, {.omitempty = true});
    v("valuation_note", valuation_note, {.omitempty = true});
    v("new_valuation", new_valuation);
    v("window_note", window_note, {.omitempty = true});
  }
};

// How a line shows on Home given its linked new-sales lines and which lines
// run: "inforce", "sales", "both", or empty when it is not shown.
std::string productMode(const std::vector<const lineForm*>& linked, const std::function<bool(const std::string&)>& runs,
                        const lineForm& line);

// The products a projection runs: `running` empty means every line. A
// new-sales line shows under its parent.
std::vector<homeProduct> homeProducts(const std::vector<lineForm>& lines, const std::vector<std::string>& running);

// `horizon_years` as written: a decimal integer, else 0.
int64_t horizonYears(const std::string& text);

// How many of a set's `total` scenarios the selection `run` picks ("all",
// or numbers and ranges such as "1-10,20"): listed numbers between 1 and
// total count, once each as listed.
base::Result<int64_t> scenarioCount(const std::string& run, int64_t total);

// The kind of investment income a run file's financials give ("none" when
// it has none), the nier rate when one is set, and the financials file.
struct incomeInfo {
  std::string income{};
  std::optional<double> rate{};
  std::string path{};
};
base::Result<incomeInfo> incomeOf(const std::string& runFilePath, const runner::RunFile& rf);

// A projection's investment income and portfolios; `complete` lists the
// model's complete portfolios, which a run on every portfolio uses.
homeAssets homeAssetsOf(const std::vector<std::string>& complete, const projectionRow& row);

// Fills every `also_in` of the cards: products by line, assets by their
// sharing key, in card order.
void shareCards(std::vector<homeProjection>& cards);

}  // namespace quorvelin::gui
