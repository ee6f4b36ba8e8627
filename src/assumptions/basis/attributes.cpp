#include "assumptions/basis/attributes.h"

#include "assumptions/basis/basis.h"
#include "assumptions/varying/ratetable.h"
#include "base/strings.h"

namespace quorvelin::assumptions {

template Attributes AttributeUsesOf<Basis>(const Basis&);

namespace {

template <class T>
void appendAll(std::vector<T>& to, const std::vector<T>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

std::vector<std::string> Attributes::Names() const {
  std::vector<std::string> names;
  for (const AttributeUse& u : Uses) names.push_back(u.Attribute);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

std::vector<AttributeUse> Attributes::Ranges() const {
  std::vector<AttributeUse> out;
  for (const AttributeUse& u : Uses)
    if (u.Range) out.push_back(u);
  return out;
}

std::vector<AttributeUse> Attributes::FromInforce() const {
  std::vector<AttributeUse> out;
  for (const AttributeUse& u : Uses)
    if (u.FromInforce) out.push_back(u);
  return out;
}

Attributes Attributes::Join(const Attributes& b) const {
  Attributes j = *this;
  appendAll(j.Uses, b.Uses);
  appendAll(j.Builtins, b.Builtins);
  appendAll(j.checks, b.checks);
  appendAll(j.tables, b.tables);
  return j;
}

base::Error Attributes::Check(const Policy& p) const { return CheckNamed(p).second; }

std::pair<std::vector<std::string>, base::Error> Attributes::CheckNamed(const Policy& p) const {
  std::vector<std::string> names;
  std::vector<std::string> messages;
  std::vector<base::Error> failed;
  for (const check& c : checks) {
    base::Error err = c.run(c.value, p);
    if (!err) continue;
    messages.push_back(err.Message());
    failed.push_back(err);
    for (const AttributeUse& u : c.uses)
      if (std::find(names.begin(), names.end(), u.Attribute) == names.end()) names.push_back(u.Attribute);
  }
  if (messages.empty()) return {};
  std::sort(names.begin(), names.end());
  return {std::move(names), base::Wrapped(base::Join(messages, "; "), std::move(failed))};
}

std::vector<std::string> Attributes::BuiltinNames() const {
  std::vector<std::string> out;
  for (std::string_view f : builtinFields)
    if (std::any_of(Builtins.begin(), Builtins.end(), [&](const AttributeUse& u) { return u.Attribute == f; }))
      out.emplace_back(f);
  return out;
}

std::vector<std::string> Attributes::BuiltinKeys(std::string_view field) const {
  std::vector<std::string> out;
  for (const AttributeUse& u : Builtins)
    if (u.Attribute == field && std::find(out.begin(), out.end(), u.Key) == out.end()) out.push_back(u.Key);
  return out;
}

std::unique_ptr<assumptions::TableMisses> Attributes::TableMisses() const {
  return assumptions::TableMisses::Of(tables);
}

}  // namespace quorvelin::assumptions
