#include "platform/json.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

#include "base/format.h"
#include "base/strings.h"
#include "base/walltime.h"
#include "platform/json_writer.h"

namespace quorvelin::platform {

namespace {

using base::FieldKind;
using base::TypeDesc;

int64_t readSigned(const void* p, int width) {
  switch (width) {
    case 1: return *static_cast<const int8_t*>(p);
    case 2: return *static_cast<const int16_t*>(p);
    case 4: return *static_cast<const int32_t*>(p);
    default: return *static_cast<const int64_t*>(p);
  }
}

uint64_t readUnsigned(const void* p, int width) {
  switch (width) {
    case 1: return *static_cast<const uint8_t*>(p);
    case 2: return *static_cast<const uint16_t*>(p);
    case 4: return *static_cast<const uint32_t*>(p);
    default: return *static_cast<const uint64_t*>(p);
  }
}

double readFloat(const void* p, int width) {
  return width == sizeof(float) ? double(*static_cast<const float*>(p)) : *static_cast<const double*>(p);
}

bool isTime(const TypeDesc& type) { return &type == &base::typeDesc<base::Time>(); }

// Go's rule for omitempty: false, 0, "", an empty list or map, nothing held.
bool emptyJSONValue(const TypeDesc& type, const void* p) {
  switch (type.kind) {
    case FieldKind::Bool: return !*static_cast<const bool*>(p);
    case FieldKind::Signed: return readSigned(p, type.width) == 0;
    case FieldKind::Unsigned: return readUnsigned(p, type.width) == 0;
    case FieldKind::Float: return readFloat(p, type.width) == 0;
    case FieldKind::String: return static_cast<const std::string*>(p)->empty();
    case FieldKind::Vector:
    case FieldKind::Map: return type.size(p) == 0;
    case FieldKind::Optional:
    case FieldKind::Pointer: return type.get(p) == nullptr;
    default: return false;
  }
}

class JSONEncoder {
 public:
  base::Error value(const TypeDesc& type, const void* p) {
    if (isTime(type)) {
      w_.string(base::FormatRFC3339Nano(*static_cast<const base::Time*>(p)));
      return {};
    }
    switch (type.kind) {
      case FieldKind::Bool: w_.boolean(*static_cast<const bool*>(p)); return {};
      case FieldKind::Signed: w_.integer(readSigned(p, type.width)); return {};
      case FieldKind::Unsigned: w_.unsignedInteger(readUnsigned(p, type.width)); return {};
      case FieldKind::Float: return w_.number(readFloat(p, type.width));
      case FieldKind::String: w_.string(*static_cast<const std::string*>(p)); return {};
      case FieldKind::Vector:
      case FieldKind::Array: {
        w_.beginArray();
        const size_t n = type.size(p);
        for (size_t i = 0; i < n; ++i) {
          if (type.bits) {
            w_.boolean(type.getBit(p, i));
          } else {
            QV_TRY(value(*type.elem, type.citem(p, i)));
          }
        }
        w_.endArray();
        return {};
      }
      case FieldKind::Optional:
      case FieldKind::Pointer: {
        const void* held = type.get(p);
        if (held == nullptr) {
          w_.null();
          return {};
        }
        return value(*type.elem, held);
      }
      case FieldKind::Map: {
        if (!type.stringKeys) break;
        struct Ctx {
          JSONEncoder* self;
          const TypeDesc* elem;
          base::Error err;
        } ctx{this, type.elem, {}};
        w_.beginObject();
        type.forEach(p, &ctx, [](void* c, std::string_view key, const void* v) {
          auto& x = *static_cast<Ctx*>(c);
          if (x.err) return;
          x.self->w_.key(key);
          x.err = x.self->value(*x.elem, v);
        });
        QV_TRY(ctx.err);
        w_.endObject();
        return {};
      }
      case FieldKind::Record: {
        w_.beginObject();
        for (const base::FieldInfo& f : type.fields().fields) {
          const void* fp = f.at(p);
          if (f.tags.omitempty && emptyJSONValue(*f.type, fp)) continue;
          w_.key(f.key);
          QV_TRY(value(*f.type, fp));
        }
        w_.endObject();
        return {};
      }
      default: break;
    }
    return base::New("json: unsupported type");
  }

  std::string take() { return w_.text() + "\n"; }

 private:
  JSONWriter w_;
};

const char* jsonKindName(const nlohmann::json& j) {
  switch (j.type()) {
    case nlohmann::json::value_t::object: return "object";
    case nlohmann::json::value_t::array: return "array";
    case nlohmann::json::value_t::string: return "string";
    case nlohmann::json::value_t::boolean: return "bool";
    default: return "number";
  }
}

base::Error decodeValue(const nlohmann::json& j, const TypeDesc& type, void* p, const std::string& where);

base::Error mismatch(const nlohmann::json& j, const std::string& where, std::string_view want) {
  return base::Errorf("json: cannot unmarshal %s into %s of type %s", jsonKindName(j),
                      where.empty() ? std::string("value") : "field " + where, want);
}

template <class I>
base::Error decodeInt(const nlohmann::json& j, void* p, const std::string& where, std::string_view want) {
  if (j.is_number_integer()) {
    if constexpr (std::is_signed_v<I>) {
      if (j.is_number_unsigned() && j.get<uint64_t>() > uint64_t(std::numeric_limits<I>::max()))
        return mismatch(j, where, want);
      const int64_t v = j.get<int64_t>();
      if (v < std::numeric_limits<I>::min() || v > std::numeric_limits<I>::max()) return mismatch(j, where, want);
      *static_cast<I*>(p) = static_cast<I>(v);
    } else {
      if (!j.is_number_unsigned()) return mismatch(j, where, want);
      const uint64_t v = j.get<uint64_t>();
      if (v > std::numeric_limits<I>::max()) return mismatch(j, where, want);
      *static_cast<I*>(p) = static_cast<I>(v);
    }
    return {};
  }
  return mismatch(j, where, want);
}

base::Error decodeRecord(const nlohmann::json& j, const TypeDesc& type, void* p, const std::string& where) {
  if (!j.is_object()) return mismatch(j, where, "object");
  const base::FieldTable& table = type.fields();
  for (const auto& [key, v] : j.items()) {
    const base::FieldInfo* f = table.find(key);
    if (f == nullptr) {
      for (const base::FieldInfo& g : table.fields) {
        if (base::EqualFold(g.key, key)) {
          f = &g;
          break;
        }
      }
    }
    if (f == nullptr) continue;
    QV_TRY(decodeValue(v, *f->type, f->at(p), where.empty() ? f->key : where + "." + f->key));
  }
  return {};
}

base::Error decodeValue(const nlohmann::json& j, const TypeDesc& type, void* p, const std::string& where) {
  if (j.is_null()) return {};
  if (isTime(type)) {
    if (!j.is_string()) return mismatch(j, where, "time");
    QV_ASSIGN_OR_RETURN(*static_cast<base::Time*>(p), base::ParseRFC3339(j.get_ref<const std::string&>()));
    return {};
  }
  switch (type.kind) {
    case FieldKind::Bool:
      if (!j.is_boolean()) return mismatch(j, where, "bool");
      *static_cast<bool*>(p) = j.get<bool>();
      return {};
    case FieldKind::Signed:
      switch (type.width) {
        case 1: return decodeInt<int8_t>(j, p, where, "int8");
        case 2: return decodeInt<int16_t>(j, p, where, "int16");
        case 4: return decodeInt<int32_t>(j, p, where, "int32");
        default: return decodeInt<int64_t>(j, p, where, "int64");
      }
    case FieldKind::Unsigned:
      switch (type.width) {
        case 1: return decodeInt<uint8_t>(j, p, where, "uint8");
        case 2: return decodeInt<uint16_t>(j, p, where, "uint16");
        case 4: return decodeInt<uint32_t>(j, p, where, "uint32");
        default: return decodeInt<uint64_t>(j, p, where, "uint64");
      }
    case FieldKind::Float:
      if (!j.is_number()) return mismatch(j, where, "float64");
      if (type.width == sizeof(float))
        *static_cast<float*>(p) = j.get<float>();
      else
        *static_cast<double*>(p) = j.get<double>();
      return {};
    case FieldKind::String:
      if (!j.is_string()) return mismatch(j, where, "string");
      *static_cast<std::string*>(p) = j.get<std::string>();
      return {};
    case FieldKind::Vector: {
      if (!j.is_array()) return mismatch(j, where, "list");
      type.refill(p, j.size());
      for (size_t i = 0; i < j.size(); ++i) {
        if (type.bits) {
          if (!j[i].is_boolean()) return mismatch(j[i], where, "bool");
          type.setBit(p, i, j[i].get<bool>());
        } else {
          QV_TRY(decodeValue(j[i], *type.elem, type.item(p, i), where));
        }
      }
      return {};
    }
    case FieldKind::Optional: return decodeValue(j, *type.elem, type.emplace(p), where);
    case FieldKind::Map: {
      if (!type.stringKeys) break;
      if (!j.is_object()) return mismatch(j, where, "object");
      for (const auto& [key, v] : j.items()) QV_TRY(decodeValue(v, *type.elem, type.slot(p, key), where));
      return {};
    }
    case FieldKind::Record: return decodeRecord(j, type, p, where);
    default: break;
  }
  return base::Errorf("json: cannot decode into field %s", where);
}

}  // namespace

base::Result<std::string> EncodeJSON(const base::TypeDesc& type, const void* value) {
  JSONEncoder enc;
  QV_TRY(enc.value(type, value));
  return enc.take();
}

std::string IndentJSON(std::string_view compact, std::string_view indent) {
  while (!compact.empty() && (compact.back() == '\n' || compact.back() == ' ')) compact.remove_suffix(1);
  std::string out;
  int depth = 0;
  bool inString = false;
  auto newline = [&] {
    out += '\n';
    for (int i = 0; i < depth; ++i) out += indent;
  };
  for (size_t i = 0; i < compact.size(); ++i) {
    const char c = compact[i];
    if (inString) {
      out += c;
      if (c == '\\' && i + 1 < compact.size()) {
        out += compact[++i];
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"': inString = true; out += c; break;
      case '{':
      case '[':
        out += c;
        if (i + 1 < compact.size() && (compact[i + 1] == '}' || compact[i + 1] == ']')) {
          out += compact[++i];
          break;
        }
        ++depth;
        newline();
        break;
      case '}':
      case ']':
        --depth;
        newline();
        out += c;
        break;
      case ',': out += c; newline(); break;
      case ':': out += ": "; break;
      default: out += c;
    }
  }
  return out;
}

base::Error DecodeJSON(std::string_view text, const base::TypeDesc& type, void* target) {
  if (base::TrimSpace(text).empty()) return base::New("EOF");
  nlohmann::json j;
  try {
    std::istringstream in{std::string(text)};
    in >> j;
  } catch (const nlohmann::json::exception& e) {
    // The library's own prefix ("[json.exception.parse_error.101] ") says
    // nothing to a reader of the message.
    std::string_view what = e.what();
    if (size_t close = what.find("] "); what.starts_with('[') && close != std::string_view::npos)
      what.remove_prefix(close + 2);
    return base::New(std::string(what));
  }
  return decodeValue(j, type, target, "");
}

}  // namespace quorvelin::platform
