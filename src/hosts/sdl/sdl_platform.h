// The window: an SDL2 window showing the raster, key events for the keyboard, passes paced
// at a fixed rate, screenshots, and the recording of a game as a headless script or the
// playing back of one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "hosts/common/change_tracker.h"
#include "hosts/common/live_passes.h"
#include "hosts/common/pacing.h"
#include "hosts/common/run_status.h"
#include "hosts/common/win_record.h"
#include "hosts/headless/headless_platform.h"
#include "hosts/sdl/close_request.h"
#include "hosts/sdl/gamepad.h"
#include "hosts/sdl/kept_settings.h"
#include "hosts/sdl/key_mapping.h"
#include "hosts/sdl/pass_trace.h"
#include "hosts/sdl/recorder.h"
#include "hosts/sdl/settings.h"
#include "script/script.h"
#include "services/platform.h"
#include "services/sound_events.h"

namespace qm {

class Presenter;
class SdlAudio;

// SDL could not give a window (no display, no video driver) or the recording file cannot
// be written.
struct WindowError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct WindowOptions {
  std::string record_path;     // write the game as a script here
  std::optional<Script> demo;  // play this script back at the normal pace
  std::string heading;         // the recording's first comment
  bool mute = false;           // start with the sound off (F9 turns it on)
  // Where the window's settings are kept; none: the defaults, nothing written.
  std::optional<std::filesystem::path> settings_path;
  // Where the best time is kept (in the save folder); empty: not kept.
  std::string best_time_path;
};

class SdlPlatform : public Platform, public SoundSink {
 public:
  // Opens the window, hidden until attach shows it. Throws WindowError.
  explicit SdlPlatform(WindowOptions options);
  ~SdlPlatform() override;
  SdlPlatform(const SdlPlatform&) = delete;
  SdlPlatform& operator=(const SdlPlatform&) = delete;

  // Platform.
  void attach(const Raster& raster) override;
  void pass_start(KeySink& keys, bool slow_pass) override;
  void wait_for_key(KeySink& keys) override;
  std::int64_t time_of_day_hundredths() override;
  void short_pause() override;
  void fatal_error_shown(const std::string& line, const std::string& detail) override;

  // SoundSink: listed for the report, and played.
  void game_sound(const GameSound& sound) override;
  // Lets the effects still playing at the end of the game play out.
  void finish_sounds();
  // Every sound event so far, in order, as the headless run lists them.
  const std::vector<HeardSound>& sounds() const { return sounds_; }

  // Where the game stands, as the headless run counts it (for the final report).
  const RunProgress& progress() const { return core_.progress(); }
  // The script played back, while it lasts (for its report lines).
  HeadlessPlatform* demo() { return core_.playing() ? script_ : nullptr; }
  // Ends the recording; false and a message when it could not be written whole.
  bool finish_recording(std::string& error);
  // "window surface", "renderer opengl", ...
  std::string render_path() const;
  // The run ended: the title says why.
  void run_ended(Ending why);
  // After a win, a loss or the fatal report, the key that ended it starts a new run in the
  // window; the other endings end the program, and so does a fatal report before the title
  // (a data file missing or damaged: a new run would fail the same way), and the end of a
  // played-back script's run.
  bool plays_again(Ending why) const;
  // Readies the window for the next run, which attaches anew.
  void start_next_run();
  // The window's title now.
  const std::string& title() const { return title_shown_; }

 private:
  void open_window();
  // Destroys what open_window made and stops SDL.
  void close_window();
  // Takes every pending event, its presses into the playback's queue. With block, waits for one
  // first (at most timeout_ms when that is not negative). false: there was none.
  bool take_events(bool block, int timeout_ms);
  // Standing still, sleeps until an event or the hold's end before the pass due at due;
  // true when that pass came meanwhile and is owed.
  bool hold_still_pass(PaceClock::time_point due);
  void handle(const SDL_Event& event);
  void handle_window_event(const SDL_WindowEvent& window);
  void handle_key_down(const SDL_KeyboardEvent& key);
  void handle_gamepad(const SDL_Event& event);
  // When the pass about to start is due, once the window has waited for it; owed: it came
  // while the window slept standing still and runs as at its due time.
  struct PassDue {
    PaceClock::time_point at;
    bool restarted = false;
    bool owed = false;
  };
  PassDue wait_for_pass(bool slow_pass);
  void trace_pass(bool restarted);
  // Hands the pass its press (at most one), then tells the recording.
  void hand_pass_press(KeySink& keys, const PassDue& due, bool slow_pass);
  // A close of the window seen since the last pause point: asks the question in play,
  // else (or a second time) ends at once.
  void settle_close(bool in_play);
  void end_if_closed();
  // Presents when the raster changed and a refresh has passed since the last frame (or
  // always with force); returns the milliseconds until a frame may be shown, 0 if none is owed.
  int present_if_due(bool force);
  // Restores the title after a notice and writes changed settings; the milliseconds until
  // one of them is due again, or -1.
  int housekeeping();
  void toggle_fullscreen();
  void take_screenshot();
  // The title says text for two seconds, then the game's state again.
  void show_notice(const std::string& text);
  // "Quellmarsh", or "Quellmarsh - " and a notice, the win's figures or the game's state.
  void update_title();
  // The state line on the window: words (none: no line), lasting with the end screen or
  // fading after kLineSeconds.
  void show_line(const std::string& words, bool lasting);
  // Hands the presenter the line drawn for the window's size now, or none.
  void draw_line(bool shown);
  // F1: the keys drawn over the picture, never into it, until F1, Escape or Return.
  void show_key_help();
  // Ctrl+plus, Ctrl+minus: the volume by step, kept in the settings and told in the title.
  void change_volume(int step);
  // The win's figures beside the best time so far, which this win may replace.
  void remember_win();
  void open_gamepad(int device_index);
  // Hands one press to the game and the recording, at a wait.
  void hand_over_at_wait(KeySink& keys, const KeyPress& press);
  // Shows the window for a moment while a played-back script waits, so its screens can be
  // read; the keys typed meanwhile stay in the queue.
  void linger(int milliseconds);
  void trace(const std::string& line) const;

  WindowOptions options_;
  SDL_Window* window_ = nullptr;
  std::unique_ptr<Presenter> presenter_;
  // The last frame shown, pixel for pixel, for both presenters.
  ChangeTracker tracker_;
  std::unique_ptr<SdlAudio> audio_;
  const Raster* raster_ = nullptr;
  std::uint64_t shown_version_ = 0;
  bool shown_once_ = false;
  bool redraw_whole_ = true;
  bool close_seen_ = false;  // the window's close button, not yet settled
  bool end_now_ = false;     // SIGINT, SIGTERM, or a close that ends at once
  bool passes_started_ = false;
  bool failure_shown_ = false;
  bool waited_before_failure_ = false;  // the run reached a wait (the title) before any report
  bool fullscreen_ = false;
  PaceClock::time_point last_frame_{};
  PaceClock::duration refresh_period_ = std::chrono::milliseconds(16);

  KeyTranslator keys_;
  CloseRequest close_;
  struct Pad {
    SDL_GameController* controller = nullptr;
    StickTranslator stick;
  };
  std::map<SDL_JoystickID, Pad> pads_;
  bool gamepads_ = false;

  KeptSettings settings_;
  std::optional<PaceClock::time_point> title_until_;
  std::string notice_;
  std::string title_shown_ = "Quellmarsh";
  std::string end_words_;  // the win's figures or the loss, while the end screen stands
  // The state line: its words, whether it stands with the end screen, when it fades.
  static constexpr int kLineSeconds = 4;
  bool help_shown_ = false;  // the key help stands over the picture
  std::string line_words_;
  bool line_lasts_ = false;
  std::optional<PaceClock::time_point> line_until_;

  // The pass and wait protocol, the status and the tally, the script played back.
  LivePasses core_;
  StillBatch still_;
  bool pass_eventful_ = false;  // the pass running sounded, took a key or read the clock
  bool drew_change_ = false;    // a changed picture was shown or is owed since the last pass start
  std::vector<HeardSound> sounds_;

  RecordingFile recording_;
  HeadlessPlatform* script_ = nullptr;  // the playback's, while it plays

  // Figures for QM_WINDOW_TRACE.
  bool tracing_ = false;
  PassTrace pass_trace_;
  bool waited_ = false;  // the first wait was traced
};

}  // namespace qm
