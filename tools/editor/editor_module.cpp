// The editor page's module: the labyrinth's files both ways and its rooms drawn by the game's
// own room drawing, over the pictures of the data package mounted at /data. One thread; the
// page (web/editor.js) owns the codes and hands them over at each call.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editor/labyrinth_file.h"
#include "level_map/tile_legend.h"
#include "levels_render/levels_render.h"

namespace qm {

namespace {

using emscripten::val;

constexpr int kAreaLeft = 20;
constexpr int kAreaTop = 15;
constexpr int kAreaWidth = 600;
constexpr int kAreaHeight = 450;

template <class T>
val copy_out(const std::vector<T>& data) {
  // A view into the module's memory, copied, so it outlives the next call.
  return val(emscripten::typed_memory_view(data.size(), data.data())).call<val>("slice");
}

val failure(const std::string& error) {
  val result = val::object();
  result.set("error", error);
  return result;
}

val success(const LabyrinthCodes& codes) {
  val result = val::object();
  result.set("codes", copy_out(codes));
  return result;
}

class Editor {
 public:
  Editor() : painter_("/data"), layout_{4}, map_(empty_map(layout_)) {}

  std::string error() const { return painter_.error(); }

  val open_file(const val& bytes) const {
    const auto data = emscripten::convertJSArrayToNumberVector<std::uint8_t>(bytes);
    LabyrinthCodes codes;
    std::string why;
    if (!labyrinth_of_file(data.data(), data.size(), codes, why)) return failure(why);
    return success(codes);
  }

  val open_text(const std::string& text) const {
    LabyrinthCodes codes;
    std::string why;
    if (!labyrinth_of_text(text, codes, why)) return failure(why);
    return success(codes);
  }

  val file_of(const val& codes) const { return copy_out(levels_file_of(codes_of(codes))); }
  std::string text_of(const val& codes) const { return level_map_of(codes_of(codes)); }

  // Draws a room's 108 codes; "" or what failed. The play area and the map follow it.
  std::string draw_room(int room, const val& codes) {
    std::string why;
    if (!painter_.draw(room, codes_of(codes), why)) return why;
    put_room_on_map(painter_.screen(), layout_, room, map_);
    return "";
  }

  // The play area of the last room drawn: 600 x 450 colour indices.
  val play_area() const {
    std::vector<std::uint8_t> area(static_cast<std::size_t>(kAreaWidth) * kAreaHeight);
    const Raster& screen = painter_.screen();
    for (int y = 0; y < kAreaHeight; ++y) {
      const std::uint8_t* row = screen.row(kAreaTop + y) + kAreaLeft;
      for (int x = 0; x < kAreaWidth; ++x)
        area[static_cast<std::size_t>(y) * kAreaWidth + x] = row[x] & 15;
    }
    return copy_out(area);
  }

  val map() const { return copy_out(map_.pixels); }
  // Rows top .. top + count - 1 of the map (as many as there are).
  val map_rows(int top, int count) const {
    const std::size_t width = static_cast<std::size_t>(map_.width);
    const std::size_t rows = map_.pixels.size() / width;
    const std::size_t first = std::min(rows, static_cast<std::size_t>(std::max(0, top)));
    const std::size_t last = std::min(rows, first + static_cast<std::size_t>(std::max(0, count)));
    return val(emscripten::typed_memory_view((last - first) * width,
                                             map_.pixels.data() + first * width))
        .call<val>("slice");
  }
  // A room's block of the map, row by row.
  val map_block(int room) const {
    std::vector<std::uint8_t> block;
    block.reserve(static_cast<std::size_t>(layout_.room_width()) * layout_.room_height());
    for (int y = 0; y < layout_.room_height(); ++y) {
      const auto row = map_.pixels.begin() +
                       static_cast<std::ptrdiff_t>(layout_.room_top(room) + y) * map_.width +
                       layout_.room_left(room);
      block.insert(block.end(), row, row + layout_.room_width());
    }
    return copy_out(block);
  }
  val layout() const {
    val result = val::object();
    result.set("scale", layout_.scale);
    result.set("width", layout_.width());
    result.set("height", layout_.height());
    result.set("roomWidth", layout_.room_width());
    result.set("roomHeight", layout_.room_height());
    return result;
  }
  // The 19 tiles: code, the text map's character, name.
  val legend() const {
    val list = val::array();
    for (const auto& entry : kTileLegend) {
      val tile = val::object();
      tile.set("code", entry.code);
      tile.set("symbol", std::string(1, entry.symbol));
      tile.set("name", std::string(entry.name));
      list.call<void>("push", tile);
    }
    return list;
  }
  int room_left(int room) const { return layout_.room_left(room); }
  int room_top(int room) const { return layout_.room_top(room); }

 private:
  static LabyrinthCodes codes_of(const val& codes) {
    return emscripten::convertJSArrayToNumberVector<std::int16_t>(codes);
  }

  RoomPainter painter_;
  MapLayout layout_;
  IndexedImage map_;
};

}  // namespace

EMSCRIPTEN_BINDINGS(qm_editor) {
  emscripten::class_<Editor>("Editor")
      .constructor<>()
      .function("error", &Editor::error)
      .function("openFile", &Editor::open_file)
      .function("openText", &Editor::open_text)
      .function("fileOf", &Editor::file_of)
      .function("textOf", &Editor::text_of)
      .function("drawRoom", &Editor::draw_room)
      .function("playArea", &Editor::play_area)
      .function("map", &Editor::map)
      .function("mapRows", &Editor::map_rows)
      .function("mapBlock", &Editor::map_block)
      .function("layout", &Editor::layout)
      .function("legend", &Editor::legend)
      .function("roomLeft", &Editor::room_left)
      .function("roomTop", &Editor::room_top);
}

}  // namespace qm
