// Conversions between numbers and texts with the rules of Go's strconv, so
// that every number the program reads or writes has one form.
//
//   FormatFloat(0.1 + 0.2, 'g', -1)   // "0.30000000000000004" (shortest round trip)
//   FormatFloat(1e6, 'g', -1)         // "1e+06"
//   FormatFloat(2.5, 'f', 0)          // "2" (correctly rounded, ties to even)
//   ParseFloat("1e400")               // error "strconv.ParseFloat: parsing \"1e400\": value out of range"
//   ParseInt("0x1F", 0, 64)           // 31
//   Quote("a\tb")                     // "\"a\\tb\""
//   Unquote("`raw`")                  // "raw"
//
// Failed parses return a `NumError` (found with `As<NumError>`) whose cause is
// `ErrSyntax()` or `ErrRange()` (tested with `Is`).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/strings.h"

namespace quorvelin::base {

// "invalid syntax" and "value out of range": the causes of every NumError.
const Error& ErrSyntax();
const Error& ErrRange();

// A failed conversion: "strconv." + Func + ": parsing " + Quote(Num) + ": " + Err.
class NumError final : public ErrorNode {
 public:
  NumError(std::string func, std::string num, Error err)
      : Func(std::move(func)), Num(std::move(num)), Err(std::move(err)) {}
  std::string Message() const override;
  std::span<const Error> Causes() const override { return {&Err, 1}; }

  std::string Func;  // "ParseFloat", "ParseInt", "ParseUint", "Atoi"
  std::string Num;   // the input
  Error Err;         // ErrSyntax(), ErrRange() or an invalid base / bit size
};

// Go's strconv.FormatFloat: fmt is one of 'f' 'e' 'E' 'g' 'G' 'b' 'x' 'X';
// prec -1 gives the fewest digits that read back exactly. bitSize 32 formats
// the value as a float.
std::string FormatFloat(double f, char fmt, int prec, int bitSize = 64);
void AppendFloat(std::string& dst, double f, char fmt, int prec, int bitSize = 64);

// Go's strconv.ParseFloat: decimal and hexadecimal (0x1.8p1) forms, optional
// sign, underscores between digits, "inf"/"infinity"/"nan" in any case; no
// surrounding space. Out of range gives a range error (Go's value would be
// ±Inf); a value too small to represent reads as zero.
Result<double> ParseFloat(std::string_view s, int bitSize = 64);

// Go's strconv.ParseInt / ParseUint: base 2..36, or 0 to detect the prefix
// (0x, 0o, 0b, leading 0 for octal; underscores allowed only then). bitSize 0
// means 64.
Result<int64_t> ParseInt(std::string_view s, int base, int bitSize);
Result<uint64_t> ParseUint(std::string_view s, int base, int bitSize);
// ParseInt(s, 10, 0) with errors named "Atoi".
Result<int64_t> Atoi(std::string_view s);

std::string Itoa(int64_t i);
std::string FormatInt(int64_t i, int base);
std::string FormatUint(uint64_t u, int base);

// Go's strconv.Quote: a double-quoted Go string literal with \n \t \" \\ ...,
// \xNN for bytes that are not UTF-8, \u/\U for runes IsPrint refuses.
std::string Quote(std::string_view s);
// As Quote, with every non-ASCII rune escaped.
std::string QuoteToASCII(std::string_view s);
// A single-quoted rune literal ('x', '\n', '☺').
std::string QuoteRune(char32_t r);
std::string QuoteRuneToASCII(char32_t r);
// Whether s can be written as a `raw` literal unchanged.
bool CanBackquote(std::string_view s);
// Go's strconv.Unquote of a "..", `..` or '..' literal; ErrSyntax() otherwise.
Result<std::string> Unquote(std::string_view s);

// Go's unicode.IsPrint: letters, marks, numbers, punctuation, symbols and the
// ASCII space.
bool IsPrint(char32_t r);

namespace detail {
void appendQuoted(std::string& dst, std::string_view s, char quote, bool asciiOnly);
void appendQuotedRune(std::string& dst, char32_t r, bool asciiOnly);
}  // namespace detail

}  // namespace quorvelin::base
