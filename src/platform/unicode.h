// Unicode properties and whole-text transforms (utf8proc underneath).
// The text helpers of Go's strings and unicode packages (IsSpace, ToLower,
// EqualFold, rune decoding) live in base/strings.h; this adds what needs the
// full Unicode tables.
//
//   Category(U'é')            // "Ll"
//   IsLetter(U'ß')            // true
//   NormalizeNFC("e\u0301")   // "\u00e9": one precomposed character
//   CaseFold("Straße")        // "strasse": full case folding, for comparing
//
// Invalid UTF-8 bytes pass through the transforms unchanged.
#pragma once

#include <string>
#include <string_view>

namespace quorvelin::platform {

// The two-letter general category ("Lu", "Nd", "Zs", "Cc", ...); "Cn" for a
// value that is not an assigned character.
std::string_view Category(char32_t r);

bool IsLetter(char32_t r);  // categories L*
bool IsDigit(char32_t r);   // Nd: decimal digits of any script
bool IsNumber(char32_t r);  // N*
bool IsPunct(char32_t r);   // P*
bool IsUpper(char32_t r);   // Lu
bool IsLower(char32_t r);   // Ll

// Canonical composition (NFC), so that texts typed with combining marks and
// with precomposed characters compare equal.
std::string NormalizeNFC(std::string_view s);

// Unicode full case folding of every character ("ß" becomes "ss"): two texts
// that differ only in case fold to the same text.
std::string CaseFold(std::string_view s);

}  // namespace quorvelin::platform
