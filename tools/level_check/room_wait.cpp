/*
 * Copies a waiting game's data into a RoomWait, compares two such copies, and puts one back into
 * another game. catch_room_wait and go_on_from handle the same seven parts, and operator==
 * compares those and rooms, so a new part of the game's data has to go into all three. rooms is
 * not put back by go_on_from, which has nowhere in the game to put it.
 */
#include "level_check/room_wait.h"

namespace qm::level_check {

namespace {

bool same_screen(const Screen& a, const Screen& b) {
  const Raster& ra = a.raster();
  const Raster& rb = b.raster();
  // Equal pixels are not enough: version and row_versions must match too, so one picture with
  // different versions counts as two screens.
  return ra.mode == rb.mode && ra.width == rb.width && ra.height == rb.height &&
         ra.pixels == rb.pixels && ra.version == rb.version && ra.row_versions == rb.row_versions &&
         a.text_rows() == b.text_rows() && a.text_color() == b.text_color() &&
         a.cursor_row() == b.cursor_row() && a.cursor_column() == b.cursor_column() &&
         a.drawing_color() == b.drawing_color() && a.graphics_x() == b.graphics_x() &&
         a.graphics_y() == b.graphics_y();
}

bool same_script_place(const HeadlessPlatform::Position& a, const HeadlessPlatform::Position& b) {
  return a.next == b.next && a.progress.at == b.progress.at &&
         a.progress.passes == b.progress.passes && a.budget == b.budget &&
         a.budget_line == b.budget_line && a.clock == b.clock && a.clock_step == b.clock_step;
}

}  // namespace

bool RoomWait::operator==(const RoomWait& other) const {
  return state == other.state && grid == other.grid && robostat == other.robostat &&
         same_screen(screen, other.screen) && keyboard.buffer == other.keyboard.buffer &&
         keyboard.presses == other.keyboard.presses &&
         keyboard.reading_line == other.keyboard.reading_line &&
         random.seed() == other.random.seed() && same_script_place(script, other.script) &&
         rooms == other.rooms;
}

std::shared_ptr<const RoomWait> catch_room_wait(const Game& game, const HeadlessPlatform& headless,
                                                const std::bitset<kRoomCount + 1>& rooms) {
  auto wait = std::make_shared<RoomWait>();
  wait->state = game.state;
  wait->grid = game.grid;
  wait->robostat = game.robostat;
  wait->screen = game.svc.screen;
  wait->keyboard = game.svc.keyboard.state();
  wait->random = game.svc.random;
  wait->script = headless.position();
  wait->rooms = rooms;
  // Handed out as const, so one catch can start many runs without any of them changing it.
  return wait;
}

void go_on_from(const RoomWait& wait, Game& game, HeadlessPlatform& headless) {
  game.state = wait.state;
  game.grid = wait.grid;
  game.robostat = wait.robostat;
  // Assigned in place: the platform holds the raster inside.
  game.svc.screen = wait.screen;
  game.svc.keyboard.set_state(wait.keyboard);
  game.svc.random = wait.random;
  headless.move_to(wait.script);
}

}  // namespace qm::level_check
