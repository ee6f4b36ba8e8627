#include "layout/layout.h"

#include <algorithm>
#include <cstdint>

#include "base/format.h"
#include "base/strings.h"
#include "layout/date_format.h"
#include "layout/delimited.h"
#include "layout/layout_file.h"
#include "yamlx/checks.h"
#include "yamlx/errors.h"
#include "yamlx/numbers.h"
#include "yamlx/open.h"
#include "yamlx/strict_load.h"

namespace quorvelin::layout {
namespace {

constexpr std::string_view kindNames[] = {"text", "integer", "number", "date", "switch", "list"};

std::string joinComma(const std::vector<std::string>& names) { return base::Join(names, ", "); }

// A 1-based column number that fits the reader's 0-based int index.
base::Error positionFits(std::string_view key, int64_t position) {
  if (position > INT32_MAX) {
    return base::Errorf("%s = %d is past the last column a file can have", key, position);
  }
  return {};
}

// The decoded layout file and the loaded file's provenance.
struct decodedLayout {
  LayoutFile file;
  yamlx::File loaded;
};

// The one place layout bytes are decoded.
base::Result<decodedLayout> decodeLayout(std::string_view data, std::string_view source) {
  decodedLayout d;
  QV_ASSIGN_OR_RETURN(d.loaded, yamlx::Parse(data, source, d.file));
  return d;
}

}  // namespace

std::string_view String(Kind k) {
  const auto i = static_cast<size_t>(k);
  if (i >= std::size(kindNames)) return "unknown";
  return kindNames[i];
}

std::string Catalogue::RecordName() const { return Record.empty() ? "in_force" : Record; }

std::vector<std::string> Catalogue::FieldNames() const {
  std::vector<std::string> names;
  names.reserve(Fields.size());
  for (const layout::Field& f : Fields) names.push_back(f.Name);
  return names;
}

int Catalogue::Field(std::string_view name) const {
  for (size_t i = 0; i < Fields.size(); ++i) {
    if (Fields[i].Name == name) return static_cast<int>(i);
  }
  return -1;
}

std::string article(std::string_view phrase) {
  if (!phrase.empty() && std::string_view("aeiou").find(phrase[0]) != std::string_view::npos) {
    return "an " + std::string(phrase);
  }
  return "a " + std::string(phrase);
}

// Builds one Layout from a decoded file, collecting every problem.
class layoutBuilder {
 public:
  layoutBuilder(const LayoutFile& file, std::shared_ptr<const Catalogue> cat) : file_(file) {
    l_.cat_ = std::move(cat);
  }

  base::Result<Layout> build();

 private:
  const Catalogue& cat() const { return *l_.cat_; }
  void problem(base::Error err) { problems_.push_back(std::move(err)); }
  // " (<example>)" for a kind the catalogue gives an example of, else "".
  std::string example(Kind k) const;

  void buildFile();
  void buildAttribute(const std::string& name, const AttributeEntry& a);
  void checkAligned();
  void fillDropWith();

  base::Error buildField(field& f, const FieldEntry& e) const;
  base::Error buildSource(field& f, const FieldMap& m) const;
  base::Error buildEntries(field& f, const FieldMap& m) const;
  base::Error buildDerived(field& f, const FieldEntry& e) const;

  const LayoutFile& file_;
  Layout l_;
  std::vector<base::Error> problems_;
};

std::string layoutBuilder::example(Kind k) const {
  auto it = cat().KindExamples.find(k);
  if (it == cat().KindExamples.end()) return "";
  return " (" + it->second + ")";
}

base::Result<Layout> layoutBuilder::build() {
  if (file_.Name && !file_.Name->empty()) {
    l_.Name = *file_.Name;
  } else {
    problem(yamlx::Missing("name"));
  }

  const std::string record = file_.Record ? base::TrimSpace(*file_.Record) : "in_force";
  if (record != cat().RecordName()) {
    problem(base::Errorf("record is %s, but the layout is read here for %s records", record,
                         cat().RecordName()));
  }

  buildFile();

  for (const auto& [name, entry] : file_.Fields) {
    if (cat().Field(name) >= 0) continue;
    if (auto it = cat().Retired.find(name); it != cat().Retired.end()) {
      problem(base::New(it->second));
    } else {
      problem(base::Errorf("unknown field %q (fields are %s)", name, joinComma(cat().FieldNames())));
    }
  }

  for (size_t i = 0; i < cat().Fields.size(); ++i) {
    const layout::Field& cf = cat().Fields[i];
    auto it = file_.Fields.find(cf.Name);
    if (it == file_.Fields.end()) {
      if (cf.Required) problem(base::Errorf("required field %q is not mapped", cf.Name));
      continue;
    }
    field f{.name = cf.Name, .kind = cf.Kind, .num = static_cast<int>(i)};
    if (base::Error err = buildField(f, it->second)) {
      problem(base::Errorf("fields.%s: %w", cf.Name, err));
      continue;
    }
    l_.fields_.push_back(std::move(f));
  }

  for (const auto& [name, a] : file_.Attributes) buildAttribute(name, a);

  for (const std::string& given : file_.DefaultsConfirmed) {
    const std::string name = base::TrimSpace(given);
    if (cat().Field(name) < 0) {
      problem(base::Errorf("defaults_confirmed: %q is not %s (fields are %s)", name, article(cat().Name),
                           joinComma(cat().FieldNames())));
    } else if (std::find(l_.confirmed_.begin(), l_.confirmed_.end(), name) != l_.confirmed_.end()) {
      problem(base::Errorf("defaults_confirmed: %q is listed twice", name));
    } else {
      l_.confirmed_.push_back(name);
    }
  }

  checkAligned();
  fillDropWith();

  if (!problems_.empty()) return base::Join(std::move(problems_));
  return std::move(l_);
}

void layoutBuilder::buildFile() {
  if (!file_.File || !file_.File->Type) {
    problem(yamlx::Missing("file.type", "delimited or fixed_width"));
    return;
  }
  const FileSpec& fs = *file_.File;
  base::Result<std::string> type = yamlx::Choice("file.type", *fs.Type, {"delimited", "fixed_width"});
  if (!type) {
    problem(type.error());
  } else if (*type == "delimited") {
    if (!fs.Header) {
      problem(base::New("delimited files need \"file.header\" (true or false)"));
    } else {
      l_.Header = *fs.Header;
    }
    if (fs.Delimiter) {
      base::Result<char32_t> d = Delimiter(*fs.Delimiter);
      if (!d) {
        problem(d.error());
      } else {
        l_.Delimiter = *d;
      }
    }
  } else {
    l_.FixedWidth = true;
    if (fs.Header || fs.Delimiter) {
      problem(base::New("fixed_width files do not use file.header or file.delimiter"));
    }
  }
  if (fs.SkipRows) {
    if (base::Error err = yamlx::NonNegativeInt("file.skip_rows", *fs.SkipRows)) {
      problem(err);
    } else {
      l_.SkipRows = *fs.SkipRows;
    }
  }
}

void layoutBuilder::buildAttribute(const std::string& name, const AttributeEntry& a) {
  if (cat().CheckAttribute) {
    if (base::Error err = cat().CheckAttribute(name)) {
      problem(base::Errorf("attributes.%s: %w", name, err));
      return;
    }
  }
  if (cat().Field(name) >= 0) {
    problem(base::Errorf("attributes.%s: %q is %s's name; give the attribute another name", name, name,
                         article(cat().Name)));
    return;
  }
  Kind kind = Kind::Text;
  if (a.Kind) {
    base::Result<std::string> k = yamlx::Choice("kind", *a.Kind, {"text", "number"});
    if (!k) {
      problem(base::Errorf("attributes.%s: %w", name, k.error()));
      return;
    }
    if (*k == "number") kind = Kind::Number;
  }
  FieldEntry e;
  e.Map.Column = a.Column;
  e.Map.Position = a.Position;
  e.Map.Start = a.Start;
  e.Map.Length = a.Length;
  if (a.Value && !a.Value->Null) e.Map.Value = ScalarOrList{.One = a.Value};
  e.Map.Blank = a.Default;
  field f{.name = name, .kind = kind, .num = -1};
  if (base::Error err = buildField(f, e)) {
    problem(base::Errorf("attributes.%s: %w", name, err));
    return;
  }
  if (kind == Kind::Number) {
    auto check = [&](std::string_view word, const std::optional<std::string>& text) {
      if (!text) return;
      const std::string trimmed = base::TrimSpace(*text);
      if (trimmed.empty()) return;
      base::Result<double> v = yamlx::ParseFinite(trimmed);
      if (!v) {
        problem(base::Errorf("attributes.%s: %s %q is not a %s (the attribute is kind: number)", name, word,
                             *text, yamlx::Number(v.error())));
      }
    };
    check("value", f.constant);
    check("default", f.blank);
    l_.numberAttrs_.push_back(name);
  }
  l_.attrs_.push_back(std::move(f));
}

void layoutBuilder::checkAligned() {
  for (const std::vector<std::string>& group : cat().Aligned) {
    const field* first = nullptr;
    size_t firstCount = 0;
    for (const std::string& name : group) {
      auto it = std::find_if(l_.fields_.begin(), l_.fields_.end(),
                             [&](const field& f) { return f.name == name; });
      if (it == l_.fields_.end()) continue;
      if (!it->consts && it->entries.empty()) continue;
      const size_t count = it->consts ? it->consts->size() : it->entries.size();
      if (first == nullptr) {
        first = &*it;
        firstCount = count;
      } else if (count != firstCount) {
        problem(base::Errorf(
            "fields.%s has %d entries and fields.%s %d: their entries line up by position, so give each "
            "the same number",
            first->name, firstCount, it->name, count));
      }
    }
  }
}

void layoutBuilder::fillDropWith() {
  for (field& f : l_.fields_) {
    if (f.ignore.empty()) continue;
    f.dropWith.push_back(f.num);
    for (const std::vector<std::string>& group : cat().Aligned) {
      if (std::find(group.begin(), group.end(), f.name) == group.end()) continue;
      for (const std::string& other : group) {
        if (other == f.name) continue;
        auto it = std::find_if(l_.fields_.begin(), l_.fields_.end(),
                               [&](const field& g) { return g.name == other; });
        if (it == l_.fields_.end()) continue;
        if (std::find(f.dropWith.begin(), f.dropWith.end(), it->num) == f.dropWith.end()) {
          f.dropWith.push_back(it->num);
        }
      }
    }
  }
}

base::Error layoutBuilder::buildField(field& f, const FieldEntry& e) const {
  const FieldMap& m = e.Map;
  if (e.Rules || m.FromTable) return buildDerived(f, e);
  if (m.Columns && m.Columns->Shape != ColumnsSpec::Form::List) {
    return base::New("columns is a list of the field's columns (a map of a table's columns goes with from_table)");
  }
  const bool isList = f.kind == Kind::List;
  if (!isList) {
    const std::string ex = example(Kind::List);
    if (m.Columns || m.Positions) return base::Errorf("columns and positions apply only to list fields%s", ex);
    if (m.Value && m.Value->List) return base::Errorf("a list value applies only to list fields%s", ex);
    if (m.LeaveOut) return base::Errorf("leave_out applies only to list fields%s", ex);
    if (m.Ignore) return base::Errorf("ignore applies only to list fields%s", ex);
  }

  const int ways = int(m.Column.has_value()) + int(m.Position.has_value()) + int(m.Columns.has_value()) +
                   int(m.Positions.has_value()) + int(m.Start.has_value() || m.Length.has_value());
  const bool hasValue = m.Value && (m.Value->One || m.Value->List);
  if (hasValue ? ways != 0 : ways != 1) {
    if (isList) return base::New("give exactly one of column, position, start/length, columns, positions, or value");
    return base::New("give exactly one of column, position, start/length, or value");
  }
  QV_TRY(buildSource(f, m));

  if (m.Values && !m.Values->empty()) {
    auto table = std::make_shared<CodeTable>();
    for (const auto& [code, value] : *m.Values) (*table)[base::TrimSpace(code)] = value.Text;
    f.values = std::move(table);
  }
  if (m.Blank) f.blank = m.Blank->Text;
  const bool severalEntries = !f.entries.empty() || f.consts.has_value();
  if (m.Scale) {
    if (f.kind != Kind::Number && !severalEntries) {
      if (isList) return base::New("scale applies only to numeric fields, and to list fields read from columns (each entry)");
      return base::New("scale applies only to numeric fields");
    }
    if (*m.Scale == 0) return base::New("scale must not be 0");
    f.scale = *m.Scale;
  }
  if (m.DateFormat) {
    if (f.kind != Kind::Date) return base::Errorf("date_format applies only to dates%s", example(Kind::Date));
    QV_ASSIGN_OR_RETURN(f.layout, datePattern(*m.DateFormat));
  } else if (f.kind == Kind::Date) {
    f.layout = defaultDatePattern;
    f.anyDate = true;
  }
  if (m.Separator) {
    if (!isList || m.Separator->empty()) {
      return base::Errorf("separator applies only to list fields%s and must not be empty", example(Kind::List));
    }
    if (severalEntries) {
      return base::New("separator is for a list in one column: columns and a list value give one entry each");
    }
    if (!l_.FixedWidth && base::DecodeRune(*m.Separator).first == l_.Delimiter) {
      return base::New("separator must differ from the file delimiter");
    }
    f.separator = *m.Separator;
  }
  if (m.LeaveOut) {
    for (const Scalar& s : *m.LeaveOut) {
      std::string t = base::TrimSpace(s.Text);
      if (!t.empty()) f.leaveOut.push_back(std::move(t));
    }
  }
  if (m.Ignore) {
    for (const Scalar& s : *m.Ignore) {
      std::string t = base::TrimSpace(s.Text);
      if (t.empty()) continue;
      for (const std::string& lo : f.leaveOut) {
        if (base::EqualFold(lo, t)) {
          return base::Errorf(
              "%q is in both leave_out and ignore: leave_out rejects the row, ignore drops the entry; give it in one",
              t);
        }
      }
      if (f.values) {
        for (const auto& [code, value] : *f.values) {
          if (base::EqualFold(code, t)) {
            return base::Errorf(
                "%q is in both values and ignore: ignore drops the entry before its code is looked up; give it in one",
                t);
          }
        }
      }
      f.ignore.push_back(std::move(t));
    }
  }
  return {};
}

base::Error layoutBuilder::buildSource(field& f, const FieldMap& m) const {
  if (m.Value && m.Value->List) {
    if (m.Value->List->empty()) return base::New("a list value must not be empty");
    std::vector<std::string> consts;
    for (const Scalar& s : *m.Value->List) consts.push_back(s.Text);
    f.consts = std::move(consts);
    return {};
  }
  if (m.Columns || m.Positions) return buildEntries(f, m);
  if (m.Value && m.Value->One) {
    f.constant = m.Value->One->Text;
    return {};
  }
  if (l_.FixedWidth) {
    if (!m.Start || !m.Length) return base::New("fixed_width fields need start and length");
    QV_TRY(base::Join({yamlx::AtLeastInt("start", *m.Start, 1), yamlx::AtLeastInt("length", *m.Length, 1)}));
    f.start = *m.Start - 1;
    f.length = *m.Length;
    return {};
  }
  if (!m.Column && !m.Position) return base::New("start/length are for fixed_width files; use column or position");
  if (m.Position) QV_TRY(positionFits("position", *m.Position));
  QV_ASSIGN_OR_RETURN(Column c, ColumnAt(m.Column, m.Position, l_.Header));
  if (m.Column && c.Heading.empty()) return base::New("column is blank");
  f.heading = c.Heading;
  f.column = c.Heading.empty() ? "" : HeaderKey(c.Heading);
  f.index = c.Index;
  return {};
}

base::Error layoutBuilder::buildEntries(field& f, const FieldMap& m) const {
  const size_t n = m.Positions ? m.Positions->size() : m.Columns->Items.size();
  if (n == 0) return base::New("columns must list at least one column");
  if (m.Positions) {
    if (l_.FixedWidth) {
      return base::New("positions are for delimited files; in a fixed_width file give columns as {start, length}");
    }
    for (size_t k = 0; k < n; ++k) {
      const int64_t p = (*m.Positions)[k];
      const std::string key = base::Sprintf("positions entry %d", k + 1);
      if (base::Error err = yamlx::AtLeastInt(key, p, 1)) return yamlx::Hint(err, "positions are 1-based");
      QV_TRY(positionFits(key, p));
      f.entries.push_back(entry{.index = static_cast<int>(p - 1)});
    }
    return {};
  }
  for (size_t k = 0; k < n; ++k) {
    const ColumnsSpec::Item& item = m.Columns->Items[k];
    const std::string name = base::Sprintf("columns entry %d", k + 1);
    if (l_.FixedWidth) {
      if (!item.Span) return base::Errorf("%s: a fixed_width file's columns are {start, length}", name);
      QV_TRY(base::Join({yamlx::AtLeastInt(name + " start", item.Start, 1),
                         yamlx::AtLeastInt(name + " length", item.Length, 1)}));
      f.entries.push_back(entry{.index = -1, .start = item.Start - 1, .length = item.Length});
      continue;
    }
    if (item.IsMap) return base::Errorf("%s: {start, length} is for fixed_width files; give a header name", name);
    std::string heading = base::TrimSpace(item.Name.Text);
    if (heading.empty()) return base::Errorf("%s is blank", name);
    if (!l_.Header) return base::New("column names need file.header: true; use positions instead");
    std::string key = HeaderKey(heading);
    f.entries.push_back(entry{.column = std::move(key), .heading = std::move(heading), .index = -1});
  }
  return {};
}

base::Error layoutBuilder::buildDerived(field& f, const FieldEntry& e) const {
  if (f.kind == Kind::Date || f.kind == Kind::List) {
    return base::Errorf("rules and from_table apply to numbers, whole numbers, texts and switches, not %s fields",
                        String(f.kind));
  }
  const FieldMap& m = e.Map;
  if (!e.Rules) {
    if (m.Column || m.Position || m.Start || m.Length || m.Value || m.Values || m.Scale || m.Blank ||
        m.DateFormat || m.Separator || m.Positions || m.LeaveOut || m.Ignore) {
      return base::New(
          "from_table takes only columns (the table's headers mapped to in-force fields): the table gives the value");
    }
  }
  f.constant = "";
  if (e.Rules) {
    f.derived = e.Rules;
    return {};
  }
  const std::string path = base::TrimSpace(*m.FromTable);
  if (path.empty()) return base::New("from_table: give the table's CSV file");
  yamlx::NodePtr spec = yamlx::Node::Map();
  spec->set("from_table", yamlx::Node::Text(path), yamlx::Pos{});
  if (m.Columns) {
    if (m.Columns->Shape != ColumnsSpec::Form::Map) {
      return base::New("columns: give header: in-force name pairs, for example {SEG: issue_state}");
    }
    yamlx::NodePtr cols = yamlx::Node::Map();
    for (const auto& [header, name] : m.Columns->Pairs) {
      if (!name) return base::Errorf("columns: %s: give an in-force field or attribute name", header);
      cols->set(base::TrimSpace(header), yamlx::Node::Text(base::TrimSpace(*name)), yamlx::Pos{});
    }
    spec->set("columns", std::move(cols), yamlx::Pos{});
  }
  f.derived = std::move(spec);
  return {};
}

namespace {

base::Result<Layout> buildDecoded(decodedLayout d, std::string_view source, std::shared_ptr<const Catalogue> cat) {
  layoutBuilder b(d.file, std::move(cat));
  base::Result<Layout> l = b.build();
  if (!l) return base::Errorf("%s: %w", source, l.error());
  l->SourceFile = source;
  l->SourceSHA256 = d.loaded.SHA256;
  return l;
}

}  // namespace

base::Result<Layout> Parse(std::string_view data, std::string_view source, std::shared_ptr<const Catalogue> cat) {
  QV_ASSIGN_OR_RETURN(decodedLayout d, decodeLayout(data, source));
  return buildDecoded(std::move(d), source, std::move(cat));
}

base::Result<Layout> Load(const std::string& path, std::shared_ptr<const Catalogue> cat) {
  QV_ASSIGN_OR_RETURN(std::string data, yamlx::ReadFile(path));
  return Parse(data, path, std::move(cat));
}

base::Result<Layout> ParseFor(std::string_view data, std::string_view source,
                              std::span<const std::shared_ptr<const Catalogue>> cats) {
  QV_ASSIGN_OR_RETURN(decodedLayout d, decodeLayout(data, source));
  const std::string record = d.file.Record ? base::TrimSpace(*d.file.Record) : "in_force";
  std::vector<std::string> names;
  for (const std::shared_ptr<const Catalogue>& c : cats) {
    if (c->RecordName() == record) return buildDecoded(std::move(d), source, c);
    names.push_back(c->RecordName());
  }
  const std::vector<std::string_view> words(names.begin(), names.end());
  return base::Errorf("%s: %w", source, yamlx::ChoiceError("record", d.file.Record.value_or("in_force"), words));
}

base::Result<Layout> LoadFor(const std::string& path, std::span<const std::shared_ptr<const Catalogue>> cats) {
  QV_ASSIGN_OR_RETURN(std::string data, yamlx::ReadFile(path));
  return ParseFor(data, path, cats);
}

}  // namespace quorvelin::layout
