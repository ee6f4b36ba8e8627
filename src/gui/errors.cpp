#include "gui/errors.h"

#include <mutex>

#include "base/strings.h"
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
};

// Built once; concurrent first callers wait for the one build.
const rewordPatterns& patterns() {
  static std::once_flag once;
  static const rewordPatterns* p = nullptr;
  std::call_once(once, [] { p = new rewordPatterns(); });
  return *p;
}

std::string replaceAllText(std::string s, std::string_view from, std::string_view to) {
  size_t at = 0;
  while ((at = s.find(from, at)) != std::string::npos) {
    s.replace(at, from.size(), to);
    at += to.size();
  }
  return s;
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
  message m;
  m.text = std::move(s);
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
