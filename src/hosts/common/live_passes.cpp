#include "hosts/common/live_passes.h"

namespace qm {

LivePasses::LivePasses(std::unique_ptr<Platform> script, PaceClock::duration pace)
    : playback_(std::move(script)), pacer_(playback_.playing() ? pace : kPassPeriod) {
  time_of_day_ = local_micros_since_midnight() / 10'000;
}

void LivePasses::pass_begun(bool slow_pass) {
  progress_.at = RunAt::Pass;
  status_.pass_started(slow_pass);
  tally_.pass_started(slow_pass);
  slow_lately_ = status_.slow() || slow_last_pass_;
  slow_last_pass_ = status_.slow();
}

PassPacer::Slot LivePasses::schedule(PaceClock::time_point at, bool slow_pass) {
  const PassPacer::Slot slot = pacer_.schedule(at, slow_pass);
  if (slot.restarted) day_clock_.anchor(slot.due, local_micros_since_midnight());
  return slot;
}

Playback::Turn LivePasses::script_pass(KeySink& keys, bool slow_pass) {
  WatchedKeys watched(keys, status_, &tally_);
  const Playback::Turn turn = playback_.pass_start(watched, slow_pass);
  if (turn == Playback::Turn::Script) ++progress_.passes;
  // The keys play at their own pace from the next pass on.
  if (turn == Playback::Turn::RanOut) pacer_ = PassPacer(kPassPeriod);
  return turn;
}

std::optional<KeyPress> LivePasses::next_press(bool from_queue) {
  if (from_queue) {
    if (auto press = keys().take()) return press;
  }
  if (auto undo = status_.toggle_to_undo()) return KeyPress{*undo};
  return std::nullopt;
}

void LivePasses::hand(KeySink& keys, const KeyPress& press) {
  WatchedKeys(keys, status_, &tally_).key_pressed(press);
}

void LivePasses::pass_handed(PaceClock::time_point due) {
  time_of_day_ = day_clock_.hundredths_at(due);
  ++progress_.passes;
}

void LivePasses::wait_begun() {
  progress_.at = RunAt::Wait;
  pacer_.restart();
  status_.wait_started();
}

Playback::Turn LivePasses::script_wait(KeySink& keys) {
  WatchedKeys watched(keys, status_, &tally_);
  return playback_.wait_for_key(watched);
}

void LivePasses::heard(const GameSound& sound) {
  status_.heard(sound);
  if (sound.event == SoundEvent::RoomEntered) tally_.room_entered();
}

std::string LivePasses::status_text() const {
  std::string text = status_.text();
  if (!status_.slow() && slow_lately_) {
    if (text.empty()) text = "Slow";
    if (text == "Paused") text = "Paused, slow";
  }
  return text;
}

}  // namespace qm
