#include "assumptions/basis/classes.h"

#include <algorithm>
#include <unordered_map>

#include "assumptions/basis/basis.h"
#include "base/format.h"
#include "base/path.h"
#include "base/strings.h"

namespace quorvelin::assumptions {

const std::vector<std::string_view> tableKeyColumns = {"sex", "smoker", "uw_class"};
const std::set<std::string, std::less<>> classSkipped = {"riders", "glwb"};

namespace {

bool tableCovers(const KeyedTable& t, const TableKey& k) {
  const TableKey r = t.keyed.reduce(k);
  return std::find(t.blocks.begin(), t.blocks.end(), r) != t.blocks.end();
}

bool inputCovers(const ClassInput& in, const TableKey& k) {
  return std::any_of(in.Tables.begin(), in.Tables.end(), [&](const KeyedTable& t) { return tableCovers(t, k); });
}

// The 36 keys a record can have: sex, then smoker status, then class (none first).
const std::vector<TableKey>& allClassKeys() {
  static const std::vector<TableKey> keys = [] {
    std::vector<TableKey> out;
    for (Sex s : {Sex::Male, Sex::Female})
      for (std::string_view smoker : {"", "smoker", "nonsmoker"}) {
        out.push_back(TableKey{s, std::string(smoker), ""});
        for (std::string_view c : UWClasses) out.push_back(TableKey{s, std::string(smoker), std::string(c)});
      }
    return out;
  }();
  return keys;
}

size_t classRank(const UWClass& c) {
  auto it = std::find(UWClasses.begin(), UWClasses.end(), c);
  return it == UWClasses.end() ? 0 : size_t(it - UWClasses.begin()) + 1;
}

template <class T>
int cmp3(const T& a, const T& b) {
  return a < b ? -1 : b < a ? 1 : 0;
}

}  // namespace

std::vector<ClassInput> ClassInputsOf(const Basis* b) {
  if (b == nullptr) return {};
  std::vector<inputFile> files;
  files.reserve(b->InputFiles.size());
  for (const yamlx::PathValue& p : b->InputFiles) files.push_back(inputFile{p.Key, p.Path});
  return ClassInputsOf(files, *b);
}

std::vector<ClassInput> ClassInputsOf(std::span<const inputFile> files, const base::TypeDesc& type,
                                        const void* value) {
  std::vector<ClassInput> inputs;
  if (value == nullptr) return inputs;
  std::unordered_map<std::string, std::string> keyOfPath;
  for (const inputFile& f : files) keyOfPath.try_emplace(base::filepath::Clean(f.path), f.key);
  std::set<std::string, std::less<>> partialKeys;
  walkKeyed(type, value, classSkipped, [&](const KeyedTable& t, bool partial) {
    auto named = keyOfPath.find(base::filepath::Clean(t.Name));
    // A table no key names is filed under its own name, marked so that it
    // cannot meet a real key.
    const std::string key = named != keyOfPath.end() ? named->second : std::string(1, '\0') + t.Name;
    if (partial) partialKeys.insert(key);
    auto in = std::find_if(inputs.begin(), inputs.end(), [&](const ClassInput& i) { return i.Key == key; });
    if (in == inputs.end()) in = inputs.insert(inputs.end(), ClassInput{key, {}});
    const bool known = std::any_of(in->Tables.begin(), in->Tables.end(), [&](const KeyedTable& have) {
      return have.Name == t.Name && have.Keys == t.Keys;
    });
    if (!known) in->Tables.push_back(t);
  });
  std::erase_if(inputs, [&](const ClassInput& in) { return partialKeys.contains(in.Key); });
  for (ClassInput& in : inputs) {
    if (in.Tables.empty()) continue;
    const std::string own = std::string(1, '\0') + in.Tables.front().Name;
    if (in.Key.starts_with(own)) in.Key.erase(0, own.size());
  }
  return inputs;
}

bool ClassesCovered(std::span<const ClassInput> inputs) {
  for (const ClassInput& in : inputs)
    for (const TableKey& k : allClassKeys())
      if (!inputCovers(in, k)) return false;
  return true;
}

std::vector<ClassGap> ClassGaps(std::span<const ClassInput> inputs, const std::map<TableKey, int64_t>& counts) {
  std::vector<ClassGap> gaps;
  for (const ClassInput& in : inputs) {
    keyColumns cols;
    for (const KeyedTable& t : in.Tables) {
      cols.sex = cols.sex || t.keyed.sex;
      cols.smoker = cols.smoker || t.keyed.smoker;
      cols.cls = cols.cls || t.keyed.cls;
    }
    std::map<TableKey, int64_t> tally;
    for (const auto& [k, n] : counts)
      if (n > 0 && !inputCovers(in, k)) tally[cols.reduce(k)] += n;
    if (tally.empty()) continue;
    ClassGap g{.Key = in.Key};
    for (const KeyedTable& t : in.Tables) g.Tables.push_back(t.Name);
    if (cols.sex) g.Columns.emplace_back("sex");
    if (cols.smoker) g.Columns.emplace_back("smoker");
    if (cols.cls) g.Columns.emplace_back("uw_class");
    for (const auto& [k, n] : tally) {
      g.Combos.push_back(ClassCount{k, n});
      g.Records += n;
    }
    std::stable_sort(g.Combos.begin(), g.Combos.end(),
                     [](const ClassCount& a, const ClassCount& b) { return compareKeys(a.Key, b.Key) < 0; });
    gaps.push_back(std::move(g));
  }
  return gaps;
}

int compareKeys(const TableKey& a, const TableKey& b) {
  if (int c = cmp3(a.Sex, b.Sex)) return c;
  if (int c = a.Smoker.compare(b.Smoker)) return c < 0 ? -1 : 1;
  return cmp3(classRank(a.UWClass), classRank(b.UWClass));
}

std::string ClassWords(const TableKey& k, std::span<const std::string> cols) {
  std::vector<std::string> words;
  std::vector<std::string> absences;
  for (const std::string& c : cols) {
    if (c == "sex") {
      words.emplace_back(k.Sex == Sex::Female ? "female" : "male");
    } else if (c == "smoker") {
      if (k.Smoker.empty()) absences.emplace_back("no smoker status");
      else words.push_back(k.Smoker);
    } else if (c == "uw_class") {
      if (k.UWClass.empty()) {
        absences.emplace_back("no class");
      } else {
        std::string w = k.UWClass;
        std::replace(w.begin(), w.end(), '_', ' ');
        words.push_back(std::move(w));
      }
    }
  }
  std::vector<std::string> parts;
  if (!words.empty()) parts.push_back(base::Join(words, " "));
  for (std::string& a : absences) parts.push_back(std::move(a));
  return base::Join(parts, ", ");
}

base::Error ClassGapsErr(std::span<const ClassGap> gaps) {
  std::vector<base::Error> errs;
  for (const ClassGap& g : gaps) {
    std::vector<std::string> combos;
    for (const ClassCount& c : g.Combos)
      combos.push_back(base::Sprintf("%s (%d)", ClassWords(c.Key, g.Columns), c.Records));
    const std::string tables = base::Join(g.Tables, ", ");
    const std::string subject = g.Key.empty() ? tables : g.Key + " " + tables;
    errs.push_back(base::Errorf(
        "%s has no rates for %d %s: %s. Each policy reads its own block of the table (a blank cell only a policy "
        "with no value): map the class in the in-force format, or add the blocks to the table",
        subject, g.Records, g.Records == 1 ? "record" : "records", base::Join(combos, ", ")));
  }
  if (errs.empty()) return {};
  return base::Join(std::move(errs));
}

}  // namespace quorvelin::assumptions
