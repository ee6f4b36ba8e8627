// The rule subject of one in-force record, and the two risk-class
// vocabularies that rules and tables are keyed by.
//
// Every rule condition and table lookup of an assumption input is tested
// against a `Policy`: its built-in fields (sex, issue age, plan, class,
// smoker status, cohort), its in-force attributes by name, and the clock and
// level term from which dated tables find their year.
//
//   Policy p{.Sex = Sex::Female, .IssueAge = 40, .PlanCode = "A"};
//   p.Attrs = MakeAttrs({{"band", "3"}});
//   p.String()   // sex F, issue age 40, plan "A", uw class "", smoker "", cohort "", band "3"
//
//   ParseUWClass("Residual Standard")   // "standard"
//   ParseSmokerStatus("Non-Smoker")     // "nonsmoker"
//
// A Policy is a small value copied freely; its attributes are shared with
// the record it was made from and never changed through a Policy.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "assumptions/varying/sex.h"
#include "base/error.h"

namespace quorvelin::assumptions {

// An underwriting class: one of UWClasses, or empty for a record without one.
using UWClass = std::string;
// "smoker", "nonsmoker", or empty for a record without a status.
using SmokerStatus = std::string;

// The canonical classes, in the order messages list them.
extern const std::vector<std::string_view> UWClasses;
// The names read as "standard": a residual standard class is no class of its own.
extern const std::vector<std::string_view> residualNames;

// When a record stands in a run: `Start` is the calendar month of the first
// projected month (12 × year + month − 1; 0 when the run has no dates) and
// `Duration` the whole months in force at that start.
struct PolicyClock {
  int64_t Start = 0;
  int64_t Duration = 0;
};

using AttrMap = std::unordered_map<std::string, std::string>;

// The key of one block of a table keyed by class: sex, smoker status ("smoker", "nonsmoker" or empty)
// and class (canonical, or empty).
struct TableKey {
  assumptions::Sex Sex = assumptions::Sex::Male;
  SmokerStatus Smoker{};
  assumptions::UWClass UWClass{};

  friend bool operator==(const TableKey&, const TableKey&) = default;
  friend auto operator<=>(const TableKey&, const TableKey&) = default;
};


struct Policy {
  assumptions::Sex Sex = assumptions::Sex::Male;
  int IssueAge = 0;
  std::string PlanCode{};
  assumptions::UWClass UWClass{};
  SmokerStatus Smoker{};
  std::string Cohort{};
  // The in-force attributes by name (blank cells already given the layout's
  // blank value); null when the layout declares none.
  std::shared_ptr<const AttrMap> Attrs{};
  // The attributes that the record's layout declares as numbers.
  std::shared_ptr<const std::vector<std::string>> Numbers{};
  PolicyClock Clock{};
  // The months of the level term; 0 when the record has none.
  int64_t LevelMonths = 0;

  // The policy's sex, smoker status and class.
  assumptions::TableKey TableKey() const { return {Sex, Smoker, UWClass}; }

  // The text of attribute `name`; empty when the record lacks it.
  std::string_view Attr(const std::string& name) const;
  // Whether the layout declares attribute `name` a number.
  bool IsNumber(std::string_view name) const;

  // "sex %v, issue age %d, plan %q, uw class %q, smoker %q, cohort %q",
  // then ", %s %q" for each attribute in byte order of its name.
  std::string String() const;
};

// The text of attribute `name` in `attrs` (may be null); empty when absent.
std::string_view attrText(const AttrMap* attrs, const std::string& name);

// Appends ", %s %q" of each attribute (name, text) in byte order of the
// names: how a rule subject's attributes print in messages.
void appendAttrTexts(std::string& s, const AttrMap* attrs);

// An attribute map for a Policy, from name and text pairs.
std::shared_ptr<const AttrMap> MakeAttrs(std::initializer_list<std::pair<const std::string, std::string>> attrs);

// Trimmed of white space, lower-cased, every blank and "-" made "_".
std::string normUWClass(std::string_view text);

// The normUWClass form: "standard+" is standard_plus, a residual name is
// standard, a canonical class is itself; anything else fails with
// "uw_class %q must be substandard, standard, standard_plus, preferred or
// super_preferred (residual standard is read as standard)".
base::Result<UWClass> ParseUWClass(std::string_view text);

// Trimmed, lower-cased, without "-", "_" and blanks: s, sm, smoker read
// "smoker"; ns, nonsmoker read "nonsmoker"; anything else fails with
// "smoker %q must be smoker or nonsmoker".
base::Result<SmokerStatus> ParseSmokerStatus(std::string_view text);

}  // namespace quorvelin::assumptions
