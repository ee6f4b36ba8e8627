#include "engine/group.h"

#include <bit>
#include <cstring>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "base/fields.h"
#include "base/format.h"
#include "base/io.h"
#include "base/strconv.h"
#include "modelpoint/products.h"
#include "settings/units.h"

namespace quorvelin::engine {

namespace {

// The group key of a record as bytes: every value that takes part in
// grouping, each written so that no two different values give the same
// bytes (texts and lists carry their lengths). Equal bytes are equal keys.
class keyWriter {
 public:
  std::string out;

  void u64(uint64_t v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); }
  void text(std::string_view s) {
    u64(s.size());
    out.append(s);
  }
  void f64(double d) {
    if (d == 0) d = 0;  // -0 and +0 are one value
    u64(std::bit_cast<uint64_t>(d));
  }
  void value(const base::TypeDesc& t, const void* p) {
    switch (t.kind) {
      case base::FieldKind::Bool: out.push_back(*static_cast<const bool*>(p) ? '\1' : '\0'); return;
      case base::FieldKind::Signed:
      case base::FieldKind::Unsigned: out.append(static_cast<const char*>(p), t.width); return;
      case base::FieldKind::Float:
        if (t.width == sizeof(double)) {
          f64(*static_cast<const double*>(p));
        } else {
          f64(static_cast<double>(*static_cast<const float*>(p)));
        }
        return;
      case base::FieldKind::String: text(*static_cast<const std::string*>(p)); return;
      case base::FieldKind::Vector: {
        const size_t n = t.size(p);
        u64(n);
        for (size_t i = 0; i < n; ++i) {
          if (t.bits) {
            out.push_back(t.getBit(p, i) ? '\1' : '\0');
          } else {
            value(*t.elem, t.citem(p, i));
          }
        }
        return;
      }
      case base::FieldKind::Array:
        for (size_t i = 0; i < t.length; ++i) value(*t.elem, t.citem(p, i));
        return;
      case base::FieldKind::Optional:
      case base::FieldKind::Pointer: {
        const void* q = t.get(p);
        out.push_back(q != nullptr ? '\1' : '\0');
        if (q != nullptr) value(*t.elem, q);
        return;
      }
      case base::FieldKind::Map:
        u64(t.size(p));
        if (t.forEach != nullptr) t.forEach(p, this, [](void* ctx, std::string_view k, const void* v) {
          auto* w = static_cast<keyWriter*>(ctx);
          w->text(k);
          (void)v;  // maps of the record hold texts only when they hold anything
        });
        return;
      case base::FieldKind::Record:
        for (const base::FieldInfo& f : t.fields().fields) value(*f.type, f.at(p));
        return;
      case base::FieldKind::Other:
        if (!t.trivial) throw base::InternalError("projection: a group key value of a type with no field list");
        out.append(static_cast<const char*>(p), t.self);
        return;
    }
  }
};

// The record's values that never take part in grouping, or that the key
// writes in its own way.
bool keyedApart(std::string_view key) {
  static constexpr std::string_view apart[] = {"source_row", "id",      "number_attributes", "block",
                                               "policy_count", "records", "new_issue",        "blank_zero",
                                               "attributes",   "riders"};
  for (std::string_view a : apart) {
    if (a == key) return true;
  }
  return false;
}

// What grouping needs of a policy's resolved basis.
struct groupBasis {
  base::Error err;
  bool fdaLinear = false;
  bool fiaLinear = false;
};

bool averagedAnnuity(const ModelPoint& mp, bool linear) {
  const projection::AccountValueTerms& av = mp.AccountValue;
  return linear && av.Value > 0 && !av.MinimumCashValue && mp.PremiumByPolicyYear.empty() && !av.GLWB.BenefitBase &&
         mp.PremiumMode == "single";
}

void addSpread(attributeSpread& spread, const ModelPoint& mp) {
  for (auto& [name, vals] : spread.values) {
    if (vals.size() > spreadValues) continue;
    vals.insert(std::string(assumptions::attrText(mp.Attrs.get(), name)));
  }
}

}  // namespace

std::string fiaShareKey(const projection::FIATerms& fia) {
  double sum = 0;
  for (double v : fia.Values) sum += v;
  const double n = static_cast<double>(fia.Values.size());
  std::string key;
  for (size_t i = 0; i < fia.Strategies.size() && i < fia.Values.size(); ++i) {
    const double share = sum > 0 ? fia.Values[i] / sum : 1 / n;
    key += fia.Strategies[i] + "=" + base::FormatFloat(share, 'g', -1) + "|";
  }
  return key;
}

attributeSpread newAttributeSpread(const assumptions::Attributes& attrs) {
  attributeSpread s;
  for (const assumptions::AttributeUse& u : attrs.Uses) {
    std::vector<std::string>& keys = s.reads[u.Attribute];
    if (std::find(keys.begin(), keys.end(), u.Key) == keys.end()) keys.push_back(u.Key);
    s.values[u.Attribute];
  }
  return s;
}

void attributeSpread::add(const ModelPoint& mp) { addSpread(*this, mp); }

std::vector<std::string> attributeSpread::warnings(int64_t records) const {
  std::vector<std::string> out;
  for (const auto& [name, vals] : values) {
    const size_t n = vals.size();
    if (n <= 1 || !(n > spreadValues || static_cast<double>(n) > 0.1 * static_cast<double>(records))) continue;
    const std::string count = n > spreadValues ? "more than 50" : std::to_string(n);
    for (const std::string& key : reads.at(name)) {
      out.push_back(base::Sprintf(
          "grouping is close to seriatim because %s reads in-force attribute %s (%s distinct values in %d records)",
          key, name, count, records));
    }
  }
  return out;
}

std::tuple<int64_t, int64_t, bool> Engine::preparedDurations(ModelPoint& mp) const {
  const int64_t d = mp.DurationMonths, p = mp.PaidMonths;
  const bool newIssue = mp.NewIssue;
  const bool ok = !prepare(mp);
  const std::tuple<int64_t, int64_t, bool> got{mp.DurationMonths, mp.PaidMonths, ok};
  mp.DurationMonths = d;
  mp.PaidMonths = p;
  mp.NewIssue = newIssue;
  return got;
}

namespace {

struct groupMemo {
  std::unordered_map<policyKey, groupBasis, policyKeyHash> facts;
};

}  // namespace

// The record's group key into `key`, and whether it is averaged; an error
// when the key cannot be formed (the record then stands alone).
static base::Error groupKeyOf(const Engine& e, ModelPoint& mp, groupMemo& memo, std::string& key, bool& averaged) {
  const std::string& product = e.GetConfig().Product;
  std::string unit;
  if (e.Units() != nullptr) {
    QV_ASSIGN_OR_RETURN(unit, projection::UnitOf(e.Units(), mp));
  }
  const assumptions::Policy policy = e.policyOf(mp);
  const policyKey pk = policyKeyOf(policy);
  auto found = memo.facts.find(pk);
  groupBasis facts;
  if (found != memo.facts.end()) {
    facts = found->second;
  } else {
    base::Result<assumptions::PolicyBasis> pb = e.GetBasis().For(policy);
    if (!pb) {
      facts.err = pb.error();
    } else {
      // The contract terms of this version charge no minimum-cash-value
      // premium percentage and no policy fee: a resolved account-value
      // block is linear in the account value.
      facts.fdaLinear = product == "fda" && e.GetBasis().AccountValue.has_value();
      facts.fiaLinear = product == "fia" && e.GetBasis().FixedIndexedAnnuity.has_value();
    }
    if (memo.facts.size() < 4096) memo.facts.emplace(pk, facts);
  }
  if (facts.err) return facts.err;

  // The values the key writes otherwise than the record holds them; put
  // back below.
  const std::optional<base::Date> issue = mp.IssueDate;
  const int64_t duration = mp.DurationMonths, paid = mp.PaidMonths;
  const double modal = mp.ModalPremium, av = mp.AccountValue.Value;
  std::vector<double> fiaValues;
  averaged = false;
  int64_t keyPaid = 0;
  if (mp.IssueDate) {
    auto [d, p, ok] = e.preparedDurations(mp);
    const bool byDuration = projection::productOf(product).durationGrouping || !e.NonforfeitureBasis();
    if (ok && byDuration && !mp.Annuity.FirstPaymentDate) {
      mp.IssueDate.reset();
      mp.DurationMonths = d;
      keyPaid = p;
    }
  }
  mp.PaidMonths = keyPaid;
  std::string shares;
  if (product == "fda" && averagedAnnuity(mp, facts.fdaLinear)) averaged = true;
  if (product == "fia" && averagedAnnuity(mp, facts.fiaLinear) && mp.FIA.Values.size() == mp.FIA.Strategies.size()) {
    averaged = true;
    shares = fiaShareKey(mp.FIA);
    fiaValues = std::move(mp.FIA.Values);
    mp.FIA.Values.clear();
  }
  if (averaged) {
    mp.ModalPremium = 0;
    mp.AccountValue.Value = 0;
  }

  keyWriter w;
  w.out = std::move(key);
  w.out.clear();
  for (const base::FieldInfo& f : base::fieldTable<ModelPoint>().fields) {
    if (!keyedApart(f.key)) w.value(*f.type, f.at(&mp));
  }
  mp.IssueDate = issue;
  mp.DurationMonths = duration;
  mp.PaidMonths = paid;
  mp.ModalPremium = modal;
  mp.AccountValue.Value = av;
  if (!fiaValues.empty()) mp.FIA.Values = std::move(fiaValues);

  // Shared terms are one value only as one object.
  w.u64(reinterpret_cast<uintptr_t>(mp.Premium.get()));
  w.u64(reinterpret_cast<uintptr_t>(mp.Traditional.FacePattern.get()));
  // A withdrawing pool is the record's own.
  w.text(mp.AccountValue.GLWB.Withdrawing ? mp.ID : std::string());
  w.text(mp.Riders.text());
  for (const std::string& name : e.Attributes().Names()) {
    w.text(name);
    w.text(assumptions::attrText(mp.Attrs.get(), name));
  }
  w.text(unit);
  w.text(shares);
  w.out.push_back(averaged ? '\1' : '\0');
  key = std::move(w.out);
  return {};
}

namespace {

// One model point under construction.
struct group {
  ModelPoint mp;
  double count = 0, avSum = 0, premiumSum = 0;
  std::vector<double> fiaSums;
  bool averaged = false;
};

void startSums(group& g, const ModelPoint& mp) {
  g.count = mp.PolicyCount;
  g.avSum = mp.AccountValue.Value * mp.PolicyCount;
  g.premiumSum = mp.ModalPremium * mp.PolicyCount;
  g.fiaSums.clear();
  for (double v : mp.FIA.Values) g.fiaSums.push_back(v * mp.PolicyCount);
}

}  // namespace

base::Result<GroupedSource> Engine::Group(
    projection::Source& src, const std::function<bool(const ModelPoint&)>& keep,
    const std::function<base::Error(const std::string&, const std::string&)>& onRecord) const {
  GroupedSource out;
  out.onRecord_ = onRecord;
  out.spread_ = newAttributeSpread(Attributes());
  std::vector<group> groups;
  std::unordered_map<std::string, size_t> index;
  groupMemo memo;
  std::string key;
  for (;;) {
    if (static_cast<int64_t>(groups.size()) > groupGiveUpAt &&
        out.stats_.Records < 2 * static_cast<int64_t>(groups.size())) {
      out.stats_.GaveUp = true;
      out.rest_ = &src;
      break;
    }
    base::Result<ModelPoint> got = src.Next();
    if (!got) {
      if (base::Is(got.error(), base::ErrEOF())) break;
      return std::unexpected(got.error());
    }
    ModelPoint& mp = *got;
    const std::string id = onRecord ? mp.ID : std::string();
    out.stats_.Records += 1;
    if (mp.Records < 1) mp.Records = 1;
    out.spread_.add(mp);
    bool alone = keep && keep(mp);
    bool averaged = false;
    if (!alone && groupKeyOf(*this, mp, memo, key, averaged)) alone = true;
    size_t at = groups.size();
    if (!alone) {
      if (auto it = index.find(key); it != index.end()) at = it->second;
    }
    if (at == groups.size()) {
      group& g = groups.emplace_back();
      startSums(g, mp);
      g.averaged = averaged && !alone;
      g.mp = std::move(mp);
      if (!alone) index.emplace(key, at);
    } else {
      group& g = groups[at];
      g.mp.Records += mp.Records;
      g.count += mp.PolicyCount;
      g.avSum += mp.AccountValue.Value * mp.PolicyCount;
      g.premiumSum += mp.ModalPremium * mp.PolicyCount;
      for (size_t i = 0; i < g.fiaSums.size() && i < mp.FIA.Values.size(); ++i) {
        g.fiaSums[i] += mp.FIA.Values[i] * mp.PolicyCount;
      }
    }
    if (onRecord) QV_TRY(onRecord(id, groups[at].mp.ID));
  }
  out.points_.reserve(groups.size());
  for (group& g : groups) {
    if (g.mp.Records > 1) {
      g.mp.PolicyCount = g.count;
      if (g.averaged && g.count > 0) {
        g.mp.AccountValue.Value = g.avSum / g.count;
        g.mp.ModalPremium = g.premiumSum / g.count;
        if (!g.fiaSums.empty()) {
          for (size_t i = 0; i < g.fiaSums.size() && i < g.mp.FIA.Values.size(); ++i) {
            g.mp.FIA.Values[i] = g.fiaSums[i] / g.count;
          }
        }
      }
    }
    out.points_.push_back(std::move(g.mp));
  }
  out.stats_.ModelPoints = static_cast<int64_t>(out.points_.size());
  return out;
}

base::Result<ModelPoint> GroupedSource::Next() {
  if (next_ < points_.size()) return std::move(points_[next_++]);
  if (rest_ == nullptr) return std::unexpected(base::ErrEOF());
  base::Result<ModelPoint> got = rest_->Next();
  if (!got) return got;
  if (got->Records < 1) got->Records = 1;
  stats_.Records += 1;
  stats_.ModelPoints += 1;
  spread_.add(*got);
  if (onRecord_) QV_TRY(onRecord_(got->ID, got->ID));
  return got;
}

GroupStats GroupedSource::Stats() const {
  GroupStats s = stats_;
  s.Warnings = spread_.warnings(stats_.Records);
  return s;
}

}  // namespace quorvelin::engine
