#include "inforce/classcounts.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "assumptions/varying/policy.h"
#include "assumptions/varying/sex.h"
#include "base/format.h"
#include "layout/reader.h"

namespace quorvelin::projection {
namespace {

constexpr std::array<std::string_view, 3> classFields = {"sex", "smoker", "uw_class"};

const base::Error& errNoTableKey() {
  static const base::Error err = base::Errorf("no table key");
  return err;
}

}  // namespace

std::optional<assumptions::TableKey> ClassKey(std::string_view sex, std::string_view smoker,
                                              std::string_view uwClass) {
  assumptions::TableKey key;
  base::Outcome<assumptions::Sex> s = assumptions::ParseSex(sex);
  if (!s.ok()) return std::nullopt;
  key.Sex = *s;
  if (!smoker.empty()) {
    base::Result<assumptions::SmokerStatus> sm = assumptions::ParseSmokerStatus(smoker);
    if (!sm) return std::nullopt;
    key.Smoker = *sm;
  }
  if (!uwClass.empty()) {
    base::Result<assumptions::UWClass> c = assumptions::ParseUWClass(uwClass);
    if (!c) return std::nullopt;
    key.UWClass = *c;
  }
  return key;
}

base::Result<ClassTally> ClassCounts(yamlx::ByteSource source, const InforceLayout& layout, std::string_view line,
                                     const std::vector<KeepRule>& keep) {
  ClassTally out;
  for (const layout::Derived& d : layout.Layout().Derived()) {
    if (std::find(classFields.begin(), classFields.end(), d.Field) != classFields.end()) return out;
  }
  std::vector<std::string> names(classFields.begin(), classFields.end());
  for (const KeepRule& r : keep) names.push_back(r.Field);
  const InforceLayout restricted(std::make_shared<const layout::Layout>(layout.Layout().Only(names)));
  QV_ASSIGN_OR_RETURN(std::unique_ptr<layout::Reader> r,
                      layout::NewReaderWithOptions(std::move(source), restricted.Shared(), false, false));
  std::optional<keeper> k;
  if (!keep.empty()) {
    QV_ASSIGN_OR_RETURN(keeper built, newKeeper(line, keep, restricted));
    k = std::move(built);
    r->Keep = [&k](const layout::Row& row) { return k->keep(row); };
  }
  r->Accept = [&out](const layout::Row& row) -> base::Error {
    std::optional<assumptions::TableKey> key =
        ClassKey(row.Fields[f::sex], row.Fields[f::smoker], row.Fields[f::uw_class]);
    if (!key) return errNoTableKey();
    ++out.Counts[*key];
    return {};
  };
  r->Reject = [](const layout::Rejection&) {};  // an unplaced row is simply not counted
  for (;;) {
    base::Error err = r->Next();
    if (base::Is(err, base::ErrEOF())) break;
    if (err) return std::unexpected(err);
  }
  out.Counted = true;
  return out;
}

}  // namespace quorvelin::projection
