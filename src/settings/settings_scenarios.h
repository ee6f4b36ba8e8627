// The scenarios block of the projection file: the interest-rate and index
// scenario files a projection runs on and which of their scenarios to run.
//
//   scenarios:
//     interest: scenarios/rates.yaml   # an interest-rate scenario layout
//     index: scenarios/levels.yaml     # an index scenario layout
//     run: 1-3,7                       # all, one number, or numbers and ranges
//
// read into Settings (settings.h): InterestRates, IndexLevels, ScenarioRun
// and ScenarioNums, asked back with HasScenarios, ScenarioCount and
// ScenarioFile.
#pragma once

#include <optional>
#include <string>

#include "base/error.h"
#include "yamlx/fwd.h"

namespace quorvelin::projection {

// The `run` value as written: a whole number (kept as its decimal text), a
// text (kept as written), or a value of another form, which the reader
// refuses by showing it.
struct ScenarioRunValue {
  enum class Form { Number, Text, Other };
  Form Kind = Form::Text;
  std::string Text;  // Number: decimal; Text: as written; Other: the value as %v prints it

  base::Error decodeYAML(const yamlx::Node& node, yamlx::Decoder& d);
};

struct ScenariosDoc {
  std::optional<std::string> Interest;
  std::optional<std::string> Index;
  std::optional<ScenarioRunValue> Run;
  template <class V>
  void visitFields(V&& v) {
    v("interest", Interest);
    v("index", Index);
    v("run", Run);
  }
};

}  // namespace quorvelin::projection
