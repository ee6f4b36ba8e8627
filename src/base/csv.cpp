#include "base/csv.h"

#include <cstring>

#include "base/format.h"
#include "base/strings.h"

namespace quorvelin::base::csv {
namespace {

constexpr size_t chunkSize = 64 * 1024;
constexpr std::string_view bom = "\xEF\xBB\xBF";

bool validDelim(char32_t r) {
  return r != 0 && r != '"' && r != '\r' && r != '\n' && ValidRune(r) && r != RuneError;
}

// The UTF-8 bytes of a rune, kept in place (no allocation).
struct runeBytes {
  char bytes[4];
  size_t size = 0;
  explicit runeBytes(char32_t r) {
    if (r < 0x80) {  // built for every record: the common one-byte case without a string
      bytes[0] = static_cast<char>(r);
      size = 1;
      return;
    }
    std::string s;
    AppendRune(s, r);
    size = s.size();
    std::memcpy(bytes, s.data(), size);
  }
  std::string_view view() const { return {bytes, size}; }
};

size_t findRune(std::string_view s, const runeBytes& r) {
  if (r.size == 1) return s.find(r.bytes[0]);
  return s.find(r.view());
}

}  // namespace

const Error& ErrBareQuote() {
  static const Error err = New("bare \" in non-quoted-field");
  return err;
}

const Error& ErrQuote() {
  static const Error err = New("extraneous or missing \" in quoted-field");
  return err;
}

const Error& ErrFieldCount() {
  static const Error err = New("wrong number of fields");
  return err;
}

const Error& ErrInvalidDelim() {
  static const Error err = New("csv: invalid field or comment delimiter");
  return err;
}

std::string ParseError::Message() const {
  if (Err == ErrFieldCount()) return Sprintf("record on line %d: %v", Line, Err);
  if (StartLine != Line) {
    return Sprintf("record on line %d; parse error on line %d, column %d: %v", StartLine, Line, Column, Err);
  }
  return Sprintf("parse error on line %d, column %d: %v", Line, Column, Err);
}

Reader::Reader(std::string_view data) : buf_(data), sourceDone_(true) {}

Reader::Reader(Source source) : source_(std::move(source)) {}

Error Reader::fill() {
  owned_.erase(0, pos_);
  pos_ = 0;
  const size_t old = owned_.size();
  owned_.resize(old + chunkSize);
  auto n = source_(std::span<char>(owned_.data() + old, chunkSize));
  if (!n) {
    owned_.resize(old);
    buf_ = owned_;
    return n.error();
  }
  if (*n > chunkSize) throw InternalError("csv: source returned more bytes than its buffer holds");
  if (*n == 0) sourceDone_ = true;
  owned_.resize(old + *n);
  buf_ = owned_;
  return Error();
}

Result<Reader::line> Reader::readLine() {
  if (!started_) {
    started_ = true;
    while (buf_.size() - pos_ < bom.size() && !sourceDone_) QV_TRY(fill());
    // The mark is not part of the data: offsets and columns count from the
    // byte after it, as if the input had never held it.
    if (buf_.substr(pos_).starts_with(bom)) pos_ += bom.size();
  }
  size_t scanned = 0;  // bytes after pos_ known to hold no newline
  size_t nlAt = std::string_view::npos;
  for (;;) {
    const char* from = buf_.data() + pos_ + scanned;
    const size_t left = buf_.size() - pos_ - scanned;
    if (const void* p = left > 0 ? std::memchr(from, '\n', left) : nullptr) {
      nlAt = static_cast<size_t>(static_cast<const char*>(p) - buf_.data());
      break;
    }
    if (sourceDone_) break;
    scanned = buf_.size() - pos_;
    QV_TRY(fill());
  }
  line l;
  const size_t end = nlAt == std::string_view::npos ? buf_.size() : nlAt;
  const size_t readSize = (nlAt == std::string_view::npos ? end : end + 1) - pos_;
  l.text = buf_.substr(pos_, end - pos_);
  l.nl = nlAt != std::string_view::npos;
  l.eof = readSize == 0;
  // "\r\n" reads as "\n"; a "\r" just before the end of the input is dropped.
  if (!l.text.empty() && l.text.back() == '\r') l.text.remove_suffix(1);
  pos_ += readSize;
  offset_ += static_cast<int64_t>(readSize);
  ++numLine_;
  return l;
}

Error Reader::startRecord(line& ln) {
  if (Comma == Comment || !validDelim(Comma) || (Comment != 0 && !validDelim(Comment))) {
    return ErrInvalidDelim();
  }
  const runeBytes comment(Comment);
  // The next line that is neither empty nor a comment.
  for (;;) {
    QV_ASSIGN_OR_RETURN(ln, readLine());
    if (ln.eof) return ErrEOF();
    if (Comment != 0 && ln.text.starts_with(comment.view())) continue;
    if (ln.text.empty()) continue;
    break;
  }
  recordLine_ = numLine_;
  return Error();
}

bool Reader::plainLine(std::string_view text) const {
  return Comma < 0x80 && !TrimLeadingSpace && std::memchr(text.data(), '"', text.size()) == nullptr;
}

// Calls put(start, size, column) for each field of a line without a quote,
// split at a one-byte comma in one tight pass; its fields need no other test.
template <class Put>
void Reader::splitPlain(std::string_view text, Put&& put) {
  const char commaByte = static_cast<char>(Comma);
  const char* p = text.data();
  const char* const end = p + text.size();
  int col = 1;
  size_t np = 0;
  for (;;) {
    const char* q = p;
    while (q != end && *q != commaByte) ++q;
    const auto size = static_cast<size_t>(q - p);
    put(p, size);
    const position at{numLine_, col};
    if (np < fieldPositions_.size()) {
      fieldPositions_[np] = at;
    } else {
      fieldPositions_.push_back(at);
    }
    ++np;
    if (q == end) break;
    col += static_cast<int>(size + 1);
    p = q + 1;
  }
  fieldPositions_.resize(np);
}

Error Reader::endRecord(size_t fields, Error err) {
  if (FieldsPerRecord > 0) {
    if (!err && fields != static_cast<size_t>(FieldsPerRecord)) {
      err = MakeError<ParseError>(recordLine_, recordLine_, 1, ErrFieldCount());
    }
  } else if (FieldsPerRecord == 0) {
    FieldsPerRecord = static_cast<int>(fields);
  }
  return err;
}

Error Reader::ReadViews(std::vector<std::string_view>& record) {
  line ln;
  QV_TRY(startRecord(ln));
  if (plainLine(ln.text)) {
    size_t nf = 0;
    splitPlain(ln.text, [&](const char* p, size_t size) __attribute__((always_inline)) {
      if (nf < record.size()) {
        record[nf] = std::string_view(p, size);
      } else {
        record.emplace_back(p, size);
      }
      ++nf;
    });
    record.resize(nf);
    return endRecord(nf, Error());
  }
  Error err = parseRecord(ln, spill_);
  record.assign(spill_.begin(), spill_.end());
  return err;
}

Error Reader::readRecord(std::vector<std::string>& dst) {
  line ln;
  QV_TRY(startRecord(ln));
  return parseRecord(ln, dst);
}

Error Reader::parseRecord(line ln, std::vector<std::string>& dst) {
  const runeBytes comma(Comma);
  const int recLine = recordLine_;
  // Positions overwrite those of the previous record and the vector is cut
  // to this record's fields at the end, so that no append runs per field.
  size_t np = 0;
  auto addPos = [&](position p) __attribute__((always_inline)) {
    if (np < fieldPositions_.size()) {
      fieldPositions_[np] = p;
    } else {
      fieldPositions_.push_back(p);
    }
    ++np;
  };
  size_t nf = 0;
  // The record's storage is reused: a field overwrites the string it had
  // in the previous record, so steady-state reading allocates nothing.
  auto nextField = [&]() -> std::string& {
    if (nf < dst.size()) {
      dst[nf].clear();
      return dst[nf++];
    }
    ++nf;
    return dst.emplace_back();
  };
  // An unquoted field and its position, inlined on the paths of nearly every
  // field; an empty one skips the copy call (most columns of a wide file are empty).
  auto putText = [&](const char* p, size_t size) __attribute__((always_inline)) {
    if (nf < dst.size()) {
      std::string& out = dst[nf++];
      if (size == 0) {
        out.clear();
      } else {
        out.assign(p, size);
      }
    } else {
      ++nf;
      dst.emplace_back(p, size);
    }
  };
  auto putField = [&](const char* p, size_t size, position at) __attribute__((always_inline)) {
    putText(p, size);
    addPos(at);
  };
  // With a one-byte comma an unquoted field is found in one pass that also
  // notes a stray quote, instead of one search for each.
  const bool byteComma = comma.size == 1;
  const char commaByte = comma.bytes[0];

  std::string_view rest = ln.text;
  bool nl = ln.nl;
  position pos{numLine_, 1};
  Error err;
  bool more = true;
  if (plainLine(rest)) {
    // A line without a quote (nearly every line of a data file).
    splitPlain(rest, putText);
    dst.resize(nf);
    return endRecord(nf, Error());
  }
  while (more) {
    if (TrimLeadingSpace) {
      size_t i = 0;
      while (i < rest.size()) {
        const unsigned char c = static_cast<unsigned char>(rest[i]);
        if (c < 0x80) {
          if (!IsSpace(c)) break;
          ++i;
          continue;
        }
        auto [r, n] = DecodeRune(rest.substr(i));
        if (!IsSpace(r)) break;
        i += static_cast<size_t>(n);
      }
      rest.remove_prefix(i);
      pos.col += static_cast<int>(i);
    }
    if (byteComma && (rest.empty() || rest[0] != '"')) {
      // An unquoted field runs to the next comma or the end of the line.
      const char* const begin = rest.data();
      const char* const end = begin + rest.size();
      const char* p = begin;
      const char* quote = nullptr;
      for (; p != end && *p != commaByte; ++p) {
        if (*p == '"' && quote == nullptr) quote = p;
      }
      const auto i = static_cast<size_t>(p - begin);
      if (quote != nullptr && !LazyQuotes) {
        err = MakeError<ParseError>(recLine, numLine_, pos.col + static_cast<int>(quote - begin), ErrBareQuote());
        break;
      }
      putField(begin, i, pos);
      if (p == end) break;
      rest.remove_prefix(i + 1);
      pos.col += static_cast<int>(i + 1);
      continue;
    }
    if (rest.empty() || rest[0] != '"') {
      // An unquoted field runs to the next comma or the end of the line.
      const size_t i = findRune(rest, comma);
      const std::string_view field = i == std::string_view::npos ? rest : rest.substr(0, i);
      if (!LazyQuotes) {
        if (const size_t j = field.find('"'); j != std::string_view::npos) {
          err = MakeError<ParseError>(recLine, numLine_, pos.col + static_cast<int>(j), ErrBareQuote());
          break;
        }
      }
      nextField().assign(field);
      addPos(pos);
      if (i == std::string_view::npos) break;
      rest.remove_prefix(i + comma.size);
      pos.col += static_cast<int>(i + comma.size);
      continue;
    }
    // A quoted field runs to the quote that is followed by a comma or the end
    // of a line, possibly several lines further on.
    const position fieldPos = pos;
    rest.remove_prefix(1);
    pos.col += 1;
    std::string& out = nextField();
    for (;;) {
      if (const size_t i = rest.find('"'); i != std::string_view::npos) {
        out.append(rest.substr(0, i));
        rest.remove_prefix(i + 1);
        pos.col += static_cast<int>(i + 1);
        if (!rest.empty() && rest[0] == '"') {
          out += '"';  // a doubled quote
          rest.remove_prefix(1);
          pos.col += 1;
        } else if (rest.starts_with(comma.view())) {
          rest.remove_prefix(comma.size);
          pos.col += static_cast<int>(comma.size);
          addPos(fieldPos);
          break;
        } else if (rest.empty()) {
          addPos(fieldPos);
          more = false;
          break;
        } else if (LazyQuotes) {
          out += '"';
        } else {
          err = MakeError<ParseError>(recLine, numLine_, pos.col - 1, ErrQuote());
          more = false;
          break;
        }
      } else if (!rest.empty() || nl) {
        // The field goes on past the end of this line.
        out.append(rest);
        if (nl) out += '\n';
        pos.col += static_cast<int>(rest.size() + (nl ? 1 : 0));
        Result<line> next = readLine();
        if (!next) {
          fieldPositions_.resize(np);
          return next.error();
        }
        ln = *next;
        rest = ln.text;
        nl = ln.nl;
        if (!rest.empty() || nl) {
          pos.line++;
          pos.col = 1;
        }
      } else {
        // The input ended inside the quotes.
        if (!LazyQuotes) {
          err = MakeError<ParseError>(recLine, pos.line, pos.col, ErrQuote());
        } else {
          addPos(fieldPos);
        }
        more = false;
        break;
      }
    }
  }
  // Only finished fields count: a field cut short by an error is neither part
  // of the record nor of the field count the first record sets.
  fieldPositions_.resize(np);
  dst.resize(np);
  return endRecord(np, std::move(err));
}

Result<std::vector<std::string>> Reader::Read() {
  std::vector<std::string> record;
  record.reserve(fieldPositions_.size());
  if (Error err = readRecord(record)) return err;
  return record;
}

Error Reader::ReadInto(std::vector<std::string>& record) { return readRecord(record); }

Result<std::vector<std::vector<std::string>>> Reader::ReadAll() {
  std::vector<std::vector<std::string>> records;
  for (;;) {
    std::vector<std::string> record;
    record.reserve(fieldPositions_.size());
    Error err = readRecord(record);
    if (err == ErrEOF()) return records;
    if (err) return err;
    records.push_back(std::move(record));
  }
}

std::pair<int, int> Reader::FieldPos(int field) const {
  if (field < 0 || static_cast<size_t>(field) >= fieldPositions_.size()) {
    throw InternalError("csv: out of range index passed to FieldPos");
  }
  const position& p = fieldPositions_[static_cast<size_t>(field)];
  return {p.line, p.col};
}

bool Writer::fieldNeedsQuotes(std::string_view field) const {
  if (field.empty()) return false;
  if (field == "\\.") return true;
  if (Comma < 0x80) {
    for (const char c : field) {
      if (c == '\n' || c == '\r' || c == '"' || c == static_cast<char>(Comma)) return true;
    }
  } else if (findRune(field, runeBytes(Comma)) != std::string_view::npos ||
             field.find_first_of("\"\r\n") != std::string_view::npos) {
    return true;
  }
  return IsSpace(DecodeRune(field).first);
}

Error Writer::Write(std::span<const std::string> record) {
  if (err_) return err_;
  if (!validDelim(Comma)) return ErrInvalidDelim();
  for (size_t n = 0; n < record.size(); ++n) {
    if (n > 0) AppendRune(buf_, Comma);
    std::string_view field = record[n];
    // A reader skips a byte-order mark at the start of its input, so a first
    // field that begins with U+FEFF is quoted: quoted, it reads back intact
    // wherever the record lands (the mark sits inside the quotes).
    const bool leadingMark = n == 0 && field.starts_with(bom);
    if (!leadingMark && !fieldNeedsQuotes(field)) {
      buf_ += field;
      continue;
    }
    buf_ += '"';
    while (!field.empty()) {
      size_t i = field.find_first_of("\"\r\n");
      if (i == std::string_view::npos) i = field.size();
      buf_ += field.substr(0, i);
      field.remove_prefix(i);
      if (field.empty()) break;
      switch (field[0]) {
        case '"':
          buf_ += "\"\"";
          break;
        case '\r':
          if (!UseCRLF) buf_ += '\r';
          break;
        case '\n':
          buf_ += UseCRLF ? "\r\n" : "\n";
          break;
      }
      field.remove_prefix(1);
    }
    buf_ += '"';
  }
  buf_ += UseCRLF ? "\r\n" : "\n";
  if (sink_ && buf_.size() >= bufferSize_) return Flush();
  return Error();
}

Error Writer::WriteAll(const std::vector<std::vector<std::string>>& records) {
  for (const auto& record : records) {
    if (Error err = Write(record)) return err;
  }
  return Flush();
}

Error Writer::Flush() {
  if (err_ || !sink_ || buf_.empty()) return err_;
  err_ = sink_(buf_);
  buf_.clear();
  return err_;
}

}  // namespace quorvelin::base::csv
