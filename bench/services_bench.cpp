// How fast the raster operations the game loop calls in every pass are.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "services/screen.h"

namespace qm {
namespace {

// A 41 x 41 picture (the tank and the orb) of every colour, in the planar layout.
Sprite tank_sized_picture() {
  constexpr int kSide = 41, kRowBytes = 6;
  IntArray words(1, (4 + kSide * 4 * kRowBytes) / 2);
  words.at(1) = kSide;
  words.at(2) = kSide;
  for (int r = 0; r < kSide; ++r)
    for (int j = 0; j < kSide; ++j) {
      int colour = (r * 3 + j) % 16;
      for (int k = 0; k < 4; ++k)
        if ((colour >> k) & 1) {
          std::size_t at = 4 + static_cast<std::size_t>(r * 4 + k) * kRowBytes + j / 8;
          words.set_byte(at, static_cast<std::uint8_t>(words.byte(at) | (0x80 >> (j % 8))));
        }
    }
  return Sprite(std::move(words));
}

void BM_PutSprite41(benchmark::State& state) {
  Screen screen;
  screen.set_screen_mode(12);
  Sprite picture = tank_sized_picture();
  const auto action = static_cast<SpriteAction>(state.range(0));
  for (auto _ : state) {
    screen.put_sprite(300, 200, picture, action);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PutSprite41)->ArgName("action")->Arg(0)->Arg(3)->Arg(4);

// The yardsticks for the put, on the same picture decoded to one byte a pixel: SDL's blit
// of one 8-bit surface onto another (no colour key, so a copy), and a memcpy per row.
std::vector<std::uint8_t> decoded_tank_sized_picture() {
  const Sprite picture = tank_sized_picture();
  return picture.pixels();
}

void BM_SdlBlit8Bit41(benchmark::State& state) {
  std::vector<std::uint8_t> pixels = decoded_tank_sized_picture();
  SDL_Surface* picture =
      SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), 41, 41, 8, 41, SDL_PIXELFORMAT_INDEX8);
  SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 8, SDL_PIXELFORMAT_INDEX8);
  if (!picture || !screen) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  // Both surfaces share one palette, so SDL blits without mapping colours.
  SDL_SetSurfacePalette(picture, screen->format->palette);
  SDL_SetSurfaceBlendMode(picture, SDL_BLENDMODE_NONE);
  for (auto _ : state) {
    SDL_Rect at{300, 200, 41, 41};
    SDL_BlitSurface(picture, nullptr, screen, &at);
    benchmark::ClobberMemory();
  }
  SDL_FreeSurface(picture);
  SDL_FreeSurface(screen);
}
BENCHMARK(BM_SdlBlit8Bit41);

void BM_MemcpyRows41(benchmark::State& state) {
  const std::vector<std::uint8_t> pixels = decoded_tank_sized_picture();
  std::vector<std::uint8_t> screen(640 * 480);
  for (auto _ : state) {
    for (int r = 0; r < 41; ++r)
      std::memcpy(screen.data() + (200 + r) * 640 + 300, pixels.data() + r * 41, 41);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MemcpyRows41);

void BM_ReadPixel(benchmark::State& state) {
  Screen screen;
  screen.set_screen_mode(12);
  double x = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(screen.read_pixel(x, 240));
    x = x < 639 ? x + 1 : 0;
  }
}
BENCHMARK(BM_ReadPixel);

void BM_FillBoxCell(benchmark::State& state) {
  Screen screen;
  screen.set_screen_mode(12);
  for (auto _ : state) {
    screen.fill_box_offset(20, 15, 51, 51, 0);  // one 52 x 52 room cell
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FillBoxCell);

void BM_ClearScreen(benchmark::State& state) {
  Screen screen;
  screen.set_screen_mode(12);
  for (auto _ : state) {
    screen.clear_screen();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ClearScreen);

}  // namespace
}  // namespace qm

BENCHMARK_MAIN();
