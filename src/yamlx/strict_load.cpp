#include "yamlx/strict_load.h"

#include <charconv>
#include <unordered_set>

#include "base/format.h"
#include "base/strings.h"
#include "platform/sha256.h"
#include "yamlx/build.h"
#include "yamlx/events.h"
#include "yamlx/limits.h"
#include "yamlx/numbers.h"
#include "yamlx/open.h"

namespace quorvelin::yamlx {

// ---- reading and limits --------------------------------------------------------

base::Result<std::string> ReadYAML(const std::string& path, int64_t maxBytes) {
  if (maxBytes < 0) throw base::InternalError("ReadYAML: a negative size limit");
  QV_ASSIGN_OR_RETURN(platform::File f, Open(path));
  std::string data;
  const size_t cap = static_cast<size_t>(maxBytes) + 1;  // one byte past the limit tells it is over
  char buf[1 << 16];
  while (data.size() < cap) {
    size_t want = std::min(sizeof buf, cap - data.size());
    base::Result<size_t> n = f.Read(std::span<char>(buf, want));
    if (!n) {
      (void)f.Close();
      return n.error();
    }
    if (*n == 0) break;
    data.append(buf, *n);
  }
  (void)f.Close();
  QV_TRY(CheckYAML(data, path, maxBytes));
  return data;
}

base::Outcome<ParsedFile> ParseFile(const std::string& path) {
  QV_ASSIGN_OR_RETURN(std::string raw, ReadYAML(path));
  base::Result<NodePtr> root = parseNode(raw, path);
  if (!root) return {ParsedFile{nullptr, std::move(raw)}, root.error()};
  return ParsedFile{std::move(*root), std::move(raw)};
}

namespace {

base::Error checkDepth(std::string_view raw, std::string_view path) {
  std::vector<int> stack;
  int carried = 0;
  int lineNo = 0;
  size_t pos = 0;
  while (pos <= raw.size()) {
    size_t nl = raw.find('\n', pos);
    std::string_view line = raw.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? raw.size() + 1 : nl + 1;
    ++lineNo;
    size_t indentLen = line.find_first_not_of(' ');
    if (indentLen == std::string_view::npos) indentLen = line.size();
    int indent = static_cast<int>(indentLen);
    std::string_view rest = line.substr(indentLen);
    int count;
    if (carried == 0) {
      std::string_view t = base::TrimASCIISpace(rest);
      if (t.empty() || rest.starts_with('#')) continue;
      while (!stack.empty() && stack.back() >= indent) stack.pop_back();
      stack.push_back(indent);
      while (rest.size() >= 2 && rest[0] == '-' && (rest[1] == ' ' || rest[1] == '\t')) {
        rest.remove_prefix(2);
        indent += 2;
        while (!rest.empty() && rest[0] == ' ') {
          rest.remove_prefix(1);
          ++indent;
        }
        stack.push_back(indent);
      }
      count = 0;
    } else {
      count = carried;
    }
    auto over = [&] { return static_cast<int>(stack.size()) + count > MaxYAMLDepth; };
    bool refused = over();
    char quote = 0;
    for (size_t i = 0; i < rest.size() && !refused; ++i) {
      char c = rest[i];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '#' && (i == 0 || rest[i - 1] == ' ')) {
        break;
      } else if (c == '{' || c == '[') {
        ++count;
      } else if ((c == '}' || c == ']') && count > 0) {
        --count;
      }
      refused = over();
    }
    if (refused || over()) {
      base::Error limit = OverLimit("nesting", base::Sprintf("more than %d levels", MaxYAMLDepth), MaxYAMLDepth,
                                    "flatten the file");
      return base::Errorf("%s:%d: %w", path, lineNo, limit);
    }
    carried = count;
  }
  return {};
}

}  // namespace

base::Error CheckYAML(std::string_view raw, std::string_view path, int64_t maxBytes) {
  if (static_cast<int64_t>(raw.size()) > maxBytes) {
    const std::string size = maxBytes % (1 << 20) == 0 ? base::Sprintf("%d MB", maxBytes >> 20)
                                                       : base::Sprintf("%d bytes", maxBytes);
    base::Error limit = OverLimit("size", "more than " + size, size,
                                  "a YAML input is settings, not data: put large tables in CSV files");
    return base::Errorf("%s: %w", path, limit);
  }
  return checkDepth(raw, path);
}

// ---- non-finite numbers ----------------------------------------------------------

namespace {

// A depth-first walk of a tree in document order, with the key path of each
// node made only when asked for. Its stack is bounded by the depth of the
// tree (refused beyond maxTreeDepth levels), never by its size.
class TreeWalk {
 public:
  explicit TreeWalk(const Node& root) : root_(&root) {}

  // The next node, or nullptr at the end.
  const Node* next() {
    if (root_ != nullptr) {
      const Node* r = root_;
      root_ = nullptr;
      push(*r);
      return r;
    }
    while (!stack_.empty()) {
      Frame& f = stack_.back();
      const size_t n = f.node->Kind == MapNode ? f.node->Values.size() : f.node->Items.size();
      if (f.next >= n) {
        stack_.pop_back();
        continue;
      }
      const size_t i = f.next++;
      const NodePtr& child = f.node->Kind == MapNode ? f.node->Values[i] : f.node->Items[i];
      if (!child) continue;
      push(*child);
      return child.get();
    }
    return nullptr;
  }

  // The dotted key path of the node last returned ("a.b"), with the list
  // positions when `indexes` ("a[2].b").
  std::string path(bool indexes) const {
    std::string p;
    const size_t parents = stack_.empty() ? 0 : (pushed_ ? stack_.size() - 1 : stack_.size());
    for (size_t k = 0; k < parents; ++k) {
      const Frame& f = stack_[k];
      const size_t i = f.next - 1;
      if (f.node->Kind == MapNode) {
        if (!p.empty()) p += '.';
        p += f.node->Keys[i];
      } else if (indexes) {
        p += base::Sprintf("[%d]", i);
      }
    }
    return p;
  }

 private:
  struct Frame {
    const Node* node;
    size_t next;
  };
  void push(const Node& n) {
    pushed_ = n.Kind == MapNode || n.Kind == SeqNode;
    if (!pushed_) return;
    if (stack_.size() > static_cast<size_t>(maxTreeDepth))
      throw base::InternalError("yaml tree nested deeper than it can be searched (does it contain itself?)");
    stack_.push_back({&n, 0});
  }
  const Node* root_;
  std::vector<Frame> stack_;
  bool pushed_ = false;  // the node last returned has its own frame on the stack
};

}  // namespace

base::Error checkFiniteTree(const Node& root, std::string_view path) {
  std::vector<base::Error> refusals;
  std::unordered_set<const Node*> seen;  // an aliased value is refused once
  TreeWalk walk(root);
  while (const Node* n = walk.next()) {
    if (n->Kind != ScalarNode) continue;
    const char* hint = nullptr;
    if (!n->IsStr) {
      // A number, plain or tagged as one whatever its quotes.
      ScalarTag tag = n->Tag();
      if (tag == ScalarTag::Inf || tag == ScalarTag::NaN) {
        hint = "";
      } else if (base::Result<double> v = ParseFinite(base::TrimASCIISpace(n->Raw)); !v && base::Is(v.error(), ErrNotFinite())) {
        hint = "";
      }
    } else if (n->Style == ScalarStyle::Plain) {
      // A plain word that a number reader takes for an infinity or NaN.
      base::Result<double> v = ParseFinite(base::TrimASCIISpace(n->Str));
      if (!v && base::Is(v.error(), ErrNotFinite())) hint = " (quote it if it is a name)";
    }
    if (hint == nullptr || !seen.insert(n).second) continue;
    std::string key = walk.path(true);
    refusals.push_back(base::Wrapped(base::Sprintf("%s:%d: %s = %s %s%s", path, n->Line, key.empty() ? "value" : key,
                                                   n->ScalarText(), ErrNotFinite().Message(), hint),
                                     {ErrNotFinite()}));
  }
  return base::Join(std::move(refusals));
}

base::Error CheckFinite(std::string_view raw, std::string_view path) {
  base::Result<NodePtr> root = buildTree(raw, path, BuildOptions{.decoder = true});
  if (!root || !*root) return {};  // a text that does not parse is reported by the decoder
  return checkFiniteTree(**root, path);
}

// ---- format_version ---------------------------------------------------------------

std::optional<VersionLine> findVersionLine(std::string_view raw) {
  constexpr std::string_view key = "format_version";
  for (std::string_view line : base::SplitLines(raw)) {
    const size_t pos = static_cast<size_t>(line.data() - raw.data());
    if (line.starts_with(key)) {
      size_t i = key.size();
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
      if (i < line.size() && line[i] == ':') {
        ++i;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        size_t v = i;
        while (i < line.size() && !base::IsASCIISpace(line[i]) && line[i] != '#') ++i;
        std::string_view value = line.substr(v, i - v);
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i == line.size() || line[i] == '#') return VersionLine{pos, pos + line.size(), value};
      }
    }
  }
  return std::nullopt;
}

base::Result<int> checkVersion(std::string_view value) {
  std::string_view s = base::TrimASCIISpace(value);
  while (!s.empty() && (s.front() == '"' || s.front() == '\'')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == '"' || s.back() == '\'')) s.remove_suffix(1);
  std::string_view digits = s;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  int64_t n = 0;
  bool ok = !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
  if (ok) {
    auto r = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    ok = r.ec == std::errc() && !s.starts_with('-');
  }
  if (!ok || n <= 0) return base::Errorf("%s %q must be a whole number from 1", "format_version", value);
  if (n > FormatVersion)
    return base::Errorf("%s %d is newer than this version of quorvelin reads (%d): upgrade quorvelin",
                        "format_version", n, FormatVersion);
  return static_cast<int>(n);
}

namespace {
// The top-level format_version of a tree: its index in the root map, or -1.
int versionKey(const Node& root) { return root.Kind == MapNode ? root.Find("format_version") : -1; }

std::string scalarText(const Node& n) { return n.Kind == ScalarNode ? n.ScalarText() : std::string(); }
}  // namespace

base::Result<int> Version(std::string_view raw) {
  QV_ASSIGN_OR_RETURN(NodePtr root, buildTree(raw, "", BuildOptions{.decoder = true}));
  if (!root) return 1;
  int i = versionKey(*root);
  if (i < 0) return 1;
  return checkVersion(root->Values[i] ? scalarText(*root->Values[i]) : std::string());
}

base::Result<StrippedVersion> stripVersion(std::string_view raw) {
  std::optional<VersionLine> m = findVersionLine(raw);
  if (!m) return StrippedVersion{std::string(raw), 1};
  QV_ASSIGN_OR_RETURN(int v, checkVersion(m->value));
  StrippedVersion out{std::string(raw), v};
  for (size_t i = m->start; i < m->end; ++i) out.text[i] = ' ';
  return out;
}

base::Result<int> nodeVersion(Node& root) {
  if (root.Kind != MapNode) return 1;
  int i = root.Find("format_version");
  if (i < 0) return 1;
  NodePtr value = root.Values[i];
  root.Delete("format_version");
  base::Result<int> v = checkVersion(scalarText(*value));
  if (!v) return base::Errorf("%s:%d: %w", value->File, value->Line, v.error());
  return v;
}

// ---- extends and operators -------------------------------------------------------------

bool HasExtends(std::string_view raw) {
  if (raw.find("extends") == std::string_view::npos && raw.find_first_of(std::string_view("\\!\0", 3)) == std::string_view::npos)
    return false;
  // A lenient read of the first document's top-level keys.
  EventReader reader(raw);
  int depth = 0;
  bool expectKey = true;
  bool found = false;
  std::unordered_set<std::string> keys;
  for (;;) {
    base::Result<const Event*> next = reader.Next();
    if (!next) return false;
    const Event& e = **next;
    switch (e.type) {
      case EventType::StreamEnd:
      case EventType::DocumentEnd: return found;
      case EventType::MappingStart:
      case EventType::SequenceStart:
        if (depth == 0 && e.type != EventType::MappingStart) return false;
        if (depth == 1 && expectKey) return false;  // a key that is a block
        ++depth;
        break;
      case EventType::MappingEnd:
      case EventType::SequenceEnd:
        --depth;
        if (depth == 1) expectKey = !expectKey;
        break;
      case EventType::Scalar:
      case EventType::Alias:
        if (depth == 0) return false;  // the document is not a mapping
        if (depth == 1) {
          if (expectKey) {
            if (e.type == EventType::Alias) return false;
            if (!keys.insert(e.value).second) return false;  // a repeated key does not decode
            if (e.value == "extends") found = true;
          }
          expectKey = !expectKey;
        }
        break;
      default: break;
    }
  }
}

OperatorAt FindOperator(const Node& root) {
  TreeWalk walk(root);
  while (const Node* n = walk.next()) {
    if (n->Kind != MapNode || n->Keys.empty()) continue;
    bool operators = true;
    for (const auto& k : n->Keys) operators = operators && (k == "times" || k == "plus");
    if (operators) return OperatorAt{n, walk.path(false)};
  }
  return {};
}

base::Error checkNoOperators(const Node& root) {
  OperatorAt op = FindOperator(root);
  if (op.node == nullptr) return {};
  return base::Errorf("%s:%d: %s: times/plus are only allowed in liability (and asset) assumption files",
                      op.node->File, op.node->Line, op.path);
}

// ---- the strict load ------------------------------------------------------------------

namespace detail {

base::Outcome<File> parse(std::string_view raw, std::string_view path, const base::TypeDesc& type, void* record) {
  File file{std::string(path), std::string(raw), platform::SHA256Hex(raw)};
  // One tree, read by every check and by the decoder.
  base::Result<NodePtr> tree = buildTree(raw, path, BuildOptions{.decoder = true});
  if (!tree) return base::Errorf("%s: %w", path, tree.error());
  if (!*tree) return file;  // no document: the record keeps its values
  const Node& root = **tree;
  if (root.Kind == MapNode && root.Find("extends") >= 0)
    return base::Errorf("%s: %q is not supported for this kind of file (only liability assumptions, "
                        "projection settings, financials, reinsurance, new business plan, portfolio "
                        "assumptions and strategy files can extend another)",
                        path, "extends");
  if (base::Error err = checkFiniteTree(root, path)) return err;
  if (base::Error err = checkNoOperators(root)) return err;
  const Pos* version = nullptr;
  if (int i = versionKey(root); i >= 0) {
    base::Result<int> v = checkVersion(root.Values[i] ? scalarText(*root.Values[i]) : std::string());
    if (!v) return base::Errorf("%s: %w", path, v.error());
    version = &root.KeyPos[i];
  }

  TreeDecoding decoded = decodeTree(root, type, record, version);
  if (decoded.problems.empty()) return file;
  const bool complete = decoded.complete;
  if (decoded.problems.size() == 1) {
    // One problem is worded as the decoder gives it, placed in the file.
    Decoder::Problem& p = decoded.problems[0];
    if (const KeyTypeError* kte = base::As<KeyTypeError>(p.err))
      p.worded = base::Wrapped(base::Sprintf("%s:%d: %s", path, kte->Line, kte->Msg), {p.err});
    else
      p.worded = base::Errorf("%s: %w", path, p.err);
  }
  base::Error out = decodeErrors(std::move(decoded));
  if (complete) return {std::move(file), out};  // the file holds beside its problems
  return out;
}

}  // namespace detail
}  // namespace quorvelin::yamlx
