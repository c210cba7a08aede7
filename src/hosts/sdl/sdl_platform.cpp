#include "hosts/sdl/sdl_platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <thread>

#include "hosts/sdl/presenter.h"
#include "hosts/sdl/recorder.h"
#include "hosts/sdl/screenshot_folder.h"
#include "hosts/sdl/sdl_audio.h"
#include "hosts/sdl/x11_errors.h"
#include "services/host_files.h"
#include "services/indexed_png.h"
#include "services/run_time_error.h"
#include "services/whole_file.h"

namespace qm {
namespace {

// How long the fatal error report stands before its key wait.
constexpr int kShortPauseMs = 400;
// How long a played-back script shows each screen it waits on before its keys.
constexpr int kDemoWaitMs = 700;
// A press of Ctrl+plus or Ctrl+minus moves the volume this far, of 100.
constexpr int kVolumeStep = 10;

std::string wall_clock_text() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
  char text[64];
  std::snprintf(text, sizeof text, "%lld.%06lld", static_cast<long long>(micros / 1'000'000),
                static_cast<long long>(micros % 1'000'000));
  return text;
}

}  // namespace

SdlPlatform::SdlPlatform(WindowOptions options)
    : options_(std::move(options)), settings_(options_.settings_path) {
  tracing_ = std::getenv("QM_WINDOW_TRACE") != nullptr;
  if (options_.demo) {
    auto script = std::make_unique<HeadlessPlatform>(std::move(*options_.demo));
    script_ = script.get();
    core_ = LivePasses(std::move(script));
  }
  if (!options_.record_path.empty()) {
    std::string why;
    if (!recording_.open(options_.record_path, core_.time_of_day(), options_.heading, why))
      throw WindowError(why);
  }
  try {
    open_window();
  } catch (...) {
    close_window();
    throw;
  }
}

SdlPlatform::~SdlPlatform() {
  if (tracing_) {
    trace(pass_trace_.summary());
    if (audio_) {
      for (const std::string& sound : audio_->trace_lines()) trace(sound);
    }
  }
  audio_.reset();
  close_window();
}

void SdlPlatform::trace(const std::string& line) const {
  if (tracing_) std::cerr << "qm-window: " << line << std::endl;
}

void SdlPlatform::attach(const Raster& raster) {
  raster_ = &raster;
  core_.attach(raster);
  // A run after the first plays on in the window as it stands, with its sound.
  if (audio_) {
    present_if_due(true);
    return;
  }
  // Shown only now that it can be drawn, so the desktop maps it once.
  SDL_ShowWindow(window_);
  if (settings_.values().fullscreen) {
    fullscreen_ = SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
    SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);
  }
  present_if_due(true);
  trace("first frame at " + wall_clock_text());
  // After the first frame, which the sound libraries' start would delay; before the game's
  // first event, which comes only once the services are attached.
  // --mute for this run, or the sound left off last time.
  audio_ = std::make_unique<SdlAudio>(options_.mute || settings_.values().mute,
                                      settings_.values().volume, tracing_);
  trace(audio_->device_line());
}

bool SdlPlatform::take_events(bool block, int timeout_ms) {
  SDL_Event event;
  bool any = false;
  if (block) {
    const int got =
        timeout_ms < 0 ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, timeout_ms);
    if (got) {
      handle(event);
      any = true;
    }
  }
  while (SDL_PollEvent(&event)) {
    handle(event);
    any = true;
  }
  return any;
}

void SdlPlatform::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:  // SIGINT, SIGTERM
      end_now_ = true;
      break;
    case SDL_WINDOWEVENT:
      handle_window_event(event.window);
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      redraw_whole_ = true;
      break;
    case SDL_KEYDOWN:
      if (help_shown_) {
        // The help takes the keys while it stands; none of them reaches the game.
        const SDL_Keycode sym = event.key.keysym.sym;
        if (sym == SDLK_F1 || sym == SDLK_ESCAPE || sym == SDLK_RETURN || sym == SDLK_KP_ENTER)
          help_shown_ = false;
        break;
      }
      handle_key_down(event.key);
      break;
    case SDL_KEYUP:
      if (help_shown_) break;
      if (auto press = keys_.key_up(event.key.keysym.sym)) core_.keys().add(*press);
      break;
    case SDL_TEXTINPUT:
      if (help_shown_) break;
      for (KeyPress& press : keys_.text_input(event.text.text)) core_.keys().add(std::move(press));
      break;
    default:
      handle_gamepad(event);
      break;
  }
}

void SdlPlatform::handle_window_event(const SDL_WindowEvent& window) {
  switch (window.event) {
    case SDL_WINDOWEVENT_CLOSE:
      close_seen_ = true;
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      keys_.focus_lost();
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      if (!fullscreen_ && (window.data1 != settings_.values().window_width ||
                           window.data2 != settings_.values().window_height)) {
        settings_.change().window_width = window.data1;
        settings_.change().window_height = window.data2;
      }
      redraw_whole_ = true;
      draw_line(!line_words_.empty() && (line_lasts_ || line_until_));
      break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
      redraw_whole_ = true;
      break;
    default:
      break;
  }
}

void SdlPlatform::handle_key_down(const SDL_KeyboardEvent& key) {
  const KeyDownOutcome outcome =
      keys_.key_down(KeyDown{key.keysym.sym, key.keysym.mod, key.repeat != 0});
  switch (outcome.action) {
    case KeyDownAction::Press:
      core_.keys().add(outcome.press);
      break;
    case KeyDownAction::ToggleFullscreen:
      toggle_fullscreen();
      break;
    case KeyDownAction::Screenshot:
      take_screenshot();
      break;
    case KeyDownAction::ToggleMute:
      if (!audio_) break;
      audio_->toggle_mute();
      trace(audio_->muted() ? "sound off" : "sound on");
      if (settings_.values().mute != audio_->muted()) settings_.change().mute = audio_->muted();
      break;
    case KeyDownAction::ShowHelp:
      show_key_help();
      break;
    case KeyDownAction::VolumeUp:
    case KeyDownAction::VolumeDown:
      change_volume(outcome.action == KeyDownAction::VolumeUp ? kVolumeStep : -kVolumeStep);
      break;
    case KeyDownAction::None:
      break;
  }
}

void SdlPlatform::handle_gamepad(const SDL_Event& event) {
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
      open_gamepad(event.cdevice.which);
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      if (auto pad = pads_.find(event.cdevice.which); pad != pads_.end()) {
        SDL_GameControllerClose(pad->second.controller);
        pads_.erase(pad);
        trace("gamepad removed");
      }
      break;
    case SDL_CONTROLLERBUTTONDOWN:
      if (auto press =
              map_gamepad_button(static_cast<SDL_GameControllerButton>(event.cbutton.button)))
        core_.keys().add(*press);
      break;
    case SDL_CONTROLLERAXISMOTION:
      if (auto pad = pads_.find(event.caxis.which); pad != pads_.end()) {
        if (auto press = pad->second.stick.axis_moved(
                static_cast<SDL_GameControllerAxis>(event.caxis.axis), event.caxis.value))
          core_.keys().add(*press);
      }
      break;
    default:
      break;
  }
}

void SdlPlatform::open_gamepad(int device_index) {
  SDL_GameController* controller = SDL_GameControllerOpen(device_index);
  if (!controller) {
    trace(std::string("gamepad refused: ") + SDL_GetError());
    return;
  }
  const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
  if (pads_.count(id)) {
    SDL_GameControllerClose(controller);  // already open: the added event came twice
    return;
  }
  pads_[id].controller = controller;
  const char* name = SDL_GameControllerName(controller);
  trace(std::string("gamepad added: ") + (name ? name : "?"));
}

void SdlPlatform::settle_close(bool in_play) {
  if (!close_seen_) return;
  close_seen_ = false;
  if (close_.closed(in_play)) {
    end_now_ = true;
  } else {
    // The keys of the moment of the close are not the player's answer to the question.
    core_.keys().clear();
    trace("closed in play: the game asks its question");
  }
}

void SdlPlatform::end_if_closed() {
  // Keys taken with the end never reach the game, nor the recording.
  if (end_now_) throw ProgramEnded{0, Ending::WindowClosed};
}

int SdlPlatform::present_if_due(bool force) {
  if (!raster_ || !presenter_) return 0;
  const bool whole = redraw_whole_ || !shown_once_;
  // The version says that something was drawn, the tracker whether a pixel changed: the
  // strength bar drawn again every pass, standing still, is nothing to show.
  if (!whole && raster_->version == shown_version_) return 0;
  if (!whole && !tracker_.differs(*raster_)) {
    shown_version_ = raster_->version;
    return 0;
  }
  drew_change_ = true;
  const PaceClock::time_point now = PaceClock::now();
  // At most one frame per display refresh: frames are counted in refresh periods.
  const auto slot = now.time_since_epoch() / refresh_period_;
  const auto last_slot = last_frame_.time_since_epoch() / refresh_period_;
  if (!force && !whole && slot == last_slot) {
    const auto next = PaceClock::time_point((slot + 1) * refresh_period_);
    return std::max(
        1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(next - now).count()));
  }
  shown_version_ = raster_->version;
  shown_once_ = true;
  redraw_whole_ = false;
  if (whole) tracker_.forget();
  const std::vector<Rect> parts = tracker_.changes(*raster_);
  if (presenter_->present(*raster_, parts, whole)) {
    last_frame_ = now;
    pass_trace_.frame_shown();
    if (const int shown = pass_trace_.keys_shown(raster_->version); shown > 0 && tracing_) {
      const std::string at = wall_clock_text();
      for (int i = 0; i < shown; ++i) trace("key shown at " + at);
    }
  }
  return 0;
}

int SdlPlatform::housekeeping() {
  const PaceClock::time_point now = PaceClock::now();
  int due_ms = -1;
  auto sooner = [&](PaceClock::time_point at) {
    const int ms = static_cast<int>(
        std::max<long long>(1, std::chrono::ceil<std::chrono::milliseconds>(at - now).count()));
    due_ms = due_ms < 0 ? ms : std::min(due_ms, ms);
  };
  if (line_until_) {
    if (now >= *line_until_) {
      line_until_.reset();
      draw_line(false);
      // Shown now: a wait would sleep on until its next event.
      present_if_due(true);
    } else {
      sooner(*line_until_);
    }
  }
  if (title_until_) {
    if (now >= *title_until_) {
      title_until_.reset();
      notice_.clear();
      update_title();
    } else {
      sooner(*title_until_);
    }
  }
  // A drag of the window's edge is one change, written once it rests.
  if (const auto write_at = settings_.write_if_rested(now)) sooner(*write_at);
  return due_ms;
}

void SdlPlatform::pass_start(KeySink& keys, bool slow_pass) {
  core_.set_at(RunAt::Pass);
  passes_started_ = true;
  const PassDue due = wait_for_pass(slow_pass);
  trace_pass(due.restarted);
  housekeeping();
  // The keys are taken at the last moment before the pass; those that came after an owed
  // pass's due time wait for the passes after it.
  if (!due.owed) take_events(false, 0);
  settle_close(true);
  end_if_closed();

  core_.pass_begun(slow_pass);
  update_title();
  switch (core_.script_pass(keys, slow_pass)) {
    case Playback::Turn::Script:
      return;
    case Playback::Turn::RanOut:
      trace("the script ran out; the keyboard plays on");
      break;
    case Playback::Turn::Keys:
      break;
  }
  hand_pass_press(keys, due, slow_pass);
}

SdlPlatform::PassDue SdlPlatform::wait_for_pass(bool slow_pass) {
  // What the pass before drew goes to the screen now, not a period later.
  present_if_due(false);
  still_.pass_ran(pass_eventful_ || drew_change_);
  pass_eventful_ = false;
  drew_change_ = false;
  if (core_.playing() || close_.pending() || !core_.keys().empty()) still_.reset();
  // Driving without a sound for a while, the device is closed too: its thread would wake
  // for every buffer of silence. Looked at every half second.
  if (audio_ && !audio_->suspended() && core_.progress().passes % 25 == 0) {
    audio_->suspend_if_silent(std::chrono::seconds(2));
    if (audio_->suspended()) trace("sound device closed: silent");
  }
  PaceClock::time_point now = PaceClock::now();
  const std::optional<PaceClock::time_point> next = core_.next_due();
  bool owed = next && still_.owed(*next);
  if (!owed && next && still_.holding() && now < *next) {
    owed = hold_still_pass(*next);
    now = PaceClock::now();
  }
  // A pass held back runs as at its due time, which is no stall.
  const PassPacer::Slot slot = core_.schedule(owed ? *next : now, slow_pass);
  while (now < slot.due) {
    // A frame held back by the display's refresh is shown when its refresh comes.
    const int frame_due_ms = present_if_due(false);
    const PaceClock::time_point until =
        frame_due_ms > 0 ? std::min(slot.due, now + std::chrono::milliseconds(frame_due_ms))
                         : slot.due;
    std::this_thread::sleep_until(until);
    now = PaceClock::now();
  }
  return {slot.due, slot.restarted, owed};
}

void SdlPlatform::trace_pass(bool restarted) {
  if (tracing_) pass_trace_.pass(PaceClock::now(), restarted);
}

void SdlPlatform::hand_pass_press(KeySink& keys, const PassDue& due, bool slow_pass) {
  // At most one press a pass; the others wait for the following passes. An owed pass takes
  // none that came after its due time.
  std::optional<KeyPress> press;
  if (close_.pending() && !due.owed) {
    press = close_.at_pass_start(!keys.holds_keys());
  } else {
    press = core_.next_press(!due.owed);
  }
  std::vector<KeyPress> presses;
  if (press) {
    core_.hand(keys, *press);
    trace("key taken at a pass");
    pass_eventful_ = true;
    if (tracing_ && raster_) pass_trace_.key_handed(raster_->version);
    presses.push_back(std::move(*press));
  }
  core_.pass_handed(due.at);
  recording_.pass_started(presses, core_.time_of_day(), slow_pass);
}

bool SdlPlatform::hold_still_pass(PaceClock::time_point due) {
  if (audio_ && !audio_->suspended()) {
    audio_->suspend_if_silent();
    if (audio_->suspended()) trace("sound device closed: standing still");
  }
  const PaceClock::time_point until = still_.hold_until(due);
  PaceClock::time_point now = PaceClock::now();
  while (now < until) {
    int timeout_ms = static_cast<int>(
        std::max<long long>(1, std::chrono::ceil<std::chrono::milliseconds>(until - now).count()));
    const int chores_ms = housekeeping();
    if (chores_ms >= 0) timeout_ms = std::min(timeout_ms, chores_ms);
    const bool event = take_events(true, timeout_ms);
    now = PaceClock::now();
    if (event) break;
  }
  still_.woke(now);
  return due < now;
}

void SdlPlatform::hand_over_at_wait(KeySink& keys, const KeyPress& press) {
  core_.hand(keys, press);
  trace("key taken at a wait");
  recording_.wait_took(press);
}

void SdlPlatform::wait_for_key(KeySink& keys) {
  core_.wait_begun();
  still_.reset();
  // Between passes (a room's first key, the pause) the game is in play; the title, menu,
  // story, end screens, the quit question and the failure report are not.
  const bool in_play =
      passes_started_ && !failure_shown_ && !keys.reading_line() && raster_ && raster_->mode == 12;
  update_title();
  if (!failure_shown_) waited_before_failure_ = true;
  if (core_.playing()) {
    linger(kDemoWaitMs);
    if (core_.script_wait(keys) == Playback::Turn::Script) return;
    // Keys typed while the last screen of the script stood count: they wait in the queue.
    trace("the script ran out; the keyboard plays on");
  }
  for (;;) {
    settle_close(in_play);
    end_if_closed();
    if (auto quit = in_play ? close_.at_wait() : std::nullopt) {
      hand_over_at_wait(keys, *quit);
      return;
    }
    // One press a wait, as at a pass start.
    if (auto press = core_.wait_press()) {
      hand_over_at_wait(keys, *press);
      return;
    }
    const int frame_due_ms = present_if_due(false);
    if (tracing_ && !waited_ && frame_due_ms == 0) {
      waited_ = true;
      trace("first wait shown at " + wall_clock_text());
    }
    int timeout_ms = housekeeping();
    if (frame_due_ms > 0)
      timeout_ms = timeout_ms < 0 ? frame_due_ms : std::min(timeout_ms, frame_due_ms);
    take_events(true, timeout_ms);
  }
}

void SdlPlatform::linger(int milliseconds) {
  const PaceClock::time_point until = PaceClock::now() + std::chrono::milliseconds(milliseconds);
  present_if_due(true);
  for (;;) {
    const PaceClock::time_point now = PaceClock::now();
    if (now >= until) break;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    take_events(true, static_cast<int>(left));
    settle_close(false);
    end_if_closed();
    present_if_due(false);
  }
}

std::int64_t SdlPlatform::time_of_day_hundredths() {
  // Only the orb reads the clock: its room is never still.
  pass_eventful_ = true;
  return core_.time_of_day();
}

void SdlPlatform::short_pause() {
  failure_shown_ = true;
  present_if_due(true);
  SDL_Delay(kShortPauseMs);
}

void SdlPlatform::fatal_error_shown(const std::string& line, const std::string& detail) {
  core_.fatal_shown(line, detail);
  update_title();
  std::cerr << line;
  if (!detail.empty()) std::cerr << " (" << detail << ")";
  std::cerr << std::endl;
}

void SdlPlatform::game_sound(const GameSound& sound) {
  pass_eventful_ = true;
  core_.heard(sound);
  if (sound.event == SoundEvent::Win) remember_win();
  if (sound.event == SoundEvent::Loss) end_words_ = ending_words(Ending::Lose, false);
  update_title();
  sounds_.push_back({core_.progress().passes, sound});
  if (audio_) {
    const bool reopen = audio_->suspended();
    audio_->play(sound, core_.progress().passes);
    if (reopen) trace("sound device opened again");
  }
}

void SdlPlatform::finish_sounds() {
  // The win and loss tunes are the longest effects.
  if (audio_) audio_->finish(std::chrono::seconds(2));
}

bool SdlPlatform::finish_recording(std::string& error) {
  return recording_.finish(error);
}

void SdlPlatform::run_ended(Ending why) {
  core_.ended(why);
  update_title();
}

bool SdlPlatform::plays_again(Ending why) const {
  // A script played back to its end is a recording of one run, as the headless run plays it.
  if (core_.playing()) return false;
  if (why == Ending::Fatal) return waited_before_failure_;
  return why == Ending::Win || why == Ending::Lose;
}

void SdlPlatform::start_next_run() {
  // As a new program finds it, but for the window, its settings and its sound: no script,
  // no recording, nothing counted, no keys waiting.
  trace("a new run");
  core_ = LivePasses{};
  script_ = nullptr;
  raster_ = nullptr;
  shown_once_ = false;
  redraw_whole_ = true;
  tracker_.forget();
  passes_started_ = false;
  failure_shown_ = false;
  waited_before_failure_ = false;
  close_ = CloseRequest{};
  close_seen_ = false;
  still_.reset();
  pass_eventful_ = false;
  drew_change_ = false;
  recording_.next_run();
  sounds_.clear();
  end_words_.clear();
  pass_trace_.forget_keys();
  update_title();
}

}  // namespace qm
