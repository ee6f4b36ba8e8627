// Decoding the parts of an input that do not depend on its value type:
// operators, rule lists, the keys of one rule, ranges, residual classes and
// the mapping form of a column read.
#include <algorithm>
#include <numeric>

#include "assumptions/varying/varying.h"
#include "base/strings.h"
#include "yamlx/checks.h"

namespace quorvelin::assumptions {

namespace {

// The node of a key that holds nothing stands for a blank value.
const yamlx::Node& nodeOrBlank(const yamlx::NodePtr& p) {
  static const yamlx::NodePtr blankNode = yamlx::Node::Null();
  return p ? *p : *blankNode;
}

bool isWord(std::string_view key, const std::vector<std::string_view>& words) {
  return std::find(words.begin(), words.end(), key) != words.end();
}

// The keys of a mapping in ascending byte order (as positions).
std::vector<size_t> keysInByteOrder(const yamlx::Node& m) {
  std::vector<size_t> order(m.Keys.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return m.Keys[a] < m.Keys[b]; });
  return order;
}

// One operator mapping: whether it is one, and its operator or error.
struct oneOp {
  bool isOp = false;
  yamlx::Op op;
  base::Error err;
};

oneOp readOneOp(const yamlx::Node& n, std::string_view key) {
  oneOp r;
  if (!yamlx::isOperatorMap(&n)) return r;
  r.isOp = true;
  if (n.Keys.size() != 1) {
    r.err = base::Errorf("%s: one operator per key (times or plus); chain files to combine", key);
    return r;
  }
  std::optional<double> x = yamlNumber(nodeOrBlank(n.Values[0]));
  if (!x) {
    r.err = base::Errorf("%s: %s: the operand must be one number", key, n.Keys[0]);
    return r;
  }
  r.op = yamlx::Op{n.Keys[0] == "times", *x, yamlx::FormatNumber(*x)};
  return r;
}


}  // namespace

bool isBlankNode(const yamlx::Node& n) {
  return n.Kind == yamlx::NullNode || (n.Kind == yamlx::ScalarNode && n.Tag() == yamlx::ScalarTag::Null);
}

std::string fromTableFile(const yamlx::Node& n) {
  if (n.Kind != yamlx::ScalarNode || !n.IsStr) return {};
  return base::TrimSpace(n.Str);
}

std::optional<double> yamlNumber(const yamlx::Node& n) {
  if (n.Kind != yamlx::ScalarNode) return std::nullopt;
  const yamlx::ScalarTag tag = n.Tag();
  if (tag != yamlx::ScalarTag::Int && tag != yamlx::ScalarTag::Float) return std::nullopt;
  yamlx::Decoder d;
  double x = 0;
  if (d.decode(n, x)) return std::nullopt;
  if (!std::isfinite(x)) return std::nullopt;
  return x;
}

opsFound opsOf(const yamlx::Node& n, std::string_view key) {
  opsFound r;
  if (n.Kind == yamlx::MapNode) {
    oneOp o = readOneOp(n, key);
    if (!o.isOp) return r;
    r.written = true;
    if (o.err) r.err = o.err;
    else r.ops.push_back(std::move(o.op));
    return r;
  }
  if (n.Kind != yamlx::SeqNode || n.Items.empty()) return r;
  std::vector<yamlx::Op> ops;
  for (const yamlx::NodePtr& item : n.Items) {
    oneOp o = readOneOp(nodeOrBlank(item), key);
    if (!o.isOp) return r;  // a list of values, not of operators
    if (o.err) {
      r.written = true;
      r.err = o.err;
      return r;
    }
    ops.push_back(std::move(o.op));
  }
  r.written = true;
  r.ops = std::move(ops);
  return r;
}

bool isRuleList(const yamlx::Node& n) {
  if (n.Kind != yamlx::SeqNode || n.Items.empty()) return false;
  const yamlx::Node& first = nodeOrBlank(n.Items[0]);
  if (first.Kind != yamlx::MapNode) return false;
  for (std::string_view k : {"value", "from_inforce", "from_holdings"})
    if (first.Find(k) >= 0) return true;
  // The fields of the list-valued value types: dated declarations, share bands.
  for (std::string_view k : {"from", "rate", "rate_on_bonuses", "pct", "per_1000", "to_age", "share"})
    if (first.Find(k) >= 0) return false;
  return true;
}

base::Result<std::vector<std::string>> decodeOneOrMany(const yamlx::Node& n, std::string_view key) {
  std::vector<std::string> out;
  if (isBlankNode(n)) return out;
  if (n.Kind == yamlx::ScalarNode) {
    out.push_back(base::TrimSpace(n.ScalarText()));
    return out;
  }
  if (n.Kind == yamlx::SeqNode) {
    for (const yamlx::NodePtr& item : n.Items) {
      const yamlx::Node& it = nodeOrBlank(item);
      if (isBlankNode(it)) out.emplace_back();
      else if (it.Kind == yamlx::ScalarNode) out.push_back(base::TrimSpace(it.ScalarText()));
      else return base::Errorf("%s must be one value or a list of values", key);
    }
    return out;
  }
  return base::Errorf("%s must be one value or a list of values", key);
}

base::Result<std::vector<yamlx::Op>> decodeApply(const yamlx::Node& n, yamlx::Decoder&) {
  if (n.Kind == yamlx::SeqNode && !n.Items.empty()) {
    opsFound o = opsOf(n, "apply");
    if (o.written) {
      if (o.err) return o.err;
      return std::move(o.ops);
    }
  }
  return base::Errorf("%s must be a list of operators ([{times: x}, {plus: y}])", "apply");
}

rangeFound decodeRange(const yamlx::Node& n, std::string_view key) {
  rangeFound r;
  if (n.Kind != yamlx::MapNode) return r;
  r.isRange = true;
  const std::string keys = base::Join({"between", "at_least", "at_most"}, ", ");
  for (const std::string& k : n.Keys) {
    if (!isWord(k, rangeKeys)) {
      r.err = base::Errorf("%s: unknown key %q in a range (give one of %s)", key, k, keys);
      return r;
    }
  }
  if (n.Keys.size() != 1) {
    r.err = base::Errorf("%s: give one of %s in a range, not %d", key, keys, n.Keys.size());
    return r;
  }
  const yamlx::Node& v = nodeOrBlank(n.Values[0]);
  const std::string& k = n.Keys[0];
  if (k == "between") {
    std::optional<double> lo, hi;
    if (v.Kind == yamlx::SeqNode && v.Items.size() == 2) {
      lo = yamlNumber(nodeOrBlank(v.Items[0]));
      hi = yamlNumber(nodeOrBlank(v.Items[1]));
    }
    if (!lo || !hi) {
      r.err = base::Errorf("%s: between must be two numbers, [lowest, highest]", key);
    } else if (*lo > *hi) {
      r.err = base::Errorf("%s: between [%s, %s] has its lowest above its highest", key, yamlx::FormatNumber(*lo),
                           yamlx::FormatNumber(*hi));
    } else {
      r.range = {*lo, *hi};
    }
    return r;
  }
  std::optional<double> x = yamlNumber(v);
  if (!x) {
    r.err = base::Errorf("%s: %s must be a number", key, k);
  } else if (k == "at_least") {
    r.range.lo = *x;
  } else {
    r.range.hi = *x;
  }
  return r;
}

ruleDecoded decodeRule(ruleCore& r, const yamlx::Node& item, const varyingCore& v, yamlx::Decoder& d,
                       const ruleValueHooks& hooks) {
  ruleDecoded out;
  std::vector<base::Error>& errs = out.errs;
  const std::string_view readKey = v.readKey();
  const bool tabled = item.Find("from_table") >= 0;
  bool hasValue = false, hasRead = false, readFailed = false;
  const yamlx::Node* deflt = nullptr;
  for (size_t i : keysInByteOrder(item)) {
    const std::string& key = item.Keys[i];
    const yamlx::Node& val = nodeOrBlank(item.Values[i]);
    if (base::Error e = wrongSubject(v, key)) {
      errs.push_back(e);
      continue;
    }
    if (tabled && (key == "from_table" || key == "between" || key == "past_last_row" || key == "past_last_column" ||
                   key == "apply")) {
      if (base::Error e = decodeRuleTable(v, r, key, val, d)) errs.push_back(e);
      continue;
    }
    if (key == "sex") {
      std::string s;
      if (base::Error e = d.decode(val, s)) {
        errs.push_back(e);
        continue;
      }
      base::Outcome<Sex> sex = ParseSex(s);
      if (sex.error()) errs.push_back(sex.error());
      r.when.sex = *sex;
    } else if (key == "issue_age") {
      std::vector<int64_t> ages;
      if (base::Error e = d.decode(val, ages)) {
        errs.push_back(e);
        continue;
      }
      if (ages.size() != 2 || ages[0] < 0 || ages[1] < ages[0] || ages[1] > std::numeric_limits<int>::max()) {
        errs.push_back(base::New("issue_age must be [min, max] with 0 <= min <= max"));
        continue;
      }
      r.when.ageMin = static_cast<int>(ages[0]);
      r.when.ageMax = static_cast<int>(ages[1]);
    } else if (key == "plan" || key == "cohort") {
      base::Result<std::vector<std::string>> texts = decodeOneOrMany(val, key);
      if (!texts) errs.push_back(texts.error());
      else (key == "plan" ? r.when.plans : r.when.cohorts) = std::move(*texts);
    } else if (key == "uw_class") {
      base::Result<std::vector<std::string>> texts = decodeOneOrMany(val, key);
      if (!texts) {
        errs.push_back(texts.error());
        continue;
      }
      for (const std::string& t : *texts) {
        base::Result<UWClass> c = ParseUWClass(t);
        if (c) r.when.classes.push_back(std::move(*c));
        else errs.push_back(c.error());
      }
    } else if (key == "smoker") {
      std::string s;
      if (base::Error e = d.decode(val, s)) {
        errs.push_back(e);
        continue;
      }
      base::Result<SmokerStatus> st = ParseSmokerStatus(s);
      if (!st) errs.push_back(st.error());
      r.when.smoker = st ? *st : SmokerStatus();
    } else if (isWord(key, holdingRuleKeys)) {
      base::Result<std::vector<std::string>> texts = decodeOneOrMany(val, key);
      if (!texts) {
        errs.push_back(texts.error());
        continue;
      }
      if (key == "kind")
        for (const std::string& t : *texts)
          if (!isWord(t, HoldingKinds)) errs.push_back(yamlx::ChoiceError("kind", t, HoldingKinds));
      r.when.attrs[key] = std::move(*texts);
    } else if (key == "value") {
      hasValue = true;
      if (isBlankNode(val)) r.blankValue = true;
      if (base::Error e = hooks.value(val)) errs.push_back(e);
    } else if (key == readKey) {
      hasRead = true;
      std::string s;
      if (base::Error e = d.decode(val, s)) {
        errs.push_back(e);
        readFailed = true;
        r.from.clear();
      } else {
        r.from = base::TrimSpace(s);
      }
    } else if (key == "default") {
      deflt = &val;
    } else if (key == "apply") {
      out.hasApply = true;
      base::Result<std::vector<yamlx::Op>> ops = decodeApply(val, d);
      if (ops) out.apply = std::move(*ops);
      else errs.push_back(ops.error());
    } else if (key == "codes") {
      errs.push_back(base::Errorf("codes goes in the mapping form, {%s: <attribute>, codes: {...}}, not in a rule",
                                  readKey));
    } else if (base::IsLowerSnakeCase(key)) {
      rangeFound rg = decodeRange(val, key);
      if (rg.isRange) {
        if (rg.err) errs.push_back(rg.err);
        else if (v.holdings)
          errs.push_back(base::Errorf(
              "%s: a range (between, at_least, at_most) matches an in-force number attribute; holding rules match "
              "exact values",
              key));
        else r.when.ranges[key] = rg.range;
        continue;
      }
      base::Result<std::vector<std::string>> texts = decodeOneOrMany(val, key);
      if (!texts) {
        errs.push_back(texts.error());
        continue;
      }
      for (const std::string& t : *texts)
        if (base::Result<double> x = yamlx::ParseFinite(t)) r.when.attrNums[key].push_back(*x);
      r.when.attrs[key] = std::move(*texts);
    } else {
      errs.push_back(base::Errorf("unknown key %q (%s's name is lower snake case)", key,
                                  v.holdings ? "a holdings attribute" : "an in-force attribute"));
    }
  }
  if (tabled && (hasValue || hasRead || deflt != nullptr)) {
    errs.push_back(base::Errorf("give %s alone: not with value, %s or default", "from_table", readKey));
    return out;
  }
  if (hasValue && hasRead) errs.push_back(base::Errorf("give value or %s, not both", readKey));
  if (!hasValue && !hasRead) r.blankValue = true;
  if (hasRead && !hasValue && !readFailed) {
    if (hooks.takesFromInforce) errs.push_back(hooks.takesFromInforce);
    else if (base::Error e = checkReadName(v, r.from)) errs.push_back(base::Errorf("%s: %w", readKey, e));
  }
  if (deflt != nullptr) {
    if (hasRead) {
      if (base::Error e = hooks.defaultValue(*deflt)) errs.push_back(e);
      else r.hasDefault = !isBlankNode(*deflt);
    } else {
      errs.push_back(base::Errorf("default goes with %s (the value for a blank %s cell)", readKey,
                                  v.holdings ? "holdings" : "in-force"));
    }
  }
  if (out.hasApply && !hasRead)
    errs.push_back(base::Errorf("%s goes with %s (the operators applied to each record's value)", "apply", readKey));
  return out;
}

std::vector<base::Error> residualRules(ruleList rules, std::span<const yamlx::NodePtr> items) {
  const size_t n = std::min(rules.size(), items.size());
  std::vector<char> residual(n, 0), standard(n, 0);
  bool any = false;
  for (size_t j = 0; j < n; ++j) {
    const yamlx::Node& item = nodeOrBlank(items[j]);
    const int at = item.Find("uw_class");
    if (at < 0) continue;
    base::Result<std::vector<std::string>> texts = decodeOneOrMany(nodeOrBlank(item.Values[at]), "uw_class");
    if (!texts) continue;
    for (const std::string& t : *texts) {
      if (isWord(normUWClass(t), residualNames)) {
        residual[j] = 1;
        any = true;
      } else if (base::Result<UWClass> c = ParseUWClass(t); c && *c == "standard") {
        standard[j] = 1;
      }
    }
  }
  std::vector<base::Error> errs;
  if (!any) return errs;
  auto word = [&](size_t i) { return residual[i] ? "residual standard" : "standard"; };
  for (size_t j = 1; j < n; ++j) {
    const match& wj = rules[j].when;
    for (size_t k = 0; k < j; ++k) {
      if (!((residual[k] && standard[j]) || (standard[k] && residual[j]))) continue;
      const match& wk = rules[k].when;
      bool within = std::all_of(wj.classes.begin(), wj.classes.end(), [&](const UWClass& c) {
        return std::find(wk.classes.begin(), wk.classes.end(), c) != wk.classes.end();
      });
      if (!within || !wj.sameBesidesClasses(wk)) continue;
      errs.push_back(base::Errorf(
          "rule %d can never match: rule %d names the class as %s and rule %d as %s, with the same conditions "
          "otherwise; residual standard is read as standard, so rule %d takes every policy rule %d would",
          j + 1, k + 1, word(k), j + 1, word(j), k + 1, j + 1));
      break;
    }
  }
  return errs;
}

base::Error sameApply(const varyingCore& v, std::span<const std::vector<yamlx::Op>> applies) {
  for (size_t i = 1; i < applies.size(); ++i) {
    const auto& a = applies[0];
    const auto& b = applies[i];
    bool same = a.size() == b.size();
    for (size_t k = 0; same && k < a.size(); ++k)
      same = a[k].Times == b[k].Times && a[k].Operand == b[k].Operand && a[k].Text == b[k].Text;
    if (!same)
      return base::Errorf("%s: every %s rule takes the same %s (the operators a file merged over this one applies)",
                          "apply", v.readKey(), "apply");
  }
  return {};
}

base::Result<inforceForm> readInforceForm(const varyingCore& v, const yamlx::Node& n, yamlx::Decoder& d,
                                          bool codesAllowed) {
  const std::string_view readKey = v.readKey();
  for (std::string_view k : {"from_inforce", "from_holdings"})
    if (n.Find(k) >= 0)
      if (base::Error e = wrongSubject(v, k)) return base::Errorf("%s: %w", v.path, e);
  for (const std::string& k : n.Keys) {
    if (k != readKey && k != "codes" && k != "default" && k != "apply")
      return base::Errorf(
          "%s: unknown key %q with %s (the keys are %s, codes and default; to read the value for some %s only, use "
          "a rule list)",
          v.path, k, readKey, readKey, v.holdings ? "holdings" : "policies");
  }
  inforceForm f;
  std::string attr;
  QV_TRY(d.decode(nodeOrBlank(n.Values[n.Find(readKey)]), attr));
  f.attribute = base::TrimSpace(attr);
  auto given = [&](std::string_view k) -> const yamlx::Node* {
    const int at = n.Find(k);
    if (at < 0) return nullptr;
    const yamlx::Node& x = nodeOrBlank(n.Values[at]);
    return isBlankNode(x) ? nullptr : &x;
  };
  const int codesAt = n.Find("codes");
  const bool codes = codesAt >= 0;
  if (!(v.holdings && codes && isWord(f.attribute, holdingRuleKeys)))
    if (base::Error e = checkReadName(v, f.attribute)) return base::Errorf("%s: %s: %w", v.path, readKey, e);
  f.deflt = given("default");
  f.apply = given("apply");
  if (!codes) return f;
  if (f.apply != nullptr)
    return base::Errorf("%s: %s goes with %s without codes (codes' values are scaled in place)", v.path, "apply",
                        readKey);
  if (!codesAllowed) return base::Errorf("%s takes codes only for a value that is one number or text", v.path);
  const yamlx::Node& c = nodeOrBlank(n.Values[codesAt]);
  if (!isBlankNode(c) && c.Kind != yamlx::MapNode) return d.kindError(c, yamlx::ExpectedKind::Map);
  if (isBlankNode(c) || c.Keys.empty())
    return base::Errorf("%s: codes is empty (give each code's value, {CODE: value, ...})", v.path);
  f.codes = &c;
  for (size_t i : keysInByteOrder(c)) f.codeList.emplace_back(c.Keys[i], c.Values[i].get());
  return f;
}

}  // namespace quorvelin::assumptions
