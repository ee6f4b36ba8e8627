// The valuations on Home and the projection file's valuations block: the
// block's place in the file's text, the test by which a projection file
// edited only in that block is still the model a run read, and Home's
// one-line count of projections and valuations.
//
//   auto [before, block, after, found] = valuationsBlock(text);
//   withoutValuations(text)    // before + after
//   homeSummary(cards, rows)   // "1 valuation · 2 projections · 1 projection out of date · 1 valuation not run"
#pragma once

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace quorvelin::gui {

// One valuation's row on Home.
struct homeValuation {
  std::string name{};
  std::string label{};
  std::string sub{};
  std::string date{};
  std::string date_sub{};
  std::string state{};  // "up_to_date", "out_of_date", "not_run", "running"; empty: not read
  std::string status{};
  std::string why{};
  std::string headline{};
  std::string results{};
  std::string href{};
  std::string error{};
  bool file_error = false;
  template <class V>
  void visitFields(V&& v) {
    v("name", name);
    v("label", label);
    v("sub", sub);
    v("date", date, {.omitempty = true});
    v("date_sub", date_sub);
    v("state", state);
    v("status", status);
    v("why", why, {.omitempty = true});
    v("headline", headline, {.omitempty = true});
    v("results", results, {.omitempty = true});
    v("href", href);
    v("error", error, {.omitempty = true});
    v("file_error", file_error, {.omitempty = true});
  }
};

// The text split around its valuations block: the block begins at the
// first line starting "valuations:" in the first column and takes the
// following lines that are blank, indented or list items written in the
// first column ("- "), less the blank lines at its end. The three parts
// joined give the text back; without a block, found is false and the
// whole text is `before`.
struct valuationsSplit {
  std::string before{};
  std::string block{};
  std::string after{};
  bool found = false;
};
valuationsSplit valuationsBlock(std::string_view text);
std::string withoutValuations(std::string_view text);

// Home's count line from the projections' freshness states and the
// valuation rows' states.
std::string homeSummary(const std::vector<std::string>& projectionStates, const std::vector<homeValuation>& valuations);

}  // namespace quorvelin::gui
