/*
 * Runs each pass or key wait from a script until the script ends, then leaves the turns to the
 * live keys.
 */
#include "hosts/common/playback.h"

#include "services/run_time_error.h"

namespace qm {

Playback::Playback(std::unique_ptr<Platform> script) : script_(std::move(script)) {}

void Playback::attach(const Raster& raster) {
  if (script_) script_->attach(raster);
}

template <typename Step>
Playback::Turn Playback::play(Step&& step) {
  if (!script_) return Turn::Keys;
  try {
    step(*script_);
  } catch (const ProgramEnded& ended) {
    // Only the script's own end is handled here; any other ending goes on to the caller with the
    // script still held.
    if (ended.why != Ending::ScriptEnd) throw;
    // The player takes the game from here, with the keys typed while its last screen stood.
    script_.reset();
    return Turn::RanOut;
  }
  // Drops what was gathered before this step finished, so it cannot reach the game after the
  // script.
  keys_.clear();
  return Turn::Script;
}

Playback::Turn Playback::pass_start(KeySink& keys, bool slow_pass) {
  return play([&](Platform& script) { script.pass_start(keys, slow_pass); });
}

Playback::Turn Playback::wait_for_key(KeySink& keys) {
  return play([&](Platform& script) { script.wait_for_key(keys); });
}

// The live time counts only once no script is held.
std::int64_t Playback::time_of_day(std::int64_t live) const {
  return script_ ? script_->time_of_day_hundredths() : live;
}

}  // namespace qm
