#include "gui/tabs.h"

#include "base/format.h"

namespace quorvelin::gui {

namespace {

const base::Duration sleepGap = base::Second * 30;
const base::Duration byeGrace = base::Second * 5;
const base::Duration silence = base::Minute * 10;

bool isZeroTime(base::Time t) { return t.Equal(base::Time()); }

}  // namespace

void oneShot::fire() {
  {
    std::lock_guard lock(mu_);
    fired_ = true;
  }
  cv_.notify_all();
}

bool oneShot::waitFor(base::Duration limit) {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, std::chrono::nanoseconds(limit.Nanoseconds()), [&] { return fired_; });
}

bool oneShot::fired() {
  std::lock_guard lock(mu_);
  return fired_;
}

void tabs::ping(const std::string& id, base::Time now) {
  std::lock_guard lock(mu_);
  if (isZeroTime(seen_)) {
    if (!first_) first_ = std::make_shared<oneShot>();
    first_->fire();
  }
  last_[id] = now;
  seen_ = now;
}

std::shared_ptr<oneShot> tabs::firstPing() {
  std::lock_guard lock(mu_);
  if (!first_) first_ = std::make_shared<oneShot>();
  return first_;
}

void tabs::bye(const std::string& id, base::Time now) {
  std::lock_guard lock(mu_);
  last_.erase(id);
  byeAt_ = now;
}

std::string tabs::check(base::Time now, base::Time prev, bool busy) {
  std::lock_guard lock(mu_);
  if (!isZeroTime(prev)) {
    const base::Duration gap = now.Sub(prev);
    if (gap > sleepGap || gap < -sleepGap) {
      for (auto& [id, t] : last_) t = now;
      if (!isZeroTime(seen_)) seen_ = now;
      if (!isZeroTime(byeAt_)) byeAt_ = now;
      return "";
    }
  }
  if (isZeroTime(seen_) || busy) return "";
  if (last_.empty() && !isZeroTime(byeAt_) && !seen_.After(byeAt_) && now.Sub(byeAt_) > byeGrace)
    return "every browser tab closed";
  if (now.Sub(seen_) > silence) return base::Sprintf("no contact from the browser for %s", silence.String());
  return "";
}

}  // namespace quorvelin::gui
