#include "yamlx/text/encode.h"

#include <cstdint>
#include <cstring>

#include "base/format.h"
#include "yamlx/text/emit.h"

namespace quorvelin::yamlx {
namespace {

int64_t signedOf(const base::TypeDesc& t, const void* p) {
  switch (t.width) {
    case 1: return *static_cast<const int8_t*>(p);
    case 2: return *static_cast<const int16_t*>(p);
    case 4: return *static_cast<const int32_t*>(p);
    default: return *static_cast<const int64_t*>(p);
  }
}

uint64_t unsignedOf(const base::TypeDesc& t, const void* p) {
  switch (t.width) {
    case 1: return *static_cast<const uint8_t*>(p);
    case 2: return *static_cast<const uint16_t*>(p);
    case 4: return *static_cast<const uint32_t*>(p);
    default: return *static_cast<const uint64_t*>(p);
  }
}

double floatOf(const base::TypeDesc& t, const void* p) {
  if (t.width == sizeof(float)) return *static_cast<const float*>(p);
  return *static_cast<const double*>(p);
}

// A plain value as YAML text; false when the type is not plain.
bool plainText(const base::TypeDesc& t, const void* p, bool flow, std::string& out) {
  switch (t.kind) {
    case base::FieldKind::Bool: out = *static_cast<const bool*>(p) ? "true" : "false"; return true;
    case base::FieldKind::Signed: out = base::Sprintf("%d", signedOf(t, p)); return true;
    case base::FieldKind::Unsigned: out = base::Sprintf("%d", unsignedOf(t, p)); return true;
    case base::FieldKind::Float: out = base::Sprintf("%v", floatOf(t, p)); return true;
    case base::FieldKind::String: out = EmitText(*static_cast<const std::string*>(p), flow); return true;
    default: return false;
  }
}

bool emptyValue(const base::TypeDesc& t, const void* p) {
  switch (t.kind) {
    case base::FieldKind::Bool: return !*static_cast<const bool*>(p);
    case base::FieldKind::Signed: return signedOf(t, p) == 0;
    case base::FieldKind::Unsigned: return unsignedOf(t, p) == 0;
    case base::FieldKind::Float: return floatOf(t, p) == 0;
    case base::FieldKind::String: return static_cast<const std::string*>(p)->empty();
    case base::FieldKind::Vector:
    case base::FieldKind::Map: return t.size(p) == 0;
    case base::FieldKind::Optional:
    case base::FieldKind::Pointer: return t.get(p) == nullptr;
    default: return false;
  }
}

base::Result<std::string> valueText(const std::string& key, const base::TypeDesc& t, const void* p) {
  std::string out;
  if (plainText(t, p, false, out)) return out;
  if (t.kind == base::FieldKind::Optional) {
    const void* v = t.get(p);
    if (v == nullptr) return std::string("null");
    return valueText(key, *t.elem, v);
  }
  if (t.kind == base::FieldKind::Vector && !t.bits) {
    out = "[";
    for (size_t i = 0, n = t.size(p); i < n; ++i) {
      std::string item;
      if (!plainText(*t.elem, t.citem(p, i), true, item))
        return base::Errorf("%s: only lists of plain values can be written", key);
      if (i > 0) out += ", ";
      out += item;
    }
    return out + "]";
  }
  return base::Errorf("%s: this value cannot be written", key);
}

}  // namespace

base::Result<std::string> EncodeFields(const base::FieldTable& table, const void* record) {
  std::string out;
  for (const base::FieldInfo& f : table.fields) {
    const void* p = f.at(record);
    if (f.tags.omitempty && emptyValue(*f.type, p)) continue;
    QV_ASSIGN_OR_RETURN(std::string v, valueText(f.key, *f.type, p));
    out += EmitKey(f.key) + ": " + v + "\n";
  }
  return out;
}

}  // namespace quorvelin::yamlx
