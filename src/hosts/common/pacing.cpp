/*
 * Sets the due time of each pass and turns a due time into a time of day.
 */
#include "hosts/common/pacing.h"

#include <ctime>

namespace qm {

PassPacer::Slot PassPacer::schedule(PaceClock::time_point now, bool slow) {
  Slot slot;
  // Empty at the start and after restart.
  if (!next_ || now - *next_ > stall_limit_) {
    next_ = now;
    slot.restarted = true;
  }
  // The next deadline counts from this one, not from now, so small delays do not add up.
  slot.due = *next_;
  *next_ += slow ? 2 * period_ : period_;
  return slot;
}

std::int64_t DayClock::hundredths_at(PaceClock::time_point when) const {
  constexpr std::int64_t kDayMicros = 24LL * 60 * 60 * 1'000'000;
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::microseconds>(when - anchor_).count();
  // The second remainder brings a moment before midnight into range: 5000 microseconds before
  // gives 8639999 hundredths.
  const std::int64_t micros = ((anchor_micros_ + elapsed) % kDayMicros + kDayMicros) % kDayMicros;
  return micros / 10'000;
}

std::int64_t local_micros_since_midnight() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const auto since_epoch = duration_cast<microseconds>(now.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(since_epoch / 1'000'000);
  std::tm local{};
  localtime_r(&seconds, &local);
  return ((local.tm_hour * 60LL + local.tm_min) * 60 + local.tm_sec) * 1'000'000 +
         since_epoch % 1'000'000;
}

}  // namespace qm
