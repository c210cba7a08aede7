// The room loop and the per-move loop with its two polls and the movement latch.
#include "play/game_loop.h"

#include "game/game.h"
#include "labyrinth/frame.h"
#include "labyrinth/room_drawing.h"
#include "labyrinth/room_grid.h"
#include "play/end_screens.h"
#include "play/orb.h"
#include "play/room_edges.h"
#include "play/tank.h"
#include "play/tank_pictures.h"
#include "saves/saved_game.h"

namespace qm {

namespace {

constexpr float kStatusX = 220;
constexpr float kStatusY = 463;

void put_status_picture(Game& game) {
  game.svc.screen.put_sprite(kStatusX, kStatusY, game.sprite(SpriteId::Energy01),
                             SpriteAction::Copy);
}

// The orb is taken off and the play area blanked whenever the pass ends the room's play.
void leave_play_area(Game& game) {
  GameState& s = game.state;
  s.orb_heading = kOrbIdle;
  s.game_event = kEventNone;
  if (s.orb_y >= 10) erase_orb(game);
  clear_play_area(game);
}

}  // namespace

void run_game_loop(Game& game) {
  for (;;) {
    enter_room(game);
    while (!move_pass(game)) {
    }
  }
}

void enter_room(Game& game) {
  GameState& s = game.state;
  load_room_grid(game);
  draw_room(game);
  put_status_picture(game);
  erase_tank(game);  // on the fresh room this draws the tank
  if (s.room == 55) {
    game.svc.screen.put_sprite(250, 180, game.sprite(SpriteId::Qmzkeys1), SpriteAction::Xor);
  }
  game.svc.sound(SoundEvent::RoomEntered);
  // Any key starts the room and is thrown away. Blocks rather than polls in a loop: a key
  // string is never empty once queued, so the poll that follows always takes one.
  do {
    game.svc.keyboard.wait_until_key_queued();
  } while (game.svc.keyboard.poll_key().empty());
}

bool move_pass(Game& game) {
  GameState& s = game.state;
  Services& svc = game.svc;
  svc.begin_pass(s.speed_mode == kSpeedSlow && s.orb_y == 0);

  s.key_read = svc.keyboard.poll_key();
  if (!s.key_read.empty()) s.move_command = s.key_read;

  s.prev_tank_y = s.tank_y;
  s.prev_tank_x = s.tank_x;

  check_room_edges(game);

  // The room change is tested first: a tank leaving the room as strength runs out still
  // enters the next room, and loses there.
  if (s.game_event == kEventRoomLeft) {
    leave_play_area(game);
    put_status_picture(game);
    return true;
  }
  if (s.game_event == kEventStrengthOut) {
    leave_play_area(game);
    svc.sound(SoundEvent::Loss);
    show_lose_screen(game);
  }

  // A key arriving between the two polls is lost and this pass acts on what the first gave.
  if (svc.keyboard.poll_key().empty()) s.key_read = s.move_command;

  s.command = s.key_read;
  handle_command(game);

  if (s.orb_y == 0) {
    if (s.speed_mode == kSpeedSlow) {
      // Slow mode is a count, not a time; the window also paces such passes slower.
      for (float delay_counter = 1; delay_counter <= 100; delay_counter += 1) {
      }
    }
    if (s.orb_heading == kOrbHasStruck) remove_orb(game);
  } else {
    move_orb(game);
  }

  if (s.show_debug == 1) {
    svc.text.set_text_cursor(1, 5);
    svc.text.print_number_line(s.orb_heading);
  }

  draw_strength_bar(game);
  return false;
}

void handle_command(Game& game) {
  GameState& s = game.state;
  const std::string& c = s.command;
  const std::string& prefix = s.ext_prefix;
  auto is_arrow = [&](char scan_code) {
    return c.size() == prefix.size() + 1 && c.compare(0, prefix.size(), prefix) == 0 &&
           c.back() == scan_code;
  };

  if (is_arrow(kScanUp)) {
    step_tank(game, Direction::North);
  } else if (is_arrow(kScanDown)) {
    step_tank(game, Direction::South);
  } else if (is_arrow(kScanLeft)) {
    step_tank(game, Direction::West);
  } else if (is_arrow(kScanRight)) {
    step_tank(game, Direction::East);
  } else if (c == "Q" || c == "q") {
    ask_save_and_quit(game);
  } else if (c == "P" || c == "p") {
    game.svc.keyboard.wait_key();
  } else if (c == "S" || c == "s") {
    s.speed_mode = s.speed_mode == kSpeedNormal ? kSpeedSlow : kSpeedNormal;
  } else if (c == "G") {
    s.show_debug = 0;
  } else if (c == "g") {
    s.show_debug = 1;
  } else if (c == " ") {
    s.move_command = "a";
  }
}

void step_tank(Game& game, Direction direction) {
  GameState& s = game.state;
  erase_tank(game);
  switch (direction) {
    case Direction::North:
      s.tank_y = s.tank_y - 4;
      break;
    case Direction::South:
      s.tank_y = s.tank_y + 4;
      break;
    case Direction::West:
      s.tank_x = s.tank_x - 4;
      break;
    case Direction::East:
      s.tank_x = s.tank_x + 4;
      break;
  }
  // Still sees the old facing, so the cell it tests lies the way the tank faced before.
  check_tank_move(game);
  game.svc.screen.put_sprite(s.tank_x, s.tank_y, game.sprite(tank_picture(direction)),
                             SpriteAction::Or);
  s.tank_facing = static_cast<float>(static_cast<int>(direction));
}

void clear_play_area(Game& game) {
  game.svc.screen.fill_box(20, 15, 620, 465, 0);
}

void remove_orb(Game& game) {
  GameState& s = game.state;
  s.orb_y = 0;
  s.orb_state = 0;
  // orb_heading is still kOrbHasStruck here, so the redraw places no orb.
  draw_room(game);
  erase_tank(game);
  s.orb_heading = kOrbIdle;
}

}  // namespace qm
