// Two ways to put the raster on the window. Without a GPU (or with a software OpenGL, which
// costs a core and a hundred megabytes) the window's own surface is drawn into and only the
// changed rectangles are sent to the display. With a GPU, a streaming texture is scaled by
// the renderer.
#pragma once

#include <SDL.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hosts/common/change_tracker.h"

#include "hosts/sdl/state_line.h"
#include "hosts/sdl/window_scaling.h"
#include "services/platform.h"

namespace qm {

class Presenter {
 public:
  virtual ~Presenter() = default;
  // Shows raster: its changed parts (from the window's change tracker), or all of it when
  // whole (the window's contents are lost or its size changed) or when the presenter itself
  // must draw everything again. Returns false when nothing was sent.
  virtual bool present(const Raster& raster, const std::vector<Rect>& parts, bool whole) = 0;
  virtual std::string name() const = 0;
  // Takes effect at the next frame, which is drawn whole.
  void set_scaling(Scaling scaling) { scaling_ = scaling; }
  // The state line, drawn over the window after the picture (see line_place); none: none.
  // A change takes effect at the next frame, which is drawn whole. True when it changed.
  bool set_line(std::optional<LineImage> line) {
    if (line == line_) return false;
    line_ = std::move(line);
    line_changed_ = true;
    return true;
  }

 protected:
  // Whether the line changed since the last frame; the frame then draws whole.
  bool take_line_change() {
    const bool changed = line_changed_;
    line_changed_ = false;
    return changed;
  }
  Scaling scaling_ = Scaling::Sharp;
  std::optional<LineImage> line_;

 private:
  bool line_changed_ = false;
};

// The window surface path; nullptr (and why) when the window gives no 32-bit surface.
std::unique_ptr<Presenter> make_surface_presenter(SDL_Window* window, std::string& why);

// The renderer path, on a renderer made by the caller; the presenter owns it from now on.
std::unique_ptr<Presenter> make_renderer_presenter(SDL_Renderer* renderer, std::string& why);

// The colour table for a pixel format.
ColourTable colour_table(const SDL_PixelFormat* format);

}  // namespace qm
