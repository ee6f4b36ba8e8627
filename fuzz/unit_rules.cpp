// Reporting-unit rules (settings/units.h): ParseUnitRules on fuzzed YAML,
// then Label of a few fixed records, with and without a line.
//
// Input: the rules' YAML, the whole input.
//
// Promises checked: a refusal is an error that starts with the path. For
// rules that parse, the name is trimmed and not blank; a label that forms
// has one non-empty part per entry of units.key (so no part holds the "/"
// that joins them: the fixed records carry "/" in a plan code, a treaty, an
// attribute and a result); Words of a label and Basis do not crash.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/strings.h"
#include "fuzz_common.h"
#include "modelpoint/modelpoint.h"
#include "settings/settings.h"
#include "settings/units.h"

using namespace quorvelin;
using namespace quorvelin::fuzz;

namespace {

projection::ModelPoint unitRulesRecord(std::string id, std::string plan, std::optional<std::string_view> issue,
                                       int64_t age, std::string channel, std::string treaty) {
  projection::ModelPoint mp;
  mp.ID = std::move(id);
  mp.PlanCode = std::move(plan);
  mp.IssueAge = age;
  if (issue) mp.IssueDate = base::ParseISODate(*issue).value();
  mp.Sex = assumptions::Sex::Female;
  mp.UWClass = "preferred";
  mp.Smoker = "nonsmoker";
  mp.Cohort = "c1";
  mp.Treaty = std::move(treaty);
  mp.Attrs = std::make_shared<assumptions::AttrMap>(assumptions::AttrMap{{"channel", std::move(channel)}});
  return mp;
}

const std::vector<projection::ModelPoint>& unitRulesRecords() {
  static const std::vector<projection::ModelPoint> records = {
      unitRulesRecord("P1", "T10", "2019-07-15", 45, " agency ", "yrt50"),
      unitRulesRecord("P2", "T/20", "1999-12-31", 0, "a/b", "yrt/50"),
      unitRulesRecord("P3", "WL", std::nullopt, 120, "", " "),
  };
  return records;
}

const projection::Line& unitRulesLine() {
  static const projection::Line line = [] {
    projection::Line l;
    l.Name = "term_a";
    l.Product = "term";
    l.SecondaryGuarantees = true;
    return l;
  }();
  return line;
}

const projection::UnitResults& unitRulesResults() {
  static const projection::UnitResults results = {
      {projection::ResultRef{"cat", "npr", 0}, {{"P1", "12.5"}, {"P2", "x/y"}}},
      {projection::ResultRef{"cat", "npr", 1}, {{"P1", " high "}, {"P3", "nan"}}},
  };
  return results;
}

// The entries of units.key as the plain tree reads them, or none.
std::optional<size_t> unitRulesKeyCount(std::string_view yaml) {
  std::optional<yamlx::NodePtr> t = tree(yaml);
  if (!t) return std::nullopt;
  const yamlx::Node* key = (*t)->At("units.key");
  if (key == nullptr || key->Kind != yamlx::SeqNode) return std::nullopt;
  return key->Items.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view yaml(reinterpret_cast<const char*>(data), size);
  const std::string path = "rules.yaml";
  base::Result<projection::UnitRules> u = projection::ParseUnitRules(yaml, path);
  const std::string detail = "rules:\n" + escaped(yaml);
  if (!u) {
    expect(base::HasPrefix(u.error().Message(), path + ": "), "a refusal starts with the path",
           detail + "\nerror: " + escaped(u.error().Message()));
    return 0;
  }
  expect(!u->Name.empty() && u->Name == base::TrimSpace(u->Name), "the rules' name is trimmed and not blank", detail);
  (void)u->Basis();
  const std::optional<size_t> parts = unitRulesKeyCount(yaml);
  const projection::Line* lines[] = {nullptr, &unitRulesLine()};
  const projection::MonthDay yearEnds[] = {{}, {3, 31}};
  for (const projection::ModelPoint& mp : unitRulesRecords()) {
    for (size_t i = 0; i < std::size(lines); ++i) {
      base::Result<std::string> label = u->Label(mp, lines[i], yearEnds[i], &unitRulesResults());
      if (!label) continue;
      const std::string at = detail + "\nrecord " + mp.ID + (lines[i] ? " with a line" : "") + ": label " +
                             escaped(*label);
      const std::vector<std::string> got = base::Split(*label, "/");
      if (parts) expect(got.size() == *parts, "a label has one part per key entry", at);
      for (const std::string& p : got) expect(!p.empty(), "a label has no empty part", at);
      (void)projection::Words(&*u, *label);
    }
  }
  return 0;
}
