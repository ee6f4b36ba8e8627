#include "yamlx/strict_load.h"

#include <charconv>
#include <unordered_set>

#include "base/format.h"
#include "base/strings.h"
#include "platform/sha256.h"
#include "yamlx/events.h"
#include "yamlx/limits.h"
#include "yamlx/numbers.h"
#include "yamlx/open.h"

namespace quorvelin::yamlx {

namespace {



}  // namespace

// ---- reading and limits --------------------------------------------------------

base::Result<std::string> ReadYAML(const std::string& path) {
  QV_ASSIGN_OR_RETURN(platform::File f, Open(path));
  std::string data;
  const size_t cap = static_cast<size_t>(MaxYAMLBytes) + 1;  // one byte past the limit tells it is over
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
  QV_TRY(CheckYAML(data, path));
  return data;
}

ParsedFile ParseFile(const std::string& path) {
  base::Result<std::string> raw = ReadYAML(path);
  if (!raw) return {nullptr, {}, raw.error()};
  base::Result<NodePtr> root = parseNode(*raw, path);
  if (!root) return {nullptr, std::move(*raw), root.error()};
  return {std::move(*root), std::move(*raw), {}};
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

base::Error CheckYAML(std::string_view raw, std::string_view path) {
  if (static_cast<int64_t>(raw.size()) > MaxYAMLBytes) {
    base::Error limit = OverLimit("size", base::Sprintf("more than %d MB", MaxYAMLBytes >> 20),
                                  base::Sprintf("%d MB", MaxYAMLBytes >> 20),
                                  "a YAML input is settings, not data: put large tables in CSV files");
    return base::Errorf("%s: %w", path, limit);
  }
  return checkDepth(raw, path);
}

// ---- non-finite numbers ----------------------------------------------------------

base::Error CheckFinite(std::string_view raw, std::string_view path) {
  struct Frame {
    bool isMap = false;
    bool expectKey = true;  // map: the next node is a key
    int index = 0;          // list: the next item's position
    std::string path;       // this node's own path
    std::string child;      // map: the path of the value after the key just read
  };
  std::vector<Frame> stack;
  std::vector<base::Error> refusals;
  auto childPath = [&]() -> std::string {
    if (stack.empty()) return {};
    Frame& f = stack.back();
    if (f.isMap) return f.child;
    return base::Sprintf("%s[%d]", f.path, f.index);
  };
  auto isKey = [&] { return !stack.empty() && stack.back().isMap && stack.back().expectKey; };
  // A node is complete: a key (with its text) or a value or item.
  auto completed = [&](std::string_view keyText) {
    if (stack.empty()) return;
    Frame& f = stack.back();
    if (!f.isMap) {
      ++f.index;
    } else if (f.expectKey) {
      f.expectKey = false;
      f.child = f.path.empty() ? std::string(keyText) : f.path + "." + std::string(keyText);
    } else {
      f.expectKey = true;
    }
  };
  EventReader reader(raw);
  for (;;) {
    base::Result<const Event*> next = reader.Next();
    if (!next) return {};  // a text that does not parse is reported by the decoder
    const Event& e = **next;
    if (e.type == EventType::StreamEnd) break;
    switch (e.type) {
      case EventType::DocumentStart: stack.clear(); break;
      case EventType::Alias: completed(e.anchor); break;
      case EventType::Scalar: {
        if (isKey()) {
          completed(e.value);
          break;
        }
        if (e.style == ScalarStyle::Plain) {
          ScalarTag tag = ResolvePlain(e.value);
          const char* hint = nullptr;
          if (tag == ScalarTag::Inf || tag == ScalarTag::NaN) {
            hint = "";
          } else if (tag == ScalarTag::Str) {
            base::Result<double> v = ParseFinite(base::TrimASCIISpace(e.value));
            if (!v && base::Is(v.error(), ErrNotFinite())) hint = " (quote it if it is a name)";
          }
          if (hint != nullptr) {
            std::string key = childPath();
            refusals.push_back(base::New(base::Sprintf("%s:%d: %s = %s %s%s", path, e.start.line,
                                                       key.empty() ? "value" : key, e.value,
                                                       ErrNotFinite().Message(), hint)));
          }
        }
        completed({});
        break;
      }
      case EventType::MappingStart:
      case EventType::SequenceStart: {
        Frame f;
        f.isMap = e.type == EventType::MappingStart;
        f.path = isKey() ? std::string() : childPath();
        stack.push_back(std::move(f));
        break;
      }
      case EventType::MappingEnd:
      case EventType::SequenceEnd:
        stack.pop_back();
        completed({});
        break;
      default: break;
    }
  }
  return base::Join(std::move(refusals));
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

base::Result<int> Version(std::string_view raw) {
  std::optional<VersionLine> m = findVersionLine(raw);
  if (!m) return 1;
  return checkVersion(m->value);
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
  std::string text = value->Kind == ScalarNode ? (value->IsStr ? value->Str : value->Raw) : std::string();
  base::Result<int> v = checkVersion(text);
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
  auto isOperatorMap = [](const Node& n) {
    if (n.Kind != MapNode || n.Keys.empty()) return false;
    for (const auto& k : n.Keys)
      if (k != "times" && k != "plus") return false;
    return true;
  };
  struct Work {
    const Node* node;
    std::string path;
  };
  std::vector<Work> work{{&root, {}}};
  while (!work.empty()) {
    Work w = std::move(work.back());
    work.pop_back();
    if (isOperatorMap(*w.node)) return OperatorAt{const_cast<Node*>(w.node), w.path};
    if (work.size() > static_cast<size_t>(maxTreeDepth) * 1000)
      throw base::InternalError("yaml tree too large to search (does it contain itself?)");
    if (w.node->Kind == MapNode) {
      for (size_t i = w.node->Keys.size(); i-- > 0;)
        if (w.node->Values[i]) work.push_back({w.node->Values[i].get(), join(w.path, w.node->Keys[i])});
    } else if (w.node->Kind == SeqNode) {
      for (size_t i = w.node->Items.size(); i-- > 0;)
        if (w.node->Items[i]) work.push_back({w.node->Items[i].get(), w.path});
    }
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

LoadResult parse(std::string_view raw, std::string_view path, const DecodeTarget& target) {
  File file{std::string(path), std::string(raw), platform::SHA256Hex(raw)};
  if (HasExtends(raw))
    return {File{}, base::Errorf("%s: %q is not supported for this kind of file (only liability assumptions, "
                                 "projection settings, financials, reinsurance, new business plan, portfolio "
                                 "assumptions and strategy files can extend another)",
                                 path, "extends")};
  if (base::Error err = CheckFinite(raw, path)) return {File{}, err};
  if (raw.find("times") != std::string_view::npos || raw.find("plus") != std::string_view::npos) {
    base::Result<NodePtr> tree = parseNode(raw, path);
    if (tree)
      if (base::Error err = checkNoOperators(**tree)) return {File{}, err};
  }
  base::Result<StrippedVersion> stripped = stripVersion(raw);
  if (!stripped) return {File{}, base::Errorf("%s: %w", path, stripped.error())};
  base::Error err = target.text(stripped->text);
  if (!err) return {std::move(file), {}};

  base::Error first;
  if (const KeyTypeError* kte = base::As<KeyTypeError>(err))
    first = base::New(base::Sprintf("%s:%d: %s", path, kte->Line, kte->Msg));
  else
    first = base::Errorf("%s: %w", path, err);

  // Decode again through the tree to report every error of the file.
  base::Result<NodePtr> tree = parseNode(stripped->text, path);
  if (!tree) return {File{}, first};
  base::Error all = target.tree(**tree);
  const DecodeErrors* de = base::As<DecodeErrors>(all);
  if (de == nullptr) return {File{}, first};
  DecodeErrors errs = *de;
  if (errs.Errs.size() == 1) errs.Errs[0] = first;
  const bool complete = errs.Complete;
  base::Error out = base::MakeError<DecodeErrors>(std::move(errs));
  if (complete) return {std::move(file), out};
  return {File{}, out};
}

}  // namespace detail
}  // namespace quorvelin::yamlx
