// Questions about a built layout, its plain description field by field, and
// copies that a task may narrow or edit without touching the shared layout.
#include <algorithm>

#include "base/format.h"
#include "layout/layout.h"

namespace quorvelin::layout {

namespace {

// A date pattern of markers (2006, 06, 01, 02) back in the tokens a layout
// file writes, scanning from the left.
std::string dateTokens(std::string_view pattern) {
  static constexpr std::pair<std::string_view, std::string_view> markers[] = {
      {"2006", "YYYY"}, {"06", "YY"}, {"01", "MM"}, {"02", "DD"}};
  std::string out;
  while (!pattern.empty()) {
    bool matched = false;
    for (const auto& [marker, token] : markers) {
      if (pattern.starts_with(marker)) {
        out += token;
        pattern.remove_prefix(marker.size());
        matched = true;
        break;
      }
    }
    if (!matched) {
      out += pattern.front();
      pattern.remove_prefix(1);
    }
  }
  return out;
}

FieldMapping mappingOf(const field& f, bool fixedWidth) {
  FieldMapping m;
  m.Field = f.name;
  m.Column = f.heading;
  m.Constant = f.derived ? std::nullopt : f.constant;
  m.Values = f.values;
  m.Scale = f.scale;
  m.Blank = f.blank;
  if (!f.constant && f.heading.empty() && f.entries.empty() && !f.consts) {
    if (fixedWidth) {
      m.Start = f.start + 1;
      m.Length = f.length;
    } else {
      m.Position = f.index + 1;
    }
  }
  if (f.kind == Kind::Date) m.DateFormat = dateTokens(f.layout);
  if (f.kind == Kind::List && !f.multi()) m.Separator = f.separator;
  for (const entry& e : f.entries) {
    if (!e.heading.empty()) {
      m.Columns.push_back(e.heading);
    } else if (fixedWidth) {
      m.Spans.emplace_back(e.start + 1, e.length);
    } else {
      m.Positions.push_back(e.index + 1);
    }
  }
  m.List = f.consts;
  m.LeaveOut = f.leaveOut;
  m.Ignore = f.ignore;
  if (f.derived) {
    if (f.derived->Kind == yamlx::SeqNode) {
      m.Rules = f.derived;
    } else {
      if (const yamlx::Node* t = f.derived->Get("from_table")) m.FromTable = t->Str;
      if (const yamlx::Node* cols = f.derived->Get("columns")) {
        std::map<std::string, std::string>& tc = m.TableColumns.emplace();
        for (size_t i = 0; i < cols->Keys.size(); ++i) tc[cols->Keys[i]] = cols->Values.at(i)->Str;
      }
    }
  }
  return m;
}

// A code table of one's own, for a snapshot.
std::shared_ptr<const CodeTable> ownTable(const std::shared_ptr<const CodeTable>& t) {
  return t ? std::make_shared<const CodeTable>(*t) : nullptr;
}

}  // namespace

field* Layout::mapped(std::string_view name) {
  for (field& f : fields_) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

const field* Layout::mapped(std::string_view name) const { return const_cast<Layout*>(this)->mapped(name); }

std::vector<std::string> Layout::FieldNames() const {
  std::vector<std::string> out;
  out.reserve(fields_.size());
  for (const field& f : fields_) out.push_back(f.name);
  return out;
}

std::vector<std::string> Layout::Attributes() const {
  std::vector<std::string> out;
  out.reserve(attrs_.size());
  for (const field& a : attrs_) out.push_back(a.name);
  return out;
}

bool Layout::Maps(std::string_view name) const { return mapped(name) != nullptr; }

std::vector<layout::Derived> Layout::Derived() const {
  std::vector<layout::Derived> out;
  for (const field& f : fields_) {
    if (f.derived) out.push_back({.Field = f.name, .Spec = f.derived});
  }
  return out;
}

std::string Layout::DateLayout(std::string_view name) const {
  const field* f = mapped(name);
  return f && f->kind == Kind::Date ? f->layout : std::string();
}

bool Layout::UsesDefaultDateFormat(std::string_view name) const {
  const field* f = mapped(name);
  return f && f->kind == Kind::Date && f->anyDate;
}

std::string Layout::AttributeSource(std::string_view name) const {
  for (const field& a : attrs_) {
    if (a.name != name) continue;
    if (a.constant) return base::Sprintf("constant %q", *a.constant);
    if (!a.heading.empty()) return "column " + a.heading;
    if (FixedWidth) return base::Sprintf("characters %d-%d", a.start + 1, a.start + a.length);
    return base::Sprintf("column %d", a.index + 1);
  }
  return {};
}

std::vector<FieldMapping> Layout::Mappings() const {
  std::vector<FieldMapping> out;
  out.reserve(fields_.size());
  for (const field& f : fields_) out.push_back(mappingOf(f, FixedWidth));
  return out;
}

std::vector<FieldMapping> Layout::AttributeMappings() const {
  std::vector<FieldMapping> out;
  out.reserve(attrs_.size());
  for (const field& a : attrs_) out.push_back(mappingOf(a, FixedWidth));
  return out;
}

// Field records are values, so a copy's edits never reach the original;
// the code tables behind shared_ptr<const> are shared and never changed.
Layout Layout::Copy() const { return *this; }

Layout Layout::Snapshot() const {
  Layout out = *this;
  if (cat_) out.cat_ = std::make_shared<const layout::Catalogue>(*cat_);
  for (std::vector<field>* list : {&out.fields_, &out.attrs_}) {
    for (field& f : *list) f.values = ownTable(f.values);
  }
  return out;
}

Layout Layout::keepFields(const std::function<bool(const field&)>& keep, bool attrsToo) const {
  Layout out = *this;
  std::erase_if(out.fields_, [&](const field& f) { return !keep(f); });
  if (attrsToo) {
    std::erase_if(out.attrs_, [&](const field& a) { return !keep(a); });
    std::erase_if(out.numberAttrs_, [&](const std::string& n) {
      return std::none_of(out.attrs_.begin(), out.attrs_.end(), [&](const field& a) { return a.name == n; });
    });
  }
  return out;
}

Layout Layout::Without(std::span<const std::string> names) const {
  return keepFields([&](const field& f) { return std::find(names.begin(), names.end(), f.name) == names.end(); },
                    false);
}

Layout Layout::Only(std::span<const std::string> names) const {
  return keepFields([&](const field& f) { return std::find(names.begin(), names.end(), f.name) != names.end(); },
                    true);
}

void Layout::SetConstant(std::string_view name, std::string text) {
  field* f = mapped(name);
  if (!f) return;
  f->constant = std::move(text);
  f->derived = nullptr;
  f->column.clear();
  f->heading.clear();
  f->index = -1;
  f->start = 0;
  f->length = 0;
  f->values = nullptr;
  f->blank.reset();
  f->scale = 1;
  f->entries.clear();
  f->consts.reset();
  f->leaveOut.clear();
  f->ignore.clear();
  f->dropWith.clear();
}

void Layout::AddLeaveOut(std::string_view name, std::span<const std::string> codes) {
  field* f = mapped(name);
  if (!f || f->kind != Kind::List) return;
  f->leaveOut.insert(f->leaveOut.end(), codes.begin(), codes.end());
}

void Layout::SetBlank(std::string_view name, std::string text) {
  if (field* f = mapped(name)) f->blank = std::move(text);
}

}  // namespace quorvelin::layout
