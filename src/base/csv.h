// CSV reading and writing with the rules of Go's encoding/csv. The format
// itself; yamlx/csv.h is the same concern one layer up, the CSV files of a
// model read through it.
//
// Reading: records are lines of fields separated by `Comma`; a field may be
// quoted with '"', holding commas, newlines and doubled quotes. "\r\n" reads
// as "\n", empty lines are skipped, and a UTF-8 byte-order mark at the very
// start is dropped before reading: InputOffset and the columns of the first
// line count from the byte after it (one mark only: a second one is data).
//
//   csv::Reader r(bytes);                 // bytes outlive the reader
//   r.FieldsPerRecord = -1;               // rows may differ in length
//   for (;;) {
//     auto rec = r.Read();
//     if (!rec) {
//       if (Is(rec.error(), ErrEOF())) break;
//       return rec.error();               // a csv::ParseError inside
//     }
//     auto [line, column] = r.FieldPos(0);
//   }
//
// A reader over a file too large to hold takes a `Source` that fills a
// buffer chunk by chunk instead.
//
// Writing: `Writer::Write` quotes a field only when it must (it holds the
// comma, a quote, "\r" or "\n", begins with white space, or is exactly `\.`)
// and doubles the quotes inside. Unlike Go's writer it also quotes a record's
// first field when it begins with U+FEFF, which a reader would otherwise take
// for a byte-order mark and drop.
//
//   csv::Writer w;
//   w.Write({"a b", "say \"hi\"", ""});   // a b,"say ""hi""",\n
//   std::string text = w.Take();
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/io.h"

namespace quorvelin::base::csv {

// The shared causes of a ParseError (compare with Is).
const Error& ErrBareQuote();   // bare " in non-quoted-field
const Error& ErrQuote();       // extraneous or missing " in quoted-field
const Error& ErrFieldCount();  // wrong number of fields
// A Comma or Comment that cannot separate fields (0, '"', '\r', '\n',
// an invalid rune, or Comma equal to Comment).
const Error& ErrInvalidDelim();  // csv: invalid field or comment delimiter

// Where and why a record failed. Lines and columns count from 1; columns
// are byte offsets within the line.
class ParseError final : public ErrorNode {
 public:
  ParseError(int startLine, int line, int column, Error err)
      : StartLine(startLine), Line(line), Column(column), Err(std::move(err)) {}
  std::string Message() const override;
  std::span<const Error> Causes() const override { return {&Err, 1}; }

  int StartLine;  // the line where the record starts
  int Line;       // the line where the error occurred
  int Column;     // the column where the error occurred
  Error Err;      // one of the shared errors above
};

class Reader {
 public:
  // Fills the buffer with the next bytes of the input and returns how many it
  // wrote; 0 means the end of the input.
  using Source = std::function<Result<size_t>(std::span<char> buffer)>;

  // Reads the whole input held in `data`, which must outlive the reader.
  explicit Reader(std::string_view data);
  // A temporary string would be gone before the first Read.
  template <class S>
    requires std::is_same_v<S, std::string>
  explicit Reader(S&& data) = delete;
  // Reads the input from `source`, one chunk at a time.
  explicit Reader(Source source);

  char32_t Comma = ',';
  // Lines beginning with this rune (no space before it) are skipped; 0 for none.
  char32_t Comment = 0;
  // > 0: every record must have this many fields; 0: as many as the first
  // record; < 0: any number.
  int FieldsPerRecord = 0;
  // A quote may appear in an unquoted field, and a non-doubled quote in a
  // quoted field.
  bool LazyQuotes = false;
  // Leading white space of each field is ignored (even when it is the Comma).
  bool TrimLeadingSpace = false;

  // The next record; ErrEOF() after the last one, or a ParseError.
  Result<std::vector<std::string>> Read();
  // The next record into `record`, reusing its storage; no error, ErrEOF() or a ParseError.
  Error ReadInto(std::vector<std::string>& record);
  // The next record as views, valid until the next read: into the input
  // for a line without a quote, else into texts the reader keeps. Spares a
  // caller that only reads the cells a copy of each. As ReadInto otherwise.
  Error ReadViews(std::vector<std::string_view>& record);
  // Every remaining record (the end of the input is not an error).
  Result<std::vector<std::vector<std::string>>> ReadAll();

  // The line and column where field `field` of the record last read starts
  // (the column of its opening quote for a quoted field). Throws
  // InternalError for a field index outside the record.
  std::pair<int, int> FieldPos(int field) const;
  // The line where the record last read starts.
  int RecordLine() const { return recordLine_; }
  // The number of input bytes consumed so far.
  int64_t InputOffset() const { return offset_; }

 private:
  struct position {
    int line;
    int col;
  };
  struct line {
    std::string_view text;  // the line without its "\n" or "\r\n"
    bool nl = false;        // whether a "\n" ended it
    bool eof = false;       // no byte was left to read
  };

  Result<line> readLine();
  // Reads up to the record's first line; sets recordLine_.
  Error startRecord(line& ln);
  // Whether the line splits at a one-byte comma with no other test.
  bool plainLine(std::string_view text) const;
  template <class Put>
  void splitPlain(std::string_view text, Put&& put);
  // Fields per record checked or set; err passes through.
  Error endRecord(size_t fields, Error err);
  Error readRecord(std::vector<std::string>& dst);
  Error parseRecord(line ln, std::vector<std::string>& dst);
  Error fill();

  Source source_;
  std::string owned_;     // the chunked input not yet consumed
  std::string_view buf_;  // the bytes being read (data or owned_)
  size_t pos_ = 0;        // the next unread byte of buf_
  bool sourceDone_ = false;
  bool started_ = false;
  int numLine_ = 0;
  int64_t offset_ = 0;
  int recordLine_ = 0;
  std::vector<position> fieldPositions_;
  std::vector<std::string> spill_;  // ReadViews' texts of a record with quotes
};

class Writer {
 public:
  // Collects the output in memory (see String and Take).
  Writer() = default;
  // Hands the output to `sink` whenever Flush is called and whenever the
  // buffer reaches `bufferSize` bytes; the sink's error stops the writer.
  explicit Writer(std::function<Error(std::string_view)> sink, size_t bufferSize = 64 * 1024)
      : sink_(std::move(sink)), bufferSize_(bufferSize) {}

  char32_t Comma = ',';
  // Ends records with "\r\n" and writes a newline inside a field as "\r\n".
  bool UseCRLF = false;

  Error Write(const std::vector<std::string>& record) { return Write(std::span<const std::string>(record)); }
  Error Write(std::span<const std::string> record);
  // Writes every record, then flushes.
  Error WriteAll(const std::vector<std::vector<std::string>>& records);
  // Hands the buffered output to the sink (nothing without a sink).
  Error Flush();

  // The output not yet flushed.
  const std::string& String() const { return buf_; }
  // Takes the output not yet flushed, leaving the buffer empty.
  std::string Take() { return std::exchange(buf_, {}); }

 private:
  bool fieldNeedsQuotes(std::string_view field) const;

  std::function<Error(std::string_view)> sink_;
  size_t bufferSize_ = 64 * 1024;
  std::string buf_;
  Error err_;
};

}  // namespace quorvelin::base::csv
