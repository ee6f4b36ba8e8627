// The strict load of a model file into a small record (strict_load.h).
//
// Promises checked, for a load without error: the text holds no top-level
// `extends`, no number that is not finite (CheckFinite agrees, and every
// decoded double is finite), no times/plus operator map, and no
// format_version newer than this build reads; the File keeps the bytes and
// their SHA-256. A second load of the same bytes gives the same record.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_common.h"
#include "platform/sha256.h"
#include "yamlx/build.h"
#include "yamlx/limits.h"
#include "yamlx/strict_load.h"

using namespace quorvelin;
using namespace quorvelin::fuzz;

namespace {

struct Item {
  std::string Name;
  double Rate = 0;
  std::optional<int> Count;
  template <class V>
  void visitFields(V&& v) {
    v("name", Name);
    v("rate", Rate);
    v("count", Count);
  }
};

struct Record {
  std::string Name;
  double Rate = 0;
  bool On = false;
  int64_t Years = 0;
  std::vector<double> Rates;
  std::vector<Item> Items;
  std::map<std::string, double> Shares;
  std::map<std::string, Item> Blocks;
  template <class V>
  void visitFields(V&& v) {
    v("name", Name);
    v("rate", Rate);
    v("on", On);
    v("years", Years);
    v("rates", Rates);
    v("items", Items);
    v("shares", Shares);
    v("blocks", Blocks);
  }
};

bool finite(const Record& r) {
  if (!std::isfinite(r.Rate)) return false;
  for (double x : r.Rates)
    if (!std::isfinite(x)) return false;
  for (const Item& i : r.Items)
    if (!std::isfinite(i.Rate)) return false;
  for (const auto& [k, x] : r.Shares)
    if (!std::isfinite(x)) return false;
  for (const auto& [k, i] : r.Blocks)
    if (!std::isfinite(i.Rate)) return false;
  return true;
}

bool operatorKeys(const std::map<std::string, double>& m) {
  if (m.empty()) return false;
  for (const auto& [k, x] : m)
    if (k != "times" && k != "plus") return false;
  return true;
}

std::string describe(const Record& r) {
  std::string out = "name=" + escaped(r.Name) + " rate=" + std::to_string(r.Rate) + " rates=[";
  for (double x : r.Rates) out += std::to_string(x) + ",";
  out += "] shares={";
  for (const auto& [k, x] : r.Shares) out += escaped(k) + ":" + std::to_string(x) + ",";
  return out + "}";
}

bool sameRecord(const Record& a, const Record& b) {
  auto same = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
  if (a.Name != b.Name || !same(a.Rate, b.Rate) || a.On != b.On || a.Years != b.Years) return false;
  if (a.Rates.size() != b.Rates.size() || a.Items.size() != b.Items.size() || a.Shares.size() != b.Shares.size() ||
      a.Blocks.size() != b.Blocks.size())
    return false;
  for (size_t i = 0; i < a.Rates.size(); ++i)
    if (!same(a.Rates[i], b.Rates[i])) return false;
  for (auto i = a.Shares.begin(), j = b.Shares.begin(); i != a.Shares.end(); ++i, ++j)
    if (i->first != j->first || !same(i->second, j->second)) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Record rec;
  base::Outcome<yamlx::File> r = yamlx::Parse(text, "fuzz.yaml", rec);
  Record again;
  base::Outcome<yamlx::File> r2 = yamlx::Parse(text, "fuzz.yaml", again);
  expect(static_cast<bool>(r.error()) == static_cast<bool>(r2.error()) &&
             (!r.error() || r.error().Message() == r2.error().Message()),
         "a second load gives the same error", escaped(text));
  if (r.error()) return 0;
  expect(sameRecord(rec, again), "a second load gives the same record", escaped(text));

  std::string detail = escaped(text) + "\nrecord: " + describe(rec);
  expect(r->Raw == text, "the File keeps the bytes read", detail);
  auto sum = platform::SHA256Hex(text);
  expect(r->SHA256 == sum, "the File's SHA256 is the bytes' digest", detail);
  expect(finite(rec), "a loaded record holds only finite numbers", detail);
  expect(!yamlx::CheckFinite(text, "fuzz.yaml"), "a loaded text passes CheckFinite", detail);
  expect(!operatorKeys(rec.Shares), "a loaded map is no times/plus operator map", detail);
  expect(!yamlx::HasExtends(text), "a loaded text has no extends key", detail);
  base::Result<int> v = yamlx::Version(text);
  expect(!v || (*v >= 1 && *v <= yamlx::FormatVersion), "a loaded text's format_version is one this build reads",
         detail);
  // The decoder's own tree: no operator map anywhere in what was accepted.
  base::Result<yamlx::NodePtr> dec = yamlx::buildTree(text, "fuzz.yaml", {.decoder = true});
  if (dec && *dec) {
    yamlx::OperatorAt op = yamlx::FindOperator(**dec);
    expect(op.node == nullptr, "a loaded text holds no operator map", detail + "\nat " + op.path);
  }
  return 0;
}
