// Percent-encoding of URL parts with the rules of Go's net/url.
//
//   url::QueryEscape("a b&c")    // "a+b%26c"
//   url::PathEscape("a b/c")     // "a%20b%2Fc"
//   url::QueryUnescape("a+b%2F") // "a b/"
//   url::PathUnescape("a+b")     // "a+b"
//   url::QueryUnescape("%zz")    // error: invalid URL escape "%zz"
//
// Letters, digits and "-_.~" are never escaped; every other byte is written
// %XX with upper-case hex, except that QueryEscape writes a space as "+" and
// PathEscape keeps "$&+:=@" (it escapes "/", ";", "," and "?").
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace quorvelin::base::url {

// A malformed % sequence; Text holds it (up to three bytes from the "%").
class EscapeError final : public ErrorNode {
 public:
  explicit EscapeError(std::string text) : Text(std::move(text)) {}
  std::string Message() const override;  // invalid URL escape "%zz"
  std::string Text;
};

std::string QueryEscape(std::string_view s);
std::string PathEscape(std::string_view s);
// "%XX" becomes the byte XX and "+" a space.
Result<std::string> QueryUnescape(std::string_view s);
// "%XX" becomes the byte XX; "+" stays.
Result<std::string> PathUnescape(std::string_view s);

}  // namespace quorvelin::base::url
