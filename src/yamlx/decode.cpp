#include "yamlx/decode.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "base/format.h"
#include "yamlx/build.h"
#include "yamlx/limits.h"

namespace quorvelin::yamlx {

using base::FieldKind;
using base::TypeDesc;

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

// ---- words for types and nodes ------------------------------------------------

namespace {

// Deeper nesting than this is refused while decoding (a record type that
// contains itself could otherwise recurse once per level of the text).
constexpr int maxDecodeDepth = 200;

bool singleValue(const TypeDesc& type) {
  switch (base::LookThrough(type).kind) {
    case FieldKind::Bool:
    case FieldKind::Signed:
    case FieldKind::Unsigned:
    case FieldKind::Float:
    case FieldKind::String: return true;
    default: return false;
  }
}

bool isBlockOfKeys(const TypeDesc& t) {
  return t.kind == FieldKind::Record || (t.kind == FieldKind::Map && t.stringKeys);
}

std::string plural(const TypeDesc& type) {
  const TypeDesc& t = base::LookThrough(type);
  switch (t.kind) {
    case FieldKind::Bool: return "true or false values";
    case FieldKind::Signed:
    case FieldKind::Unsigned: return "whole numbers";
    case FieldKind::Float: return "numbers";
    case FieldKind::Vector:
    case FieldKind::Array: return "lists";
    case FieldKind::String: return "words";
    default: return isBlockOfKeys(t) ? "blocks" : "values";
  }
}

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
    case ScalarTag::Float: return "a number";
    case ScalarTag::Bool: return "true or false";
    default: break;  // infinities and NaN are known tokens: their text
  }
  return base::Sprintf("%q", n.ScalarText());
}

// The decoder's own wording of a node, where no key places it.
std::string nodeType(const Node& n) {
  switch (n.Kind) {
    case MapNode: return "a mapping";
    case SeqNode: return "a sequence";
    case NullNode: return "null";
    case ScalarNode: break;
  }
  return base::Sprintf("%s `%s`", n.IsStr ? "a text" : "a scalar", n.ScalarText());
}

const Node& childOf(const NodePtr& p) {
  static const Node null = [] {
    Node n;
    n.Kind = NullNode;
    return n;
  }();
  return p ? *p : null;
}

}  // namespace

std::string describe(const TypeDesc& type) {
  const TypeDesc& t = base::LookThrough(type);
  switch (t.kind) {
    case FieldKind::Bool: return "true or false";
    case FieldKind::Signed:
    case FieldKind::Unsigned: return "a whole number";
    case FieldKind::Float: return "a number";
    case FieldKind::String: return "a word or text";
    case FieldKind::Vector:
    case FieldKind::Array: return "a list of " + plural(*t.elem);
    default: return isBlockOfKeys(t) ? "a block of keys" : "a value of another form";
  }
}

// ---- the decoder's messages and where they are placed ---------------------------

std::string Decoder::path() const {
  std::string p;
  for (const Frame& f : frames_) {
    if (f.container->Kind != MapNode) continue;
    if (!p.empty()) p += '.';
    p += f.container->Keys[f.index];
  }
  return p;
}

std::string Decoder::nodePath() const {
  std::string p;
  for (const Frame& f : frames_) {
    if (f.container->Kind == MapNode) {
      if (!p.empty()) p += '.';
      p += f.container->Keys[f.index];
    } else {
      p += '[';
      p += std::to_string(f.index);
      p += ']';
    }
  }
  return p;
}

base::Error Decoder::typeError(const Node& n, const TypeDesc& type) {
  return typeError(n, describe(type), singleValue(type));
}

base::Error Decoder::typeError(const Node& n, std::string_view target, bool single) {
  std::string key = path();
  if (key.empty()) {
    std::string msg = base::Sprintf("cannot decode %s into %s", nodeType(n), target);
    base::Error err = base::New(base::Sprintf("[%d:%d] %s", n.Line, n.Column, msg));
    place(err, msg, n, base::Error(), false);
    return err;
  }
  std::string msg;
  if (n.Kind == SeqNode && single) {
    if (!n.Items.empty() && n.Items[0] && isRule(*n.Items[0]))
      msg = base::Sprintf("%s takes one value; it cannot vary by rule", key);
    else
      msg = base::Sprintf("%s takes one value (%s), not a list", key, target);
  } else {
    msg = base::Sprintf("%s takes %s, not %s", key, target, describeNode(n));
  }
  base::Error err = base::MakeError<KeyTypeError>(n.Line, n.Column, std::move(key), msg);
  place(err, msg, n, base::Error(), false);
  return err;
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
  base::Error err;
  std::string msg;
  if (key.empty()) {
    msg = base::Sprintf("expected %s, found %s", words, nodeType(n));
    err = base::New(base::Sprintf("[%d:%d] %s", n.Line, n.Column, msg));
  } else {
    msg = base::Sprintf("%s takes %s, not %s", key, words, describeNode(n));
    err = base::MakeError<KeyTypeError>(n.Line, n.Column, std::move(key), msg);
  }
  place(err, msg, n, base::Error(), false);
  return err;
}

base::Error Decoder::errorAt(const Node& n, std::string_view msg) {
  base::Error err = base::New(base::Sprintf("[%d:%d] %s", n.Line, n.Column, msg));
  place(err, msg, n, base::Error(), false);
  return err;
}

base::Error Decoder::unknownField(const Node& m, size_t i) {
  const Pos& p = m.KeyPos[i];
  std::string msg = base::Sprintf("unknown field %q", m.Keys[i]);
  base::Error err = base::New(base::Sprintf("[%d:%d] %s", p.Line, p.Column, msg));
  frames_.push_back({&m, i});
  place(err, msg, m, base::Error(), true);
  frames_.pop_back();
  return err;
}

base::Error Decoder::outOfRange(const Node& n) {
  std::string key = path();
  if (key.empty()) return errorAt(n, base::Sprintf("%s is out of range", n.Raw));
  return errorAt(n, base::Sprintf("%s does not fit the whole number of %s", n.Raw, key));
}

base::Error Decoder::enter(const Node& n) {
  if (++depth_ > maxDecodeDepth) {
    --depth_;
    return errorAt(n, base::Sprintf("nested more than %d levels deep", maxDecodeDepth));
  }
  return {};
}

// The line a problem belongs to is the key line of the innermost map key or
// the item line of the innermost list item the walk is in. A problem on a
// key line drops that key, unless its map is a rule (a list item with a
// `value` key): then, as for a problem on an item line, the whole list is
// dropped under the nearest key above it. `foreign` is an error of a type's
// own decoding that carries no position: it is placed at the innermost key.
void Decoder::place(const base::Error& err, std::string_view text, const Node& n, const base::Error& foreign,
                    bool unknownKey) {
  Problem p;
  p.err = foreign ? foreign : err;
  auto mapPath = [&](size_t upTo) {  // the keys of the map frames below upTo, and upTo's own
    std::string s;
    for (size_t j = 0; j <= upTo; ++j) {
      const Frame& f = frames_[j];
      if (f.container->Kind != MapNode) continue;
      if (!s.empty()) s += '.';
      s += f.container->Keys[f.index];
    }
    return s;
  };
  auto dropOwner = [&](size_t seqFrame) {  // the nearest key above a list
    for (size_t j = seqFrame; j-- > 0;) {
      if (frames_[j].container->Kind == MapNode) {
        p.drop = &frames_[j].container->KeyPos[frames_[j].index];
        p.dropPath = mapPath(j);
        return;
      }
    }
  };
  const KeyTypeError* kte = foreign ? nullptr : base::As<KeyTypeError>(err);
  if (frames_.empty()) {
    p.worded = foreign ? foreign : base::Wrapped(base::Sprintf("%s:%d: %s", n.File, n.Line, text), {err});
    last_ = std::move(p);
    return;
  }
  const size_t at = frames_.size() - 1;
  const Frame& l = frames_[at];
  std::string file = n.File;
  int line = n.Line;
  if (l.container->Kind == MapNode) {
    const Node& m = *l.container;
    const Pos& kp = m.KeyPos[l.index];
    const Node* value = m.Values[l.index].get();
    const bool nonEmpty = (n.Kind == MapNode && !n.Keys.empty()) || (n.Kind == SeqNode && !n.Items.empty());
    if (unknownKey || foreign || (value == &n && !nonEmpty)) {
      file = kp.File;
      line = kp.Line;
    }
    const bool item = at > 0 && frames_[at - 1].container->Kind == SeqNode &&
                      frames_[at - 1].container->Items[frames_[at - 1].index].get() == &m;
    if (item && isRule(m)) {
      dropOwner(at - 1);
    } else {
      p.drop = &kp;
      p.dropPath = mapPath(at);
    }
    const std::string& key = m.Keys[l.index];
    if (foreign)
      p.worded = base::Errorf("%s:%d: %s: %w", file, line, key, foreign);
    else if (kte)
      p.worded = base::Wrapped(base::Sprintf("%s:%d: %s", file, line, kte->Msg), {err});
    else if (unknownKey && p.drop != nullptr)
      p.worded = base::Wrapped(base::Sprintf("%s:%d: %s: %s", file, line, p.dropPath, text), {err});
    else
      p.worded = base::Wrapped(base::Sprintf("%s:%d: %s: %s", file, line, key, text), {err});
  } else {
    if (const Node* item = l.container->Items[l.index].get(); item != nullptr && item != &n && !foreign) {
      file = item->File;
      line = item->Line;
    }
    dropOwner(at);
    if (foreign)
      p.worded = foreign;
    else if (kte)
      p.worded = base::Wrapped(base::Sprintf("%s:%d: %s", file, line, kte->Msg), {err});
    else
      p.worded = base::Wrapped(base::Sprintf("%s:%d: %s", file, line, text), {err});
  }
  last_ = std::move(p);
}

void Decoder::record(const Problem& p) {
  problems_->push_back(p);
  if (static_cast<int>(problems_->size()) >= MaxDecodeErrors) stopped_ = true;
}

bool Decoder::recover(const base::Error& err, const Node& m, size_t i) {
  if (!collecting_ || problems_ == nullptr || stopped_) return false;
  const Pos* here = &m.KeyPos[i];
  frames_.push_back({&m, i});
  if (err != last_.err) {
    place(base::Error(), {}, m, err, false);  // no position of its own: this key's
  } else if (last_.drop != here) {
    bool outer = false;
    for (size_t j = 0; j + 1 < frames_.size() && !outer; ++j)
      outer = frames_[j].container->Kind == MapNode &&
              &frames_[j].container->KeyPos[frames_[j].index] == last_.drop;
    if (!outer) {
      // Placed inside a type's own decoding, which cannot go on past it:
      // the problem drops the key holding that value.
      base::Error worded = last_.worded;
      place(base::Error(), {}, m, err, false);
      last_.err = err;
      last_.worded = worded;
    }
  }
  frames_.pop_back();
  if (last_.drop != here) return false;
  record(last_);
  return !stopped_;
}

void Decoder::recordTop(const base::Error& err) {
  if (problems_ == nullptr || stopped_) return;
  if (err == last_.err) {
    Problem p = last_;
    p.drop = nullptr;
    p.dropPath.clear();
    problems_->push_back(std::move(p));
  } else {
    problems_->push_back(Problem{err, err, nullptr, {}});
  }
  stopped_ = true;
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

base::Error Decoder::decodeInt(const Node& n, int64_t lo, int64_t hi, int64_t& out, const TypeDesc& type) {
  if (n.Kind == NullNode) return {};
  if (n.Kind != ScalarNode || n.Tag() != ScalarTag::Int) return typeError(n, type);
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

base::Error Decoder::decodeUint(const Node& n, uint64_t hi, uint64_t& out, const TypeDesc& type) {
  if (n.Kind == NullNode) return {};
  if (n.Kind != ScalarNode || n.Tag() != ScalarTag::Int) return typeError(n, type);
  bool negative;
  uint64_t mag;
  if (!parseInt(n.Raw, negative, mag) || (negative && mag != 0) || mag > hi)
    return outOfRange(n);
  out = mag;
  return {};
}

base::Error Decoder::decodeDouble(const Node& n, double& out, const TypeDesc& type) {
  if (n.Kind == NullNode) return {};
  if (n.Kind != ScalarNode) return typeError(n, type);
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
    default: return typeError(n, type);
  }
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  double v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ptr != s.data() + s.size() || r.ec == std::errc::invalid_argument) return typeError(n, type);
  if (r.ec == std::errc::result_out_of_range) {
    if (beyondRange(s)) return errorAt(n, base::Sprintf("%s is out of the range of a number", n.Raw));
    v = 0;  // below the smallest double
  }
  out = negative ? -v : v;
  return {};
}

namespace {
template <class T>
void storeNumber(void* out, auto v) {
  *static_cast<T*>(out) = static_cast<T>(v);
}
}  // namespace

base::Error Decoder::decodeNumber(const Node& n, const TypeDesc& type, void* out) {
  switch (type.kind) {
    case FieldKind::Signed: {
      int64_t v = 0;
      const int bits = 8 * type.width;
      const int64_t hi = bits >= 64 ? std::numeric_limits<int64_t>::max() : (int64_t{1} << (bits - 1)) - 1;
      QV_TRY(decodeInt(n, -hi - 1, hi, v, type));
      if (n.Kind == NullNode) return {};
      switch (type.width) {
        case 1: storeNumber<int8_t>(out, v); break;
        case 2: storeNumber<int16_t>(out, v); break;
        case 4: storeNumber<int32_t>(out, v); break;
        default: storeNumber<int64_t>(out, v); break;
      }
      return {};
    }
    case FieldKind::Unsigned: {
      uint64_t v = 0;
      const int bits = 8 * type.width;
      const uint64_t hi = bits >= 64 ? std::numeric_limits<uint64_t>::max() : (uint64_t{1} << bits) - 1;
      QV_TRY(decodeUint(n, hi, v, type));
      if (n.Kind == NullNode) return {};
      switch (type.width) {
        case 1: storeNumber<uint8_t>(out, v); break;
        case 2: storeNumber<uint16_t>(out, v); break;
        case 4: storeNumber<uint32_t>(out, v); break;
        default: storeNumber<uint64_t>(out, v); break;
      }
      return {};
    }
    default: {
      double v = 0;
      QV_TRY(decodeDouble(n, v, type));
      if (n.Kind == NullNode) return {};
      if (type.width == sizeof(float)) storeNumber<float>(out, v);
      else if (type.width == sizeof(double)) storeNumber<double>(out, v);
      else storeNumber<long double>(out, v);
      return {};
    }
  }
}

// ---- lists, maps and records ------------------------------------------------------

base::Error Decoder::decodeValue(const Node& n, const TypeDesc& type, void* out) {
  if (type.decodeYAML != nullptr) {
    // A type's own decoding sees its errors come back, as it may try another form.
    const bool was = collecting_;
    collecting_ = false;
    base::Error err = type.decodeYAML(out, n, *this);
    collecting_ = was;
    return err;
  }
  switch (type.kind) {
    case FieldKind::Optional:
      if (n.Kind == NullNode) {
        type.clear(out);
        return {};
      }
      return decodeValue(n, *type.elem, type.emplace(out));
    case FieldKind::Bool: return decodeBool(n, *static_cast<bool*>(out));
    case FieldKind::Signed:
    case FieldKind::Unsigned:
    case FieldKind::Float: return decodeNumber(n, type, out);
    case FieldKind::String:
      if (n.Kind == NullNode) return {};
      if (n.Kind != ScalarNode) return typeError(n, "a word or text", true);
      *static_cast<std::string*>(out) = n.ScalarText();
      return {};
    case FieldKind::Vector:
    case FieldKind::Array: return decodeList(n, type, out);
    case FieldKind::Map:
      if (type.stringKeys) return decodeMap(n, type, out);
      break;
    case FieldKind::Record: return decodeRecord(n, type.fields(), out);
    case FieldKind::Pointer:
    case FieldKind::Other: break;
  }
  throw base::InternalError(base::Sprintf("yamlx: the field at %q has a type without a YAML form", path()));
}

base::Error Decoder::decodeList(const Node& n, const TypeDesc& type, void* out) {
  const bool array = type.kind == FieldKind::Array;
  if (n.Kind == NullNode) {
    if (array) base::ResetValue(type, out);
    else type.clear(out);
    return {};
  }
  if (n.Kind != SeqNode) return typeError(n, type);
  const size_t count = n.Items.size();
  if (array && count != type.length)
    return errorAt(n, base::Sprintf("%s takes a list of exactly %d values, not %d", path(), type.length, count));
  if (array) base::ResetValue(type, out);
  else type.refill(out, count);
  QV_TRY(enter(n));
  for (size_t i = 0; i < count; ++i) {
    frames_.push_back({&n, i});
    base::Error err;
    if (type.bits) {
      bool bit = false;
      err = decodeBool(childOf(n.Items[i]), bit);
      if (!err) type.setBit(out, i, bit);
    } else {
      err = decodeValue(childOf(n.Items[i]), *type.elem, type.item(out, i));
    }
    frames_.pop_back();
    if (err) {
      leave();
      return err;
    }
  }
  leave();
  return {};
}

base::Error Decoder::decodeMap(const Node& n, const TypeDesc& type, void* out) {
  if (n.Kind == NullNode) {
    type.clear(out);
    return {};
  }
  if (n.Kind != MapNode) return typeError(n, type);
  QV_TRY(enter(n));
  for (size_t i = 0; i < n.Keys.size(); ++i) {
    if (!skip_.empty() && skip_.contains(&n.KeyPos[i])) continue;
    frames_.push_back({&n, i});
    base::Error err = decodeValue(childOf(n.Values[i]), *type.elem, type.slot(out, n.Keys[i]));
    frames_.pop_back();
    if (err && !recover(err, n, i)) {
      leave();
      return err;
    }
  }
  leave();
  return {};
}

base::Error Decoder::decodeRecord(const Node& n, const base::FieldTable& table, void* out) {
  if (n.Kind == NullNode) return {};
  if (n.Kind != MapNode) return typeError(n, "a block of keys", false);
  QV_TRY(enter(n));
  for (size_t i = 0; i < n.Keys.size(); ++i) {
    if (!skip_.empty() && skip_.contains(&n.KeyPos[i])) continue;
    base::Error err;
    if (const base::FieldInfo* f = table.find(n.Keys[i])) {
      frames_.push_back({&n, i});
      err = decodeValue(childOf(n.Values[i]), *f->type, f->at(out));
      frames_.pop_back();
    } else {
      err = unknownField(n, i);
    }
    if (err && !recover(err, n, i)) {
      leave();
      return err;
    }
  }
  leave();
  return {};
}

// ---- documents and trees -------------------------------------------------------------

base::Error decodeDocument(std::string_view raw, const TypeDesc& type, void* record) {
  QV_ASSIGN_OR_RETURN(NodePtr root, buildTree(raw, "", BuildOptions{.decoder = true}));
  if (!root) return {};
  Decoder d;
  return d.decodeValue(*root, type, record);
}

namespace detail {

TreeDecoding decodeTree(const Node& root, const TypeDesc& type, void* record, const Pos* ignored) {
  TreeDecoding out;
  Decoder d;
  d.collectInto(&out.problems);
  if (ignored != nullptr) d.skip(ignored);
  if (base::Error err = d.decodeValue(root, type, record)) d.recordTop(err);
  out.complete = !d.stopped();
  if (out.problems.empty()) return out;
  // The record holds what the file says once the dropped keys are gone,
  // from its default (values decoded before a problem do not linger).
  base::ResetValue(type, record);
  Decoder again;
  if (ignored != nullptr) again.skip(ignored);
  for (const Decoder::Problem& p : out.problems)
    if (p.drop != nullptr) again.skip(p.drop);
  (void)again.decodeValue(root, type, record);
  return out;
}

base::Error decodeErrors(TreeDecoding&& d) {
  if (d.problems.empty()) return {};
  DecodeErrors out;
  for (Decoder::Problem& p : d.problems) {
    out.Errs.push_back(std::move(p.worded));
    if (p.drop != nullptr) out.Keys.push_back(std::move(p.dropPath));
  }
  out.Complete = d.complete;
  return base::MakeError<DecodeErrors>(std::move(out));
}

}  // namespace detail
}  // namespace quorvelin::yamlx
