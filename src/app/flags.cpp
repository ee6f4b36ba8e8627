#include "app/flags.h"

#include <algorithm>

#include "base/format.h"

namespace quorvelin::app {

std::string& flagSet::text(const std::string& name, const std::string& value, const std::string& usage) {
  flags_.push_back(flag{name, usage, false, value, false});
  return flags_.back().textValue;
}

bool& flagSet::boolean(const std::string& name, const std::string& usage) {
  flags_.push_back(flag{name, usage, true, "", false});
  return flags_.back().boolValue;
}

flagSet::flag* flagSet::find(const std::string& name) {
  for (flag& f : flags_)
    if (f.name == name) return &f;
  return nullptr;
}

std::string flagSet::usage() const {
  std::vector<const flag*> sorted;
  for (const flag& f : flags_) sorted.push_back(&f);
  std::sort(sorted.begin(), sorted.end(), [](const flag* a, const flag* b) { return a->name < b->name; });
  std::string out = "Usage of " + program_ + ":\n";
  for (const flag* f : sorted) {
    out += "  -" + f->name + (f->isBool ? "" : " string") + "\n    \t" + f->usage;
    if (!f->isBool && !f->textValue.empty()) out += base::Sprintf(" (default %q)", f->textValue);
    out += "\n";
  }
  return out;
}

int flagSet::parse(const std::vector<std::string>& args, std::FILE* err) {
  auto bad = [&](const std::string& complaint) {
    std::fputs((complaint + "\n" + usage()).c_str(), err);
    return 2;
  };
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.size() < 2 || a[0] != '-') break;
    size_t dashes = a[1] == '-' ? 2 : 1;
    if (dashes == 2 && a.size() == 2) {
      ++i;
      break;
    }
    std::string name = a.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') return bad("bad flag syntax: " + a);
    std::string value;
    bool hasValue = false;
    if (size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      hasValue = true;
    }
    flag* f = find(name);
    if (f == nullptr) {
      if (name == "h" || name == "help") {
        std::fputs(usage().c_str(), err);
        return 0;
      }
      return bad("flag provided but not defined: -" + name);
    }
    if (f->isBool) {
      if (!hasValue) {
        f->boolValue = true;
      } else if (value == "1" || value == "t" || value == "T" || value == "true" || value == "TRUE" || value == "True") {
        f->boolValue = true;
      } else if (value == "0" || value == "f" || value == "F" || value == "false" || value == "FALSE" ||
                 value == "False") {
        f->boolValue = false;
      } else {
        return bad(base::Sprintf("invalid boolean value %q for -%s: parse error", value, name));
      }
      continue;
    }
    if (!hasValue) {
      if (i + 1 >= args.size()) return bad("flag needs an argument: -" + name);
      value = args[++i];
    }
    f->textValue = value;
  }
  rest_.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return -1;
}

}  // namespace quorvelin::app
