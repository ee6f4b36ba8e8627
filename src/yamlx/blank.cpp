#include "yamlx/blank.h"

#include "base/format.h"
#include "yamlx/numbers.h"

namespace quorvelin::yamlx {

base::Error BlankDefault::Check() const {
  if (Class != "rate" && Class != "split" && Class != "feature" && Class != "additive" && Class != "multiplicative")
    return base::New("numeric input has no blank class");
  if (Value.empty()) return base::New("numeric input has no blank default");
  base::Result<double> v = ParseFinite(Value);
  if (!v) return {};  // words are allowed for every class
  if (Class == "multiplicative" && *v != 1) return base::New("multiplicative blank must preserve its base at 1");
  if (Class == "additive" && *v != 0) return base::New("additive blank must add 0");
  return {};
}

std::pair<double, bool> BlankDefault::Number() const {
  base::Result<double> v = ParseFinite(Value);
  if (!v) return {0, false};
  return {*v, true};
}

std::string BlankDefault::Readback() const {
  if (Help.empty()) return Value;
  return Value + " (" + Help + ")";
}

std::string BlankDefault::TableUnits() const {
  if (Class == "rate") return "rate";
  if (Class == "multiplicative") return "multiple";
  return "";
}

BlankDefault BlankOf(const base::FieldTags& tags) {
  return BlankDefault{std::string(tags.blank), std::string(tags.blankclass), std::string(tags.blankhelp)};
}

namespace blankdetail {

BlankNumbers blankNumbers(const base::FieldTable& table) {
  BlankNumbers out;
  for (const base::FieldInfo& f : table.fields) {
    BlankNumber n;
    if (base::Result<double> v = ParseFinite(f.tags.blank)) n = BlankNumber{*v, true};
    out.emplace(f.key, n);  // the first field of a key wins
  }
  return out;
}

const BlankNumber& declared(const BlankNumbers& numbers, std::string_view field) {
  auto it = numbers.find(std::string(field));
  if (it == numbers.end())
    throw base::InternalError(base::Sprintf("DeclaredValue: the record has no field %q", field));
  return it->second;
}

}  // namespace blankdetail

namespace {

// Deeper levels are not listed; this guards record types that contain themselves.
constexpr int maxNumericDepth = 30;

void walkNumeric(const base::TypeDesc& type, const std::string& key, int depth, const base::FieldTags* arriving,
                 std::vector<NumericField>& out) {
  if (depth > maxNumericDepth) return;
  const base::TypeDesc& t = base::LookThrough(type);
  if (t.values != nullptr) {
    walkNumeric(*t.values, key, depth + 1, arriving, out);
    return;
  }
  if (t.written != nullptr) {
    // A value that decodes itself, listed by the shape it is written in.
    walkNumeric(*t.written, key, depth + 1, arriving, out);
    return;
  }
  if (t.numeric) {
    NumericField f;
    static_cast<BlankDefault&>(f) = arriving ? BlankOf(*arriving) : BlankDefault{};
    f.Key = key;
    out.push_back(std::move(f));
    return;
  }
  switch (t.kind) {
    case base::FieldKind::Vector:
    case base::FieldKind::Array:
    case base::FieldKind::Map: {
      const base::TypeDesc& e = base::LookThrough(*t.elem);
      if (e.kind == base::FieldKind::Record && e.values == nullptr) {
        walkNumeric(e, key + "[]", depth + 1, arriving, out);
      } else {
        size_t from = out.size();
        walkNumeric(e, key, depth + 1, arriving, out);
        for (size_t i = from; i < out.size(); ++i) out[i].List = true;
      }
      return;
    }
    case base::FieldKind::Record:
      for (const base::FieldInfo& f : t.fields().fields)
        walkNumeric(*f.type, key.empty() ? f.key : key + "." + f.key, depth + 1 + f.inlineDepth, &f.tags, out);
      return;
    default: return;
  }
}

}  // namespace

std::vector<NumericField> numericFields(const base::TypeDesc& type) {
  std::vector<NumericField> out;
  walkNumeric(type, "", 0, nullptr, out);
  return out;
}

}  // namespace quorvelin::yamlx
