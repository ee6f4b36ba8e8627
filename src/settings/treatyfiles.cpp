#include "settings/treatyfiles.h"

#include <algorithm>

#include "base/format.h"
#include "base/strconv.h"
#include "base/strings.h"
#include "platform/json_writer.h"
#include "settings/settings.h"
#include "yamlx/decode.h"
#include "yamlx/node.h"

namespace quorvelin::projection {

namespace {

base::Error writeYAMLValueJSON(const yamlx::Node& n, platform::JSONWriter& w) {
  switch (n.Kind) {
    case yamlx::NullNode:
      w.null();
      return {};
    case yamlx::SeqNode:
      w.beginArray();
      for (const yamlx::NodePtr& item : n.Items) {
        if (!item) {
          w.null();
          continue;
        }
        if (base::Error e = writeYAMLValueJSON(*item, w); !e.ok()) return e;
      }
      w.endArray();
      return {};
    case yamlx::MapNode: {
      std::vector<size_t> order(n.Keys.size());
      for (size_t i = 0; i < order.size(); ++i) order[i] = i;
      std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return n.Keys[a] < n.Keys[b]; });
      w.beginObject();
      for (size_t i : order) {
        w.key(n.Keys[i]);
        if (!n.Values[i]) {
          w.null();
          continue;
        }
        if (base::Error e = writeYAMLValueJSON(*n.Values[i], w); !e.ok()) return e;
      }
      w.endObject();
      return {};
    }
    case yamlx::ScalarNode:
      break;
  }
  if (n.IsStr) {
    w.string(n.Str);
    return {};
  }
  // A plain scalar reads as a generic YAML reader types it: underscores
  // in numbers are digit separators.
  std::string plain = n.Raw;
  switch (n.Tag()) {
    case yamlx::ScalarTag::Null:
      w.null();
      return {};
    case yamlx::ScalarTag::Bool:
      w.boolean(base::ToLower(n.Raw) == "true");
      return {};
    case yamlx::ScalarTag::Int: {
      plain.erase(std::remove(plain.begin(), plain.end(), '_'), plain.end());
      if (base::Result<int64_t> i = base::ParseInt(plain, 0, 64); i) {
        w.integer(*i);
        return {};
      }
      if (base::Result<uint64_t> u = base::ParseUint(plain, 0, 64); u) {
        w.unsignedInteger(*u);
        return {};
      }
      break;
    }
    case yamlx::ScalarTag::Float:
    case yamlx::ScalarTag::Inf:
    case yamlx::ScalarTag::NaN:
      break;
    case yamlx::ScalarTag::Str:
      w.string(n.Raw);
      return {};
  }
  plain.erase(std::remove(plain.begin(), plain.end(), '_'), plain.end());
  const std::string lower = base::ToLower(plain);
  double v = 0;
  if (lower == ".nan") {
    v = std::numeric_limits<double>::quiet_NaN();
  } else if (lower == ".inf" || lower == "+.inf") {
    v = std::numeric_limits<double>::infinity();
  } else if (lower == "-.inf") {
    v = -std::numeric_limits<double>::infinity();
  } else if (base::Result<double> f = base::ParseFloat(plain); f) {
    v = *f;
  } else {
    w.string(n.Raw);  // a number too large for any type stays its text
    return {};
  }
  return w.number(v);
}

// One list entry: a text, else a map entry; then each override's JSON.
base::Error decodeTreatyEntry(const yamlx::Node& n, yamlx::Decoder& d, treatyEntry& out) {
  if (n.Kind == yamlx::NullNode) {
    out.text = "";
    return {};
  }
  if (n.Kind == yamlx::ScalarNode) {
    std::string text;
    if (base::Error e = d.decode(n, text); !e.ok()) return e;
    out.text = std::move(text);
    return {};
  }
  if (base::Error e = d.decode(n, out.entry); !e.ok()) return e;
  const yamlx::Node* overrides = n.Get("allowance_overrides");
  if (overrides == nullptr || overrides->Kind != yamlx::MapNode) return {};
  for (size_t i = 0; i < overrides->Keys.size(); ++i) {
    const std::string& name = overrides->Keys[i];
    base::Result<std::string> text = overrides->Values[i] ? yamlValueJSON(*overrides->Values[i]) : std::string("null");
    if (!text) return base::Errorf("allowance_overrides: treaty %s: %w", name, text.error());
    out.overrideText[name] = std::move(*text);
  }
  return {};
}

}  // namespace

base::Result<std::string> yamlValueJSON(const yamlx::Node& node) {
  platform::JSONWriter w;
  if (base::Error e = writeYAMLValueJSON(node, w); !e.ok()) return std::unexpected(e);
  return w.text();
}

base::Error ReinsuranceKey::decodeYAML(const yamlx::Node& n, yamlx::Decoder& d) {
  *this = ReinsuranceKey{};
  if (n.Kind == yamlx::NullNode) return {};
  if (n.Kind == yamlx::ScalarNode) return d.decode(n, one);
  auto refuse = [](const base::Error& cause) {
    return base::Errorf(
        "reinsurance: give a treaty file, or a list of treaty files (each a path, or {file, allowance_overrides}): %w",
        cause);
  };
  if (n.Kind != yamlx::SeqNode) return refuse(d.errorAt(n, "reinsurance takes a text or a list, not a block of keys"));
  listForm = true;
  for (const yamlx::NodePtr& item : n.Items) {
    treatyEntry e;
    if (item) {
      if (base::Error err = decodeTreatyEntry(*item, d, e); !err.ok()) {
        *this = ReinsuranceKey{};
        return refuse(err);
      }
    } else {
      e.text = "";
    }
    list.push_back(std::move(e));
  }
  return {};
}

std::vector<TreatyFile> buildTreatyFiles(const std::optional<ReinsuranceKey>& key,
                                         const std::function<std::string(std::string_view)>& resolve,
                                         std::string_view where, std::vector<base::Error>& errs) {
  std::vector<TreatyFile> out;
  if (!key) return out;
  if (!key->listForm) {
    const std::string file = base::TrimSpace(key->one);
    if (file.empty() || file == "none") return out;
    out.push_back(TreatyFile{.Path = resolve(file), .AllowanceOverrides = {}, .OverrideText = {}});
    return out;
  }
  for (size_t i = 0; i < key->list.size(); ++i) {
    const treatyEntry& e = key->list[i];
    const std::string at = base::Sprintf("%s: reinsurance[%d]", where, i);
    std::string file;
    if (e.text) {
      file = *e.text;
    } else if (e.entry.File) {
      file = *e.entry.File;
    } else {
      errs.push_back(base::Errorf("%s: file is missing (the treaty file)", at));
      continue;
    }
    file = base::TrimSpace(file);
    if (file.empty() || file == "none") {
      errs.push_back(base::Errorf(
          "%s: %q is not a treaty file (leave it out of the list; an empty list is not reinsured)", at, file));
      continue;
    }
    TreatyFile t{.Path = resolve(file), .AllowanceOverrides = {}, .OverrideText = {}};
    for (const auto& [name, value] : e.entry.AllowanceOverrides) t.AllowanceOverrides[base::TrimSpace(name)] = value;
    for (const auto& [name, text] : e.overrideText) t.OverrideText[base::TrimSpace(name)] = text;
    out.push_back(std::move(t));
  }
  return out;
}

std::string ReinsuranceFile(const Line& line) {
  return line.Reinsurance.size() == 1 ? line.Reinsurance.front().Path : std::string();
}

std::vector<std::string> ReinsurancePaths(const Line& line) {
  std::vector<std::string> paths;
  paths.reserve(line.Reinsurance.size());
  for (const TreatyFile& t : line.Reinsurance) paths.push_back(t.Path);
  return paths;
}

}  // namespace quorvelin::projection
