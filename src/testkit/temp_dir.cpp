#include "testkit/temp_dir.h"

#include <algorithm>
#include <stdexcept>

#include "base/error.h"
#include "base/path.h"
#include "platform/files.h"

namespace quorvelin::testkit {

TempDir::TempDir() {
  base::Result<std::string> d = platform::MkdirTemp(platform::TempDir(), "qv-test-*");
  if (!d.has_value()) throw std::runtime_error("temporary test folder: " + d.error().Message());
  dir_ = *d;
}

TempDir::~TempDir() {
  if (base::Error err = platform::RemoveAll(dir_)) ADD_FAILURE() << "removing the test folder: " << err.Message();
}

std::string TempDir::path(std::string_view name) const { return dir_ + "/" + std::string(name); }

std::string TempDir::write(std::string_view name, std::string_view data) const {
  std::string p = path(name);
  base::Error err = platform::MkdirAll(base::filepath::Dir(p), 0755);
  if (!err) err = platform::WriteFile(p, data, 0644);
  if (err) throw std::runtime_error("writing a test file: " + err.Message());
  return p;
}

std::string TempDir::read(std::string_view name) const {
  base::Result<std::string> r = platform::ReadFile(path(name));
  return r.has_value() ? *r : "<" + r.error().Message() + ">";
}

std::vector<std::string> TempDir::names(std::string_view sub) const {
  base::Result<std::vector<platform::DirEntry>> entries = platform::ReadDir(sub.empty() ? dir_ : path(sub));
  if (!entries.has_value()) return {"<" + entries.error().Message() + ">"};
  std::vector<std::string> out;
  for (const platform::DirEntry& e : *entries) out.push_back(e.Name);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace quorvelin::testkit
