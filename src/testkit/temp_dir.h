// A fresh temporary folder for a test, removed with everything in it when
// the test ends. As a fixture:
//
//   class ZipTest : public testkit::TempDirTest {};
//   TEST_F(ZipTest, Writes) {
//     QV_TRY(z.WriteFile(path("book.xlsx")));     // <folder>/book.xlsx
//     EXPECT_EQ(names(), std::vector<std::string>{"book.xlsx"});  // nothing else left
//   }
//
// or as an object inside a test:
//
//   testkit::TempDir d;
//   std::string base = d.write("lob/base.yaml", "a: 1\n");   // folders made as needed
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace quorvelin::testkit {

class TempDir {
 public:
  // Made under the system's temporary folder; a failure throws, which fails
  // the test that needed it.
  TempDir();
  // Removes the folder; a failure to remove it fails the test.
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& dir() const { return dir_; }
  // The folder, "/" and `name`.
  std::string path(std::string_view name) const;
  // Writes `data` to `name` (permission 0644, folders made as needed) and
  // gives its path; a failure throws.
  std::string write(std::string_view name, std::string_view data) const;
  // The content of `name`, or "<message>" when it cannot be read.
  std::string read(std::string_view name) const;
  // The names in the folder (or in its subfolder `sub`), sorted, to see what
  // a test left behind; {"<message>"} when it cannot be listed.
  std::vector<std::string> names(std::string_view sub = {}) const;

 private:
  std::string dir_;
};

// The fixture form: every test of the suite gets its own folder.
class TempDirTest : public ::testing::Test, public TempDir {};

}  // namespace quorvelin::testkit
