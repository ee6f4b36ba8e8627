#include "settings/keep.h"

#include <algorithm>
#include <cmath>

#include "base/format.h"
#include "base/io.h"
#include "base/strconv.h"
#include "base/strings.h"
#include "layout/field_errors.h"
#include "layout/reader.h"
#include "yamlx/decode.h"
#include "yamlx/errors.h"
#include "yamlx/node.h"
#include "yamlx/numbers.h"

namespace quorvelin::projection {

namespace {

constexpr std::string_view keepBlankWord = "(blank)";

std::string_view keepShown(const std::string& v) { return v.empty() ? keepBlankWord : std::string_view(v); }

bool keepListHolds(const std::vector<std::string>& list, std::string_view v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

// The test's words in a rule text: "_" written as a space.
std::string keepTestWords(std::string_view test) { return base::ReplaceAll(test, "_", " "); }

// The values of one list, or none with a problem for an entry that is no value.
std::vector<std::string> keepValues(std::string_view prefix, const std::vector<keepValue>& list,
                                    std::vector<base::Error>& errs) {
  std::vector<std::string> out;
  out.reserve(list.size());
  for (const keepValue& v : list) {
    if (!v.bad.empty()) {
      errs.push_back(base::Errorf("%s: %s is not a value (give text or a number)", prefix, v.bad));
      return {};
    }
    out.push_back(v.text);
  }
  return out;
}

}  // namespace

base::Error keepValue::decodeYAML(const yamlx::Node& node, yamlx::Decoder&) {
  text.clear();
  bad.clear();
  if (node.Kind == yamlx::SeqNode || node.Kind == yamlx::MapNode) {
    bad = yamlx::GenericText(node);
    return {};
  }
  if (node.Kind == yamlx::NullNode) return {};
  switch (node.Tag()) {
    case yamlx::ScalarTag::Null:
      return {};
    case yamlx::ScalarTag::Float:
      // A decimal in its shortest plain form: 1.0 is "1", 1e6 is "1000000".
      if (base::Result<double> f = base::ParseFloat(node.Raw, 64)) {
        text = base::FormatFloat(*f, 'f', -1);
        return {};
      }
      break;
    default:
      break;
  }
  text = yamlx::GenericText(node);
  return {};
}

// ---- rules -------------------------------------------------------------------------

std::string KeepRule::String() const {
  if (Test == "blank") return Field + (Blank ? " is blank" : " is not blank");
  if (Test == "in" || Test == "not_in") {
    std::string values;
    for (size_t i = 0; i < Values.size(); ++i) {
      if (i > 0) values += ", ";
      values += keepShown(Values[i]);
    }
    return base::Sprintf("%s %s %s", Field, keepTestWords(Test), values);
  }
  if (Test == "between") return base::Sprintf("%s between %v and %v", Field, Low, High);
  return base::Sprintf("%s %s %v", Field, keepTestWords(Test), Number);
}

std::string KeepRulesText(const std::vector<KeepRule>& rules) {
  std::string out;
  for (size_t i = 0; i < rules.size(); ++i) {
    if (i > 0) out += "; ";
    out += rules[i].String();
  }
  return out;
}

base::Result<bool> KeepRule::test(std::string_view line, std::string_view value) const {
  auto tagged = [this](base::Error err) {
    return std::unexpected(base::MakeError<layout::FieldError>(std::vector<std::string>{Field}, std::move(err)));
  };
  if (Test == "blank") return value.empty() == Blank;
  if (Test == "not_in") return !keepListHolds(Values, value);
  if (Test == "in") {
    if (keepListHolds(Values, value)) return true;
    if (keepListHolds(LeftOut, value)) return false;
    return tagged(base::Errorf("keep_records of line %s: %s value %s is in neither in nor left_out; decide it", line,
                               Field, value.empty() ? keepBlankWord : value));
  }
  if (value.empty()) {
    return tagged(
        base::Errorf("keep_records of line %s: %s is blank, and the rule %q tests a number", line, Field, String()));
  }
  base::Result<double> x = yamlx::ParseFinite(value);
  if (!x) {
    return tagged(base::Errorf("keep_records of line %s: %s %q is not a %s, and the rule %q tests a number", line,
                               Field, value, yamlx::Number(x.error()), String()));
  }
  if (Test == "above") return *x > Number;
  if (Test == "at_least") return *x >= Number;
  if (Test == "below") return *x < Number;
  if (Test == "at_most") return *x <= Number;
  if (Test == "between") return Low <= *x && *x <= High;
  throw base::InternalError("keep rule on " + Field + " has no test");
}

parsedKeepRules parseKeepRules(std::string_view where, const std::vector<keepRuleFile>& rules) {
  parsedKeepRules out;
  out.rules.reserve(rules.size());
  for (size_t n = 0; n < rules.size(); ++n) {
    const keepRuleFile& in = rules[n];
    const std::string p = base::Sprintf("%s: keep_records[%d]", where, n);
    KeepRule r;
    r.Field = base::TrimSpace(in.Field);
    if (r.Field.empty()) out.errs.push_back(yamlx::Missing(p + ".field"));

    std::vector<std::string_view> given;
    if (in.In) {
      given.push_back("in");
      r.Values = keepValues(p + ".in", *in.In, out.errs);
    }
    if (in.NotIn) {
      given.push_back("not_in");
      r.Values = keepValues(p + ".not_in", *in.NotIn, out.errs);
    }
    // More than one bound is refused below; the last one read stands meanwhile.
    const std::pair<std::string_view, const std::optional<double>*> bounds[] = {
        {"above", &in.Above}, {"at_least", &in.AtLeast}, {"below", &in.Below}, {"at_most", &in.AtMost}};
    // A bound that is not finite would compare false with every value, so the
    // rule would keep or leave out every row in silence.
    auto finiteBound = [&](std::string_view key, double v) {
      if (!std::isfinite(v)) out.errs.push_back(base::Errorf("%s.%s = %v %w", p, key, v, yamlx::ErrNotFinite()));
    };
    for (const auto& [name, bound] : bounds) {
      if (!bound->has_value()) continue;
      given.push_back(name);
      r.Number = **bound;
      finiteBound(name, r.Number);
    }
    if (in.Between) {
      given.push_back("between");
      if (in.Between->size() != 2) {
        out.errs.push_back(base::Errorf("%s.between: give [low, high]", p));
      } else {
        r.Low = (*in.Between)[0];
        r.High = (*in.Between)[1];
        finiteBound("between", r.Low);
        finiteBound("between", r.High);
        if (r.Low > r.High) {
          out.errs.push_back(base::Errorf("%s.between: low %v is above high %v", p, r.Low, r.High));
        }
      }
    }
    if (in.Blank) {
      given.push_back("blank");
      r.Blank = *in.Blank;
    }

    if (given.empty()) {
      std::vector<std::string> all(std::begin(KeepTests), std::end(KeepTests));
      out.errs.push_back(base::Errorf("%s: give one test (%s)", p, base::Join(all, ", ")));
    } else if (given.size() > 1) {
      std::vector<std::string> names(given.begin(), given.end());
      out.errs.push_back(base::Errorf("%s: give one test, not %s", p, base::Join(names, " and ")));
    } else {
      r.Test = given[0];
    }

    if (in.LeftOut) {
      if (given.size() == 1 && r.Test != "in") {
        out.errs.push_back(base::Errorf("%s: left_out is allowed only with in", p));
      } else {
        r.LeftOut = keepValues(p + ".left_out", *in.LeftOut, out.errs);
        if (r.Test == "in") {
          for (const std::string& v : r.LeftOut) {
            if (keepListHolds(r.Values, v)) {
              out.errs.push_back(base::Errorf("%s: %s is in both in and left_out", p, keepShown(v)));
            }
          }
        }
      }
    }
    out.rules.push_back(std::move(r));
  }
  return out;
}

base::Result<std::vector<KeepRule>> ParseKeepRecords(std::string_view yaml) {
  std::vector<keepRuleFile> written;
  if (base::Error err = yamlx::Decode(yaml, written)) return std::unexpected(base::Errorf("keep_records: %w", err));
  parsedKeepRules parsed = parseKeepRules("line", written);
  if (!parsed.errs.empty()) return std::unexpected(base::Join(std::move(parsed.errs)));
  return std::move(parsed.rules);
}

// ---- tallies and the keeper ----------------------------------------------------------

KeepTally newKeepTally(const std::vector<KeepRule>& rules, const InforceLayout& layout) {
  KeepTally t;
  t.LeftOut.assign(rules.size(), 0);
  for (const layout::field& fld : layout.Layout().fields()) {
    if (fld.kind != layout::Kind::Number) continue;
    t.Fields.push_back(fld.name);
    t.num.push_back(fld.num);
  }
  t.File.assign(t.Fields.size(), 0);
  t.KeptTotals.assign(t.Fields.size(), 0);
  return t;
}

void KeepTally::add(const layout::Row& row, keepOutcome outcome) {
  ++Read;
  switch (outcome.kind) {
    case keepOutcome::Kept:
      ++Kept;
      break;
    case keepOutcome::Undecided:
      ++Undecided;
      break;
    case keepOutcome::LeftOut:
      ++LeftOut.at(static_cast<size_t>(outcome.rule));
      break;
  }
  for (size_t i = 0; i < num.size(); ++i) {
    // A blank or a text that is no number adds nothing.
    const std::optional<double> x = row.Number(static_cast<size_t>(num[i]));
    if (!x) continue;
    File[i] += *x;
    if (outcome.kind == keepOutcome::Kept) KeptTotals[i] += *x;
  }
}

base::Result<keeper> newKeeper(std::string_view line, std::vector<KeepRule> rules, const InforceLayout& layout) {
  keeper k;
  k.line = std::string(line);
  k.tally = newKeepTally(rules, layout);
  const layout::Layout& l = layout.Layout();
  const std::vector<std::string> attrs = l.Attributes();
  std::vector<base::Error> errs;
  k.field.reserve(rules.size());
  for (const KeepRule& r : rules) {
    if (l.Maps(r.Field)) {
      k.field.push_back(fieldNumber(r.Field));
    } else if (std::find(attrs.begin(), attrs.end(), r.Field) != attrs.end()) {
      k.field.push_back(-1);
    } else {
      k.field.push_back(-1);
      errs.push_back(base::Errorf("line %s: keep_records: field %s is not in layout %s; declare it as an attribute",
                                  line, r.Field, l.Name));
    }
  }
  if (!errs.empty()) return std::unexpected(base::Join(std::move(errs)));
  k.rules = std::move(rules);
  return k;
}

base::Result<bool> keeper::keep(const layout::Row& row) {
  for (size_t i = 0; i < rules.size(); ++i) {
    const KeepRule& r = rules[i];
    if (row.Bad(r.Field)) break;  // passed on: its conversion error is what the user sees
    base::Result<bool> pass = [&]() -> base::Result<bool> {
      if (field[i] >= 0) return r.test(line, row.Fields.at(static_cast<size_t>(field[i])));
      return r.test(line, row.Attribute(r.Field).first);
    }();
    if (!pass) {
      tally.add(row, {.kind = keepOutcome::Undecided});
      return pass;
    }
    if (!*pass) {
      tally.add(row, {.kind = keepOutcome::LeftOut, .rule = static_cast<int>(i)});
      return false;
    }
  }
  tally.add(row, {.kind = keepOutcome::Kept});
  return true;
}

base::Result<keepPreview> KeepPreview(yamlx::ByteSource data, const InforceLayout& layout, std::string_view line,
                                      const std::vector<KeepRule>& rules, int64_t maximum) {
  QV_ASSIGN_OR_RETURN(keeper k, newKeeper(line, rules, layout));
  QV_ASSIGN_OR_RETURN(std::unique_ptr<layout::Reader> r,
                      layout::NewReaderWithOptions(std::move(data), layout.Shared(), false, false));
  keepPreview out;
  int64_t tallied = 0;
  r->Keep = [&](const layout::Row& row) -> base::Result<bool> {
    if (maximum > 0 && tallied >= maximum) {
      out.more = true;
    } else {
      ++tallied;
      (void)k.keep(row);  // a rule error only counts the row as undecided
    }
    return true;  // the preview leaves no row out of the reading
  };
  r->Reject = [](const layout::Rejection&) {};
  while (!out.more) {
    base::Error err = r->Next();
    if (base::Is(err, base::ErrEOF())) break;
    if (err) return std::unexpected(err);
  }
  out.tally = std::move(k.tally);
  return out;
}

}  // namespace quorvelin::projection
