// Interest-rate scenario sets written from a market data snapshot
// (scenarios/scenario_set_writer.h), then read back as a scenario set.
//
// Input: one byte choosing the writing (bit 0: rolled forward, else held
// constant; the rest: the horizon, 0 to 127 months), then the bytes of
// curve.csv and the snapshot's YAML as the last field (cut at "\n===\n";
// one field is the YAML alone, with an empty curve.csv). Both go to a
// temporary folder; a YAML that holds "/" is skipped, so every file it names
// lies in that folder. The set holds every curve of the snapshot, then
// every shock, at most eight scenarios in all.
//
// Promises checked, for a snapshot that loads: a written set names its
// scenarios in the order asked; its layout's set header gives the
// snapshot's date, those names and the roll; it loads back with one
// scenario per name, the written tenors and months 0 to the horizon (one
// row at month 0 when held constant), every rate finite, and a set held
// constant has the same rates in every month;
// writing it again gives the same bytes. A refused write leaves no file
// behind.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_common.h"
#include "scenarios/interest_rates.h"
#include "scenarios/scenario_set_writer.h"
#include "scenarios/snapshot.h"

using namespace quorvelin;
using namespace quorvelin::fuzz;

namespace {

std::optional<std::string> scenarioSetBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void checkScenarioSetRates(const scenarios::InterestRates& rates, size_t names, int64_t horizon, bool constant,
                           const std::string& detail) {
  expect(rates.Scenarios.size() == names, "a written set loads back with one scenario per name", detail);
  const int width = static_cast<int>(rates.Tenors.size());
  // A constant curve is one row at month 0, read for every later month.
  const int64_t last = constant ? 0 : horizon;
  for (const scenarios::Scenario& sc : rates.Scenarios) {
    expectThen(sc.LastMonth() == last, "a written scenario runs from month 0 to the horizon (constant: month 0)",
               [&] { return detail + "\nscenario " + std::to_string(sc.Number) + " ends at " +
                            std::to_string(sc.LastMonth()); });
    for (int64_t m = 0; m <= horizon; ++m) {
      for (int k = 0; k < width; ++k) {
        const double r = sc.Rate(m, k);
        expectThen(std::isfinite(r), "every rate of a written set is finite", [&] {
          return detail + "\nscenario " + std::to_string(sc.Number) + " month " + std::to_string(m);
        });
        if (constant)
          expectThen(r == sc.Rate(0, k), "a set held constant has the same rates in every month", [&] {
            return detail + "\nscenario " + std::to_string(sc.Number) + " month " + std::to_string(m);
          });
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool rolled = data[0] & 1;
  const int64_t horizon = data[0] >> 1;
  const std::string roll = rolled ? "forward" : "";
  FuzzFields f(data + 1, size - 1);
  std::string_view yaml = f.size() > 1 ? f.after(1) : f.at(0);
  std::string_view csv = f.size() > 1 ? f.at(0) : std::string_view();
  if (yaml.find('/') != std::string_view::npos) return 0;
  writeTempFile("scenario_set", "curve.csv", csv);
  const std::string path = writeTempFile("scenario_set", "snap.yaml", yaml);
  base::Result<scenarios::Snapshot> snap = scenarios::LoadSnapshot(path);
  if (!snap) return 0;

  std::vector<std::string> names;
  for (const scenarios::NamedCurve& c : snap->Curves)
    if (names.size() < 8) names.push_back(c.Name);
  for (const scenarios::ShockDef& s : snap->Shocks)
    if (names.size() < 8) names.push_back(s.Name);
  if (names.empty()) return 0;

  const std::string dir = tempFolder("scenario_set") + "/out";
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directory(dir, ec);
  const std::string detail = "horizon " + std::to_string(horizon) + (rolled ? ", rolled" : ", constant") +
                             "\nyaml:\n" + escaped(yaml) + "\ncurve.csv: " + escaped(csv);

  base::Result<scenarios::ScenarioSet> set = scenarios::WriteScenarioSet(*snap, names, horizon, dir, "set", roll);
  if (!set) {
    expect(std::filesystem::is_empty(dir, ec), "a refused write leaves no file behind",
           detail + "\n" + set.error().Message());
    return 0;
  }
  expect(set->Scenarios == names, "a written set names its scenarios in the order asked", detail);
  const std::optional<std::string> layout = scenarioSetBytes(set->Layout);
  const std::optional<std::string> csvBytes = scenarioSetBytes(set->Data);
  expect(layout && csvBytes, "a written set's layout and data can be read", detail);
  const std::optional<scenarios::SetHeader> header = scenarios::ReadSetHeader(*layout);
  expect(header && header->Date == snap->ValuationDate.String() && header->Names == names && header->Roll == roll,
         "the set header gives the snapshot's date, the names and the roll", detail + "\nlayout:\n" + *layout);

  base::Result<scenarios::InterestRatesPtr> back = scenarios::LoadInterestRates(set->Layout);
  expectThen(back.has_value(), "a written set loads back", [&] { return detail + "\n" + back.error().Message(); });
  expect((*back)->Tenors == set->Tenors, "a written set loads back with the tenors written", detail);
  checkScenarioSetRates(**back, names.size(), horizon, !rolled, detail);

  base::Result<scenarios::ScenarioSet> again = scenarios::WriteScenarioSet(*snap, names, horizon, dir, "set", roll);
  expectThen(again.has_value(), "a set written once is written again",
             [&] { return detail + "\n" + again.error().Message(); });
  expect(scenarioSetBytes(again->Layout) == layout && scenarioSetBytes(again->Data) == csvBytes,
         "writing a set again gives the same bytes", detail);
  return 0;
}
