#include "hosts/sdl/presenter.h"

#include <cstring>
#include <vector>

#include "services/palette.h"

namespace qm {

ColourTable colour_table(const SDL_PixelFormat* format) {
  ColourTable table{};
  for (int i = 0; i < kColourCount; ++i) {
    // The entry is packed for this one format so that it can be stored as a pixel directly;
    // another format needs a new table.
    table[i] = SDL_MapRGB(format, kPalette[i].r, kPalette[i].g, kPalette[i].b);
  }
  return table;
}

namespace {

class SurfacePresenter : public Presenter {
 public:
  explicit SurfacePresenter(SDL_Window* window) : window_(window) {}

  bool present(const Raster& raster, const std::vector<Rect>& parts, bool whole) override {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface || surface->format->BytesPerPixel != 4) return false;
    if (take_line_change()) whole = true;
    if (surface != surface_ || surface->w != width_ || surface->h != height_) {
      // A new surface (first frame, resize, fullscreen): new colours, nothing drawn yet.
      surface_ = surface;
      width_ = surface->w;
      height_ = surface->h;
      colours_ = colour_table(surface->format);
      whole = true;
    }
    const Placement placement = place_picture(raster.width, width_, height_, scaling_);
    if (!(placement == placement_) || raster.width != raster_width_ ||
        raster.height != raster_height_) {
      placement_ = placement;
      raster_width_ = raster.width;
      raster_height_ = raster.height;
      whole = true;
    }
    const Rect& box = placement.box;
    if (placement.smooth) {
      smooth_.configure(raster.width, raster.height, placement);
    } else {
      scaler_.configure(raster.width, raster.height, box);
    }
    if (parts.empty() && !whole) return false;
    const Rect all{0, 0, raster.width, raster.height};
    const std::vector<Rect> drawn_parts = whole ? std::vector<Rect>{all} : parts;

    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    auto* pixels = static_cast<std::uint8_t*>(surface->pixels);
    if (whole) fill_bars(pixels, surface->pitch, box);
    rects_.clear();
    for (const Rect& part : drawn_parts) {
      const Rect drawn = placement.smooth
                             ? smooth_.draw(raster, part, colours_, pixels, surface->pitch)
                             : scaler_.draw(raster, part, colours_, pixels, surface->pitch);
      if (drawn.w > 0 && drawn.h > 0)
        rects_.push_back(SDL_Rect{drawn.x, drawn.y, drawn.w, drawn.h});
    }
    // Over whatever the parts drew, every frame.
    if (line_) {
      const Rect place =
          line_place(width_, height_, box, line_->width, line_->height, line_->centred);
      for (int y = 0; y < place.h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(
            pixels + static_cast<std::ptrdiff_t>(place.y + y) * surface->pitch);
        const std::uint8_t* from = &line_->indices[static_cast<std::size_t>(y) * line_->width];
        for (int x = 0; x < place.w; ++x) row[place.x + x] = colours_[from[x] & 15];
      }
      rects_.push_back(SDL_Rect{place.x, place.y, place.w, place.h});
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);

    if (whole) {
      SDL_UpdateWindowSurface(window_);
    } else if (!rects_.empty()) {
      SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size()));
    }
    return true;
  }

  std::string name() const override { return "window surface"; }

 private:
  // The black bars around the picture.
  void fill_bars(std::uint8_t* pixels, int pitch, const Rect& box) const {
    const std::uint32_t black = colours_[0];
    for (int y = 0; y < height_; ++y) {
      // The pitch counts bytes and may be more than four times the width, so rows are stepped on
      // the byte pointer. The 32-bit cast relies on the four bytes per pixel checked in present.
      auto* row = reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * pitch);
      if (y < box.y || y >= box.y + box.h) {
        for (int x = 0; x < width_; ++x) row[x] = black;
        continue;
      }
      for (int x = 0; x < box.x; ++x) row[x] = black;
      for (int x = box.x + box.w; x < width_; ++x) row[x] = black;
    }
  }

  SDL_Window* window_;
  SDL_Surface* surface_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  int raster_width_ = 0;
  int raster_height_ = 0;
  ColourTable colours_{};
  Placement placement_;
  Scaler scaler_;
  SmoothScaler smooth_;
  std::vector<SDL_Rect> rects_;
};

class RendererPresenter : public Presenter {
 public:
  explicit RendererPresenter(SDL_Renderer* renderer) : renderer_(renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer_, &info) == 0) name_ = info.name;
  }
  ~RendererPresenter() override {
    if (texture_) SDL_DestroyTexture(texture_);
    if (line_texture_) SDL_DestroyTexture(line_texture_);
    SDL_DestroyRenderer(renderer_);
  }

  bool present(const Raster& raster, const std::vector<Rect>& parts, bool whole) override {
    int out_w = 0;
    int out_h = 0;
    SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
    const Placement placement = place_picture(raster.width, out_w, out_h, scaling_);
    // Smooth: the texture holds the whole-factor picture and the renderer filters it into
    // the box, so only the seams between raster pixels blend.
    const int texture_w = placement.smooth ? placement.factor * raster.width : raster.width;
    const int texture_h =
        placement.smooth ? placement.factor * shown_height(raster.width) : raster.height;
    if (!texture_ || texture_w != texture_width_ || texture_h != texture_height_ ||
        placement.smooth != smooth_) {
      if (texture_) SDL_DestroyTexture(texture_);
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                   texture_w, texture_h);
      if (!texture_) return false;
      texture_width_ = texture_w;
      texture_height_ = texture_h;
      smooth_ = placement.smooth;
      SDL_SetTextureScaleMode(texture_, smooth_ ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
      SDL_PixelFormat* format = SDL_AllocFormat(SDL_PIXELFORMAT_ARGB8888);
      colours_ = colour_table(format);
      SDL_FreeFormat(format);
      whole = true;
    }
    scaler_.configure(raster.width, raster.height, Rect{0, 0, texture_w, texture_h});
    if (!(placement.box == box_)) {
      box_ = placement.box;
      whole = true;
    }
    if (take_line_change()) {
      make_line_texture();
      whole = true;
    }
    if (parts.empty() && !whole) return false;

    // A locked texture's old contents are not promised, so every frame is written whole.
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return false;
    scaler_.draw(raster, Rect{0, 0, raster.width, raster.height}, colours_,
                 static_cast<std::uint8_t*>(pixels), pitch);
    SDL_UnlockTexture(texture_);

    const SDL_Rect target{box_.x, box_.y, box_.w, box_.h};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &target);
    if (line_texture_ && line_) {
      const Rect place =
          line_place(out_w, out_h, box_, line_->width, line_->height, line_->centred);
      const SDL_Rect source{0, 0, place.w, place.h};
      const SDL_Rect to{place.x, place.y, place.w, place.h};
      SDL_RenderCopy(renderer_, line_texture_, &source, &to);
    }
    SDL_RenderPresent(renderer_);
    return true;
  }

  std::string name() const override { return "renderer " + name_; }

 private:
  void make_line_texture() {
    if (line_texture_) SDL_DestroyTexture(line_texture_);
    line_texture_ = nullptr;
    if (!line_ || line_->width == 0) return;
    line_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                      line_->width, line_->height);
    if (!line_texture_) return;
    std::vector<std::uint32_t> argb(line_->indices.size());
    for (std::size_t i = 0; i < argb.size(); ++i) argb[i] = colours_[line_->indices[i] & 15];
    SDL_UpdateTexture(line_texture_, nullptr, argb.data(), line_->width * 4);
  }

  SDL_Texture* line_texture_ = nullptr;
  SDL_Renderer* renderer_;
  SDL_Texture* texture_ = nullptr;
  int texture_width_ = 0;
  int texture_height_ = 0;
  bool smooth_ = false;
  Rect box_;
  ColourTable colours_{};
  Scaler scaler_;
  std::string name_ = "?";
};

}  // namespace

std::unique_ptr<Presenter> make_surface_presenter(SDL_Window* window, std::string& why) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (!surface) {
    why = SDL_GetError();
    return nullptr;
  }
  // The same test as in present, made early so that the caller learns the reason and can choose
  // another way.
  if (surface->format->BytesPerPixel != 4) {
    why = std::string("the window surface is ") + SDL_GetPixelFormatName(surface->format->format);
    return nullptr;
  }
  return std::make_unique<SurfacePresenter>(window);
}

std::unique_ptr<Presenter> make_renderer_presenter(SDL_Renderer* renderer, std::string& why) {
  if (!renderer) {
    // The reason is that of the caller's failed attempt, so no other SDL call should come between.
    why = SDL_GetError();
    return nullptr;
  }
  return std::make_unique<RendererPresenter>(renderer);
}

}  // namespace qm
