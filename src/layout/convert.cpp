#include "layout/convert.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/format.h"
#include "base/strconv.h"
#include "base/strings.h"
#include "layout/date_format.h"
#include "yamlx/checks.h"
#include "yamlx/numbers.h"

namespace quorvelin::layout {
namespace {

bool containsInt(const std::vector<int>& list, int v) { return std::find(list.begin(), list.end(), v) != list.end(); }

bool equalFoldAny(std::string_view s, const std::vector<std::string>& codes) {
  for (const std::string& c : codes) {
    if (base::EqualFold(s, c)) return true;
  }
  return false;
}

// Calls f(piece, position) for each piece of s between separators.
template <class F>
void forEachPiece(std::string_view s, std::string_view sep, F&& f) {
  int k = 0;
  for (;;) {
    const size_t i = s.find(sep);
    if (i == std::string_view::npos) {
      f(s, k);
      return;
    }
    if (!f(s.substr(0, i), k++)) return;
    s.remove_prefix(i + sep.size());
  }
}

// The pieces of v whose position is not dropped, joined again, trimmed.
std::string dropEntries(std::string_view v, std::string_view sep, const std::vector<int>& drops) {
  std::string out;
  bool first = true;
  forEachPiece(v, sep, [&](std::string_view piece, int k) {
    if (!containsInt(drops, k)) {
      if (!first) out += sep;
      out += piece;
      first = false;
    }
    return true;
  });
  return std::string(trimSpaceView(out));
}

// The code table's value of v (trimmed), looked up as written, then upper-cased.
const std::string* lookupCode(const CodeTable& table, std::string_view v) {
  if (auto it = table.find(v); it != table.end()) return &it->second;
  if (auto it = table.find(base::ToUpper(v)); it != table.end()) return &it->second;
  return nullptr;
}

// Parses and scales a number, appending its shortest text to out (so the
// row's buffers are reused); the parse error on failure, out unchanged.
base::Error appendScaled(std::string_view v, double scale, std::string& out) {
  base::Result<double> x = yamlx::ParseFinite(v);
  if (!x) return x.error();
  base::AppendFloat(out, applyScale(*x, scale), 'g', -1);
  return {};
}

// The list text of a field read entry by entry.
void convertEntries(const field& f, std::span<const std::string_view> entries, const std::vector<int>& drops,
                    FieldErrs& errs, std::vector<codeCount>& unknown, std::string& out) {
  out.clear();
  bool placed = false;
  for (size_t i = 0; i < entries.size(); ++i) {
    const int n = static_cast<int>(i) + 1;
    if (!drops.empty() && containsInt(drops, static_cast<int>(i))) continue;
    std::string_view v = trimSpaceView(entries[i]);
    bool fromBlank = false;
    if (v.empty() && f.blank) {
      v = trimSpaceView(*f.blank);
      fromBlank = true;
    }
    const bool earlier = placed;
    placed = true;
    if (!v.empty() && !fromBlank) {
      if (equalFoldAny(v, f.leaveOut)) {
        errs.Add(f.name, base::Sprintf("%s: %q is set to be left out", f.name, v));
        continue;
      }
      if (f.values) {
        const std::string* code = lookupCode(*f.values, v);
        if (code == nullptr) {
          unknown.push_back(codeCount{.field = f.name, .value = std::string(v), .cells = 0});
          continue;
        }
        v = trimSpaceView(*code);
      }
      if (f.scale != 1) {
        // A number's text never holds '|', so it goes straight into out.
        const size_t at = out.size();
        if (earlier) out += '|';
        if (base::Error err = appendScaled(v, f.scale, out)) {
          out.resize(at);
          errs.Add(f.name, base::Sprintf("%s entry %d: %q is not a %s", f.name, n, v, yamlx::Number(err)));
        }
        continue;
      }
    }
    if (v.find('|') != std::string_view::npos) {
      errs.Add(f.name, base::Sprintf("%s entry %d: %q holds |, which separates a list's entries", f.name, n, v));
      continue;
    }
    if (earlier) out += '|';
    out += v;
  }
}

// One single-cell field: steps from the trimmed cell to its value.
void convertCell(const field& f, std::string_view cell, const std::vector<int>& drops, FieldErrs& errs,
                 std::string& out, double* number) {
  const std::string_view trimmed = trimSpaceView(cell);
  if (trimmed.empty() && !f.blank) {
    // Nothing to drop, leave out, look up or parse: the value is empty. Most
    // columns of a wide file take this way.
    out.clear();
    return;
  }
  out.assign(trimmed);
  if (!drops.empty() && !out.empty()) out = dropEntries(out, f.separator, drops);
  if (!f.leaveOut.empty() && !out.empty()) {
    bool left = false;
    forEachPiece(out, f.separator, [&](std::string_view piece, int) {
      const std::string_view t = trimSpaceView(piece);
      if (equalFoldAny(t, f.leaveOut)) {
        errs.Add(f.name, base::Sprintf("%s: %q is set to be left out", f.name, t));
        left = true;
        return false;
      }
      return true;
    });
    if (left) return;
  }
  bool fromBlank = false;
  if (out.empty() && f.blank) {
    out = *f.blank;
    fromBlank = true;
  }
  if (f.values && !out.empty() && !fromBlank) {
    const std::string* code = lookupCode(*f.values, out);
    if (code == nullptr) {
      errs.Add(f.name, base::Sprintf("%s: %q is not in its values table", f.name, out));
      return;
    }
    out.assign(trimSpaceView(*code));
  }
  switch (f.kind) {
    case Kind::Number:
      if (!out.empty() && !fromBlank && f.scale != 1) {
        base::Result<double> x = yamlx::ParseFinite(out);
        if (!x) {
          errs.Add(f.name, base::Sprintf("%s: %q is not a %s", f.name, out, yamlx::Number(x.error())));
          return;
        }
        const double scaled = applyScale(*x, f.scale);
        out.clear();
        // The shortest text reads back as this same number.
        base::AppendFloat(out, scaled, 'g', -1);
        if (number != nullptr && std::isfinite(scaled)) *number = scaled;
      } else if (number != nullptr && !out.empty()) {
        // Text that is no number stays for its reader to word the refusal.
        if (base::Result<double> x = yamlx::ParseFinite(out)) *number = *x;
      }
      return;
    case Kind::Date:
      if (!out.empty()) {
        std::optional<base::Date> d;
        if (f.anyDate) {
          if (base::Result<base::Date> r = yamlx::ParseDate(out)) d = *r;
        } else {
          d = parseDateAs(out, f.layout);
        }
        if (!d) {
          errs.Add(f.name, base::Sprintf("%s: %q does not match its date_format", f.name, out));
          return;
        }
        // A cell that matched the default pattern already reads as the date's
        // text (four-digit year, two-digit month and day): no need to write it again.
        if (f.anyDate || f.layout != defaultDatePattern) out = d->String();
      }
      return;
    case Kind::List:
      if (!out.empty() && f.separator != "|") {
        std::string joined;
        bool first = true;
        forEachPiece(out, f.separator, [&](std::string_view piece, int) {
          if (!first) joined += '|';
          joined += piece;
          first = false;
          return true;
        });
        out = std::move(joined);
      }
      return;
    case Kind::Text:
    case Kind::Integer:
    case Kind::Switch:
      return;
  }
}

// Reads exactly `width` digits at the front of s.
bool takeDigits(std::string_view& s, size_t width, int& out) {
  if (s.size() < width) return false;
  out = 0;
  for (size_t i = 0; i < width; ++i) {
    if (!base::IsASCIIDigit(s[i])) return false;
    out = out * 10 + (s[i] - '0');
  }
  s.remove_prefix(width);
  return true;
}

}  // namespace

std::string_view trimSpaceViewSlow(std::string_view s) {
  while (!s.empty()) {
    const unsigned char c = static_cast<unsigned char>(s.front());
    if (c < 0x80) {
      if (!base::IsSpace(c)) break;
      s.remove_prefix(1);
      continue;
    }
    auto [r, n] = base::DecodeRune(s);
    if (!base::IsSpace(r)) break;
    s.remove_prefix(static_cast<size_t>(n));
  }
  while (!s.empty()) {
    const unsigned char c = static_cast<unsigned char>(s.back());
    if (c < 0x80) {
      if (!base::IsSpace(c)) break;
      s.remove_suffix(1);
      continue;
    }
    auto [r, n] = base::DecodeLastRune(s);
    if (!base::IsSpace(r)) break;
    s.remove_suffix(static_cast<size_t>(n));
  }
  return s;
}

rowBuffers::rowBuffers(const Layout& l) {
  const auto& catFields = l.Catalogue().Fields;
  raw.resize(catFields.size());
  defaults.reserve(catFields.size());
  for (const Field& cf : catFields) defaults.push_back(cf.Default);
  std::vector<bool> mapped(catFields.size());
  for (const field& f : l.fields()) mapped.at(static_cast<size_t>(f.num)) = true;
  for (size_t i = 0; i < mapped.size(); ++i) {
    if (!mapped[i]) unmapped.push_back(i);
  }
  for (const field& f : l.fields()) {
    plan.push_back(fieldPlan{.num = static_cast<uint32_t>(f.num), .blankIsEmpty = !f.multi() && !f.blank});
  }
  rawAttrs.resize(l.attrs().size());
  bool anyMulti = false;
  for (const field& f : l.fields()) anyMulti = anyMulti || f.multi();
  if (!anyMulti) return;
  rawList.resize(catFields.size());
  for (const field& f : l.fields()) {
    if (f.consts) {
      rawList[static_cast<size_t>(f.num)].assign(f.consts->begin(), f.consts->end());
    } else if (!f.entries.empty()) {
      rawList[static_cast<size_t>(f.num)].resize(f.entries.size());
    }
  }
}

double applyScale(double x, double s) {
  if (!(s < 1)) return x * s;
  const double r = 1 / s;
  const double k = std::round(r);
  if (k > 1 && std::fabs(r - k) < 1e-9 * k) return x / k;
  return x * s;
}

std::optional<base::Date> parseDateAs(std::string_view text, std::string_view pattern) {
  int year = -1, month = -1, day = -1;
  std::string_view s = text;
  while (!pattern.empty()) {
    int v = 0;
    if (pattern.starts_with("2006")) {
      if (!takeDigits(s, 4, v)) return std::nullopt;
      year = v;
      pattern.remove_prefix(4);
    } else if (pattern.starts_with("01")) {
      if (!takeDigits(s, 2, v)) return std::nullopt;
      month = v;
      pattern.remove_prefix(2);
    } else if (pattern.starts_with("02")) {
      if (!takeDigits(s, 2, v)) return std::nullopt;
      day = v;
      pattern.remove_prefix(2);
    } else if (pattern.starts_with("06")) {
      if (!takeDigits(s, 2, v)) return std::nullopt;
      year = v >= 69 ? 1900 + v : 2000 + v;
      pattern.remove_prefix(2);
    } else {
      if (s.empty() || s.front() != pattern.front()) return std::nullopt;
      s.remove_prefix(1);
      pattern.remove_prefix(1);
    }
  }
  if (!s.empty() || year < 0 || month < 0 || day < 0) return std::nullopt;
  base::Result<base::Date> d = base::Date::FromYMD(year, month, day);
  if (!d) return std::nullopt;
  return *d;
}

void mark(const Layout& l, const rowBuffers& b, dropState& drop) {
  for (std::vector<int>& at : drop.at) at.clear();
  drop.ignored.clear();
  for (const field& f : l.fields()) {
    if (f.ignore.empty()) continue;
    auto visit = [&](std::string_view entry, int k) {
      const std::string_view t = trimSpaceView(entry);
      if (t.empty() || !equalFoldAny(t, f.ignore)) return true;
      drop.ignored.push_back(codeCount{.field = f.name, .value = std::string(t), .cells = 1});
      for (int num : f.dropWith) {
        std::vector<int>& at = drop.at.at(static_cast<size_t>(num));
        if (!containsInt(at, k)) at.push_back(k);
      }
      return true;
    };
    if (f.multi()) {
      const std::vector<std::string_view>& entries = b.rawList.at(static_cast<size_t>(f.num));
      for (size_t k = 0; k < entries.size(); ++k) visit(entries[k], static_cast<int>(k));
    } else {
      const std::string_view v = trimSpaceView(b.raw.at(static_cast<size_t>(f.num)));
      if (!v.empty()) forEachPiece(v, f.separator, visit);
    }
  }
}

void convert(const Layout& l, const rowBuffers& b, std::vector<codeCount>& unknown, dropState* drop,
             std::vector<std::string>& fields, FieldErrs& errs, cellNumbers* numbers) {
  // A mapped field's value is written below; only the others take their default.
  fields.resize(b.defaults.size());
  if (numbers != nullptr) {
    numbers->value.resize(b.defaults.size());
    numbers->has.assign(b.defaults.size(), 0);
  }
  for (size_t i : b.unmapped) fields[i] = b.defaults[i];
  if (drop != nullptr) mark(l, b, *drop);
  static const std::vector<int> noDrops;
  const auto fs = l.fields();
  for (size_t k = 0; k < fs.size(); ++k) {
    const rowBuffers::fieldPlan p = b.plan[k];
    if (p.blankIsEmpty && blankCell(b.raw[p.num])) {
      fields[p.num].clear();
      continue;
    }
    const field& f = fs[k];
    const auto num = static_cast<size_t>(f.num);
    const std::vector<int>& drops = drop != nullptr ? drop->at.at(num) : noDrops;
    if (f.multi()) {
      convertEntries(f, b.rawList.at(num), drops, errs, unknown, fields[num]);
    } else {
      double* number = nullptr;
      if (numbers != nullptr && f.kind == Kind::Number) {
        numbers->value[num] = std::numeric_limits<double>::quiet_NaN();
        number = &numbers->value[num];
      }
      convertCell(f, b.raw.at(num), drops, errs, fields[num], number);
      if (number != nullptr) numbers->has[num] = !std::isnan(*number);
    }
  }
}

void checkNumberAttrs(const Layout& l, std::span<const std::string_view> rawAttrs, FieldErrs& errs) {
  if (l.numberAttrs().empty()) return;
  const auto attrs = l.attrs();
  for (size_t i = 0; i < attrs.size(); ++i) {
    const field& a = attrs[i];
    if (a.kind != Kind::Number) continue;
    std::string_view v = trimSpaceView(rawAttrs[i]);
    if (v.empty() && a.blank) v = trimSpaceView(*a.blank);
    if (v.empty()) continue;
    base::Result<double> x = yamlx::ParseFinite(v);
    if (!x) {
      errs.Add(a.name, base::Sprintf("attribute %s: %q is not a %s (the attribute is kind: number)", a.name, v,
                                     yamlx::Number(x.error())));
    }
  }
}

std::optional<std::map<std::string, std::string>> rawValues(const Layout& l, std::span<const std::string> names,
                                                            const rowBuffers& b) {
  if (names.empty()) return std::nullopt;
  std::map<std::string, std::string> out;
  for (const std::string& name : names) {
    for (const field& f : l.fields()) {
      if (f.name != name) continue;
      const auto num = static_cast<size_t>(f.num);
      if (f.multi()) {
        std::string text;
        const std::vector<std::string_view>& entries = b.rawList.at(num);
        for (size_t i = 0; i < entries.size(); ++i) {
          if (i > 0) text += '|';
          text += trimSpaceView(entries[i]);
        }
        out[name] = std::move(text);
      } else {
        out[name] = std::string(trimSpaceView(b.raw.at(num)));
      }
    }
    const auto attrs = l.attrs();
    for (size_t i = 0; i < attrs.size(); ++i) {
      if (attrs[i].name == name) out[name] = std::string(trimSpaceView(b.rawAttrs.at(i)));
    }
  }
  return out;
}

}  // namespace quorvelin::layout
