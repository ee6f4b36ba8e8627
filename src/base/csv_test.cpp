#include "base/csv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace quorvelin::base::csv {
namespace {

using Records = std::vector<std::vector<std::string>>;

struct ReadCase {
  const char* name = "";
  std::string input = {};
  Records want = {};
  std::string err = {};  // the message of the first error, empty for none
  char32_t comma = ',';
  char32_t comment = 0;
  int fieldsPerRecord = 0;
  bool lazyQuotes = false;
  bool trimLeadingSpace = false;
};

const ReadCase readCases[] = {
    {.name = "Simple", .input = "a,b,c\n", .want = {{"a", "b", "c"}}},
    {.name = "NoFinalNewline", .input = "a,b\nc,d", .want = {{"a", "b"}, {"c", "d"}}},
    {.name = "CRLF", .input = "a,b\r\nc,d\r\n", .want = {{"a", "b"}, {"c", "d"}}},
    {.name = "BareCRIsData", .input = "a,b\rc,d\r\n", .want = {{"a", "b\rc", "d"}}},
    {.name = "FinalCRDropped", .input = "a,b\r", .want = {{"a", "b"}}},
    {.name = "BOM", .input = "\xEF\xBB\xBF" "a,b\n", .want = {{"a", "b"}}},
    // Columns of the first line count from the byte after the mark.
    {.name = "BOMNotInColumns",
     .input = "\xEF\xBB\xBF" "a\"b\n",
     .err = "parse error on line 1, column 2: bare \" in non-quoted-field"},
    {.name = "BOMNotInQuotedColumns",
     .input = "\ufeff\"a\"x\n",
     .err = "parse error on line 1, column 3: extraneous or missing \" in quoted-field"},
    // One mark is dropped; a second one is the first field's data.
    {.name = "SecondBOMIsData",
     .input = "\xEF\xBB\xBF\xEF\xBB\xBF" "a,b\n",
     .want = {{"\xEF\xBB\xBF" "a", "b"}}},
    {.name = "BOMOnlyAtStart", .input = "a\n\xEF\xBB\xBF" "b\n", .want = {{"a"}, {"\xEF\xBB\xBF" "b"}}},
    {.name = "EmptyLinesSkipped", .input = "a,b\n\n\r\n\nc,d\n\n", .want = {{"a", "b"}, {"c", "d"}}},
    {.name = "BlankLineIsAField", .input = "a\n \n", .want = {{"a"}, {" "}}},
    {.name = "EmptyFields", .input = "a,,\n,,\n", .want = {{"a", "", ""}, {"", "", ""}}},
    {.name = "QuotedEmpty", .input = "\"\",a,\"\"\n", .want = {{"", "a", ""}}},
    {.name = "DoubledQuotes", .input = "\"a \"\"quoted\"\" word\",x\n", .want = {{"a \"quoted\" word", "x"}}},
    {.name = "QuotedComma", .input = "\"a,b\",c\n", .want = {{"a,b", "c"}}},
    {.name = "MultiLineQuoted", .input = "a,\"b\nc\"\nd,e\n", .want = {{"a", "b\nc"}, {"d", "e"}}},
    {.name = "QuotedCRLFReadsAsLF", .input = "a,\"b\r\nc\"\r\nd,e\r\n", .want = {{"a", "b\nc"}, {"d", "e"}}},
    {.name = "QuotedBlankLinesKept", .input = "\"a\n\n\nb\"\n", .want = {{"a\n\n\nb"}}},
    {.name = "LeadingSpaceKept", .input = " a,  b\n", .want = {{" a", "  b"}}},
    {.name = "TrimLeadingSpace",
     .input = " a,  b,\t c,\u00a0d\n",
     .want = {{"a", "b", "c", "d"}},
     .trimLeadingSpace = true},
    {.name = "TrimBeforeQuote", .input = "  \"a,b\", c\n", .want = {{"a,b", "c"}}, .trimLeadingSpace = true},
    {.name = "Comment",
     .input = "#c\na,b\n#x,y\n #d,e\n",
     .want = {{"a", "b"}, {" #d", "e"}},
     .comment = '#'},
    {.name = "HashIsDataWithoutComment", .input = "#a,b\n", .want = {{"#a", "b"}}},
    {.name = "TabComma", .input = "a\tb,c\n", .want = {{"a", "b,c"}}, .comma = '\t'},
    {.name = "MultiByteComma", .input = "a\u00a7b\u00a7\"c\u00a7d\"\n", .want = {{"a", "b", "c\u00a7d"}}, .comma = 0xA7},
    {.name = "BareQuote",
     .input = "a \"word\",\"b\"\n",
     .err = "parse error on line 1, column 3: bare \" in non-quoted-field"},
    {.name = "BareQuoteSecondLine",
     .input = "x,y\nab,c\"d\n",
     .err = "parse error on line 2, column 5: bare \" in non-quoted-field"},
    {.name = "ExtraneousQuote",
     .input = "\"a \"word\",\"b\"\n",
     .err = "parse error on line 1, column 4: extraneous or missing \" in quoted-field"},
    {.name = "MissingClosingQuote",
     .input = "a,b\n\"d\n\n,e",
     .err = "record on line 2; parse error on line 4, column 3: extraneous or missing \" in quoted-field"},
    {.name = "UnclosedOnOneLine",
     .input = "a,\"b",
     .err = "parse error on line 1, column 5: extraneous or missing \" in quoted-field"},
    {.name = "FieldCountFromFirstRecord",
     .input = "a,b,c\nd,e\n",
     .err = "record on line 2: wrong number of fields"},
    {.name = "FieldCountFixed",
     .input = "a,b\nc,d,e\n",
     .err = "record on line 1: wrong number of fields",
     .fieldsPerRecord = 3},
    {.name = "FieldCountAfterMultiLineRecord",
     .input = "a,\"b\nc\"\nd\n",
     .err = "record on line 3: wrong number of fields"},
    {.name = "VariableFieldCount",
     .input = "a,b,c\nd,e\n",
     .want = {{"a", "b", "c"}, {"d", "e"}},
     .fieldsPerRecord = -1},
    {.name = "LazyQuotes",
     .input = "a \"word\",\"1\"2\",a\",\"b",
     .want = {{"a \"word\"", "1\"2", "a\"", "b"}},
     .lazyQuotes = true},
    {.name = "LazyBareQuote", .input = "a \"word\",\"b\"\n", .want = {{"a \"word\"", "b"}}, .lazyQuotes = true},
    {.name = "InvalidComma", .input = "a\n", .err = "csv: invalid field or comment delimiter", .comma = '"'},
    {.name = "CommaEqualsComment",
     .input = "a\n",
     .err = "csv: invalid field or comment delimiter",
     .comment = ','},
};

// Feeds the text at most `step` bytes at a time.
Reader::Source chunks(const std::string& text, size_t step) {
  return [&text, step, at = size_t{0}](std::span<char> buf) mutable -> Result<size_t> {
    const size_t n = std::min({step, buf.size(), text.size() - at});
    std::memcpy(buf.data(), text.data() + at, n);
    at += n;
    return n;
  };
}

void configure(Reader& r, const ReadCase& c) {
  r.Comma = c.comma;
  r.Comment = c.comment;
  r.FieldsPerRecord = c.fieldsPerRecord;
  r.LazyQuotes = c.lazyQuotes;
  r.TrimLeadingSpace = c.trimLeadingSpace;
}

void expectCase(Reader& r, const ReadCase& c) {
  configure(r, c);
  auto all = r.ReadAll();
  if (c.err.empty()) {
    ASSERT_TRUE(all.has_value()) << all.error().Message();
    EXPECT_EQ(*all, c.want);
  } else {
    ASSERT_FALSE(all.has_value());
    EXPECT_EQ(all.error().Message(), c.err);
  }
}

// Reads every record through ReadViews, each copied before the next read
// (the views are gone then), and through ReadInto beside it: the same
// records, positions and first error.
void expectViewsCase(Reader& views, Reader& texts, const ReadCase& c) {
  configure(views, c);
  configure(texts, c);
  Records got;
  std::vector<std::string_view> record;
  std::vector<std::string> want;
  for (;;) {
    Error err = views.ReadViews(record);
    Error wantErr = texts.ReadInto(want);
    if (err == ErrEOF()) {
      EXPECT_EQ(wantErr, ErrEOF());
      break;
    }
    if (err) {
      EXPECT_EQ(err.Message(), c.err);
      EXPECT_EQ(err.Message(), wantErr.Message());
      return;
    }
    got.emplace_back(record.begin(), record.end());
    EXPECT_EQ(got.back(), want);
    EXPECT_EQ(views.RecordLine(), texts.RecordLine());
    for (int i = 0; i < static_cast<int>(want.size()); ++i) EXPECT_EQ(views.FieldPos(i), texts.FieldPos(i));
  }
  EXPECT_EQ(c.err, "");
  EXPECT_EQ(got, c.want);
}

TEST(CSVReader, Table) {
  for (const auto& c : readCases) {
    SCOPED_TRACE(c.name);
    Reader whole(c.input);
    expectCase(whole, c);
    Reader wholeViews(c.input), wholeTexts(c.input);
    expectViewsCase(wholeViews, wholeTexts, c);
    // The same input arriving in small chunks reads the same.
    for (size_t step : {1, 2, 5}) {
      SCOPED_TRACE(testing::Message() << "chunks of " << step);
      Reader chunked(chunks(c.input, step));
      expectCase(chunked, c);
      Reader views(chunks(c.input, step)), texts(chunks(c.input, step));
      expectViewsCase(views, texts, c);
    }
  }
}

TEST(CSVReader, ErrorsAreTypedAndCarryTheSharedCause) {
  Reader r("a,\"b\nc\"d\n");
  auto rec = r.Read();
  ASSERT_FALSE(rec.has_value());
  const ParseError* pe = As<ParseError>(rec.error());
  ASSERT_NE(pe, nullptr);
  EXPECT_EQ(pe->StartLine, 1);
  EXPECT_EQ(pe->Line, 2);
  EXPECT_EQ(pe->Column, 2);
  EXPECT_TRUE(Is(rec.error(), ErrQuote()));
  EXPECT_FALSE(Is(rec.error(), ErrBareQuote()));
  EXPECT_EQ(rec.error().Message(),
            "record on line 1; parse error on line 2, column 2: extraneous or missing \" in quoted-field");

  Reader counted("a,b\nc\n");
  ASSERT_TRUE(counted.Read().has_value());
  auto short_ = counted.Read();
  ASSERT_FALSE(short_.has_value());
  EXPECT_TRUE(Is(short_.error(), ErrFieldCount()));
  EXPECT_EQ(As<ParseError>(short_.error())->Column, 1);
}

TEST(CSVReader, PositionsOfRecordsAndFields) {
  const std::string input =
      "\xEF\xBB\xBF"
      "a,bb,\"c\"\n"
      "\n"
      "x,\"multi\nline\",  z\n"
      "q";
  Reader r(input);
  r.FieldsPerRecord = -1;
  r.TrimLeadingSpace = true;
  struct Want {
    int recordLine;
    std::vector<std::pair<int, int>> fields;
  } wants[] = {
      {1, {{1, 1}, {1, 3}, {1, 6}}},  // counted from after the mark
      {3, {{3, 1}, {3, 3}, {4, 9}}},
      {5, {{5, 1}}},
  };
  for (const auto& w : wants) {
    SCOPED_TRACE(w.recordLine);
    auto rec = r.Read();
    ASSERT_TRUE(rec.has_value()) << rec.error().Message();
    EXPECT_EQ(r.RecordLine(), w.recordLine);
    ASSERT_EQ(rec->size(), w.fields.size());
    for (size_t i = 0; i < w.fields.size(); ++i) EXPECT_EQ(r.FieldPos(static_cast<int>(i)), w.fields[i]);
  }
  EXPECT_THROW(r.FieldPos(1), InternalError);
  auto end = r.Read();
  ASSERT_FALSE(end.has_value());
  EXPECT_EQ(end.error(), ErrEOF());
  EXPECT_EQ(r.InputOffset(), static_cast<int64_t>(input.size() - 3));  // the mark is not input
}

// Reading goes on after a failed record, as a caller that skips bad rows does.
TEST(CSVReader, ReadingOnAfterAnError) {
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> results;  // each Read: its fields joined by '|', or its error
  } cases[] = {
      // The field cut short by the error does not count towards the number
      // of fields the first record sets.
      {"QuotedFieldCutShort", "a,\"b\"x\nc\n", {"parse error on line 1, column 5: extraneous or missing \" in quoted-field", "c"}},
      {"BareQuoteField", "a,b\"x\nc\nd,e\n",
       {"parse error on line 1, column 4: bare \" in non-quoted-field", "c", "record on line 3: wrong number of fields"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (size_t step : {size_t{0}, size_t{1}}) {
      SCOPED_TRACE(testing::Message() << "chunks of " << step);
      std::unique_ptr<Reader> r = step == 0 ? std::make_unique<Reader>(std::string_view(c.input))
                                            : std::make_unique<Reader>(chunks(c.input, step));
      for (const auto& want : c.results) {
        auto rec = r->Read();
        std::string got;
        if (!rec) {
          got = rec.error().Message();
        } else {
          for (size_t i = 0; i < rec->size(); ++i) got += (i > 0 ? "|" : "") + (*rec)[i];
        }
        EXPECT_EQ(got, want);
      }
      auto end = r->Read();
      ASSERT_FALSE(end.has_value());
      EXPECT_EQ(end.error(), ErrEOF());
      EXPECT_EQ(r->InputOffset(), static_cast<int64_t>(c.input.size()));
    }
  }
}

TEST(CSVReader, ReadIntoReusesTheRecord) {
  // Empty fields, a shorter record and a longer one over the same storage:
  // nothing of an earlier record may show through.
  // Lines with and without quotes are split by different paths; both give
  // the same fields and positions.
  Reader r("\xEF\xBB\xBF" "aa,b,c\nd,e,f\n,,\ng\nh,,\"i\",j\n");
  r.FieldsPerRecord = -1;
  struct Want {
    std::vector<std::string> fields;
    std::pair<int, int> lastPos;
  };
  const std::vector<Want> want = {{{"aa", "b", "c"}, {1, 6}},  // counted from after the mark
                                  {{"d", "e", "f"}, {2, 5}},
                                  {{"", "", ""}, {3, 3}},
                                  {{"g"}, {4, 1}},
                                  {{"h", "", "i", "j"}, {5, 8}}};
  std::vector<std::string> rec;
  for (const auto& w : want) {
    ASSERT_FALSE(r.ReadInto(rec));
    EXPECT_EQ(rec, w.fields);
    EXPECT_EQ(r.FieldPos(static_cast<int>(w.fields.size()) - 1), w.lastPos);
    EXPECT_THROW(r.FieldPos(static_cast<int>(w.fields.size())), InternalError);
  }
  EXPECT_EQ(r.ReadInto(rec), ErrEOF());
}

TEST(CSVReader, SourceErrorsAreReturned) {
  Error broken = New("disk gone");
  int calls = 0;
  Reader r([&](std::span<char> buf) -> Result<size_t> {
    if (calls++ > 0) return broken;
    std::memcpy(buf.data(), "a,b\nc", 5);
    return size_t{5};
  });
  ASSERT_TRUE(r.Read().has_value());
  auto rec = r.Read();
  ASSERT_FALSE(rec.has_value());
  EXPECT_EQ(rec.error(), broken);
}

struct WriteCase {
  std::vector<std::string> record = {};
  std::string want = {};
  bool useCRLF = false;
  char32_t comma = ',';
};

TEST(CSVWriter, QuotesOnlyWhatMustBeQuoted) {
  const WriteCase cases[] = {
      {{"abc"}, "abc\n"},
      {{"\"abc\""}, "\"\"\"abc\"\"\"\n"},
      {{"a\"b"}, "\"a\"\"b\"\n"},
      {{"\"a\"b\""}, "\"\"\"a\"\"b\"\"\"\n"},
      {{" abc"}, "\" abc\"\n"},
      {{"\tabc"}, "\"\tabc\"\n"},
      {{"\u00a0abc"}, "\"\u00a0abc\"\n"},
      {{"abc "}, "abc \n"},
      {{"abc,def"}, "\"abc,def\"\n"},
      {{"abc", "def"}, "abc,def\n"},
      {{"abc\ndef"}, "\"abc\ndef\"\n"},
      {{"abc\ndef"}, "\"abc\r\ndef\"\r\n", true},
      {{"abc\rdef"}, "\"abcdef\"\r\n", true},
      {{"abc\rdef"}, "\"abc\rdef\"\n"},
      {{""}, "\n"},
      {{"", ""}, ",\n"},
      {{"", "", ""}, ",,\n"},
      {{"", "", "a"}, ",,a\n"},
      {{"", "a", ""}, ",a,\n"},
      {{"\\."}, "\"\\.\"\n"},
      {{"\\.x"}, "\\.x\n"},
      // A leading U+FEFF would read as a byte-order mark; later fields keep it plain.
      {{"\ufeff"}, "\"\ufeff\"\r\n", true},
      {{"\ufeffa", "\ufeffb"}, "\"\ufeffa\",\ufeffb\n"},
      {{"x09\x41\xb4\x1c", "aktau"}, "x09\x41\xb4\x1c,aktau\n"},
      {{",x09\x41\xb4\x1c", "aktau"}, "\",x09\x41\xb4\x1c\",aktau\n"},
      {{"a", "a", ""}, "a|a|\n", false, '|'},
      {{",", ",", ""}, ",|,|\n", false, '|'},
      {{"a\u00a7b", "c,d"}, "\"a\u00a7b\"\u00a7c,d\n", false, 0xA7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    Writer w;
    w.UseCRLF = c.useCRLF;
    w.Comma = c.comma;
    ASSERT_FALSE(w.Write(c.record));
    EXPECT_EQ(w.String(), c.want);
  }
  Writer bad;
  bad.Comma = '"';
  EXPECT_EQ(bad.Write({"foo"}), ErrInvalidDelim());
}

TEST(CSVWriter, WhatItWritesReadsBack) {
  const Records records = {
      {"\ufeffmark", "not", "a byte-order", "mark"},
      {"plain", "with,comma", "with \"quotes\"", ""},
      {" lead", "multi\nline", "\\.", "tail "},
      {"", "", "", "x"},
  };
  for (bool crlf : {false, true}) {
    SCOPED_TRACE(crlf);
    Writer w;
    w.UseCRLF = crlf;
    ASSERT_FALSE(w.WriteAll(records));
    const std::string text = w.Take();
    EXPECT_TRUE(w.String().empty());
    Reader r(text);
    auto back = r.ReadAll();
    ASSERT_TRUE(back.has_value()) << back.error().Message();
    EXPECT_EQ(*back, records);
  }
}

TEST(CSVWriter, FlushHandsOutputToTheSinkAndKeepsItsError) {
  std::string got;
  Error full = New("disk full");
  bool fail = false;
  Writer w([&](std::string_view bytes) -> Error {
    if (fail) return full;
    got += bytes;
    return Error();
  });
  ASSERT_FALSE(w.Write({"a", "b"}));
  EXPECT_EQ(got, "");
  ASSERT_FALSE(w.Flush());
  EXPECT_EQ(got, "a,b\n");
  fail = true;
  ASSERT_FALSE(w.Write({"c"}));
  EXPECT_EQ(w.Flush(), full);
  EXPECT_EQ(w.Write({"d"}), full);
}

}  // namespace
}  // namespace quorvelin::base::csv
