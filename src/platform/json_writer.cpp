#include "platform/json_writer.h"

#include <charconv>
#include <cmath>

#include "base/strconv.h"
#include "base/strings.h"

namespace quorvelin::platform {

namespace {

constexpr char jsonHexDigits[] = "0123456789abcdef";

void appendJSONEscape(std::string& out, unsigned c) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += jsonHexDigits[(c >> shift) & 0xF];
}

void appendJSONString(std::string& out, std::string_view s) {
  out += '"';
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      switch (b) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          if (b < 0x20 || b == '<' || b == '>' || b == '&')
            appendJSONEscape(out, b);
          else
            out += static_cast<char>(b);
      }
      ++i;
      continue;
    }
    auto [r, size] = base::DecodeRune(s.substr(i));
    if (r == base::RuneError && size == 1) {
      out += "\\ufffd";
    } else if (r == 0x2028 || r == 0x2029) {
      appendJSONEscape(out, static_cast<unsigned>(r));
    } else {
      out.append(s.substr(i, static_cast<size_t>(size)));
    }
    i += static_cast<size_t>(size);
  }
  out += '"';
}

}  // namespace

std::string JSONString(std::string_view s) {
  std::string out;
  appendJSONString(out, s);
  return out;
}

void JSONWriter::separate() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (first_.empty()) return;
  if (!first_.back()) out_ += ',';
  first_.back() = false;
}

void JSONWriter::null() {
  separate();
  out_ += "null";
}

void JSONWriter::raw(std::string_view json) {
  separate();
  out_ += json;
}

void JSONWriter::boolean(bool v) {
  separate();
  out_ += v ? "true" : "false";
}

void JSONWriter::integer(int64_t v) {
  separate();
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, res.ptr);
}

void JSONWriter::unsignedInteger(uint64_t v) {
  separate();
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, res.ptr);
}

base::Error JSONWriter::number(double v) {
  if (std::isnan(v) || std::isinf(v))
    return base::Errorf("json: unsupported value: %s", base::FormatFloat(v, 'g', -1));
  separate();
  const double a = std::fabs(v);
  const char fmt = (a != 0 && (a < 1e-6 || a >= 1e21)) ? 'e' : 'f';
  const size_t start = out_.size();
  base::AppendFloat(out_, v, fmt, -1);
  if (fmt == 'e') {
    // 1e-07 reads 1e-7, as in Go.
    const size_t n = out_.size();
    if (n - start >= 4 && out_[n - 4] == 'e' && out_[n - 3] == '-' && out_[n - 2] == '0') out_.erase(n - 2, 1);
  }
  return {};
}

void JSONWriter::string(std::string_view s) {
  separate();
  appendJSONString(out_, s);
}

void JSONWriter::beginArray() {
  separate();
  out_ += '[';
  first_.push_back(true);
}

void JSONWriter::endArray() {
  out_ += ']';
  first_.pop_back();
}

void JSONWriter::beginObject() {
  separate();
  out_ += '{';
  first_.push_back(true);
}

void JSONWriter::key(std::string_view k) {
  separate();
  appendJSONString(out_, k);
  out_ += ':';
  afterKey_ = true;
}

void JSONWriter::endObject() {
  out_ += '}';
  first_.pop_back();
}

}  // namespace quorvelin::platform
