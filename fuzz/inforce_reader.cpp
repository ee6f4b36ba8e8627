// The whole in-force reader (inforce/inforce_reader.h): a fuzzed data
// file read through the built-in standard layout, with Reject collecting
// the bad rows, by Next to the end.
//
// Input: the first byte sets the reader up, the rest is the data file.
//   bits 0-3  the product: ProductTypes[(bits) % 10]
//   bit 4     keep rules on (face above 1000, plan code not DROP)
//   bit 5     a valuation date (2025-12-31)
//   bit 6     duplicate ids allowed (taken only where the product allows it)
//   bit 7     secondary-guarantee fields ignored
// A file that does not start with "id" gets the standard header (every
// catalogue field's name in catalogue order) put before it, so that most
// inputs spend their bytes on rows rather than on the 116 column names.
//
// Promises checked: nothing throws; Next ends with the end-of-data error or
// another error (a reading error), and gives at most one record per line of
// the file; the counts add up (read = accepted + rejected + left out +
// filtered); every accepted record passes Validate(); every rejection names
// a catalogue field or the line it failed on; the ids of accepted records are
// unique unless duplicates are allowed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/strings.h"
#include "fuzz_common.h"
#include "inforce/inforce_reader.h"
#include "layout/reader.h"
#include "modelpoint/modelpoint.h"
#include "modelpoint/products.h"
#include "modelpoint/record_catalogue.h"
#include "settings/keep.h"
#include "testkit/byte_source.h"
#include "yamlx/csv.h"

using namespace quorvelin;
using namespace quorvelin::fuzz;

namespace {

const projection::InforceLayout& inforceReaderLayout() {
  static const projection::InforceLayout l = projection::StandardLayout();
  return l;
}

const std::string& inforceReaderHeader() {
  static const std::string header = [] {
    std::string h;
    for (const projection::fieldDef& d : projection::inforceFields()) {
      if (!h.empty()) h += ',';
      h += d.name;
    }
    h += '\n';
    return h;
  }();
  return header;
}

const std::vector<projection::KeepRule>& inforceReaderKeepRules() {
  static const std::vector<projection::KeepRule> rules = [] {
    base::Result<std::vector<projection::KeepRule>> r =
        projection::ParseKeepRecords("- {field: face, above: 1000}\n- {field: plan_code, not_in: [DROP]}\n");
    expect(r.has_value(), "the target's keep rules parse", r ? "" : r.error().Message());
    return *r;
  }();
  return rules;
}

struct inforceReaderSetup {
  std::string product;
  bool keep = false;
  bool valuation = false;
  bool duplicates = false;
  bool ignoreSG = false;

  std::string describe() const {
    return "product " + product + (keep ? ", keep rules" : "") + (valuation ? ", valuation date" : "") +
           (duplicates ? ", duplicates allowed" : "") + (ignoreSG ? ", SG ignored" : "");
  }
};

void checkInforceReaderRejection(const layout::Rejection& bad, const std::string& detail) {
  const std::string at = detail + "\nline " + std::to_string(bad.Line) + ": " + escaped(bad.Reason);
  for (const std::string& name : bad.Fields) {
    expect(projection::fieldNumber(name) >= 0, "a rejection's fields are catalogue fields", at + "\nfield " + name);
  }
  // A row the CSV reader cannot cut names no field; its reason gives the
  // physical line, which differs from Line (the record count) once a quoted
  // cell spans lines.
  expect(!bad.Fields.empty() || bad.Reason.find("on line ") != std::string::npos,
         "a rejection names a field or the line", at);
}

void readInforceFile(const inforceReaderSetup& s, const std::string& file, const std::string& detail) {
  base::Result<std::unique_ptr<projection::InforceReader>> opened =
      projection::InforceReader::New(testkit::SourceOf(file), inforceReaderLayout());
  if (!opened) return;  // a header or a first row the reader refuses is fine
  projection::InforceReader& r = **opened;
  expect(!r.SetProduct(s.product), "every product code is taken", detail);
  if (s.keep) expect(!r.SetKeep("L1", inforceReaderKeepRules()), "the keep rules are taken", detail);
  if (s.valuation) r.SetValuationDate(*base::Date::FromYMD(2025, 12, 31));
  bool duplicates = false;
  if (s.duplicates) duplicates = !r.SetAllowDuplicateIDs(true);
  if (s.ignoreSG) r.IgnoreSecondaryGuaranteeFields();

  std::vector<layout::Rejection> rejected;
  r.Reject = [&rejected](const layout::Rejection& bad) { rejected.push_back(bad); };

  // A record takes at least one line of the file.
  size_t lines = 1;
  for (char c : file) lines += c == '\n' || c == '\r';
  std::set<std::string> ids;
  size_t records = 0;
  std::string end;
  for (;;) {
    base::Result<projection::ModelPoint> mp = r.Next();
    for (const layout::Rejection& bad : rejected) checkInforceReaderRejection(bad, detail);
    rejected.clear();
    if (!mp) {
      end = base::Is(mp.error(), base::ErrEOF()) ? "EOF" : "error: " + escaped(mp.error().Message());
      break;
    }
    ++records;
    expect(records <= lines, "Next gives at most one record per line of the file", detail);
    const std::string at = detail + "\nrecord " + escaped(mp->ID);
    const base::Error invalid = mp->Validate();
    expect(!invalid, "every accepted record passes Validate", at + (invalid ? "\n" + invalid.Message() : ""));
    const bool fresh = ids.insert(mp->ID).second;
    expect(fresh || duplicates, "the ids of accepted records are unique unless duplicates are allowed", at);
  }
  const layout::ReadStats st = r.Stats();
  expect(st.Accepted == static_cast<int64_t>(records), "Stats counts each record Next gave as accepted",
         detail + "\n" + end);
  expect(st.Read == st.Accepted + st.Rejected + st.LeftOut + st.Filtered,
         "read = accepted + rejected + left out + filtered",
         detail + "\n" + end + "\nread " + std::to_string(st.Read) + ", accepted " + std::to_string(st.Accepted) +
             ", rejected " + std::to_string(st.Rejected) + ", left out " + std::to_string(st.LeftOut) +
             ", filtered " + std::to_string(st.Filtered));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  inforceReaderSetup s;
  s.product = std::string(projection::ProductTypes[(data[0] & 0x0f) % std::size(projection::ProductTypes)]);
  s.keep = (data[0] & 0x10) != 0;
  s.valuation = (data[0] & 0x20) != 0;
  s.duplicates = (data[0] & 0x40) != 0;
  s.ignoreSG = (data[0] & 0x80) != 0;
  std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (!base::HasPrefix(file, "id")) file = inforceReaderHeader() + file;
  const std::string detail = s.describe() + "\nfile:\n" + escaped(file.substr(0, 2000));
  try {
    readInforceFile(s, file, detail);
  } catch (const std::exception& e) {
    fail("the reader never throws", detail + "\nthrew: " + e.what());
  } catch (...) {
    fail("the reader never throws", detail);
  }
  return 0;
}
