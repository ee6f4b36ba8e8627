// The asset side of the projection file: its asset portfolios (each a set of
// asset classes with a portfolio assumption file) and its asset strategies.
//
//   asset_portfolios:
//     - name: general
//       classes:
//         - {file: assets/bonds.csv, layout: builtin:legacy_holdings, type: bonds}
//       assumptions: assets/general.yaml
//   asset_strategies:
//     - {name: buy_and_hold, file: strategies/hold.yaml}
//
// read into Settings::Portfolios and Settings::Strategies (settings.h) with
// every file resolved against the projection file's folder:
//
//   for (const AssetFile& f : Files(s.Portfolios[0].Classes[0])) ...  // holdings first
//   Complete(s.Portfolios[0], platform::Exists);   // every file is there
//
// A class name is free text shown to the user (blanks allowed); it is never a
// path element. The asset subsystems read the files themselves.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "yamlx/any_value.h"

namespace quorvelin::projection {

// The class types a class may declare, in the order messages list them.
inline constexpr std::string_view AssetClassTypes[] = {"bonds", "cml", "cmbs", "clo", "abs",
                                                       "schedule_ba", "external", "structured"};

// A data file with the layout it is read through: a resolved path, or a
// built-in layout name beginning "builtin:" as written.
struct AssetFile {
  std::string File{};
  std::string Layout{};
  friend bool operator==(const AssetFile&, const AssetFile&) = default;
};

struct AssetClass {
  std::string Name{};         // trimmed; unique in the model ignoring case
  std::string Type{};         // one of AssetClassTypes; empty: the layout's record says the kind
  std::string File{};         // the holdings data file, resolved
  std::string Layout{};       // its layout, resolved, or "builtin:..."
  std::string Assumptions{};  // the class assumption file, resolved; empty when not given
  std::vector<AssetFile> Companions{};
  std::vector<AssetFile> Cashflows{};  // external cash-flow files
};

struct AssetPortfolio {
  std::string Name{};               // trimmed; a safe name (IsSafeName)
  std::vector<std::string> Tags{};  // as written
  std::vector<AssetClass> Classes{};  // a class without its file or layout is left out
  std::string Assumptions{};          // the portfolio assumption file, resolved
};

struct AssetStrategy {
  std::string Name{};  // trimmed; a safe name
  std::string File{};  // the strategy file, resolved
  friend bool operator==(const AssetStrategy&, const AssetStrategy&) = default;
};

// The class's holdings file with its layout, then its companions, then its
// cash-flow files, each in file order.
std::vector<AssetFile> Files(const AssetClass& c);

// Whether the portfolio has a class and every file of every class (by Files)
// passes `exists`; the first missing file ends the test.
bool Complete(const AssetPortfolio& p, const std::function<bool(const std::string&)>& exists);

// ---- the keys as the file writes them -------------------------------------------

struct AssetFileDoc {
  std::optional<std::string> File;
  std::optional<std::string> Layout;
  template <class V>
  void visitFields(V&& v) {
    v("file", File);
    v("layout", Layout);
  }
};

struct AssetClassDoc {
  std::optional<std::string> Name;
  std::optional<std::string> Type;
  std::optional<std::string> File;
  std::optional<std::string> Layout;
  std::optional<std::string> Assumptions;
  std::vector<AssetFileDoc> Companions;
  std::vector<AssetFileDoc> Cashflows;
  template <class V>
  void visitFields(V&& v) {
    v("name", Name);
    v("type", Type);
    v("file", File);
    v("layout", Layout);
    v("assumptions", Assumptions);
    v("companions", Companions);
    v("cashflows", Cashflows);
  }
};

struct PortfolioDoc {
  std::optional<std::string> Name;
  std::vector<std::string> Tags;
  std::vector<AssetClassDoc> Classes;
  std::optional<std::string> Assumptions;
  // Retired keys: accepted in any form so that the reader can say where
  // their content goes now.
  std::optional<yamlx::AnyValue> Holdings;
  std::optional<yamlx::AnyValue> Cashflows;
  template <class V>
  void visitFields(V&& v) {
    v("name", Name);
    v("tags", Tags);
    v("classes", Classes);
    v("assumptions", Assumptions);
    v("holdings", Holdings);
    v("cashflows", Cashflows);
  }
};

struct StrategyDoc {
  std::optional<std::string> Name;
  std::optional<std::string> File;
  template <class V>
  void visitFields(V&& v) {
    v("name", Name);
    v("file", File);
  }
};

}  // namespace quorvelin::projection
