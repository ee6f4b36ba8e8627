// The projection file (settings/settings.h): LoadSettings and
// InspectSettings on a fuzzed file.
//
// Input: the bytes of projection.yaml, written to a temporary folder. An
// input with a "/" that does not follow a digit (a path leaving the folder)
// is skipped, so the fuzzer reads nothing else on the machine; dates such
// as 2024/06/30 stay.
//
// Promises checked: neither reading crashes; LoadSettings succeeds exactly
// when InspectSettings reports no problem, with the same message when both
// fail; settings that load agree with those InspectSettings gives, name the
// file as their source, and hold only safe names (IsSafeName) for lines,
// portfolios and valuations, a timing from 0 to 1 and a horizon from 0 to
// 150 years.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_common.h"
#include "settings/settings.h"

using namespace quorvelin;
using namespace quorvelin::fuzz;

namespace {

bool leavesFolder(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '/' && (i == 0 || text[i - 1] < '0' || text[i - 1] > '9')) return true;
  return false;
}

std::string describeSettings(const projection::Settings& s) {
  std::string out = "date " + (s.ValuationDate ? s.ValuationDate->String() : std::string("none")) + " horizon " +
                    std::to_string(s.HorizonYears) + " step " + s.TimeStep + " timing " +
                    std::to_string(s.CashFlowTiming) + " lines [";
  for (const projection::Line& l : s.Lines) out += escaped(l.Name) + " " + l.Product + " " + l.Inforce + ",";
  out += "] valuations [";
  for (const projection::Valuation& v : s.Reporting) out += escaped(v.Name) + " " + v.File + ",";
  return out + "] sha " + s.SourceSHA256;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (leavesFolder(text)) return 0;
  const std::string path = writeTempFile("projection_settings", "projection.yaml", text);

  base::Result<projection::Settings> loaded = projection::LoadSettings(path);
  base::Outcome<projection::Settings> inspected = projection::InspectSettings(path);
  const std::string detail = escaped(text);
  if (!loaded) {
    expect(!inspected.ok(), "InspectSettings reports a problem where LoadSettings fails",
           detail + "\nload: " + loaded.error().Message());
    expect(inspected.error().Message() == loaded.error().Message(),
           "InspectSettings reports the problems LoadSettings does",
           detail + "\nload: " + loaded.error().Message() + "\ninspect: " + inspected.error().Message());
    return 0;
  }
  expect(inspected.ok(), "InspectSettings reports no problem where LoadSettings succeeds",
         detail + "\ninspect: " + inspected.error().Message());
  const projection::Settings& s = *loaded;
  const std::string both = detail + "\nload: " + describeSettings(s) + "\ninspect: " +
                           describeSettings(inspected.value());
  expect(describeSettings(s) == describeSettings(inspected.value()), "InspectSettings reads what LoadSettings does",
         both);
  expect(s.SourceFile == path && !s.SourceFiles.empty() && s.SourceFiles[0] == path,
         "loaded settings name the file as their source", both);
  for (const projection::Line& l : s.Lines)
    expect(projection::IsSafeName(l.Name), "every line's name is a safe name", both);
  for (const projection::AssetPortfolio& p : s.Portfolios)
    expect(projection::IsSafeName(p.Name), "every portfolio's name is a safe name", both);
  for (const projection::Valuation& v : s.Reporting)
    expect(projection::IsSafeName(v.Name), "every valuation's name is a safe name", both);
  expect(s.CashFlowTiming >= 0 && s.CashFlowTiming <= 1, "the cash-flow timing lies from 0 to 1", both);
  expect(s.HorizonYears >= 0 && s.HorizonYears <= 150, "the horizon lies from 0 to 150 years", both);
  return 0;
}
