#include "assumptions/varying/select_ultimate.h"

#include <algorithm>

#include "assumptions/varying/borrow.h"
#include "base/format.h"
#include "base/mathx.h"
#include "base/strings.h"

namespace quorvelin::assumptions {

// ---- keys ---------------------------------------------------------------------------

TableKey keyColumns::reduce(const TableKey& k) const {
  TableKey r = k;
  if (!sex) r.Sex = Sex::Male;
  if (!smoker) r.Smoker.clear();
  if (!cls) r.UWClass.clear();
  return r;
}

std::string keyColumns::describe(const TableKey& k) const {
  std::vector<std::string> parts;
  if (sex) parts.push_back("sex " + String(k.Sex));
  if (smoker) parts.push_back(base::Sprintf("smoker %q", k.Smoker));
  if (cls) parts.push_back(base::Sprintf("uw_class %q", k.UWClass));
  return base::Join(parts, ", ");
}

std::string keyColumns::phrase(const TableKey& k, bool showSex, bool showSmoker, bool showClass) const {
  std::string lead;
  if (sex && showSex) lead = k.Sex == Sex::Female ? "female" : "male";
  if (smoker && showSmoker) {
    std::string word = k.Smoker;
    if (word.empty()) {
      word = "no smoker status";
      if (!lead.empty()) lead += ",";
    }
    lead = base::TrimSpace(lead + " " + word);
  }
  if (cls && showClass) {
    const std::string word = k.UWClass.empty() ? "no class" : base::ReplaceAll(k.UWClass, "_", " ");
    return lead.empty() ? word : lead + ", " + word;
  }
  return lead;
}

// ---- NoBlockError -------------------------------------------------------------------

std::pair<std::string, std::vector<std::string>> NoBlockError::Near() const {
  std::vector<std::string> list;
  if (keyed.cls && (keyed.sex || keyed.smoker)) {
    for (const TableKey& b : Blocks)
      if ((!keyed.sex || b.Sex == Key.Sex) && (!keyed.smoker || b.Smoker == Key.Smoker))
        list.push_back(keyed.phrase(b, false, false, true));
    if (!list.empty()) return {keyed.phrase(Key, true, true, false), list};
  }
  if (keyed.sex && keyed.smoker) {
    for (const TableKey& b : Blocks)
      if (b.Sex == Key.Sex) list.push_back(keyed.phrase(b, false, true, true));
    if (!list.empty()) return {keyed.phrase(Key, true, false, false), list};
  }
  for (const TableKey& b : Blocks) list.push_back(keyed.phrase(b, true, true, true));
  return {std::string(), list};
}

std::string NoBlockError::Message() const {
  std::string s = Input.empty() ? File : base::Sprintf("%s (%s)", Input, File);
  s += base::Sprintf(" has no rates for %s.", keyed.phrase(Key, true, true, true));
  auto [shared, list] = Near();
  const bool commas = std::any_of(list.begin(), list.end(), [](const std::string& p) { return base::Contains(p, ", "); });
  s += base::Sprintf(" Its %srates are: %s.", shared.empty() ? std::string() : shared + " ",
                     base::Join(list, commas ? "; " : ", "));
  if (keyed.cls && Key.UWClass.empty())
    s += " The policy has no class, so it reads only a block whose class cell is blank (the composite).";
  else if (keyed.smoker && Key.Smoker.empty())
    s += " The policy has no smoker status, so it reads only a block whose smoker cell is blank (the composite).";
  return s;
}

bool NoBlockError::SameCombination(Sex sex, std::string_view smoker, std::string_view cls) const {
  return keyed.reduce(TableKey{sex, std::string(smoker), std::string(cls)}) == Key;
}

// ---- the table ----------------------------------------------------------------------

base::Error ErrKeyed(const SelectUltimateTable& t) {
  return base::Errorf("%s: a table with key columns (%s) can't be used here, as no policy picks the block; use one "
                      "file per cell",
                      t.Name, base::Join(t.KeyColumns(), ", "));
}

SelectUltimateTable SelectUltimateTable::fromRates(std::string name, int minIssueAge, int selectPeriod,
                                                   std::vector<double> sel, std::vector<double> ult,
                                                   bool holdLastColumn) {
  SelectUltimateTable t;
  t.SetName(std::move(name));
  t.MinIssueAge = minIssueAge;
  t.SelectPeriod = selectPeriod;
  t.holdLastColumn = holdLastColumn;
  auto r = std::make_shared<suRates>();
  r->selRows = selectPeriod > 0 ? static_cast<int>(sel.size() / static_cast<size_t>(selectPeriod)) : 0;
  // Qx reads row r at r × SelectPeriod + t − 1 and clamps to the last entry:
  // whole select rows and at least one ultimate entry keep every read inside.
  if (ult.empty() || selectPeriod < 0 ||
      (selectPeriod > 0 && (r->selRows == 0 || sel.size() != static_cast<size_t>(r->selRows) * static_cast<size_t>(selectPeriod))))
    throw base::InternalError(base::Sprintf(
        "%s: %d select rates and %d ultimate rates do not make whole rows of %d policy years", t.Name, sel.size(),
        ult.size(), selectPeriod));
  r->sel = std::move(sel);
  r->ult = std::move(ult);
  t.rates = std::move(r);
  return t;
}

SelectUltimateTable SelectUltimateTable::noDeaths() {
  return fromRates("no mortality table (no deaths)", 0, 0, {}, std::vector<double>(121, 0.0), false);
}

std::vector<std::string> SelectUltimateTable::KeyColumns() const {
  if (!blocks) return {};
  return blocks->keys;
}

std::vector<const SelectUltimateTable*> SelectUltimateTable::Blocks() const {
  if (!blocks) return {this};
  std::vector<const SelectUltimateTable*> out;
  out.reserve(blocks->order.size());
  for (const TableKey& k : blocks->order) out.push_back(&blocks->blocks.at(k));
  return out;
}

base::Result<const SelectUltimateTable*> SelectUltimateTable::For(std::string_view input, Sex sex,
                                                                  std::string_view smoker,
                                                                  std::string_view cls) const {
  if (!blocks) return this;
  return blocks->of(input, sex, smoker, cls);
}

SelectUltimateTable SelectUltimateTable::borrowed() const {
  // Field by field: a whole copy would count the shared parts up and down.
  SelectUltimateTable t;
  t.Name = Name;
  t.nameText = Borrow(nameText);
  t.MinIssueAge = MinIssueAge;
  t.SelectPeriod = SelectPeriod;
  t.rates = Borrow(rates);
  t.blocks = Borrow(blocks);
  t.holdLastColumn = holdLastColumn;
  t.grid = Borrow(grid);
  t.axes = axes;
  t.clockNeeded = clockNeeded;
  t.calendarNeeded = calendarNeeded;
  t.clockBound = clockBound;
  return t;
}

base::Result<SelectUltimateTable> SelectUltimateTable::ForPolicy(std::string_view input, const Policy& p) const {
  QV_ASSIGN_OR_RETURN(const SelectUltimateTable* block, For(input, p.Sex, p.Smoker, p.UWClass));
  if (!block->clockNeeded) return block->borrowed();
  if (block->calendarNeeded && p.Clock.Start == 0)
    return base::Errorf("%s: %s needs the policy's calendar and projection dates", input, block->Name);
  SelectUltimateTable bound = block->borrowed();
  bound.clockBound = true;
  for (size_t i = 0; i < bound.axes.size(); i++) {
    const std::string& kind = bound.grid->ax[i].kind;
    if (kind == "calendar_year") bound.axes[i].offset = base::FloorDiv(p.Clock.Start - p.Clock.Duration, 12);
    else if (kind == "projection_year") bound.axes[i].offset = base::FloorDiv(12 - p.Clock.Duration, 12);
  }
  return bound;
}

bool SelectUltimateTable::UsesPolicyClock() const {
  if (!blocks) return clockNeeded;
  for (const SelectUltimateTable* b : Blocks())
    if (b->UsesPolicyClock()) return true;
  return false;
}

bool SelectUltimateTable::IsAgeTable() const {
  if (!blocks) return grid == nullptr;
  for (const SelectUltimateTable* b : Blocks())
    if (b->grid) return false;
  return true;
}

void SelectUltimateTable::stop(const base::Error& err) const { throw base::InternalError(err.Message()); }

double SelectUltimateTable::Qx(int64_t x, int64_t t) const {
  if (blocks) stop(ErrKeyed(*this));
  if (t < 1) t = 1;
  if (grid) {
    if (clockNeeded && !clockBound) stop(base::Errorf("%s: table dates require policy resolution", Name));
    const int64_t i0 = axes[0].age * x + axes[0].year * (t - 1) + axes[0].offset;
    const int64_t i1 = axes[1].age * x + axes[1].year * (t - 1) + axes[1].offset;
    return grid->at(i0, i1).value;
  }
  if (!rates || rates->ult.empty()) stop(base::Errorf("%s: the table has no rates", Name));
  const suRates& r = *rates;
  if (t <= SelectPeriod) {
    const int64_t row = std::clamp<int64_t>(x - MinIssueAge, 0, r.selRows - 1);
    return r.sel[static_cast<size_t>(row * SelectPeriod + t - 1)];
  }
  if (holdLastColumn) t = SelectPeriod + 1;
  const int64_t u = std::clamp<int64_t>(t + x - SelectPeriod - MinIssueAge - 1, 0,
                                        static_cast<int64_t>(r.ult.size()) - 1);
  return r.ult[static_cast<size_t>(u)];
}

base::Result<double> SelectUltimateTable::QxStrict(int64_t x, int64_t t) const {
  if (blocks) return ErrKeyed(*this);
  const ageRange ages = issueAges();
  if (ages.has && (x < ages.first || x > ages.last))
    return base::Errorf("issue age %d is outside the table (issue ages %d to %d)", x, ages.first, ages.last);
  if (clockNeeded && !clockBound) return base::Errorf("%s: table dates require policy resolution", Name);
  return Qx(x, t);
}

SelectUltimateTable::ageRange SelectUltimateTable::issueAges() const {
  if (!grid) {
    const int n = !rates ? 0 : SelectPeriod > 0 ? rates->selRows : static_cast<int>(rates->ult.size());
    return {MinIssueAge, MinIssueAge + n - 1, true};
  }
  for (std::string_view kind : {std::string_view("issue_age"), std::string_view("attained_age")})
    for (const stdAxis& a : grid->ax)
      if (a.kind == kind && a.n > 0) return {a.first, a.first + a.n - 1, true};
  return {0, 150, false};
}

int SelectUltimateTable::LastAge() const {
  if (!grid) return MinIssueAge + SelectPeriod + (rates ? static_cast<int>(rates->ult.size()) : 0) - 1;
  for (const stdAxis& a : grid->ax)
    if (a.kind == "attained_age" && a.n > 0) return a.first + a.n - 1;
  return 150;
}

bool SelectUltimateTable::pastLastAge(int64_t x, int64_t t) const { return x + std::max<int64_t>(t, 1) - 1 > LastAge(); }

bool SelectUltimateTable::Ended(int64_t x, int64_t t) const { return pastLastAge(x, t) || Qx(x, t) >= 1; }

int SelectUltimateTable::LastAttainableAge(int x) const {
  const int last = LastAge();
  for (int t = 1; x + t - 1 < last; t++)
    if (Qx(x, t) >= 1) return x + t - 1;
  return last;
}

double SelectUltimateTable::ScaledQ(double q, double s) {
  if (q >= 1) return 1;
  return base::Max(0, base::Min(1, q * s));
}

TableShape SelectUltimateTable::Shape() const {
  TableShape s;
  s.Keys = KeyColumns();
  bool first = true;
  for (const SelectUltimateTable* b : Blocks()) {
    if (first || b->MinIssueAge < s.FirstAge) s.FirstAge = b->MinIssueAge;
    first = false;
    s.MaxAge = std::max(s.MaxAge, b->issueAges().last);
    s.LastAge = std::max(s.LastAge, b->LastAge());
    s.SelectPeriod = std::max(s.SelectPeriod, b->SelectPeriod);
  }
  return s;
}

}  // namespace quorvelin::assumptions
