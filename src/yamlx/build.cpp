#include "yamlx/build.h"

#include <unordered_map>

#include "base/format.h"
#include "yamlx/events.h"
#include "yamlx/limits.h"

namespace quorvelin::yamlx {

namespace {

constexpr std::string_view tagPrefix = "tag:yaml.org,2002:";
// Maps with more keys than this look keys up through a hash index.
constexpr size_t indexFrom = 8;

struct Frame {
  NodePtr node;               // nullptr for the document frame
  bool haveKey = false;       // map: a key waits for its value
  std::string key;
  Pos keyPos;
  bool mergeKey = false;      // the waiting key is "<<" (decoder's mode)
  std::unordered_map<std::string, int> index;
  std::vector<char> merged;   // decoder's mode: the key came from a merge
  int64_t size = 1;           // nodes below, aliases expanded
  std::string anchor;
};

class Builder {
 public:
  Builder(std::string_view raw, std::string_view path, BuildOptions opts)
      : reader_(raw), path_(path), opts_(opts) {}

  base::Result<NodePtr> Run();

 private:
  // A refusal at a line of the text, in the words of the mode.
  base::Error at(const Mark& m, const std::string& msg) {
    if (opts_.decoder) return base::New(base::Sprintf("[%d:%d] %s", m.line, m.column, msg));
    return base::New(base::Sprintf("%s:%d: %s", path_, m.line, msg));
  }
  base::Error fileMode(const Mark& m, std::string_view what) {
    return base::New(base::Sprintf("%s:%d: %s are not supported in a file that extends or is extended", path_,
                                   m.line, what));
  }
  NodePtr newNode(NodeKind kind, const Event& e) {
    auto n = std::make_shared<Node>();
    n->Kind = kind;
    n->File = std::string(path_);
    n->Line = e.start.line;
    n->Column = e.start.column;
    n->Offset = e.start.offset;
    n->EndOffset = e.end.offset;
    return n;
  }
  NodePtr scalarNode(const Event& e);
  void fillScalar(Node& n, const Event& e);
  int findKey(Frame& f, const std::string& key);
  void addKey(Frame& f, std::string key, NodePtr value, Pos pos, bool merged);
  base::Error complete(NodePtr node, int64_t size, const Event& e);
  base::Error keyDone(Frame& f, const Node& key, std::string text, const Event& e);
  base::Error merge(Frame& f, const NodePtr& value, const Event& e);

  EventReader reader_;
  std::string_view path_;
  BuildOptions opts_;
  std::vector<Frame> stack_;
  NodePtr root_;
  bool haveRoot_ = false;
  bool emptyBody_ = false;
  int64_t total_ = 0;
  struct Anchored {
    NodePtr node;
    int64_t size;
  };
  std::unordered_map<std::string, Anchored> anchors_;
};

NodePtr Builder::scalarNode(const Event& e) {
  auto n = std::make_shared<Node>();
  fillScalar(*n, e);
  return n;
}

void Builder::fillScalar(Node& n, const Event& e) {
  NodeKind kind = ScalarNode;
  bool isStr = true;
  if (opts_.decoder && e.tag.starts_with(tagPrefix)) {
    std::string_view t = std::string_view(e.tag).substr(tagPrefix.size());
    if (t == "null") kind = NullNode;
    else if (t == "int" || t == "float" || t == "bool") isStr = false;
  } else if (e.style == ScalarStyle::Plain) {
    ScalarTag tag = ResolvePlain(e.value);
    if (tag == ScalarTag::Null) kind = NullNode;
    else isStr = tag == ScalarTag::Str;
  }
  n.Kind = kind;
  n.File = std::string(path_);
  n.Line = e.start.line;
  n.Column = e.start.column;
  n.Offset = e.start.offset;
  n.EndOffset = e.end.offset;
  n.Style = e.style;
  if (kind == ScalarNode) {
    n.IsStr = isStr;
    (isStr ? n.Str : n.Raw) = e.value;
  }
}

int Builder::findKey(Frame& f, const std::string& key) {
  const Node& m = *f.node;
  if (m.Keys.size() <= indexFrom) return m.Find(key);
  if (f.index.empty())
    for (size_t i = 0; i < m.Keys.size(); ++i) f.index.emplace(m.Keys[i], static_cast<int>(i));
  auto it = f.index.find(key);
  return it == f.index.end() ? -1 : it->second;
}

void Builder::addKey(Frame& f, std::string key, NodePtr value, Pos pos, bool merged) {
  Node& m = *f.node;
  if (!f.index.empty()) f.index.emplace(key, static_cast<int>(m.Keys.size()));
  m.Keys.push_back(std::move(key));
  m.Values.push_back(std::move(value));
  m.KeyPos.push_back(std::move(pos));
  if (opts_.decoder) f.merged.push_back(merged ? 1 : 0);
}

base::Error Builder::keyDone(Frame& f, const Node& key, std::string text, const Event& e) {
  if (key.Kind == MapNode || key.Kind == SeqNode) {
    if (opts_.decoder) return at(key.Line ? Mark{key.Line, key.Column, 0} : e.start, "a list or block of keys cannot be a key");
    return base::New(base::Sprintf("%s:%d: cannot read this YAML (%s)", path_, key.Line,
                                   key.Kind == MapNode ? "a mapping used as a key" : "a sequence used as a key"));
  }
  const bool isMerge = key.Kind == ScalarNode && key.Style == ScalarStyle::Plain && key.IsStr && text == "<<";
  Pos pos{std::string(path_), key.Line, key.Column, key.Offset};
  if (isMerge && !opts_.decoder)
    return base::New(base::Sprintf("%s:%d: merge keys (<<) are not supported in a file that extends or is extended",
                                   path_, key.Line));
  f.mergeKey = isMerge;
  if (!isMerge) {
    int i = findKey(f, text);
    if (i >= 0 && !(opts_.decoder && f.merged[i])) {
      if (opts_.decoder)
        return at(Mark{key.Line, key.Column, 0},
                  base::Sprintf("mapping key %q already defined at [%d:%d]", text, f.node->KeyPos[i].Line,
                                f.node->KeyPos[i].Column));
      return base::New(base::Sprintf("%s:%d: key %q is given twice", path_, key.Line, text));
    }
  }
  f.haveKey = true;
  f.key = std::move(text);
  f.keyPos = std::move(pos);
  return {};
}

base::Error Builder::merge(Frame& f, const NodePtr& value, const Event& e) {
  auto one = [&](const Node& m) -> base::Error {
    if (m.Kind != MapNode) return at(e.start, "a merge key (<<) takes a block of keys or a list of them");
    for (size_t i = 0; i < m.Keys.size(); ++i) {
      if (findKey(f, m.Keys[i]) >= 0) continue;  // explicit keys and earlier merges win
      addKey(f, m.Keys[i], m.Values[i], m.KeyPos[i], true);
    }
    return {};
  };
  if (value->Kind == SeqNode) {
    for (const NodePtr& item : value->Items) QV_TRY(one(*item));
    return {};
  }
  return one(*value);
}

// A node is complete: it becomes the document's body, a key, a value or an item.
base::Error Builder::complete(NodePtr node, int64_t size, const Event& e) {
  total_ += size;
  if (opts_.decoder && total_ > opts_.expandedNodes) return at(e.start, "document contains excessive aliasing");
  Frame& f = stack_.back();
  f.size += size;
  if (f.node == nullptr) {
    root_ = std::move(node);
    haveRoot_ = true;
    return {};
  }
  if (f.node->Kind == SeqNode) {
    f.node->Items.push_back(std::move(node));
    return {};
  }
  if (!f.haveKey) {
    // A key's text is its value as written (quotes removed); an aliased key
    // reads as the scalar it stands for.
    std::string text = e.type == EventType::Scalar ? e.value : node->ScalarText();
    return keyDone(f, *node, std::move(text), e);
  }
  f.haveKey = false;
  if (f.mergeKey) return merge(f, node, e);
  int i = opts_.decoder ? findKey(f, f.key) : -1;
  if (i >= 0) {  // an explicit key over a merged one
    f.node->Values[i] = std::move(node);
    f.node->KeyPos[i] = std::move(f.keyPos);
    f.merged[i] = 0;
    return {};
  }
  addKey(f, std::move(f.key), std::move(node), std::move(f.keyPos), false);
  return {};
}

base::Result<NodePtr> Builder::Run() {
  int documents = 0;
  base::Error convertErr;  // the file mode reports syntax and document errors first
  bool stopped = false;
  for (;;) {
    base::Result<const Event*> next = reader_.Next();
    if (!next) {
      if (opts_.decoder) return next.error();
      return base::Errorf("%s: %w", path_, next.error());
    }
    const Event& e = **next;
    if (e.type == EventType::StreamEnd) break;
    if (e.type == EventType::DocumentStart) {
      if (++documents > 1) {
        if (opts_.decoder) break;
        return base::New(base::Sprintf("%s: one YAML document per file", path_));
      }
      stack_.push_back(Frame{});
      continue;
    }
    if (e.type == EventType::DocumentEnd) {
      if (opts_.decoder) break;
      continue;
    }
    if (stopped) continue;
    base::Error err;
    if (!opts_.decoder && !e.tag.empty() && e.type != EventType::Alias) {
      err = fileMode(e.start, "tags");
    } else {
      switch (e.type) {
        case EventType::Alias: {
          if (!opts_.decoder) {
            err = fileMode(e.start, "aliases");
            break;
          }
          auto it = anchors_.find(e.anchor);
          if (it == anchors_.end()) {
            err = at(e.start, base::Sprintf("unknown anchor '%s' referenced", e.anchor));
            break;
          }
          err = complete(it->second.node, it->second.size, e);
          break;
        }
        case EventType::Scalar: {
          if (e.anchor.empty() && !stack_.empty() && stack_.back().node && stack_.back().node->Kind == MapNode &&
              !stack_.back().haveKey) {
            // A plain key needs no node of its own.
            Node key;
            fillScalar(key, e);
            ++total_;
            ++stack_.back().size;
            err = keyDone(stack_.back(), key, e.value, e);
            break;
          }
          NodePtr n = scalarNode(e);
          if (stack_.size() == 1 && !haveRoot_ && e.style == ScalarStyle::Plain && e.value.empty() &&
              e.tag.empty() && e.anchor.empty())
            emptyBody_ = true;
          if (!e.anchor.empty()) anchors_[e.anchor] = Anchored{n, 1};
          err = complete(std::move(n), 1, e);
          break;
        }
        case EventType::SequenceStart:
        case EventType::MappingStart: {
          if (static_cast<int>(stack_.size()) > maxTreeDepth) {
            base::Error over = OverLimit("nesting", base::Sprintf("more than %d levels", maxTreeDepth), maxTreeDepth,
                                         "flatten the file");
            if (opts_.decoder) return base::Errorf("[%d:%d] %w", e.start.line, e.start.column, over);
            return base::Errorf("%s:%d: %w", path_, e.start.line, over);
          }
          NodePtr n = newNode(e.type == EventType::MappingStart ? MapNode : SeqNode, e);
          n->Flow = e.flow;
          Frame f;
          f.node = std::move(n);
          f.anchor = e.anchor;
          stack_.push_back(std::move(f));
          break;
        }
        case EventType::SequenceEnd:
        case EventType::MappingEnd: {
          Frame f = std::move(stack_.back());
          stack_.pop_back();
          f.node->EndOffset = e.end.offset;
          if (!f.anchor.empty()) anchors_[f.anchor] = Anchored{f.node, f.size};
          total_ -= f.size - 1;  // the children were counted as they completed
          err = complete(std::move(f.node), f.size, e);
          break;
        }
        default: break;
      }
    }
    if (err) {
      if (opts_.decoder) return err;
      convertErr = err;
      stopped = true;
    }
  }
  if (convertErr) return convertErr;
  if (!haveRoot_ || emptyBody_) {
    if (opts_.decoder) return NodePtr{};
    return Node::Map(std::string(path_), 1);
  }
  if (!opts_.decoder && root_->Kind != MapNode)
    return base::New(base::Sprintf("%s: the file must be a mapping of keys", path_));
  return root_;
}

}  // namespace

base::Result<NodePtr> buildTree(std::string_view raw, std::string_view path, BuildOptions opts) {
  Builder b(raw, path, opts);
  return b.Run();
}

base::Result<NodePtr> parseNode(std::string_view raw, std::string_view path) {
  return buildTree(raw, path, BuildOptions{});
}

base::Result<NodePtr> ParseText(std::string_view raw, std::string_view name) { return parseNode(raw, name); }

}  // namespace quorvelin::yamlx
