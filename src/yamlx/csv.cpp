#include "yamlx/csv.h"

#include <algorithm>
#include <cstring>

#include "base/io.h"
#include "base/strings.h"
#include "yamlx/checks.h"

namespace quorvelin::yamlx {
namespace {

constexpr std::string_view bom = "\xEF\xBB\xBF";

constexpr std::string_view declarationKey = "quorvelin table";

// The accepted words of the four choice fields, in their canonical case.
constexpr std::string_view unitsWords[] = {"rate", "per 1,000", "multiple", "amount"};
constexpr std::string_view betweenWords[] = {"step", "interpolate"};
constexpr std::string_view pastLastRowWords[] = {"hold"};
constexpr std::string_view pastLastColumnWords[] = {"hold", "continue_by_attained_age"};

// Applies one header key to the metadata (the field rule).
base::Error set(TableMetadata& m, std::string_view key, std::string_view value) {
  std::string* field = nullptr;
  Words words;
  if (key == "name") {
    field = &m.Name;
  } else if (key == "source") {
    field = &m.Source;
  } else if (key == "units") {
    field = &m.Units;
    words = unitsWords;
  } else if (key == "between rows" || key == "between") {
    field = &m.Between;
    words = betweenWords;
  } else if (key == "past last row") {
    field = &m.PastLastRow;
    words = pastLastRowWords;
  } else if (key == "past last column") {
    field = &m.PastLastColumn;
    words = pastLastColumnWords;
  } else {
    return base::Errorf("unknown table metadata field %q", key);
  }
  if (value.empty()) return {};
  if (words.empty()) {
    *field = value;
    return {};
  }
  base::Result<std::string> word = Choice(key, value, words);
  if (!word) return word.error();
  *field = std::move(*word);
  return {};
}

base::Error wrapName(std::string_view name, const base::Error& err) {
  if (name.empty()) return err;
  return base::Errorf("%s: %w", name, err);
}

}  // namespace

std::string_view SkipBOM(std::string_view data) {
  if (data.starts_with(bom)) data.remove_prefix(bom.size());
  return data;
}

ByteSource SkipBOM(ByteSource source) {
  // The first bytes are gathered until a mark can be told apart, then handed
  // out before the rest of the input passes through.
  struct state {
    ByteSource src;
    std::string head;
    size_t headPos = 0;
    bool started = false;
  };
  auto s = std::make_shared<state>();
  s->src = std::move(source);
  return [s](std::span<char> buf) -> base::Result<size_t> {
    if (!s->started) {
      char tmp[bom.size()];
      while (s->head.size() < bom.size()) {
        base::Result<size_t> n = s->src(std::span<char>(tmp, bom.size() - s->head.size()));
        if (!n) return n;
        if (*n == 0) break;
        s->head.append(tmp, *n);
      }
      s->started = true;
      if (std::string_view(s->head).starts_with(bom)) s->headPos = bom.size();
    }
    if (s->headPos < s->head.size()) {
      size_t n = std::min(buf.size(), s->head.size() - s->headPos);
      std::memcpy(buf.data(), s->head.data() + s->headPos, n);
      s->headPos += n;
      return n;
    }
    return s->src(buf);
  };
}

// The CSV reader drops a leading mark itself and counts columns and offsets
// from after it; skipping here as well would drop a second mark that is data.
std::unique_ptr<base::csv::Reader> NewCSVReader(std::string_view data) {
  auto r = std::make_unique<base::csv::Reader>(data);
  r->Comma = ',';
  return r;
}

std::unique_ptr<base::csv::Reader> NewCSVReader(ByteSource source) {
  auto r = std::make_unique<base::csv::Reader>(std::move(source));
  r->Comma = ',';
  return r;
}

bool CommentRecord(std::span<const std::string> record) {
  return !record.empty() && base::TrimSpace(record[0]).starts_with('#');
}

base::Result<size_t> TableMetadata::WriteTo(std::string& out) const {
  const std::pair<std::string_view, const std::string*> fields[] = {
      {"name", &Name},
      {"source", &Source},
      {"units", &Units},
      {"between rows", &Between},
      {"past last row", &PastLastRow},
      {"past last column", &PastLastColumn},
  };
  if (std::all_of(std::begin(fields), std::end(fields),
                  [](const auto& f) { return f.second->empty(); })) {
    return 0;
  }
  std::string text = "# quorvelin table: 1\n";
  TableMetadata scratch;
  for (const auto& [key, value] : fields) {
    if (value->find_first_of("\r\n") != std::string::npos) {
      return base::Errorf("table %s must fit on one line", key);
    }
    std::string trimmed = base::TrimSpace(*value);
    QV_TRY(set(scratch, key, trimmed));
    text += base::Sprintf("# %s:", key);
    if (!trimmed.empty()) text += " " + trimmed;
    text += '\n';
  }
  out += text;
  return text.size();
}

base::Error TableMetadata::CheckUnits(std::string_view want) const {
  if (Units.empty() || want.empty() || Units == want) return {};
  return base::Errorf("the table declares units %q, but this input expects %q", Units, want);
}

base::Error TableMetadataReader(std::string_view data, TableHeader& header) {
  header = TableHeader{};
  bool declared = false;
  size_t pos = 0;
  int lineNo = 0;
  while (pos < data.size()) {
    size_t nl = data.find('\n', pos);
    size_t end = nl == std::string_view::npos ? data.size() : nl + 1;
    std::string_view line = data.substr(pos, end - pos);
    if (line.size() >= bom.size() && line.starts_with(bom)) line.remove_prefix(bom.size());
    std::string trimmed = base::TrimSpace(line);
    if (!trimmed.empty() && trimmed[0] != '#') {
      header.Body = data.substr(pos);
      header.Lines = lineNo;
      return {};
    }
    ++lineNo;
    pos = end;
    if (trimmed.empty()) continue;
    std::string rest = base::TrimSpace(std::string_view(trimmed).substr(1));
    size_t colon = rest.find(':');
    if (colon == std::string::npos) continue;  // a free comment
    std::string key =
        base::ToLower(base::ReplaceAll(base::TrimSpace(rest.substr(0, colon)), "_", " "));
    std::string value = base::TrimSpace(std::string_view(rest).substr(colon + 1));
    if (key == declarationKey) {
      if (value != "1" || declared) {
        return base::Errorf("unsupported table comment declaration %q", trimmed);
      }
      declared = true;
      continue;
    }
    if (!declared) continue;
    if (base::Error err = set(header.Meta, key, value)) {
      return base::Errorf("line %d: %w", lineNo, err);
    }
  }
  header.Lines = lineNo;
  return {};
}

int HeadedCSV::Line() const { return r_->FieldPos(0).first + offset_; }

base::Error HeadedCSV::wrap(const base::Error& err) const { return wrapName(name_, err); }

base::Result<std::vector<std::string>> HeadedCSV::Next() {
  for (;;) {
    base::Result<std::vector<std::string>> row = r_->Read();
    if (!row) {
      if (row.error() == base::ErrEOF()) return row;
      return wrap(row.error());
    }
    if (row->size() == 1 && base::TrimSpace((*row)[0]).empty()) continue;
    const int n = static_cast<int>(row->size());
    // With one exact count the message names it; else the bound that was broken.
    if (Min == Max && (n < Min || (Max > 0 && n > Max))) {
      return Errorf("line %d: the row has %d cells, expected %d", Line(), n, Min);
    }
    if (n < Min) return Errorf("line %d: the row has %d cells, expected at least %d", Line(), n, Min);
    if (Max > 0 && n > Max) {
      return Errorf("line %d: the row has %d cells, expected at most %d", Line(), n, Max);
    }
    return row;
  }
}

base::Result<HeadedCSV> readHeadedCSV(std::string_view data, std::string_view name,
                                      std::string_view must, int offset,
                                      std::span<const std::string_view> names) {
  HeadedCSV t;
  t.r_ = NewCSVReader(data);
  t.r_->FieldsPerRecord = -1;
  t.r_->TrimLeadingSpace = true;
  t.name_ = name;
  t.offset_ = offset;
  t.Min = static_cast<int>(names.size());
  t.Max = 0;
  std::vector<std::string> row;
  for (;;) {
    base::Result<std::vector<std::string>> rec = t.r_->Read();
    if (!rec) {
      if (rec.error() == base::ErrEOF()) {
        return t.Errorf("the file is empty; the header must be %s", must);
      }
      return t.wrap(rec.error());
    }
    if (!CommentRecord(*rec)) {
      row = std::move(*rec);
      break;
    }
  }
  bool ok = row.size() >= names.size();
  for (size_t i = 0; ok && i < names.size(); ++i) {
    ok = base::EqualFold(base::TrimSpace(row[i]), names[i]);
  }
  if (!ok) return t.Errorf("line %d: the header must be %s", t.Line(), must);
  t.Header = std::move(row);
  return t;
}

base::Result<HeadedCSV> ReadHeadedCSV(std::string_view data, std::string_view name,
                                      std::string_view must,
                                      std::span<const std::string_view> names) {
  return readHeadedCSV(data, name, must, 0, names);
}

base::Result<HeadedCSV> ReadHeadedCSV(std::string_view data, std::string_view name,
                                      std::string_view must,
                                      std::initializer_list<std::string_view> names) {
  return readHeadedCSV(data, name, must, 0, std::span(names.begin(), names.size()));
}

base::Result<HeadedCSV> ReadHeadedTableCSV(std::string_view data, std::string_view name,
                                           std::string_view must,
                                           std::span<const std::string_view> names,
                                           TableMetadata& meta) {
  TableHeader header;
  base::Error err = TableMetadataReader(data, header);
  meta = header.Meta;
  if (err) return wrapName(name, err);
  return readHeadedCSV(header.Body, name, must, header.Lines, names);
}

base::Result<HeadedCSV> ReadHeadedTableCSV(std::string_view data, std::string_view name,
                                           std::string_view must,
                                           std::initializer_list<std::string_view> names,
                                           TableMetadata& meta) {
  return ReadHeadedTableCSV(data, name, must, std::span(names.begin(), names.size()), meta);
}

}  // namespace quorvelin::yamlx
