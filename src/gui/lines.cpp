#include "gui/lines.h"

#include <array>

#include "base/strings.h"
#include "platform/files.h"
#include "platform/json_writer.h"
#include "settings/settings.h"
#include "settings/treatyfiles.h"
#include "yamlx/decode.h"
#include "yamlx/extends.h"
#include "yamlx/strict_load.h"

namespace quorvelin::gui {

namespace {

constexpr std::array<std::string_view, 14> lineKeys = {
    "allow_duplicate_ids", "name",          "product",      "inforce",     "inforce_layout",
    "assumptions",         "reserves",      "nonforfeiture", "ledger",     "reinsurance",
    "new_business",        "new_sales_of",  "keep_records", "fund_by_deposit_year"};

bool knownLineKey(std::string_view key);

constexpr std::array<std::string_view, 5> formKeys = {"valuation_date", "horizon_years", "time_step",
                                                      "cash_flow_timing", "lines_of_business"};

// Writes a line form's fields as JSON: texts and switches as they are, the
// values kept as written through their YAML trees.
struct lineJSON {
  platform::JSONWriter& w;
  base::Error err;
  void operator()(std::string_view key, const bool& b, base::FieldTags tags = {}) {
    if (tags.omitempty && !b) return;
    w.key(key);
    w.boolean(b);
  }
  void operator()(std::string_view key, const std::string& s, base::FieldTags tags = {}) {
    if (tags.omitempty && s.empty()) return;
    w.key(key);
    w.string(s);
  }
  void operator()(std::string_view key, const std::optional<yamlx::AnyValue>& v, base::FieldTags = {}) {
    if (!v || !v->Tree) return;
    base::Result<std::string> text = projection::yamlValueJSON(*v->Tree);
    if (!text) {
      if (err.ok()) err = text.error();
      return;
    }
    w.key(key);
    w.raw(*text);
  }
};

// Keeps of `lines` (a list of line maps) only the keys a line form knows.
yamlx::NodePtr prunedLines(const yamlx::Node& lines) {
  yamlx::NodePtr copy = lines.clone();
  if (copy->Kind == yamlx::SeqNode) {
    for (yamlx::NodePtr& item : copy->Items) {
      if (!item || item->Kind != yamlx::MapNode) continue;
      for (size_t k = item->Keys.size(); k-- > 0;)
        if (!knownLineKey(item->Keys[k])) item->eraseKey(k);
    }
  }
  return copy;
}

struct linesDoc {
  std::vector<lineForm> lines;
  template <class V>
  void visitFields(V&& v) {
    v("lines_of_business", lines);
  }
};

bool knownLineKey(std::string_view key) {
  for (std::string_view k : lineKeys)
    if (k == key) return true;
  return false;
}

yamlx::NodePtr textList(const std::vector<std::string>& texts) {
  auto list = std::make_shared<yamlx::Node>();
  list->Kind = yamlx::SeqNode;
  for (const std::string& t : texts) list->Items.push_back(yamlx::Node::Text(t));
  return list;
}

}  // namespace

runner::RunFile defaultRunFile() {
  runner::RunFile rf;
  rf.Projection = "projection.yaml";
  rf.Reserves = "reserves/reserves.yaml";
  rf.Nonforfeiture = "nonforfeiture/preneed_us_snfl.yaml";
  rf.Financials = "financials.yaml";
  rf.Out = "../output";
  rf.PolicySummary = true;
  return rf;
}

std::pair<runner::RunFile, base::Error> loadRunFileOrDefault(const std::string& path) {
  base::Result<runner::RunFile> rf = runner::LoadRunFile(path);
  if (rf) return {std::move(*rf), {}};
  if (base::Is(rf.error(), platform::ErrNotExist())) return {defaultRunFile(), {}};
  return {runner::RunFile{}, rf.error()};
}

std::vector<std::string> treatyPaths(const yamlx::Node* value) {
  std::vector<std::string> out;
  if (value == nullptr) return out;
  auto add = [&](const yamlx::Node* n) {
    if (n == nullptr || n->Kind != yamlx::ScalarNode || !n->IsStr) return;
    std::string t = base::TrimSpace(n->Str);
    if (!t.empty()) out.push_back(std::move(t));
  };
  if (value->Kind == yamlx::SeqNode) {
    for (const yamlx::NodePtr& item : value->Items)
      add(item && item->Kind == yamlx::MapNode ? item->Get("file") : item.get());
  } else if (value->Kind == yamlx::ScalarNode && value->IsStr) {
    std::string t = base::TrimSpace(value->Str);
    if (!t.empty() && t != "none") out.push_back(std::move(t));
  }
  return out;
}

std::vector<std::string> treatyPaths(const std::optional<yamlx::AnyValue>& value) {
  return treatyPaths(value ? value->Tree.get() : nullptr);
}

std::vector<lineForm> inheritLines(const std::vector<lineForm>& lines) {
  std::vector<projection::Line> plain;
  plain.reserve(lines.size());
  for (const lineForm& f : lines) {
    projection::Line l;
    l.Name = f.Name;
    l.Product = f.Product;
    l.Inforce = f.Inforce;
    l.InforceLayout = f.InforceLayout;
    l.Assumptions = f.Assumptions;
    l.Reserves = f.Reserves;
    l.Nonforfeiture = f.Nonforfeiture;
    l.NewBusiness = f.NewBusiness;
    l.NewSalesOf = f.NewSalesOf;
    for (std::string& p : treatyPaths(f.Reinsurance)) {
      projection::TreatyFile t;
      t.Path = std::move(p);
      l.Reinsurance.push_back(std::move(t));
    }
    plain.push_back(std::move(l));
  }
  // A bad parent is the run's to report; the pages show the lines as they stand.
  base::Outcome<std::vector<projection::Line>> inherited = projection::InheritFromParents(plain);
  std::vector<lineForm> out = lines;
  if (!inherited.has_value()) return out;
  const std::vector<projection::Line>& got = inherited.value();
  for (size_t i = 0; i < out.size() && i < got.size(); ++i) {
    if (out[i].NewSalesOf.empty()) continue;
    out[i].Product = got[i].Product;
    out[i].InforceLayout = got[i].InforceLayout;
    out[i].Assumptions = got[i].Assumptions;
    out[i].Reserves = got[i].Reserves;
    out[i].Nonforfeiture = got[i].Nonforfeiture;
    std::vector<std::string> paths;
    for (const projection::TreatyFile& t : got[i].Reinsurance) paths.push_back(t.Path);
    out[i].Reinsurance.reset();
    if (!paths.empty()) out[i].Reinsurance = yamlx::AnyValue{textList(paths)};
  }
  return out;
}

std::pair<std::vector<lineForm>, base::Error> linesOfTree(const yamlx::Node& top) {
  auto doc = yamlx::Node::Map();
  if (const yamlx::Node* lines = top.Kind == yamlx::MapNode ? top.Get("lines_of_business") : nullptr)
    doc->set("lines_of_business", prunedLines(*lines), {});
  linesDoc d;
  base::Error err = doc->Decode(d);
  return {inheritLines(d.lines), err};
}

std::pair<std::vector<lineForm>, base::Error> linesOf(std::string_view bytes) {
  base::Result<yamlx::NodePtr> top = yamlx::ParseText(bytes, "");
  if (!top) return {{}, top.error()};
  if (!*top) return {{}, {}};
  return linesOfTree(**top);
}

std::vector<lineForm> mergedLines(const std::string& projection) {
  base::Result<yamlx::MergedTree> merged = yamlx::LoadMerged(projection, projection::SettingsPathKeys);
  if (!merged || !merged->tree) return {};
  auto [lines, err] = linesOfTree(*merged->tree);
  if (!err.ok()) return {};
  return lines;
}

std::pair<projectionForm, base::Error> readProjection(const std::string& path) {
  projectionForm form;
  base::Result<std::string> bytes = disk().Read(path);
  if (!bytes) return {form, bytes.error()};
  if (base::Error err = yamlx::CheckFinite(*bytes, path)) return {form, err};
  base::Result<yamlx::NodePtr> top = yamlx::ParseText(*bytes, path);
  if (!top) return {form, top.error()};
  auto doc = yamlx::Node::Map();
  if (*top && (*top)->Kind == yamlx::MapNode) {
    for (std::string_view key : formKeys) {
      const yamlx::Node* v = (*top)->Get(key);
      if (v == nullptr) continue;
      doc->set(std::string(key), key == "lines_of_business" ? prunedLines(*v) : v->clone(), {});
    }
  }
  base::Error err = doc->Decode(form);
  return {form, err};
}

base::Result<std::string> linesJSON(const std::vector<lineForm>& lines) {
  platform::JSONWriter w;
  lineJSON fields{w, {}};
  w.beginArray();
  for (lineForm l : lines) {
    w.beginObject();
    l.visitFields(fields);
    w.endObject();
  }
  w.endArray();
  if (!fields.err.ok()) return fields.err;
  return w.text();
}

std::pair<std::vector<lineForm>, base::Error> projectionLines(Files& fs, const std::string& path) {
  base::Result<std::string> bytes = fs.Read(path);
  if (!bytes) return {{}, bytes.error()};
  return linesOf(*bytes);
}

}  // namespace quorvelin::gui
