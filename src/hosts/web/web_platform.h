// The page: the raster drawn 1:1 into the canvas, key events from the browser, passes paced
// at a fixed rate with absolute deadlines, waits that give the browser its thread back
// (Asyncify), the save folder synced to IndexedDB once after each save, and a headless script
// played in the page (?script=URL), and the game's sound through Web Audio.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hosts/common/change_tracker.h"
#include "hosts/common/live_passes.h"
#include "hosts/common/pacing.h"
#include "hosts/common/run_record.h"
#include "hosts/common/run_status.h"
#include "hosts/common/win_record.h"
#include "hosts/headless/headless_platform.h"
#include "hosts/sound/effects.h"
#include "hosts/web/dom_keys.h"
#include "hosts/web/save_folder_files.h"
#include "script/script.h"
#include "services/platform.h"
#include "services/sound_events.h"

namespace qm {

class WebPlatform : public Platform, public SoundSink {
 public:
  WebPlatform(SaveFolderFiles& files, std::optional<Script> demo);
  ~WebPlatform() override;
  WebPlatform(const WebPlatform&) = delete;
  WebPlatform& operator=(const WebPlatform&) = delete;

  // Platform.
  void attach(const Raster& raster) override;
  void pass_start(KeySink& keys, bool slow_pass) override;
  void wait_for_key(KeySink& keys) override;
  std::int64_t time_of_day_hundredths() override;
  void short_pause() override;
  void fatal_error_shown(const std::string& line, const std::string& detail) override;

  // SoundSink: the event's effect through the page's Web Audio, once a key press has let
  // the page start it (browsers start sound only on a gesture); before that, silence.
  void game_sound(const GameSound& sound) override;

  // The run is over: the status line says why.
  void run_ended(Ending why);
  // After a run: at once with any_key (a win, a loss or a fatal report, whose key ended
  // it), else at the page's Play again button.
  void await_another_run(bool any_key);

  // One sync of the save folder to the browser's storage if a save flushed it since the last.
  void sync_saves();
  const RunProgress& progress() const { return core_.progress(); }

  // From the browser's event callbacks (they run while the game sleeps).
  bool key_down(const DomKeyEvent& event);
  void key_up(const DomKeyEvent& event);
  void focus_lost() { keyboard_.focus_lost(); }

 private:
  // Sleeps (or gives the browser a turn) until the pass is due; its due time.
  PaceClock::time_point wait_for_pass(bool slow_pass);
  // Whether anything changed and was shown.
  bool present();
  // The win's figures beside the best time, which a faster new game replaces.
  void remember_win();
  void tell_page();
  void tell_status();
  // Gives the browser the thread for milliseconds (0: just a turn of its event loop).
  void sleep_ms(int milliseconds);
  // Presses from the browser's events, kept for the pause points.
  void gather(std::vector<KeyPress> presses);

  SaveFolderFiles& files_;
  // The pass and wait protocol, the status and the tally, the script played in the page.
  LivePasses core_;
  // The table rendered at the rate of the page's audio context, once it has one.
  std::unique_ptr<EffectBank> effects_;
  const Raster* raster_ = nullptr;
  std::uint64_t shown_version_ = 0;
  bool shown_once_ = false;
  ChangeTracker tracker_;
  std::vector<int> parts_;  // the changed parts presented, x, y, w, h each
  // None until the first is shown: the page's "Loading…" gives way even to no words.
  std::optional<std::string> shown_status_;

  DomKeyboard keyboard_;
  PaceClock::time_point last_yield_{};
  int quiet_passes_ = 0;
};

}  // namespace qm
