// A writer of zip archives that come out byte for byte the same on every run:
// entries in the order added, deflated, each with the same fixed time and
// attributes (a regular file, rw-r--r--).
//
//   ZipWriter z;                       // entries dated 1980-01-01 00:00
//   QV_TRY(z.Add("[Content_Types].xml", types));
//   QV_TRY(z.Add("xl/workbook.xml", workbook));
//   QV_TRY(z.WriteFile("out.xlsx"));   // or z.Bytes()
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "base/error.h"

namespace quorvelin::platform {

// An entry's time in the archive's MS-DOS form: whole seconds rounded down
// to even ones, years 1980 to 2107, no time zone.
struct ZipTime {
  int Year = 1980;
  int Month = 1;
  int Day = 1;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
};

class ZipWriter {
 public:
  // Every entry gets `time`; an out-of-range time fails Bytes and WriteFile.
  explicit ZipWriter(ZipTime time = ZipTime{});

  // Adds a file. The name uses "/" between folders; an empty, absolute or
  // repeated name, or one with a "." or ".." element, is refused.
  base::Error Add(std::string name, std::string bytes);

  // The archive.
  base::Result<std::string> Bytes() const;

  // Writes the archive to `path` in one step (WriteFileAtomic): on failure
  // `path` is untouched.
  base::Error WriteFile(const std::string& path, mode_t perm = 0644) const;

 private:
  struct Entry {
    std::string name;
    std::string bytes;
  };
  ZipTime time_;
  std::vector<Entry> entries_;
};

}  // namespace quorvelin::platform
