#include "assumptions/varying/fieldrules.h"

#include <map>

#include "yamlx/decode.h"

namespace quorvelin::assumptions {

namespace {

template <class T>
struct fieldsDoc {
  std::map<std::string, Varying<T>> Fields;
  template <class V>
  void visitFields(V&& v) {
    v("fields", Fields);
  }
};

template <class T>
base::Error decodeFieldInput(const yamlx::Node& raw, std::string_view field, std::string_view base, Varying<T>& v) {
  const std::string key = "fields." + std::string(field);
  // The document {fields: {field: raw}}, built as a tree around the value.
  yamlx::Pos at;
  at.File = raw.File;
  at.Line = raw.Line;
  auto inner = yamlx::Node::Map(raw.File, raw.Line);
  inner->set(std::string(field), std::make_shared<yamlx::Node>(raw), at);
  auto root = yamlx::Node::Map(raw.File, raw.Line);
  root->set("fields", inner, at);
  fieldsDoc<T> doc;
  QV_TRY(root->Decode(doc));
  auto it = doc.Fields.find(std::string(field));
  v = it != doc.Fields.end() ? it->second : Varying<T>{};
  v.name = key;
  v.path = key;
  if (v.fromTable) v.fromTable->key = key;
  QV_TRY(v.loadTable(base));
  if (std::vector<base::Error> pending = v.pendingTables(); !pending.empty()) return base::Join(std::move(pending));
  // A field written empty holds one blank value: no rules either.
  if (!v.IsSet() || (v.IsFlat() && v.rules->front().blankValue)) return base::Errorf("%s: give rules or a table", key);
  return {};
}

}  // namespace

base::Error decodeFieldRules(const yamlx::Node& raw, std::string_view field, std::string_view base,
                             Varying<double>& v) {
  return decodeFieldInput(raw, field, base, v);
}

base::Error decodeFieldRules(const yamlx::Node& raw, std::string_view field, std::string_view base,
                             Varying<std::string>& v) {
  return decodeFieldInput(raw, field, base, v);
}

base::Result<FieldRules> NewFieldRules(const yamlx::Node& raw, std::string_view field, std::string_view base,
                                       bool text) {
  FieldRules f;
  f.text = text;
  if (text) QV_TRY(decodeFieldRules(raw, field, base, f.str));
  else QV_TRY(decodeFieldRules(raw, field, base, f.num));
  return f;
}

base::Error FieldRules::loadTable(std::string_view base) {
  std::vector<base::Error> errs;
  if (base::Error e = num.loadTable(base)) errs.push_back(e);
  if (base::Error e = str.loadTable(base)) errs.push_back(e);
  if (errs.empty()) return {};
  return base::Join(std::move(errs));
}

std::vector<base::Error> FieldRules::pendingTables() const {
  std::vector<base::Error> out = num.pendingTables();
  std::vector<base::Error> more = str.pendingTables();
  out.insert(out.end(), more.begin(), more.end());
  return out;
}

std::vector<std::string> FieldRules::Attributes() const { return text ? str.Attributes() : num.Attributes(); }

base::Result<std::string> FieldRules::Text(const Policy& p) const {
  if (text) {
    if (!str.matchesAny(p)) return std::string();
    QV_ASSIGN_OR_RETURN(Resolved<std::string> s, str.ForFrom(p, 0));
    return *s;
  }
  if (!num.matchesAny(p)) return std::string();
  QV_ASSIGN_OR_RETURN(Resolved<double> x, num.ForFrom(p, 0));
  return base::Sprintf("%v", *x);
}

}  // namespace quorvelin::assumptions
