#include "yamlx/decode.h"

#include <charconv>
#include <cmath>
#include <set>

#include "base/format.h"
#include "base/strings.h"
#include "yamlx/build.h"
#include "yamlx/limits.h"

namespace quorvelin::yamlx {

std::string KeyTypeError::Message() const { return base::Sprintf("[%d:%d] %s", Line, Column, Msg); }

std::string DecodeErrors::Message() const {
  std::string out;
  for (size_t i = 0; i < Errs.size(); ++i) {
    if (i > 0) out += '\n';
    out += Errs[i].Message();
  }
  return out;
}

bool DecodeErrors::Dropped(std::string_view key) const {
  for (const std::string& k : Keys)
    if (key == k || (key.size() > k.size() && key.starts_with(k) && key[k.size()] == '.')) return true;
  return false;
}

// ---- the decoder's messages -------------------------------------------------

namespace {

// Deeper nesting than this is refused while decoding (a record type that
// contains itself could otherwise recurse once per level of the text).
constexpr int maxDecodeDepth = 200;

bool isRule(const Node& n) { return n.Kind == MapNode && n.Find("value") >= 0; }

// The words for the node found where another type was wanted.
std::string describeNode(const Node& n) {
  switch (n.Kind) {
    case MapNode: return "a block of keys";
    case SeqNode: return "a list";
    case NullNode: return "an empty value";
    case ScalarNode: break;
  }
  switch (n.Tag()) {
    case ScalarTag::Int:
    case ScalarTag::Float:
    case ScalarTag::Inf:
    case ScalarTag::NaN: return "a number";
    case ScalarTag::Bool: return "true or false";
    default: break;
  }
  return base::Sprintf("%q", n.IsStr ? n.Str : n.Raw);
}

// The decoder's own wording of a node, where no key places it.
std::string nodeType(const Node& n) {
  switch (n.Kind) {
    case MapNode: return "a mapping";
    case SeqNode: return "a sequence";
    case NullNode: return "null";
    case ScalarNode: break;
  }
  return base::Sprintf("%s `%s`", n.IsStr ? "a text" : "a scalar", n.IsStr ? n.Str : n.Raw);
}

}  // namespace

std::string Decoder::path() const {
  std::string p;
  for (std::string_view k : path_) {
    if (!p.empty()) p += '.';
    p.append(k);
  }
  return p;
}

base::Error Decoder::typeError(const Node& n, std::string_view target, bool single) {
  std::string key = path();
  if (key.empty())
    return base::New(base::Sprintf("[%d:%d] cannot decode %s into %s", n.Line, n.Column, nodeType(n), target));
  std::string msg;
  if (n.Kind == SeqNode && single) {
    if (!n.Items.empty() && n.Items[0] && isRule(*n.Items[0]))
      msg = base::Sprintf("%s takes one value; it cannot vary by rule", key);
    else
      msg = base::Sprintf("%s takes one value (%s), not a list", key, target);
  } else {
    msg = base::Sprintf("%s takes %s, not %s", key, target, describeNode(n));
  }
  return base::MakeError<KeyTypeError>(n.Line, n.Column, std::move(key), std::move(msg));
}

base::Error Decoder::kindError(const Node& n, ExpectedKind expected) {
  const char* words = "a value of another form";
  switch (expected) {
    case ExpectedKind::Bool: words = "true or false"; break;
    case ExpectedKind::Number: words = "a number"; break;
    case ExpectedKind::Text: words = "a word or text"; break;
    case ExpectedKind::Map: words = "a block of keys"; break;
    case ExpectedKind::Seq: words = "a list"; break;
    case ExpectedKind::Other: break;
  }
  std::string key = path();
  if (key.empty())
    return base::New(base::Sprintf("[%d:%d] expected %s, found %s", n.Line, n.Column, words, nodeType(n)));
  std::string msg = base::Sprintf("%s takes %s, not %s", key, words, describeNode(n));
  return base::MakeError<KeyTypeError>(n.Line, n.Column, std::move(key), std::move(msg));
}

base::Error Decoder::errorAt(const Node& n, std::string_view msg) {
  return base::New(base::Sprintf("[%d:%d] %s", n.Line, n.Column, msg));
}

base::Error Decoder::unknownField(const Node& m, size_t i) {
  const Pos& p = m.KeyPos[i];
  return base::New(base::Sprintf("[%d:%d] unknown field %q", p.Line, p.Column, m.Keys[i]));
}

base::Error Decoder::outOfRange(const Node& n) {
  std::string key = path();
  if (key.empty()) return errorAt(n, base::Sprintf("%s is out of range", n.Raw));
  return errorAt(n, base::Sprintf("%s does not fit the whole number of %s", n.Raw, key));
}

base::Error Decoder::arrayLength(const Node& n, size_t want) {
  return errorAt(n, base::Sprintf("%s takes a list of exactly %d values, not %d", path(), want, n.Items.size()));
}

base::Error Decoder::enter(const Node& n) {
  if (++depth_ > maxDecodeDepth) {
    --depth_;
    return errorAt(n, base::Sprintf("nested more than %d levels deep", maxDecodeDepth));
  }
  return {};
}

// ---- scalars -------------------------------------------------------------------

namespace {

// A core-schema integer as written: decimal, 0x hexadecimal or 0o octal,
// with an optional sign. False when it does not fit 64 bits.
bool parseInt(std::string_view s, bool& negative, uint64_t& magnitude) {
  negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'o')) {
    base = s[1] == 'x' ? 16 : 8;
    s.remove_prefix(2);
  }
  auto r = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Whether a decimal literal that does not fit a double is too large (rather
// than too small): its leading digit stands above the units.
bool beyondRange(std::string_view s) {
  size_t e = s.find_first_of("eE");
  std::string_view mant = s.substr(0, e);
  long long exp = 0;
  if (e != std::string_view::npos) {
    std::string_view es = s.substr(e + 1);
    if (!es.empty() && es[0] == '+') es.remove_prefix(1);
    auto r = std::from_chars(es.data(), es.data() + es.size(), exp);
    if (r.ec != std::errc()) return !es.empty() && es[0] != '-';
  }
  long long order = 0;  // the decimal position of the leading significant digit
  size_t dot = mant.find('.');
  std::string_view intPart = mant.substr(0, dot);
  size_t nz = intPart.find_first_not_of('0');
  if (nz != std::string_view::npos) {
    order = static_cast<long long>(intPart.size() - nz);
  } else if (dot != std::string_view::npos) {
    std::string_view frac = mant.substr(dot + 1);
    size_t f = frac.find_first_not_of('0');
    if (f == std::string_view::npos) return false;
    order = -static_cast<long long>(f);
  }
  return order + exp > 0;
}

}  // namespace

base::Error Decoder::decodeBool(const Node& n, bool& out) {
  if (n.Kind == NullNode) return {};
  if (n.Kind != ScalarNode || n.Tag() != ScalarTag::Bool) return typeError(n, "true or false", true);
  out = n.Raw[0] == 't' || n.Raw[0] == 'T';
  return {};
}

base::Error Decoder::decodeInt(const Node& n, int64_t lo, int64_t hi, int64_t& out, std::string_view target) {
  if (n.Kind == NullNode) return {};
  if (n.Kind != ScalarNode || n.Tag() != ScalarTag::Int) return typeError(n, target, true);
  bool negative;
  uint64_t mag;
  bool ok = parseInt(n.Raw, negative, mag);
  if (ok && negative) {
    ok = mag <= static_cast<uint64_t>(-(lo + 1)) + 1;
    if (ok) out = mag == 0 ? 0 : -static_cast<int64_t>(mag - 1) - 1;
  } else if (ok) {
    ok = mag <= static_cast<uint64_t>(hi);
    if (ok) out = static_cast<int64_t>(mag);
  }
  if (!ok) return outOfRange(n);
  return {};
}

base::Error Decoder::decodeUint(const Node& n, uint64_t hi, uint64_t& out, std::string_view target) {
  if (n.Kind == NullNode) return {};
  if (n.Kind != ScalarNode || n.Tag() != ScalarTag::Int) return typeError(n, target, true);
  bool negative;
  uint64_t mag;
  if (!parseInt(n.Raw, negative, mag) || (negative && mag != 0) || mag > hi)
    return outOfRange(n);
  out = mag;
  return {};
}

base::Error Decoder::decodeDouble(const Node& n, double& out, std::string_view target) {
  if (n.Kind == NullNode) return {};
  if (n.Kind != ScalarNode) return typeError(n, target, true);
  std::string_view s = n.Raw;
  switch (n.Tag()) {
    case ScalarTag::Int: {
      bool negative;
      uint64_t mag;
      if (parseInt(s, negative, mag)) {
        out = negative ? -static_cast<double>(mag) : static_cast<double>(mag);
        return {};
      }
      break;  // beyond 64 bits: read as a decimal below
    }
    case ScalarTag::Float: break;
    case ScalarTag::Inf:
      out = s[0] == '-' ? -HUGE_VAL : HUGE_VAL;
      return {};
    case ScalarTag::NaN:
      out = std::nan("");
      return {};
    default: return typeError(n, target, true);
  }
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  double v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ptr != s.data() + s.size() || r.ec == std::errc::invalid_argument)
    return typeError(n, target, true);
  if (r.ec == std::errc::result_out_of_range) {
    if (beyondRange(s)) return errorAt(n, base::Sprintf("%s is out of the range of a number", n.Raw));
    v = 0;  // below the smallest double
  }
  out = negative ? -v : v;
  return {};
}

base::Error Decoder::decodeString(const Node& n, std::string& out) {
  if (n.Kind == NullNode) return {};
  if (n.Kind != ScalarNode) return typeError(n, "a word or text", true);
  out = n.IsStr ? n.Str : n.Raw;
  return {};
}

// ---- documents and trees ---------------------------------------------------------

base::Error decodeDocument(std::string_view raw, const std::function<base::Error(const Node&)>& decode) {
  base::Result<NodePtr> root = buildTree(raw, "", BuildOptions{.decoder = true});
  if (!root) return root.error();
  if (!*root) return {};
  return decode(**root);
}

namespace detail {
namespace {


// "[line:col]" at the head of `s`: the line, and the rest after an optional blank.
bool positionPrefix(std::string_view s, int& line, std::string_view& rest) {
  if (s.empty() || s[0] != '[') return false;
  size_t i = 1;
  size_t start = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  if (i == start || i >= s.size() || s[i] != ':') return false;
  auto r = std::from_chars(s.data() + start, s.data() + i, line);
  if (r.ec != std::errc()) line = std::numeric_limits<int>::max();
  start = ++i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  if (i == start || i >= s.size() || s[i] != ']') return false;
  ++i;
  if (i < s.size() && s[i] == ' ') ++i;
  rest = s.substr(i);
  return true;
}

std::string_view lineOf(std::string_view text, int n) {
  size_t pos = 0;
  for (int i = 1; i < n; ++i) {
    pos = text.find('\n', pos);
    if (pos == std::string_view::npos) return {};
    ++pos;
  }
  size_t end = text.find('\n', pos);
  return text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
}

struct Positioned {
  base::Error err;
  int line = 0;
};

// Puts the decoder's error at the source line of the canonical line it names.
Positioned decodeError(const base::Error& err, std::string_view text, const std::vector<Pos>& lines) {
  const int count = static_cast<int>(lines.size());
  if (const KeyTypeError* kte = base::As<KeyTypeError>(err); kte && kte->Line >= 1 && kte->Line <= count) {
    const Pos& p = lines[kte->Line - 1];
    return {base::New(base::Sprintf("%s:%d: %s", p.File, p.Line, kte->Msg)), kte->Line};
  }
  std::string message = err.Message();
  std::string_view first = message;
  first = first.substr(0, first.find('\n'));
  int line = 0;
  std::string_view rest;
  if (!positionPrefix(first, line, rest)) return {err, 0};
  std::string msg(base::TrimASCIISpace(rest));
  if (line < 1 || line > count) return {base::New(msg), 0};
  const Pos& p = lines[line - 1];
  std::string_view canon = base::TrimASCIISpace(lineOf(text, line));
  size_t colon = canon.find(':');
  if (colon != std::string_view::npos && colon > 0 && canon[0] != '-') {
    std::string_view key = canon.substr(0, colon);
    if (key.size() >= 2 && key.front() == '"' && key.back() == '"') key = key.substr(1, key.size() - 2);
    return {base::New(base::Sprintf("%s:%d: %s: %s", p.File, p.Line, key, msg)), line};
  }
  return {base::New(base::Sprintf("%s:%d: %s", p.File, p.Line, msg)), line};
}

}  // namespace

base::Error decodeTree(const Node& root, const std::function<base::Error(std::string_view)>& decodeText,
                       const std::function<void()>& reset) {
  DecodeErrors out;
  std::set<std::string> seen;
  const Node* tree = &root;
  NodePtr own;  // the clone that lines are dropped from
  bool stoppedOnSuccess = false;
  while (static_cast<int>(out.Errs.size()) < MaxDecodeErrors) {
    Node::CanonicalText canon = tree->Canonical();
    if (!out.Errs.empty()) reset();
    base::Error err = decodeText(canon.Text);
    if (!err) {
      stoppedOnSuccess = true;
      break;
    }
    Positioned p = decodeError(err, canon.Text, canon.Lines);
    std::string msg = p.err.Message();
    if (!seen.insert(msg).second) break;
    out.Errs.push_back(p.err);
    if (!own) {
      own = root.clone();
      tree = own.get();
    }
    if (p.line <= 0) break;
    std::string dropped = own->dropLine(p.line);
    if (dropped.empty()) break;
    out.Keys.push_back(dropped);
    std::string decoderMsg = err.Message();
    if (size_t at = decoderMsg.find("unknown field"); at != std::string::npos) {
      std::string_view from = std::string_view(decoderMsg).substr(at);
      from = from.substr(0, from.find('\n'));
      const Pos& src = canon.Lines[p.line - 1];
      out.Errs.back() = base::New(base::Sprintf("%s:%d: %s: %s", src.File, src.Line, dropped, from));
    }
  }
  if (out.Errs.empty()) return {};
  out.Complete = stoppedOnSuccess;
  return base::MakeError<DecodeErrors>(std::move(out));
}

}  // namespace detail
}  // namespace quorvelin::yamlx
