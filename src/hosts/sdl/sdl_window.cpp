// Opening the window and the way it draws: its size from the settings and the desktop, a
// renderer only where a GPU does the work, else the window's own surface.
#include <filesystem>
#include <string>

#include "hosts/sdl/presenter.h"
#include "hosts/sdl/sdl_platform.h"

namespace qm {
namespace {

constexpr int kBaseWidth = 640;
constexpr int kBaseHeight = 480;
// Room left around a doubled window for the desktop's title bar and panels.
constexpr int kDecorationRoom = 30;

// A GPU the desktop could drive: without one, OpenGL runs on the CPU, and the window's
// surface is cheaper by far.
bool gpu_device_present() {
#ifdef __linux__
  namespace fs = std::filesystem;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/dev/dri", error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("renderD", 0) == 0 || name.rfind("card", 0) == 0) return true;
  }
  return fs::exists("/dev/nvidia0", error);
#else
  return true;
#endif
}

// A renderer that draws on the CPU after all (Mesa's llvmpipe under a virtual X server).
bool renderer_in_software(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0) return true;
  if (info.flags & SDL_RENDERER_SOFTWARE) return true;
  if (std::string(info.name).rfind("opengl", 0) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned int);
  auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!get_string) return false;
  constexpr unsigned int kGlRenderer = 0x1F01;
  const auto* text = reinterpret_cast<const char*>(get_string(kGlRenderer));
  if (!text) return false;
  const std::string name = text;
  for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
    if (name.find(soft) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

void SdlPlatform::close_window() {
  for (auto& [id, pad] : pads_) SDL_GameControllerClose(pad.controller);
  pads_.clear();
  if (gamepads_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  gamepads_ = false;
  presenter_.reset();
  if (window_) SDL_DestroyWindow(window_);
  window_ = nullptr;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_Quit();
}

void SdlPlatform::open_window() {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // The close button is a question for the game, not an end; SDL_QUIT is left to signals.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  tolerate_events_to_closed_windows();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    throw WindowError(std::string("cannot open a window: ") + SDL_GetError());
  }

  int width = kBaseWidth;
  int height = kBaseHeight;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w >= 2 * kBaseWidth &&
      usable.h >= 2 * kBaseHeight + kDecorationRoom) {
    width *= 2;
    height *= 2;
  }
  if (settings_.values().window_width > 0) {
    width = settings_.values().window_width;
    height = settings_.values().window_height;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
      width = std::min(width, usable.w);
      height = std::min(height, usable.h);
    }
  }
  auto create = [&] {
    SDL_Window* window =
        SDL_CreateWindow("Quellmarsh", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                         height, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    if (!window) throw WindowError(std::string("cannot open a window: ") + SDL_GetError());
    return window;
  };

  std::string why;
  const char* video = SDL_GetCurrentVideoDriver();
  const bool virtual_display =
      video && (std::strcmp(video, "offscreen") == 0 || std::strcmp(video, "dummy") == 0);
  // Without a display SDL falls back to a window nobody sees, and the game would wait for
  // keys for ever; only a driver asked for by name may be one of those.
  if (virtual_display && !SDL_GetHint(SDL_HINT_VIDEODRIVER)) {
    throw WindowError(
        "cannot open a window: no display (DISPLAY and WAYLAND_DISPLAY are not usable)");
  }
  const bool renderer_asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
  if (renderer_asked || (gpu_device_present() && !virtual_display)) {
    window_ = create();
    SDL_Renderer* renderer = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    if (renderer && (renderer_asked || !renderer_in_software(renderer))) {
      presenter_ = make_renderer_presenter(renderer, why);
    } else {
      if (renderer) SDL_DestroyRenderer(renderer);
      SDL_DestroyWindow(window_);
      window_ = nullptr;
    }
  }
  if (!presenter_) {
    // Without this SDL would put an OpenGL texture behind the window surface.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    window_ = create();
    presenter_ = make_surface_presenter(window_, why);
    if (!presenter_) {
      presenter_ =
          make_renderer_presenter(SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE), why);
    }
    if (!presenter_) throw WindowError("cannot draw in the window: " + why);
  }
  SDL_SetWindowMinimumSize(window_, kBaseWidth / 2, kBaseHeight / 2);

  SDL_DisplayMode mode;
  const int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
  if (SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) {
    refresh_period_ = std::chrono::duration_cast<PaceClock::duration>(std::chrono::seconds(1)) /
                      mode.refresh_rate;
  }
  SDL_GetWindowSize(window_, &width, &height);
  if (settings_.values().window_width == 0) {
    // The size the window opened at is no change to keep.
    settings_.quietly().window_width = width;
    settings_.quietly().window_height = height;
  }
  presenter_->set_scaling(settings_.values().scaling);
  SDL_StartTextInput();
  // Without a controller subsystem the keyboard still plays.
  gamepads_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  if (!gamepads_) trace(std::string("no gamepads: ") + SDL_GetError());
  trace("video " + std::string(video ? video : "?") + ", " + presenter_->name() + ", " +
        std::to_string(width) + "x" + std::to_string(height));
}

std::string SdlPlatform::render_path() const {
  return presenter_ ? presenter_->name() : "";
}

}  // namespace qm
