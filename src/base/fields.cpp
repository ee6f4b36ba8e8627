#include "base/fields.h"

#include <new>

#include "base/format.h"

namespace quorvelin::base {

const FieldInfo* FieldTable::find(std::string_view key) const {
  for (const FieldInfo& f : fields)
    if (f.key == key) return &f;
  return nullptr;
}

bool ResetValue(const TypeDesc& type, void* p) noexcept {
  if (type.construct == nullptr || type.destroy == nullptr) return false;
  type.destroy(p);
  type.construct(p);  // a failure here (out of memory) ends the process: noexcept
  return true;
}

const TypeDesc& LookThrough(const TypeDesc& type) {
  const TypeDesc* p = &type;
  while ((p->kind == FieldKind::Optional || p->kind == FieldKind::Pointer) && p->elem != nullptr) p = p->elem;
  return *p;
}

namespace detail {

Sample::Sample(const TypeDesc& type, size_t size, size_t align)
    : type_(type), p_(::operator new(size, std::align_val_t(align))), align_(align) {
  try {
    type.construct(p_);
  } catch (...) {
    ::operator delete(p_, std::align_val_t(align_));
    throw;
  }
}

Sample::~Sample() {
  type_.destroy(p_);
  ::operator delete(p_, std::align_val_t(align_));
}

void TableBuilder::add(std::string_view key, const void* field, size_t size, const FieldTags& tags,
                       const TypeDesc& type) const {
  const auto at = reinterpret_cast<uintptr_t>(field);
  const auto start = reinterpret_cast<uintptr_t>(record_);
  if (at < start || at + size > start + size_) {
    throw InternalError(Sprintf("field %q is not a member of the record it is listed in", key));
  }
  const size_t offset = at - start;
  if (tags.inline_) {
    if (type.kind != FieldKind::Record)
      throw InternalError(Sprintf("inline field %q is not a record with fields", key));
    for (const FieldInfo& f : type.fields().fields) {
      FieldInfo copy = f;
      copy.offset += offset;
      ++copy.inlineDepth;
      table_.fields.push_back(std::move(copy));
    }
    return;
  }
  if (key.empty() || key == "-") return;  // never read from or written to a file
  table_.fields.push_back(FieldInfo{std::string(key), tags, offset, &type, 0});
}

}  // namespace detail
}  // namespace quorvelin::base
