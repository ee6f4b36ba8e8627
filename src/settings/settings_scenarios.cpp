#include "settings/settings_scenarios.h"

#include "base/format.h"
#include "base/strconv.h"
#include "base/strings.h"
#include "scenarios/index_levels.h"
#include "scenarios/interest_rates.h"
#include "scenarios/scenario_list.h"
#include "settings/settings.h"
#include "settings/settings_read.h"
#include "yamlx/decode.h"
#include "yamlx/node.h"

namespace quorvelin::projection {

base::Error ScenarioRunValue::decodeYAML(const yamlx::Node& node, yamlx::Decoder&) {
  if (node.Kind == yamlx::ScalarNode && node.Tag() == yamlx::ScalarTag::Int) {
    // A whole number of any width, signed or not, as its decimal text.
    if (base::Result<int64_t> v = base::ParseInt(node.Raw, 0, 64); v) {
      Kind = Form::Number;
      Text = base::Sprintf("%d", *v);
      return {};
    }
    if (base::Result<uint64_t> u = base::ParseUint(node.Raw, 0, 64); u) {
      Kind = Form::Number;
      Text = base::Sprintf("%d", *u);
      return {};
    }
  } else if (node.Kind == yamlx::ScalarNode && node.Tag() == yamlx::ScalarTag::Str) {
    Kind = Form::Text;
    Text = node.ScalarText();
    return {};
  }
  Kind = Form::Other;
  Text = yamlx::GenericText(node);
  return {};
}

int64_t Settings::ScenarioCount() const {
  if (InterestRates) return static_cast<int64_t>(InterestRates->Scenarios.size());
  if (IndexLevels) return static_cast<int64_t>(IndexLevels->Scenarios.size());
  return 0;
}

std::string Settings::ScenarioFile() const {
  if (InterestRates) return InterestRates->LayoutFile;
  if (IndexLevels) return IndexLevels->LayoutFile;
  return "";
}

void readScenarios(const ScenariosDoc& doc, std::string_view dir, Settings& s, std::vector<base::Error>& errs) {
  constexpr std::string_view block = "scenarios";
  std::vector<base::Error> found;
  if (doc.Interest) {
    if (base::Result<std::string> p = pathKey(dir, "projection.scenarios", "interest", *doc.Interest); !p) {
      found.push_back(p.error());
    } else if (base::Result<scenarios::InterestRatesPtr> set = scenarios::LoadInterestRates(*p); !set) {
      found.push_back(base::Errorf("projection.%s.interest: %w", block, set.error()));
    } else {
      s.InterestRates = *set;
    }
  }
  if (doc.Index) {
    if (base::Result<std::string> p = pathKey(dir, "projection.scenarios", "index", *doc.Index); !p) {
      found.push_back(p.error());
    } else if (base::Result<scenarios::IndexLevelsPtr> set = scenarios::LoadIndexLevels(*p); !set) {
      found.push_back(base::Errorf("projection.%s.index: %w", block, set.error()));
    } else {
      s.IndexLevels = *set;
    }
  }
  s.ScenarioRun = "1";
  if (doc.Run) {
    switch (doc.Run->Kind) {
      case ScenarioRunValue::Form::Number: s.ScenarioRun = doc.Run->Text; break;
      case ScenarioRunValue::Form::Text:
        if (std::string t = base::TrimSpace(doc.Run->Text); !t.empty())
          s.ScenarioRun = std::move(t);
        else
          found.push_back(base::Errorf(
              "projection.%s.run is blank (give all, a scenario number or a list such as 1-3,7, or leave it out for "
              "scenario 1)",
              block));
        break;
      case ScenarioRunValue::Form::Other:
        found.push_back(base::Errorf("projection.%s.run: %v must be all, a scenario number or a list such as 1-3,7",
                                     block, doc.Run->Text));
        break;
    }
  }
  if (!doc.Interest && !doc.Index)
    found.push_back(base::Errorf(
        "projection.%s names no scenario file: give interest (an interest rate scenario layout YAML), index (an index "
        "scenario layout YAML) or both, or leave the block out",
        block));
  if (!found.empty()) {
    errs.insert(errs.end(), found.begin(), found.end());
    return;
  }
  const int64_t count = s.ScenarioCount();
  const std::string file = s.ScenarioFile();
  if (s.InterestRates && s.IndexLevels && s.IndexLevels->Scenarios.size() != s.InterestRates->Scenarios.size()) {
    errs.push_back(base::Errorf(
        "projection.%s: the interest rate scenarios (%s) have %d scenarios and the index scenarios (%s) %d; scenario n "
        "must mean the same world in both, so give files with the same number",
        block, s.InterestRates->LayoutFile, s.InterestRates->Scenarios.size(), s.IndexLevels->LayoutFile,
        s.IndexLevels->Scenarios.size()));
    return;
  }
  base::Result<std::vector<int64_t>> nums = scenarios::ResolveList(s.ScenarioRun, count, file);
  if (!nums) {
    errs.push_back(base::Errorf("projection.%s.run: %w", block, nums.error()));
    return;
  }
  s.ScenarioNums = std::move(*nums);
}

}  // namespace quorvelin::projection
