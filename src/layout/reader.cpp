#include "layout/reader.h"

#include <algorithm>
#include <cstring>

#include "base/csv.h"
#include "base/format.h"
#include "base/io.h"
#include "yamlx/numbers.h"

namespace quorvelin::layout {
namespace {

const base::Error& errLeftOut() {
  static const base::Error e = base::New("left out");
  return e;
}

const base::Error& errUnknownCode() {
  static const base::Error e = base::New("unknown code");
  return e;
}

constexpr size_t maxListedBadRows = 50;
constexpr size_t fixedWidthBuffer = 1 << 20;

std::string tallyKey(const codeCount& c) {
  std::string k = c.field;
  k += '\0';
  k += c.value;
  return k;
}

// The byte slice [start, start+length) of a line, cut at its end.
std::string_view fixedSlice(std::string_view line, int64_t start, int64_t length) {
  if (start < 0 || static_cast<uint64_t>(start) >= line.size()) return {};
  return line.substr(static_cast<size_t>(start), static_cast<size_t>(length));
}

}  // namespace

const base::Error& Withheld() {
  static const base::Error e = base::New("withheld");
  return e;
}

const base::Error& Filtered() {
  static const base::Error e = base::New("filtered");
  return e;
}

std::string rowError::Message() const { return base::Sprintf("%s line %d: %v", records, line, err); }

// Lines of a fixed-width file through one fixed buffer.
class Reader::lineReader {
 public:
  explicit lineReader(yamlx::ByteSource src) : src_(std::move(src)), buf_(fixedWidthBuffer) {}

  // The next line without its line end; base::ErrEOF() when no byte is left.
  base::Error read(std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
      if (pos_ == end_) {
        if (done_) break;
        base::Result<size_t> n = src_(std::span<char>(buf_.data(), buf_.size()));
        if (!n) return n.error();
        if (*n == 0) {
          done_ = true;
          break;
        }
        pos_ = 0;
        end_ = *n;
      }
      any = true;
      const char* start = buf_.data() + pos_;
      const void* nl = std::memchr(start, '\n', end_ - pos_);
      if (nl != nullptr) {
        const size_t len = static_cast<size_t>(static_cast<const char*>(nl) - start);
        line.append(start, len);
        pos_ += len + 1;
        break;
      }
      line.append(start, end_ - pos_);
      pos_ = end_;
    }
    if (!any) return base::ErrEOF();
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    return {};
  }

 private:
  yamlx::ByteSource src_;
  std::vector<char> buf_;
  size_t pos_ = 0, end_ = 0;
  bool done_ = false;
};

bool Row::Bad(std::string_view name) const { return std::find(bad_.begin(), bad_.end(), name) != bad_.end(); }

std::pair<std::string, bool> Row::Attribute(std::string_view name) const {
  const auto attrs = l_->attrs();
  for (size_t i = 0; i < attrs.size(); ++i) {
    if (attrs[i].name != name) continue;
    std::string_view v = trimSpaceView((*attrs_)[i]);
    if (v.empty() && attrs[i].blank) v = trimSpaceView(*attrs[i].blank);
    return {std::string(v), true};
  }
  return {"", false};
}

std::optional<std::map<std::string, std::string>> Row::Attributes() const {
  if (l_->attrs().empty()) return std::nullopt;
  std::map<std::string, std::string> out;
  for (const field& a : l_->attrs()) out[a.name] = Attribute(a.name).first;
  return out;
}

std::optional<double> Row::parseNumber(size_t num) const {
  const std::string& text = Fields.at(num);
  if (text.empty()) return std::nullopt;
  base::Result<double> x = yamlx::ParseFinite(text);
  if (!x) return std::nullopt;
  return *x;
}

Reader::Reader(std::shared_ptr<const Layout> l) : l_(std::move(l)), bufs_(*l_) {}
Reader::~Reader() = default;

base::Result<std::unique_ptr<Reader>> NewReaderWithOptions(yamlx::ByteSource source, std::shared_ptr<const Layout> l,
                                                           bool trimLeadingSpace, bool failFast) {
  std::unique_ptr<Reader> r(new Reader(std::move(l)));
  r->failFast_ = failFast;
  QV_TRY(r->open(std::move(source), trimLeadingSpace));
  return r;
}

base::Result<std::unique_ptr<Reader>> NewReader(yamlx::ByteSource source, std::shared_ptr<const Layout> l) {
  return NewReaderWithOptions(std::move(source), std::move(l), false, false);
}

base::Error Reader::open(yamlx::ByteSource source, bool trimLeadingSpace) {
  const Layout& l = *l_;
  records_ = l.Catalogue().Records;
  row_.l_ = l_.get();
  row_.attrs_ = &bufs_.rawAttrs;
  row_.Fields.resize(l.Catalogue().Fields.size());
  for (const field& f : l.fields()) {
    idx_.push_back(f.index);
    std::vector<int> m;
    for (const entry& e : f.entries) m.push_back(e.index);
    multi_.push_back(std::move(m));
    if (!f.ignore.empty() && !drop_) drop_.emplace().at.resize(l.Catalogue().Fields.size());
  }
  for (const field& a : l.attrs()) attrIdx_.push_back(a.index);

  if (l.FixedWidth) {
    lines_ = std::make_unique<lineReader>(yamlx::SkipBOM(std::move(source)));
    std::string skipped;
    for (int64_t i = 1; i <= l.SkipRows; ++i) {
      if (base::Error err = lines_->read(skipped)) {
        return base::Errorf("%s file: skipping row %d: %w", records_, i, err);
      }
      ++line_;
    }
    dataStart_ = line_;
    return {};
  }

  base::Result<CSV> c = OpenCSV(std::move(source), CSVSpec{.Delimiter = l.Delimiter,
                                                           .Header = l.Header,
                                                           .SkipRows = l.SkipRows,
                                                           .TrimLeadingSpace = trimLeadingSpace});
  if (!c) return base::Errorf("%s file: %w", records_, c.error());
  csv_.emplace(std::move(*c));
  line_ = csv_->Records();
  if (l.Header) {
    std::vector<std::string> missing;
    const auto fields = l.fields();
    for (size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].column.empty()) continue;
      if (std::optional<int> at = csv_->Index(fields[i].column)) {
        idx_[i] = *at;
      } else {
        missing.push_back(base::Sprintf("%q (for %s)", fields[i].column, fields[i].name));
      }
    }
    for (size_t i = 0; i < fields.size(); ++i) {
      for (size_t k = 0; k < fields[i].entries.size(); ++k) {
        const entry& e = fields[i].entries[k];
        if (e.column.empty()) continue;
        if (std::optional<int> at = csv_->Index(e.column)) {
          multi_[i][k] = *at;
        } else {
          missing.push_back(base::Sprintf("%q (for %s)", e.column, fields[i].name));
        }
      }
    }
    const auto attrs = l.attrs();
    for (size_t i = 0; i < attrs.size(); ++i) {
      if (attrs[i].column.empty()) continue;
      if (std::optional<int> at = csv_->Index(attrs[i].column)) {
        attrIdx_[i] = *at;
      } else {
        missing.push_back(base::Sprintf("%q (for attribute %s)", attrs[i].column, attrs[i].name));
      }
    }
    if (!missing.empty()) return MissingColumns(records_, missing);
  }
  dataStart_ = line_;
  dataOffset_ = csv_->InputOffset();
  planCells();
  return {};
}

void Reader::planCells() {
  const auto fields = l_->fields();
  slotsUsable_ = true;
  for (size_t i = 0; i < fields.size(); ++i) {
    const field& f = fields[i];
    if (f.constant || f.consts || !f.entries.empty()) {
      otherFields_.push_back(i);
      continue;
    }
    if (idx_[i] < 0) slotsUsable_ = false;  // placeField reports it as a broken invariant
    const auto col = static_cast<uint32_t>(std::max(idx_[i], 0));
    cellSlots_.push_back(cellSlot{.num = static_cast<uint32_t>(f.num), .col = col});
    slotsNeed_ = std::max(slotsNeed_, static_cast<size_t>(col) + 1);
  }
}

void Reader::SetKey(int index) {
  key_ = index;
  seen_.reset();
  if (index >= 0) seen_ = std::make_unique<IDSet>();
}

base::Error Reader::CheckUnique() const {
  if (key_ < 0 || !seen_) return {};
  const std::string& v = row_.Fields.at(static_cast<size_t>(key_));
  if (!seen_->Contains(v)) return {};
  return duplicateKey(v);
}

base::Error Reader::duplicateKey(std::string_view v) const {
  const std::string& name = l_->Catalogue().Fields.at(static_cast<size_t>(key_)).Name;
  return base::MakeError<FieldError>(std::vector<std::string>{name}, base::Errorf("duplicate %s %q", name, v));
}

// The keys held when the set is sized: enough rows to measure their rate
// (rows left out or refused hold no key), and the set's first growth.
constexpr size_t keysBeforeSizing = 511;

void Reader::sizeKeys() {
  if (inputBytes_ <= 0 || !csv_) return;
  const int64_t read = csv_->InputOffset() - dataOffset_;
  const int64_t left = inputBytes_ - dataOffset_;
  if (read <= 0 || left <= read) return;
  // The current row, whose key is about to join, is among the bytes read.
  const double keys = static_cast<double>(seen_->Size() + 1);
  // A sixty-fourth more: rows vary in length, and falling short by a few
  // keys costs one more doubling of the arena and the entry starts.
  const double estimate = keys / static_cast<double>(read) * static_cast<double>(left) * (1 + 1.0 / 64);
  if (!(estimate > keys) || estimate >= 4e9) return;
  const auto n = static_cast<size_t>(estimate);
  seen_->Reserve(n, static_cast<size_t>(static_cast<double>(seen_->TextBytes()) / keys * estimate));
}

void Reader::Remember() {
  if (key_ < 0 || !seen_) return;
  const std::string& v = row_.Fields.at(static_cast<size_t>(key_));
  if (seen_->Size() == keysBeforeSizing) sizeKeys();
  seen_->Insert(v);
}

base::Error Reader::Unique() {
  if (key_ < 0 || !seen_) return {};
  // One find-or-insert: the test and the remembering in one probe.
  const std::string& v = row_.Fields.at(static_cast<size_t>(key_));
  if (seen_->Size() == keysBeforeSizing) sizeKeys();
  if (seen_->Insert(v)) return {};
  return duplicateKey(v);
}

size_t Reader::KeyBytes() const { return seen_ ? seen_->Bytes() : 0; }

void Reader::NameRows(int index, std::string prefix) {
  for (const field& f : l_->fields()) {
    if (f.num == index) return;  // the file's values stand
  }
  if (index < 0 || static_cast<size_t>(index) >= row_.Fields.size()) return;
  named_ = index;
  prefix_ = std::move(prefix);
}

std::optional<std::vector<IgnoredEntry>> Reader::Ignored() const {
  if (ignored_.empty()) return std::nullopt;
  std::vector<IgnoredEntry> out;
  for (const codeCount& c : ignored_) out.push_back(IgnoredEntry{c.field, c.value, c.cells});
  const Catalogue& cat = l_->Catalogue();
  std::stable_sort(out.begin(), out.end(), [&](const IgnoredEntry& a, const IgnoredEntry& b) {
    const int fa = cat.Field(a.Field), fb = cat.Field(b.Field);
    if (fa != fb) return fa < fb;
    return a.Value < b.Value;
  });
  return out;
}

void Reader::tally(std::vector<codeCount>& into, std::unordered_map<std::string, size_t>& index,
                   const codeCount& c) {
  auto [it, added] = index.try_emplace(tallyKey(c), into.size());
  if (added) into.push_back(codeCount{.field = c.field, .value = c.value, .cells = 0});
  into[it->second].cells += 1;
}

base::Error Reader::bad(base::Error reason) {
  lastBad_ = true;
  badValues_.reset();
  if (const FieldError* fe = base::As<FieldError>(reason)) badValues_ = rawValues(*l_, fe->Fields, bufs_);
  badReason_ = reason;
  return base::MakeError<rowError>(records_, line_, std::move(reason), badValues_);
}

base::Error Reader::next() {
  lastBad_ = false;
  errs_.Reset();
  return l_->FixedWidth ? nextFixed() : nextDelimited();
}

base::Error Reader::nextDelimited() {
  for (;;) {
    // The cells are views into the reader's buffer; texts are made of them
    // only for a caller that sees the row as texts.
    base::Error err = csv_->NextViews(views_);
    if (base::Is(err, base::ErrEOF())) return err;
    line_ = csv_->Records();
    const bool parseErr = err && base::As<base::csv::ParseError>(err) != nullptr;
    if (Skip || onRow_) cells_.assign(views_.begin(), views_.end());
    if (!err && Skip && Skip(cells_)) continue;
    if (err && !parseErr) return base::Errorf("%s line %d: %w", records_, line_, err);
    ++stats_.Read;
    if (parseErr) return bad(err);
    if (onRow_) onRow_(cells_);
    break;
  }
  // The fields view the cells in place, without copying. A row that holds
  // every column places its single-cell fields through the compact plan;
  // none of them can miss a cell, so the messages come in field order still.
  const Layout& l = *l_;
  const auto fields = l.fields();
  if (slotsUsable_ && views_.size() >= slotsNeed_) {
    for (const cellSlot& s : cellSlots_) bufs_.raw[s.num] = views_[s.col];
    for (size_t i : otherFields_) placeField(i);
  } else {
    for (size_t i = 0; i < fields.size(); ++i) placeField(i);
  }
  const auto attrs = l.attrs();
  for (size_t i = 0; i < attrs.size(); ++i) {
    if (attrs[i].constant) {
      bufs_.rawAttrs[i] = *attrs[i].constant;
      continue;
    }
    if (const std::string_view* cell = cellAt(attrIdx_[i])) {
      bufs_.rawAttrs[i] = *cell;
    } else {
      bufs_.rawAttrs[i] = {};
      errs_.Add(attrs[i].name,
                base::Sprintf("attribute %s: %v", attrs[i].name, Cell(views_, attrIdx_[i]).error()));
    }
  }
  return common();
}

const std::string_view* Reader::cellAt(int index) const {
  if (index < 0) throw base::InternalError("layout: a cell was asked for at a negative index");
  return static_cast<size_t>(index) < views_.size() ? &views_[static_cast<size_t>(index)] : nullptr;
}

// Places field i of the layout from the delimited row's cells.
void Reader::placeField(size_t i) {
  const field& f = l_->fields()[i];
  const auto num = static_cast<size_t>(f.num);
  if (f.constant) {
    bufs_.raw[num] = *f.constant;
  } else if (f.consts) {
    // the constant list stays in rawList
  } else if (!f.entries.empty()) {
    std::vector<std::string_view>& list = bufs_.rawList[num];
    bool missing = false;
    for (size_t k = 0; k < list.size(); ++k) {
      if (!missing) {
        if (const std::string_view* cell = cellAt(multi_[i][k])) {
          list[k] = *cell;
          continue;
        }
        errs_.Add(f.name, base::Sprintf("%s: %v", f.name, Cell(views_, multi_[i][k]).error()));
        missing = true;
      }
      list[k] = {};
    }
  } else if (const std::string_view* cell = cellAt(idx_[i])) {
    bufs_.raw[num] = *cell;
  } else {
    bufs_.raw[num] = {};
    errs_.Add(f.name, base::Sprintf("%s: %v", f.name, Cell(views_, idx_[i]).error()));
  }
}

base::Error Reader::nextFixed() {
  cells_.resize(1);
  std::string& text = cells_[0];
  for (;;) {
    QV_TRY(lines_->read(text));
    ++line_;
    if (trimSpaceView(text).empty()) continue;
    if (Skip && Skip(cells_)) continue;
    break;
  }
  ++stats_.Read;
  const Layout& l = *l_;
  for (const field& f : l.fields()) {
    const auto num = static_cast<size_t>(f.num);
    if (f.constant) {
      bufs_.raw[num] = *f.constant;
    } else if (f.consts) {
    } else if (!f.entries.empty()) {
      std::vector<std::string_view>& list = bufs_.rawList[num];
      for (size_t k = 0; k < list.size(); ++k) list[k] = fixedSlice(text, f.entries[k].start, f.entries[k].length);
    } else {
      bufs_.raw[num] = fixedSlice(text, f.start, f.length);
    }
  }
  const auto attrs = l.attrs();
  for (size_t i = 0; i < attrs.size(); ++i) {
    if (attrs[i].constant) {
      bufs_.rawAttrs[i] = *attrs[i].constant;
    } else {
      bufs_.rawAttrs[i] = fixedSlice(text, attrs[i].start, attrs[i].length);
    }
  }
  return common();
}

base::Error Reader::common() {
  const Layout& l = *l_;
  const size_t missingMsgs = errs_.Messages().size();
  rowCodes_.clear();
  convert(l, bufs_, rowCodes_, drop_ ? &*drop_ : nullptr, row_.Fields, errs_, &numbers_);
  row_.numbers_ = &numbers_;
  checkNumberAttrs(l, bufs_.rawAttrs, errs_);
  const bool converted = errs_.Messages().size() == missingMsgs;
  if (named_ >= 0) {
    std::string& v = row_.Fields[static_cast<size_t>(named_)];
    v = prefix_;
    v += std::to_string(DataRow());
  }
  for (const codeCount& c : rowCodes_) tally(codes_, codeIndex_, c);
  if (scanning_) return {};
  if (!rowCodes_.empty()) return errUnknownCode();

  if (Observe) Observe(row_);
  if (onRecord_ && converted) {
    const Lookup lookup = [this](std::string_view name) -> std::string_view {
      for (const field& f : l_->fields()) {
        if (f.name == name) return row_.Fields[static_cast<size_t>(f.num)];
      }
      if (named_ >= 0 && l_->Catalogue().Fields[static_cast<size_t>(named_)].Name == name) {
        return row_.Fields[static_cast<size_t>(named_)];
      }
      return {};
    };
    onRecord_(lookup);
  }
  if (Keep) {
    row_.bad_.assign(errs_.Fields().begin(), errs_.Fields().end());
    base::Result<bool> keep = Keep(row_);
    if (!keep) {
      if (errs_.Empty()) return bad(keep.error());
      std::vector<std::string> named;
      if (const FieldError* fe = base::As<FieldError>(keep.error())) named = fe->Fields;
      errs_.Add(named, keep.error().Message());
    } else if (!*keep) {
      ++stats_.LeftOut;
      return errLeftOut();
    }
  }
  if (errs_.Empty()) {
    if (Accept) {
      base::Error err = Accept(row_);
      if (err == Withheld()) return err;
      if (err == Filtered()) {
        ++stats_.Filtered;
        return errLeftOut();
      }
      if (err) return bad(std::move(err));
    }
    if (drop_) {
      for (const codeCount& c : drop_->ignored) tally(ignored_, ignoredIndex_, c);
    }
    return {};
  }
  return bad(errs_.Joined(""));
}

base::Error Reader::Next() {
  for (;;) {
    base::Error err = next();
    if (!err) {
      ++stats_.Accepted;
      return {};
    }
    if (err == errLeftOut() || err == Withheld()) continue;
    if (err == errUnknownCode()) return failFast_ ? unknownCodes() : readOnForCodes();
    if (!lastBad_) return err;
    if (!Reject) return failFast_ ? err : readOnForBad(err);
    ++stats_.Rejected;
    if (csv_) cells_.assign(views_.begin(), views_.end());
    Rejection rej{.Line = line_, .Raw = cells_, .Reason = badReason_.Message(), .Fields = {}, .Values = badValues_};
    if (const FieldError* fe = base::As<FieldError>(badReason_)) rej.Fields = fe->Fields;
    Reject(rej);
  }
}

base::Error Reader::readOnForBad(base::Error first) {
  std::vector<base::Error> list{std::move(first)};
  size_t count = 1;
  base::Error failure;
  for (;;) {
    base::Error err = next();
    if (!err || err == errLeftOut() || err == Withheld()) continue;
    if (err == errUnknownCode()) return readOnForCodes();
    if (lastBad_) {
      ++count;
      if (count <= maxListedBadRows) list.push_back(std::move(err));
      continue;
    }
    if (!base::Is(err, base::ErrEOF())) failure = std::move(err);
    break;
  }
  if (failure) list.push_back(std::move(failure));
  if (count == 1) return base::Join(std::move(list));
  if (count > maxListedBadRows) {
    list.push_back(base::Errorf("... and %d more bad rows (%d in all)", count - maxListedBadRows, count));
  }
  return base::Errorf("%d bad %s rows (run with -reject-rows to skip them):\n%w", count, records_,
                      base::Join(std::move(list)));
}

base::Error Reader::readOnForCodes() {
  scanning_ = true;
  base::Error end;
  for (;;) {
    base::Error err = next();
    if (!err || err == errUnknownCode() || err == errLeftOut() || err == Withheld() || lastBad_) continue;
    end = std::move(err);
    break;
  }
  base::Error codes = unknownCodes();
  if (end && !base::Is(end, base::ErrEOF())) return base::Join({codes, end});
  return codes;
}

base::Error Reader::unknownCodes() const {
  std::string lines;
  for (const field& f : l_->fields()) {
    std::string list;
    for (const codeCount& c : codes_) {
      if (c.field != f.name) continue;
      if (!list.empty()) list += ", ";
      list += base::Sprintf("%q (%d %s)", c.value, c.cells, c.cells == 1 ? "cell" : "cells");
    }
    if (list.empty()) continue;
    if (!lines.empty()) lines += '\n';
    lines += base::Sprintf("  %s: %s", f.name, list);
  }
  return base::Errorf(
      "%s file: values not in their field's values table (add each to the field's values, to its leave_out to "
      "leave out the policies holding it, or to its ignore to drop the entry and keep the policy):\n%s",
      records_, lines);
}

}  // namespace quorvelin::layout
