// Parsed model files, kept while their bytes are unchanged.
//
//   parseCache& c = srv.parsed;
//   auto [s, stamp, err] = c.settings("/m/config/projection.yaml");  // stamp empty until confirmed
//   auto [lines, err2] = c.projectionLines("/m/config/projection.yaml");  // a copy the caller may edit
//
// An entry is served only when every file it rests on hashes (SHA-256) as
// when it was stored. A value whose files the load reads itself is trusted
// after two loads agree, so a file changing while it is parsed is never
// served. At most 512 entries and 32 MiB of underlying file size, least
// recently used out first. The mutex is never held while hashing or loading.
// A disabled cache (parseCache::none()) loads every time.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "assumptions/basis/basis.h"
#include "base/error.h"
#include "gui/lines.h"
#include "modelpoint/record_catalogue.h"
#include "settings/settings.h"

namespace quorvelin::gui {

struct cacheKey {
  std::string kind;  // "settings", "basis", "layout", "lines", "extends", "top" or "run"
  std::string path;
  std::string extra;
  auto operator<=>(const cacheKey&) const = default;
};

// One file a value rests on.
struct fileHash {
  std::string path;
  int64_t size = 0;
  std::string sum;  // SHA-256, 64 lower-case hex digits
  friend bool operator==(const fileHash&, const fileHash&) = default;
};

// The hash of bytes already read from `path`.
fileHash hashBytes(const std::string& path, std::string_view bytes);
// Reads the file through the local file layer and hashes it.
base::Result<fileHash> hashFile(const std::string& path);

// What a load gives beside its value: the files it read itself (hashed
// after it) and the hashes of bytes it was handed already hashed.
struct loaded {
  std::any value;
  std::vector<std::string> files;
  std::vector<fileHash> exact;
};

// A file's top-level facts.
struct topFacts {
  std::string extends;
  bool hasLines = false;
  std::string set;  // "interest", "index" or empty
};

class parseCache {
 public:
  static constexpr size_t maxEntries = 512;
  static constexpr int64_t maxBytes = 33'554'432;

  explicit parseCache(bool enabled = true) : enabled_(enabled) {}
  // The absent cache: every reader loads.
  static parseCache& none();

  // The value, its stamp (empty unless served or stored confirmed) and the
  // load's error.
  std::tuple<std::any, std::string, base::Error> get(const cacheKey& key, const std::vector<fileHash>& known,
                                                    const std::function<std::pair<loaded, base::Error>()>& load);

  std::tuple<projection::Settings, std::string, base::Error> settings(const std::string& path);
  std::pair<std::shared_ptr<const assumptions::Basis>, base::Error> basisWith(const std::string& path,
                                                                             const std::string& extra,
                                                                             const assumptions::LoadOptions& opts);
  std::pair<std::shared_ptr<const assumptions::Basis>, base::Error> runBasis(const std::string& projectionPath,
                                                                            const std::string& basisPath);
  std::pair<std::shared_ptr<const projection::InforceLayout>, base::Error> layout(const std::string& path);
  std::pair<std::vector<lineForm>, base::Error> projectionLines(const std::string& path);
  // The `extends` target of an absolute path, and whether the chain stops here.
  std::pair<std::string, bool> extendsOf(const std::string& path);
  topFacts top(Files& fs, const std::string& path);
  std::pair<std::string, base::Error> runProjection(const std::string& runFile);

  size_t size();
  int64_t bytes();

 private:
  struct entry {
    cacheKey key;
    std::any value;
    std::vector<fileHash> files;
    bool confirmed = false;
    int64_t bytes = 0;
    std::string stamp;
  };
  using entryPtr = std::shared_ptr<const entry>;

  void use(const entryPtr& e);
  void drop(const cacheKey& key);
  void put(const entryPtr& e);
  void removeLocked(std::map<cacheKey, std::list<entryPtr>::iterator>::iterator it);

  bool enabled_;
  std::mutex mu_;
  std::list<entryPtr> order_;  // most recently used first
  std::map<cacheKey, std::list<entryPtr>::iterator> at_;
  int64_t bytes_ = 0;
};

// A deep copy of the lines: their YAML values share nothing with the
// originals.
std::vector<lineForm> cloneLines(const std::vector<lineForm>& lines);

}  // namespace quorvelin::gui
