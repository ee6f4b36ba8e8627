// The liveness of the browser tabs that show the pages, and the idle check
// that ends the program when they are gone.
//
//   tabs t;
//   t.ping("tab-1", now);
//   t.bye("tab-1", now);
//   t.check(now + 6s, previousTick, /*busy=*/false)   // "every browser tab closed"
//
// Times are wall-clock readings, so a gap includes time the computer slept;
// a gap of more than 30 seconds between two ticks (either way) restarts the
// clocks rather than counting as silence.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/duration.h"
#include "base/walltime.h"

namespace quorvelin::gui {

// A signal fired once; waiting after it fired returns at once.
class oneShot {
 public:
  void fire();
  // True when fired within `limit`.
  bool waitFor(base::Duration limit);
  bool fired();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool fired_ = false;
};

class tabs {
 public:
  void ping(const std::string& id, base::Time now);
  std::shared_ptr<oneShot> firstPing();
  void bye(const std::string& id, base::Time now);
  // The reason to quit at this tick, or empty.
  std::string check(base::Time now, base::Time prev, bool busy);

 private:
  std::mutex mu_;
  std::map<std::string, base::Time> last_;
  base::Time seen_;   // zero until the first ping
  base::Time byeAt_;  // zero until the first bye
  std::shared_ptr<oneShot> first_;
};

}  // namespace quorvelin::gui
