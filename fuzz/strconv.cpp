// The strconv-like parsers and formatters of src/base, with dates,
// durations and paths.
//
// Input: one selector byte, then the text.
//
// Promises checked: a number read and formatted in its shortest form reads
// back as the same number (and integers in every base); Unquote(Quote(s))
// gives s; a literal Unquote accepts quotes back to the same text; a date
// read prints as the same ten characters; a duration read prints as text
// that reads back as the same duration; Clean is idempotent; Rel gives a
// path that joined to the base is the target.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/date.h"
#include "base/duration.h"
#include "base/path.h"
#include "base/strconv.h"
#include "fuzz_common.h"

using namespace quorvelin;
using namespace quorvelin::fuzz;

namespace {

void floats(std::string_view s) {
  for (int bits : {64, 32}) {
    base::Result<double> v = base::ParseFloat(s, bits);
    if (!v) continue;
    if (std::isnan(*v)) continue;
    for (char fmt : {'g', 'e', 'f', 'x'}) {
      std::string text = base::FormatFloat(*v, fmt, -1, bits);
      base::Result<double> back = base::ParseFloat(text, bits);
      expect(back.has_value() && std::memcmp(&*back, &*v, sizeof(double)) == 0,
             "a float formatted shortest reads back as the same float",
             escaped(s) + " bits " + std::to_string(bits) + " fmt " + fmt + " -> " + escaped(text));
    }
  }
}

void ints(std::string_view s) {
  for (int b : {0, 2, 8, 10, 16, 36}) {
    base::Result<int64_t> v = base::ParseInt(s, b, 64);
    if (v) {
      for (int ob : {2, 10, 36}) {
        std::string text = base::FormatInt(*v, ob);
        base::Result<int64_t> back = base::ParseInt(text, ob, 64);
        expect(back.has_value() && *back == *v, "an integer formatted reads back",
               escaped(s) + " base " + std::to_string(b) + " -> " + escaped(text));
      }
      for (int bits : {8, 16, 32}) {
        base::Result<int64_t> narrow = base::ParseInt(s, b, bits);
        bool fits = *v >= -(int64_t{1} << (bits - 1)) && *v < (int64_t{1} << (bits - 1));
        expect(narrow.has_value() == fits && (!fits || *narrow == *v), "ParseInt honours its bit size", escaped(s));
      }
    }
    base::Result<uint64_t> u = base::ParseUint(s, b, 64);
    if (u) {
      base::Result<uint64_t> back = base::ParseUint(base::FormatUint(*u, 16), 16, 64);
      expect(back.has_value() && *back == *u, "an unsigned integer formatted reads back", escaped(s));
    }
  }
  base::Result<int64_t> a = base::Atoi(s);
  if (a) expect(base::Itoa(*a) == base::FormatInt(*a, 10), "Itoa is FormatInt in base 10", escaped(s));
}

void quoting(std::string_view s) {
  for (bool ascii : {false, true}) {
    std::string q = ascii ? base::QuoteToASCII(s) : base::Quote(s);
    base::Result<std::string> back = base::Unquote(q);
    expect(back.has_value() && *back == s, "Unquote(Quote(s)) is s", escaped(s) + " -> " + q);
  }
  if (base::CanBackquote(s)) {
    base::Result<std::string> back = base::Unquote("`" + std::string(s) + "`");
    expect(back.has_value() && *back == s, "a text CanBackquote takes reads back from `...`", escaped(s));
  }
  base::Result<std::string> u = base::Unquote(s);
  if (u) {
    base::Result<std::string> again = base::Unquote(base::Quote(*u));
    expect(again.has_value() && *again == *u, "an unquoted literal quotes back to the same text", escaped(s));
  }
}

void dates(std::string_view s) {
  base::Result<base::Date> d = base::ParseISODate(s);
  if (!d) return;
  expect(d->String() == s, "a date read prints as the same text", escaped(s) + " -> " + d->String());
  base::Result<base::Date> parts = base::Date::FromYMD(d->Year(), d->Month(), d->Day());
  expect(parts.has_value() && *parts == *d, "a date's parts make the same date", escaped(s));
}

void durations(std::string_view s) {
  base::Result<base::Duration> d = base::ParseDuration(s);
  if (!d) return;
  std::string text = d->String();
  base::Result<base::Duration> back = base::ParseDuration(text);
  expect(back.has_value() && back->Nanoseconds() == d->Nanoseconds(), "a duration prints as text that reads back",
         escaped(s) + " -> " + escaped(text));
}

void paths(std::string_view s) {
  size_t bar = s.find('|');
  std::string_view a = s.substr(0, bar), b = bar == std::string_view::npos ? "" : s.substr(bar + 1);
  std::string c = base::filepath::Clean(a);
  expect(base::filepath::Clean(c) == c, "Clean is idempotent", escaped(a) + " -> " + escaped(c));
  expect(!c.empty(), "Clean never gives an empty path", escaped(a));
  if (bar == std::string_view::npos) return;
  base::Result<std::string> rel = base::filepath::Rel(a, b);
  if (rel) {
    std::string joined = base::filepath::Join({a, *rel});
    expect(joined == base::filepath::Clean(b), "Join(base, Rel(base, target)) is the target",
           escaped(a) + " " + escaped(b) + " -> " + escaped(*rel) + " -> " + escaped(joined));
  }
  (void)base::filepath::Match(a, b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 4096) return 0;
  std::string_view s(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 6) {
    case 0: floats(s); break;
    case 1: ints(s); break;
    case 2: quoting(s); break;
    case 3: dates(s); break;
    case 4: durations(s); break;
    case 5: paths(s); break;
  }
  return 0;
}
