// Command-line flags read as Go's flag package reads them: "-run=x",
// "-run x", "--run x"; switches as "-smoke" or "-smoke=false"; parsing
// stops at the first argument that is no flag, or after "--".
//
//   flagSet f("quorvelin-gui");
//   std::string& run = f.text("run", "", "run file to open");
//   bool& smoke = f.boolean("smoke", "self-check");
//   if (int status = f.parse(args, stderr); status >= 0) return status;
//
// parse gives -1 to go on, 0 after a help request (-h, -help), 2 after a bad
// flag; both print the flag list on `err`, the complaint first.
#pragma once

#include <cstdio>
#include <list>
#include <string>
#include <vector>

namespace quorvelin::app {

class flagSet {
 public:
  explicit flagSet(std::string program) : program_(std::move(program)) {}
  std::string& text(const std::string& name, const std::string& value, const std::string& usage);
  bool& boolean(const std::string& name, const std::string& usage);
  int parse(const std::vector<std::string>& args, std::FILE* err);
  // The arguments after the flags.
  const std::vector<std::string>& rest() const { return rest_; }
  std::string usage() const;

 private:
  struct flag {
    std::string name;
    std::string usage;
    bool isBool = false;
    std::string textValue;
    bool boolValue = false;
  };
  flag* find(const std::string& name);
  std::string program_;
  std::list<flag> flags_;  // stable addresses for the references handed out
  std::vector<std::string> rest_;
};

}  // namespace quorvelin::app
