#include "yamlx/node.h"

#include <algorithm>
#include <cstring>

#include "base/format.h"
#include "base/strconv.h"
#include "base/strings.h"
#include "yamlx/numbers.h"

namespace quorvelin::yamlx {

namespace {

bool isHex(char c) { return base::IsASCIIDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool allOf(std::string_view s, bool (*pred)(char)) {
  if (s.empty()) return false;
  for (char c : s)
    if (!pred(c)) return false;
  return true;
}

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
bool isCoreFloat(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  size_t intDigits = 0, fracDigits = 0;
  while (i < s.size() && base::IsASCIIDigit(s[i])) ++i, ++intDigits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && base::IsASCIIDigit(s[i])) ++i, ++fracDigits;
  }
  if (intDigits == 0 && fracDigits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    size_t expDigits = 0;
    while (i < s.size() && base::IsASCIIDigit(s[i])) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  return i == s.size();
}

}  // namespace

ScalarTag ResolvePlain(std::string_view s) {
  if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") return ScalarTag::Null;
  if (s == "true" || s == "True" || s == "TRUE" || s == "false" || s == "False" || s == "FALSE")
    return ScalarTag::Bool;
  if (s == ".nan" || s == ".NaN" || s == ".NAN") return ScalarTag::NaN;
  std::string_view body = s;
  if (body[0] == '-' || body[0] == '+') body.remove_prefix(1);
  if (body == ".inf" || body == ".Inf" || body == ".INF") return ScalarTag::Inf;
  if (allOf(body, base::IsASCIIDigit)) return ScalarTag::Int;
  if (body.size() > 2 && body[0] == '0' && body[1] == 'x' && allOf(body.substr(2), isHex)) return ScalarTag::Int;
  if (body.size() > 2 && body[0] == '0' && body[1] == 'o' &&
      allOf(body.substr(2), [](char c) { return c >= '0' && c <= '7'; }))
    return ScalarTag::Int;
  if (isCoreFloat(s)) return ScalarTag::Float;
  return ScalarTag::Str;
}

// ---- Node ----------------------------------------------------------------

Node::~Node() {
  if (Values.empty() && Items.empty()) return;
  // Children owned only by this node are detached into a work list first,
  // so that a deep tree is freed level by level without recursion.
  std::vector<NodePtr> pending;
  auto take = [&pending](Node& n) {
    for (auto* list : {&n.Values, &n.Items}) {
      for (NodePtr& child : *list)
        if (child && child.use_count() == 1) pending.push_back(std::move(child));
      list->clear();
    }
  };
  take(*this);
  while (!pending.empty()) {
    NodePtr p = std::move(pending.back());
    pending.pop_back();
    take(*p);
  }
}

NodePtr Node::Map(std::string file, int line) {
  auto n = std::make_shared<Node>();
  n->Kind = MapNode;
  n->File = std::move(file);
  n->Line = line;
  return n;
}

NodePtr Node::Null(std::string file, int line) {
  auto n = Map(std::move(file), line);
  n->Kind = NullNode;
  return n;
}

NodePtr Node::Text(std::string s, std::string file, int line) {
  auto n = Map(std::move(file), line);
  n->Kind = ScalarNode;
  n->IsStr = true;
  n->Str = std::move(s);
  n->Style = ScalarStyle::DoubleQuoted;
  return n;
}

NodePtr Node::Scalar(std::string raw, std::string file, int line) {
  auto n = Map(std::move(file), line);
  n->Kind = ScalarNode;
  n->Raw = std::move(raw);
  return n;
}

ScalarTag Node::Tag() const {
  if (Kind == NullNode) return ScalarTag::Null;
  if (Kind != ScalarNode || IsStr) return ScalarTag::Str;
  ScalarTag t = ResolvePlain(Raw);
  return t == ScalarTag::Null ? ScalarTag::Str : t;
}

int Node::Find(std::string_view key) const {
  if (Kind != MapNode) return -1;
  for (size_t i = 0; i < Keys.size(); ++i)
    if (Keys[i] == key) return static_cast<int>(i);
  return -1;
}

namespace {

// Get and At for a const and a mutable tree alike.
template <class N>
N* childOfMap(N& n, std::string_view key) {
  int i = n.Find(key);
  return i < 0 ? nullptr : n.Values[static_cast<size_t>(i)].get();
}

template <class N>
N* childAtPath(N& root, std::string_view dotted) {
  N* n = &root;
  for (;;) {
    size_t dot = dotted.find('.');
    N* v = childOfMap(*n, dotted.substr(0, dot));
    if (v == nullptr || dot == std::string_view::npos) return v;
    n = v;
    dotted.remove_prefix(dot + 1);
  }
}

}  // namespace

const Node* Node::Get(std::string_view key) const { return childOfMap(*this, key); }
Node* Node::Get(std::string_view key) { return childOfMap(*this, key); }
const Node* Node::At(std::string_view dotted) const { return childAtPath(*this, dotted); }
Node* Node::At(std::string_view dotted) { return childAtPath(*this, dotted); }

void Node::Delete(std::string_view key) {
  int i = Find(key);
  if (i >= 0) eraseKey(static_cast<size_t>(i));
}

void Node::eraseKey(size_t i) {
  if (i >= Keys.size() || Keys.size() != Values.size() || Keys.size() != KeyPos.size())
    throw base::InternalError("yaml map key index out of range or keys, values and positions out of step");
  const auto at = static_cast<std::ptrdiff_t>(i);
  Keys.erase(Keys.begin() + at);
  Values.erase(Values.begin() + at);
  KeyPos.erase(KeyPos.begin() + at);
}

void Node::set(std::string key, NodePtr value, Pos pos) {
  int i = Find(key);
  if (i >= 0) {
    Values[i] = std::move(value);
    KeyPos[i] = std::move(pos);
    return;
  }
  Keys.push_back(std::move(key));
  Values.push_back(std::move(value));
  KeyPos.push_back(std::move(pos));
}

namespace {
// Walks deeper than this only happen for a tree that contains itself.
constexpr size_t maxWalkDepth = 100 * static_cast<size_t>(maxTreeDepth);

[[noreturn]] void tooDeep() {
  throw base::InternalError("yaml tree nested deeper than it can be walked (does it contain itself?)");
}
}  // namespace

NodePtr Node::clone() const {
  // Every field through the copy constructor (so a field added later is
  // copied too), then the shared children are dropped: the walk below fills
  // them with copies.
  auto copyShallow = [](const Node& src) {
    auto n = std::make_shared<Node>(src);
    n->Values.clear();
    n->Items.clear();
    return n;
  };
  NodePtr root = copyShallow(*this);
  struct Work {
    const Node* src;
    Node* dst;
    size_t depth;
  };
  std::vector<Work> work{{this, root.get(), 0}};
  while (!work.empty()) {
    Work w = work.back();
    work.pop_back();
    if (w.depth > maxWalkDepth) tooDeep();
    auto copyList = [&](const std::vector<NodePtr>& from, std::vector<NodePtr>& to) {
      to.reserve(from.size());
      for (const NodePtr& c : from) {
        if (!c) {
          to.push_back(nullptr);
          continue;
        }
        NodePtr n = copyShallow(*c);
        work.push_back({c.get(), n.get(), w.depth + 1});
        to.push_back(std::move(n));
      }
    };
    copyList(w.src->Values, w.dst->Values);
    copyList(w.src->Items, w.dst->Items);
  }
  return root;
}

// ---- canonical text ----------------------------------------------------------

namespace {

bool nonEmptyContainer(const Node* n) {
  return n != nullptr && ((n->Kind == MapNode && !n->Keys.empty()) || (n->Kind == SeqNode && !n->Items.empty()));
}

// One line of the canonical text as the walk meets it.
struct LineRef {
  const Node* container;  // the map of a key line or the list of an item line
  size_t index;           // the key's or item's index
  int indent;
  bool descends;          // the value or item is a non-empty map or list
};

// Calls `line(const LineRef&)` for each line of the canonical text in order,
// without recursion.
template <class F>
void walkLines(const Node* root, F&& line) {
  struct Frame {
    const Node* node;
    size_t i;
    int indent;
  };
  std::vector<Frame> stack;
  stack.push_back({root, 0, 0});
  while (!stack.empty()) {
    if (stack.size() > maxWalkDepth) tooDeep();
    Frame& f = stack.back();
    const bool isMap = f.node->Kind == MapNode;
    const size_t n = isMap ? f.node->Keys.size() : f.node->Kind == SeqNode ? f.node->Items.size() : 0;
    if (f.i >= n) {
      stack.pop_back();
      continue;
    }
    const size_t i = f.i++;
    const Node* child = isMap ? f.node->Values[i].get() : f.node->Items[i].get();
    const bool descends = nonEmptyContainer(child);
    line(LineRef{f.node, i, f.indent, descends});
    if (descends) stack.push_back({child, 0, f.indent + 2});  // `f` is not used after this
  }
}

}  // namespace

Node::CanonicalText Node::Canonical() const {
  CanonicalText out;
  if (Kind == MapNode && Keys.empty()) {
    out.Text = "{}\n";
    out.Lines.push_back(Pos{File, Line});
    return out;
  }
  walkLines(this, [&](const LineRef& r) {
    out.Text.append(static_cast<size_t>(r.indent), ' ');
    if (r.container->Kind == MapNode) {
      out.Text += keyText(r.container->Keys[r.index]);
      out.Lines.push_back(r.container->KeyPos[r.index]);
      if (r.descends) {
        out.Text += ":\n";
      } else {
        out.Text += ": ";
        const Node* v = r.container->Values[r.index].get();
        out.Text += v ? inline_(*v) : "null";
        out.Text += '\n';
      }
    } else {
      const Node* item = r.container->Items[r.index].get();
      out.Lines.push_back(item ? Pos{item->File, item->Line} : Pos{});
      if (r.descends) {
        out.Text += "-\n";
      } else {
        out.Text += "- ";
        out.Text += item ? inline_(*item) : "null";
        out.Text += '\n';
      }
    }
  });
  return out;
}

// ---- small functions ------------------------------------------------------

std::string join(std::string_view prefix, std::string_view key) {
  std::string s;
  if (prefix.empty()) return std::string(key);
  s.reserve(prefix.size() + 1 + key.size());
  s.append(prefix);
  s += '.';
  s.append(key);
  return s;
}

bool containsKey(const std::vector<std::string>& keys, std::string_view key) {
  for (const auto& k : keys)
    if (k == key) return true;
  return false;
}

bool isNumberText(std::string_view text) {
  std::string_view t = base::TrimASCIISpace(text);
  return !t.empty() && ParseFinite(t).has_value();
}

std::string keyText(std::string_view key) {
  auto first = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  bool plain = !key.empty() && first(key[0]);
  for (size_t i = 1; plain && i < key.size(); ++i) {
    char c = key[i];
    plain = first(c) || base::IsASCIIDigit(c) || c == '.' || c == '-';
  }
  return plain ? std::string(key) : quote(key);
}

std::string GenericText(const Node& n) {
  switch (n.Kind) {
    case NullNode: return "<nil>";
    case SeqNode: {
      std::string out = "[";
      for (size_t i = 0; i < n.Items.size(); ++i) {
        if (i > 0) out += ' ';
        out += GenericText(*n.Items[i]);
      }
      return out + "]";
    }
    case MapNode: {
      std::vector<size_t> order(n.Keys.size());
      for (size_t i = 0; i < order.size(); ++i) order[i] = i;
      std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return n.Keys[a] < n.Keys[b]; });
      std::string out = "map[";
      for (size_t k = 0; k < order.size(); ++k) {
        if (k > 0) out += ' ';
        out += n.Keys[order[k]] + ":" + GenericText(*n.Values[order[k]]);
      }
      return out + "]";
    }
    case ScalarNode: break;
  }
  switch (n.Tag()) {
    case ScalarTag::Str: return n.ScalarText();
    case ScalarTag::Null: return "<nil>";
    case ScalarTag::Bool: return n.Raw[0] == 't' || n.Raw[0] == 'T' ? "true" : "false";
    case ScalarTag::Inf: return n.Raw.starts_with('-') ? "-Inf" : "+Inf";
    case ScalarTag::NaN: return "NaN";
    case ScalarTag::Int: {
      const std::string& raw = n.Raw;  // 12, -0x1F, 0o17: Go's prefixes
      if (base::Result<int64_t> v = base::ParseInt(raw, 0, 64)) return base::Sprintf("%d", *v);
      if (base::Result<uint64_t> u = base::ParseUint(raw, 0, 64)) return base::Sprintf("%d", *u);
      if (base::Result<double> f = base::ParseFloat(raw, 64)) return base::Sprintf("%v", *f);
      return raw;
    }
    case ScalarTag::Float: {
      if (base::Result<double> f = base::ParseFloat(n.Raw, 64)) return base::Sprintf("%v", *f);
      return n.Raw;
    }
  }
  return n.Raw;
}

std::string quote(std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 32 || c == 127) {
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 15];
      ++i;
    } else if (auto [r, n] = base::DecodeRune(text.substr(i)); r != base::RuneError || n > 1) {
      std::string_view ch = text.substr(i, static_cast<size_t>(n));
      // The C1 controls, the byte-order mark and U+FFFE/U+FFFF cannot stand
      // raw in a YAML text, and a raw U+0085, U+2028 or U+2029 reads as a
      // line break (folded to a space inside quotes): escaped, the canonical
      // text reads back to the same value.
      if (ch.size() == 2 && ch[0] == '\xC2' && static_cast<unsigned char>(ch[1]) <= 0x9F) {
        out += "\\u00";
        out += hex[(static_cast<unsigned char>(ch[1]) >> 4) & 15];
        out += hex[static_cast<unsigned char>(ch[1]) & 15];
      } else if (ch == "\xE2\x80\xA8" || ch == "\xE2\x80\xA9") {
        out += ch[2] == '\xA8' ? "\\u2028" : "\\u2029";
      } else if (ch == "\xEF\xBB\xBF") {
        out += "\\ufeff";
      } else if (ch == "\xEF\xBF\xBE" || ch == "\xEF\xBF\xBF") {
        out += ch[2] == '\xBE' ? "\\ufffe" : "\\uffff";
      } else {
        out.append(ch);
      }
      i += static_cast<size_t>(n);
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  out += '"';
  return out;
}

bool IsNumberScalar(const Node& n) {
  if (n.Kind != ScalarNode || n.IsStr) return false;
  const ScalarTag tag = n.Tag();
  return tag == ScalarTag::Int || tag == ScalarTag::Float || tag == ScalarTag::Inf || tag == ScalarTag::NaN;
}

std::string inline_(const Node& node) {
  switch (node.Kind) {
    case MapNode: return "{}";
    case SeqNode: return "[]";
    case NullNode: return "null";
    case ScalarNode: return node.IsStr ? quote(node.Str) : node.Raw;
  }
  return "null";
}



}  // namespace quorvelin::yamlx
