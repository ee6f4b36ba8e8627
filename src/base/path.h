// Slash-separated paths with the lexical rules of Go's path/filepath on Unix.
// Nothing here touches the file system except Abs, which reads the working
// folder.
//
//   filepath::Clean("a//b/./c/..")            // "a/b"
//   filepath::Join({"models", "../x", "b"})   // "x/b"
//   filepath::Rel("/a/b", "/a/c/d")           // "../c/d"
//   filepath::Ext("table.v2.csv")             // ".csv"
//   filepath::Match("*.csv", "rates.csv")     // true
//   filepath::Match("[", "x")                 // ErrBadPattern()
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace quorvelin::base::filepath {

// The error "syntax error in pattern" of Match (compare with Is).
const Error& ErrBadPattern();

// The shortest path equal to `path` by lexical processing: repeated slashes
// become one, "." elements go, ".." elements remove the element before them
// (at the root they are dropped), a trailing slash goes. An empty result is ".".
std::string Clean(std::string_view path);

// The non-empty elements joined with "/" and cleaned; "" when all are empty.
std::string Join(std::initializer_list<std::string_view> elems);
std::string Join(const std::vector<std::string>& elems);

// A relative path that, joined to `basepath`, is lexically equal to
// `targpath`; an error "Rel: can't make %s relative to %s" when there is none
// (one path absolute and the other not, or a ".." that cannot be undone).
Result<std::string> Rel(std::string_view basepath, std::string_view targpath);

// All but the last element, cleaned ("." for a bare name).
std::string Dir(std::string_view path);
// The last element, trailing slashes ignored; "." for "" and "/" for slashes only.
std::string Base(std::string_view path);
// The suffix from the last "." of the last element, or "".
std::string Ext(std::string_view path);
bool IsAbs(std::string_view path);
// Whether `name` is one path element that names an entry inside its folder:
// not empty, ".", ".." and holding no "/" or NUL.
bool IsElement(std::string_view name);
// {dir, file}: dir ends after the last slash; dir + file == path.
std::pair<std::string, std::string> Split(std::string_view path);
// An absolute form of `path`: cleaned, joined to the working folder when relative.
Result<std::string> Abs(std::string_view path);

// Whether `name` matches the shell pattern: `*` any run of non-slash
// characters, `?` one non-slash character, `[a-z]`/`[^a-z]` a character class,
// `\c` the character c. A malformed pattern gives ErrBadPattern() whatever
// the name, also when the name fails to match before the malformed part.
Result<bool> Match(std::string_view pattern, std::string_view name);

}  // namespace quorvelin::base::filepath
