#include "gui/errors.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <mutex>
#include <set>

#include "base/format.h"
#include "base/path.h"
#include "base/strings.h"
#include "gui/catalogue.h"
#include "modelpoint/products.h"
#include "modelpoint/record_catalogue.h"
#include "platform/regex.h"
#include "yamlx/errors.h"
#include "yamlx/wording.h"

namespace quorvelin::gui {

namespace {

struct rewordPatterns {
  platform::Regex deprecatedHint = platform::Regex::MustCompile(R"(\s*\(or the deprecated [^)]*\))");
  platform::Regex readsIndex = platform::Regex::MustCompile(R"(: reads index (\S+) from the index scenarios, so give )");
  platform::Regex readsTenor = platform::Regex::MustCompile(R"(reads a tenor, so give )");
  platform::Regex readsTenorN = platform::Regex::MustCompile(R"(reads tenor (\S+), so give )");
  platform::Regex needsScenario =
      platform::Regex::MustCompile(R"((?:, so give|: give) (projection\.scenarios\.(?:interest|index))\b)");
  platform::Regex cashflowID = platform::Regex::MustCompile(R"(cashflow_id (\S+) has)");
  platform::Regex usStatNoMethod = platform::Regex::MustCompile(
      R"(us_stat has no method for product ([a-z_]+)(?: yet \([^)]*\)|: not in this series \([^)]*\))?)");
  platform::Regex listItemKey =
      platform::Regex::MustCompile(R"(\b(?:[a-z_]+\.)*([a-z_]+)\[(\d+)\](?: \(([^)]*)\))?((?:\.[a-z_]+)+))");
  platform::Regex chooseKey =
      platform::Regex::MustCompile(R"((?:: choose |^choose |; choose )(projection\.scenarios\.(?:interest|index))\b)");
  platform::Regex quotedColumn = platform::Regex::MustCompile(R"(column "[^"]*")");
  platform::Regex fileMessage = platform::Regex::MustCompile(R"(cannot be (found|read))");
};

// The key-places table and what is built with it. Each subsystem whose
// pages edit keys adds its step to `build` in place.
struct keyPlaceTables {
  std::map<std::string, keyPlace, std::less<>> places;
  std::set<std::string, std::less<>> optionValues;
  std::vector<std::string> blockPrefixes;  // each ending in ".", longest first

  void add(std::string_view key, std::string_view label, std::string_view where, std::string_view href) {
    if (key.empty() || label.empty()) return;
    places.try_emplace(std::string(key), keyPlace{std::string(label), std::string(where), std::string(href)});
  }

  void build() {
    for (const projection::fieldDef& f : projection::inforceFields())
      add(f.name, f.label, "on Policies \u203a In-force file", "#/product/{line}/policies/inforce");
    for (std::string_view code : projection::ProductTypes) {
      for (const std::string& block : projection::productOf(code).required) {
        const std::string prefix = block + ".";
        if (std::find(blockPrefixes.begin(), blockPrefixes.end(), prefix) == blockPrefixes.end())
          blockPrefixes.push_back(prefix);
      }
    }
    std::stable_sort(blockPrefixes.begin(), blockPrefixes.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  }
};

// Built once; concurrent first callers wait for the one build.
const rewordPatterns& patterns() {
  static std::once_flag once;
  static const rewordPatterns* p = nullptr;
  std::call_once(once, [] { p = new rewordPatterns(); });
  return *p;
}

const keyPlaceTables& messageKeyPlaces() {
  static std::once_flag once;
  static const keyPlaceTables* t = nullptr;
  std::call_once(once, [] {
    auto* built = new keyPlaceTables();
    built->build();
    t = built;
  });
  return *t;
}

// What one item of a list is called in messages, by the list's key.
std::string_view itemWord(std::string_view listKey) {
  static const std::pair<std::string_view, std::string_view> words[] = {
      {"strategies", "strategy"},
      {"secondary_guarantees", "secondary guarantee"},
      {"riders", "rider"},
      {"glwb", "income rider"},
      {"survival_benefits", "survival benefit"},
      {"treaties", "treaty"},
      {"templates", "purchase template"},
      {"lines_of_business", "product"},
      {"asset_portfolios", "asset portfolio"},
  };
  for (auto [k, w] : words)
    if (k == listKey) return w;
  return "item";
}

std::string replaceAllText(std::string s, std::string_view from, std::string_view to) {
  size_t at = 0;
  while ((at = s.find(from, at)) != std::string::npos) {
    s.replace(at, from.size(), to);
    at += to.size();
  }
  return s;
}

// Collects the references of one message, each key once.
struct refCollector {
  std::vector<messageRef> refs;
  void add(std::string_view key, const keyPlace& p) {
    for (const messageRef& r : refs)
      if (r.key == key) return;
    refs.push_back(messageRef{std::string(key), p.label, p.where, p.href});
  }
};

// Replaces each match of `re` in `s` by what `fn` gives for its groups
// (nullopt: the match stays as it is).
template <class F>
std::string replaceMatches(const platform::Regex& re, const std::string& s, F&& fn) {
  std::string out;
  size_t last = 0;
  for (auto [b, e] : re.FindAllIndex(s)) {
    std::vector<std::string_view> groups = re.FindSubmatch(std::string_view(s).substr(b, e - b));
    out.append(s, last, b - last);
    std::optional<std::string> r = fn(groups);
    out += r ? *r : s.substr(b, e - b);
    last = e;
  }
  out.append(s, last, std::string::npos);
  return out;
}

bool tokenChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '/' || c == '\\' || c == '-';
}

bool pathToken(std::string_view t) {
  if (t.find_first_of("/\\") != std::string_view::npos) return true;
  const size_t dot = t.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string ext = base::ToLower(t.substr(dot));
  for (std::string_view e : {".csv", ".tsv", ".txt", ".yml", ".yaml", ".json", ".xlsx", ".dat", ".prn", ".parquet"})
    if (ext == e) return true;
  return false;
}

bool onlyBlanks(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

// The text form and the title form of a message, keys turned into labels.
std::pair<std::string, std::string> messageWordsOf(const std::string& text, refCollector& refs, bool shorten) {
  struct token {
    size_t begin, end;
  };
  std::vector<token> tokens;
  for (size_t i = 0; i < text.size();) {
    if (!tokenChar(text[i])) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < text.size() && tokenChar(text[j])) ++j;
    size_t end = j;
    while (end > i && text[end - 1] == '.') --end;
    if (end > i) tokens.push_back({i, end});
    i = j;
  }
  std::string textForm, titleForm;
  size_t pos = 0;
  size_t first = 0;
  if (shorten && tokens.size() >= 2 && tokens[0].begin == 0) {
    const std::string_view t0 = std::string_view(text).substr(0, tokens[0].end);
    const std::string_view t1 = std::string_view(text).substr(tokens[1].begin, tokens[1].end - tokens[1].begin);
    if (pathToken(t0) && text.compare(tokens[0].end, 2, ": ") == 0 && tokens[1].begin == tokens[0].end + 2 &&
        (pathToken(t1) || placeOf(t1))) {
      titleForm = text.substr(0, tokens[1].begin);
      pos = tokens[1].begin;
      first = 1;
    }
  }
  const keyPlaceTables& tables = messageKeyPlaces();
  for (size_t k = first; k < tokens.size(); ++k) {
    const token& t = tokens[k];
    const std::string between = text.substr(pos, t.begin - pos);
    textForm += between;
    titleForm += between;
    const std::string tok = text.substr(t.begin, t.end - t.begin);
    pos = t.end;
    // The rest of a web address ("https://host/doc") is no file path:
    // cutting it to its last element would garble the address.
    const bool webAddress = t.begin > 0 && text[t.begin - 1] == ':' && tok.starts_with("//");
    if (webAddress) {
      textForm += tok;
      titleForm += tok;
      continue;
    }
    if (pathToken(tok)) {
      titleForm += tok;
      textForm += shorten ? base::filepath::Base(replaceAllText(tok, "\\", "/")) : tok;
      continue;
    }
    std::optional<keyPlace> place = placeOf(tok);
    const bool hasDot = tok.find('.') != std::string::npos;
    const bool hasUnderscore = tok.find('_') != std::string::npos;
    const bool keep = !place || !(hasDot || hasUnderscore) || (hasUnderscore && !hasDot && tables.optionValues.contains(tok));
    if (keep) {
      textForm += tok;
      titleForm += tok;
      continue;
    }
    const bool quoted = t.begin > 0 && text[t.begin - 1] == '"';
    textForm += labelInSentence(place->label, quoted || onlyBlanks(textForm));
    titleForm += labelInSentence(place->label, quoted || onlyBlanks(titleForm));
    refs.add(tok, *place);
  }
  const std::string rest = text.substr(pos);
  textForm += rest;
  titleForm += rest;
  return {textForm, titleForm};
}

}  // namespace

base::Error notFound(base::Error err) { return httpError::Make(404, std::move(err)); }

std::vector<std::string> splitErr(const base::Error& err) {
  std::vector<std::string> out;
  if (!err) return out;
  std::vector<base::Error> parts = base::Unjoin(err);
  if (parts.size() == 1 && parts[0] == err) {
    out.push_back(err.Message());
    return out;
  }
  for (const base::Error& p : parts) {
    std::vector<std::string> sub = splitErr(p);
    out.insert(out.end(), sub.begin(), sub.end());
  }
  return out;
}

std::optional<keyPlace> placeOf(std::string_view key) {
  const keyPlaceTables& t = messageKeyPlaces();
  if (auto it = t.places.find(key); it != t.places.end()) return it->second;
  for (const std::string& prefix : t.blockPrefixes) {
    if (key.starts_with(prefix))
      if (auto it = t.places.find(key.substr(prefix.size())); it != t.places.end()) return it->second;
  }
  if (key.starts_with("projection."))
    if (auto it = t.places.find(key.substr(11)); it != t.places.end()) return it->second;
  return std::nullopt;
}

std::string labelInSentence(std::string_view label, bool sentenceStart) {
  if (sentenceStart || label.size() < 2) return std::string(label);
  if (label[1] >= 'A' && label[1] <= 'Z') return std::string(label);
  std::string out(label);
  if (out[0] >= 'A' && out[0] <= 'Z') out[0] = static_cast<char>(out[0] - 'A' + 'a');
  return out;
}

std::string decoderWords(std::string_view text) {
  static const std::pair<std::string_view, std::string_view> phrases[] = {
      {"string was used where mapping is expected",
       "this is not a description file (a line of text where its keys are expected)"},
      {"string was used where sequence is expected", "a single value where a list is expected"},
      {"sequence was used where mapping is expected", "a list where keys are expected"},
      {"mapping was used where sequence is expected", "keys where a list is expected"},
  };
  std::string out;
  for (size_t i = 0; i < text.size();) {
    bool replaced = false;
    for (auto [from, to] : phrases) {
      if (text.substr(i).starts_with(from)) {
        out += to;
        i += from.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

message uiText(std::string_view line) {
  const rewordPatterns& p = patterns();
  std::string s = yamlx::ShortMessage(line);
  s = p.deprecatedHint.ReplaceAll(s, "");
  s = p.readsIndex.ReplaceAll(s, " reads index $1 from the index scenarios: choose ");
  s = p.readsTenor.ReplaceAll(s, "reads a scenario rate: choose ");
  s = p.readsTenorN.ReplaceAll(s, "reads the $1 scenario rate: choose ");
  s = p.needsScenario.ReplaceAll(s, ": choose $1");
  s = replaceAllText(s, "a floater needs the interest rate scenarios: choose", "a floater reads a scenario rate: choose");
  s = replaceAllText(s, "is a floater, so give", "is a floater, which reads a scenario rate: choose");
  s = p.cashflowID.ReplaceAll(s, "its cash flows ($1) have");
  s = replaceMatches(p.usStatNoMethod, s, [](const std::vector<std::string_view>& g) -> std::optional<std::string> {
    const std::string id(g[1]);
    return "the US statutory reserve method is not available for " + productLabel(id).value_or(id) +
           " in this version";
  });
  s = replaceAllText(s,
                     "a crediting earned_rate follows the portfolio's earned rate, so give a financials config (an "
                     "asset portfolio or a NIER), not -financials none",
                     "a product's crediting follows the portfolio's earned rate: choose financial statements with an "
                     "asset portfolio or a fixed earned rate");
  s = decoderWords(s);
  refCollector refs;
  s = replaceMatches(p.listItemKey, s, [&](const std::vector<std::string_view>& g) -> std::optional<std::string> {
    std::string key = std::string(g[1]) + "[]" + std::string(g[4]);
    std::optional<keyPlace> place = placeOf(key);
    while (!place && key.find('.') != std::string::npos) {
      key = key.substr(0, key.rfind('.'));
      place = placeOf(key);
    }
    if (!place || key.ends_with("[]")) return std::nullopt;
    refs.add(key, *place);
    std::string who;
    if (g[3].data() != nullptr) {
      who = std::string(g[3]);
    } else {
      int64_t index = 0;
      std::from_chars(g[2].data(), g[2].data() + g[2].size(), index);
      who = base::Sprintf("number %d", index + 1);
    }
    return place->label + " of " + std::string(itemWord(g[1])) + " " + who;
  });
  s = replaceMatches(p.chooseKey, s, [&](const std::vector<std::string_view>& g) -> std::optional<std::string> {
    const std::string key(g[1]);
    std::optional<keyPlace> place = placeOf(key);
    if (!place) return std::nullopt;
    refs.add(key, *place);
    std::string whole(g[0]);
    std::string words = labelInSentence(place->label, false);
    if (!place->where.empty()) words += " " + place->where;
    return whole.substr(0, whole.size() - key.size()) + words;
  });
  std::vector<std::string> columns;
  s = replaceMatches(p.quotedColumn, s, [&](const std::vector<std::string_view>& g) -> std::optional<std::string> {
    columns.emplace_back(g[0]);
    return std::string(1, '\0') + std::to_string(columns.size() - 1) + std::string(1, '\0');
  });
  auto [text, title] = messageWordsOf(s, refs, !p.fileMessage.Match(s));
  for (size_t i = 0; i < columns.size(); ++i) {
    const std::string mark = std::string(1, '\0') + std::to_string(i) + std::string(1, '\0');
    text = replaceAllText(text, mark, columns[i]);
    title = replaceAllText(title, mark, columns[i]);
  }
  message m;
  m.text = std::move(text);
  if (title != m.text) m.title = std::move(title);
  m.refs = std::move(refs.refs);
  return m;
}

std::vector<message> uiMessages(const base::Error& err) {
  std::vector<message> out;
  const bool fileError = base::As<yamlx::FileError>(err) != nullptr;
  for (const std::string& leaf : splitErr(err)) {
    std::vector<std::string> lines;
    if (fileError && leaf.find("cannot be") != std::string::npos) {
      lines.push_back(leaf);
    } else {
      const std::string shortened = yamlx::ShortMessage(leaf);
      for (std::string_view l : base::SplitLines(shortened)) lines.emplace_back(l);
    }
    for (const std::string& line : lines) {
      if (base::TrimSpace(line).empty()) continue;
      message m;
      if (line.find(" cannot be found") != std::string::npos || line.find(" cannot be read") != std::string::npos) {
        m.text = line;
      } else {
        m = uiText(line);
      }
      bool seen = false;
      for (const message& o : out) seen = seen || o.text == m.text;
      if (!seen) out.push_back(std::move(m));
    }
  }
  return out;
}

message uiMessage(const base::Error& err) {
  std::vector<message> all = uiMessages(err);
  if (all.empty()) return {};
  message m = all[0];
  for (size_t i = 1; i < all.size(); ++i) {
    const message& n = all[i];
    const std::string before = m.text;
    m.text += "; " + n.text;
    if (!m.title.empty() || !n.title.empty())
      m.title = (m.title.empty() ? before : m.title) + "; " + (n.title.empty() ? n.text : n.title);
    for (const messageRef& r : n.refs) {
      bool seen = false;
      for (const messageRef& o : m.refs) seen = seen || o.key == r.key;
      if (!seen) m.refs.push_back(r);
    }
  }
  return m;
}

checkResult failed(const base::Error& err) {
  checkResult c;
  c.ok = false;
  c.messages = uiMessages(err);
  for (const message& m : c.messages) c.errors.push_back(m.text);
  return c;
}

std::string statusError(const base::Error& err) {
  const std::string text = err.Message();
  const size_t nl = text.find('\n');
  if (text.find("internal error") != std::string::npos && nl != std::string::npos)
    return uiText(text.substr(0, nl)).text + " (the details are in the run log)";
  return uiMessage(err).text;
}

}  // namespace quorvelin::gui
