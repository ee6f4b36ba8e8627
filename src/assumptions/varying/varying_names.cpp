// Names: the attribute-name rules, the subject check on rule keys, and what
// an input reads of a record (attribute uses and built-in fields).
#include <algorithm>

#include "assumptions/varying/blockleaves.h"
#include "assumptions/varying/standard_decl.h"
#include "assumptions/varying/varying.h"
#include "base/strings.h"

namespace quorvelin::assumptions {

namespace {

const std::vector<std::string_view> valueRuleKeys = {"value", "from_inforce", "codes", "default", "apply"};
const std::vector<std::string_view> structureColumns = {"segment", "block", "entity"};

bool listed(std::string_view s, const std::vector<std::string_view>& words) {
  return std::find(words.begin(), words.end(), s) != words.end();
}


std::string joined(std::initializer_list<const std::vector<std::string_view>*> lists,
                   std::initializer_list<std::string_view> more = {}) {
  std::vector<std::string> all;
  for (const auto* l : lists)
    for (std::string_view w : *l) all.emplace_back(w);
  for (std::string_view w : more) all.emplace_back(w);
  return base::Join(all, ", ");
}

const char* patternMessage = "attribute name %q must be lower snake case (a-z, 0-9 and _, starting with a letter)";

}  // namespace

const std::vector<std::string_view>& ReservedRuleKeys() {
  static const std::vector<std::string_view> keys = [] {
    std::vector<std::string_view> k(builtinRuleKeys.begin(), builtinRuleKeys.end());
    k.insert(k.end(), valueRuleKeys.begin(), valueRuleKeys.end());
    return k;
  }();
  return keys;
}

base::Error CheckAttributeName(std::string_view name) {
  if (!base::IsLowerSnakeCase(name)) return base::Errorf(patternMessage, name);
  if (listed(name, structureColumns))
    return base::Errorf("attribute name %q is a reserved column: block, entity and segment are the structure's (VB01_2c)",
                        name);
  if (listed(name, builtinRuleKeys) || listed(name, valueRuleKeys))
    return base::Errorf("attribute name %q is a reserved rule key (%s)", name,
                        joined({&builtinRuleKeys, &valueRuleKeys}));
  if (listed(name, holdingRuleKeys) || name == "from_holdings")
    return base::Errorf("attribute name %q is a holding rule's key (%s, %s)", name, joined({&holdingRuleKeys}),
                        "from_holdings");
  return {};
}

base::Error CheckHoldingAttributeName(std::string_view name) {
  static const std::vector<std::string_view> reserved = {"value", "from_holdings", "codes", "default", "apply"};
  if (!base::IsLowerSnakeCase(name)) return base::Errorf(patternMessage, name);
  if (listed(name, structureColumns))
    return base::Errorf("attribute name %q is a reserved column: map it as the Segment field", name);
  if (listed(name, holdingRuleKeys) || listed(name, reserved))
    return base::Errorf("attribute name %q is a reserved rule key (%s)", name, joined({&holdingRuleKeys, &reserved}));
  if (listed(name, builtinRuleKeys) || name == "from_inforce")
    return base::Errorf("attribute name %q is a policy rule's key (%s, %s)", name, joined({&builtinRuleKeys}),
                        "from_inforce");
  return {};
}

base::Error checkReadName(const varyingCore& v, std::string_view name) {
  return v.holdings ? CheckHoldingAttributeName(name) : CheckAttributeName(name);
}

base::Error wrongSubject(const varyingCore& v, std::string_view key) {
  if (v.holdings && (listed(key, builtinRuleKeys) || key == "from_inforce"))
    return base::Errorf(
        "%s is a policy field; holding rules match kind, rating, sector, portfolio, statement_schedule or a holdings "
        "attribute (and read %s)",
        key, "from_holdings");
  if (!v.holdings && (listed(key, holdingRuleKeys) || key == "from_holdings"))
    return base::Errorf(
        "%s is a holding field; policy rules match sex, issue_age, plan, uw_class, smoker, cohort or an in-force "
        "attribute (and read %s)",
        key, "from_inforce");
  return {};
}

base::Error takesFromInforceError(const varyingCore& v) {
  return base::Errorf("%s takes %s only for a number or a list by policy year; for text use codes (%s with codes)",
                      v.path, v.readKey(), v.readKey());
}

std::vector<std::string> builtinNames(const varyingCore& v, ruleList rules) {
  std::vector<std::string> out;
  if (v.holdings) {
    for (std::string_view k : holdingRuleKeys) {
      for (size_t i = 0; i < rules.size(); ++i) {
        if (rules[i].when.attrs.contains(std::string(k))) {
          out.emplace_back(k);
          break;
        }
      }
    }
    return out;
  }
  auto any = [&](auto&& uses) {
    for (size_t i = 0; i < rules.size(); ++i)
      if (uses(rules[i].when)) return true;
    return false;
  };
  if (any([](const match& m) { return m.sex.has_value(); })) out.emplace_back("sex");
  if (any([](const match& m) { return m.ageMax >= 0; })) out.emplace_back("issue_age");
  if (any([](const match& m) { return !m.plans.empty(); })) out.emplace_back("plan_code");
  if (any([](const match& m) { return !m.classes.empty(); })) out.emplace_back("uw_class");
  if (any([](const match& m) { return m.smoker.has_value(); })) out.emplace_back("smoker");
  if (any([](const match& m) { return !m.cohorts.empty(); })) out.emplace_back("cohort");
  return out;
}

std::vector<AttributeUse> attributeUses(const varyingCore& v, ruleList rules) {
  std::vector<AttributeUse> out;
  const std::string& key = v.Key();
  auto add = [&](std::string attr, bool fromInforce, bool range) {
    AttributeUse u;
    u.Key = key;
    u.Attribute = std::move(attr);
    u.FromInforce = fromInforce;
    u.Range = range;
    if (std::find(out.begin(), out.end(), u) == out.end()) out.push_back(std::move(u));
  };
  if (v.table) {
    // The table's key columns stand for the rules it became.
    for (AttributeUse& u : tableUses(*v.table))
      if (std::find(out.begin(), out.end(), u) == out.end()) out.push_back(std::move(u));
  }
  // Keyed standard tables inside a rule's fixed value read their key columns.
  for (size_t i = 0; i < rules.size(); ++i)
    if (const void* value = rules.value(i))
      for (const stdTabled* t : standardTablesIn(*rules.valueType, value))
        for (AttributeUse& u : t->uses())
          if (std::find(out.begin(), out.end(), u) == out.end()) out.push_back(std::move(u));
  if (!v.table) {
    for (size_t i = 0; i < rules.size(); ++i) {
      const ruleCore& r = rules[i];
      for (const auto& [attr, texts] : r.when.attrs) {
        if (v.holdings && listed(attr, holdingRuleKeys)) continue;
        add(attr, false, false);
      }
      for (const auto& [attr, range] : r.when.ranges) add(attr, false, true);
      if (!r.from.empty()) add(r.from, true, false);
      if (!r.leaves) continue;
      for (const leafRead& leaf : *r.leaves) {
        // A leaf reading its own table (or rules) reads what that input reads.
        std::vector<AttributeUse> inner;
        if (leaf.table) inner = leaf.table->attributeUses();
        else if (leaf.vtable) inner = leaf.vtable->attributeUses();
        else if (!leaf.from.empty()) {
          AttributeUse u;
          u.Key = key + "." + leaf.key;
          u.Attribute = leaf.from;
          u.FromInforce = true;
          inner.push_back(std::move(u));
        }
        for (AttributeUse& u : inner)
          if (std::find(out.begin(), out.end(), u) == out.end()) out.push_back(std::move(u));
      }
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const AttributeUse& a, const AttributeUse& b) {
    if (a.Attribute != b.Attribute) return a.Attribute < b.Attribute;
    if (a.FromInforce != b.FromInforce) return !a.FromInforce;
    if (a.Range != b.Range) return !a.Range;
    return a.Key < b.Key;
  });
  return out;
}

void settlePath(varyingCore& v, ruleList rules) {
  if (v.fromTable || !v.rowTables.empty()) return;
  for (size_t i = 0; i < rules.size(); ++i)
    if (rules[i].row && rules[i].row->pending) return;
  if (!attributeUses(v, rules).empty() || !builtinNames(v, rules).empty()) return;
  v.path.clear();
}

bool isFlat(ruleList rules) {
  if (rules.size() != 1) return false;
  const ruleCore& r = rules[0];
  return r.when.none() && r.from.empty() && !r.leaves && r.tkind == 0 && !r.grid;
}

bool readsInforce(ruleList rules) {
  for (size_t i = 0; i < rules.size(); ++i)
    if (!rules[i].from.empty() || rules[i].leaves) return true;
  return false;
}

}  // namespace quorvelin::assumptions
