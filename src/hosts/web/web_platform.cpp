#include "hosts/web/web_platform.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <chrono>
#include <iostream>

#include "hosts/common/picture_place.h"
#include "services/palette.h"
#include "services/run_time_error.h"

// JavaScript, which clang-format would break apart ("!==" into "!= =").
// clang-format off
// The page's side (web/page.js): Module.qm holds the canvas and what tests read.
EM_JS(void, qm_page_palette, (const std::uint8_t* rgb), {
  Module.qm.palette(HEAPU8.subarray(rgb, rgb + 48));
});
// The colour indices and the changed parts, as x, y, w, h each.
EM_JS(void, qm_page_present,
      (const std::uint8_t* pixels, int width, int height, const int* parts, int count), {
  Module.qm.present(HEAPU8.subarray(pixels, pixels + width * height), width, height,
                    HEAP32.subarray(parts >> 2, (parts >> 2) + count * 4));
});
EM_JS(void, qm_page_status, (const char* text), { Module.qm.setStatus(UTF8ToString(text)); });
// best: the best time before this win in hundredths, or -1 for none.
EM_JS(void, qm_page_won,
      (const char* words, double hundredths, int rooms, int strength, double best, int new_best), {
  Module.qm.won(UTF8ToString(words), hundredths, rooms, strength, best < 0 ? null : best,
                new_best !== 0);
});
EM_JS(void, qm_page_state, (int at, double passes, int script_running), {
  Module.qm.state(at, passes, script_running);
});
EM_JS(void, qm_page_shot, (const char* name, const std::uint8_t* pixels, int width, int height), {
  Module.qm.shot(UTF8ToString(name), HEAPU8.slice(pixels, pixels + width * height), width, height);
});
EM_JS(void, qm_page_fullscreen, (), { Module.qm.fullscreen(); });
// How many times the normal pace a script plays at (?pace=N, for watching a long route).
EM_JS(int, qm_page_script_pace, (), { return Module.qm.pace || 1; });
EM_JS(void, qm_page_error_line, (const char* line), { console.error(UTF8ToString(line)); });
// Resolves on the next key event: the wait for a key costs nothing while nothing happens.
EM_ASYNC_JS(void, qm_page_wait_for_event, (), {
  await new Promise(function(resolve) { Module.qm.wake = resolve; });
  Module.qm.wake = null;
});
// Resolves after milliseconds, or at once on a key event.
EM_ASYNC_JS(void, qm_page_sleep_or_key, (int milliseconds), {
  await new Promise(function(resolve) {
    const timer = setTimeout(function() { Module.qm.wake = null; resolve(); }, milliseconds);
    Module.qm.wake = function() { clearTimeout(timer); Module.qm.wake = null; resolve(); };
  });
});
EM_JS(void, qm_page_wake, (), {
  if (Module.qm.wake) Module.qm.wake();
});
// Whether the page's Play again button was pressed since the last ask.
EM_JS(int, qm_page_take_play_again, (), {
  const asked = Module.qm.playAgainAsked;
  Module.qm.playAgainAsked = false;
  return asked ? 1 : 0;
});
EM_JS(void, qm_page_new_run, (), { Module.qm.newRun(); });
// Web Audio (page.js): started at a key press, the browser's gesture; 0 Hz until then.
EM_JS(void, qm_page_audio_start, (), { Module.qm.audioStart(); });
EM_JS(int, qm_page_audio_rate, (), { return Module.qm.audioRate(); });
EM_JS(void, qm_page_audio_play,
      (const float* samples, int count, int rate, const char* event, int set, double pass), {
  Module.qm.play(HEAPF32.subarray(samples >> 2, (samples >> 2) + count), rate,
                 UTF8ToString(event), set, pass);
});
// The page keeps the mute (and the volume) between visits.
EM_JS(void, qm_page_toggle_mute, (), { Module.qm.toggleMute(); });
// IndexedDB takes the whole save folder in one transaction: the old pair or the new pair.
EM_ASYNC_JS(int, qm_page_sync_saves, (), {
  return await Module.qm.syncSaves();
});
// clang-format on

// The page asks where the picture goes in its stage: the window's rule. out: x, y, w, h,
// the whole factor and whether it is then smoothly scaled.
extern "C" EMSCRIPTEN_KEEPALIVE void qm_place_picture(int raster_width, int width, int height,
                                                      int* out) {
  const qm::Placement place = qm::place_picture(raster_width, width, height, true);
  const int values[] = {place.box.x, place.box.y,  place.box.w,
                        place.box.h, place.factor, place.smooth ? 1 : 0};
  std::copy(std::begin(values), std::end(values), out);
}

namespace qm {
namespace {

// How long the fatal error report stands before its key wait, as in the window.
constexpr int kShortPauseMs = 400;
// How long a script played in the page shows each screen it waits on.
constexpr int kDemoWaitMs = 700;
// The longest the page goes without giving the browser a turn while passes run late.
constexpr auto kLongestBusy = std::chrono::milliseconds(50);
// After this many passes with nothing shown changing and no key, the page wakes once for
// kIdleBatch passes: they run one after the other, each reading its own due time's clock,
// so the game is the same; a key wakes the page at once. Standing still then costs a
// quarter of the wake-ups.
constexpr int kQuietPasses = 25;
constexpr int kIdleBatch = 4;

WebPlatform* the_platform = nullptr;

DomKeyEvent event_of(const EmscriptenKeyboardEvent& e) {
  return DomKeyEvent{e.key, e.code, e.altKey != 0, e.ctrlKey != 0, e.metaKey != 0, e.repeat != 0};
}

EM_BOOL on_key_down(int, const EmscriptenKeyboardEvent* e, void*) {
  return the_platform && the_platform->key_down(event_of(*e)) ? EM_TRUE : EM_FALSE;
}
EM_BOOL on_key_up(int, const EmscriptenKeyboardEvent* e, void*) {
  if (the_platform) the_platform->key_up(event_of(*e));
  return EM_FALSE;
}
EM_BOOL on_blur(int, const EmscriptenFocusEvent*, void*) {
  if (the_platform) the_platform->focus_lost();
  return EM_FALSE;
}

int at_code(RunAt at) {
  switch (at) {
    case RunAt::Pass:
      return 0;
    case RunAt::Wait:
      return 1;
    case RunAt::Ended:
      return 2;
  }
  return 2;
}

}  // namespace

WebPlatform::WebPlatform(SaveFolderFiles& files, std::optional<Script> demo) : files_(files) {
  if (demo) {
    auto script = std::make_unique<HeadlessPlatform>(std::move(*demo));
    // A shot of a script played in the page is kept by the page, by name.
    script->set_shot_writer([](const std::string& file, const Raster& raster, std::string&) {
      qm_page_shot(file.c_str(), raster.pixels.data(), raster.width, raster.height);
      return true;
    });
    core_ = LivePasses(std::move(script), kPassPeriod / std::clamp(qm_page_script_pace(), 1, 8));
  }
  qm_page_new_run();
  the_platform = this;
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, on_key_down);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, on_key_up);
  emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, on_blur);
}

WebPlatform::~WebPlatform() {
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, nullptr);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, nullptr);
  emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, nullptr);
  the_platform = nullptr;
}

bool WebPlatform::key_down(const DomKeyEvent& event) {
  qm_page_audio_start();
  DomKeyResult result = keyboard_.key_down(event);
  if (result.request_fullscreen) qm_page_fullscreen();
  if (result.toggle_mute) qm_page_toggle_mute();
  gather(std::move(result.presses));
  return !result.browser_default;
}

void WebPlatform::key_up(const DomKeyEvent& event) {
  gather(keyboard_.key_up(event).presses);
}

void WebPlatform::gather(std::vector<KeyPress> presses) {
  if (presses.empty()) return;
  for (KeyPress& press : presses) core_.keys().add(std::move(press));
  qm_page_wake();
}

void WebPlatform::attach(const Raster& raster) {
  raster_ = &raster;
  std::uint8_t rgb[kColourCount * 3];
  for (int i = 0; i < kColourCount; ++i) {
    rgb[3 * i] = kPalette[i].r;
    rgb[3 * i + 1] = kPalette[i].g;
    rgb[3 * i + 2] = kPalette[i].b;
  }
  qm_page_palette(rgb);
  core_.attach(raster);
  present();
}

bool WebPlatform::present() {
  // The host's text screen is never shown: the page keeps the last screen of the game.
  if (!raster_ || raster_->mode == 0) return false;
  if (shown_once_ && raster_->version == shown_version_) return false;
  shown_version_ = raster_->version;
  shown_once_ = true;
  // A redraw of the same pixels (the strength bar in every pass) is no change.
  parts_.clear();
  for (const Rect& part : tracker_.changes(*raster_)) {
    parts_.insert(parts_.end(), {part.x, part.y, part.w, part.h});
  }
  if (parts_.empty()) return false;
  qm_page_present(raster_->pixels.data(), raster_->width, raster_->height, parts_.data(),
                  static_cast<int>(parts_.size() / 4));
  return true;
}

void WebPlatform::tell_page() {
  qm_page_state(at_code(core_.progress().at), static_cast<double>(core_.progress().passes),
                core_.playing() ? 1 : 0);
  tell_status();
}

void WebPlatform::tell_status() {
  std::string text = core_.status_text();
  if (text == shown_status_) return;
  shown_status_ = std::move(text);
  qm_page_status(shown_status_->c_str());
}

void WebPlatform::run_ended(Ending why) {
  core_.ended(why);
  tell_status();
}

void WebPlatform::sleep_ms(int milliseconds) {
  emscripten_sleep(static_cast<unsigned>(std::max(0, milliseconds)));
  last_yield_ = PaceClock::now();
}

void WebPlatform::sync_saves() {
  if (!files_.sync_wanted()) return;
  if (qm_page_sync_saves() != 0) {
    qm_page_error_line("quellmarsh: the browser did not keep the save");
  }
}

void WebPlatform::pass_start(KeySink& keys, bool slow_pass) {
  core_.pass_begun(slow_pass);
  sync_saves();
  const PaceClock::time_point due = wait_for_pass(slow_pass);
  switch (core_.script_pass(keys, slow_pass)) {
    case Playback::Turn::Script:
      tell_page();
      return;
    case Playback::Turn::RanOut:
    case Playback::Turn::Keys:
      break;
  }
  // At most one press a pass, as in the window; the others wait for the following passes.
  if (auto press = core_.next_press()) core_.hand(keys, *press);
  core_.pass_handed(due);
  tell_page();
}

PaceClock::time_point WebPlatform::wait_for_pass(bool slow_pass) {
  const PaceClock::time_point now = PaceClock::now();
  const PassPacer::Slot slot = core_.schedule(now, slow_pass);
  quiet_passes_ = present() || !core_.keys().empty() ? 0 : quiet_passes_ + 1;
  if (slot.due > now) {
    const bool idle = quiet_passes_ >= kQuietPasses;
    const PaceClock::time_point until =
        idle ? slot.due + (kIdleBatch - 1) * core_.period() : slot.due;
    const int ms = static_cast<int>(
        std::chrono::ceil<std::chrono::milliseconds>(until - PaceClock::now()).count());
    if (idle) {
      qm_page_sleep_or_key(std::max(0, ms));
      last_yield_ = PaceClock::now();
    } else {
      sleep_ms(ms);
    }
  } else if (now - last_yield_ > kLongestBusy) {
    sleep_ms(0);
  }
  return slot.due;
}

void WebPlatform::wait_for_key(KeySink& keys) {
  core_.wait_begun();
  sync_saves();
  present();
  if (core_.playing()) {
    tell_page();
    sleep_ms(kDemoWaitMs);
    present();
    if (core_.script_wait(keys) == Playback::Turn::Script) return;
  }
  tell_page();
  for (;;) {
    // One press a wait, as at a pass start.
    if (auto press = core_.wait_press()) {
      core_.hand(keys, *press);
      return;
    }
    qm_page_wait_for_event();
    last_yield_ = PaceClock::now();
  }
}

void WebPlatform::await_another_run(bool any_key) {
  core_.keys().clear();
  // The key that ended the run starts the next, as in the window.
  if (any_key) return;
  qm_page_take_play_again();
  for (;;) {
    if (qm_page_take_play_again() != 0) return;
    if (any_key && !core_.keys().empty()) return;
    qm_page_wait_for_event();
  }
}

std::int64_t WebPlatform::time_of_day_hundredths() {
  return core_.time_of_day();
}

void WebPlatform::short_pause() {
  present();
  sleep_ms(kShortPauseMs);
}

void WebPlatform::game_sound(const GameSound& sound) {
  core_.heard(sound);
  if (sound.event == SoundEvent::Win) remember_win();
  tell_status();
  const int rate = qm_page_audio_rate();
  if (rate <= 0) return;
  if (!effects_ || effects_->sample_rate() != rate) {
    effects_ = std::make_unique<EffectBank>(effect_table(), rate);
  }
  const std::vector<float>* samples = effects_->find(sound);
  if (!samples) return;
  const std::string event(sound_event_name(sound.event));
  qm_page_audio_play(samples->data(), static_cast<int>(samples->size()), rate, event.c_str(),
                     sound.set, static_cast<double>(core_.progress().passes));
}

void WebPlatform::remember_win() {
  const WinFigures won = core_.tally().figures(raster_ ? strength_shown(*raster_).value_or(0) : 0);
  // In the save folder, so the next sync keeps it in IndexedDB with the saves.
  const WinRemembered remembered =
      qm::remember_win(files_, kBestTimeFile, won, core_.tally().restored());
  if (!remembered.error.empty()) qm_page_error_line(("quellmarsh: " + remembered.error).c_str());
  qm_page_won(remembered.words.c_str(), static_cast<double>(won.hundredths), won.rooms,
              won.strength,
              remembered.best_before ? static_cast<double>(remembered.best_before->hundredths) : -1,
              remembered.new_best ? 1 : 0);
}

void WebPlatform::fatal_error_shown(const std::string& line, const std::string& detail) {
  const std::string text = detail.empty() ? line : line + " (" + detail + ")";
  qm_page_error_line(text.c_str());
  core_.fatal_shown(line, detail);
  tell_status();
}

}  // namespace qm
