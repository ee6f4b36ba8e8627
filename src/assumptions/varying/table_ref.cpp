#include "assumptions/varying/table_ref.h"

#include "assumptions/varying/tableindex.h"
#include "base/format.h"
#include "base/strings.h"
#include "yamlx/checks.h"
#include "yamlx/decode.h"

namespace quorvelin::assumptions {

template class Varying<TableRef>;

base::Result<std::string> pastRowRule(const yamlx::Node* value) {
  if (value == nullptr) return std::string();
  return yamlx::Choice("past_last_row", yamlx::GenericText(*value), {"hold"});
}

base::Result<std::string> pastColumnRule(const yamlx::Node* value) {
  if (value == nullptr) return std::string();
  return yamlx::Choice("past_last_column", yamlx::GenericText(*value), {"hold", "continue_by_attained_age"});
}

std::pair<std::string_view, std::string_view> splitTableRef(std::string_view ref) {
  const size_t nul = ref.find('\0');
  if (nul == std::string_view::npos) return {ref, std::string_view()};
  return {ref.substr(0, nul), ref.substr(nul + 1)};
}

tableRefSplit tableRefParts(std::string_view ref) {
  auto [file, rest] = splitTableRef(ref);
  auto [between, rest2] = splitTableRef(rest);
  auto [column, row] = splitTableRef(rest2);
  return {std::string(file), std::string(between), std::string(column), std::string(row)};
}

std::string TableRef::Filename() const { return std::string(splitTableRef(ref).first); }

base::Result<tableRefForm> tableRefOf(const yamlx::Node& value) {
  if (value.Kind != yamlx::MapNode || value.Find("file") < 0) return tableRefForm{};
  for (const std::string& key : value.Keys)
    if (key != "file" && key != "between" && key != "past_last_column" && key != "past_last_row")
      return base::Errorf("unknown key %q (a table takes file, between, %s and %s)", key, "past_last_row",
                          "past_last_column");
  const yamlx::Node* file = value.Get("file");
  const std::string name = file != nullptr && file->Kind == yamlx::ScalarNode && file->IsStr
                               ? base::TrimSpace(file->Str)
                               : std::string();
  if (name.empty()) return base::Errorf("file: give the table's CSV file");
  std::string between;
  if (const yamlx::Node* b = value.Get("between")) {
    QV_ASSIGN_OR_RETURN(between, checkBetween("between", yamlx::GenericText(*b)));
  }
  QV_ASSIGN_OR_RETURN(std::string column, pastColumnRule(value.Get("past_last_column")));
  QV_ASSIGN_OR_RETURN(std::string row, pastRowRule(value.Get("past_last_row")));
  std::string tail = between;
  if (!column.empty() || !row.empty()) {
    tail += '\0';
    tail += column;
    if (!row.empty()) {
      tail += '\0';
      tail += row;
    }
  }
  tableRefForm out{name, true};
  if (!tail.empty()) {
    out.ref += '\0';
    out.ref += tail;
  }
  return out;
}

base::Error TableRef::decodeYAML(const yamlx::Node& n, yamlx::Decoder&) {
  base::Result<tableRefForm> found = tableRefOf(n);
  if (!found) {
    ref.clear();
    return found.error();
  }
  tableRefForm& form = *found;
  if (form.mapping) {
    ref = std::move(form.ref);
    return {};
  }
  if (n.Kind == yamlx::NullNode) return {};
  if (n.Kind != yamlx::ScalarNode) {
    ref.clear();
    return base::Errorf("give the table's CSV file, or {file, between, past_last_column}");
  }
  ref = n.ScalarText();
  return {};
}

std::optional<Varying<std::string>> tablePaths(const Varying<TableRef>* refs) {
  if (refs == nullptr) return std::nullopt;
  // The identity on the text cannot fail, so the mapping's error is always none.
  auto [texts, err] = mapVarying<std::string, TableRef>(
      [](const TableRef& r) -> base::Result<std::string> { return r.ref; }, *refs);
  (void)err;
  return std::move(texts);
}

}  // namespace quorvelin::assumptions
